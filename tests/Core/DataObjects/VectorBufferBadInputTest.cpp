// Malformed vector frames, built in memory the way damaged files and other writers leave
// them, on every road into vector buffers: each gives its RTE exception or reads its
// values clamped, and never reaches past the memory it was given.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolume.h"

#include "VectorRoadTestSupport.h"
#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using namespace VectorRoadTests;
using BufferApi::DT_FLOAT;
using BufferApi::I_Buffer;
using BufferApi::I_FrameVector;

namespace
{
// Checks what happens when vector buffers are made from frames whose components, types, sizes or
// bytes do not fit. Each row of a case table builds one such buffer; the parameterised test sends
// it through the view, the view on the heap and the copy, turns each outcome into text with
// thrown() and compares it with the expected refusal. The plain tests cover plane indices beyond
// the depth, frames of unequal depth, and stored values that are accepted but have to be clamped
// or normalised when read. A buffer has to outlive the views and borrowed pointers taken from it.
constexpr unsigned int Width = 4, Height = 3;

//! A vector frame whose data components can be taken away or replaced, as a damaged file
//! or another writer may leave them.
template <typename Base>
class Damaged : public Base
{
public:
    // The type applies to the vector components, so passing DT_INT32 is enough to get U and V
    // planes that are refused for their type.
    Damaged(unsigned int depth, int choices, BufferApi::E_DataType type = DT_FLOAT)
        : Base(Width, Height, depth, type, choices)
    {
    }
    // The this-> prefix is needed in these members because Base is a template parameter, so plain
    // lookup would not find what it declares.
    void drop(const std::string& name)
    {
        this->TakeComponent(BufferApi::C_Frame::GetComponentIndex(name));
        // Follows each change of the component list, here and in retype, before the frame is put
        // to use.
        this->FillComponentVariables();
    }
    // The name can still be found afterwards, so a reader gets past its presence check and fails
    // on the type: ENABLED as DT_INT32 gives the plane type message, not "Enabled field is not
    // valid."
    void retype(const std::string& name, BufferApi::E_DataType type)
    {
        // The old component goes first, so that the name never stands for two components.
        drop(name);
        this->AddComponent(name, type, {});
        this->FillComponentVariables();
    }
};
using Damaged2C = Damaged<BufferApi::C_FrameVector2C>;
using Damaged3C = Damaged<BufferApi::C_FrameVector3C>;

// Frames are added in list order, so a position in the list is the frame index that later lookups
// use. An empty list gives a buffer without frames, which the "no frame" case relies on.
BufferPtr bufferOf(std::vector<BufferApi::I_Frame*> frames)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (BufferApi::I_Frame* frame : frames)
        buffer->AddFrame(frame);
    return buffer;
}

//! "VerificationFailed: message", "Exception: message" for other RTE exceptions, "" when
//! nothing is thrown.
std::string thrown(const std::function<void()>& f)
{
    // Handlers are tried in order, so the one for VerificationFailed has to stand before the
    // general one to keep its own prefix. Exceptions of other kinds pass through and fail the test
    // in the framework. An RTE exception with an empty message still yields a prefix and so
    // differs from "".
    try
    {
        f();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return "VerificationFailed: " + e.message().toStdString();
    }
    catch (const RTE::Exception& e)
    {
        return "Exception: " + e.message().toStdString();
    }
    return "";
}

// The deleter does nothing, because the copying function wants a shared pointer while the test's
// BufferPtr stays the owner. The buffer has to outlive the returned pointer and its copies.
std::shared_ptr<const I_Buffer> borrowed(const I_Buffer& buffer)
{
    return std::shared_ptr<const I_Buffer>(&buffer, [](const I_Buffer*) {});
}

struct MalformedCase
{
    const char* name;
    // A function rather than a finished buffer: the frames are built when the test body calls it,
    // so each run gets a fresh buffer and none is built during static initialisation.
    std::function<BufferPtr()> make;
    std::string refusal; //!< of both the view and the copy
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of MalformedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

// clang-format off
const MalformedCase malformedCases[] = {
    {"no ENABLED", [] { auto* f = new Damaged2C(1, 1); f->drop("ENABLED"); return bufferOf({f}); },
     "VerificationFailed: Enabled field is not valid."},
    {"no ACTIVE_CHOICE", [] { auto* f = new Damaged2C(2, 4); f->drop("ACTIVE_CHOICE"); return bufferOf({f}); },
     "VerificationFailed: Active choice is not valid."},
    {"no ENABLED in the second frame",
     [] { auto* f = new Damaged3C(1, 4); f->drop("ENABLED"); return bufferOf({new Damaged3C(1, 4), f}); },
     "VerificationFailed: Enabled field is not valid."},
    {"U and V of int type", [] { return bufferOf({new Damaged2C(1, 1, BufferApi::DT_INT32)}); },
     "VerificationFailed: Plane for given frame has not the required type"},
    {"ENABLED of int type",
     [] { auto* f = new Damaged2C(1, 4); f->retype("ENABLED", BufferApi::DT_INT32); return bufferOf({f}); },
     "VerificationFailed: Plane for given frame has not the required type"},
    {"ACTIVE_CHOICE of float type",
     [] { auto* f = new Damaged2C(3, 4); f->retype("ACTIVE_CHOICE", DT_FLOAT); return bufferOf({f}); },
     "VerificationFailed: Plane for given frame has not the required type"},
    {"no U2", [] { auto* f = new Damaged2C(1, 4); f->drop("U2"); return bufferOf({f}); },
     "VerificationFailed: Invalid Vx plane."},
    {"no V1", [] { auto* f = new Damaged3C(1, 4); f->drop("V1"); return bufferOf({f}); },
     "VerificationFailed: Invalid Vy plane."},
    {"no W1", [] { auto* f = new Damaged3C(2, 4); f->drop("W1"); return bufferOf({f}); },
     "VerificationFailed: Vector fields have different HasVz-states: some are 2C others are 3C."},
    {"image frame after a vector frame",
     [] { return bufferOf({new Damaged2C(1, 1), BufferApi::CreateImageFrame(BufferApi::DT_WORD, Width, Height, 1)}); },
     "VerificationFailed: Buffer contains no vector-frame(s)"},
    {"image frame first",
     [] { return bufferOf({BufferApi::CreateImageFrame(DT_FLOAT, Width, Height, 1), new Damaged2C(1, 1)}); },
     "VerificationFailed: Buffer contains no vector-frame(s)"},
    {"no frame", [] { return bufferOf({}); }, "VerificationFailed: Size of VectorBuffer must be > 0"},
};
// clang-format on

class MalformedVectorFrames : public ::testing::TestWithParam<MalformedCase>
{
};

// The same buffer goes through three attempts in a row, and the description taken beforehand is
// compared once at the end, so it covers all three refusals.
TEST_P(MalformedVectorFrames, ViewAndCopyRefuseThemAndLeaveTheBufferAsItWas)
{
    const MalformedCase& c = GetParam();
    const BufferPtr buffer = c.make();
    const std::string before = TestSupport::describeBuffer(*buffer);
    EXPECT_EQ(thrown([&] { GetVectorBufferFromBuffer(*buffer); }), c.refusal) << "view";
    EXPECT_EQ(thrown([&] { GetVectorBufferUPtrFromBuffer(*buffer); }), c.refusal) << "view on the heap";
    EXPECT_EQ(thrown([&] { createVectorBufferFromBuffer(borrowed(*buffer)); }), c.refusal) << "copy";
    EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);
}

// Spaces are not allowed in GoogleTest names, so "no ENABLED" becomes no_ENABLED. Case names have
// to stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Frames, MalformedVectorFrames, ::testing::ValuesIn(malformedCases), [](const auto& info) {
    std::string name;
    // The cast inside the loop matters where char is signed: isalnum is undefined for negative
    // values other than EOF.
    for (const char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// With depth 2 the valid planes are 0 and 1. Plane 2 is the first one beyond them, and 0xFFFFFFFF
// would become -1 in a signed comparison and slip under the depth.
TEST(MalformedVectorFrames, APlaneBeyondTheDepthIsRefusedOnEveryPlaneRoad)
{
    const BufferPtr buffer = bufferOf({new Damaged2C(2, 4)});
    auto& frame = dynamic_cast<I_FrameVector&>(*buffer->GetFrame(0));
    const std::string refusal = "VerificationFailed: Plane for given frame not valid";
    EXPECT_EQ(thrown([&] { GetVectorField(frame, 2, false); }), refusal);
    EXPECT_EQ(thrown([&] { GetVectorField(std::as_const(frame), 1000); }), refusal);
    EXPECT_EQ(thrown([&] { GetVectorField(*buffer, 0, 2, false); }), refusal);
    EXPECT_EQ(thrown([&] { GetVectorField(std::as_const(*buffer), 0, 0xFFFFFFFFu); }), refusal);
    // The buffer holds only frame 0, so index 1 is refused because of the frame, with another
    // message, although plane 0 would be valid.
    EXPECT_EQ(thrown([&] { GetVectorField(*buffer, 1, 0, false); }), "VerificationFailed: Frame type is not VECTOR");
    // The last plane is accepted, which shows that the limit is not one too low.
    EXPECT_EQ(thrown([&] { GetVectorField(frame, 1, false); }), "");
}

// A view keeps the depth of each frame, here 1 and 3, while a copy demands one size for the whole
// buffer.
TEST(MalformedVectorFrames, FramesOfDifferentSizesAreViewedButNotCopied)
{
    const BufferPtr buffer = bufferOf({new Damaged2C(1, 4), new Damaged2C(3, 4)});
    const VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
    EXPECT_EQ(view.getFrame(1).GetDepth(), 3u);
    EXPECT_EQ(thrown([&] { createVectorBufferFromBuffer(borrowed(*buffer)); }),
              "VerificationFailed: volumes have different sizes.");
}

//! Stored active-choice values outside the choices: what every reader makes of them.
struct StoredActiveCase
{
    unsigned int choices;
    // The value is clamped as an unsigned number: -1 becomes 4294967295 and so reads as choice 3
    // of 4, or as choice 0 of 1. Only 4 and 5 also carry a processing flag, 1 and 2.
    int stored;
    unsigned int current;        //!< the choice the point reads
    unsigned int processingFlag; //!< the flag the point reads
};

// clang-format off
const StoredActiveCase storedActiveCases[] = {
    {1, -1, 0, 0}, {1, 4, 0, 1}, {1, 5, 0, 2}, {1, 1000, 0, 0},
    {4, -1, 3, 0}, {4, 4, 3, 1}, {4, 5, 3, 2}, {4, 1000, 3, 0}, {4, 2, 2, 0},
};
// clang-format on

TEST(MalformedVectorFrames, StoredActiveChoicesOutsideTheChoicesReadAsTheLastChoiceAndTravelUnchanged)
{
    for (const StoredActiveCase& c : storedActiveCases)
        for (const bool three : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << c.choices << " choices, stored " << c.stored << (three ? " 3C" : " 2C"));
            VectorFrameShape shape;
            shape.threeComponents = three;
            shape.choices = c.choices;
            shape.depth = 2;
            BufferPtr buffer(BufferApi::CreateBuffer());
            I_FrameVector& frame = addSampleFrame(*buffer, shape, 0);
            // The frame stores the number as given, which is how 1000 or -1 gets into memory.
            frame.SetActiveChoice(3, 2, 1, c.stored);
            frame.SetVectorEnabled(3, 2, 1, true);
            // Taken from the frame at the clamped choice, so view and copy are held against the
            // same reference.
            const auto expected = frameVector(frame, 3, 2, 1, c.current);

            const VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
            const auto copy = createVectorBufferFromBuffer(borrowed(*buffer));
            // A braced list needs one element type. &view is already a pointer to const, so the
            // pointer to the copy is cast to match.
            for (const VectorBuffer* vectors : {&view, static_cast<const VectorBuffer*>(copy.get())})
            {
                const VectorField& plane = vectors->getFrame(0).getPlane(1);
                EXPECT_EQ(static_cast<unsigned int>(plane.GetActiveChoice(3, 2)), c.current);
                EXPECT_EQ(static_cast<unsigned int>(plane.GetProcessingFlag(3, 2)), c.processingFlag);
                const auto v = plane.GetVector(3, 2);
                EXPECT_EQ((std::array<double, 3>{v.x, v.y, v.z}), expected);
                // Clamping belongs to reading only: a stored 1000 is still 1000 in memory.
                EXPECT_EQ(plane.GetActiveChoiceRawPointer()[plane.GetArrayOffset(3, 2)], c.stored);
                // Writing into a new buffer has to carry the raw number too. If the clamped choice
                // were written instead, a 5 would come back as 3 and its processing flag would be
                // lost.
                const BufferPtr back = CreateBufferFromVectorBuffer(*vectors, false);
                EXPECT_EQ(dynamic_cast<I_FrameVector&>(*back->GetFrame(0)).GetActiveChoice(3, 2, 1), c.stored);
            }
        }
}

// Any nonzero byte counts as enabled. A reader that compared with 1 would switch off points 0 and
// 1 of the first row.
TEST(MalformedVectorFrames, EnabledBytesOtherThanZeroAndOneReadAsEnabled)
{
    const BufferPtr buffer = bufferOf({new Damaged2C(1, 4)});
    auto& frame = dynamic_cast<I_FrameVector&>(*buffer->GetFrame(0));
    // The bytes are set directly in the component's memory, since a setter taking true or false
    // cannot leave 2 or 255 there.
    auto* enabled = static_cast<unsigned char*>(
        frame.GetComponentPlane(frame.GetComponentIndex(I_FrameVector::COMPONENT_ENABLED), 0)->GetDataPointer());
    enabled[0] = 2;
    enabled[1] = 255;
    enabled[2] = 0;
    const VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
    const VectorField& plane = view.getFrame(0).getPlane(0);
    EXPECT_TRUE(plane.IsEnabled(0, 0));
    EXPECT_TRUE(plane.IsEnabled(1, 0));
    EXPECT_FALSE(plane.IsEnabled(2, 0));
    // The test creates no mask on this frame, so a missing mask must not make the combined query
    // false.
    EXPECT_TRUE(plane.IsMaskValidAndEnabled(1, 0));
}
} // namespace
