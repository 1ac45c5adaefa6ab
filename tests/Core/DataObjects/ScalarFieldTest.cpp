/*
 * Pins down the ownership rules of a typed scalar field, which holds its pixel storage and its
 * scale as two separate objects. Copying gives new objects, copy assignment writes into the
 * existing ones, and moving hands them over or shares them. The tests tell these cases apart by
 * comparing memory, storage and scale addresses from before and after an operation. Others cover
 * casts from the untyped variant, dispatch by the reported type code, and refusals, which are
 * matched by their message text.
 */
#include "Core/DataObjects/ScalarField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "ScalarFieldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using namespace ScalarFieldTests;

TEST(ScalarField, ConstructorsCopyScalesAndChooseTheStorage)
{
    // The callback is attached to the caller's scale, so a field that kept a reference to it, or
    // copied the callback along, would raise this counter when its own scale is set below.
    int callbacks = 0;
    Hn::LinearScale scale(2.0, 1.0, "m/s", "speed");
    scale.setChangedCallback([&](const Hn::LinearScale&) { ++callbacks; });

    ImageData<float> data(3, 2, 1.5f);
    ScalarField<float> copied(data, scale);
    EXPECT_NE(copied.GetDataT().GetRawPointer(), data.GetRawPointer());
    EXPECT_TRUE(copied.GetDataT().HasOwnerShip());
    EXPECT_EQ(copied.GetScaleI(), scale);
    EXPECT_NE(&copied.GetScaleI(), &scale);
    copied.SetScaleI(Hn::LinearScale(3.0, 0.0, "", ""));
    EXPECT_EQ(callbacks, 0) << "the caller's callback is not carried over";

    float* memory = data.GetRawPointer();
    ScalarField<float> moved(std::move(data), scale);
    EXPECT_EQ(moved.GetDataT().GetRawPointer(), memory);
    EXPECT_EQ(data.GetWidth(), 0u);

    // Passing a unique_ptr hands over the whole ImageData object, so the object's address
    // survives. The move above keeps just the pixel memory and puts it into another ImageData.
    auto storage = std::make_unique<ImageData<float>>(2, 2, 4.0f);
    ImageData<float>* object = storage.get();
    ScalarField<float> adopted(std::move(storage), scale);
    EXPECT_EQ(&adopted.GetDataT(), object);
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { ScalarField<float>(std::unique_ptr<ImageData<float>>(), scale); }),
        "Scalar field is null");

    std::vector<int> caller = {1, 2, 3, 4};
    {
        // With false the field borrows the vector's memory. Pixel (1, 1) of a field 2 wide is
        // element 1 * 2 + 1 = 3, so the write must show up in caller[3]. The inner scope destroys
        // the field first, which shows that it did not free the memory.
        ScalarField<int> borrowing(2, 2, caller.data(), false, scale);
        borrowing.SetPixel(1, 1, 40);
    }
    EXPECT_EQ(caller[3], 40);                                     // written through and still alive
    ScalarField<int> owning(2, 1, new int[2]{5, 6}, true, scale); // freed by the field (leak check)
    EXPECT_EQ(owning.GetPixel(1, 0), 6);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { ScalarField<int>(2, 2, nullptr, false, scale); }),
              "data-pointer is null");
}

TEST(ScalarField, CopiesAreDeep)
{
    ScalarField<double> source = filled<double>(4, 3, 7.0);
    source.SetScaleI(Hn::LinearScale(0.5, 2.0, "K", "temperature"));
    ScalarField<double> copy(source);
    EXPECT_NE(copy.GetSharedDataT(), source.GetSharedDataT());
    EXPECT_NE(&copy.GetScaleI(), &source.GetScaleI());
    EXPECT_EQ(copy.GetScaleI(), source.GetScaleI());
    EXPECT_EQ(valuesOf(copy), valuesOf(source));
    source.SetPixel(0, 0, -1.0);
    EXPECT_EQ(copy.GetPixel(0, 0), 7.0);

    const auto variantCopy = source.CreateCopy();
    EXPECT_EQ(variantCopy->GetDataType(), BufferApi::DT_DOUBLE);
    EXPECT_EQ(valuesOf(CastScalarFieldTo<double>(*variantCopy)), valuesOf(source));
}

TEST(ScalarField, CopyAssignmentWritesIntoTheExistingObjects)
{
    int callbacks = 0;
    CallbackField<int> target(3, 2, 0, callbacks);
    const auto storage = target.GetSharedDataT(); // shared, as with an image
    // Anyone holding the storage or the scale must see the new values after an assignment, so both
    // addresses are kept here and must be the same afterwards. One assignment fires the scale
    // callback once.
    const Hn::LinearScale* scaleObject = &target.GetScaleI();
    ScalarField<int> source = filled<int>(3, 2, 9);
    source.SetScaleI(Hn::LinearScale(4.0, 1.0, "u", "d"));

    target = source;
    EXPECT_EQ(storage.get(), &target.GetDataT());
    EXPECT_EQ(valuesOf(*storage), std::vector<int>(6, 9));
    EXPECT_EQ(&target.GetScaleI(), scaleObject);
    EXPECT_EQ(target.GetScaleI(), source.GetScaleI());
    EXPECT_EQ(callbacks, 1);

    // Both shapes have six elements, so comparing the element count alone would let this through.
    // Values of 9, factor 4.0 and an unchanged callback count show that the size is checked before
    // pixels or scale are written.
    ScalarField<int> other = filled<int>(2, 3, 5); // as many elements, another shape
    other.SetScaleI(Hn::LinearScale(8.0, 0.0, "", ""));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target = other; }),
              "Source and destination have different sizes.");
    EXPECT_EQ(valuesOf(target), std::vector<int>(6, 9));
    EXPECT_EQ(target.GetScaleI().getFactor(), 4.0);
    EXPECT_EQ(callbacks, 1);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target.SetData(ImageData<int>(6, 1, 0)); }),
              "Image data has different size than scalar field.");
    target.SetData(ImageData<int>(3, 2, 2));
    EXPECT_EQ(valuesOf(*storage), std::vector<int>(6, 2));
    EXPECT_EQ(callbacks, 1) << "SetData leaves the scale alone";
    target.SetScaleI(Hn::LinearScale(1.0, 0.0, "", ""));
    EXPECT_EQ(callbacks, 2);
}

TEST(ScalarField, CopyAssignmentBetweenFieldsOverOneMemorySetsTheScale)
{
    std::vector<float> memory = {1.0f, 2.0f, 3.0f, 4.0f};
    int callbacks = 0;
    CallbackField<float> target(2, 2, 0.0f, callbacks);
    // Assigning to GetDataT() swaps the memory under the target's storage and leaves its scale and
    // callback in place. Both fields now refer to the same four floats, so copying the pixels
    // changes nothing, yet the scale must still be taken over and reported once.
    target.GetDataT() = ImageData<float>(memory.data(), 2, 2, false); // now over the caller's memory
    const ScalarField<float> source(2, 2, memory.data(), false, Hn::LinearScale(7.0, 0.5, "", ""));
    target = source;
    EXPECT_EQ(memory, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(target.GetScaleI(), source.GetScaleI());
    EXPECT_EQ(callbacks, 1);
}

TEST(ScalarField, MoveAssignment)
{
    // Into an owning field: the storage object stays, its memory is the source's.
    ScalarField<int> target = filled<int>(2, 2, 1);
    // The sizes differ, 2 x 2 against 3 x 1: unlike copy assignment, move assignment accepts this
    // because it replaces the memory instead of writing into it.
    const ImageData<int>* targetStorage = &target.GetDataT();
    ScalarField<int> source = filled<int>(3, 1, 7);
    const int* sourceMemory = source.GetDataT().GetRawPointer();
    target = std::move(source);
    EXPECT_EQ(&target.GetDataT(), targetStorage);
    EXPECT_EQ(target.GetDataT().GetRawPointer(), sourceMemory);
    EXPECT_EQ(valuesOf(target), std::vector<int>(3, 7));
    EXPECT_EQ(source.GetWidth(), 0u);
    EXPECT_EQ(source.GetHeight(), 0u);
    // The moved-from field still refers to the scale object it handed over, so a change made
    // through it reaches the target.
    source.SetScaleI(Hn::LinearScale(6.0, 0.0, "", ""));
    EXPECT_EQ(target.GetScaleI().getFactor(), 6.0) << "both share one scale object";

    // Into a borrowing field: the borrowed memory keeps its values, the storage is shared.
    std::vector<int> borrowed(3, 0);
    ScalarField<int> view(3, 1, borrowed.data(), false, Hn::LinearScale(1.0, 0.0, "", ""));
    ScalarField<int> other = filled<int>(3, 1, 5);
    // Here the view lets go of its borrowed storage and points to the storage object of other,
    // which is not emptied as the source was in the owning case. Both fields then read the 11
    // written through the view, while the borrowed vector keeps its zeros.
    view = std::move(other);
    EXPECT_EQ(borrowed, std::vector<int>(3, 0));
    EXPECT_EQ(view.GetSharedDataT(), other.GetSharedDataT());
    view.SetPixel(0, 0, 11);
    EXPECT_EQ(other.GetPixel(0, 0), 11);
    EXPECT_EQ(&view.GetScaleI(), &other.GetScaleI());
}

TEST(ScalarField, MovedFromFieldActsAsEmpty)
{
    ScalarField<float> source = filled<float>(4, 2, 3.0f);
    source.SetScaleI(Hn::LinearScale(2.0, 0.0, "a", "b"));
    const auto storage = source.GetSharedDataT();
    const Hn::LinearScale* scale = &source.GetScaleI();

    std::unique_ptr<ScalarFieldVariant> taken = source.MoveFrom();
    auto& typed = CastScalarFieldTo<float>(*taken);
    EXPECT_EQ(typed.GetSharedDataT(), storage);
    EXPECT_EQ(&typed.GetScaleI(), scale);

    ScalarField<float> constructed(std::move(typed));
    EXPECT_EQ(constructed.GetSharedDataT(), storage);

    for (ScalarField<float>* moved : {&source, &typed})
    {
        EXPECT_EQ(moved->GetWidth(), 0u);
        EXPECT_EQ(moved->size(), 0u);
        EXPECT_TRUE(moved->empty());
        EXPECT_EQ(moved->begin(), moved->end());
        EXPECT_EQ(moved->GetScaleI(), Hn::LinearScale(1.0, 0.0, "", ""));
        moved->InitializeWithZeros();
        EXPECT_EQ(moved->CreateCopy()->GetWidth(), 0u);
        // The assigned field has to be 0 x 0, as copy assignment refuses a source of another size.
        const ScalarField<float> empty = filled<float>(0, 0, 0.0f);
        *moved = empty;
        moved->SetScaleI(Hn::LinearScale(5.0, 0.0, "", ""));
        EXPECT_EQ(moved->GetScaleI().getFactor(), 5.0);
        EXPECT_NE(moved->ShareData(), nullptr);
    }
}

TEST(ScalarField, SetScaleKeepsTheScaleObject)
{
    ScalarField<unsigned short> field = filled<unsigned short>(1, 1, 0);
    const Hn::LinearScale& before = field.GetScaleI();
    field.SetScaleI(Hn::LinearScale(0.25, -1.0, "bar", "pressure"));
    EXPECT_EQ(before, Hn::LinearScale(0.25, -1.0, "bar", "pressure"));
}

TEST(ScalarField, CastsAndTypeTests)
{
    ScalarField<int> ints = filled<int>(2, 2, 1);
    // A wrong element type throws when casting a reference, while the shared_ptr form further down
    // returns null, since a reference has no empty value.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CastScalarFieldTo<float>(ints); }), "bad scalar field cast");
    EXPECT_EQ(&CastScalarFieldTo<int>(static_cast<ScalarFieldVariant&>(ints)), &ints);

    std::shared_ptr<ScalarFieldVariant> shared = std::make_shared<ScalarField<float>>(filled<float>(2, 2, 1.0f));
    // The count is compared with its earlier value to see that a failed cast leaves no extra owner
    // behind and a successful one adds exactly one.
    const long before = shared.use_count();
    EXPECT_EQ(CastScalarFieldTo<int>(shared), nullptr);
    EXPECT_EQ(shared.use_count(), before);
    const auto asFloat = CastScalarFieldTo<float>(shared);
    EXPECT_EQ(asFloat.get(), shared.get());
    EXPECT_EQ(shared.use_count(), before + 1);
    EXPECT_EQ(CastScalarFieldTo<float>(std::shared_ptr<ScalarFieldVariant>()), nullptr);
    EXPECT_EQ(CastScalarFieldTo<float>(std::shared_ptr<const ScalarFieldVariant>()), nullptr);
    EXPECT_EQ(CastScalarFieldTo<double>(std::shared_ptr<const ScalarFieldVariant>(shared)), nullptr);

    forEachElementType([&]<typename T>() {
        const ScalarField<T> field = filled<T>(1, 1, T(0));
        int matches = IsScalarFieldOfType<unsigned char>(field) + IsScalarFieldOfType<unsigned short>(field) +
                      IsScalarFieldOfType<unsigned int>(field) + IsScalarFieldOfType<int>(field) +
                      IsScalarFieldOfType<float>(field) + IsScalarFieldOfType<double>(field);
        EXPECT_EQ(matches, 1);
        EXPECT_TRUE(IsScalarFieldOfType<T>(field));
    });
}

TEST(ScalarField, DispatchOnTheElementType)
{
    const std::vector<std::pair<std::shared_ptr<ScalarFieldVariant>, BufferApi::E_DataType>> fields = {
        {std::make_shared<ScalarField<unsigned char>>(filled<unsigned char>(1, 1, 0)), BufferApi::DT_BYTE},
        {std::make_shared<ScalarField<double>>(filled<double>(1, 1, 0)), BufferApi::DT_DOUBLE},
        {std::make_shared<ScalarField<float>>(filled<float>(1, 1, 0)), BufferApi::DT_FLOAT},
        {std::make_shared<ScalarField<int>>(filled<int>(1, 1, 0)), BufferApi::DT_INT32},
        {std::make_shared<ScalarField<unsigned int>>(filled<unsigned int>(1, 1, 0)), BufferApi::DT_UINT32},
        {std::make_shared<ScalarField<unsigned short>>(filled<unsigned short>(1, 1, 0)), BufferApi::DT_WORD},
    };
    for (const auto& [field, code] : fields)
    {
        // The 3 is passed on to the visitor after the typed field and arrives as extra. The
        // product with 0 leaves it at 3 while still calling a member of the typed field.
        const auto reached = visitScalarField(
            []<typename T>(ScalarField<T>& typed, int extra) {
                return std::pair(BufferApi::GetDataType<T>(), extra + 0 * typed.GetWidth());
            },
            *field, 3);
        EXPECT_EQ(reached.first, code);
        EXPECT_EQ(reached.second, 3);
        const bool sawConst = visitScalarField([]<typename T>(const ScalarField<T>&) { return true; },
                                               static_cast<const ScalarFieldVariant&>(*field));
        EXPECT_TRUE(sawConst);
    }

    // In C++ terms this is a float field, but it reports DT_RGB. Dispatch goes by the reported
    // code, so the visitor must not run although the elements are floats.
    RgbCodedField rgb(1, 1, Hn::LinearScale(1.0, 0.0, "", ""));
    bool called = false;
    try
    {
        visitScalarField([&](auto&) { called = true; }, rgb);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::Exception& e)
    {
        // The catch also accepts derived exception classes, so typeid pins the exact class; a
        // failed verification would be a different type.
        EXPECT_EQ(typeid(e), typeid(RTE::Exception));
        EXPECT_EQ(e.message(), "Unsupported scalar field type");
    }
    EXPECT_FALSE(called);
}

TEST(ScalarField, DeepCopyAndAssignNeedTheSameTypeAndSize)
{
    ScalarField<double> doubles = filled<double>(2, 2, 1.0);
    const ScalarField<float> floats = filled<float>(2, 2, 5.0f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { doubles.DeepCopyFrom(floats); }), "bad scalar field cast");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { doubles.Assign(floats); }), "bad scalar field cast");
    // The free function takes the source first and the destination second, so this is the same
    // refused float to double copy as above.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Assign(floats, doubles); }), "bad scalar field cast");
    EXPECT_EQ(valuesOf(doubles), std::vector<double>(4, 1.0));

    ScalarField<float> wide = filled<float>(4, 1, 0.0f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Assign(floats, wide); }),
              "Source and destination have different sizes.");

    ScalarField<float> target = filled<float>(2, 2, 0.0f);
    ScalarFieldVariant& asVariant = target;
    asVariant.Assign(floats);
    EXPECT_EQ(valuesOf(target), std::vector<float>(4, 5.0f));

    // The type code is refused on either side, as destination in the first call and as source in
    // the second.
    RgbCodedField rgb(2, 2, Hn::LinearScale(1.0, 0.0, "", ""));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(floats, rgb); }), "Unsupported scalar field type");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(rgb, target); }), "Unsupported scalar field type");
}

TEST(ScalarField, StreamTexts)
{
    // Codes 0, 2 and 8 have no text and must print nothing instead of failing; 8 lies just past
    // the highest code with a text.
    const std::vector<std::pair<int, const char*>> texts = {{0, ""},          {1, "DT_BYTE"},  {2, ""},
                                                            {3, "DT_DOUBLE"}, {4, "DT_FLOAT"}, {5, "DT_INT32"},
                                                            {6, "DT_UINT32"}, {7, "DT_WORD"},  {8, ""}};
    for (const auto& [code, text] : texts)
    {
        std::ostringstream stream;
        stream << static_cast<DataObjects::E_DataType>(code);
        EXPECT_EQ(stream.str(), text) << code;
    }
}
