// Masks over the "MASK" planes of frames: views, take-overs and all-valid masks of frames
// without one, and the order of their checks.

#include "Core/DataObjects/MaskFromBuffer.h"

#include "Core/Common/ThrownMessage.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// The frame must have been made with a mask and z must lie below its depth, because the component
// and the plane are dereferenced at once.
BufferApi::I_PlaneBase& maskPlane(const BufferApi::I_Frame& frame, unsigned int z)
{
    return *frame.GetComponent(BufferApi::I_Frame::COMPONENT_MASK)->GetPlane(z);
}

// Stops at the first invalid flag. A mask without elements also gives true, so a caller that
// expects flags has to check the size as well.
bool allValid(const Mask& mask)
{
    for (unsigned int y = 0; y < mask.GetHeight(); ++y)
        for (unsigned int x = 0; x < mask.GetWidth(); ++x)
            if (!mask.IsValid(x, y))
                return false;
    return true;
}
} // namespace

TEST(MaskFromBuffer, ViewWritesTheFramesMaskPlane)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 2, {.mask = true}));
    void* memory = maskPlane(*frame, 1).GetDataPointer();
    // A view is recognised by three things: it points at the plane's own memory, it does not own
    // that memory, and it reads the pattern written by makeFrame. maskByte takes its arguments in
    // the order z, x, y.
    const auto isView = [&](const Mask& mask) {
        EXPECT_EQ(static_cast<const void*>(mask.GetRawPointer()), memory);
        EXPECT_FALSE(mask.HasOwnerShip());
        EXPECT_EQ(mask.IsValid(1, 1), maskByte(1, 1, 1) != 0);
    };
    isView(GetMask(*frame, 1));
    isView(Private::GetOrCreateMask(*frame, 1, true));
    {
        // The inner scope destroys the view before the plane is looked at again, so a view that
        // freed or detached the memory would show up below.
        Mask view = GetMask(*frame, 1);
        view.SetValid(2, 1, false);
        view.SetValid(1, 1, true);
    }
    EXPECT_EQ(maskPlane(*frame, 1).GetDataPointer(), memory) << "destroying the view leaves the memory";
    // Rows are 3 wide, so (2, 1) is byte 1 * 3 + 2 = 5 and (1, 1) is byte 4.
    EXPECT_EQ(static_cast<unsigned char*>(memory)[5], 0);
    EXPECT_EQ(static_cast<unsigned char*>(memory)[4], 1);
}

TEST(MaskFromBuffer, TakeOverOwnsThePlanesMemory)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 2, {.mask = true}));
    void* plane0 = maskPlane(*frame, 0).GetDataPointer();
    void* plane1 = maskPlane(*frame, 1).GetDataPointer();

    // std::move only casts here: the frame object stays alive and is inspected afterwards. The
    // mask is not required (false), but as the frame has one, its plane is taken instead of a new
    // mask being made.
    Mask taken = Private::MoveOrCreateMask(std::move(*frame), 1, false);
    EXPECT_EQ(static_cast<void*>(taken.GetRawPointer()), plane1);
    EXPECT_TRUE(taken.HasOwnerShip());
    // The plane that was taken loses its data pointer but keeps its dimensions, and the other
    // plane is left alone.
    EXPECT_EQ(maskPlane(*frame, 1).GetDataPointer(), nullptr);
    EXPECT_EQ(maskPlane(*frame, 1).GetSizeX(), 3u);
    EXPECT_EQ(maskPlane(*frame, 0).GetDataPointer(), plane0);

    Mask fromPlane = GetMask(std::move(maskPlane(*frame, 0)));
    EXPECT_EQ(static_cast<void*>(fromPlane.GetRawPointer()), plane0);
    // The frame goes away before the flag is read, so the read depends on the mask really holding
    // the memory.
    frame.reset();
    EXPECT_EQ(taken.IsValid(0, 1), maskByte(1, 0, 1) != 0) << "the mask outlives its frame";
}

TEST(MaskFromBuffer, FrameWithoutMaskGivesAnAllValidMaskOfItsOwn)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 2));
    // z is not looked at on this path, also beyond the depth.
    const auto isOwnAllValid = [](Mask&& mask) {
        EXPECT_EQ(mask.GetWidth(), 3u);
        EXPECT_EQ(mask.GetHeight(), 2u);
        EXPECT_TRUE(mask.HasOwnerShip());
        EXPECT_TRUE(allValid(mask));
        mask.SetValid(0, 0, false);
    };
    // The frame has 2 planes, so z = 5 would be refused if it were tested here.
    isOwnAllValid(Private::GetOrCreateMask(*frame, 5, false));
    isOwnAllValid(Private::MoveOrCreateMask(std::move(*frame), 5, false));
    EXPECT_FALSE(frame->HasMask());
}

namespace
{
struct MaskFailure
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    bool frameHasMask;
    // Gets the frame by non-const reference so that the take-over cases can move from it.
    std::function<void(BufferApi::I_FrameImage&)> call;
    const char* message;
};

void PrintTo(const MaskFailure& c, std::ostream* os)
{
    *os << c.name;
}

// The frames are 3 x 2 with 2 planes, so z = 2 is the first one out of range. Some rows break two
// rules at once, and the message tells which check came first: z = 2 without a mask reports z in
// the frame form, while z = 9 without a mask reports the missing mask in the others.
const MaskFailure maskFailures[] = {
    // The frame form tests z before the mask; the others test the mask first.
    {"FrameFormZBeforeMask", false, [](BufferApi::I_FrameImage& f) { GetMask(f, 2); }, "Z is out of range"},
    {"FrameFormWithoutMask", false, [](BufferApi::I_FrameImage& f) { GetMask(f, 0); }, "Frame has no mask"},
    {"ViewRequiresMask", false, [](BufferApi::I_FrameImage& f) { Private::GetOrCreateMask(f, 9, true); },
     "Frame requires a mask, but has no mask."},
    {"ViewZOutOfRange", true, [](BufferApi::I_FrameImage& f) { Private::GetOrCreateMask(f, 2, false); },
     "Z is out of range"},
    {"TakeOverRequiresMask", false,
     [](BufferApi::I_FrameImage& f) { Private::MoveOrCreateMask(std::move(f), 9, true); },
     "Frame requires a mask, but has no mask."},
    {"TakeOverZOutOfRange", true, [](BufferApi::I_FrameImage& f) { Private::MoveOrCreateMask(std::move(f), 2, false); },
     "Z is out of range"},
    {"PixelPlaneIsNoMask", false,
     [](BufferApi::I_FrameImage& f) {
         // The pixel plane holds floats, so its element type is what gets refused.
         GetMask(*f.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(0));
     },
     "plane type cannot be mapped onto a bool array"},
    {"PixelPlaneIsNoMaskToTake", false,
     [](BufferApi::I_FrameImage& f) {
         GetMask(std::move(*f.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(0)));
     },
     "plane type cannot be mapped onto a bool array"},
};

class MaskFromBufferFailure : public testing::TestWithParam<MaskFailure>
{
};
} // namespace

TEST_P(MaskFromBufferFailure, ThrowsBeforeTouchingTheFrame)
{
    const MaskFailure& c = GetParam();
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 2, {.mask = c.frameHasMask}));
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // The reference is taken before release() empties the unique_ptr. The frame goes into a buffer
    // because snapshot works on a whole buffer.
    BufferApi::I_FrameImage& held = *frame;
    buffer->AddFrame(frame.release());
    const auto before = snapshot(*buffer);
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { c.call(held); }), QString(c.message));
    // Equal snapshots show that a refused call, take-overs included, left the frame's contents as
    // they were.
    EXPECT_EQ(snapshot(*buffer), before);
}

INSTANTIATE_TEST_SUITE_P(Checks, MaskFromBufferFailure, testing::ValuesIn(maskFailures),
                         [](const testing::TestParamInfo<MaskFailure>& info) { return info.param.name; });
