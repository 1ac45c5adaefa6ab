// The refusals of the conversions from frames and buffers, with their exception class and
// exact text, near-twins side by side: each operation keeps its own wording.

#include "Core/DataObjects/BufferLibDataAccess.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
//! Frame 0 a float image of depth 1 with the typed scalar Q, frame 1 a vector frame,
//! frame 2 an RGB frame, frame 3 an image frame whose type reads as bool.
struct Buffers
{
    // The RGB and bool-typed frames get extra buffers in which they come first, because the
    // conversions of a whole buffer would meet the float image first in the mixed one.
    std::unique_ptr<BufferApi::I_Buffer> mixed{BufferApi::CreateBuffer()};
    std::unique_ptr<BufferApi::I_Buffer> empty{BufferApi::CreateBuffer()};
    std::unique_ptr<BufferApi::I_Buffer> rgbFirst{BufferApi::CreateBuffer()};
    std::unique_ptr<BufferApi::I_Buffer> boolFirst{BufferApi::CreateBuffer()};

    Buffers()
    {
        // The order of these four calls gives the frame indexes 0 to 3 used in the table, and 4 is
        // the first index beyond the end. The image has one plane, so plane index 1 is already
        // invalid. The scalar is named Q without a prefix, which is why "TS:Q" is not found.
        mixed->AddFrame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 1, {.typedScalars = {{"Q", BufferApi::DT_FLOAT}}}));
        mixed->CreateFrameVector2C(3, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
        mixed->CreateFrameRGB32(3, 2, 1);
        mixed->AddFrame(new BoolTypedFrame);
        rgbFirst->CreateFrameRGB32(3, 2, 1);
        boolFirst->AddFrame(new BoolTypedFrame);
    }
    // The casts are to references, so a frame that is no image frame would throw std::bad_cast
    // here and not pass a null on to the conversion. The vector frame at index 1 therefore has no
    // accessor and is reached through the buffer.
    BufferApi::I_FrameImage& image() const { return dynamic_cast<BufferApi::I_FrameImage&>(*mixed->GetFrame(0)); }
    BufferApi::I_FrameImage& rgb() const { return dynamic_cast<BufferApi::I_FrameImage&>(*mixed->GetFrame(2)); }
    BufferApi::I_FrameImage& boolTyped() const { return dynamic_cast<BufferApi::I_FrameImage&>(*mixed->GetFrame(3)); }
};

// Tells apart the two exception classes by which callers can distinguish the refusals; the message
// alone would not show a change of class.
enum Kind
{
    Verification, //!< RTE::VerificationFailed
    Plain,        //!< RTE::Exception itself
};

// One refused call with what it must throw. The name becomes part of the test name, so it has to
// be unique and made of letters and digits.
struct Refusal
{
    const char* name;
    // Gets the buffers by non-const reference, so that an entry can choose between the lvalue,
    // const and rvalue forms of a conversion.
    std::function<void(Buffers&)> call;
    Kind kind;
    const char* message;
};

// GoogleTest finds this function through the argument type and prints the name of the case instead
// of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

// The type of the pointer selects the frame, buffer or const buffer overload; a bare nullptr
// carries none of these types.
BufferApi::I_FrameImage* const nullFrame = nullptr;
BufferApi::I_Buffer* const nullBuffer = nullptr;
const BufferApi::I_Buffer* const nullConstBuffer = nullptr;

// Texts that differ by a word or a full stop are meant to differ, as in "Frame type is not image."
// and "Frame type is not an image.", so they must not be unified here. Entries with std::move or
// std::as_const reach the rvalue and const overloads. Plane 7 in the RGB entries does not exist
// either, yet the message names RGB, which fixes the order of the two checks.
const Refusal refusals[] = {
    // Frames that are no image frames, or no frames at all.
    {"ImageDataOfVectorFrame", [](Buffers& b) { GetImageDataT<float>(*b.mixed, 1, 0); }, Verification,
     "Frame type is not image."},
    {"ImageDataBeyondTheFrames", [](Buffers& b) { GetImageData(std::move(*b.mixed), 4, 0); }, Verification,
     "Frame type is not image."},
    {"TypedImageOfVectorFrame", [](Buffers& b) { GetImageT<float>(std::as_const(*b.mixed), 1, 0); }, Verification,
     "Frame type is not image."},
    {"UntypedImageOfVectorFrame", [](Buffers& b) { GetImage(*b.mixed, 1, 0, false); }, Verification,
     "Frame type is not an image."},
    {"UntypedImageBeyondTheFrames", [](Buffers& b) { GetImage(std::move(*b.mixed), 4, 0, false); }, Verification,
     "Frame type is not an image."},
    {"VolumeBeyondTheFrames", [](Buffers& b) { GetImageVolumeT<float>(*b.mixed, 4, false); }, Verification,
     "Frame index out of bounds"},
    {"VolumeOfVectorFrame", [](Buffers& b) { GetImageVolume(std::move(*b.mixed), 1, false); }, Verification,
     "Frame type of buffer is not image"},
    {"ImageBufferWithVectorFrame", [](Buffers& b) { GetImageBufferT<float>(*b.mixed, false); }, Verification,
     "Frame of buffer is not from type image!"},
    {"UntypedImageBufferWithoutFrames", [](Buffers& b) { GetImageBuffer(std::as_const(*b.empty)); }, Verification,
     "Given buffer has no frames"},
    {"TypedImageBufferWithoutFrames", [](Buffers& b) { GetImageBufferT<float>(std::move(*b.empty), false); },
     Verification, "Image volume list is empty"},

    // Planes that are not there.
    {"ImageDataPlaneIndex", [](Buffers& b) { GetImageDataT<float>(b.image(), 1); }, Verification,
     "Invalid plane-index 1"},
    {"TypedScalarPlaneIndex", [](Buffers& b) { GetImageDataFromTypedScalarT<float>(b.image(), "Q", 1); }, Verification,
     "Invalid plane index 1"},
    {"TypedScalarNamedWithPrefix",
     [](Buffers& b) { GetImageDataFromTypedScalarT<float>(std::move(b.image()), "TS:Q", 0); }, Verification,
     "No typed scalar of name 'TS:Q' found."},
    {"ImageViewPlaneIndex", [](Buffers& b) { GetImageT<float>(b.image(), 1, false); }, Verification,
     "Z-Plane for given frame not valid"},
    {"ImageTakeOverPlaneIndex", [](Buffers& b) { GetImageT<float>(std::move(b.image()), 1, false); }, Verification,
     "Invalid plane-index 1"},
    {"ImageOfOtherPixelType", [](Buffers& b) { GetImageT<double>(b.image(), 0, false); }, Verification,
     "Pixel-plane of given frame has not the required type"},

    // RGB frames: the typed forms fail the pixel type, the untyped ones name RGB, before z.
    {"TypedImageOfRgbFrame", [](Buffers& b) { GetImageT<float>(b.rgb(), 0, false); }, Verification,
     "Pixel-plane of given frame has not the required type"},
    {"ImageDataOfRgbFrame", [](Buffers& b) { GetImageData(b.rgb(), 7); }, Plain,
     "BufferApi::DT_RGB not supported yet."},
    {"ImageOfRgbFrame", [](Buffers& b) { GetImage(std::move(b.rgb()), 7, false); }, Plain,
     "RGB image is not supported."},
    {"VolumeOfRgbFrame", [](Buffers& b) { GetImageVolume(b.rgb(), true); }, Plain,
     "RGB image volume is not supported."},
    {"ImageBufferOfRgbFrame", [](Buffers& b) { GetImageBuffer(*b.rgbFirst, false); }, Plain,
     "RGB ImageBuffer is not supported."},

    // Frames whose type is no pixel type.
    {"ImageDataOfBoolFrame", [](Buffers& b) { GetImageData(std::as_const(b.boolTyped()), 0); }, Plain,
     "Input frame has unsupported data type"},
    {"ImageOfBoolFrame", [](Buffers& b) { GetImage(*b.mixed, 3, 0, false); }, Plain, "Image has unsupported data type"},
    {"VolumeOfBoolFrame", [](Buffers& b) { GetImageVolume(std::move(b.boolTyped()), false); }, Plain,
     "Image volume has unsupported data type"},
    {"ImageBufferOfBoolFrame", [](Buffers& b) { GetImageBuffer(std::move(*b.boolFirst), false); }, Plain,
     "Image volume list has unsupported data type"},

    // Null pointers.
    {"TypedNullFrame", [](Buffers&) { GetImageT<float>(nullFrame, 0, false); }, Verification, "Frame is NULL."},
    {"UntypedNullFrame", [](Buffers&) { GetImage(nullFrame, 0, false); }, Verification, "ImageFrame is NULL"},
    {"AttachMaskToNullFrame", [](Buffers&) { AttachMaskAndGetImage(nullFrame, 0); }, Verification,
     "ImageFrame is NULL"},
    {"TypedNullBuffer", [](Buffers&) { GetImageT<float>(nullBuffer, 0, 0, false); }, Verification, "Buffer is NULL"},
    {"TypedNullConstBuffer", [](Buffers&) { GetImageT<float>(nullConstBuffer, 0, 0); }, Verification, "Buffer is NULL"},
    {"UntypedNullBuffer", [](Buffers&) { GetImage(nullBuffer, 0, 0, false); }, Verification, "Buffer is NULL"},
};

// Needs no members: the buffers are built inside the test, and the base class supplies the current
// entry.
class FromBufferRefusal : public testing::TestWithParam<Refusal>
{
};
} // namespace

TEST_P(FromBufferRefusal, ThrowsItsOwnMessageAndChangesNothing)
{
    const Refusal& c = GetParam();
    // New buffers for each entry, because some calls are handed the buffer or frame as an rvalue.
    Buffers buffers;
    // Taken before the call, so that a conversion which takes over or changes data before it
    // refuses is noticed, also in the rvalue forms.
    const auto before = snapshot(*buffers.mixed);
    // Both stay empty when the call returns normally. An empty optional equals no value, so a
    // missing exception fails the two comparisons below.
    std::optional<QString> message;
    std::optional<Kind> kind;
    try
    {
        c.call(buffers);
    }
    catch (const RTE::Exception& e)
    {
        // Caught by reference to the base class, which keeps the real type for the cast in the
        // next statement.
        message = e.message();
        // The pointer form of the cast gives null for another class instead of throwing.
        // VerificationFailed and classes derived from it count as Verification, other RTE
        // exceptions as Plain.
        kind = dynamic_cast<const RTE::VerificationFailed*>(&e) != nullptr ? Verification : Plain;
    }
    EXPECT_EQ(message, QString(c.message));
    // Checked apart from the message, so a refusal with the right text but the wrong class still
    // fails.
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(snapshot(*buffers.mixed), before);
}

// Each entry becomes a test of its own, named after the entry and not after its index, so adding a
// row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Messages, FromBufferRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });
