// Image buffers and RGB image buffers written by the set layer's IM7 writer: the byte
// layout of the data block and of the plane-wise blocks with their table, frames of
// different sizes with the frame-size table, RGB pixels as 4-byte quads, and round trips
// through the set layer's reader for every pixel type, pack type and storage mode.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "support/TestSupport.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Size3 = Math::Size3T<unsigned int>;

// Gives an empty vector when the file can't be opened, which looks the same as an empty file. The
// tests check the size before they index into the result.
Bytes fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Reads an unsigned little-endian number by starting at its highest byte: 48 01 with size 2 gives
// 0x01 × 256 + 0x48 = 328. A position past the end throws through at() instead of reading foreign
// memory; size may be at most 8.
std::uint64_t le(const Bytes& bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// For header fields that can be negative: the bytes FC FF are 65532 as an unsigned number and -4
// after the cast.
std::int16_t i16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::int16_t>(le(bytes, at, 2));
}

// The cast to the typed image data is unchecked, which is fine here because the volume itself has
// the pixel type T.
template <typename T>
T* pixelsOf(DataObjects::ImageVolume<T>& volume, unsigned int plane)
{
    return static_cast<DataObjects::ImageData<T>&>(volume.getPlane(plane).GetImageData()).GetRawPointer();
}

// The pixel type can't be deduced from the untyped volume, so callers name it, and nothing checks
// it. They must use the type the buffer was made with or one confirmed by a dynamic_cast.
template <typename T>
const T* pixelsOf(const DataObjects::ImageVolumeVariant& volume, unsigned int plane)
{
    return static_cast<const DataObjects::ImageData<T>&>(volume.getPlane(plane).GetImageData()).GetRawPointer();
}

//! A volume whose pixels, scales and mask differ by frame and plane; negative and
//! fractional values where the type has them.
template <typename T>
DataObjects::ImageVolume<T> volume(const Size3& size, unsigned int frame)
{
    DataObjects::ImageVolume<T> v(size, true);
    for (unsigned int p = 0; p < size.depth; ++p)
    {
        T* pixels = pixelsOf(v, p);
        // Counted in 64 bits so that the product and the index times 37 in the loop don't overflow
        // for large sizes.
        const std::uint64_t count = std::uint64_t(size.width) * size.height;
        for (std::uint64_t i = 0; i < count; ++i)
        {
            // Between 0 and 199, shifted by 11 for each frame and 5 for each plane, so a block
            // read from the wrong place doesn't match. Pixel 5 of plane 1 in frame 1 has (185 + 11
            // + 5) % 200 = 1.
            const double value = double((i * 37 + frame * 11 + p * 5) % 200);
            // Floating-point types must be sorted out first, because is_signed_v is true for them
            // too. The ranges are -7.5 to 42.25 in exact quarters, -70000 to 129000 for int, which
            // needs more than 16 bits, up to 59700 for words, and up to 199 for bytes.
            if constexpr (std::is_floating_point_v<T>)
                pixels[i] = static_cast<T>(value * 0.25 - 7.5);
            else if constexpr (std::is_signed_v<T>)
                pixels[i] = static_cast<T>(value * 1000 - 70000);
            else if constexpr (sizeof(T) == 2)
                pixels[i] = static_cast<T>(value * 300);
            else
                pixels[i] = static_cast<T>(value);
        }
        DataObjects::Mask& mask = v.getPlane(p).GetMask();
        // Exactly one pixel per plane is invalid, at a place that depends on frame and plane, so
        // that swapped masks are noticed. The remainders keep the place inside small images.
        mask.SetValid(frame % size.width, p % size.height, false);
    }
    // Depends on the frame (factor 0.5, 1.5, 2.5), so a reader that gives the first frame's scale
    // to the others would be caught.
    v.SetScaleX(Hn::LinearScale(0.5 + frame, -1.0, QStringLiteral("mm"), QStringLiteral("x")));
    v.SetScaleY(Hn::LinearScale(2.0, 3.0 * frame, QStringLiteral("mm"), QStringLiteral("y")));
    v.SetScaleI(Hn::LinearScale(1.5, 0.0, QStringLiteral("counts"), QStringLiteral("intensity")));
    return v;
}

template <typename T>
std::unique_ptr<DataObjects::ImageBuffer<T>> bufferOf(const std::vector<Size3>& sizes)
{
    auto buffer = std::make_unique<DataObjects::ImageBuffer<T>>();
    // Appended without a size check, because several tests need frames of unequal size in one
    // buffer. The index goes into the pixel pattern as the frame number.
    for (unsigned int f = 0; f < sizes.size(); ++f)
        buffer->_appendImageVolumeDontCheckSize(volume<T>(sizes[f], f));
    return buffer;
}

// Gives each test its own folder and the way from an object to file bytes and back. All the stores
// of one test go to the same path, so load() returns what was stored last.
class StoreBufferLibFileImagesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = TestSupport::makeTempFolder(); }
    // The switch is global and not part of the fixture. It is turned off even after a failed
    // assertion, so that it can't affect the tests that run next.
    void TearDown() override { SetApi::enableDifferentFrameSizeSupport(false); }

    QString path(const QString& name = QStringLiteral("B00001.im7")) const { return QDir(m_folder).filePath(name); }
    // Hidden files are listed as well, so a leftover temporary file with a hidden name would also
    // count as written.
    QStringList folderEntries() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden); }

    //! Stores the object; the file's bytes, or a failure with the message.
    ::testing::AssertionResult store(const DataObjects::Variant& object, int packType, bool planeWise,
                                     Bytes* bytes = nullptr, QString* message = nullptr)
    {
        SetApi::StoreBufferLibFile writer(path());
        // Taken as an int and cast here, so that the tests can loop over plain numbers, including
        // codes that a pixel type refuses.
        writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
        writer.setPlaneWiseStorage(planeWise);
        const bool stored = writer.store(object);
        // Copied before the result is looked at, so that the tests for refusals get the message of
        // a failed store.
        if (message != nullptr)
            *message = writer.error().message;
        // Read after failures too; if no file was made, the bytes are simply empty.
        if (bytes != nullptr)
            *bytes = fileBytes(path());
        if (!stored)
            return ::testing::AssertionFailure() << writer.error().message.toStdString();
        return ::testing::AssertionSuccess();
    }

    // Reads from the fixture's path, so a store must have succeeded before. The validity check
    // records a failure but doesn't stop, and the result may be null if loading fails.
    std::unique_ptr<DataObjects::Variant> load() const
    {
        SetApi::LoadBufferLibFile reader(path(), false, false);
        EXPECT_TRUE(reader.isValid()) << reader.error().toStdString();
        return reader.load({});
    }

    QString m_folder;
};

// ---- Layout ----

TEST_F(StoreBufferLibFileImagesTest, ThreeFramesOfWordsAreOneBlockRightAfterTheHeader)
{
    const auto buffer = bufferOf<unsigned short>({{4, 3, 1}, {4, 3, 1}, {4, 3, 1}});
    Bytes bytes;
    ASSERT_TRUE(store(*buffer, 0, false, &bytes));
    // Header of 256 bytes, 3 frames × 12 pixels × 2 bytes = 72, and a table in the last 256 bytes.
    // The size must be greater than the sum because the attributes lie in between.
    ASSERT_GT(bytes.size(), 256u + 72u + 256u);
    Bytes expected;
    for (unsigned int f = 0; f < 3; ++f)
    {
        const unsigned short* pixels = pixelsOf<unsigned short>(buffer->getFrame(f), 0);
        for (unsigned int i = 0; i < 12; ++i)
        {
            // Low byte first, put together by shifting, so the expectation doesn't depend on the
            // byte order of the host.
            expected.push_back(static_cast<std::uint8_t>(pixels[i] & 0xFF));
            expected.push_back(static_cast<std::uint8_t>(pixels[i] >> 8));
        }
    }
    EXPECT_EQ(Bytes(bytes.begin() + 256, bytes.begin() + 256 + 72), expected);
    // The table at the end of the file begins with the 8-byte position of the attribute block,
    // here 256 + 72 = 328, so there is no gap behind the pixels.
    EXPECT_EQ(le(bytes, bytes.size() - 256, 8), 256u + 72u) << "the attribute block follows the data";
    // The field at byte 0 is 0 for this single block and 1 for the plane-wise file with frame
    // sizes further down.
    EXPECT_EQ(i16At(bytes, 0), 0);
    EXPECT_EQ(i16At(bytes, 4), -4);
    // The number of frames, stored as 4 bytes.
    EXPECT_EQ(le(bytes, 20, 4), 3u);
}

TEST_F(StoreBufferLibFileImagesTest, WholeBlocksOfParallelIMXAndFloatsAskedForIt)
{
    // 19 on words: header 1, the block packed as parallel IMX behind the lead-in.
    Bytes words;
    ASSERT_TRUE(store(*bufferOf<unsigned short>({{8, 4, 2}, {8, 4, 2}}), 19, false, &words));
    // The pack type asked for isn't the one in the header: 19 becomes 1 there, and the lead-in at
    // the start of the data tells the packing apart.
    EXPECT_EQ(i16At(words, 2), 1);
    EXPECT_EQ(Bytes(words.begin() + 256, words.begin() + 259), (Bytes{1, 1, 0}));
    // 19 on floats: header 0 and the floats unpacked, as the header says.
    const auto floats = bufferOf<float>({{8, 4, 2}, {8, 4, 2}});
    Bytes bytes;
    // The store succeeds although floats aren't packed this way. Header and data have to agree on
    // that, or a reader would try to unpack plain floats.
    ASSERT_TRUE(store(*floats, 19, false, &bytes));
    EXPECT_EQ(i16At(bytes, 2), 0);
    EXPECT_EQ(i16At(bytes, 30), 0);
    // Two frames of two planes with 8 × 4 floats are 512 bytes, so both comparisons below stay
    // inside the file.
    ASSERT_GT(bytes.size(), 256u + 2 * 2 * 8 * 4 * 4);
    EXPECT_EQ(std::memcmp(bytes.data() + 256, pixelsOf<float>(floats->getFrame(0), 0), 8 * 4 * 4), 0);
    // Plane 1 of frame 1 is the fourth plane in the block. It starts at 256 + 3 × 128 = 640, which
    // shows that the planes of a frame lie together.
    EXPECT_EQ(std::memcmp(bytes.data() + 256 + 3 * 8 * 4 * 4, pixelsOf<float>(floats->getFrame(1), 1), 8 * 4 * 4), 0);
}

TEST_F(StoreBufferLibFileImagesTest, FramesOfDifferentSizesWithTheFeatureOn)
{
    // Has to be on before the store, which otherwise refuses frames of unequal size; TearDown
    // turns it off again.
    SetApi::enableDifferentFrameSizeSupport(true);
    const auto buffer = bufferOf<unsigned short>({{4, 3, 1}, {6, 5, 2}});
    // Added after the frames, so each plane gets the field; it also tests that fields fit frames
    // of different sizes.
    buffer->AddScalarField(QStringLiteral("Speed"), Hn::LinearScale(2.0, 1.0, QStringLiteral("m/s"), QString()));
    Bytes bytes;
    ASSERT_TRUE(store(*buffer, 0, false, &bytes));
    // The header has the largest size, plane-wise storage and version 12.0.
    EXPECT_EQ(i16At(bytes, 0), 1);
    // Width, height, depth and number of frames. The first three are maxima over the frames, so
    // they don't describe frame 0, which is 4 × 3 × 1.
    EXPECT_EQ(le(bytes, 8, 4), 6u);
    EXPECT_EQ(le(bytes, 12, 4), 5u);
    EXPECT_EQ(le(bytes, 16, 4), 2u);
    EXPECT_EQ(le(bytes, 20, 4), 2u);
    EXPECT_EQ(i16At(bytes, 38), 12);
    EXPECT_EQ(i16At(bytes, 40), 0);

    // The planes: frame 0 plane 0 (4 x 3 words), frame 1 planes 0 and 1 (6 x 5 words).
    const std::size_t table = bytes.size() - 256;
    // The second entry of the table at the end is the position of the plane table. It follows the
    // three planes directly: 4 × 3 × 2 = 24 bytes and twice 6 × 5 × 2 = 60 bytes, thus at 400.
    const std::uint64_t planeTable = le(bytes, table + 8, 8);
    ASSERT_EQ(planeTable, 256u + 24u + 60u + 60u);
    // The table has room for the largest depth in every frame, 2 × 2 entries. Frame 0 has no plane
    // 1, so that entry is 0; the others are 256, 280 and 340.
    const std::uint64_t expectedPlanes[] = {256, 0, 256 + 24, 256 + 24 + 60};
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(le(bytes, planeTable + 8 * i, 8), expectedPlanes[i]) << "entry " << i;
    // The frame-size table lists each frame's own size.
    const std::uint64_t sizes = le(bytes, table + 80, 8);
    ASSERT_NE(sizes, 0u);
    // Six numbers of 4 bytes take 24 bytes and must end before the table at the end of the file
    // begins.
    ASSERT_LE(sizes + 24, table);
    const std::uint32_t expectedSizes[] = {4, 3, 1, 6, 5, 2};
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(le(bytes, sizes + 4 * i, 4), expectedSizes[i]) << "value " << i;

    // Read back, each frame with its own size.
    const auto loaded = load();
    // Null if the reader chose another pixel type. The pointer refers into the loaded object,
    // which therefore has to stay alive through the loops.
    const auto* image = dynamic_cast<const DataObjects::ImageBuffer<unsigned short>*>(loaded.get());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        const Size3 size = buffer->getFrame(f).GetSize();
        // The sizes are asserted before the pixels, because the memory comparison below reads as
        // many bytes from the loaded frame as the stored one has.
        ASSERT_EQ(image->getFrame(f).GetSize().width, size.width);
        ASSERT_EQ(image->getFrame(f).GetSize().height, size.height);
        ASSERT_EQ(image->getFrame(f).GetSize().depth, size.depth);
        for (unsigned int p = 0; p < size.depth; ++p)
        {
            EXPECT_EQ(std::memcmp(pixelsOf<unsigned short>(image->getFrame(f), p),
                                  pixelsOf<unsigned short>(buffer->getFrame(f), p), size.width * size.height * 2u),
                      0)
                << "frame " << f << ", plane " << p;
            const DataObjects::Mask& maskA = buffer->getFrame(f).getPlane(p).GetMask();
            const DataObjects::Mask& maskB = image->getFrame(f).getPlane(p).GetMask();
            // Takes its length from the stored mask alone, so it too depends on the frame sizes
            // having been found equal.
            EXPECT_TRUE(
                std::equal(maskA.GetRawPointer(), maskA.GetRawPointer() + maskA.GetRawSize(), maskB.GetRawPointer()))
                << "mask of frame " << f << ", plane " << p;
            // Looked up in each plane, so frame 0 with its single plane and both planes of frame 1
            // must have got the field back.
            const auto field = image->getFrame(f).getPlane(p).GetScalarFields().Get(QStringLiteral("Speed"));
            ASSERT_NE(field, nullptr) << "frame " << f << ", plane " << p;
            EXPECT_EQ(field->GetScaleI().getFactor(), 2.0);
        }
    }
}

TEST_F(StoreBufferLibFileImagesTest, FramesOfDifferentSizesWithTheFeatureOffAreRefused)
{
    // Set explicitly, so the test doesn't depend on the state in which the switch was left.
    SetApi::enableDifferentFrameSizeSupport(false);
    Bytes bytes;
    QString message;
    // The heights 3 and 4 are the one difference, so the refusal can't have another cause in the
    // sizes.
    EXPECT_FALSE(store(*bufferOf<float>({{4, 3, 1}, {4, 4, 1}}), 0, false, &bytes, &message));
    EXPECT_EQ(message.toStdString(), "Can't store data object of type ImageBufferVariant: Can't store a image buffer "
                                     "with frames of different size.");
    // The refusal has to come before a file is created; an object that can't be stored must not
    // leave an empty file behind.
    EXPECT_TRUE(folderEntries().isEmpty()) << "nothing written, not even an empty file";
}

// ---- Round trips ----

template <typename T>
void expectSameImages(const DataObjects::ImageBuffer<T>& expected, const DataObjects::Variant& loaded)
{
    // The loaded object must have exactly the pixel type that was stored. A failed assertion
    // leaves this helper alone, and the calling test goes on with its next combination.
    const auto* image = dynamic_cast<const DataObjects::ImageBuffer<T>*>(&loaded);
    ASSERT_NE(image, nullptr) << "pixel type";
    ASSERT_EQ(image->getFrameCount(), expected.getFrameCount());
    for (unsigned int f = 0; f < expected.getFrameCount(); ++f)
    {
        const auto& a = expected.getFrame(f);
        const auto& b = image->getFrame(f);
        ASSERT_EQ(b.GetWidth(), a.GetWidth());
        ASSERT_EQ(b.GetHeight(), a.GetHeight());
        ASSERT_EQ(b.GetDepth(), a.GetDepth());
        for (unsigned int p = 0; p < a.GetDepth(); ++p)
        {
            // Compared byte by byte, so even for floats there is no tolerance: the pack types
            // tested must be lossless.
            EXPECT_EQ(std::memcmp(pixelsOf<T>(a, p), pixelsOf<T>(b, p), sizeof(T) * a.GetWidth() * a.GetHeight()), 0)
                << "pixels of frame " << f << ", plane " << p;
            const DataObjects::Mask& maskA = a.getPlane(p).GetMask();
            const DataObjects::Mask& maskB = b.getPlane(p).GetMask();
            EXPECT_TRUE(
                std::equal(maskA.GetRawPointer(), maskA.GetRawPointer() + maskA.GetRawSize(), maskB.GetRawPointer()))
                << "mask of frame " << f << ", plane " << p;
        }
        // The scales set by frame are among those compared, so frames in the wrong order are found
        // here even if their pixels matched.
        EXPECT_EQ(b.GetScaleX().getFactor(), a.GetScaleX().getFactor()) << f;
        EXPECT_EQ(b.GetScaleX().getOffset(), a.GetScaleX().getOffset()) << f;
        EXPECT_EQ(b.GetScaleY().getOffset(), a.GetScaleY().getOffset()) << f;
        EXPECT_EQ(b.GetScaleI().getUnit(), a.GetScaleI().getUnit()) << f;
    }
}

TEST_F(StoreBufferLibFileImagesTest, EveryPixelTypePackTypeAndModeReadsBack)
{
    // Odd width and height avoid sizes that would suit a packing by accident; two planes and three
    // frames make the order of the planes matter.
    const std::vector<Size3> sizes = {{7, 5, 2}, {7, 5, 2}, {7, 5, 2}};
    const auto u8 = bufferOf<unsigned char>(sizes);
    const auto u16 = bufferOf<unsigned short>(sizes);
    const auto i32 = bufferOf<int>(sizes);
    const auto f32 = bufferOf<float>(sizes);
    const auto f64 = bufferOf<double>(sizes);
    const int packTypes[] = {0, 1, 2, 19, 20, 4096, 4097, 4098};
    // Eight pack types in two modes and five pixel types make 80 stores to the same path. Each
    // load must follow its own store directly, as the next one replaces the file.
    for (const int packType : packTypes)
        for (const bool planeWise : {false, true})
        {
            SCOPED_TRACE(std::string("pack type ") + std::to_string(packType) + (planeWise ? ", plane-wise" : ""));
            ASSERT_TRUE(store(*u8, packType, planeWise));
            expectSameImages(*u8, *load());
            ASSERT_TRUE(store(*u16, packType, planeWise));
            expectSameImages(*u16, *load());
            ASSERT_TRUE(store(*f32, packType, planeWise));
            expectSameImages(*f32, *load());
            ASSERT_TRUE(store(*f64, packType, planeWise));
            expectSameImages(*f64, *load());
            // int images keep the automatic codes 4097 and 4098, which no block can have.
            QString message;
            // Not asserted right away, because for this pixel type the outcome depends on the pack
            // type.
            const bool stored = store(*i32, packType, planeWise, nullptr, &message);
            if (packType == 4097 || packType == 4098)
            {
                EXPECT_FALSE(stored);
                EXPECT_EQ(message, QStringLiteral("Can't store data object of type ImageBufferVariant: Unknown "
                                                  "compression type %1")
                                       .arg(packType));
            }
            else
            {
                ASSERT_TRUE(stored);
                expectSameImages(*i32, *load());
            }
        }
}

// ---- RGB image buffers ----

DataObjects::RGBImageBuffer rgbBuffer(unsigned int width, unsigned int height, unsigned int frames)
{
    std::vector<DataObjects::RGBImage> images;
    for (unsigned int f = 0; f < frames; ++f)
    {
        DataObjects::RGBImage::Pixels pixels;
        // Red passes 255 at every eighth pixel (280 for pixel 7 of frame 0), and blue falls while
        // green rises, so swapped channels are noticed. Blue stays valid up to 256 pixels per
        // image; beyond that the cast would wrap.
        for (unsigned int i = 0; i < width * height; ++i)
            pixels.emplace_back(static_cast<unsigned short>((i * 40 + f) % 320), static_cast<unsigned short>(i + f),
                                static_cast<unsigned short>(255 - i));
        images.emplace_back(std::move(pixels), width, height);
    }
    return DataObjects::RGBImageBuffer(std::move(images), DataObjects::AttributesContainer());
}

TEST_F(StoreBufferLibFileImagesTest, RGBPixelsAreFourBytesEachSaturatedAt255)
{
    const DataObjects::RGBImageBuffer buffer = rgbBuffer(5, 2, 2);
    Bytes bytes;
    ASSERT_TRUE(store(buffer, 0, false, &bytes));
    // The type code at byte 4 differs from the -4 of word images, so a reader can tell colour
    // images from the header.
    EXPECT_EQ(i16At(bytes, 4), -11);
    Bytes expected;
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int i = 0; i < 10; ++i)
        {
            const DataObjects::Rgb16 pixel = buffer.getFrame(f).GetPixels()[i];
            // Written out here instead of using the conversion under test. The cast of 255 is
            // needed because std::min wants both arguments of the same type.
            const auto channel = [](unsigned short v) {
                return static_cast<std::uint8_t>(std::min(v, (unsigned short)255));
            };
            // Blue comes first and the fourth byte is zero. Pixel 7 of frame 0 with red 280, green
            // 7 and blue 248 gives F8 07 FF 00.
            expected.insert(expected.end(), {channel(pixel.blue), channel(pixel.green), channel(pixel.red), 0});
        }
    // Two frames of 10 pixels with 4 bytes each are 80, so the attributes are expected at 256 + 80
    // = 336.
    ASSERT_GE(bytes.size(), 256u + expected.size());
    EXPECT_EQ(Bytes(bytes.begin() + 256, bytes.begin() + 256 + std::ptrdiff_t(expected.size())), expected);
    EXPECT_EQ(le(bytes, bytes.size() - 256, 8), 256u + expected.size());
}

TEST_F(StoreBufferLibFileImagesTest, RGBRoundTripsAndRefusals)
{
    DataObjects::RGBImageBuffer buffer = rgbBuffer(6, 4, 3);
    // A scalar field whose scale comes back only when the typed scalar is numbered after
    // the pixels and the mask, as the readers count them.
    buffer.AddScalarField(QStringLiteral("Speed"), Hn::LinearScale(2.5, -1.0, QStringLiteral("m/s"), QString()));
    // Each frame gets a factor of its own, 2.5, 3.5 and 4.5, so a scale taken from the wrong frame
    // doesn't pass.
    for (unsigned int f = 0; f < 3; ++f)
        buffer.getFrame(f)
            .GetScalarFields()
            .Get(QStringLiteral("Speed"))
            ->SetScaleI(Hn::LinearScale(2.5 + f, -1.0, QStringLiteral("m/s"), QString()));
    for (const int packType : {0, 1, 2, 19, 20, 4097, 4098})
    {
        SCOPED_TRACE(packType);
        ASSERT_TRUE(store(buffer, packType, false));
        // Owns the object that the typed pointer below refers to, so it has to outlive the
        // comparisons.
        const auto loaded = load();
        const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(loaded.get());
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(rgb->getFrameCount(), 3u);
        for (unsigned int f = 0; f < 3; ++f)
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 6; ++x)
                {
                    // Both sides are compared in the 4-byte form, since a red value such as 280 is
                    // stored as 255 and can't come back as it was.
                    const RgbQuad a = buffer.getFrame(f).GetPixelAsRGBQUAD(x, y);
                    const RgbQuad b = rgb->getFrame(f).GetPixelAsRGBQUAD(x, y);
                    EXPECT_TRUE(a == b) << f << " " << x << " " << y;
                }
        for (unsigned int f = 0; f < 3; ++f)
        {
            const auto field = rgb->getFrame(f).GetScalarFields().Get(QStringLiteral("Speed"));
            ASSERT_NE(field, nullptr) << f;
            EXPECT_EQ(field->GetScaleI().getFactor(), 2.5 + f) << f;
            EXPECT_EQ(field->GetScaleI().getOffset(), -1.0) << f;
            EXPECT_EQ(field->GetScaleI().getUnit(), QStringLiteral("m/s")) << f;
        }
    }

    // One object that can't be stored, with the storage mode and the end of the expected message.
    struct Refusal
    {
        const char* name;
        DataObjects::RGBImageBuffer buffer;
        bool planeWise;
        const char* message;
    };
    std::vector<DataObjects::RGBImage> mixed;
    // Copied into the table below; the two images share their width and differ in height, 3
    // against 4.
    mixed.emplace_back(4, 3, DataObjects::Rgb16(1, 2, 3), true);
    mixed.emplace_back(4, 4, DataObjects::Rgb16(1, 2, 3), true);
    // The buffer in the first case is a valid one, so the storage mode alone must cause that
    // refusal; the other two are stored as one block and fail because of their frames.
    const Refusal refusals[] = {
        {"plane-wise", rgbBuffer(4, 3, 2), true, "Plane wise storage and loading not yet supported for RGB images!"},
        {"no frames", DataObjects::RGBImageBuffer(), false, "Can't store an image without frames."},
        {"frames of different sizes", DataObjects::RGBImageBuffer(mixed, DataObjects::AttributesContainer()), false,
         "Can't store a RGB image with frames of different size."},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        // The round trips above left a file at this path, which would make the check for an empty
        // folder fail. If there is none, remove() just returns false.
        QFile::remove(path());
        QString message;
        EXPECT_FALSE(store(r.buffer, 0, r.planeWise, nullptr, &message));
        // The message consists of a common beginning with the object's type and the particular
        // reason, so the table holds just the reason.
        EXPECT_EQ(message.toStdString(), std::string("Can't store data object of type RGBImageBuffer: ") + r.message);
        EXPECT_TRUE(folderEntries().isEmpty());
    }
}
} // namespace
