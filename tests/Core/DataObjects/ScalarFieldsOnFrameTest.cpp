// Live views on the typed scalars ("TS:" components) of buffer frames: single fields and
// the collection of one plane.

#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ScalarFieldOnFrame.h"

#include "ScalarFieldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using namespace ScalarFieldTests;
using BufferApi::C_FrameImage;

namespace
{
//! The values of plane z of the frame's typed scalar, read through the buffer model.
std::vector<double> planeValues(const BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    // The prefix is added here, so callers pass the bare name. Rows follow one another, which puts
    // pixel (x, y) at index y * width + x of the result.
    const BufferApi::I_PlaneBase* plane = frame.GetComponent("TS:" + name)->GetPlane(z);
    std::vector<double> values;
    for (unsigned int y = 0; y < plane->GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane->GetSizeX(); ++x)
            values.push_back(plane->GetPixelDouble(x, y));
    return values;
}

void addTypedScalar(BufferApi::I_Frame& frame, const std::string& name, BufferApi::E_DataType type, double value)
{
    BufferApi::CreateTypedScalarInFrame(&frame, name, type);
    BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    for (unsigned int z = 0; z < component->GetPlaneCount(); ++z)
        component->GetPlane(z)->SetConstantValueBase(value + z);
}

const Hn::LinearScale& scaleOf(const BufferApi::I_Frame& frame, const std::string& name)
{
    return frame.GetComponent("TS:" + name)->GetScale();
}

BufferApi::E_DataType typeOf(const BufferApi::I_Frame& frame, const std::string& name)
{
    return frame.GetComponent("TS:" + name)->GetDataType();
}
} // namespace

TEST(ScalarFieldOnFrame, ShowsThePlaneInPlace)
{
    C_FrameImage frame(3, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "q", BufferApi::DT_FLOAT, 1.0);
    EXPECT_TRUE(ContainsScalarField(frame, "q"));
    EXPECT_FALSE(ContainsScalarField(frame, "PIXEL"));

    // Plane 1 of a frame of two planes.
    const auto field = GetScalarField(frame, "q", 1);
    auto& typed = CastScalarFieldTo<float>(*field);
    // The same address proves that the field works on the frame's own memory and not on a copy. It
    // must not claim ownership, or it would free memory that belongs to the plane.
    EXPECT_EQ(typed.GetDataT().GetRawPointer(), frame.GetComponent("TS:q")->GetPlane(1)->GetDataPointer());
    EXPECT_FALSE(typed.GetDataT().HasOwnerShip());
    EXPECT_EQ(valuesOf(typed), std::vector<float>(6, 2.0f));
    typed.SetPixel(2, 1, 7.0f);
    // Pixel (2, 1) in rows of three is index 1 * 3 + 2 = 5, the last value. Plane 0 keeps its 1.0,
    // so the write stayed within the plane the field was made for.
    EXPECT_EQ(planeValues(frame, "q", 1), (std::vector<double>{2, 2, 2, 2, 2, 7}));
    EXPECT_EQ(planeValues(frame, "q", 0), std::vector<double>(6, 1.0));
    EXPECT_EQ(CastScalarFieldTo<float>(*GetScalarField(frame, "q", 1)).GetPixel(2, 1), 7.0f);

    const Hn::LinearScale scale(2.0, 1.0, "mm", "depth");
    field->SetScaleI(scale);
    EXPECT_EQ(scaleOf(frame, "q"), scale);
    // The scale was set through a field of plane 1, yet a field of plane 0 reports it too, because
    // the component holds one scale for both planes.
    EXPECT_EQ(GetScalarField(frame, "q", 0)->GetScaleI(), scale);

    // A copy is detached from the frame.
    const auto copy = field->CreateCopy();
    CastScalarFieldTo<float>(*copy).SetPixel(0, 0, -5.0f);
    copy->SetScaleI(Hn::LinearScale(9.0, 0.0, "", ""));
    EXPECT_EQ(planeValues(frame, "q", 1)[0], 2.0);
    EXPECT_EQ(scaleOf(frame, "q"), scale);
}

TEST(ScalarFieldOnFrame, RefusedLookups)
{
    C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "q", BufferApi::DT_FLOAT, 0.0);
    // The component carries the prefix and so is found by name; the lookup of "rgb" below then
    // fails for its pixel type and not for being absent.
    frame.AddComponent("TS:rgb", BufferApi::DT_RGB, {});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetScalarField(frame, "none", 0); }),
              "No scalar field of name 'none' found.");
    // The frame has one plane, so index 1 is past the end. The message differs from that for an
    // unknown name, which lets a caller tell a wrong name from a wrong plane.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetScalarField(frame, "q", 1); }),
              "No scalar field of name 'q' found for given plane.");
    EXPECT_TRUE(ContainsScalarField(frame, "q"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { GetScalarField(frame, "rgb", 0); }),
              "RGB scalar field is not supported.");
    // GetScalarField picks the element type from the plane, whereas here the caller names it.
    // Asking for double over a float plane must throw, as the raw memory would otherwise be read
    // with the wrong element size.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Private::ScalarFieldOnFrame<double>(frame, "q", 0); }),
              "Pixel-plane of given frame has not the required type");
}

TEST(ScalarFieldOnFrame, CopyIntoAFrame)
{
    C_FrameImage frame(3, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "v", BufferApi::DT_WORD, 4.0);
    ScalarField<float> field = filled<float>(3, 2, 1.5f);
    field.SetScaleI(Hn::LinearScale(0.5, 0.0, "m/s", "v"));

    // Another type: the component is made anew, the named plane gets the values.
    CopyScalarFieldToFrameTypedScalar(field, frame, "v", 1);
    EXPECT_EQ(typeOf(frame, "v"), BufferApi::DT_FLOAT);
    EXPECT_EQ(planeValues(frame, "v", 1), std::vector<double>(6, 1.5));
    EXPECT_EQ(planeValues(frame, "v", 0), std::vector<double>(6, 0.0));
    EXPECT_EQ(scaleOf(frame, "v"), field.GetScaleI());

    // The same type keeps the other planes.
    CopyScalarFieldToFrameTypedScalar(filled<float>(3, 2, 8.0f), frame, "v", 0);
    EXPECT_EQ(planeValues(frame, "v", 1), std::vector<double>(6, 1.5));
    EXPECT_EQ(planeValues(frame, "v", 0), std::vector<double>(6, 8.0));
}

TEST(ScalarFieldOnFrame, RefusedCopyLeavesTheFrameAsItWas)
{
    C_FrameImage frame(3, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "v", BufferApi::DT_WORD, 4.0);
    // The field is 2 x 3 and the plane 3 x 2. Both have six pixels, so a check of the pixel count
    // alone would let this through; width and height have to match one by one.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { CopyScalarFieldToFrameTypedScalar(filled<float>(2, 3, 1.0f), frame, "v", 0); }),
              "Size of TS and plane must be equal.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { CopyScalarFieldToFrameTypedScalar(filled<float>(3, 2, 1.0f), frame, "v", 2); }),
              "No scalar field of name 'v' found for given plane.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { CopyScalarFieldToFrameTypedScalar(filled<float>(3, 2, 1.0f), frame, "", 0); }),
              "Name of typed scalar must not be empty.");
    // The refused fields were float and the component is word, so a valid copy would have replaced
    // the component. Type and values still being the old ones shows that the checks run before
    // anything is replaced.
    EXPECT_EQ(typeOf(frame, "v"), BufferApi::DT_WORD);
    EXPECT_EQ(planeValues(frame, "v", 0), std::vector<double>(6, 4.0));
    EXPECT_EQ(planeValues(frame, "v", 1), std::vector<double>(6, 5.0));
    EXPECT_EQ(frame.GetComponentCount(), 2);
}

TEST(ScalarFieldsOnFrame, ReadsTheFrame)
{
    C_FrameImage frame(4, 3, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "b", BufferApi::DT_FLOAT, 1.0);
    addTypedScalar(frame, "a", BufferApi::DT_INT32, 2.0);
    Private::ScalarFieldsOnFrame fields(frame, 0);
    EXPECT_EQ(fields.GetNames(), (QList<QString>{"a", "b"}));
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.GetCount(), 2u);
    EXPECT_FALSE(fields.empty());
    EXPECT_TRUE(fields.Contains("a"));
    EXPECT_FALSE(fields.Contains("PIXEL"));
    EXPECT_EQ(fields.GetSizeOfScalarFields().width, 4u);

    // Every Get makes a new field over the same plane memory.
    const auto first = fields.Get("b");
    const auto second = fields["b"];
    EXPECT_NE(first, second);
    CastScalarFieldTo<float>(*first).SetPixel(3, 2, 6.0f);
    EXPECT_EQ(CastScalarFieldTo<float>(*second).GetPixel(3, 2), 6.0f);
    EXPECT_EQ(fields.GetMapping().size(), 2u);
    QList<QString> iterated;
    for (const auto& [name, field] : fields)
        iterated.append(name);
    EXPECT_EQ(iterated, (QList<QString>{"a", "b"}));

    // A typed scalar added behind the collection's back: reads see it, iteration refuses.
    addTypedScalar(frame, "c", BufferApi::DT_FLOAT, 0.0);
    // Contains and GetNames ask the frame and so see three names. Iteration runs over a cache of
    // fields that still holds a and b; begin compares the two and throws rather than hand out an
    // incomplete list.
    EXPECT_TRUE(fields.Contains("c"));
    EXPECT_EQ(fields.GetNames().size(), 3);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.begin(); }),
              "Inconsistent scalar fields beween DataObjects and I_Frame.");
}

TEST(ScalarFieldsOnFrame, AddWritesIntoTheFrame)
{
    C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
    Private::ScalarFieldsOnFrame fields(frame, 0);
    const auto added = fields.Add("f", 1.5f);
    EXPECT_EQ(typeOf(frame, "f"), BufferApi::DT_FLOAT);
    EXPECT_EQ(planeValues(frame, "f", 0), std::vector<double>(4, 1.5));
    EXPECT_EQ(scaleOf(frame, "f"), identity);
    EXPECT_EQ(fields.begin()->first, "f");

    const Hn::LinearScale other(3.0, 0.0, "K", "");
    frame.GetComponent("TS:f")->SetScale(other);
    // The type is unchanged, so the component stays and keeps the scale set on the frame. The word
    // version below differs in type, so the component is made anew, with zero pixels and the
    // identity scale.
    fields.Add("f", 2.0f);
    EXPECT_EQ(planeValues(frame, "f", 0), std::vector<double>(4, 2.0));
    EXPECT_EQ(scaleOf(frame, "f"), other);

    fields.Add(BufferApi::DT_WORD, "f", nullptr);
    EXPECT_EQ(typeOf(frame, "f"), BufferApi::DT_WORD);
    EXPECT_EQ(planeValues(frame, "f", 0), std::vector<double>(4, 0.0));
    EXPECT_EQ(scaleOf(frame, "f"), identity);

    unsigned short memory[4] = {};
    // A plane has its own memory and cannot adopt a caller's array, so only null is accepted,
    // which asks for zero pixels. The refusal comes before the component is made, hence no "g" in
    // the frame.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add(BufferApi::DT_WORD, "g", memory); }),
              "ScalarFieldsOnFrame::Add does not allow transfer of ownership.");
    EXPECT_FALSE(ContainsScalarField(frame, "g"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { fields.Add(BufferApi::DT_RGB, "g", nullptr); }),
              "Unsupported scalar data type");

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("s", filled<float>(3, 2, 0.0f)); }),
              "Source scalar field has wrong size.");
    ScalarField<double> source = filled<double>(2, 2, 4.25);
    source.SetScaleI(Hn::LinearScale(2.0, 0.0, "Pa", "p"));
    // std::move is only a cast here: the values are copied into the plane, and source keeps what
    // it has, which is why its scale can still be read two lines on.
    fields.Add("d", std::move(source));
    EXPECT_EQ(planeValues(frame, "d", 0), std::vector<double>(4, 4.25));
    EXPECT_EQ(scaleOf(frame, "d"), source.GetScaleI()) << "the rvalue form copies, moving nothing";
    fields.Add("u", std::make_unique<ScalarField<int>>(filled<int>(2, 2, 3)));
    EXPECT_EQ(planeValues(frame, "u", 0), std::vector<double>(4, 3.0));
    // Handing in a whole field does not change the type of an existing component: "d" is double,
    // so a float field is refused. The form with a type code replaced "f" above instead.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add("d", filled<float>(2, 2, 0.0f)); }),
              "bad scalar field cast");

    fields.Set("d", filled<double>(2, 2, -1.0));
    EXPECT_EQ(planeValues(frame, "d", 0), std::vector<double>(4, -1.0));

    // Names the frame cannot hold.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Add(QString::fromUtf8("\u03c0"), 1.0f); }),
              QString::fromUtf8("Scalar field name '\u03c0' is not Latin-1 text."));
    EXPECT_FALSE(fields.Contains(QString::fromUtf8("\u03c0")));
    fields.Add(QString::fromUtf8("\u00e4"), 1.0f); // Latin-1 is fine
    EXPECT_TRUE(ContainsScalarField(frame, "\xe4"));
    for (const auto& entry : fields) // and the cache agrees with the frame
        EXPECT_FALSE(entry.first.isEmpty());
}

TEST(ScalarFieldsOnFrame, RemoveAndClear)
{
    C_FrameImage single(2, 2, 1, BufferApi::DT_WORD);
    Private::ScalarFieldsOnFrame fields(single, 0);
    fields.Add("a");
    fields.Add("b");
    fields.Remove("absent");
    fields.Remove("a");
    EXPECT_FALSE(ContainsScalarField(single, "a"));
    fields.Clear();
    EXPECT_FALSE(ContainsScalarField(single, "b"));
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(fields.begin(), fields.end());

    C_FrameImage twoPlanes(2, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(twoPlanes, "a", BufferApi::DT_FLOAT, 1.0);
    Private::ScalarFieldsOnFrame onPlane1(twoPlanes, 1);
    // Removing a typed scalar takes the whole component away, and with it the values on plane 0,
    // which this view does not show. So a frame of several planes refuses both calls.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { onPlane1.Remove("a"); }),
              "Removing scalar fields of multi-plane-frames is not supported.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { onPlane1.Clear(); }),
              "Clearing scalar fields of multi-plane-frames is not supported.");
    EXPECT_TRUE(ContainsScalarField(twoPlanes, "a"));
    EXPECT_EQ(CastScalarFieldTo<float>(*onPlane1.Get("a")).GetPixel(0, 0), 2.0f);
}

TEST(ScalarFieldsOnFrame, Assignment)
{
    ScalarFields source(2, 2);
    source.Add("a", 1.5f)->SetScaleI(Hn::LinearScale(2.0, 0.0, "s", "a"));
    source.AddT<int>("c")->GetDataT().Fill(7);

    C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "a", BufferApi::DT_WORD, 3.0);
    addTypedScalar(frame, "b", BufferApi::DT_FLOAT, 4.0);
    Private::ScalarFieldsOnFrame fields(frame, 0);
    fields = source;
    EXPECT_EQ(fields.GetNames(), (QList<QString>{"a", "c"}));
    EXPECT_FALSE(ContainsScalarField(frame, "b"));
    EXPECT_EQ(typeOf(frame, "a"), BufferApi::DT_FLOAT);
    EXPECT_EQ(typeOf(frame, "c"), BufferApi::DT_INT32);
    EXPECT_EQ(planeValues(frame, "a", 0), std::vector<double>(4, 1.5));
    EXPECT_EQ(planeValues(frame, "c", 0), std::vector<double>(4, 7.0));
    EXPECT_EQ(scaleOf(frame, "a"), source.Get("a")->GetScaleI());
    QList<QString> iterated;
    for (const auto& entry : fields)
        iterated.append(entry.first);
    EXPECT_EQ(iterated, (QList<QString>{"a", "c"}));

    // Onto itself nothing changes.
    fields = fields;
    EXPECT_EQ(planeValues(frame, "a", 0), std::vector<double>(4, 1.5));

    // The same on a frame of two planes, where typed scalars cannot be removed.
    C_FrameImage twoPlanes(2, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(twoPlanes, "a", BufferApi::DT_WORD, 3.0);
    addTypedScalar(twoPlanes, "b", BufferApi::DT_FLOAT, 4.0);
    Private::ScalarFieldsOnFrame onPlane1(twoPlanes, 1);
    // The source has no "b", so it would have to be removed, which two planes rule out. "a" is
    // still word and "c" is absent, so this is found out before the first write.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { onPlane1 = source; }),
              "Assignment not possible: Removing scalar fields of multi-plane-frames is not supported.");
    EXPECT_EQ(typeOf(twoPlanes, "a"), BufferApi::DT_WORD);
    EXPECT_EQ(planeValues(twoPlanes, "a", 1), std::vector<double>(4, 4.0));
    EXPECT_TRUE(ContainsScalarField(twoPlanes, "b"));
    EXPECT_FALSE(ContainsScalarField(twoPlanes, "c"));

    // Nothing to remove: the values land on plane 1.
    ScalarFields matching(2, 2);
    // Names and types both match the frame, unsigned short standing for word, so no component is
    // removed or replaced. That is what lets plane 0 keep its 3.0 while plane 1 changes.
    matching.AddT<unsigned short>("a")->GetDataT().Fill(9);
    matching.Add("b", -2.0f);
    onPlane1 = matching;
    EXPECT_EQ(planeValues(twoPlanes, "a", 1), std::vector<double>(4, 9.0));
    EXPECT_EQ(planeValues(twoPlanes, "a", 0), std::vector<double>(4, 3.0));
    EXPECT_EQ(planeValues(twoPlanes, "b", 1), std::vector<double>(4, -2.0));

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields = ScalarFields(3, 2); }),
              "Source's frame size must be identical to target's frame size.");
}

TEST(ScalarFieldsOnFrame, RefusedAssignmentLeavesTheFrameAsItWas)
{
    C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "b", BufferApi::DT_FLOAT, 4.0);
    Private::ScalarFieldsOnFrame fields(frame, 0);

    ScalarFields foreignName(2, 2);
    foreignName.Add("a");
    // "a" sorts before this name, so an assignment working entry by entry would have added "a"
    // before meeting the name the frame cannot hold. All names have to be checked up front.
    foreignName.Add(QString::fromUtf8("\u03c0"));
    EXPECT_THROW(fields = foreignName, RTE::VerificationFailed);

    ScalarFields foreignType(2, 2);
    foreignType.Add("a");
    // The in-memory collection takes this field through its unique_ptr form, but the assignment to
    // the frame refuses its type. Again the bad entry sorts after a valid one.
    foreignType.Add("z", std::make_unique<RgbCodedField>(2, 2, identity));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { fields = foreignType; }), "Unsupported scalar field type");

    EXPECT_EQ(fields.GetNames(), (QList<QString>{"b"}));
    EXPECT_EQ(planeValues(frame, "b", 0), std::vector<double>(4, 4.0));
}

TEST(ScalarFieldsOnFrame, RenameRenamesTheComponent)
{
    C_FrameImage frame(2, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "old", BufferApi::DT_FLOAT, 1.0);
    const Hn::LinearScale scale(5.0, 0.0, "mm", "");
    frame.GetComponent("TS:old")->SetScale(scale);
    Private::ScalarFieldsOnFrame fields(frame, 1);
    const auto before = fields.Get("old");
    // The view is on plane 1, yet renaming acts on the component, so both planes and the scale
    // appear under the new name. Unlike Remove, it works with two planes.
    fields.Rename("old", "new");
    EXPECT_FALSE(ContainsScalarField(frame, "old"));
    ASSERT_TRUE(ContainsScalarField(frame, "new"));
    EXPECT_EQ(planeValues(frame, "new", 0), std::vector<double>(4, 1.0));
    EXPECT_EQ(planeValues(frame, "new", 1), std::vector<double>(4, 2.0));
    EXPECT_EQ(scaleOf(frame, "new"), scale);
    EXPECT_EQ(fields.GetNames(), (QList<QString>{"new"}));
    EXPECT_NE(fields.begin(), fields.end());                // cache and frame agree
    CastScalarFieldTo<float>(*before).SetPixel(0, 0, 3.0f); // fields made before keep working
    EXPECT_EQ(planeValues(frame, "new", 1)[0], 3.0);

    fields.Add("other");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Rename("new", "other"); }),
              "Scalar field already contains item of the new name.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { fields.Rename("new", ""); }),
              "Empty scalar field names are not allowed.");
    EXPECT_THROW(fields.Rename("new", QString::fromUtf8("\u03c0")), RTE::VerificationFailed);
    EXPECT_TRUE(ContainsScalarField(frame, "new"));
}

TEST(ScalarFieldsOnFrame, MovingFromAViewCopiesAndLeavesTheFrame)
{
    C_FrameImage frame(2, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "a", BufferApi::DT_FLOAT, 1.0);
    addTypedScalar(frame, "b", BufferApi::DT_INT32, 5.0);
    Private::ScalarFieldsOnFrame view(frame, 1);
    // Moving through a base reference selects the operations of ScalarFields although the object
    // is a view. Taking its fields as they are would leave pointers into the frame in a collection
    // that may outlive it.
    ScalarFields& base = view;

    ScalarFields moved(std::move(base));
    EXPECT_EQ(moved.GetNames(), (QList<QString>{"a", "b"}));
    EXPECT_EQ(valuesOf(*moved.GetT<float>("a")), std::vector<float>(4, 2.0f));
    EXPECT_TRUE(moved.GetT<float>("a")->GetDataT().HasOwnerShip());
    moved.GetT<float>("a")->SetPixel(0, 0, 9.0f);
    EXPECT_EQ(planeValues(frame, "a", 1), std::vector<double>(4, 2.0));

    ScalarFields assigned(1, 1);
    assigned = std::move(base);
    EXPECT_EQ(assigned.GetCount(), 2u);
    EXPECT_EQ(assigned.GetSizeOfScalarFields().width, 2u);
    EXPECT_TRUE(ContainsScalarField(frame, "a"));
    EXPECT_TRUE(ContainsScalarField(frame, "b"));
    // The view was moved from twice and must still list both names and pass the cache check in
    // begin, unlike an in-memory collection, which is empty after a move.
    EXPECT_EQ(view.GetNames(), (QList<QString>{"a", "b"}));
    EXPECT_NE(view.begin(), view.end());
}

TEST(ScalarFieldsOnFrame, CopyIntoMemory)
{
    C_FrameImage frame(2, 1, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "a", BufferApi::DT_DOUBLE, 1.25);
    const auto view = GetScalarFields(frame, 0);
    ScalarFields memory(9, 9);
    // The target gives up its 9 x 9 size for the 2 x 1 of the frame and gets fields with memory of
    // their own, so zeroing a pixel in it leaves 1.25 in the frame.
    memory = *view;
    EXPECT_EQ(memory.GetSizeOfScalarFields().width, 2u);
    memory.GetT<double>("a")->SetPixel(0, 0, 0.0);
    EXPECT_EQ(planeValues(frame, "a", 0), std::vector<double>(2, 1.25));
}
