// Buffers turned into one top-level data object by the kind of their first frame: the
// dispatch of both entries, the buffer handed over and destroyed in every outcome, and
// results that stay valid and equal to the buffer's data after it is gone.

#include "Core/DataObjects/DataObjectFromBuffer.h"

#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "VectorTestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <typeinfo>

using namespace BufferApi;

namespace
{
// Compared as a whole with the exception's message through refused(), so a change of wording on
// either side fails both the dispatch table and the test without a buffer.
const QString Refusal = QStringLiteral("Conversion from this buffer frame type to a DataObject not implemented yet.");

//! A buffer that reports its destruction.
class TrackedBuffer : public C_Buffer
{
public:
    // The flag belongs to the caller and is held by reference, so it must outlive the buffer.
    // Clearing it here means that a true value seen later can come only from the destructor.
    explicit TrackedBuffer(bool& destroyed) : m_destroyed(destroyed) { m_destroyed = false; }
    ~TrackedBuffer() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

//! The colour format of every frame: only frame 0's chooses the result, the colour converter
//! reads every frame's.
void setColourFormat(I_Buffer& buffer, const std::optional<QString>& text)
{
    // The test for a text sits in the loop condition, so nullopt writes no attribute, while an
    // empty QString is still written to every frame. The table treats these as two different
    // inputs.
    for (unsigned int f = 0; text && f < buffer.GetFrameCount(); ++f)
        C_FrameAttributes(buffer.GetFrame(f)).SetString(Attr::rgbFrame, *text);
}

//! Two 4 × 3 frames of 16-bit pixels holding pattern bytes.
void addImages(I_Buffer& buffer, const std::optional<QString>& colourFormat)
{
    IM7Test::BufferPtr source = IM7Test::makeImageBuffer(DT_WORD, 4, 3, 1, 2, 5);
    // The frames are made in a helper buffer and moved across because the entry has to receive the
    // caller's own object, which is a TrackedBuffer in the dispatch test. The colour format is
    // written after the move, onto the frames that now belong to buffer.
    buffer.MoveBuffer(*source);
    setColourFormat(buffer, colourFormat);
}

//! Image frames whose "RGBFrame" is an array of the number 1, not a text.
void addImagesWithNumericColourFormat(I_Buffer& buffer, const std::optional<QString>&)
{
    // Passing nullopt keeps any text out, so the number array set below is the only "RGBFrame" of
    // frame 0. The unnamed parameter is ignored and exists to fit the function pointer in
    // DispatchCase.
    addImages(buffer, std::nullopt);
    const int one = 1;
    // A failed ASSERT leaves only this function. The test is marked as failed, but the dispatch
    // loop still runs the entry on the buffer.
    ASSERT_TRUE(C_FrameAttributes(buffer.GetFrame(0)).SetArray(Attr::rgbFrame, 1, DT_INT32, &one));
}

//! Two 3 × 2 RGB32 frames of packed colours 0x00RRGGBB.
void addColours(I_Buffer& buffer, const std::optional<QString>& colourFormat)
{
    for (unsigned int f = 0; f < 2; ++f)
    {
        I_FrameRGB32* frame = buffer.CreateFrameRGB32(3, 2, 1);
        auto* packed = static_cast<std::uint32_t*>(frame->GetRawPointer(0));
        // Pixel 2 of frame 1 gets red 0x10 * 3 = 0x30, green 0x07 * (2 + 1) = 0x15 and blue 0xF0 -
        // 2 = 0xEE, packed as 0x003015EE. The largest green is 0x07 * 6 = 0x2A, so no channel
        // spills into its neighbour. The two frames differ in green alone, which is enough to
        // notice swapped frames.
        for (std::uint32_t i = 0; i < 6; ++i)
            packed[i] = (0x10u * (i + 1) << 16) | (0x07u * (i + f) << 8) | (0xF0u - i);
    }
    setColourFormat(buffer, colourFormat);
}

// Two frames of two-component vectors with four choices. The plain entry accepts them whatever the
// colour format says; the colour entry refuses them, and the format decides which refusal it is.
void addVectors(I_Buffer& buffer, const std::optional<QString>& colourFormat)
{
    IM7Test::BufferPtr source = SampleBuffers::makeVectors(false, 4, false, 2, 8, false);
    buffer.MoveBuffer(*source);
    setColourFormat(buffer, colourFormat);
}

void addProfiles(I_Buffer& buffer, const std::optional<QString>& colourFormat)
{
    // A single frame of six float values, a kind for which neither entry has a result. With a
    // colour format the colour entry hands it to the converter, so the expected message changes
    // while the exception class stays the root class.
    buffer.CreateFrameProfile(6, 1, DT_FLOAT);
    setColourFormat(buffer, colourFormat);
}

// Leaves the buffer without a frame 0 to dispatch on, so both entries must refuse before they look
// at a frame.
void addNothing(I_Buffer&, const std::optional<QString>&) {}

using Entry = std::unique_ptr<DataObjects::Variant> (*)(std::unique_ptr<I_Buffer>);

//! The type identifier of the result, or the message and whether the exception was of the
//! root class itself.
struct Outcome
{
    QString text;
    // False for a result as well as for an exception of a derived class. This separates the
    // dispatcher's own refusal from most of the converter's errors, even where the texts alone
    // would not show it.
    bool rootClass = false;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest uses this operator to print a mismatch. The suffix shows the difference when two
// outcomes share their text and differ only in the exception class.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << outcome.text.toStdString() << (outcome.rootClass ? " (RTE::Exception)" : "");
}

// Turns a call into a comparable value, whichever way it ends. The result is already destroyed and
// the buffer given away when this returns, so the caller can check the destruction flag straight
// afterwards. Exceptions outside RTE::Exception are not caught and fail the test.
Outcome run(Entry entry, std::unique_ptr<I_Buffer> buffer)
{
    try
    {
        const std::unique_ptr<DataObjects::Variant> result = entry(std::move(buffer));
        // A null result gets a text of its own, so it shows up as a plain mismatch instead of a
        // crash on the next line.
        if (result == nullptr)
            return {QStringLiteral("empty result")};
        return {result->getTypeIdentifier()};
    }
    catch (const RTE::Exception& e)
    {
        // The exception is caught by reference, so typeid sees the thrown object's real class. A
        // class derived from RTE::Exception lands here too, but gives false.
        return {e.message(), typeid(e) == typeid(RTE::Exception)};
    }
}

Outcome refused()
{
    return {Refusal, true};
}

Outcome made(const QString& identifier)
{
    return {identifier};
}

// One row fills a buffer in one way and states what each entry makes of it. The filler is stored
// rather than a buffer, because an entry consumes its buffer and a second one is needed for the
// other entry.
struct DispatchCase
{
    const char* name;
    void (*fill)(I_Buffer&, const std::optional<QString>&);
    // nullopt means that the filler writes no "RGBFrame" text at all.
    std::optional<QString> colourFormat;
    Outcome plain;  // GetDataObjectFromBuffer
    Outcome colour; // GetDataObjectAsRGBFromBuffer
};

std::vector<DispatchCase> dispatchCases()
{
    using namespace DataObjects::TypeIdentifier;
    const std::nullopt_t none = std::nullopt;
    const QString one = QStringLiteral("1");
    const QString planes = QStringLiteral("RGB image buffer doesn't support multiply z planes.");
    const QString notAColour = QStringLiteral("Invalid RGB image type");
    // clang-format off
    return {
        {"VectorFrames",                      addVectors,  none,                made(VectorBuffer),       refused()},
        // The colour converter meets frames it cannot read: its own refusal passes.
        {"VectorFramesWithColourFormat",      addVectors,  one,                 made(VectorBuffer),       {planes, false}},
        {"RGB32Frames",                       addColours,  none,                made(RGBImageBuffer),     made(RGBImageBuffer)},
        {"RGB32FramesMarkedMonochrome",       addColours,  QStringLiteral("0"), made(RGBImageBuffer),     made(RGBImageBuffer)},
        {"ImageFrames",                       addImages,   none,                made(ImageBufferVariant), made(ImageBufferVariant)},
        {"ImageFramesEmptyColourFormat",      addImages,   QString(),           made(ImageBufferVariant), made(ImageBufferVariant)},
        {"ImageFramesColourFormatZero",       addImages,   QStringLiteral("0"), made(ImageBufferVariant), made(ImageBufferVariant)},
        // Only a text names a colour format.
        {"ImageFramesNumericColourFormat",    addImagesWithNumericColourFormat,
                                                           none,                made(ImageBufferVariant), made(ImageBufferVariant)},
        {"ImageFramesBayerPattern",           addImages,   one,                 made(ImageBufferVariant), made(RGBImageBuffer)},
        // Any text other than "" and "0" goes to the colour converter, which refuses this one.
        {"ImageFramesColourFormatNotANumber", addImages,   QStringLiteral("00"), made(ImageBufferVariant),
                                                                                                          {QStringLiteral("Invalid RGB frame"), false}},
        {"ProfileFrames",                     addProfiles, none,                refused(),                refused()},
        {"ProfileFramesWithColourFormat",     addProfiles, one,                 refused(),                {notAColour, true}},
        {"NoFrames",                          addNothing,  none,                refused(),                refused()},
    };
    // clang-format on
}

// Each row runs twice, once per entry. The rows cover results, the dispatcher's refusal and errors
// passed on from the converter, and the buffer has to be gone after all of them, including those
// that end in an exception.
TEST(DataObjectFromBuffer, DispatchesOnFrameZeroAndDestroysTheBufferInEveryOutcome)
{
    for (const DispatchCase& c : dispatchCases())
    {
        SCOPED_TRACE(c.name);
        for (const auto& [entry, expected] : {std::pair{&DataObjects::GetDataObjectFromBuffer, c.plain},
                                              std::pair{&DataObjects::GetDataObjectAsRGBFromBuffer, c.colour}})
        {
            // Made anew for each entry: the flag has to start as false, and the previous buffer
            // was handed over and no longer exists.
            bool destroyed = false;
            auto buffer = std::make_unique<TrackedBuffer>(destroyed);
            c.fill(*buffer, c.colourFormat);
            EXPECT_EQ(run(entry, std::move(buffer)), expected);
            EXPECT_TRUE(destroyed);
        }
    }
}

// A null pointer ends in the same message and exception class as an unsupported frame kind, so
// callers need no separate handling for it.
TEST(DataObjectFromBuffer, NoBufferIsRefused)
{
    EXPECT_EQ(run(&DataObjects::GetDataObjectFromBuffer, nullptr), refused());
    EXPECT_EQ(run(&DataObjects::GetDataObjectAsRGBFromBuffer, nullptr), refused());
}

TEST(DataObjectFromBuffer, ImageResultTakesThePlaneMemoryOverAndOutlivesTheBuffer)
{
    for (const Entry entry : {&DataObjects::GetDataObjectFromBuffer, &DataObjects::GetDataObjectAsRGBFromBuffer})
    {
        // Two calls with the same arguments give equal buffers. One is consumed by the entry; the
        // other stays behind as the reference for the pixel values.
        IM7Test::BufferPtr buffer = IM7Test::makeImageBuffer(DT_WORD, 4, 3, 2, 2, 9);
        const IM7Test::BufferPtr expected = IM7Test::makeImageBuffer(DT_WORD, 4, 3, 2, 2, 9);
        // The addresses are noted before the buffer is handed over, since its pointer is empty
        // afterwards. Plane z of frame f lands at index f * 2 + z, so plane 1 of frame 1 is entry
        // 3.
        std::vector<const void*> memory;
        for (unsigned int f = 0; f < 2; ++f)
            for (unsigned int z = 0; z < 2; ++z)
                memory.push_back(dynamic_cast<I_FrameImage*>(buffer->GetFrame(f))->GetRawPointer(z));

        const std::unique_ptr<DataObjects::Variant> result = entry(std::move(buffer));
        // A cast to a reference throws std::bad_cast for another pixel type or class, which ends
        // the test before anything is read through a wrong type.
        const auto& images = dynamic_cast<const DataObjects::ImageBuffer<unsigned short>&>(*result);
        ASSERT_EQ(images.getFrameCount(), 2u);
        for (unsigned int f = 0; f < 2; ++f)
            for (unsigned int z = 0; z < 2; ++z)
            {
                const DataObjects::Image<unsigned short>& image = images.getFrame(f).getPlane(z);
                // An equal address proves that the plane was taken over and not copied. The byte
                // comparison after it reads that memory once the buffer is gone, so it also shows
                // that the memory was not freed or changed.
                EXPECT_EQ(static_cast<const void*>(image.GetRawPointer()), memory[f * 2 + z]);
                const IM7Test::Bytes pixels = IM7Test::planeBytes(*expected, f, z);
                EXPECT_EQ(IM7Test::Bytes(reinterpret_cast<const std::uint8_t*>(image.GetRawPointer()),
                                         reinterpret_cast<const std::uint8_t*>(image.GetRawPointer()) + pixels.size()),
                          pixels);
            }
    }
}

TEST(DataObjectFromBuffer, VectorResultIsACopyThatOutlivesTheBuffer)
{
    const IM7Test::BufferPtr reference = SampleBuffers::makeVectors(true, 4, false, 2, 8, false);
    // This object may share the planes of reference, so reference is declared first and is
    // destroyed last.
    const DataObjects::VectorBuffer expected = DataObjects::GetVectorBufferFromBuffer(*reference);

    // The buffer is a temporary that is given away in the call. Whatever is read from the result
    // below therefore cannot depend on a buffer still held by the test.
    const std::unique_ptr<DataObjects::Variant> result =
        DataObjects::GetDataObjectFromBuffer(SampleBuffers::makeVectors(true, 4, false, 2, 8, false));
    const auto& vectors = dynamic_cast<const DataObjects::VectorBuffer&>(*result);
    ASSERT_EQ(vectors.getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        EXPECT_EQ(VectorTestSupport::Snapshot(vectors.getFrame(f)), VectorTestSupport::Snapshot(expected.getFrame(f)));
}

TEST(DataObjectFromBuffer, ColourResultsHoldThePackedColoursOrTheDemosaicedPattern)
{
    // RGB32 frames: every pixel is the packed colour, from both entries.
    for (const Entry entry : {&DataObjects::GetDataObjectFromBuffer, &DataObjects::GetDataObjectAsRGBFromBuffer})
    {
        auto buffer = std::unique_ptr<I_Buffer>(CreateBuffer());
        // The text "0" does not turn RGB32 frames into monochrome images: the kind of the frame
        // decides, so both entries have to give a colour buffer.
        addColours(*buffer, QStringLiteral("0"));
        // Copied out before the entry consumes the buffer. Each frame adds 3 * 2 = 6 values, so
        // pixel 4 of frame 1 is entry 10 and belongs to position (1, 1).
        std::vector<std::uint32_t> packed;
        for (unsigned int f = 0; f < 2; ++f)
        {
            const auto* data =
                static_cast<const std::uint32_t*>(dynamic_cast<I_FrameImage*>(buffer->GetFrame(f))->GetRawPointer(0));
            packed.insert(packed.end(), data, data + 6);
        }
        const std::unique_ptr<DataObjects::Variant> result = entry(std::move(buffer));
        const auto& colours = dynamic_cast<const DataObjects::RGBImageBuffer&>(*result);
        ASSERT_EQ(colours.getFrameCount(), 2u);
        for (unsigned int f = 0; f < 2; ++f)
            for (unsigned int i = 0; i < 6; ++i)
                EXPECT_EQ(colours.getFrame(f)(i % 3, i / 3), DataObjects::Rgb16(packed[f * 6 + i]))
                    << "frame " << f << " pixel " << i;
    }

    // A Bayer pattern: the colour converter's demosaiced images of the same frames.
    auto mosaic = std::unique_ptr<I_Buffer>(CreateBuffer());
    addImages(*mosaic, QStringLiteral("1"));
    auto reference = std::unique_ptr<I_Buffer>(CreateBuffer());
    addImages(*reference, QStringLiteral("1"));
    // The expected images come from calling the converter directly on an equal buffer. The test
    // thus checks that the entry passes its frames to that converter, not whether the demosaicing
    // itself is right.
    const DataObjects::RGBImageBuffer expected = DataObjects::createRGBImageBufferFromBuffer(*reference);
    const std::unique_ptr<DataObjects::Variant> result = DataObjects::GetDataObjectAsRGBFromBuffer(std::move(mosaic));
    const auto& colours = dynamic_cast<const DataObjects::RGBImageBuffer&>(*result);
    ASSERT_EQ(colours.getFrameCount(), expected.getFrameCount());
    for (unsigned int f = 0; f < expected.getFrameCount(); ++f)
        for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 4; ++x)
                EXPECT_EQ(colours.getFrame(f)(x, y), expected.getFrame(f)(x, y));
}
} // namespace
