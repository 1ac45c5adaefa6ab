// The set layer's reader of IM7/VC7 files into data objects: which headers it accepts and
// refuses, the format codes, the packed blocks of every pack type, the data block turned
// into image, RGB image and vector buffers (byte-exact layouts built by hand and files
// written by ExportBuffer), the names of extra planes, the extra attributes of `load`, and
// files that are cut short or lie about their sizes.

#include "Core/Sets/DataObjectSerialization/BufferFileFormat.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Buffer2File.IM7/ScratchFile.h"

#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
using IM7Test::Bytes;
using SetApi::LoadBufferLibFile;

// ---- Files ----

QString fileOf(const Bytes& bytes, const QString& name = QStringLiteral("data.im7"))
{
    // The path is returned rather than an open reader, so a test can build several readers with
    // different flags on the same bytes, or build one inside a lambda that catches what the
    // constructor throws.
    const QString path = IM7Test::tempPath(name);
    IM7Test::writeFile(path, bytes);
    return path;
}

// One attribute item is the tag, the data length as a signed 32-bit number, then the data. The
// length counts the data alone, so an item without data, such as the end item, is just the tag and
// a 0.
std::string attributeItem(std::uint32_t tag, const std::string& data)
{
    return TestSupport::le(tag) + TestSupport::le(std::int32_t(data.size())) + data;
}

// Key and value share one data string and are parted by the first part's "=":
// textAttribute("Camera", "Left") stores "Camera=Left". There is no terminator, since the item's
// length says where the text ends.
std::string textAttribute(const std::string& key, const std::string& value)
{
    return attributeItem(IM7Container::TAG_TEXT, key + "=" + value);
}

//! A native file put together byte by byte: the header, the data block, the attribute
//! block and, with an offset table, the frame-size table behind the attributes.
struct HandFile
{
    // Tests may change any header field between construction and bytes(). The header can therefore
    // contradict the sections that follow, which is how the damaged files are made.
    IM7Container::Header header;
    // The block goes into the file exactly as given, directly behind the header. Nothing checks
    // its length against the sizes in the header.
    std::string data;
    // Holds the items without the closing one; bytes() appends the end item itself, so adding
    // TAG_END here would close the list twice.
    std::string attributes;
    // Three 32-bit values per frame: width, height and depth. Two frames of 3 × 2 × 1 and 2 × 1 ×
    // 1 are {3, 2, 1, 2, 1, 1}.
    std::string frameSizes;
    std::string typedScalars; //!< block A, behind the attributes (with an offset table)
    // Frame sizes and typed scalars are found only through the positions in this table. If it
    // stays false, bytes() still appends those sections, but no position in the file points to
    // them.
    bool offsetTable = false;

    // The format is signed because image formats other than 0 have negative codes, while the
    // vector formats run from 1 to 6.
    HandFile(std::int16_t format, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames)
    {
        header.bufferFormat = format;
        header.sizeX = width;
        header.sizeY = height;
        header.sizeZ = depth;
        header.frameCount = frames;
    }

    // Puts the sections together in file order: header, data, attributes, frame sizes, typed
    // scalars and, at the very end, the offset table. The table has to come last because it holds
    // the positions of the sections before it.
    Bytes bytes() const
    {
        // Works on a copy, so the flag set below does not stay in the member. A test can add data
        // to the same HandFile and call bytes() again, as the typed-scalar test does.
        IM7Container::Header head = header;
        // A test can also set the flag in the header itself and leave offsetTable false. The file
        // then announces a table that is not appended.
        if (offsetTable)
            head.headerFlags |= IM7Container::FlagOffsetTable;
        std::string out(IM7Container::Header::Size, '\0');
        head.encode(reinterpret_cast<unsigned char*>(out.data()));
        out += data;
        IM7Container::OffsetTable table;
        // Each position is the length of the output just before its section is appended; taken
        // afterwards, it would point behind the section. With a 256-byte header and four words of
        // data the attributes start at 256 + 8 = 264.
        table.attributes = out.size();
        out += attributes + attributeItem(IM7Container::TAG_END, "");
        // An empty section gets no position: its entry in the table keeps the value the table was
        // constructed with.
        if (!frameSizes.empty())
        {
            table.frameSizeTable = out.size();
            out += frameSizes;
        }
        if (!typedScalars.empty())
        {
            table.typedScalars = out.size();
            out += typedScalars;
        }
        if (offsetTable)
        {
            // The encoded table has a fixed size and ends the file. A test can therefore reach a
            // table field by counting back from the end of the bytes.
            std::string encoded(IM7Container::OffsetTable::Size, '\0');
            table.encode(reinterpret_cast<unsigned char*>(encoded.data()));
            out += encoded;
        }
        return Bytes(out.begin(), out.end());
    }
};

// Copies the values in the byte order of the machine. Calls with a braced list must name the type,
// since the element size decides the layout: four std::uint16_t values give 8 bytes.
template <typename T>
std::string valuesOf(const std::vector<T>& values)
{
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

//! An image file of unsigned 16-bit pixels written by ExportBuffer.
Bytes exportedWords(int packType = 0)
{
    // Width 3, height 2, depth 1 and two frames, which makes 12 words. The header tests patch
    // single fields of this otherwise valid file, so a refusal can be traced to the patched field.
    const auto buffer = IM7Test::makeImageBuffer(BufferApi::DT_WORD, 3, 2, 1, 2);
    return IM7Test::exportToBytes(buffer.get(), packType, false);
}

//! The RTE message of what the call throws; nothing when it throws nothing. Other
//! exceptions fail the test.
std::optional<QString> thrownBy(const std::function<void()>& call)
{
    // The result is optional so that "threw nothing" differs from an empty message. Compared with
    // an expected QString, an empty optional is unequal, so a call that fails to throw fails the
    // test as well.
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        // ADD_FAILURE does not end the test, so a value must still be returned. The text below
        // matches none of the expected messages, and the caller's comparison fails too.
        ADD_FAILURE() << "not an RTE exception: " << e.what();
        return QStringLiteral("other exception");
    }
    return std::nullopt;
}

// The cast checks the pixel type along with the kind of buffer: asking for unsigned short on a
// buffer of unsigned char fails the expectation. The returned reference points into the object and
// must not outlive it.
template <typename T>
const DataObjects::Image<T>& imageOf(const DataObjects::Variant& object, unsigned int frame, unsigned int z)
{
    const auto* buffer = dynamic_cast<const DataObjects::ImageBuffer<T>*>(&object);
    EXPECT_NE(buffer, nullptr);
    return buffer->getFrame(frame).getPlane(z);
}

// Declared here because the legacy test in the header section needs it, while the definition
// stands with the image tests further down.
template <typename T>
void expectPixelsOfBuffer(const DataObjects::Variant& object, const BufferApi::I_Buffer& source);

// Fixes the pixel type to 16-bit words, for the one test that runs before the template is defined.
void expectPixelsOfBufferWords(const DataObjects::Variant& object, const BufferApi::I_Buffer& source)
{
    expectPixelsOfBuffer<unsigned short>(object, source);
}

// ---- Header ----

struct HeaderCase
{
    const char* name;
    // Gets a freshly exported file and edits it in place; resizing is allowed too, as the 255-byte
    // case does.
    std::function<void(Bytes&)> change;
    // Passed on as the reader's second constructor argument. With it set, a version that would
    // otherwise be refused is accepted.
    bool legacyProfile;
    const char* error; // empty: accepted
};

// Writes the major number at byte 38 and the minor number at byte 40 of the header.
void setVersion(Bytes& bytes, int major, int minor)
{
    // The version words count only if the flag word at byte 28 announces them. The flag is OR-ed
    // in so that the other flags of the exported file survive.
    IM7Test::putU16(bytes, 28, static_cast<std::uint16_t>(IM7Test::u16At(bytes, 28) | IM7Container::FlagVersion));
    IM7Test::putU16(bytes, 38, static_cast<std::uint16_t>(major));
    IM7Test::putU16(bytes, 40, static_cast<std::uint16_t>(minor));
}

TEST(LoadBufferLibFileHeader, RecordsRefusalsAndClosesTheFile)
{
    // The version limit lies between 12.0 and 12.1, so the minor number counts and not just the
    // major one. The patched bytes are the sparse marker at 6, the width at 8, the depth at 16 and
    // the frame count at 20. 255 bytes is one byte less than the fixed header.
    const HeaderCase cases[] = {
        {"255 bytes", [](Bytes& b) { b.resize(255); }, false, "Invalid header."},
        {"version 12.0", [](Bytes& b) { setVersion(b, 12, 0); }, false, ""},
        {"version 12.1", [](Bytes& b) { setVersion(b, 12, 1); }, false,
         "File is stored in software version 12.1 and can't be read in this version."},
        {"version 13.0", [](Bytes& b) { setVersion(b, 13, 0); }, false,
         "File is stored in software version 13.0 and can't be read in this version."},
        {"version 12.1, legacy-profile flag", [](Bytes& b) { setVersion(b, 12, 1); }, true, ""},
        {"sparse marker", [](Bytes& b) { IM7Test::putU16(b, 6, 1); }, false,
         "Sparse buffers retired, please use Zentu 7!"},
        {"width 0", [](Bytes& b) { IM7Test::putU32(b, 8, 0); }, false, "Frame size invalid."},
        {"depth 0", [](Bytes& b) { IM7Test::putU32(b, 16, 0); }, false, "Frame size invalid."},
        {"frame count 0", [](Bytes& b) { IM7Test::putU32(b, 20, 0); }, false, "Frame size invalid."},
    };
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Exported anew for each case, since the change is made in place and would otherwise carry
        // over into the next one.
        Bytes bytes = exportedWords();
        c.change(bytes);
        // These refusals do not leave the constructor as exceptions. They are recorded, and the
        // caller has to ask isValid() and error().
        LoadBufferLibFile reader(fileOf(bytes), c.legacyProfile, true);
        EXPECT_EQ(reader.error(), QString::fromLatin1(c.error));
        // An empty expected message stands for an accepted file, so validity is read off the first
        // character of the message.
        EXPECT_EQ(reader.isValid(), *c.error == '\0');
        if (!reader.isValid())
        {
            // A refused reader can still be asked to load: it answers with a null pointer instead
            // of throwing.
            EXPECT_EQ(reader.load({}), nullptr);
        }
        else
        {
            EXPECT_NE(reader.load({}), nullptr);
        }
    }
}

TEST(LoadBufferLibFileHeader, MissingFileAndStoredVersion)
{
    // A file that can't be opened is treated like a refused header: a recorded message, an invalid
    // reader and a null object from load.
    LoadBufferLibFile missing(IM7Test::tempPath(QStringLiteral("none.im7")), false, true);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.error(), QStringLiteral("Can't open file."));
    EXPECT_EQ(missing.load({}), nullptr);

    Bytes bytes = exportedWords();
    setVersion(bytes, 12, 0);
    const QString path = fileOf(bytes);
    EXPECT_EQ(LoadBufferLibFile(path, false, true).bufferStructureInformation().softwareVersion, QVersionNumber(12, 0));
    // With the legacy-profile flag the stored version is not taken.
    EXPECT_TRUE(LoadBufferLibFile(path, true, true).bufferStructureInformation().softwareVersion.isNull());
    // 0.0 names no version, as the buffer-file import reads it.
    Bytes none = bytes;
    // The version flag stays set here, so the reader does see two version words. It is their value
    // 0.0 that leaves softwareVersion null.
    setVersion(none, 0, 0);
    {
        LoadBufferLibFile reader(fileOf(none), false, true);
        EXPECT_TRUE(reader.bufferStructureInformation().softwareVersion.isNull());
        // The version words are an attribute all the same.
        EXPECT_EQ(reader.attributes().globalAttributes.attributeValue("_Header_MinimalVersion").toString(),
                  QStringLiteral("0.0"));
    }

    // Masks stored plane by plane are masks too.
    auto masked = IM7Test::makeImageBuffer(BufferApi::DT_WORD, 3, 2, 1, 2);
    // Only the second of the two frames gets a mask, so hasMask must come out true even if just
    // one frame is masked.
    SampleBuffers::setMask(masked->GetFrame(1), 3);
    EXPECT_TRUE(LoadBufferLibFile(fileOf(IM7Test::exportToBytes(masked.get(), 2, true)), false, true)
                    .bufferStructureInformation()
                    .hasMask);
    // This path is read again after further files were written with the same name. The check
    // relies on tempPath giving each call a path of its own, otherwise it would meet the masked
    // file.
    EXPECT_FALSE(LoadBufferLibFile(path, false, true).bufferStructureInformation().hasMask);

    // Frame count 0: refused after the attributes were read; the buffer is neither kind.
    IM7Test::putU32(bytes, 20, 0);
    LoadBufferLibFile empty(fileOf(bytes), false, true);
    EXPECT_FALSE(empty.bufferStructureInformation().isImage);
    EXPECT_FALSE(empty.bufferStructureInformation().isVector);
}

TEST(LoadBufferLibFileHeader, ThrowsForUnknownFormatsAndDamagedFixedParts)
{
    // The sound file from which the cases start: 2 × 2 words in one plane and one frame, 8 bytes
    // of data. Each case copies it before changing it, so the cases stay independent of their
    // order.
    HandFile words(BufferApi::BUFFER_FORMAT_WORD, 2, 2, 1, 1);
    words.data = valuesOf<std::uint16_t>({1, 2, 3, 4});

    struct Case
    {
        const char* name;
        // The file is built when its case runs. Capturing by reference is fine because "words"
        // outlives the loop.
        std::function<Bytes()> file;
        const char* message;
    };
    const Case cases[] = {
        {"format code 7",
         [&] {
             HandFile f = words;
             // The vector codes end at 6, so 7 belongs neither to them nor to the negative image
             // codes.
             f.header.bufferFormat = 7;
             return f.bytes();
         },
         "Can't read this data format yet."},
        {"frame count 0 without offset table (the block is read to reach the attributes)",
         [&] {
             HandFile f = words;
             f.header.frameCount = 0;
             return f.bytes();
         },
         "Can't read buffer with empty size."},
        {"offset table announced in a file too short for it",
         [&] {
             HandFile f = words;
             // offsetTable stays false, so only the flag is written. Behind the 256-byte header
             // stand just 8 bytes of data and the end item, far less than the 256 bytes of a
             // table.
             f.header.headerFlags = IM7Container::FlagOffsetTable;
             return f.bytes();
         },
         "IM7 seems to contain an offset table but it can't be read."},
        {"data block cut short",
         [&] {
             HandFile f = words;
             f.data.resize(5);
             f.attributes.clear();
             Bytes b = f.bytes();
             // bytes() appends the end item even when there are no attributes. Cutting to 256 + 5
             // removes it, so the file really ends within the data block, 5 bytes into the 8 that
             // the header calls for.
             b.resize(256 + 5);
             return b;
         },
         "File corrupt: the frame sizes do not fit the file."},
        {"2^31 - 1 frames in a file with an offset table",
         [&] {
             HandFile f = words;
             f.offsetTable = true;
             // 2^31 − 1 frames of 8 bytes would need about 16 GiB, while the file holds 8 bytes of
             // data. The claim has to be refused by comparing sizes.
             f.header.frameCount = 0x7FFFFFFF;
             return f.bytes();
         },
         "File corrupt: the frame sizes do not fit the file."},
        {"frame-size table larger than a frame of the header",
         [&] {
             HandFile f = words;
             f.offsetTable = true;
             // The table gives the frame a height of 3 where the header says 2. The data block is
             // laid out by the header's sizes, so a larger frame would reach beyond its own share
             // of the block.
             f.frameSizes = valuesOf<std::uint32_t>({2, 3, 1});
             return f.bytes();
         },
         "File corrupt: the frame sizes do not fit the file."},
        {"frame-size table cut short by the offset table",
         [&] {
             HandFile f = words;
             f.header.frameCount = 1;
             f.offsetTable = true;
             // One frame needs three values, 12 bytes. Only 8 stand between the start of this
             // section and the offset table, so reading the depth would run into the table.
             f.frameSizes = valuesOf<std::uint32_t>({2, 2});
             return f.bytes();
         },
         "File corrupt with incomplete data"},
        {"frame-size table beyond the file",
         [&] {
             HandFile f = words;
             f.offsetTable = true;
             f.frameSizes = valuesOf<std::uint32_t>({2, 2, 1});
             Bytes b = f.bytes();
             // The offset table is the last 256 bytes of the file and keeps the 64-bit position of
             // the frame-size table at its byte 80. The new value points 100 bytes past the end of
             // the file.
             IM7Test::putU64(b, b.size() - 256 + 80, b.size() + 100);
             return b;
         },
         "File corrupt: a section position lies outside the file."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file is written outside the lambda, so that thrownBy sees only what the reader's
        // constructor throws.
        const QString path = fileOf(c.file());
        // Unlike the recorded refusals of the first test, these errors come out of the
        // constructor, so there is no reader left to ask for a message.
        EXPECT_EQ(thrownBy([&] { LoadBufferLibFile(path, false, true); }), QString::fromLatin1(c.message));
    }
}

TEST(LoadBufferLibFileHeader, RecordsTheErrorOfTheScalarInformation)
{
    // A typed-scalar record of 100 × 100 words whose data the file does not hold: the
    // damage is recorded with its own message, not as a lack of memory.
    HandFile f(BufferApi::BUFFER_FORMAT_WORD, 2, 1, 1, 1);
    f.data = valuesOf<std::uint16_t>({1, 2});
    f.offsetTable = true;
    IM7Container::TypedScalarRecordHead head;
    head.sizeX = head.sizeY = 100;
    head.sizeZ = head.frames = 1;
    head.frameBound = true;
    head.elementCode = BufferApi::BUFFER_FORMAT_WORD;
    head.name = "Height";
    // The block opens with a 32-bit 1 for its single record, and the record head is appended
    // behind it. The values of the record have to follow directly.
    f.typedScalars = TestSupport::i32(1);
    head.encode(f.typedScalars);
    // Here the head is followed at once by the offset table, so none of the record's values are
    // present. The error is recorded, not thrown.
    LoadBufferLibFile reader(fileOf(f.bytes()), false, true);
    EXPECT_FALSE(reader.isValid());
    EXPECT_EQ(reader.error(), QString::fromLatin1(IM7Container::SectionEnds));

    // The same record with its data is read.
    f.typedScalars += std::string(100 * 100 * 2, '\x01');
    LoadBufferLibFile whole(fileOf(f.bytes()), false, true);
    ASSERT_TRUE(whole.isValid()) << whole.error().toStdString();
    ASSERT_EQ(whole.bufferStructureInformation().scalarNames.size(), 1u);
    EXPECT_EQ(whole.bufferStructureInformation().scalarNames[0], QStringLiteral("Height"));
}

TEST(LoadBufferLibFileHeader, ReadsTheFrameSizeTable)
{
    HandFile f(BufferApi::BUFFER_FORMAT_WORD, 3, 2, 1, 2);
    // Twelve words: two frames of 3 × 2, as the header sizes say. The second frame keeps its whole
    // share of the block even though the table declares it smaller.
    f.data = valuesOf<std::uint16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    f.offsetTable = true;
    // The first frame has the header's size 3 × 2 × 1 and the second is 2 × 1 × 1. Sizes below
    // those of the header are allowed, whereas larger ones are refused as corrupt.
    f.frameSizes = valuesOf<std::uint32_t>({3, 2, 1, 2, 1, 1});
    LoadBufferLibFile reader(fileOf(f.bytes()), false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const auto& sizes = reader.bufferStructureInformation().frameSizes;
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].width, 3u);
    EXPECT_EQ(sizes[0].height, 2u);
    EXPECT_EQ(sizes[1].width, 2u);
    EXPECT_EQ(sizes[1].height, 1u);
    EXPECT_EQ(sizes[1].depth, 1u);
}

TEST(LoadBufferLibFileHeader, LegacyFilesAreDescribedAndLoadedByTheBufferImport)
{
    // A legacy header keeps its sizes and kind elsewhere than a native one: the
    // description comes from the buffer-file import, and so does the data.
    const auto images = IM7Test::makeImageBuffer(BufferApi::DT_WORD, 5, 3, 1, 2, 4);
    // The ".img" extension is given to the export as well as to the file read back, so that both
    // sides work with a legacy file.
    const Bytes imageFile = IM7Test::exportToBytes(images.get(), 0, false, QStringLiteral("old.img"));
    // Makes sure that the export really produced a legacy header, with a first word of 2 or more.
    // Without this check the test could pass on a native file and say nothing about the import.
    ASSERT_GE(IM7Test::u16At(imageFile, 0), 2u);
    {
        LoadBufferLibFile reader(fileOf(imageFile, QStringLiteral("old.img")), false, true);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
        EXPECT_EQ(structure.frameCount, 2u);
        EXPECT_EQ(structure.width, 5u);
        EXPECT_EQ(structure.height, 3u);
        EXPECT_EQ(structure.depth, 1u);
        EXPECT_TRUE(structure.isImage);
        // The data comes as a whole from the buffer import, so single planes can't be fetched even
        // though this is an image file.
        EXPECT_FALSE(structure.planeAddressable);
        const auto object = reader.load({});
        ASSERT_NE(object, nullptr);
        expectPixelsOfBufferWords(*object, *images);
    }

    // Three components, one choice, two frames and a grid of 8; the expectations below read these
    // values back.
    const auto vectors = SampleBuffers::makeVectors(true, 1, false, 2, 8, false);
    LoadBufferLibFile reader(
        fileOf(IM7Test::exportToBytes(vectors.get(), 0, false, QStringLiteral("old.vec")), QStringLiteral("old.vec")),
        false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    EXPECT_TRUE(reader.bufferStructureInformation().isVector);
    EXPECT_TRUE(reader.bufferStructureInformation().is3Component);
    EXPECT_EQ(reader.bufferStructureInformation().dataType, BufferApi::DT_FLOAT);
    EXPECT_EQ(reader.bufferStructureInformation().gridX, 8u);
    const auto object = reader.load({});
    // The cast gives null for a null object as well, so the single assertion covers both a failed
    // load and a wrong kind of buffer.
    const auto* loaded = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getFrameCount(), 2u);

    // The word at offset 4 is mapped as a format code for legacy files too.
    Bytes bad = imageFile;
    // Only this word is changed. The first word still marks the file as legacy, so the exception
    // shows that the code is checked on that path too.
    IM7Test::putU16(bad, 4, 7);
    const QString badPath = fileOf(bad, QStringLiteral("bad.img"));
    EXPECT_EQ(thrownBy([&] { LoadBufferLibFile(badPath, false, true); }),
              QStringLiteral("Can't read this data format yet."));
}

// ---- Format codes ----

TEST(LoadBufferLibFileFormat, FormatCodesGiveTypeSizeAndKind)
{
    struct Case
    {
        int code;
        BufferApi::E_DataType type;
        // For vector formats the size covers all floats of a point: code 1 has 9 planes, so 9 × 4
        // = 36 bytes, and code 5 has 14, so 56 bytes.
        unsigned long size;
        bool vector;
    };
    // clang-format off
    const Case cases[] = {
        {0, BufferApi::DT_WORD, 2, false},   {-4, BufferApi::DT_WORD, 2, false},  {-10, BufferApi::DT_WORD, 2, false},
        {-2, BufferApi::DT_BYTE, 1, false},  {-3, BufferApi::DT_FLOAT, 4, false}, {-20, BufferApi::DT_FLOAT, 4, false},
        {-5, BufferApi::DT_DOUBLE, 8, false}, {-11, BufferApi::DT_RGB, 4, false}, {-21, BufferApi::DT_INT32, 4, false},
        {1, BufferApi::DT_FLOAT, 36, true},  {2, BufferApi::DT_FLOAT, 8, true},   {3, BufferApi::DT_FLOAT, 40, true},
        {4, BufferApi::DT_FLOAT, 12, true},  {5, BufferApi::DT_FLOAT, 56, true},  {6, BufferApi::DT_FLOAT, 52, true},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Both outputs start with values that no case expects, so a function that left one of them
        // untouched would be noticed.
        BufferApi::E_DataType type = BufferApi::DT_UNKNOWN;
        unsigned long size = 99;
        // The return value tells vector formats from image formats; type and size come back
        // through the two reference arguments.
        EXPECT_EQ(PrivateBufferIM7::GetDataTypeAndPixelSize(BufferApi::BufferFormat_t(c.code), type, size), c.vector);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
    }
    // One code past the last vector format, two gaps among the negative image codes, and one far
    // outside.
    for (const int code : {7, -1, -6, 100})
    {
        BufferApi::E_DataType type = BufferApi::DT_UNKNOWN;
        unsigned long size = 99;
        EXPECT_EQ(
            thrownBy([&] { PrivateBufferIM7::GetDataTypeAndPixelSize(BufferApi::BufferFormat_t(code), type, size); }),
            QStringLiteral("Can't read this data format yet."))
            << code;
        // The size is set to 0 before the exception leaves the function, so a caller that catches
        // it doesn't go on with the old 99.
        EXPECT_EQ(size, 0u) << code;
    }
}

TEST(LoadBufferLibFileFormat, RowIndexIsCountedIn64Bits)
{
    // Row 1 of plane 2 of volume 1 of frame 3: 1 + 2 × 4 + 1 × 4 × 5 + 3 × 4 × 5 × (2 + 1).
    EXPECT_EQ(PrivateBufferIM7::GetRowIndex(1, 2, 3, 1, 4, 5, 2, 1), 209);
    // 2000 frames of 50 planes of 50000 rows lie beyond 32 bits.
    EXPECT_EQ(PrivateBufferIM7::GetRowIndex(0, 0, 2000, 0, 50000, 50, 1, 0), 5000000000LL);
}

TEST(LoadBufferLibFileFormat, StructureOfBytesAndTwoComponentVectors)
{
    const auto bytes = IM7Test::makeImageBuffer(BufferApi::DT_BYTE, 4, 3, 1, 1);
    const QString path = fileOf(IM7Test::exportToBytes(bytes.get(), 0, false));
    {
        LoadBufferLibFile reader(path, false, true);
        // With the third constructor argument set, the description already names the type that
        // load will deliver, words, and not the bytes stored in the file.
        EXPECT_EQ(reader.bufferStructureInformation().dataType, BufferApi::DT_WORD);
        EXPECT_TRUE(reader.bufferStructureInformation().isImage);
        EXPECT_TRUE(reader.bufferStructureInformation().planeAddressable);
    }
    {
        // The same file without the conversion: the description names the stored type.
        LoadBufferLibFile reader(path, false, false);
        EXPECT_EQ(reader.bufferStructureInformation().dataType, BufferApi::DT_BYTE);
    }

    const auto vectors = SampleBuffers::makeVectors(false, 1, false, 1, 8, false);
    LoadBufferLibFile reader(
        fileOf(IM7Test::exportToBytes(vectors.get(), 0, false, QStringLiteral("v.vc7")), QStringLiteral("v.vc7")),
        false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
    EXPECT_TRUE(structure.isVector);
    EXPECT_FALSE(structure.isImage);
    EXPECT_FALSE(structure.is3Component);
    EXPECT_FALSE(structure.planeAddressable);
    EXPECT_EQ(structure.dataType, BufferApi::DT_FLOAT);
    EXPECT_FALSE(reader.attributes().globalAttributes.contains("_Header_FrameTable"));

    // Every file stored plane-wise is marked so, vector files too; only image files can be
    // read plane by plane.
    LoadBufferLibFile planes(
        fileOf(IM7Test::exportToBytes(vectors.get(), 0, true, QStringLiteral("p.vc7")), QStringLiteral("p.vc7")), false,
        true);
    EXPECT_EQ(planes.attributes().globalAttributes.attributeValue("_Header_FrameTable").toString(),
              QStringLiteral("1"));
    EXPECT_FALSE(planes.bufferStructureInformation().planeAddressable);
}

// ---- Packed blocks ----

std::string packed(const std::string& data, int packType, int columns, bool leadIn)
{
    // Packs the data with the container's own writer and returns the bytes of the block. The block
    // tests thus check reader against writer, apart from the variants they put together by hand.
    TestSupport::ScratchFile scratch;
    IM7Container::FileWriter writer(scratch.get());
    // writeBlock reports success as 0. The check does not stop the helper, so after a failure the
    // caller still gets whatever bytes were written.
    EXPECT_EQ(IM7Container::writeBlock(writer, data.data(), data.size(), packType, unsigned(columns), leadIn, false),
              0);
    return scratch.contents();
}

TEST(LoadBufferLibFileBlocks, ReadsEveryPackTypeAndStopsBehindTheBlock)
{
    // 8 × 4 words whose values the fixed-bit codecs keep: multiples of 4 below 1024.
    std::vector<std::uint16_t> words(32);
    // 37 and 256 have no common factor, so all 32 words differ and a swapped pair would be
    // noticed. Word 1 is 37 × 4 = 148, word 7 is (259 mod 256) × 4 = 12, and the largest possible
    // value is 255 × 4 = 1020.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>((i * 37 % 256) * 4);
    const std::string data = valuesOf(words);
    const std::string zlib = packed(data, 2, 8, false);
    // The written block starts with a 32-bit length. Here it is replaced by a 0, which announces a
    // 64-bit length, and the compressed bytes follow unchanged; the length leaves out the 4 bytes
    // it replaces.
    const std::string zlib64 =
        TestSupport::le(std::uint32_t(0)) + TestSupport::le(std::uint64_t(zlib.size() - 4)) + zlib.substr(4);
    const std::string imx = packed(data, 1, 8, false);

    struct Case
    {
        const char* name;
        int packType;
        std::string block;
        // Passed on to ReadCompressedData. When true, an IMX block may be preceded by a prefix
        // that has to be skipped: 2 + 12 = 14 bytes in the case below. The IMX blocks without a
        // prefix are read with false.
        bool skipPrefix;
        int shift = 0; // the fixed-bit codecs keep the bits from bit 2 on
    };
    const Case cases[] = {
        {"unpacked", 0, data, true},
        {"zlib, 32-bit length", 2, zlib, true},
        {"zlib, 64-bit length after a 32-bit 0", 2, zlib64, true},
        {"LZ4", 20, packed(data, 20, 8, false), true},
        {"IMX, prefix 3 and 4: 12 bytes skipped", 1, std::string("\x03\x04", 2) + std::string(12, '\xEE') + imx, true},
        {"IMX without prefix", 1, imx, false},
        {"parallel IMX without prefix", 19, packed(data, 19, 8, false), false},
        {"8 of 16 bits (pack type 7)", 7, packed(data, 7, 8, false), true, 2},
        {"12 of 16 bits (pack type 12)", 12, packed(data, 12, 8, false), true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The four letters stand where the next section of a file would begin. They show whether
        // the reader took more or fewer bytes than the block has.
        TestSupport::ScratchFile file(c.block + "MARK");
        IM7Container::FileReader reader(file.get());
        // Filled with 0xFFFF, which no expected word can be, so a word the reader left out shows
        // up as a difference.
        std::vector<std::uint16_t> read(words.size(), 0xFFFF);
        // The size passed is that of the unpacked data, 64 bytes, and 8 is the number of words in
        // a row. The packed length is not passed, so the reader has to find the end of the block
        // itself.
        PrivateBufferIM7::ReadCompressedData(reader, read.data(), data.size(), BufferApi::BufferPackType_t(c.packType),
                                             8, c.skipPrefix);
        // For the fixed-bit codecs the reader delivers the word without its two lowest bits: 148
        // comes back as 37. As the words are multiples of 4, nothing else is lost.
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(read[i], words[i] >> c.shift) << i;
        // The position must be exactly behind the block, because in a file without an offset table
        // the attributes are read from there.
        EXPECT_EQ(reader.position(), c.block.size());
        char mark[4];
        reader.read(mark, 4);
        EXPECT_EQ(std::string(mark, 4), "MARK");
    }

    // The fixed-bit blocks are as long as the codec's limit: one byte per word with 8 bits,
    // one and a half with 12.
    EXPECT_EQ(packed(data, 7, 8, false).size(), words.size());
    EXPECT_EQ(packed(data, 12, 8, false).size(), words.size() * 3 / 2);
    // "Columns" is the row width, "Rows" the 16-bit rows of the block.
    const IM7Container::BlockShape shape = IM7Container::blockShape(614400, 640, false);
    EXPECT_EQ(shape.columns, 640);
    EXPECT_EQ(shape.rows, 480);
}

TEST(LoadBufferLibFileBlocks, RefusesUnknownPackTypesAndBlocksTheFileDoesNotHold)
{
    const std::string data(64, '\x11');
    // A sound zlib block, from which the case below cuts the last 3 bytes. Its length field still
    // states the old length.
    const std::string zlib = packed(data, 2, 8, false);
    struct Case
    {
        const char* name;
        int packType;
        std::string block;
        const char* message;
        // Unknown pack types have to be refused before the file is touched. The other cases fail
        // while reading, and where they leave the position is not checked.
        bool readsNothing;
    };
    const Case cases[] = {
        {"pack type 21", 21, data, "Can't decompress this format yet.", true},
        {"pack type -1", -1, data, "Can't decompress this format yet.", true},
        {"unpacked, 10 bytes short", 0, data.substr(10), "File corrupt with incomplete data", false},
        {"zlib, stored length beyond the file", 2, zlib.substr(0, zlib.size() - 3), "File corrupt with incomplete data",
         false},
        {"LZ4, length field cut", 20, std::string("\x05\x00\x00", 3), "File corrupt with incomplete data", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchFile file(c.block);
        IM7Container::FileReader reader(file.get());
        // As large as the unpacked data, so the failures come from the block and not from a target
        // that is too small.
        std::vector<char> target(data.size());
        EXPECT_EQ(thrownBy([&] {
                      PrivateBufferIM7::ReadCompressedData(reader, target.data(), target.size(),
                                                           BufferApi::BufferPackType_t(c.packType), 8, true);
                  }),
                  QString::fromLatin1(c.message));
        if (c.readsNothing)
        {
            EXPECT_EQ(reader.position(), 0u);
        }
    }
}

// ---- Image buffers ----

template <typename T>
void expectPixelsOfBuffer(const DataObjects::Variant& object, const BufferApi::I_Buffer& source)
{
    for (unsigned int f = 0; f < source.GetFrameCount(); ++f)
        for (unsigned int z = 0; z < source.GetFrame(f)->GetSizeZ(); ++z)
        {
            // The pixel type is part of the lookup, so a buffer of the wrong type fails here
            // before any value is compared.
            const DataObjects::Image<T>& image = imageOf<T>(object, f, z);
            const Bytes expected = IM7Test::planeBytes(source, f, z);
            // Guards the copy loop below, which writes width × height × sizeof(T) bytes into a
            // vector of the expected size. It also requires the source plane to have no gaps
            // between its rows.
            ASSERT_EQ(expected.size(), std::size_t(image.GetWidth()) * image.GetHeight() * sizeof(T));
            Bytes actual(expected.size());
            for (unsigned int y = 0; y < image.GetHeight(); ++y)
                for (unsigned int x = 0; x < image.GetWidth(); ++x)
                {
                    const T value = image.GetPixel(x, y);
                    // Pixels are copied back as raw bytes, row by row, and compared as such.
                    // Floating-point values must therefore match bit for bit, which a comparison
                    // of values would not ensure.
                    std::memcpy(actual.data() + (std::size_t(y) * image.GetWidth() + x) * sizeof(T), &value, sizeof(T));
                }
            EXPECT_EQ(actual, expected) << "frame " << f << " plane " << z;
        }
}

TEST(LoadBufferLibFileImages, LoadsWhatExportBufferWrote)
{
    struct Case
    {
        BufferApi::E_DataType type;
        int packType;
    };
    // clang-format off
    const Case cases[] = {
        {BufferApi::DT_WORD, 0}, {BufferApi::DT_WORD, 1}, {BufferApi::DT_WORD, 2}, {BufferApi::DT_WORD, 19},
        {BufferApi::DT_WORD, 20}, {BufferApi::DT_BYTE, 0}, {BufferApi::DT_BYTE, 2}, {BufferApi::DT_FLOAT, 0},
        {BufferApi::DT_FLOAT, 20}, {BufferApi::DT_DOUBLE, 2}, {BufferApi::DT_INT32, 0}, {BufferApi::DT_INT32, 20},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", pack type " << c.packType);
        // Width, height, depth and frame count all differ (7, 5, 2, 3), so mixing up two of them
        // can't go unnoticed.
        const auto source = IM7Test::makeImageBuffer(c.type, 7, 5, 2, 3, 11);
        // The last argument is false so that the byte cases keep their type; with true they would
        // arrive as words and the lookup for unsigned char would fail.
        LoadBufferLibFile reader(fileOf(IM7Test::exportToBytes(source.get(), c.packType, false)), false, false);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const auto object = reader.load({});
        ASSERT_NE(object, nullptr);
        // Turns the type known at run time into the template argument of the comparison.
        switch (c.type)
        {
        case BufferApi::DT_WORD:
            expectPixelsOfBuffer<unsigned short>(*object, *source);
            break;
        case BufferApi::DT_BYTE:
            expectPixelsOfBuffer<unsigned char>(*object, *source);
            break;
        case BufferApi::DT_FLOAT:
            expectPixelsOfBuffer<float>(*object, *source);
            break;
        case BufferApi::DT_DOUBLE:
            expectPixelsOfBuffer<double>(*object, *source);
            break;
        // Stands for DT_INT32, the only type left in the table. A case with a further type needs
        // its own branch, or it would be looked up as int.
        default:
            expectPixelsOfBuffer<int>(*object, *source);
            break;
        }
        // A reader loads as often as it is asked.
        EXPECT_NE(reader.load({}), nullptr);
    }
}

TEST(LoadBufferLibFileImages, PlanesOfABlockUnpackedWholeShareItsMemory)
{
    // An LZ4 block is unpacked in one piece: the images take their parts of it instead of
    // copies, and the block lives until the last of them is gone.
    const auto source = IM7Test::makeImageBuffer(BufferApi::DT_WORD, 7, 5, 2, 3, 11);
    // Declared outside the block so that it outlives the reader. The pixels are read afterwards
    // and so must not belong to the reader or its open file.
    std::unique_ptr<DataObjects::Variant> object;
    {
        LoadBufferLibFile reader(fileOf(IM7Test::exportToBytes(source.get(), 20, false)), false, false);
        object = reader.load({});
    }
    auto* buffer = dynamic_cast<DataObjects::ImageBuffer<unsigned short>*>(object.get());
    ASSERT_NE(buffer, nullptr);
    const unsigned short* first = imageOf<unsigned short>(*object, 0, 0).GetImageData().GetRawPointer();
    for (unsigned int f = 0; f < 3; ++f)
        for (unsigned int z = 0; z < 2; ++z)
            EXPECT_EQ(imageOf<unsigned short>(*object, f, z).GetImageData().GetRawPointer(), first + (f * 2 + z) * 35)
                << f << " " << z;

    // A file without masks gives images whose all-valid masks are made on first use.
    DataObjects::Image<unsigned short>& plane = buffer->getFrame(0).getPlane(1);
    // Has to be asked before GetMask, since that call is what creates the mask.
    EXPECT_FALSE(plane.IsMaskSpawned());
    const bool* mask = plane.GetMask().GetRawPointer();
    EXPECT_TRUE(plane.IsMaskSpawned());
    EXPECT_TRUE(std::all_of(mask, mask + 35, [](bool valid) { return valid; }));

    // One plane kept alone keeps its pixels; writing to it changes no other plane.
    DataObjects::Image<unsigned short> kept(imageOf<unsigned short>(*object, 2, 1));
    auto moved = std::make_unique<DataObjects::Image<unsigned short>>(std::move(buffer->getFrame(1).getPlane(0)));
    // Destroys the buffer and the images still in it. From here on "buffer", "plane", "first" and
    // "mask" must not be used; only "kept" and "moved" remain.
    object.reset();
    const Bytes expected = IM7Test::planeBytes(*source, 1, 0);
    for (unsigned int i = 0; i < 35; ++i)
    {
        unsigned short value = 0;
        // Two bytes per pixel, in rows of 7: pixel 9 is x = 2, y = 1 and comes from bytes 18 and
        // 19.
        std::memcpy(&value, expected.data() + i * 2, 2);
        EXPECT_EQ(moved->GetPixel(i % 7, i / 7), value) << i;
    }
    // Written after the comparison above, so the new value does not disturb it. The other plane
    // must not show the 4321.
    moved->SetPixel(0, 0, 4321);
    EXPECT_NE(kept.GetPixel(0, 0), 4321);
    moved.reset();
    EXPECT_EQ(kept.GetWidth(), 7u);
}

TEST(LoadBufferLibFileImages, BytesArriveAsWordsWithTheFlag)
{
    const auto source = IM7Test::makeImageBuffer(BufferApi::DT_BYTE, 6, 4, 1, 2, 5);
    const QString path = fileOf(IM7Test::exportToBytes(source.get(), 2, false));
    // The reader is a temporary that is gone at the end of this statement, while the object it
    // returned stays usable.
    const auto words = LoadBufferLibFile(path, false, true).load({});
    ASSERT_NE(dynamic_cast<DataObjects::ImageBuffer<unsigned short>*>(words.get()), nullptr);
    for (unsigned int f = 0; f < 2; ++f)
    {
        const Bytes expected = IM7Test::planeBytes(*source, f, 0);
        const DataObjects::Image<unsigned short>& image = imageOf<unsigned short>(*words, f, 0);
        for (unsigned int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(image.GetPixel(i % 6, i / 6), expected[i]) << f << " " << i;
    }
    EXPECT_NE(
        dynamic_cast<DataObjects::ImageBuffer<unsigned char>*>(LoadBufferLibFile(path, false, false).load({}).get()),
        nullptr);
}

TEST(LoadBufferLibFileImages, BlockLayoutWithExtraPlanes)
{
    // 2 × 1 bytes, depth 2, 2 frames, 2 extra planes: per frame the pixel volume, then the
    // volumes of extra planes 0 and 1, each of two planes. Every byte is its block offset.
    const unsigned int w = 2, h = 1, d = 2, frames = 2;
    // 2 × 1 × 2 × 2 = 8 pixels, times 3 because each frame holds the pixel volume and two extra
    // volumes. These 24 offsets fit into a byte without repeating.
    std::vector<unsigned char> block(w * h * d * frames * 3);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    // "true" asks for words instead of bytes, and the final 2 is the number of extra planes.
    const auto object =
        PrivateBufferIM7::CreateAndFillImageBuffer(block.data(), w, h, d, frames, BufferApi::DT_BYTE, true, 1, 1, 2);
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < d; ++z)
        {
            SCOPED_TRACE(testing::Message() << "frame " << f << " plane " << z);
            const auto& image = imageOf<unsigned short>(*object, f, z);
            // A frame takes 3 × 2 × 2 = 12 bytes, so the pixels of frame 1, plane 1 start at 12 +
            // 2 = 14.
            const unsigned int start = f * 3 * d * w + z * w;
            EXPECT_EQ(image.GetPixel(0, 0), start);
            EXPECT_EQ(image.GetPixel(1, 0), start + 1);
            // The extra planes stay bytes when the pixels become words.
            for (unsigned int i = 0; i < 2; ++i)
            {
                // No names are given here, so the extra planes are found under their index, "0"
                // and "1".
                const auto field =
                    image.GetScalarFields().GetT<unsigned char>(QString::number(i)); // throws for another type
                // Extra volumes come behind the pixel volume of the same frame. Extra plane 1 of
                // frame 1, plane 1 starts at 12 + 2 × 4 + 2 = 22, the last two bytes of the block.
                const unsigned int extra = f * 3 * d * w + (1 + i) * d * w + z * w;
                EXPECT_EQ(field->GetPixel(0, 0), extra);
                EXPECT_EQ(field->GetPixel(1, 0), extra + 1);
            }
        }

    EXPECT_EQ(thrownBy([&] {
                  PrivateBufferIM7::CreateAndFillImageBuffer(block.data(), 1, 1, 1, 1, BufferApi::DT_UNKNOWN, false, 1,
                                                             1, 0);
              }),
              QStringLiteral("Data type not supported yet."));
}

TEST(LoadBufferLibFileImages, RgbImagesAndTheirLimits)
{
    const auto source = IM7Test::makeImageBuffer(BufferApi::DT_RGB, 4, 3, 1, 2, 9);
    const auto object = LoadBufferLibFile(fileOf(IM7Test::exportToBytes(source.get(), 2, false)), false, true).load({});
    const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(object.get());
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        const Bytes bytes = IM7Test::planeBytes(*source, f, 0);
        for (unsigned int i = 0; i < 12; ++i)
            EXPECT_EQ(rgb->getFrame(f).GetPixel(i % 4, i / 4), DataObjects::Rgb16(IM7Test::u32At(bytes, 4 * i)))
                << f << " " << i;
    }

    // Stored plane-wise, the same RGB image buffer.
    const auto planes = LoadBufferLibFile(fileOf(IM7Test::exportToBytes(source.get(), 2, true)), false, true).load({});
    const auto* rgbPlanes = dynamic_cast<const DataObjects::RGBImageBuffer*>(planes.get());
    ASSERT_NE(rgbPlanes, nullptr);
    ASSERT_EQ(rgbPlanes->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        EXPECT_EQ(rgbPlanes->getFrame(f).GetPixels(), rgb->getFrame(f).GetPixels()) << f;

    const auto deep = IM7Test::makeImageBuffer(BufferApi::DT_RGB, 4, 3, 2, 1, 9);
    LoadBufferLibFile reader(fileOf(IM7Test::exportToBytes(deep.get(), 0, false)), false, true);
    // The header of a deep RGB file is accepted. The refusal comes only from load, so a valid
    // reader does not promise that loading succeeds.
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    EXPECT_FALSE(reader.bufferStructureInformation().planeAddressable);
    // Caught by hand because the class of the exception is checked as well, and thrownBy passes on
    // only the message.
    try
    {
        reader.load({});
        ADD_FAILURE() << "an RGB file of depth 2 was loaded";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Can't read multi plane RGB images into DataObjects yet."));
    }

    // Two pixels plus one extra plane of two values. The memory suffices for the request, so the
    // exception is about RGB as the type of an extra plane.
    std::vector<unsigned int> pixels(4, 0x00102030u);
    EXPECT_EQ(thrownBy([&] {
                  PrivateBufferIM7::CreateAndFillImageBuffer(pixels.data(), 2, 1, 1, 1, BufferApi::DT_RGB, false, 4, 1,
                                                             1);
              }),
              QStringLiteral("Unsupported scalar data type"));
}

TEST(LoadBufferLibFileImages, LoadDataObjectFromFileGivesOnlyTheTypeAsked)
{
    const auto source = IM7Test::makeImageBuffer(BufferApi::DT_WORD, 3, 2, 1, 1);
    const QString path = fileOf(IM7Test::exportToBytes(source.get(), 0, false));
    // Asking for the wrong type gives a null pointer and no exception. The caller can't tell it
    // from a file that could not be opened, which the last check shows to give null too.
    EXPECT_EQ(SetApi::loadDataObjectFromFile<DataObjects::VectorBuffer>(path), nullptr);
    EXPECT_EQ(SetApi::loadDataObjectFromFile<DataObjects::RGBImageBuffer>(path), nullptr);
    // ImageBufferVariant covers image buffers of any pixel type, so the caller doesn't need to
    // know that the file holds words.
    const auto images = SetApi::loadDataObjectFromFile<DataObjects::ImageBufferVariant>(path);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->getFrameCount(), 1u);
    EXPECT_EQ(SetApi::loadDataObjectFromFile<DataObjects::ImageBufferVariant>(IM7Test::tempPath("none.im7")), nullptr);
}

TEST(LoadBufferLibFileImages, NamesExtraPlanesAndAddsTheMapEntries)
{
    // Two extra planes of unsigned 16-bit values, named by the attribute of index 0 only.
    HandFile f(BufferApi::BUFFER_FORMAT_WORD, 2, 1, 1, 1);
    f.header.extraPlaneCount = 2;
    // Two pixels, 10 and 11, then two values for each extra plane: 20 and 21, then 30 and 31. The
    // tens digit tells the planes apart.
    f.data = valuesOf<std::uint16_t>({10, 11, 20, 21, 30, 31});
    // The number at the end of the key is the index of the extra plane. The lines of the scale are
    // factor, offset, unit in brackets and description, so the unit is read back without its
    // brackets.
    f.attributes = textAttribute("ComponentName0", "Height") + textAttribute("ComponentScale0", "2\n1\n[mm]\nheight") +
                   textAttribute("Camera", "Left");
    LoadBufferLibFile reader(fileOf(f.bytes()), false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    // One entry repeats a key of the file and one is new. The map wins over the file's value, and
    // it goes into the loaded object only.
    const auto object = reader.load({{"Camera", QStringLiteral("Right")}, {"Added", QStringLiteral("yes")}});
    const auto& image = imageOf<unsigned short>(*object, 0, 0);
    EXPECT_EQ(image.GetPixel(1, 0), 11);
    const DataObjects::ScalarFields& fields = image.GetScalarFields();
    EXPECT_EQ(fields.GetNames().size(), 2);
    const auto height = fields.GetT<unsigned short>(QStringLiteral("Height"));
    EXPECT_EQ(height->GetPixel(0, 0), 20);
    EXPECT_EQ(height->GetScaleI().getFactor(), 2.0);
    EXPECT_EQ(height->GetScaleI().getOffset(), 1.0);
    EXPECT_EQ(height->GetScaleI().getUnit(), QStringLiteral("mm"));
    // There is no ComponentName1, so the second plane keeps its index as its name. A name for one
    // plane does not shift the other.
    EXPECT_EQ(fields.GetT<unsigned short>(QStringLiteral("1"))->GetPixel(1, 0), 31);

    const auto* buffer = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
    EXPECT_EQ(buffer->GetGlobalAttributes().attributeValue("Camera").toString(), QStringLiteral("Right"));
    EXPECT_EQ(buffer->GetGlobalAttributes().attributeValue("Added").toString(), QStringLiteral("yes"));
    // The reader's own attributes keep the file's value.
    EXPECT_EQ(reader.attributes().globalAttributes.attributeValue("Camera").toString(), QStringLiteral("Left"));
}

// ---- Vector buffers ----

struct VectorFormat
{
    int code;
    // Counts the choice-code plane, the vector components and the peak ratio: four choices of two
    // components make 1 + 4 × 2 = 9 planes, and four of three components with peak ratio make 1 +
    // 4 × 3 + 1 = 14.
    int planes;
    bool three;
    // Four choices per point, with a plane of choice codes in front of the components. Without it
    // a point has one vector and no code.
    bool four;
    // The peak ratio is the last plane of the format, in front of any extra planes.
    bool peak;
};

// clang-format off
const VectorFormat vectorFormats[] = {
    {1, 9, false, true, false}, {2, 2, false, false, false}, {3, 10, false, true, true},
    {4, 3, true, false, false}, {5, 14, true, true, true},   {6, 13, true, true, false},
};
// clang-format on

TEST(LoadBufferLibFileVectors, BlockLayoutOfEveryFormat)
{
    // 3 × 2 points, one plane, one frame, one extra plane. The value of plane p at point
    // i is 100 p + i + 1; the choice-code plane holds the codes below; with one choice
    // point 5 is the null vector.
    const unsigned int w = 3, h = 2, points = w * h;
    const float codes[points] = {0.0f, 2.0f, 5.0f, 6.0f, 1.0f, 4.5f};
    for (const VectorFormat& format : vectorFormats)
        for (const bool allEnabled : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "format " << format.code << (allEnabled ? ", all enabled" : ""));
            // One extra plane is added behind the planes of the format, to show that it is found
            // at index format.planes.
            const int planes = format.planes + 1;
            std::vector<float> block(std::size_t(planes) * points);
            for (int p = 0; p < planes; ++p)
                for (unsigned int i = 0; i < points; ++i)
                    block[p * points + i] = format.four && p == 0 ? codes[i] : float(100 * p + i + 1);
            // Formats without codes mark a disabled point by a null vector. The loop leaves out
            // the extra plane, because the vector alone decides.
            if (!format.four)
                for (int p = 0; p < format.planes; ++p)
                    block[p * points + 5] = 0.0f;
            const auto buffer =
                PrivateBufferIM7::CreateAndFillVectorBuffer(block.data(), w, h, 1, 1, 8, 8, 8, 4, format.planes, 1,
                                                            format.three, format.four, format.peak, allEnabled);
            const DataObjects::VectorField& field = buffer->getFrame(0).getPlane(0);
            const int components = format.three ? 3 : 2;
            const int first = format.four ? 1 : 0;
            for (unsigned int i = 0; i < points; ++i)
            {
                const unsigned int x = i % w, y = i / w;
                for (unsigned int k = 0; k < (format.four ? 4u : 1u); ++k)
                {
                    const auto vector = field.GetVectorAtChoice(x, y, k);
                    // Plane of the first component. In format 5, choice 2 starts at plane 2 × 3 +
                    // 1 = 7, so x, y and z are planes 7, 8 and 9, each "points" values apart.
                    const float* u = &block[(k * components + first) * points + i];
                    EXPECT_EQ(vector.x, u[0]) << i << " choice " << k;
                    EXPECT_EQ(vector.y, u[points]) << i << " choice " << k;
                    EXPECT_EQ(vector.z, format.three ? u[2 * points] : 0.0f) << i << " choice " << k;
                }
                if (format.four)
                {
                    // Codes: 0 disabled choice 0; 2 choice 1; 5 choice 3 flag 1; 6 choice 3 flag 2;
                    // 1 choice 0; 4.5 choice 3.
                    const unsigned int choice[points] = {0, 1, 3, 3, 0, 3};
                    const int flag[points] = {0, 0, 1, 2, 0, 0};
                    // Expected alike for both values of allEnabled: where a choice code exists, it
                    // decides, and code 0 stays disabled.
                    EXPECT_EQ(field.IsEnabled(x, y), i != 0) << i;
                    EXPECT_EQ(field.GetActiveChoice(x, y), choice[i]) << i;
                    EXPECT_EQ(int(field.GetProcessingFlag(x, y)), flag[i]) << i;
                }
                else
                {
                    // Point 5 has the null vector and counts as disabled, unless allEnabled says
                    // that null vectors are real values.
                    EXPECT_EQ(field.IsEnabled(x, y), allEnabled || i != 5) << i;
                }
            }
            const DataObjects::ScalarFields& fields = field.GetScalarFields();
            EXPECT_EQ(fields.GetNames().contains(QStringLiteral("Peak ratio")), format.peak);
            if (format.peak)
            {
                // Pixel (2, 1) is point 1 × 3 + 2 = 5, read from the last plane of the format.
                EXPECT_EQ(fields.GetT<float>(QStringLiteral("Peak ratio"))->GetPixel(2, 1),
                          block[(format.planes - 1) * points + 5]);
            }
            // The extra plane has no name of its own here and is called "0". Its numbering does
            // not count the peak ratio.
            EXPECT_EQ(fields.GetT<float>(QStringLiteral("0"))->GetPixel(1, 1), block[format.planes * points + 4]);
        }
}

TEST(LoadBufferLibFileVectors, IsValidPlaneSetsEnabledFlagsAndGoes)
{
    // Two points in one row and two planes, so one plane can carry the "isValid" values while the
    // other goes without.
    DataObjects::VectorBuffer buffer(2, 1, 2, 1, 8, 8, 8, false, 1);
    DataObjects::VectorVolume& volume = buffer.getFrame(0);
    auto valid = volume.getPlane(0).GetScalarFields().AddT<unsigned short>(QStringLiteral("isValid"));
    valid->SetPixel(0, 0, 0);
    // Any value would do that is neither 0 nor 1: 7 shows that the plane is not compared with 1.
    valid->SetPixel(1, 0, 7);
    const DataObjects::VectorField::Vector stored(1.5f, -2.0f, 0.0f);
    volume.getPlane(0).SetVectorAtChoice(0, 0, 0, stored);
    // Set explicitly, so the later check shows that a plane without "isValid" is left as it was,
    // whatever state a new buffer starts with.
    volume.getPlane(1).SetEnabled(0, 0, true);
    PrivateBufferIM7::ApplyIsValidPlane(buffer);
    EXPECT_FALSE(volume.getPlane(0).IsEnabled(0, 0));
    EXPECT_EQ(volume.getPlane(0).GetVectorAtChoice(0, 0, 0), stored); // disabled, not erased
    EXPECT_TRUE(volume.getPlane(0).IsEnabled(1, 0));
    EXPECT_TRUE(volume.getPlane(1).IsEnabled(0, 0)); // no "isValid" there: unchanged
    // Once its content has moved into the enabled flags, the scalar plane is removed, so the same
    // information is not kept twice.
    EXPECT_FALSE(volume.getPlane(0).GetScalarFields().GetNames().contains(QStringLiteral("isValid")));
}

TEST(LoadBufferLibFileVectors, LoadsWhatExportBufferWrote)
{
    // Every vector of every choice, the enabled flags and the active choices, against the
    // buffer written.
    for (const bool three : {false, true})
        for (const int choices : {1, 4})
        {
            SCOPED_TRACE(testing::Message() << (three ? "3" : "2") << " components, " << choices << " choices");
            const auto source = SampleBuffers::makeVectors(three, choices, choices == 4, 2, 8, false);
            // The expected buffer comes from the conversion in memory, without a file, so the two
            // sides reach their vectors by different ways.
            const DataObjects::VectorBuffer expected = DataObjects::GetVectorBufferFromBuffer(*source);
            const QString path = fileOf(IM7Test::exportToBytes(source.get(), 2, false, QStringLiteral("v.vc7")),
                                        QStringLiteral("v.vc7"));
            const auto object = LoadBufferLibFile(path, false, true).load({});
            const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
            ASSERT_NE(vectors, nullptr);
            ASSERT_EQ(vectors->getFrameCount(), expected.getFrameCount());
            for (unsigned int f = 0; f < expected.getFrameCount(); ++f)
                for (unsigned int z = 0; z < expected.getFrame(f).GetDepth(); ++z)
                {
                    const DataObjects::VectorField& want = expected.getFrame(f).getPlane(z);
                    const DataObjects::VectorField& got = vectors->getFrame(f).getPlane(z);
                    // The sizes and the choice count are asserted before the loops, which index
                    // the loaded field by the expected one's limits.
                    ASSERT_EQ(got.GetSize().width, want.GetSize().width);
                    ASSERT_EQ(got.GetSize().height, want.GetSize().height);
                    ASSERT_EQ(got.GetChoicesCount(), want.GetChoicesCount());
                    for (unsigned int y = 0; y < want.GetSize().height; ++y)
                        for (unsigned int x = 0; x < want.GetSize().width; ++x)
                        {
                            EXPECT_EQ(got.IsEnabled(x, y), want.IsEnabled(x, y)) << f << z << x << y;
                            // The choice code of a disabled point names no choice; its
                            // vectors are kept.
                            if (want.IsEnabled(x, y))
                            {
                                EXPECT_EQ(got.GetActiveChoice(x, y), want.GetActiveChoice(x, y)) << f << z << x << y;
                            }
                            // All choices are compared, not just the active one, and for disabled
                            // points too.
                            for (unsigned int k = 0; k < want.GetChoicesCount(); ++k)
                                EXPECT_EQ(got.GetVectorAtChoice(x, y, k), want.GetVectorAtChoice(x, y, k))
                                    << f << z << x << y << k;
                        }
                }
        }
}
} // namespace
