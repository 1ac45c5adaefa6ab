/*
 * Tests typed scalars, named extra values kept beside the image data: frame-bound ones are
 * components of the frames, global ones a single volume stored as an attribute of the buffer, both
 * under the name with the prefix "TS:". The tests build small image buffers, write values that
 * encode their own position, run a create, convert, import, export or copy, and compare positions
 * afterwards. Handles such as C_TypedScalarFrame hold a name and look the data up when used, so
 * they can be made before the typed scalar exists and outlive its removal. Component pointers are
 * fetched again after a step that may replace the component.
 */
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// What reading a scale yields where there is no typed scalar or no such scale to read.
const Hn::LinearScale defaultScale(1, 0, QString(), QString());

//! A buffer of `frames` image frames of 4 × 3 × 2 floats.
std::unique_ptr<I_Buffer> imageBuffer(unsigned int frames, E_DataType type = DT_FLOAT, unsigned x = 4, unsigned y = 3,
                                      unsigned z = 2)
{
    // CreateBuffer hands over a raw pointer that the caller has to delete, hence the immediate
    // wrapping. With frames = 0 the buffer stays without frames, which some tests use as an
    // invalid source.
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->CreateFrameImage(x, y, z, type);
    return buffer;
}

//! Value written at (x, y, z) of frame f: distinct everywhere.
double valueAt(unsigned f, unsigned x, unsigned y, unsigned z)
{
    // Frame 2, slice 1, row 2, column 3 gives 2123. The values are distinct as long as x, y and z
    // stay below 10, and those used here fit into a word; larger ones do not fit into a byte.
    return f * 1000 + z * 100 + y * 10 + x;
}

// Writes through the double interface, so it serves components of different data types. The frame
// number is passed in because the component is not asked for it; a test may give another number to
// mark the data as coming from elsewhere.
void fill(I_Component& component, unsigned f)
{
    for (unsigned z = 0; z < component.GetPlaneCount(); ++z)
    {
        I_PlaneBase& plane = *component.GetPlane(z);
        for (unsigned y = 0; y < plane.GetSizeY(); ++y)
            for (unsigned x = 0; x < plane.GetSizeX(); ++x)
                plane.SetPixelDouble(x, y, valueAt(f, x, y, z));
    }
}

//! Whether every value of the component is valueAt(f, ...).
bool holds(const I_Component& component, unsigned f)
{
    // A component without planes would pass, so tests that depend on the size check it separately.
    for (unsigned z = 0; z < component.GetPlaneCount(); ++z)
    {
        const I_PlaneBase& plane = *component.GetPlane(z);
        for (unsigned y = 0; y < plane.GetSizeY(); ++y)
            for (unsigned x = 0; x < plane.GetSizeX(); ++x)
                if (plane.GetPixelDouble(x, y) != valueAt(f, x, y, z))
                    return false;
    }
    return true;
}

// The frame is dereferenced without a check, so f has to be an existing frame.
I_Component* pixels(const I_Buffer& buffer, unsigned f)
{
    return buffer.GetFrame(f)->GetComponent(I_FrameImage::COMPONENT_PIXEL);
}

Hn::LinearScale scaleOf(const C_TypedScalarFrame& scalar)
{
    // The factor starts at 0, so a GetLinearScale that wrote nothing would give a result different
    // from defaultScale. Packing the four outputs into one object lets a single comparison cover
    // them.
    double factor = 0, offset = 0;
    QString unit, description;
    scalar.GetLinearScale(factor, offset, unit, description);
    return Hn::LinearScale(factor, offset, unit, description);
}

TEST(TypedScalar, RefusedArguments)
{
    auto buffer = imageBuffer(1);
    const QString noName = QStringLiteral("Name of typed scalar must not be empty.");
    const QString noBuffer = QStringLiteral("Buffer must not be empty.");
    // The calls are stored as functions so that they run inside thrownMessage and not while the
    // table is built. Comparing the text tells which check stopped the call, not merely that one
    // did.
    const struct
    {
        std::function<void()> call;
        QString message;
    } cases[] = {
        {[] { CreateTypedScalarInFrame(nullptr, "a", DT_FLOAT); }, QStringLiteral("Frame must not be empty.")},
        {[&] { CreateTypedScalarInFrame(buffer->GetFrame(0), "", DT_FLOAT); }, noName},
        {[&] { CreateTypedScalarFrameBound(buffer.get(), "", DT_FLOAT); }, noName},
        {[] { CreateTypedScalarFrameBound(nullptr, "a", DT_FLOAT); }, noBuffer},
        {[] { ChangeDataTypeOfTypedScalar(nullptr, "a", DT_FLOAT); }, noBuffer},
        {[&] { ChangeDataTypeOfTypedScalar(buffer.get(), "", DT_FLOAT); }, noName},
        {[] { CreateTypedScalarGlobal(nullptr, "a", DT_FLOAT, 1, 1, 1, 1); }, noBuffer},
        {[&] { CreateTypedScalarGlobal(buffer.get(), "", DT_FLOAT, 1, 1, 1, 1); }, noName},
        // A handle bound to a frame has no buffer to create the typed scalar in.
        {[&] {
             // The source "s" has to exist first, so that the copy gets as far as needing a
             // destination buffer.
             CreateTypedScalarFrameBound(buffer.get(), "s", DT_FLOAT);
             C_TypedScalarFrame(buffer->GetFrame(0), "t").CopyFrom(C_TypedScalarFrame(buffer.get(), "s"));
         },
         noBuffer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(c.call), c.message);

    // A buffer without frames creates nothing, whatever the name.
    std::unique_ptr<I_Buffer> empty(CreateBuffer());
    EXPECT_FALSE(CreateTypedScalarFrameBound(empty.get(), "", DT_FLOAT).IsExisting());
    EXPECT_FALSE(C_TypedScalarFrame(empty.get(), "a").IsExisting());
    EXPECT_FALSE(HasTypedScalarFrameBound(empty.get(), "a"));
    // A bare null pointer would fit both the buffer and the frame overload; the casts choose one.
    EXPECT_FALSE(HasTypedScalarFrameBound(static_cast<const I_Buffer*>(nullptr), "a"));
    EXPECT_FALSE(HasTypedScalarFrameBound(static_cast<const I_Frame*>(nullptr), "a"));
    EXPECT_EQ(GetNumberOfFrameBoundTypedScalars(nullptr), 0u);
    EXPECT_TRUE(GetNamesOfFrameBoundTypedScalars(nullptr).empty());
    EXPECT_FALSE(HasTypedScalarGlobal(nullptr, "a"));
}

TEST(TypedScalar, CreatingInAFrame)
{
    auto buffer = imageBuffer(2);
    I_Frame* frame = buffer->GetFrame(0);
    CreateTypedScalarInFrame(frame, "b", DT_FLOAT);
    frame->CreateMask();
    CreateTypedScalarInFrame(frame, "a", DT_WORD);
    EXPECT_EQ(GetNumberOfFrameBoundTypedScalars(frame), 2u);
    // The names come in order of creation, not sorted, and the mask created between the two is not
    // among them.
    EXPECT_EQ(GetNamesOfFrameBoundTypedScalars(frame), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(frame->GetComponent("TS:b")->GetPlaneCount(), 2u);

    I_Component* b = C_TypedScalarFrame::FindComponent(frame, "b");
    fill(*b, 0);
    b->SetScale(Hn::LinearScale(2, 0, QStringLiteral("mm"), QString()));
    // Creating again with the same type keeps the component along with its values; the pointer
    // stays the same.
    CreateTypedScalarInFrame(frame, "b", DT_FLOAT);
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(frame, "b"), b);
    EXPECT_TRUE(holds(*b, 0));
    // Another type replaces the component, so b must not be used from here on. Values and scale
    // are not carried over: (3, 2) of slice 1 held 123 and now reads 0.
    CreateTypedScalarInFrame(frame, "b", DT_INT32);
    I_Component* replaced = C_TypedScalarFrame::FindComponent(frame, "b");
    EXPECT_EQ(replaced->GetDataType(), DT_INT32);
    EXPECT_EQ(replaced->GetPlane(1)->GetPixelDouble(3, 2), 0.0);
    EXPECT_NE(replaced->GetScale().getFactor(), 2.0);

    // Asked of a buffer, presence in frame 0 is enough, as for "a", while presence in frame 1
    // alone is not, as for "only1".
    EXPECT_TRUE(HasTypedScalarFrameBound(buffer.get(), "a"));
    CreateTypedScalarInFrame(buffer->GetFrame(1), "only1", DT_BYTE);
    EXPECT_FALSE(HasTypedScalarFrameBound(buffer.get(), "only1"));
    EXPECT_TRUE(HasTypedScalarFrameBound(buffer->GetFrame(1), "only1"));
}

TEST(TypedScalar, NamesAreExactOnVectorFrames)
{
    // Vector frames find "TS:x0" for "TS:x"; typed scalars look at exact names only.
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    I_FrameVector2C* frame = buffer->CreateFrameVector2C(3, 2, 1, 2, DT_FLOAT, 1, 0, 0);
    // A vector component is split into one component per direction, here "TS:x0" and "TS:x1".
    frame->AddVectorComponent("TS:x", DT_WORD);
    EXPECT_FALSE(HasTypedScalarFrameBound(frame, "x"));
    // Has to add a component "TS:x" of its own; a lookup by the frame's loose rule would hit
    // "TS:x0" and replace the word data.
    CreateTypedScalarInFrame(frame, "x", DT_FLOAT);
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(frame, "x")->GetName(), "TS:x");
    EXPECT_EQ(frame->GetComponentType(frame->GetComponentIndex("TS:x0")), DT_WORD);
    C_TypedScalarFrame scalar(buffer.get(), "x");
    ChangeDataTypeOfTypedScalar(buffer.get(), "x", DT_DOUBLE);
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(frame, "x")->GetDataType(), DT_DOUBLE);
    scalar.Remove();
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(frame, "x"), nullptr);
    EXPECT_NE(frame->GetComponent("TS:x1"), nullptr);
    EXPECT_NE(frame->GetComponent("TS:x0"), nullptr);
    // The two vector parts survive the removal, and they are listed as typed scalars because their
    // names carry the prefix.
    EXPECT_EQ(GetNamesOfFrameBoundTypedScalars(frame), (std::vector<std::string>{"x0", "x1"}));
}

TEST(TypedScalar, ScalesAndRemoval)
{
    auto buffer = imageBuffer(3);
    C_TypedScalarFrame missing(buffer.get(), "s");
    // Setting a scale on a typed scalar that does not exist is silently ignored and does not
    // create it.
    missing.SetLinearScale(5, 0, QStringLiteral("m"), QString());
    EXPECT_EQ(scaleOf(missing), defaultScale);

    C_TypedScalarFrame scalar = CreateTypedScalarFrameBound(buffer.get(), "s", DT_FLOAT);
    EXPECT_TRUE(scalar.IsExisting());
    // A frame that lost the typed scalar meanwhile is passed over.
    buffer->GetFrame(1)->DeleteComponent("TS:s");
    const Hn::LinearScale scale(2, 1, QStringLiteral("K"), QStringLiteral("temperature"));
    scalar.SetLinearScale(2, 1, QStringLiteral("K"), QStringLiteral("temperature"));
    EXPECT_EQ(scaleOf(scalar), scale);
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(buffer->GetFrame(2), "s")->GetScale(), scale);

    C_TypedScalarFrame onFrame(buffer->GetFrame(2), "s");
    EXPECT_TRUE(onFrame.IsExisting());
    // A handle bound to a frame ignores the frame index: 7 is far beyond the three frames and
    // still finds the component of its own frame.
    EXPECT_EQ(onFrame.FindComponent(7u), C_TypedScalarFrame::FindComponent(buffer->GetFrame(2), "s"));
    // Changes frame 2 alone. The handle on the buffer still reads factor 2, so it does not take
    // its scale from the last frame.
    onFrame.SetLinearScale(3, 0, QString(), QString());
    EXPECT_EQ(scaleOf(onFrame).getFactor(), 3.0);
    EXPECT_EQ(scaleOf(scalar).getFactor(), 2.0);
    // Remove has no effect through a handle bound to a frame; a typed scalar is removed through
    // the buffer, as below.
    onFrame.Remove();
    EXPECT_TRUE(onFrame.IsExisting());
    EXPECT_TRUE(HasTypedScalarFrameBound(buffer->GetFrame(2), "s"));

    // Takes the component out of frames 0 and 2 and copes with frame 1, which lost it earlier. One
    // component is then left in frame 0, its pixels.
    scalar.Remove();
    EXPECT_FALSE(scalar.IsExisting());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(HasTypedScalarFrameBound(buffer->GetFrame(i), "s"));
    EXPECT_EQ(buffer->GetFrame(0)->GetComponentCount(), 1);
}

TEST(TypedScalar, ChangingTheDataType)
{
    auto buffer = imageBuffer(2);
    CreateTypedScalarFrameBound(buffer.get(), "t", DT_FLOAT);
    // Added after the typed scalar, so this third frame has no "t". The type change has to pass
    // over it without creating one.
    buffer->CreateFrameImage(2, 2, 1, DT_BYTE);
    I_Component* component = C_TypedScalarFrame::FindComponent(buffer->GetFrame(1), "t");
    component->GetPlane(1)->SetPixelDouble(3, 2, 7.75);
    component->SetScale(Hn::LinearScale(4, 0, QStringLiteral("s"), QString()));
    ChangeDataTypeOfTypedScalar(buffer.get(), "t", DT_INT32);
    component = C_TypedScalarFrame::FindComponent(buffer->GetFrame(1), "t");
    EXPECT_EQ(component->GetDataType(), DT_INT32);
    // 7.75 is truncated to 7, not rounded to 8. Unlike creating anew with another type, the change
    // keeps values and scale.
    EXPECT_EQ(component->GetPlane(1)->GetPixelDouble(3, 2), 7.0);
    EXPECT_EQ(component->GetScale().getFactor(), 4.0);
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(buffer->GetFrame(0), "t")->GetDataType(), DT_INT32);
    EXPECT_FALSE(HasTypedScalarFrameBound(buffer->GetFrame(2), "t"));
}

TEST(TypedScalar, ExportAndImportOfFrameBound)
{
    auto buffer = imageBuffer(3);
    C_TypedScalarFrame scalar = CreateTypedScalarFrameBound(buffer.get(), "v", DT_WORD);
    for (unsigned f = 0; f < 3; ++f)
        fill(*scalar.FindComponent(f), f);
    scalar.SetLinearScale(0.5, 2, QStringLiteral("mm"), QString());
    // Gives frame 2 a scale of its own. The exports below still carry the common scale on frame 2,
    // so the scale comes from the handle and not from the exported frame.
    scalar.FindComponent(2)->SetScale(Hn::LinearScale(9, 9, QStringLiteral("other"), QString()));
    const Hn::LinearScale scale(0.5, 2, QStringLiteral("mm"), QString());

    // The exported buffer belongs to the caller.
    std::unique_ptr<I_Buffer> one(scalar.ExportToBuffer(2));
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->GetFrameCount(), 1u);
    EXPECT_EQ(one->GetFrame(0)->GetDataType(), DT_WORD);
    EXPECT_TRUE(holds(*pixels(*one, 0), 2));
    EXPECT_EQ(pixels(*one, 0)->GetScale(), scale);
    // Both negative indexes export the whole series here; a global typed scalar treats -5
    // differently.
    for (int all : {-1, -5})
    {
        std::unique_ptr<I_Buffer> every(scalar.ExportToBuffer(all));
        ASSERT_EQ(every->GetFrameCount(), 3u);
        for (unsigned f = 0; f < 3; ++f)
        {
            EXPECT_TRUE(holds(*pixels(*every, f), f));
            EXPECT_EQ(pixels(*every, f)->GetScale(), scale);
        }
    }
    // Valid indexes are 0 to 2. One past the end gives null, and so does a name that does not
    // exist.
    EXPECT_EQ(scalar.ExportToBuffer(3), nullptr);
    EXPECT_EQ(C_TypedScalarFrame(buffer.get(), "none").ExportToBuffer(0), nullptr);
    // With a handle bound to a frame, the series is that one frame.
    std::unique_ptr<I_Buffer> single(C_TypedScalarFrame(buffer->GetFrame(1), "v").ExportToBuffer(-1));
    ASSERT_EQ(single->GetFrameCount(), 1u);
    EXPECT_TRUE(holds(*pixels(*single, 0), 1));

    // Import: each image frame replaces the typed scalar of its frame, with its type and scale.
    auto images = imageBuffer(2, DT_DOUBLE);
    fill(*pixels(*images, 0), 5);
    fill(*pixels(*images, 1), 6);
    pixels(*images, 1)->SetScale(Hn::LinearScale(3, 0, QStringLiteral("K"), QString()));
    // The source has two frames and the destination three.
    scalar.ImportFromBuffer(images.get());
    EXPECT_TRUE(scalar.IsExisting());
    EXPECT_EQ(scalar.FindComponent(0)->GetDataType(), DT_DOUBLE);
    EXPECT_TRUE(holds(*scalar.FindComponent(0), 5));
    EXPECT_TRUE(holds(*scalar.FindComponent(1), 6));
    EXPECT_EQ(scalar.FindComponent(1)->GetScale().getUnit(), QStringLiteral("K"));
    // Frame 2 has no source image, yet it gets the new type so that the frames agree. Its old
    // values are gone: (3, 2) of slice 1 held 2123 and now reads 0.
    EXPECT_EQ(scalar.FindComponent(2)->GetDataType(), DT_DOUBLE);
    EXPECT_EQ(scalar.FindComponent(2)->GetPlane(1)->GetPixelDouble(3, 2), 0.0);

    // The checks come first: a failed import keeps the typed scalar.
    std::unique_ptr<I_Buffer> vectors(CreateBuffer());
    vectors->CreateFrameVector2C(4, 3, 2, 1, DT_FLOAT, 1, 0, 0);
    const auto noFrames = imageBuffer(0);
    const auto flat = imageBuffer(1, DT_FLOAT, 4, 3, 1);
    // The wrong kind of frame and no frame at all give the same message. The last source has one
    // slice where the typed scalar has two.
    const struct
    {
        const I_Buffer* source;
        QString message;
    } refused[] = {{nullptr, QStringLiteral("Source is empty!")},
                   {vectors.get(), QStringLiteral("Source is no image!")},
                   {noFrames.get(), QStringLiteral("Source is no image!")},
                   {flat.get(), QStringLiteral("Source image has other size than typed scalar in destination!")}};
    for (const auto& c : refused)
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { scalar.ImportFromBuffer(c.source); }), c.message);
    // Still the values of the earlier import, after four refused ones.
    EXPECT_TRUE(holds(*scalar.FindComponent(0), 5));
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { C_TypedScalarFrame(buffer->GetFrame(0), "v").ImportFromBuffer(images.get()); }),
              QStringLiteral("The typed scalar has no buffer frames to import into."));
}

TEST(TypedScalar, CopiesOfFrameBound)
{
    auto source = imageBuffer(2);
    C_TypedScalarFrame a = CreateTypedScalarFrameBound(source.get(), "a", DT_INT32);
    C_TypedScalarFrame b = CreateTypedScalarFrameBound(source.get(), "b", DT_BYTE);
    for (unsigned f = 0; f < 2; ++f)
        fill(*a.FindComponent(f), f);
    a.SetLinearScale(2, 0, QStringLiteral("px"), QString());

    // The destination's frames get the source's type, replacing another one.
    auto destination = imageBuffer(3);
    CreateTypedScalarFrameBound(destination.get(), "a", DT_FLOAT);
    // The unknown name "missing" is skipped without an error and creates nothing. Only the listed
    // names are copied, so "b" stays behind.
    C_TypedScalarFrame::Copy(source.get(), {"a", "missing"}, destination.get());
    C_TypedScalarFrame copied(destination.get(), "a");
    EXPECT_EQ(copied.FindComponent(0)->GetDataType(), DT_INT32);
    EXPECT_TRUE(holds(*copied.FindComponent(1), 1));
    EXPECT_EQ(copied.FindComponent(1)->GetScale().getFactor(), 2.0);
    // The source has just two frames; the third destination frame still changes to the source's
    // type.
    EXPECT_EQ(copied.FindComponent(2)->GetDataType(), DT_INT32);
    EXPECT_FALSE(HasTypedScalarFrameBound(destination.get(), "b"));
    EXPECT_FALSE(HasTypedScalarFrameBound(destination.get(), "missing"));

    auto all = imageBuffer(1);
    // An empty list of names stands for all typed scalars of the source. The destination has one
    // frame, so the source's second frame has no place to go.
    C_TypedScalarFrame::Copy(source.get(), {}, all.get());
    EXPECT_EQ(GetNamesOfFrameBoundTypedScalars(all->GetFrame(0)), (std::vector<std::string>{"a", "b"}));
    // Copying a buffer onto itself must neither duplicate nor lose anything: pixels, "a" and "b"
    // make three components.
    C_TypedScalarFrame::Copy(source.get(), {}, source.get());
    EXPECT_EQ(source->GetFrame(0)->GetComponentCount(), 3);

    // Between frames; planes of other sizes are passed over.
    auto small = imageBuffer(1, DT_FLOAT, 2, 2, 2);
    C_TypedScalarFrame::Copy(source->GetFrame(1), {}, small->GetFrame(0));
    EXPECT_EQ(GetNamesOfFrameBoundTypedScalars(small->GetFrame(0)), (std::vector<std::string>{"a", "b"}));
    // The typed scalar is created in the size of the destination frame, but 4 × 3 values do not
    // fit 2 × 2 planes. The source holds 1111 at this place, the copy stays 0.
    EXPECT_EQ(C_TypedScalarFrame::FindComponent(small->GetFrame(0), "a")->GetPlane(1)->GetPixelDouble(1, 1), 0.0);
    C_TypedScalarFrame::Copy(source->GetFrame(1), {"a"}, all->GetFrame(0));
    // Until now this held the values of source frame 0, so the copy overwrites an existing typed
    // scalar of the same type.
    EXPECT_TRUE(holds(*C_TypedScalarFrame::FindComponent(all->GetFrame(0), "a"), 1));
    // A null component is accepted; the call merely has to return. The cast names the overload.
    C_TypedScalarFrame::Copy(static_cast<const I_Component*>(nullptr), "a", all->GetFrame(0));
}

TEST(TypedScalar, GlobalLayoutAndScales)
{
    auto buffer = imageBuffer(1);
    C_TypedScalarGlobal global = CreateTypedScalarGlobal(buffer.get(), "g", DT_INT32, 4, 3, 2, 5);
    ASSERT_TRUE(global.IsExisting());
    EXPECT_TRUE(HasTypedScalarGlobal(buffer.get(), "g"));
    I_PlaneBase* plane = global.GetPlaneWithVolumeData();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetSizeX(), 4u);
    // The volume is one plane with the slices of the frames stacked as rows: 3 rows × 2 slices × 5
    // frames = 30.
    EXPECT_EQ(plane->GetSizeY(), 30u);
    unsigned x = 0, y = 0, z = 0, f = 0;
    ASSERT_TRUE(global.GetSize(x, y, z, f));
    EXPECT_EQ((std::vector<unsigned>{x, y, z, f}), (std::vector<unsigned>{4, 3, 2, 5}));
    // Writes 4 × 30 = 120 values in storage order, so a value is its own element index.
    auto* values = static_cast<int*>(plane->GetDataPointer());
    for (int i = 0; i < 120; ++i)
        values[i] = i;

    // Frame 3, slice 1 starts at element 84.
    std::unique_ptr<I_Buffer> exported(global.ExportToBuffer(3));
    ASSERT_EQ(exported->GetFrameCount(), 1u);
    // A frame has 4 × 3 × 2 = 24 values and a slice 12, so the start is 3 × 24 + 12 = 84. The last
    // value of the slice is 84 + 2 × 4 + 3 = 95.
    EXPECT_EQ(exported->GetFrame(0)->GetComponentPlane(0, 1)->GetPixelDouble(0, 0), 84.0);
    EXPECT_EQ(exported->GetFrame(0)->GetComponentPlane(0, 1)->GetPixelDouble(3, 2), 95.0);
    EXPECT_EQ(exported->GetFrame(0)->GetDataType(), DT_INT32);
    std::unique_ptr<I_Buffer> every(global.ExportToBuffer(-1));
    EXPECT_EQ(every->GetFrameCount(), 5u);
    // The last element of the volume: 4 × 24 + 12 + 11 = 119.
    EXPECT_EQ(every->GetFrame(4)->GetComponentPlane(0, 1)->GetPixelDouble(3, 2), 119.0);
    // Only -1 asks for all frames here; -5 gives a buffer without frames, not null.
    std::unique_ptr<I_Buffer> none(global.ExportToBuffer(-5));
    EXPECT_EQ(none->GetFrameCount(), 0u);

    const Hn::LinearScale scale(2, 3, QStringLiteral("mm"), QStringLiteral("depth"));
    global.SetScale(C_TypedScalarGlobal::ScaleZ, scale);
    global.SetLinearScale(4, 0, QStringLiteral("K"), QString(), C_TypedScalarGlobal::ScaleI);
    // ScaleNone names no scale: setting it is ignored and reading it gives the default, as for
    // ScaleX, which was not set.
    global.SetScale(C_TypedScalarGlobal::ScaleNone, scale);
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleZ), scale);
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleNone), defaultScale);
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleX), defaultScale);
    double factor = 0, offset = 0;
    QString unit, description;
    global.GetLinearScale(factor, offset, unit, description, C_TypedScalarGlobal::ScaleI);
    EXPECT_EQ(factor, 4.0);
    EXPECT_EQ(unit, QStringLiteral("K"));
    std::unique_ptr<I_Buffer> scaled(global.ExportToBuffer(0));
    // The exported image takes over the scales of the volume.
    EXPECT_EQ(scaled->GetFrame(0)->GetScaleI().getFactor(), 4.0);

    global.Remove();
    EXPECT_FALSE(global.IsExisting());
    EXPECT_EQ(buffer->GetAttribute("TS:g"), nullptr);
    // Null now, where the odd index above still gave an empty buffer: null means that there is
    // nothing to export from.
    EXPECT_EQ(global.ExportToBuffer(-1), nullptr);
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleZ), defaultScale);
}

TEST(TypedScalar, GlobalWithoutVolume)
{
    auto buffer = imageBuffer(1);
    // An attribute of that name that is no volume exists, but has neither sizes nor data.
    buffer->SetAttribute("TS:n", AT_DOUBLE);
    C_TypedScalarGlobal notVolume(buffer.get(), "n");
    EXPECT_TRUE(notVolume.IsExisting());
    // The sevens show that a failing GetSize leaves its outputs alone: 4 × 7 = 28.
    unsigned x = 7, y = 7, z = 7, f = 7;
    EXPECT_FALSE(notVolume.GetSize(x, y, z, f));
    EXPECT_EQ(x + y + z + f, 28u);
    EXPECT_EQ(notVolume.GetPlaneWithVolumeData(), nullptr);
    EXPECT_EQ(notVolume.ExportToBuffer(-1), nullptr);
    // Ignored, because the attribute is no volume that could carry scales.
    notVolume.SetScale(C_TypedScalarGlobal::ScaleX, Hn::LinearScale(2, 0, QString(), QString()));
    EXPECT_EQ(notVolume.GetScale(C_TypedScalarGlobal::ScaleX), defaultScale);

    // Volumes without slices or frames have no rows to divide.
    for (unsigned zeroZ : {0u, 1u})
    {
        // The first pass makes 0 slices in 1 frame, the second 1 slice in 0 frames. Both use the
        // name "e", so the second creation meets an existing typed scalar.
        C_TypedScalarGlobal empty = CreateTypedScalarGlobal(buffer.get(), "e", DT_FLOAT, 2, 2, zeroZ, 1 - zeroZ);
        EXPECT_FALSE(empty.GetSize(x, y, z, f));
        EXPECT_EQ(empty.ExportToBuffer(-1), nullptr);
    }
}

TEST(TypedScalar, GlobalImportAndCopies)
{
    auto images = imageBuffer(5, DT_WORD);
    for (unsigned i = 0; i < 5; ++i)
        fill(*pixels(*images, i), i);
    images->GetFrame(0)->SetScaleX(Hn::LinearScale(0.1, 0, QStringLiteral("mm"), QString()));
    images->GetFrame(0)->SetScaleI(Hn::LinearScale(2, 0, QStringLiteral("counts"), QString()));

    // Every source frame lands in the volume, also beyond this buffer's own frames.
    auto buffer = imageBuffer(2);
    // Nothing named "g" exists yet; the import creates it, with type and size taken from the
    // source.
    C_TypedScalarGlobal global(buffer.get(), "g");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { global.ImportFromBuffer(nullptr); }),
              QStringLiteral("Source is empty!"));
    global.ImportFromBuffer(images.get());
    unsigned x = 0, y = 0, z = 0, f = 0;
    ASSERT_TRUE(global.GetSize(x, y, z, f));
    EXPECT_EQ((std::vector<unsigned>{x, y, z, f}), (std::vector<unsigned>{4, 3, 2, 5}));
    EXPECT_EQ(global.GetPlaneWithVolumeData()->GetDataType(), DT_WORD);
    std::unique_ptr<I_Buffer> back(global.ExportToBuffer(-1));
    ASSERT_EQ(back->GetFrameCount(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_TRUE(holds(*pixels(*back, i), i)) << i;
    // The scales come from the first source frame, the one frame that was given any.
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleX).getUnit(), QStringLiteral("mm"));
    EXPECT_EQ(global.GetScale(C_TypedScalarGlobal::ScaleI).getFactor(), 2.0);
    auto noFrames = imageBuffer(0);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { global.ImportFromBuffer(noFrames.get()); }),
              QStringLiteral("Source is no image!"));
    // The refused import leaves the earlier volume in place.
    EXPECT_TRUE(global.IsExisting());

    auto other = imageBuffer(1);
    // As with frame-bound ones, an empty list copies all global typed scalars. The destination has
    // one frame, but the volume keeps its five, and frame 4 can be exported from the copy.
    C_TypedScalarGlobal::Copy(buffer.get(), {}, other.get());
    C_TypedScalarGlobal copy(other.get(), "g");
    ASSERT_TRUE(copy.IsExisting());
    std::unique_ptr<I_Buffer> copiedBack(copy.ExportToBuffer(4));
    EXPECT_TRUE(holds(*pixels(*copiedBack, 0), 4));
    EXPECT_EQ(copy.GetScale(C_TypedScalarGlobal::ScaleX).getUnit(), QStringLiteral("mm"));
    C_TypedScalarGlobal::Copy(buffer.get(), {"missing"}, other.get());
    EXPECT_FALSE(HasTypedScalarGlobal(other.get(), "missing"));
    C_TypedScalarGlobal::Copy(buffer.get(), {}, buffer.get());
    // Copying onto itself leaves the single attribute "TS:g" and adds no second one.
    EXPECT_EQ(buffer->GetAttributes().size(), 1u);
    // A missing source is no error and does not create the destination.
    C_TypedScalarGlobal(other.get(), "h").CopyFrom(C_TypedScalarGlobal(buffer.get(), "missing"));
    EXPECT_FALSE(HasTypedScalarGlobal(other.get(), "h"));
}

TEST(TypedScalar, GlobalImportConvertsFramesOfAnotherType)
{
    // The volume takes the type of the first image; the later images are converted into
    // their place in it, a value of a word volume clamped at 0 and truncated.
    std::unique_ptr<I_Buffer> images(CreateBuffer());
    images->CreateFrameImage(5, 3, 2, DT_WORD);
    images->CreateFrameImage(5, 3, 2, DT_FLOAT);
    images->CreateFrameImage(5, 3, 2, DT_DOUBLE);
    for (unsigned i = 0; i < 3; ++i)
        fill(*pixels(*images, i), i);
    // Replaces 1124 in the float image by a value that a word cannot hold.
    pixels(*images, 1)->GetPlane(1)->SetPixelDouble(4, 2, -3.5);
    // Replaces 2010 in the double image by one with a fraction, to tell truncation (12) from
    // rounding (13).
    pixels(*images, 2)->GetPlane(0)->SetPixelDouble(0, 1, 12.75);
    auto buffer = imageBuffer(1);
    C_TypedScalarGlobal global(buffer.get(), "g");
    global.ImportFromBuffer(images.get());
    ASSERT_EQ(global.GetPlaneWithVolumeData()->GetDataType(), DT_WORD);
    std::unique_ptr<I_Buffer> back(global.ExportToBuffer(-1));
    ASSERT_EQ(back->GetFrameCount(), 3u);
    for (unsigned f = 0; f < 3; ++f)
        for (unsigned k = 0; k < 2; ++k)
            for (unsigned y = 0; y < 3; ++y)
                for (unsigned x = 0; x < 5; ++x)
                {
                    // All 90 values are compared, not just the two special ones, so a converted
                    // frame written at a wrong offset or over its neighbour would show.
                    double expected = valueAt(f, x, y, k);
                    if (f == 1 && k == 1 && x == 4 && y == 2)
                        expected = 0;
                    if (f == 2 && k == 0 && x == 0 && y == 1)
                        expected = 12;
                    ASSERT_EQ(pixels(*back, f)->GetPlane(k)->GetPixelDouble(x, y), expected) << f << k << y << x;
                }
}
} // namespace
