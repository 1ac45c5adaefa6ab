// Masks and scalar fields of image buffers stored by the data-object writer: the
// uncompressed and compressed mask sections byte by byte with the bytes after the packed
// rows, the mask records of plane-wise files and their pack types, the sections absent
// without masks or scalar fields, and image buffers with masks and scalar fields written
// and read back by both readers under several pack types, whole and plane-wise; the
// refusals of scalar fields that cannot be stored, which leave the file that was there.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/Variant.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace IM7Test;

namespace
{
using Words = DataObjects::ImageBuffer<unsigned short>;

//! Whether pixel (x, y) of plane z of frame f is valid in the sample masks.
bool sampleValid(unsigned int x, unsigned int y, unsigned int z, unsigned int f)
{
    // Modulo 3 the sum reduces to x + 2z + f, so the pattern repeats every three columns and
    // shifts with plane and frame. On plane 0 of frame 0, x = 0 gives 0 (invalid) and x = 1 gives
    // 7 % 3 = 1 (valid). In frame 1 the invalid column moves to x = 2, because 14 + 1 = 15. A mask
    // read from the wrong plane or frame therefore shows up.
    return (x * 7 + y * 3 + z * 5 + f) % 3 != 0;
}

//! An image buffer of 16-bit pixels with the sample masks on every plane.
std::unique_ptr<Words> maskedImages(unsigned int width, unsigned int height, unsigned int depth, unsigned int frames)
{
    auto buffer = std::make_unique<Words>(width, height, depth, frames, true);
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < depth; ++z)
        {
            auto& image = buffer->getFrame(f).getPlane(z);
            for (unsigned int y = 0; y < height; ++y)
                for (unsigned int x = 0; x < width; ++x)
                {
                    // Each coordinate has its own decimal digit, so a misplaced pixel can be
                    // recognised from its value: 1123 is x 3, y 2, plane 1, frame 1. This holds
                    // while width, height and depth stay at 10 or below, and the sums must stay
                    // below 65536 to survive the cast. expectSampleMasks() recomputes the same
                    // formula.
                    image.SetPixel(x, y, static_cast<unsigned short>(x + 10 * y + 100 * z + 1000 * f));
                    image.GetMask().SetValid(x, y, sampleValid(x, y, z, f));
                }
        }
    return buffer;
}

//! The mask bytes of the sample masks, frame after frame, plane after plane.
std::string sampleMaskBytes(unsigned int width, unsigned int height, unsigned int depth, unsigned int frames)
{
    // One byte per pixel, 1 for valid and 0 for invalid, with x running fastest and no padding
    // between rows, planes or frames. The section tests compare file bytes with this string
    // directly, so the loop order is part of the expected format.
    std::string bytes;
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < depth; ++z)
            for (unsigned int y = 0; y < height; ++y)
                for (unsigned int x = 0; x < width; ++x)
                    bytes += sampleValid(x, y, z, f) ? '\1' : '\0';
    return bytes;
}

QString targetPath(const QString& name)
{
    // The test for the bare prefix lists the folder of its target and expects a single file there,
    // so the folder handed out here must not be shared with other output.
    return QDir(TestSupport::makeTempFolder()).filePath(name);
}

// What a store left behind: the error state of the writer and the bytes found at the target path
// afterwards. After a refused store these are the bytes of the older file, if there was one, and
// they stay empty if the file cannot be opened.
struct Stored
{
    SetApi::StoreBufferLibFile::ErrorInfo result;
    std::string bytes;
};

Stored storeObject(const DataObjects::Variant& object, const QString& path, int packType, bool planeWise,
                   bool masks = true)
{
    // The settings must be in place before store(), and error() is read after it. The pack type
    // comes in as a plain int so that the case tables can also request values such as 5, 14 or
    // 4098.
    SetApi::StoreBufferLibFile writer(path);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeWise);
    if (!masks)
        writer.disableMaskStorage();
    writer.store(object);
    Stored stored;
    stored.result = writer.error();
    // The target is read whether or not the store succeeded, because the refusal tests need to see
    // what is on disk then. The writer is still alive here, so the file has to be complete as soon
    // as store() returns.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        stored.bytes = file.readAll().toStdString();
    return stored;
}

// Reads one entry of the offset table, which takes up the last OffsetTable::Size bytes of the
// file. Each entry is an 8-byte little-endian file position, and 0 means that the section is
// absent. Tests check that the store succeeded first, since the position is computed back from the
// file size and at() throws when it falls outside the file.
std::uint64_t entry(const std::string& file, int index)
{
    std::uint64_t value = 0;
    const std::size_t at = file.size() - IM7Container::OffsetTable::Size + std::size_t(index) * 8;
    // Going from the highest byte down makes the first byte the least significant one: 2C 01
    // followed by six zero bytes gives 0x012C = 300. The unsigned char cast keeps bytes from 0x80
    // up from being sign-extended into the value.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(file.at(at + std::size_t(i)));
    return value;
}

std::uint32_t u32(const std::string& bytes, std::uint64_t at)
{
    // Little-endian as in entry(), but at an absolute position and four bytes wide.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + std::uint64_t(i)));
    return value;
}

std::uint64_t u64(const std::string& bytes, std::uint64_t at)
{
    // The low word comes first in the file. It is widened before the shift, because shifting a
    // 32-bit value by 32 is undefined.
    return u32(bytes, at) | (std::uint64_t(u32(bytes, at + 4)) << 32);
}

//! The end of the section that starts at `at`: the next section start or the offset table.
std::uint64_t sectionEnd(const std::string& file, std::uint64_t at)
{
    // Starts from the offset table as the upper limit and narrows it to the nearest larger section
    // start. With sections at 100, 400 and 250 and the table at 900, the end for 100 goes from 900
    // to 400 to 250. Entries of absent sections are 0 and drop out through start > at, so the
    // order of the sections in the file does not matter.
    std::uint64_t end = file.size() - IM7Container::OffsetTable::Size;
    for (int i = 0; i < int(IM7Container::OffsetTable::EntryCount); ++i)
        if (const std::uint64_t start = entry(file, i); start > at && start < end)
            end = start;
    return end;
}

// Section table entries.
constexpr int MaskEntry = 2, TypedScalarsEntry = 3, PackedTypedScalarsEntry = 4, PackedMaskEntry = 5,
              FrameScalesEntry = 6, MaskPlaneTableEntry = 7, TypedScalarPlanesEntry = 8, TypedScalarTextsEntry = 9;

// Returns the object as the data-object reader delivers it, owned by the caller. The validity
// check does not abort, since a fatal assertion cannot be used in a function that returns a value,
// so load() is called even after a failure has been recorded.
std::unique_ptr<DataObjects::Variant> load(const QString& path)
{
    SetApi::LoadBufferLibFile reader(path, false, false);
    EXPECT_TRUE(reader.isValid()) << reader.error().toStdString();
    return reader.load({});
}

void expectSampleMasks(const DataObjects::Variant& object, unsigned int width, unsigned int height, unsigned int depth,
                       unsigned int frames)
{
    // The cast also checks that the pixel type survived: anything other than a 16-bit image buffer
    // gives a null pointer and ends the helper. A fatal assertion here returns from the helper
    // only, so the calling test goes on with its next case.
    const auto* images = dynamic_cast<const Words*>(&object);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->getFrameCount(), frames);
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < depth; ++z)
        {
            const auto& image = images->getFrame(f).getPlane(z);
            for (unsigned int y = 0; y < height; ++y)
                for (unsigned int x = 0; x < width; ++x)
                {
                    ASSERT_EQ(image.GetMask().IsValid(x, y), sampleValid(x, y, z, f)) << f << z << y << x;
                    ASSERT_EQ(image.GetPixel(x, y), x + 10 * y + 100 * z + 1000 * f);
                }
        }
}

//! The bytes that follow the packed rows of a mask block of `rows` rows of `width` bytes.
std::uint64_t expectedTail(unsigned int width, std::uint64_t rows)
{
    // Whole pairs of rows leave nothing over, so an even count has no tail. A single row leaves
    // its odd last byte, and an odd count from 3 up leaves a full row. Width 5 gives 5 bytes for 3
    // rows, 1 byte for 1 row and 0 for 2 rows; width 4 with 1 row gives 0.
    if (rows % 2 == 0)
        return 0;
    return rows == 1 ? width % 2 : width;
}
} // namespace

// ---- Mask sections ----

struct MaskShape
{
    // Rows of all planes and frames count as one block, so 3x3 with 3 frames has 9 rows and a tail
    // of 3 bytes, while 7x5 with 2 planes has 10 rows and no tail.
    unsigned int width, height, depth, frames;
};
// Rows = height × depth × frames: odd and at least 3, 1, and even.
const MaskShape MaskShapes[] = {{5, 3, 1, 1}, {3, 3, 1, 3}, {5, 1, 1, 1}, {4, 1, 1, 1}, {3, 2, 1, 2}, {7, 5, 2, 1}};

// Pack type 0 must fill the plain mask entry and leave the packed one at 0. The section is
// compared over its full length, then the file is read back.
TEST(StoreBufferLibFileMasks, UnpackedRequestWritesTheUncompressedMaskBlock)
{
    for (const MaskShape& s : MaskShapes)
    {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.depth << "x" << s.frames);
        const auto images = maskedImages(s.width, s.height, s.depth, s.frames);
        const QString path = targetPath(QStringLiteral("unpacked.im7"));
        const Stored stored = storeObject(*images, path, 0, false);
        ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
        EXPECT_EQ(entry(stored.bytes, PackedMaskEntry), 0u);
        const std::uint64_t at = entry(stored.bytes, MaskEntry);
        ASSERT_NE(at, 0u);
        // The mask bytes without prefix, then the bytes after the whole row pairs once more,
        // as every mask block of the buffer files ends.
        const std::string mask = sampleMaskBytes(s.width, s.height, s.depth, s.frames);
        const std::uint64_t tail = expectedTail(s.width, std::uint64_t(s.height) * s.depth * s.frames);
        // Taking the length from sectionEnd() makes surplus bytes fail as well as missing ones.
        // For 5x3 the section is 15 mask bytes plus the last 5 again, 20 in all. With a tail of 0,
        // substr() starts at the end of the mask and yields an empty string, which is allowed.
        EXPECT_EQ(stored.bytes.substr(at, sectionEnd(stored.bytes, at) - at), mask + mask.substr(mask.size() - tail));
        // The loaded object is a temporary that lives until the end of this statement, long enough
        // for the helper to use the reference.
        expectSampleMasks(*load(path), s.width, s.height, s.depth, s.frames);
    }
}

// Three different requests, zlib, IMX and LZ4, must all end in the same zlib mask block when the
// file is not plane-wise. The compressed bytes are not compared themselves; reading the file back
// shows that they unpack to the right mask.
TEST(StoreBufferLibFileMasks, PackedRequestWritesTheZlibMaskBlockWithItsTail)
{
    for (const int packType : {2, 1, 20})
        for (const MaskShape& s : MaskShapes)
        {
            SCOPED_TRACE(testing::Message() << "pack " << packType << ", " << s.width << "x" << s.height << "x"
                                            << s.depth << "x" << s.frames);
            const auto images = maskedImages(s.width, s.height, s.depth, s.frames);
            const QString path = targetPath(QStringLiteral("packed.im7"));
            const Stored stored = storeObject(*images, path, packType, false);
            ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
            EXPECT_EQ(entry(stored.bytes, MaskEntry), 0u);
            const std::uint64_t at = entry(stored.bytes, PackedMaskEntry);
            ASSERT_NE(at, 0u);
            // Pack type 2 whatever was asked for, the zlib length, the zlib data, then the
            // last bytes of the mask unpacked.
            EXPECT_EQ(u32(stored.bytes, at), 2u);
            // Relative to the section start, the pack type is at 0, the length at 4 and the data
            // at 8, so the tail begins at 8 + packed. For 5x1 the section ends one byte after the
            // zlib data, and for 4x1 exactly with it.
            const std::uint64_t packed = u32(stored.bytes, at + 4);
            const std::string mask = sampleMaskBytes(s.width, s.height, s.depth, s.frames);
            const std::uint64_t tail = expectedTail(s.width, std::uint64_t(s.height) * s.depth * s.frames);
            EXPECT_EQ(sectionEnd(stored.bytes, at), at + 8 + packed + tail);
            EXPECT_EQ(stored.bytes.substr(at + 8 + packed, tail), mask.substr(mask.size() - tail));
            expectSampleMasks(*load(path), s.width, s.height, s.depth, s.frames);
        }
}

// In plane-wise files each plane has its own mask record, reached through a table of positions,
// and both whole-buffer mask entries stay 0. The pack type is checked on each record because it
// depends on the request and also on the plane size.
TEST(StoreBufferLibFileMasks, PlaneWiseMaskRecordsNeverTakeALossyCode)
{
    struct Case
    {
        int requested;
        unsigned int width, height;
        // The code expected in the first four bytes of each mask record, which may differ from the
        // requested one.
        std::uint32_t maskPackType;
    };
    const Case cases[] = {
        {0, 3, 2, 2},   // unpacked data: zlib masks
        {2, 3, 2, 2},   // zlib
        {1, 3, 2, 1},   // IMX planes of at least one 16-bit word
        {1, 1, 1, 2},   // an IMX plane of one byte: zlib
        {19, 3, 2, 1},  // IMX asked for as 19 resolves to 1
        {20, 3, 2, 20}, // LZ4
        {5, 3, 2, 2},   // fixed bits of word: zlib, never lossy
        {14, 3, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pack " << c.requested << ", " << c.width << "x" << c.height);
        const auto images = maskedImages(c.width, c.height, 2, 2);
        const QString path = targetPath(QStringLiteral("planes.im7"));
        const Stored stored = storeObject(*images, path, c.requested, true);
        ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
        EXPECT_EQ(entry(stored.bytes, MaskEntry), 0u);
        EXPECT_EQ(entry(stored.bytes, PackedMaskEntry), 0u);
        const std::uint64_t table = entry(stored.bytes, MaskPlaneTableEntry);
        ASSERT_NE(table, 0u);
        // Two frames of two planes give four records. The table holds their absolute file
        // positions, 8 bytes each, with no count in front.
        for (int i = 0; i < 4; ++i)
        {
            const std::uint64_t record = u64(stored.bytes, table + std::uint64_t(i) * 8);
            ASSERT_NE(record, 0u) << i;
            EXPECT_EQ(u32(stored.bytes, record), c.maskPackType) << i;
        }
        if (c.requested == 5 || c.requested == 14)
            continue; // the pixels themselves are packed lossily
        expectSampleMasks(*load(path), c.width, c.height, 2, 2);
    }
}

TEST(StoreBufferLibFileMasks, SectionsAbsentWithoutMasksOrScalarFields)
{
    // These images do carry masks, so the absent mask sections show the effect of
    // disableMaskStorage(). No scalar fields are added, which accounts for the other entries.
    const auto images = maskedImages(4, 3, 1, 2);
    for (const bool planeWise : {false, true})
        for (const int packType : {0, 2})
        {
            SCOPED_TRACE(testing::Message() << "plane-wise " << planeWise << ", pack " << packType);
            const Stored stored =
                storeObject(*images, targetPath(QStringLiteral("none.im7")), packType, planeWise, false);
            ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
            for (const int section :
                 {MaskEntry, PackedMaskEntry, MaskPlaneTableEntry, TypedScalarsEntry, PackedTypedScalarsEntry,
                  FrameScalesEntry, TypedScalarPlanesEntry, TypedScalarTextsEntry})
                EXPECT_EQ(entry(stored.bytes, section), 0u) << section;
        }
}

// ---- Scalar fields of image buffers ----

namespace
{
//! The sample images with scalar fields on every plane: float "Speed" with a scale that
//! changes in frame 2 and a unit beyond Latin-1 in frame 1, int "Count", unsigned short
//! "TS:Level" and, with `narrow`, unsigned char "Flag" and unsigned int "Bits".
std::unique_ptr<Words> imagesWithFields(bool narrow)
{
    // 5x3 pixels, 2 planes and 3 frames: the loops of 15 values below and in the tests that use
    // these images depend on this size.
    auto images = maskedImages(5, 3, 2, 3);
    for (unsigned int f = 0; f < 3; ++f)
        for (unsigned int z = 0; z < 2; ++z)
        {
            DataObjects::ScalarFields& fields = images->getFrame(f).getPlane(z).GetScalarFields();
            auto speed = fields.AddT<float>(QStringLiteral("Speed"));
            auto count = fields.AddT<int>(QStringLiteral("Count"));
            auto level = fields.AddT<unsigned short>(QStringLiteral("TS:Level"));
            // The values are chosen to expose wrong conversions. Speed moves in quarter steps,
            // which float holds exactly, so it can be compared for equality. Count goes negative,
            // down to -15 in frame 2, plane 1. Level lies above 32767 and would turn negative if
            // it were read as signed 16-bit.
            for (std::uint64_t i = 0; i < 15; ++i)
            {
                (*speed)[i] = float(f * 100 + z * 10 + i * 0.25);
                (*count)[i] = int(i) - int(f * 7 + z);
                (*level)[i] = static_cast<unsigned short>(60000 + f + z + i);
            }
            // Only the factor and the unit vary by frame, so frame 1 differs from frame 0 in its
            // unit and frame 2 in its factor. Both planes of a frame get the same scale.
            speed->SetScaleI(Hn::LinearScale(f == 2 ? 4.0 : 0.5, -1.0,
                                             f == 1 ? QString::fromUtf8("\xCE\xBCm/s") : QStringLiteral("m/s"),
                                             QStringLiteral("speed")));
            if (!narrow)
                continue;
            auto flag = fields.AddT<unsigned char>(QStringLiteral("Flag"));
            auto bits = fields.AddT<unsigned int>(QStringLiteral("Bits"));
            // Flag stays within 250 to 255, above the signed 8-bit range. Bits starts at
            // 4000000000, above the signed 32-bit maximum, so its change of type on reading is
            // visible in the values.
            for (std::uint64_t i = 0; i < 15; ++i)
            {
                (*flag)[i] = static_cast<unsigned char>(250 + (i + f + z) % 6);
                (*bits)[i] = 4000000000u + unsigned(i * 3 + f * 50 + z);
            }
        }
    return images;
}

double valueOf(const DataObjects::ScalarFieldVariant& field, std::uint64_t i)
{
    // A double holds 32-bit integers and floats exactly, so fields of different types can be
    // compared through it without a tolerance.
    return DataObjects::visitScalarField([&](const auto& typed) { return double(typed[i]); }, field);
}

//! The name a field comes back under, its type after reading and its value after reading.
struct ReadForm
{
    QString readName;
    BufferApi::E_DataType readType;
    std::function<double(double)> value;
};

ReadForm readForm(const QString& name, BufferApi::E_DataType type)
{
    // The prefix is cut off, so "TS:Level" is expected back as "Level", while "Speed" keeps its
    // name.
    const QString readName = name.startsWith(QStringLiteral("TS:")) ? name.mid(3) : name;
    // Bytes come back widened to 16 bits with the same values.
    if (type == BufferApi::DT_BYTE)
        return {readName, BufferApi::DT_WORD, [](double v) { return v; }};
    // Unsigned 32-bit values come back as signed ones with the same bits: 4000000000 reads as
    // -294967296. The step through uint32_t is needed because converting a double beyond the
    // int32_t range directly is undefined.
    if (type == BufferApi::DT_UINT32)
        return {readName, BufferApi::DT_INT32, [](double v) { return double(std::int32_t(std::uint32_t(v))); }};
    return {readName, type, [](double v) { return v; }};
}
} // namespace

TEST(StoreBufferLibFileMasks, ScalarFieldsOfImagesReadBackByBothReaders)
{
    struct Case
    {
        int packType;
        bool planeWise;
        bool narrow; // unsigned char and unsigned int fields, which plane records do not take
    };
    // The requests cover pack types 0, 1, 2, 5, 19 and 20. Type 5 can be included although it
    // packs pixels lossily, because this test compares only the fields and not the pixels or
    // masks.
    const Case cases[] = {{0, false, true}, {2, false, true}, {20, false, true}, {19, false, false},
                          {0, true, false}, {2, true, false}, {1, true, false},  {5, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pack " << c.packType << ", plane-wise " << c.planeWise);
        const auto images = imagesWithFields(c.narrow);
        const QString path = targetPath(QStringLiteral("fields.im7"));
        const Stored stored = storeObject(*images, path, c.packType, c.planeWise);
        ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
        // The scale of "Speed" differs in frame 2: a frame-scale section, except plane-wise,
        // where every plane record holds its frame's scale. The unit beyond Latin-1 travels
        // in the Unicode-scale section in both.
        EXPECT_EQ(entry(stored.bytes, FrameScalesEntry) != 0, !c.planeWise);
        EXPECT_NE(entry(stored.bytes, TypedScalarTextsEntry), 0u);
        EXPECT_EQ(entry(stored.bytes, TypedScalarPlanesEntry) != 0, c.planeWise);

        const auto loaded = load(path);
        // This pointer refers into the object owned by loaded, which therefore has to stay in
        // scope through the loops.
        const auto* back = dynamic_cast<const Words*>(loaded.get());
        ASSERT_NE(back, nullptr);
        for (unsigned int f = 0; f < 3; ++f)
            for (unsigned int z = 0; z < 2; ++z)
            {
                const DataObjects::ScalarFields& sent = images->getFrame(f).getPlane(z).GetScalarFields();
                const DataObjects::ScalarFields& got = back->getFrame(f).getPlane(z).GetScalarFields();
                // Equal counts together with the lookup of each name below rule out both lost and
                // additional fields.
                ASSERT_EQ(got.size(), sent.size()) << f << z;
                for (const QString& name : sent.GetNames())
                {
                    const auto field = sent.Get(name);
                    const ReadForm form = readForm(name, field->GetDataType());
                    ASSERT_TRUE(got.Contains(form.readName)) << name.toStdString();
                    const auto read = got.Get(form.readName);
                    EXPECT_EQ(read->GetDataType(), form.readType) << name.toStdString();
                    EXPECT_EQ(read->GetScaleI(), field->GetScaleI()) << name.toStdString() << " frame " << f;
                    for (std::uint64_t i = 0; i < 15; ++i)
                        ASSERT_EQ(valueOf(*read, i), form.value(valueOf(*field, i))) << name.toStdString() << i;
                }
            }

        // The buffer reader takes the same file: the fields are its frames' typed scalars.
        const BufferPtr buffer = importBytes(Bytes(stored.bytes.begin(), stored.bytes.end()));
        ASSERT_EQ(buffer->GetFrameCount(), 3u);
        for (unsigned int f = 0; f < 3; ++f)
        {
            const BufferApi::I_Frame* frame = buffer->GetFrame(f);
            // The buffer reader is compared on plane 1 only, which still tells planes apart since
            // the values depend on z.
            const DataObjects::ScalarFields& sent = images->getFrame(f).getPlane(1).GetScalarFields();
            for (const QString& name : sent.GetNames())
            {
                const auto field = sent.Get(name);
                const ReadForm form = readForm(name, field->GetDataType());
                // This reader lists the fields under the prefix. It is put in front of the
                // stripped name, so "TS:Level" is looked up once prefixed and not as
                // "TS:TS:Level".
                const int component = frame->GetComponentIndex("TS:" + form.readName.toStdString());
                ASSERT_GE(component, 0) << name.toStdString();
                EXPECT_EQ(frame->GetComponentScale(component), field->GetScaleI()) << name.toStdString() << f;
                const BufferApi::I_PlaneBase* plane = frame->GetComponentPlane(component, 1);
                ASSERT_NE(plane, nullptr);
                // Fields are stored row by row: index 7 of a row width of 5 is pixel (2, 1).
                for (unsigned int i = 0; i < 15; ++i)
                    ASSERT_EQ(plane->GetPixelDouble(i % 5, i / 5), form.value(valueOf(*field, i)))
                        << name.toStdString() << i;
            }
        }
    }
}

TEST(StoreBufferLibFileMasks, PlaneWiseFrameWithoutANameOfFrameZeroFails)
{
    auto images = imagesWithFields(false);
    // Plane 0 of frame 1 loses a name that frame 0 still has. The store must then fail with an
    // error that is not marked retryable, and no file may appear at the target.
    images->getFrame(1).getPlane(0).GetScalarFields().Remove(QStringLiteral("Count"));
    const QString path = targetPath(QStringLiteral("missing.im7"));
    const Stored stored = storeObject(*images, path, 0, true);
    EXPECT_FALSE(stored.result.success);
    EXPECT_FALSE(stored.result.retryable);
    EXPECT_TRUE(stored.result.message.endsWith(QStringLiteral(": Scalar component of name Count does not exist.")))
        << stored.result.message.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(StoreBufferLibFileMasks, RefusedScalarFieldsLeaveTheFileThatWasThere)
{
    struct Case
    {
        const char* what;
        bool planeWise;
        // Alters a fresh set of sample images so that storing them must be refused.
        std::function<void(Words&)> change;
        QString message;
    };
    const Case cases[] = {
        {"unsigned char in a plane record", true,
         [](Words& w) {
             // The field is added to every plane of every frame, so that the refusal comes from
             // its type and not from a name missing on some plane.
             for (unsigned int f = 0; f < w.getFrameCount(); ++f)
                 for (unsigned int z = 0; z < w.getFrame(f).GetDepth(); ++z)
                     w.getFrame(f).getPlane(z).GetScalarFields().AddT<unsigned char>(QStringLiteral("Flag"));
         },
         QStringLiteral(": Can't store typed scalar with name Flag because of unsupported data type.")},
        {"unsigned int in a plane record", true,
         [](Words& w) {
             for (unsigned int f = 0; f < w.getFrameCount(); ++f)
                 for (unsigned int z = 0; z < w.getFrame(f).GetDepth(); ++z)
                     w.getFrame(f).getPlane(z).GetScalarFields().AddT<unsigned int>(QStringLiteral("Bits"));
         },
         QStringLiteral(": Can't store typed scalar with name Bits because of unsupported data type.")},
        {"a plane of a later frame without a name of frame 0", true,
         [](Words& w) { w.getFrame(2).getPlane(0).GetScalarFields().Remove(QStringLiteral("Speed")); },
         QStringLiteral(": Scalar component of name Speed does not exist.")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString path = targetPath(QStringLiteral("kept.im7"));
        // A small valid file is put at the target first. Its size differs from that of the refused
        // images, so the two cannot be mistaken for each other.
        auto before = maskedImages(2, 2, 1, 1);
        ASSERT_TRUE(storeObject(*before, path, 0, false).result.success);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray old = file.readAll();
        // Closed before the next store, since on Windows an open handle can keep a file from being
        // replaced.
        file.close();

        auto images = imagesWithFields(false);
        c.change(*images);
        const Stored stored = storeObject(*images, path, 0, c.planeWise);
        EXPECT_FALSE(stored.result.success);
        EXPECT_TRUE(stored.result.message.endsWith(c.message)) << stored.result.message.toStdString();
        // storeObject() has read the target again after the refusal, so these bytes show what
        // remained on disk.
        EXPECT_EQ(QByteArray::fromStdString(stored.bytes), old);
    }
}

TEST(StoreBufferLibFileMasks, FieldNamedOnlyThePrefixThrowsAndLeavesTheFileThatWasThere)
{
    const QString path = targetPath(QStringLiteral("prefix.im7"));
    ASSERT_TRUE(storeObject(*maskedImages(2, 2, 1, 1), path, 0, false).result.success);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();

    auto images = maskedImages(3, 2, 1, 2);
    // Both frames get the field, so no frame lacks a name of the other and the bare prefix is the
    // only reason to refuse.
    for (unsigned int f = 0; f < 2; ++f)
        images->getFrame(f).getPlane(0).GetScalarFields().AddT<float>(QStringLiteral("TS:"));
    // The writer is used directly here because this refusal arrives as an exception rather than
    // through error(), and storeObject() would let it escape. The text is compared whole, whereas
    // the refusals reported through error() are matched by their ending.
    SetApi::StoreBufferLibFile writer(path);
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { writer.store(*images); }),
              QStringLiteral("Can't store a scalarfield without name."));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    // Nothing is left beside the target either.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("prefix.im7")});
}

// Whole-buffer files keep the fields in the plain or the packed section, plane-wise files in a
// section of plane records. Requests 5 and 14 fall back to 2, and 4098 becomes 1. Unlike the
// plane-wise mask records, which turn 19 into 1, these records keep 19.
TEST(StoreBufferLibFileMasks, TypedScalarRecordsNeverTakeALossyCode)
{
    struct Case
    {
        int requested;
        bool planeWise;
        int section;           // the section table entry of the records
        std::int32_t packType; // the pack type the records carry
    };
    const Case cases[] = {
        {0, false, TypedScalarsEntry, 0},         {1, false, PackedTypedScalarsEntry, 1},
        {2, false, PackedTypedScalarsEntry, 2},   {5, false, PackedTypedScalarsEntry, 2},
        {14, false, PackedTypedScalarsEntry, 2},  {19, false, PackedTypedScalarsEntry, 19},
        {20, false, PackedTypedScalarsEntry, 20}, {4098, false, PackedTypedScalarsEntry, 1},
        {0, true, TypedScalarPlanesEntry, 0},     {5, true, TypedScalarPlanesEntry, 2},
        {19, true, TypedScalarPlanesEntry, 19},   {20, true, TypedScalarPlanesEntry, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pack " << c.requested << ", plane-wise " << c.planeWise);
        const auto images = imagesWithFields(false);
        const Stored stored = storeObject(*images, targetPath(QStringLiteral("records.im7")), c.requested, c.planeWise);
        ASSERT_TRUE(stored.result.success) << stored.result.message.toStdString();
        const std::uint64_t at = entry(stored.bytes, c.section);
        ASSERT_NE(at, 0u);
        // FileReader works on a file, so the stored bytes are copied into a scratch file, which
        // must outlive the reader.
        TestSupport::ScratchFile copy(stored.bytes);
        IM7Container::FileReader reader(copy, "typed scalars");
        if (c.planeWise)
        {
            // Every plane record: name, scale, element code, pack type.
            reader.seek(at);
            const std::uint32_t names = reader.value<std::uint32_t>();
            ASSERT_EQ(names, 3u);
            // The section starts with the number of names, followed by 8-byte record positions
            // from offset 4. Three names in 3 frames of 2 planes make 18 records.
            for (std::uint32_t i = 0; i < names * 3 * 2; ++i)
            {
                reader.seek(u64(stored.bytes, at + 4 + std::uint64_t(i) * 8));
                EXPECT_EQ(IM7Container::TypedScalarPlaneHead::read(reader).packType, c.packType) << i;
            }
            continue;
        }
        reader.seek(at);
        ASSERT_EQ(reader.value<std::uint32_t>(), 3u);
        // The head is read only to move the reader past it: in the packed section the next four
        // bytes are the pack type. This checks the first of the three records.
        IM7Container::TypedScalarRecordHead::read(reader);
        // For the uncompressed section the expected pack type is not compared; the check is that
        // the packed section is absent.
        if (c.section == TypedScalarsEntry)
            EXPECT_EQ(entry(stored.bytes, PackedTypedScalarsEntry), 0u);
        else
            EXPECT_EQ(reader.value<std::int32_t>(), c.packType);
    }
}
