/*
 * Exercises the in-memory collection of named scalar fields, which share one size and are held by
 * shared pointers. Adding a field resets, replaces or adopts, depending on the name, the type and
 * whether memory is handed in; the tests tell these apart by comparing pointers as well as values.
 * Copies duplicate the fields, while moves pass the same objects on and leave the source empty.
 * Many refusals are checked by their exact message and by the collection, or the argument given
 * up, being unchanged.
 */
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "ScalarFieldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using namespace ScalarFieldTests;

namespace
{
QList<QString> iterated(const ScalarFields& fields)
{
    QList<QString> names;
    for (const auto& [name, field] : fields)
        names.append(name);
    return names;
}
} // namespace

TEST(ScalarFields, NamesInQStringOrder)
{
    ScalarFields fields(2, 2);
    for (const char* name : {"b", "B", "a10", "a2"})
        fields.Add(QString::fromLatin1(name));
    // Names are ordered by character code and not as a reader might sort them: capital B (66)
    // comes before a (97), and "a10" before "a2" because 1 is less than 2 at the second character.
    const QList<QString> expected = {"B", "a10", "a2", "b"};
    EXPECT_EQ(fields.GetNames(), expected);
    EXPECT_EQ(iterated(fields), expected);
    EXPECT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields.GetCount(), 4u);
    EXPECT_FALSE(fields.empty());
}

TEST(ScalarFields, AddCreatesResetsOrReplaces)
{
    ScalarFields fields(3, 2);
    const auto first = fields.Add("f");
    ASSERT_EQ(first->GetDataType(), BufferApi::DT_FLOAT);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*first)), std::vector<float>(6, 0.0f));
    EXPECT_EQ(first->GetScaleI(), identity);
    CastScalarFieldTo<float>(*first).SetPixel(1, 1, 4.0f);
    // The stored field already has the type asked for, so it is reset in place and the same object
    // comes back. Whoever holds the earlier pointer sees the 4.0 turn to zero.
    EXPECT_EQ(fields.Add("f"), first);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*first)), std::vector<float>(6, 0.0f));
    EXPECT_EQ(fields.Add("f", 2.5f), first);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*first)), std::vector<float>(6, 2.5f));

    // Another type is replaced; whoever holds the old field keeps it.
    const auto doubles = fields.AddT<double>("d");
    doubles->GetDataT().Fill(3.0);
    // Add with only a name asks for float, so the double field in the entry gives way to a new
    // one. The pointer in doubles keeps the old object alive with its 3.0.
    const auto replaced = fields.Add("d");
    EXPECT_NE(replaced, std::static_pointer_cast<ScalarFieldVariant>(doubles));
    EXPECT_EQ(replaced->GetDataType(), BufferApi::DT_FLOAT);
    EXPECT_EQ(valuesOf(*doubles), std::vector<double>(6, 3.0));

    for (BufferApi::E_DataType code : {BufferApi::DT_RGB, BufferApi::DT_UNKNOWN, static_cast<BufferApi::E_DataType>(8)})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { fields.Add(code, "x", nullptr); }),
                  "Unsupported scalar data type");
    EXPECT_FALSE(fields.Contains("x"));
    EXPECT_EQ(fields.Add(BufferApi::DT_WORD, "w", nullptr)->GetDataType(), BufferApi::DT_WORD);
}

TEST(ScalarFields, MemoryHandedInIsAdopted)
{
    ScalarFields fields(2, 2);
    // The array has to hold width * height = 4 elements. From the Add on the field owns it, so the
    // test does not delete it.
    float* memory = new float[4]{1, 2, 3, 4};
    const auto field = fields.Add(BufferApi::DT_FLOAT, "m", memory);
    EXPECT_EQ(CastScalarFieldTo<float>(*field).GetDataT().GetRawPointer(), memory);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*field)), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_TRUE(field->GetData().HasOwnerShip());

    // Also for a name that holds a field of the same type: the entry shows the new memory
    // (and owns it: the sanitizer run's leak check sees no loss).
    float* more = new float[4]{5, 6, 7, 8};
    const auto again = fields.Add(BufferApi::DT_FLOAT, "m", more);
    EXPECT_EQ(fields.Get("m"), again);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*again)), (std::vector<float>{5, 6, 7, 8}));

    // And for a name that holds another type.
    fields.AddT<double>("n");
    int* ints = new int[4]{9, 9, 9, 9};
    EXPECT_EQ(fields.Add(BufferApi::DT_INT32, "n", ints)->GetDataType(), BufferApi::DT_INT32);
}

TEST(ScalarFields, RefusedAddsChangeNothing)
{
    ScalarFields fields(10, 21);
    const ScalarField<float> wrongSize = filled<float>(10, 20, 1.0f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("s", wrongSize); }),
              "Source scalar field has wrong size.");
    EXPECT_FALSE(fields.Contains("s"));

    const ScalarField<float> fits = filled<float>(10, 21, 1.0f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("", fits); }),
              "Empty scalar field names are not allowed.");
    // The forms that create a field and those that take one over word this refusal differently,
    // and the texts are compared in full, so both wordings have to stay as they are.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add(""); }),
              "empty scalar field name is not allowed.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add(QString(), 1.0f); }),
              "empty scalar field name is not allowed.");

    // A field given up for an empty name or a wrong size is not taken.
    ScalarField<float> given = filled<float>(10, 21, 3.0f);
    const auto storage = given.GetSharedDataT();
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("", std::move(given)); }),
              "Empty scalar field names are not allowed.");
    // std::move moves nothing by itself; Add has to check name and size before it takes the
    // storage. Otherwise the caller would lose the 210 values (10 * 21) to a call that failed.
    EXPECT_EQ(given.GetSharedDataT(), storage);
    EXPECT_EQ(valuesOf(given), std::vector<float>(210, 3.0f));
    ScalarField<float> small = filled<float>(2, 2, 3.0f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("s", std::move(small)); }),
              "Source scalar field has wrong size.");
    EXPECT_EQ(small.GetWidth(), 2u);

    std::unique_ptr<ScalarFieldVariant> owned = std::make_unique<ScalarField<float>>(filled<float>(10, 21, 1.0f));
    const ScalarFieldVariant* object = owned.get();
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("", std::move(owned)); }),
              "Empty scalar field names are not allowed.");
    // The pointer survives the refusal only because Add takes the unique_ptr by reference; a
    // parameter by value would have emptied owned before the name was checked.
    EXPECT_EQ(owned.get(), object);
    EXPECT_EQ(fields.GetCount(), 0u);

    EXPECT_EQ(fields.Add("u", std::move(owned)).get(), object);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(fields.Get("u").get(), object);
}

TEST(ScalarFields, AddByValueCopiesAndByRvalueTakesStorage)
{
    ScalarFields fields(2, 1);
    const ScalarField<int> source = filled<int>(2, 1, 6);
    const auto copy = fields.Add("c", source);
    EXPECT_NE(&CastScalarFieldTo<int>(*copy).GetDataT(), &source.GetDataT());
    ScalarField<int> given = filled<int>(2, 1, 7);
    const auto storage = given.GetSharedDataT();
    const auto taken = fields.Add("t", std::move(given));
    EXPECT_EQ(CastScalarFieldTo<int>(*taken).GetSharedDataT(), storage);
    // The storage has gone over to the stored field, so given has none left and its pixels must
    // not be read after this.
    EXPECT_EQ(given.GetSharedDataT(), nullptr);

    RgbCodedField rgb(2, 1, identity);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { fields.Add("r", std::move(rgb)); }), "Unsupported scalar field type");
}

TEST(ScalarFields, LookupFailures)
{
    ScalarFields fields(1, 1);
    fields.AddT<unsigned char>("bytes");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Get("absent"); }),
              "Scalar field 'absent' is not existing.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { std::as_const(fields).Get("absent"); }),
              "Scalar field 'absent' is not existing.");
    // The index operator throws the standard exception for a missing name, where Get throws
    // VerificationFailed with the name in its text.
    EXPECT_THROW(fields["absent"], std::out_of_range);
    EXPECT_FALSE(fields.Contains("absent"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.GetT<float>("bytes"); }),
              "Scalar field 'bytes' is not of given type");
    EXPECT_EQ(fields.GetT<unsigned char>("bytes"), fields.Get("bytes"));
    // Set writes only to an existing field and does not create one, unlike Add.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Set("absent", filled<float>(1, 1, 0)); }),
              "Scalar field 'absent' is not existing.");
}

TEST(ScalarFields, SetWritesIntoTheStoredField)
{
    ScalarFields fields(2, 2);
    const auto stored = fields.Add("f", 1.0f);
    ScalarField<float> source = filled<float>(2, 2, 4.0f);
    source.SetScaleI(Hn::LinearScale(2.0, 0.0, "Pa", ""));
    fields.Set("f", source);
    // Set copies pixels and scale into the object already stored, so pointers held from before see
    // the new values. The type has to match, as the double source shows below.
    EXPECT_EQ(fields.Get("f"), stored);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<float>(*stored)), std::vector<float>(4, 4.0f));
    EXPECT_EQ(stored->GetScaleI(), source.GetScaleI());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Set("f", filled<double>(2, 2, 0)); }),
              "bad scalar field cast");
}

TEST(ScalarFields, Rename)
{
    ScalarFields fields(1, 1);
    const auto a = fields.Add("a");
    fields.Add("c");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Rename("a", "a"); }),
              "Scalar field already contains item of the new name.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Rename("a", "c"); }),
              "Scalar field already contains item of the new name.");
    // An unknown old name is ignored without an exception, and no entry is made.
    fields.Rename("absent", "x");
    EXPECT_FALSE(fields.Contains("x"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Rename("a", ""); }),
              "Empty scalar field names are not allowed.");
    EXPECT_EQ(fields.Get("a"), a) << "a refused rename keeps the field";
    fields.Rename("a", "b");
    EXPECT_FALSE(fields.Contains("a"));
    EXPECT_EQ(fields.Get("b"), a);
}

TEST(ScalarFields, RemoveAndClearKeepTheSize)
{
    ScalarFields fields(5, 4);
    fields.Add("a");
    fields.Remove("absent");
    fields.Remove("a");
    EXPECT_TRUE(fields.empty());
    fields.Add("b");
    fields.Clear();
    EXPECT_EQ(fields.GetCount(), 0u);
    EXPECT_EQ(fields.GetSizeOfScalarFields().width, 5u);
    EXPECT_EQ(fields.GetSizeOfScalarFields().height, 4u);
}

TEST(ScalarFields, CopiesAreDeepMappingShares)
{
    ScalarFields source(2, 2);
    source.Add("f", 1.0f);
    source.AddT<int>("i")->GetDataT().Fill(3);
    ScalarFields copy(source);
    EXPECT_EQ(copy.GetNames(), source.GetNames());
    EXPECT_NE(copy.Get("f"), source.Get("f"));
    copy.GetT<float>("f")->SetPixel(0, 0, 9.0f);
    EXPECT_EQ(source.GetT<float>("f")->GetPixel(0, 0), 1.0f);
    EXPECT_EQ(valuesOf(*copy.GetT<int>("i")), std::vector<int>(4, 3));
    EXPECT_EQ(source.GetMapping().at("f"), source.Get("f"));

    ScalarFields other(7, 7);
    other.Add("gone");
    other = source;
    EXPECT_EQ(other.GetSizeOfScalarFields().width, 2u);
    EXPECT_FALSE(other.Contains("gone"));
    EXPECT_EQ(other.GetNames(), source.GetNames());
    // Copying onto itself must not clear the target first, as the target is also the source; both
    // fields have to be there afterwards.
    other.DeepCopyFrom(other);
    EXPECT_EQ(other.GetCount(), 2u);
}

TEST(ScalarFields, MovesTakeTheFields)
{
    ScalarFields source(64, 48);
    for (const char* name : {"a", "b", "c"})
        source.Add(name);
    const auto a = source.Get("a");
    ScalarFields moved(std::move(source));
    EXPECT_EQ(source.GetCount(), 0u);
    EXPECT_TRUE(source.empty());
    // The size goes along with the fields, so the emptied source is 0 x 0 and not 64 x 48.
    EXPECT_EQ(source.GetSizeOfScalarFields().width, 0u);
    EXPECT_EQ(source.GetSizeOfScalarFields().height, 0u);
    EXPECT_EQ(moved.GetCount(), 3u);
    EXPECT_EQ(moved.GetSizeOfScalarFields().width, 64u);
    EXPECT_EQ(moved.Get("a"), a);

    // A field over borrowed memory moves along as it is.
    std::vector<float> memory(64 * 48, 2.0f);
    // The false says that the field does not own the array; the vector frees it, not the field.
    moved.Add("view", std::make_unique<ScalarField<float>>(64, 48, memory.data(), false, identity));
    ScalarFields target(1, 1);
    target.Add("old");
    target = std::move(moved);
    EXPECT_EQ(target.GetCount(), 4u);
    EXPECT_FALSE(target.Contains("old"));
    // Moving passes the field on with its pointer, borrowed memory included, so the vector still
    // has to outlive any use of the pixels.
    EXPECT_EQ(target.GetT<float>("view")->GetDataT().GetRawPointer(), memory.data());
    // The first move emptied source, and it is usable again as a target: it now gets four fields,
    // the three it began with and the view.
    source.MoveFrom(std::move(target));
    EXPECT_EQ(source.GetCount(), 4u);
    EXPECT_EQ(target.GetCount(), 0u);
}
