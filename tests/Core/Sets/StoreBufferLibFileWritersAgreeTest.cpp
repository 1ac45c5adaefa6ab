// The two writers of IM7/VC7 files agree: a data object stored by the set layer's writer
// (StoreBufferLibFile) and the buffer that the data-object conversions make of it
// (createBufferFromVariant) exported by the buffer writer (ExportBuffer), under the same
// pack type and plane-table setting, give the same bytes, compared part by part (header,
// frame data or each plane, attribute block, mask section, typed-scalar sections, tables).
//
// The only differences allowed are these, each applied by a named normalisation below:
// (a) image buffers whose frames differ in size: only this writer stores them (version
//     12.0, a frame-size table); ExportBuffer refuses them;
// (b) vector fields with a peak ratio: this writer stores formats 1 and 6 with the typed
//     scalar "Peak ratio", ExportBuffer formats 3 and 5; their frame data and typed
//     scalars are compared as both readers read them;
// (c) masks: which mask section is written, or whether one is (the bytes of a mask
//     section that both write must agree);
// (d) the unused fourth scale of each typed-scalar record, and the scales of the
//     "isValid" record;
// (e) unsigned int scalar fields are stored as int bits here and as unsigned 16-bit
//     values by ExportBuffer; plane-wise, this writer refuses unsigned char and unsigned
//     int fields, which ExportBuffer widens to unsigned 16-bit plane records;
// (f) the order of the plane-wise vector records (they are compared by name).

#include "StoreBufferLibFileTestSupport.h"

#include "DataObjectDescription.h"

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectToBuffer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace StoreBufferLibFileTest;

namespace
{
// ---- Typed-scalar records ----

//! One record of a typed-scalar section: its name and its bytes, the head with the
//! fourth scale cut out (d) (all five scales for "isValid"), and the element code.
struct TypedScalarRecord
{
    std::string name;
    std::int32_t elementCode = 0;
    Bytes head; //!< the head without the scales that (d) leaves out
    int packType = 0;
    Bytes block; //!< the framed block
    std::uint64_t length = 0;
    std::uint32_t columns = 0;
};

std::int32_t i32At(const Bytes& bytes, std::uint64_t at)
{
    return static_cast<std::int32_t>(u32At(bytes, at));
}

//! Runs a function over a FILE* holding the bytes.
template <typename F>
auto withFile(const Bytes& bytes, F f)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    if (!file)
        throw std::runtime_error("no temporary file");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw std::runtime_error("temporary file not written");
    std::rewind(file.get());
    return f(file.get());
}

//! The length of the framed block of the pack type at `at`: read, and for the word codecs
//! (whose blocks carry no length) packed again, which gives the same bytes.
std::uint64_t blockLength(const Bytes& bytes, std::uint64_t at, int packType, std::uint64_t length,
                          std::uint32_t columns)
{
    const Bytes rest(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    const Bytes unpacked = withFile(rest, [&](FILE* file) {
        IM7Container::FileReader reader(file, "typed scalars");
        Bytes data(length);
        IM7Container::readBlock(reader, data.data(), length, packType, int(columns), true, false);
        return data;
    });
    return withFile({}, [&](FILE* file) {
        IM7Container::FileWriter writer(file);
        if (IM7Container::writeBlock(writer, unpacked.data(), length, packType, columns, true, false) != 0)
            throw std::runtime_error("block not packed again");
        return writer.position();
    });
}

unsigned int elementSize(std::int32_t code)
{
    switch (code)
    {
    case -2:
        return 1;
    case -4:
        return 2;
    case -3:
    case -21:
        return 4;
    case -5:
        return 8;
    default:
        throw std::runtime_error("element code " + std::to_string(code));
    }
}

//! The records of a typed-scalar section; std::runtime_error when it does not parse.
std::vector<TypedScalarRecord> typedScalarRecords(const Bytes& section, bool packed)
{
    std::vector<TypedScalarRecord> records;
    const std::uint32_t count = u32At(section, 0);
    std::uint64_t at = 4;
    for (std::uint32_t r = 0; r < count; ++r)
    {
        TypedScalarRecord record;
        const std::uint64_t start = at;
        const std::uint32_t sizeX = u32At(section, at), sizeY = u32At(section, at + 4), sizeZ = u32At(section, at + 8),
                            frames = u32At(section, at + 12);
        record.elementCode = i32At(section, at + 20);
        at += 24;
        const std::int32_t nameLength = i32At(section, at);
        if (nameLength < 0 || at + 4 + std::uint64_t(nameLength) + 1 > section.size())
            throw std::runtime_error("typed-scalar name");
        record.name.assign(section.begin() + std::ptrdiff_t(at + 4),
                           section.begin() + std::ptrdiff_t(at + 4 + std::uint64_t(nameLength)));
        at += 4 + std::uint64_t(nameLength) + 1;
        record.head.assign(section.begin() + std::ptrdiff_t(start), section.begin() + std::ptrdiff_t(at));
        for (int s = 0; s < 5; ++s)
        {
            const std::uint64_t scaleStart = at;
            const std::int32_t m = i32At(section, at);
            at += 4 + (m > 0 ? std::uint64_t(m) + 1 : 0);
            if (at > section.size())
                throw std::runtime_error("typed-scalar scale");
            // (d): the fourth scale is unused, and "isValid" carries no scales that count.
            if (s != 3 && record.name != "isValid")
                record.head.insert(record.head.end(), section.begin() + std::ptrdiff_t(scaleStart),
                                   section.begin() + std::ptrdiff_t(at));
        }
        if (packed)
        {
            record.packType = i32At(section, at);
            at += 4;
        }
        record.columns = sizeX;
        record.length = std::uint64_t(elementSize(record.elementCode)) * sizeX * sizeY * sizeZ * frames;
        const std::uint64_t blockBytes = blockLength(section, at, record.packType, record.length, sizeX);
        if (at + blockBytes > section.size())
            throw std::runtime_error("typed-scalar block");
        record.block.assign(section.begin() + std::ptrdiff_t(at), section.begin() + std::ptrdiff_t(at + blockBytes));
        at += blockBytes;
        records.push_back(std::move(record));
    }
    if (at != section.size())
        throw std::runtime_error("typed-scalar section: " + std::to_string(section.size() - at) +
                                 " bytes after the records");
    return records;
}

//! The unpacked values of a record's block.
Bytes unpackedValues(const TypedScalarRecord& record)
{
    return withFile(record.block, [&](FILE* file) {
        IM7Container::FileReader reader(file, "typed scalars");
        Bytes data(record.length);
        IM7Container::readBlock(reader, data.data(), record.length, record.packType, int(record.columns), true, false);
        return data;
    });
}

//! (e): an unsigned int record stored as int bits here against unsigned 16-bit values in
//! ExportBuffer's file: its element code and values as the 16-bit ones, for values that
//! fit 16 bits (the only ones the fields of the table hold).
void narrowIntBitsRecord(TypedScalarRecord& stored, const TypedScalarRecord& exported)
{
    if (stored.elementCode != -21 || exported.elementCode != -4 || stored.name != exported.name)
        return;
    const Bytes values = unpackedValues(stored);
    Bytes words;
    for (std::size_t i = 0; i + 4 <= values.size(); i += 4)
    {
        const std::uint32_t value = u32At(values, i);
        if (value > 0xFFFF)
            return;
        words.push_back(static_cast<std::uint8_t>(value));
        words.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    stored.elementCode = -4;
    stored.head.at(20) = 0xFC; // -4, little-endian
    stored.head.at(21) = stored.head.at(22) = stored.head.at(23) = 0xFF;
    stored.length = words.size();
    stored.block = withFile({}, [&](FILE* file) {
        IM7Container::FileWriter writer(file);
        if (IM7Container::writeBlock(writer, words.data(), words.size(), stored.packType, stored.columns, true,
                                     false) != 0)
            throw std::runtime_error("block not packed");
        Bytes bytes(writer.position());
        std::rewind(file);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            throw std::runtime_error("block not read");
        return bytes;
    });
}

// ---- The comparison ----

std::string hexPrefix(const Bytes& bytes, std::size_t from)
{
    const std::size_t end = std::min(bytes.size(), from + 24);
    return DataObjectDescription::hexBytes(bytes.data() + std::min(from, bytes.size()), end - std::min(from, end));
}

//! Checks that two parts hold the same bytes, naming the first difference.
void expectSameBytes(const Bytes& stored, const Bytes& exported, const std::string& label)
{
    if (stored == exported)
        return;
    std::size_t at = 0;
    while (at < stored.size() && at < exported.size() && stored[at] == exported[at])
        ++at;
    ADD_FAILURE() << label << ": " << stored.size() << " bytes here, " << exported.size()
                  << " by ExportBuffer; first difference at " << at << ": here " << hexPrefix(stored, at)
                  << ", ExportBuffer " << hexPrefix(exported, at);
}

bool isMaskPart(const std::string& name)
{
    return name == "mask" || name == "packed mask" || name == "mask plane table" || name.rfind("mask plane ", 0) == 0;
}

bool isVectorPlane(const std::string& name)
{
    return name.rfind("vector plane ", 0) == 0;
}

struct AgreeCase
{
    std::string name;
    std::function<ObjectPtr()> make;
    int packType = 0;
    bool planeTable = false;
    //! (b): a vector field with a peak ratio.
    bool peakRatio = false;
};

void PrintTo(const AgreeCase& c, std::ostream* os)
{
    *os << c.name;
}

//! The buffer format of the object's buffer form, as ExportBuffer chooses it.
BufferApi::BufferFormat_t formatOf(const BufferApi::I_Buffer& buffer)
{
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frames = 0, optional = 0, grid = 1;
    unsigned long elementBytes = 0;
    return BufferApi::BufferIM7::GetStorageBufferInfo(&buffer, sizeX, sizeY, sizeZ, frames, optional, grid,
                                                      elementBytes);
}

std::vector<AgreeCase> agreeCases()
{
    using namespace BufferApi;
    struct Object
    {
        std::string name;
        std::function<ObjectPtr(Fields)> make;
        Fields fields = Fields::None;
        bool peakRatio = false;
    };
    const std::vector<Object> objects = {
        {"u16", [](Fields f) { return images(DT_WORD, 2, 3, f); }, Fields::Common},
        {"u8", [](Fields f) { return images(DT_BYTE, 1, 2, f, 4); }, Fields::Narrow},
        {"int", [](Fields f) { return images(DT_INT32, 2, 2, f, 3); }, Fields::None},
        {"float", [](Fields f) { return images(DT_FLOAT, 2, 2, f, 5); }, Fields::Narrow},
        {"double", [](Fields f) { return images(DT_DOUBLE, 1, 3, f, 6); }, Fields::Common},
        {"rgb", [](Fields f) { return rgbImages(f); }, Fields::Common},
        {"vec2c1", [](Fields f) { return vectors(false, 1, false, 8, f); }, Fields::Common},
        {"vec3c1_grids", [](Fields f) { return vectors(true, 1, false, 4, f); }, Fields::None},
        {"vec2c4", [](Fields f) { return vectors(false, 4, false, 8, f); }, Fields::None},
        {"vec3c4_grids", [](Fields f) { return vectors(true, 4, false, 4, f); }, Fields::Common},
        {"vec2c4_peak", [](Fields f) { return vectors(false, 4, true, 8, f); }, Fields::None, true},
        {"vec3c4_peak", [](Fields f) { return vectors(true, 4, true, 8, f); }, Fields::Common, true},
    };
    std::vector<AgreeCase> cases;
    for (const Object& object : objects)
        for (const int pack : {0, 1, 2, 14, 19, 20, 4096, 4097, 4098})
            for (const bool planeTable : {false, true})
            {
                // (e): this writer's plane records take no unsigned char or unsigned int
                // fields (see NarrowFieldsAreRefusedPlaneWise): plane-wise, those objects
                // carry the others.
                const Fields fields = planeTable && object.fields == Fields::Narrow ? Fields::Common : object.fields;
                auto make = object.make;
                cases.push_back({object.name + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""),
                                 [make, fields] { return make(fields); }, pack, planeTable, object.peakRatio});
            }
    return cases;
}

class StoreBufferLibFileWritersAgree : public ::testing::TestWithParam<AgreeCase>
{
};

//! Calls f with the scalar fields of every plane of the object.
void forEachFields(DataObjects::Variant& object, const std::function<void(DataObjects::ScalarFields&)>& f)
{
    if (auto* images = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
    {
        for (unsigned int i = 0; i < images->getFrameCount(); ++i)
            for (unsigned int z = 0; z < images->getFrame(i).GetDepth(); ++z)
                f(images->getFrame(i).getPlane(z).GetScalarFields());
    }
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
    {
        for (unsigned int i = 0; i < rgb->getFrameCount(); ++i)
            f(rgb->getFrame(i).GetScalarFields());
    }
    else if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object))
    {
        for (unsigned int i = 0; i < vectors->getFrameCount(); ++i)
            for (unsigned int z = 0; z < vectors->getFrame(i).GetDepth(); ++z)
                f(vectors->GetVectorField(i, z).GetScalarFields());
    }
}

//! The description of what a reader gives for the file, without what depends on the file.
std::string loadedDescription(const QString& path)
{
    SetApi::LoadBufferLibFile reader(path, false, false);
    if (!reader.isValid())
        return "refused: " + reader.error().toStdString();
    std::unique_ptr<DataObjects::Variant> object = reader.load({});
    if (!object)
        return "nothing loaded";
    // (e): the unsigned int field reads back as int from one file and as unsigned 16-bit
    // values from the other; its values are compared in the records.
    forEachFields(*object, [](DataObjects::ScalarFields& fields) {
        if (fields.Contains(QStringLiteral("Bits")))
            fields.Remove(QStringLiteral("Bits"));
    });
    std::string text = DataObjectDescription::describe(*object);
    // The file's own name differs between the two files.
    const std::string name = path.toStdString();
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), "<file>");
    return text;
}

TEST_P(StoreBufferLibFileWritersAgree, FilesAreEqualPartByPart)
{
    const AgreeCase& c = GetParam();
    const ObjectPtr object = c.make();
    const std::unique_ptr<BufferApi::I_Buffer> buffer = DataObjects::createBufferFromVariant(*object);
    ASSERT_TRUE(buffer);
    const QString folder = TestSupport::makeTempFolder();
    const QString extension = object->getTypeIdentifier() == QLatin1String("VectorBuffer") ? "vc7" : "im7";
    const QString storedPath = folder + "/stored." + extension;
    const QString exportedPath = folder + "/exported." + extension;

    // A pack type that the data cannot take is refused by both writers, before a byte.
    const BufferApi::BufferFormat_t format = formatOf(*buffer);
    bool resolvable = true;
    try
    {
        BufferApi::BufferIM7::ResolvePackType(static_cast<BufferApi::BufferPackType_t>(c.packType), format);
    }
    catch (const RTE::Exception&)
    {
        resolvable = false;
    }
    const SetApi::StoreBufferLibFile::ErrorInfo result = store(*object, storedPath, c.packType, c.planeTable);
    if (!resolvable)
    {
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.message.endsWith(QStringLiteral("Unknown compression type %1").arg(c.packType)))
            << result.message.toStdString();
        EXPECT_FALSE(QFile::exists(storedPath));
        EXPECT_THROW(BufferApi::ExportBuffer(buffer.get(), exportedPath,
                                             {{"PackType", c.packType}, {"PlaneTable", c.planeTable}}),
                     RTE::Exception);
        return;
    }
    if (c.planeTable && object->getTypeIdentifier() == QLatin1String("RGBImageBuffer"))
    {
        // Only ExportBuffer stores RGB images plane-wise.
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.message.endsWith("Plane wise storage and loading not yet supported for RGB images!"))
            << result.message.toStdString();
        EXPECT_FALSE(QFile::exists(storedPath));
        return;
    }
    ASSERT_TRUE(result.success) << result.message.toStdString();
    ASSERT_NO_THROW(
        BufferApi::ExportBuffer(buffer.get(), exportedPath, {{"PackType", c.packType}, {"PlaneTable", c.planeTable}}));

    SplitFile stored, exported;
    ASSERT_NO_THROW(stored = splitFile(readBytes(storedPath)));
    ASSERT_NO_THROW(exported = splitFile(readBytes(exportedPath)));

    // (b): formats 1 and 6 with the typed scalar "Peak ratio" against 3 and 5.
    std::set<std::string> comparedAsRead;
    if (c.peakRatio)
    {
        EXPECT_EQ(stored.header.bufferFormat, exported.header.bufferFormat == 5 ? 6 : 1);
        EXPECT_TRUE(exported.header.bufferFormat == 3 || exported.header.bufferFormat == 5);
        stored.headerBytes.at(4) = exported.headerBytes.at(4);
        for (const SplitFile* file : {&stored, &exported})
            for (const auto& [name, bytes] : file->parts)
                if (name == "data" || name == "plane table" || isVectorPlane(name) ||
                    name.find("typed") != std::string::npos)
                    comparedAsRead.insert(name);
        DataObjectDescription::expectSameDescription(
            loadedDescription(exportedPath), loadedDescription(storedPath),
            "(b) frame data and typed scalars as read (expected: ExportBuffer's file)");
    }

    // (c): the mask parts count only when both files have the same ones.
    std::set<std::string> storedMasks, exportedMasks;
    for (const auto& [name, bytes] : stored.parts)
        if (isMaskPart(name))
            storedMasks.insert(name);
    for (const auto& [name, bytes] : exported.parts)
        if (isMaskPart(name))
            exportedMasks.insert(name);
    if (storedMasks != exportedMasks)
    {
        comparedAsRead.insert(storedMasks.begin(), storedMasks.end());
        comparedAsRead.insert(exportedMasks.begin(), exportedMasks.end());
        // The offset table's mask entries follow the mask sections.
        for (SplitFile* file : {&stored, &exported})
            for (const std::size_t entry : {2, 5, 7})
                file->parts["offset table"].at(entry * 8) = 0;
    }

    // (d) and (e): typed-scalar records by name, without the scales they leave out.
    for (const char* section : {"typed scalars", "packed typed scalars"})
    {
        if (comparedAsRead.count(section) != 0)
            continue;
        const bool inStored = stored.parts.count(section) != 0, inExported = exported.parts.count(section) != 0;
        EXPECT_EQ(inStored, inExported) << section;
        if (!inStored || !inExported)
            continue;
        std::vector<TypedScalarRecord> storedRecords, exportedRecords;
        ASSERT_NO_THROW(storedRecords = typedScalarRecords(stored.parts[section], section[0] == 'p')) << section;
        ASSERT_NO_THROW(exportedRecords = typedScalarRecords(exported.parts[section], section[0] == 'p')) << section;
        ASSERT_EQ(storedRecords.size(), exportedRecords.size()) << section;
        for (std::size_t r = 0; r < storedRecords.size(); ++r)
        {
            const std::string label =
                std::string(section) + " record " + std::to_string(r) + " '" + exportedRecords[r].name + "'";
            narrowIntBitsRecord(storedRecords[r], exportedRecords[r]);
            EXPECT_EQ(storedRecords[r].name, exportedRecords[r].name) << label;
            expectSameBytes(storedRecords[r].head, exportedRecords[r].head, label + " head");
            EXPECT_EQ(storedRecords[r].packType, exportedRecords[r].packType) << label;
            expectSameBytes(storedRecords[r].block, exportedRecords[r].block, label + " block");
        }
        comparedAsRead.insert(section);
    }

    // Every other part byte for byte: the header, and each part by name.
    expectSameBytes(stored.headerBytes, exported.headerBytes, "header");
    std::set<std::string> names;
    for (const SplitFile* file : {&stored, &exported})
        for (const auto& [name, bytes] : file->parts)
            names.insert(name);
    for (const std::string& name : names)
    {
        if (comparedAsRead.count(name) != 0)
            continue;
        const auto s = stored.parts.find(name), e = exported.parts.find(name);
        if (s == stored.parts.end() || e == exported.parts.end())
        {
            ADD_FAILURE() << "part '" << name << "' is only in the file of "
                          << (s == stored.parts.end() ? "ExportBuffer" : "StoreBufferLibFile");
            continue;
        }
        expectSameBytes(s->second, e->second, "part '" + name + "'");
    }

    // The parts lie in the same order; (f) the vector plane records of a slice in any order.
    auto order = [&comparedAsRead](const SplitFile& file) {
        std::vector<std::string> names;
        for (const std::string& name : file.order)
            if (comparedAsRead.count(name) == 0)
                names.push_back(isVectorPlane(name) ? name.substr(0, name.rfind(' ')) : name);
        return names;
    };
    EXPECT_EQ(order(stored), order(exported));

    // Both files read back alike.
    if (!c.peakRatio)
    {
        DataObjectDescription::expectSameDescription(loadedDescription(exportedPath), loadedDescription(storedPath),
                                                     "as read (expected: ExportBuffer's file)");
    }
}

//! (e): this writer's plane records take double, float, int and unsigned short fields
//! only: with an unsigned char or unsigned int field the store is refused, and no file is
//! left (ExportBuffer widens such fields to unsigned 16-bit plane records).
TEST(StoreBufferLibFileWritersAgreeFields, NarrowFieldsAreRefusedPlaneWise)
{
    const QString path = TestSupport::makeTempFolder() + "/narrow.im7";
    for (const BufferApi::E_DataType type : {BufferApi::DT_WORD, BufferApi::DT_FLOAT})
        for (const int pack : {0, 2})
        {
            const SetApi::StoreBufferLibFile::ErrorInfo result =
                store(*images(type, 1, 2, Fields::Narrow), path, pack, true);
            EXPECT_FALSE(result.success) << "type " << type << " pack " << pack;
            EXPECT_EQ(result.message,
                      "Can't store data object of type ImageBufferVariant: Can't store typed scalar with "
                      "name Bits because of unsupported data type.")
                << "type " << type << " pack " << pack;
            EXPECT_FALSE(QFile::exists(path));
        }
}

// ---- (a) Frames of different sizes ----

//! Switches support of frames of different sizes in this process while it exists.
class DifferentFrameSizes
{
public:
    explicit DifferentFrameSizes(bool on) { SetApi::enableDifferentFrameSizeSupport(on); }
    ~DifferentFrameSizes() { SetApi::enableDifferentFrameSizeSupport(false); }
    DifferentFrameSizes(const DifferentFrameSizes&) = delete;
    DifferentFrameSizes& operator=(const DifferentFrameSizes&) = delete;
};

struct FrameSize
{
    unsigned int x, y, z;
};

//! One frame of 16-bit pixels of the size, with a mask, as a buffer of the buffer model.
std::unique_ptr<BufferApi::I_Buffer> oneFrame(const FrameSize& size, std::uint32_t seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer =
        SampleBuffers::makeImages(BufferApi::DT_WORD, size.x, size.y, size.z, 1, seed);
    SampleBuffers::setMask(buffer->GetFrame(0), seed);
    return buffer;
}

//! An image buffer of frames of the sizes, frame f as oneFrame(sizes[f], f + 1).
std::shared_ptr<DataObjects::ImageBuffer<unsigned short>> framesOfSizes(const std::vector<FrameSize>& sizes)
{
    std::vector<std::unique_ptr<DataObjects::ImageVolume<unsigned short>>> volumes;
    for (std::size_t f = 0; f < sizes.size(); ++f)
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = oneFrame(sizes[f], std::uint32_t(f + 1));
        const std::unique_ptr<DataObjects::ImageBufferVariant> images =
            DataObjects::GetImageBuffer(std::as_const(*buffer))->CreateCopy();
        volumes.push_back(std::make_unique<DataObjects::ImageVolume<unsigned short>>(
            dynamic_cast<const DataObjects::ImageVolume<unsigned short>&>(images->getFrame(0))));
    }
    DataObjects::AttributesContainer global;
    global.setAttribute({"Experiment", DataObjects::AttributeValue(QStringLiteral("sizes"))});
    return std::make_shared<DataObjects::ImageBuffer<unsigned short>>(std::move(volumes), global);
}

class StoreBufferLibFileFrameSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(StoreBufferLibFileFrameSizes, OnlyThisWriterStoresThemPlaneByPlane)
{
    const int packType = GetParam();
    const std::vector<FrameSize> sizes = {{7, 5, 2}, {9, 6, 1}, {7, 5, 2}};
    const auto object = framesOfSizes(sizes);
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + "/sizes.im7";

    // ExportBuffer refuses the frames, and so does this writer without the feature.
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = DataObjects::createBufferFromVariant(*object);
        ASSERT_TRUE(buffer);
        EXPECT_THROW(BufferApi::ExportBuffer(buffer.get(), folder + "/exported.im7", {{"PackType", packType}}),
                     RTE::Exception);
        const DifferentFrameSizes off(false);
        const SetApi::StoreBufferLibFile::ErrorInfo result = store(*object, path, packType, false);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, "Can't store data object of type ImageBufferVariant: Can't store a image buffer with "
                                  "frames of different size.");
        EXPECT_FALSE(QFile::exists(path));
    }

    const DifferentFrameSizes on(true);
    const SetApi::StoreBufferLibFile::ErrorInfo result = store(*object, path, packType, false);
    ASSERT_TRUE(result.success) << result.message.toStdString();
    SplitFile stored;
    ASSERT_NO_THROW(stored = splitFile(readBytes(path)));

    // Header: the largest size, every frame, plane-wise, version 12.0.
    EXPECT_EQ(stored.header.fileType, 1);
    EXPECT_EQ(stored.header.sizeX, 9u);
    EXPECT_EQ(stored.header.sizeY, 6u);
    EXPECT_EQ(stored.header.sizeZ, 2u);
    EXPECT_EQ(stored.header.frameCount, 3u);
    EXPECT_EQ(stored.header.versionMajor, 12);
    EXPECT_EQ(stored.header.versionMinor, 0);

    // The frame-size table: X, Y, Z of every frame.
    Bytes table;
    for (const FrameSize& size : sizes)
        for (const unsigned int value : {size.x, size.y, size.z})
            for (int i = 0; i < 4; ++i)
                table.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    ASSERT_EQ(stored.parts.count("frame-size table"), 1u);
    EXPECT_EQ(stored.parts["frame-size table"], table);

    // Each plane that a frame has is the plane ExportBuffer writes for that frame alone;
    // the planes a frame lacks have no entry.
    for (std::size_t f = 0; f < sizes.size(); ++f)
    {
        const QString single = folder + QStringLiteral("/frame%1.im7").arg(f);
        const std::unique_ptr<BufferApi::I_Buffer> frame = oneFrame(sizes[f], std::uint32_t(f + 1));
        BufferApi::ExportBuffer(frame.get(), single, {{"PackType", packType}, {"PlaneTable", true}});
        SplitFile exported;
        ASSERT_NO_THROW(exported = splitFile(readBytes(single)));
        for (unsigned int z = 0; z < 2; ++z)
        {
            const std::string name = "plane " + std::to_string(f) + "." + std::to_string(z);
            if (z >= sizes[f].z)
            {
                EXPECT_EQ(stored.parts.count(name), 0u) << name;
                continue;
            }
            ASSERT_EQ(stored.parts.count(name), 1u) << name;
            expectSameBytes(stored.parts[name], exported.parts["plane 0." + std::to_string(z)], name);
        }
    }

    // The frames read back with their own sizes and pixels.
    SetApi::LoadBufferLibFile reader(path, false, false);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const std::unique_ptr<DataObjects::Variant> loaded = reader.load({});
    const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(loaded.get());
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->getFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
    {
        ASSERT_EQ(images->getFrame(f).GetDepth(), sizes[f].z);
        for (unsigned int z = 0; z < sizes[f].z; ++z)
            EXPECT_EQ(DataObjectDescription::describe(images->getFrame(f).getPlane(z).GetImageData(), "pixels"),
                      DataObjectDescription::describe(object->getFrame(f).getPlane(z).GetImageData(), "pixels"))
                << "frame " << f << " plane " << z;
    }
}

INSTANTIATE_TEST_SUITE_P(PackTypes, StoreBufferLibFileFrameSizes, ::testing::Values(0, 1, 2, 20),
                         [](const ::testing::TestParamInfo<int>& info) { return "pack" + std::to_string(info.param); });

INSTANTIATE_TEST_SUITE_P(Objects, StoreBufferLibFileWritersAgree, ::testing::ValuesIn(agreeCases()),
                         [](const ::testing::TestParamInfo<AgreeCase>& info) { return info.param.name; });
} // namespace
