// Typed scalars through the data-object reader: records read into the scalar fields of
// every plane, their names and scales read without data, the frame-scale and
// Unicode-scale blocks that name them by component index, and the names and per-frame
// scales of the description; vector files of every format read by both readers.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/Container/Bytes.h"
#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using namespace IM7Test;
using namespace PrivateBufferIM7;
using IM7Container::FileReader;

namespace
{
// Planes are 4 wide and 3 high, with 2 planes in a frame and 3 frames, so kindValue numbers 4 × 3
// × 2 × 3 = 72 pixels from 0 to 71. The vector tests take the frame count from here too, but their
// plane sizes come from makeVectors.
constexpr unsigned int SizeX = 4, SizeY = 3, SizeZ = 2, Frames = 3;

//! Scalar fields of width × height for every plane of every frame, and the lists that
//! point the reader at them.
struct Fields
{
    // The fields in frame order, then plane order: plane z of frame f is element f * depth + z. An
    // object stays here when its entry in the lists is set to null, so a test can still check that
    // nothing was read into it.
    std::vector<std::unique_ptr<DataObjects::ScalarFields>> owned;
    // Indexed by frame, then plane. The pointers do not own the fields; they stay valid while
    // `owned` grows, because the vector moves the unique_ptrs and not the objects behind them.
    TypedScalarDestinations lists;

    Fields(unsigned int frames, unsigned int depth, unsigned int width = SizeX, unsigned int height = SizeY)
        : lists(frames, std::vector<DataObjects::ScalarFields*>(depth, nullptr))
    {
        // The table starts with null in each place and its shape is fixed before this loop, so the
        // references taken here stay valid while the pointers are filled in.
        for (auto& planes : lists)
            for (auto& fields : planes)
            {
                owned.push_back(std::make_unique<DataObjects::ScalarFields>(width, height));
                fields = owned.back().get();
            }
    }
    // Dereferences the entry without a check, so a test that has set an entry to null must skip
    // that plane.
    DataObjects::ScalarFields& at(unsigned int f, unsigned int z) { return *lists[f][z]; }
};

double valueOf(const DataObjects::ScalarFieldVariant& field, unsigned int x, unsigned int y)
{
    // The visitor brings every pixel type to double. 16-bit and 32-bit integers and floats fit a
    // double without loss, so the tests compare values for equality and need no tolerance.
    return DataObjects::visitScalarField([&](const auto& typed) { return double(typed.GetPixel(x, y)); }, field);
}

// One typed scalar of the sample buffer: its name, the type it is created with and the type its
// field has after reading.
struct ScalarKind
{
    const char* name;
    E_DataType type;
    E_DataType readType; // unsigned bytes are stored as unsigned 16-bit values
};
// The order matters: it is the order of creation and the order in which the reader is expected to
// return the names, and the position is the `k` that goes into values and scales. A new entry also
// changes the name lists and counts that the record test expects.
const ScalarKind Kinds[] = {{"Speed", DT_DOUBLE, DT_DOUBLE},
                            {"Count", DT_INT32, DT_INT32},
                            {"Weight", DT_FLOAT, DT_FLOAT},
                            {"Level", DT_WORD, DT_WORD},
                            {"Flag", DT_BYTE, DT_WORD}};

double kindValue(std::size_t k, unsigned int f, unsigned int z, unsigned int y, unsigned int x)
{
    // A running pixel number, shifted by 11 for each kind so that kinds differ at the same pixel.
    // Frame 1, plane 0, row 2, column 3 gives ((1 * 2 + 0) * 3 + 2) * 4 + 3 = 35; for "Count" (k =
    // 1) that becomes 46.
    const double base = double(((f * SizeZ + z) * SizeY + y) * SizeX + x + 11 * k);
    // Every result fits its type exactly. Floating kinds get multiples of 0.25 (35 for "Speed"
    // gives 8.25), "Count" gets values such as -46000 that need more than 16 bits, and the largest
    // "Flag" value is 71 + 44 = 115, which fits a byte.
    return Kinds[k].type == DT_DOUBLE || Kinds[k].type == DT_FLOAT ? base * 0.5 - 9.25
           : Kinds[k].type == DT_INT32                             ? base * -1000.0
                                                                   : base;
}

//! A 16-bit image buffer whose frames carry the kinds of typed scalars (scales per frame)
//! and one buffer-global typed scalar.
BufferPtr bufferWithTypedScalars()
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, SizeX, SizeY, SizeZ, Frames, 3);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        for (std::size_t k = 0; k < std::size(Kinds); ++k)
        {
            CreateTypedScalarInFrame(frame, Kinds[k].name, Kinds[k].type);
            // The scalar is created under its bare name but is found among the components with the
            // prefix "TS:". The lookup has to follow the creation.
            const int c = frame->GetComponentIndex(std::string("TS:") + Kinds[k].name);
            // The factor depends on the kind and the offset on the frame: "Weight" (k = 2) in
            // frame 1 gets factor 3.5, offset -1, unit "u2". The differing offsets show from which
            // frame a scale was taken.
            frame->SetComponentScale(
                c, Hn::LinearScale(1.5 + k, -1.0 * f, QStringLiteral("u%1").arg(k), QStringLiteral("frame %1").arg(f)));
            for (unsigned int z = 0; z < SizeZ; ++z)
                for (unsigned int y = 0; y < SizeY; ++y)
                    for (unsigned int x = 0; x < SizeX; ++x)
                        frame->GetComponentPlane(c, z)->SetPixelDouble(x, y, kindValue(k, f, z, y, x));
        }
    }
    // Made after the frame-bound scalars and expected as the sixth and last record. Its name is
    // reported by the reader, but it yields no field, so its data must be stepped over.
    C_TypedScalarGlobal global = CreateTypedScalarGlobal(buffer.get(), "Calibration", DT_FLOAT, 2, 1, 1, 1);
    global.GetPlaneWithVolumeData()->SetPixelDouble(1, 0, 4.5);
    return buffer;
}

//! The record section of the buffer's typed scalars as the writer makes it.
std::string recordSection(const I_Buffer* buffer, BufferPackType_t packType)
{
    // The scratch file holds nothing but this section, from its count to its last record, so the
    // size of the returned string is also the position at which a complete read must end.
    TestSupport::ScratchFile file;
    IM7MasksTypedScalars::TypedScalar_Write(buffer, Frames, file, packType);
    return file.contents();
}

// The parameter is the pack type as an int, cast back in the test. The plain TEST cases further
// down share the name but not this fixture, so they run once and not per pack type.
class TypedScalarRecords : public ::testing::TestWithParam<int>
{
};

TEST_P(TypedScalarRecords, ComeBackIntoTheFieldsOfEveryPlane)
{
    const auto packType = static_cast<BufferPackType_t>(GetParam());
    const BufferPtr buffer = bufferWithTypedScalars();
    const std::string section = recordSection(buffer.get(), packType);

    TestSupport::ScratchFile file(section);
    FileReader reader(file);
    Fields fields(Frames, SizeZ);
    // The reader must still pass over the data of this plane: if it did not, plane 1 of frame 1
    // and everything after it would get shifted values and fail the comparison below.
    fields.lists[1][0] = nullptr; // a plane that is not read into
    const QList<QString> names = TypedScalar_Read(reader, packType, fields.lists);
    // Ending exactly at the end of the section shows that the data of the last record, which goes
    // into no field, were consumed as well.
    EXPECT_EQ(reader.position(), section.size());
    EXPECT_EQ(names, (QList<QString>{"Speed", "Count", "Weight", "Level", "Flag", "Calibration"}));

    for (unsigned int f = 0; f < Frames; ++f)
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            SCOPED_TRACE(testing::Message() << "frame " << f << " plane " << z);
            if (f == 1 && z == 0)
                continue;
            // GetNames gives the names in alphabetical order, whereas TypedScalar_Read returned
            // them in record order, hence the two different lists in this test.
            DataObjects::ScalarFields& planeFields = fields.at(f, z);
            // The buffer-global typed scalar makes no field.
            EXPECT_EQ(planeFields.GetNames(), (QList<QString>{"Count", "Flag", "Level", "Speed", "Weight"}));
            for (std::size_t k = 0; k < std::size(Kinds); ++k)
            {
                const auto field = planeFields.Get(QString::fromLatin1(Kinds[k].name));
                EXPECT_EQ(field->GetDataType(), Kinds[k].readType) << Kinds[k].name;
                // Records carry the scale of frame 0; per-frame scales have a block of their own.
                EXPECT_EQ(field->GetScaleI(),
                          buffer->GetFrame(0)->GetComponentScale(
                              buffer->GetFrame(0)->GetComponentIndex(std::string("TS:") + Kinds[k].name)));
                for (unsigned int y = 0; y < SizeY; ++y)
                    for (unsigned int x = 0; x < SizeX; ++x)
                        ASSERT_EQ(valueOf(*field, x, y), kindValue(k, f, z, y, x)) << Kinds[k].name;
            }
        }
    // Element SizeZ = 2 is 1 * SizeZ + 0. It is reached through `owned` because its entry in the
    // lists is null.
    EXPECT_TRUE(fields.owned[SizeZ]->empty()); // frame 1, plane 0

    // The pass without data finds the same names and scales and ends where the data end.
    TestSupport::ScratchFile again(section);
    // The first reader already stands at the end of its section, so this pass starts with a reader
    // of its own on the same bytes.
    FileReader namesReader(again);
    std::vector<QString> passNames;
    std::vector<Hn::LinearScale> passScales;
    std::vector<IM7Container::TypedScalarOfFile> read;
    TypedScalar_ReadNamesAndScales(namesReader, packType, passNames, passScales, &read);
    EXPECT_EQ(namesReader.position(), section.size());
    EXPECT_EQ(QList<QString>(passNames.begin(), passNames.end()), names);
    ASSERT_EQ(passScales.size(), 6u);
    EXPECT_EQ(passScales[0], fields.at(0, 0).Get("Speed")->GetScaleI());
    // The count includes the buffer-global scalar. Entry 4 is "Flag", created with bytes but
    // stored as 16-bit words; entry 5 is "Calibration", which is not bound to frames.
    ASSERT_EQ(read.size(), 6u);
    EXPECT_TRUE(read[4].frameBound);
    EXPECT_EQ(read[4].element, IM7Container::ElementType::Word);
    EXPECT_FALSE(read[5].frameBound);
}

INSTANTIATE_TEST_SUITE_P(PackTypes, TypedScalarRecords, ::testing::Values(0, 1, 2, 19, 20),
                         [](const ::testing::TestParamInfo<int>& info) { return "pack" + std::to_string(info.param); });

//! One frame-bound float record "a" of the sizes with the values 1, 2, ..., and the scale.
std::string floatRecord(const std::string& name, std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t sizeZ,
                        std::uint32_t frames, bool packWord = false, std::int32_t elementCode = BUFFER_FORMAT_FLOAT)
{
    // `elementCode` changes just the head: the values that follow are floats whatever the code
    // says. A record of another element type needs its data built separately, as the 8-bit case
    // below does.
    IM7Container::TypedScalarRecordHead head;
    head.sizeX = sizeX;
    head.sizeY = sizeY;
    head.sizeZ = sizeZ;
    head.frames = frames;
    head.frameBound = true;
    head.elementCode = elementCode;
    head.name = name;
    // The scale of all these records. Tests recognise it by factor 2 and the description "block"
    // to tell that no entry of a scale block has replaced it.
    head.scaleI = SCScale(Hn::LinearScale(2.0, 0.5, QStringLiteral("m"), QStringLiteral("block")));
    std::string bytes;
    head.encode(bytes);
    // With `packWord` a 32-bit zero stands between head and values. The records of the second
    // typed-scalar block have it; those of the first block do not.
    if (packWord)
        IM7Container::appendLE<std::int32_t>(bytes, 0);
    // The values run on through all planes and frames: a record of 2 × 1 × 1 with 2 frames holds
    // 1, 2 for frame 0 and 3, 4 for frame 1. From 100000 values on none are written, so the 60000
    // × 60000 record is a head without data.
    const std::uint64_t count = std::uint64_t(sizeX) * sizeY * sizeZ * frames;
    for (std::uint64_t i = 0; i < count && count < 100000; ++i)
        IM7Container::appendLE<float>(bytes, float(i + 1));
    return bytes;
}

std::string countOf(std::uint32_t count)
{
    // The count that stands in front of the records of a typed-scalar block and also in front of
    // the entries of a scale block.
    std::string bytes;
    IM7Container::appendSectionCount(bytes, count);
    return bytes;
}

TEST(TypedScalarRecords, ThatDoNotFitTheFieldsOrTheFileAreRefused)
{
    const QString noFit = QStringLiteral("Typed scalar record does not fit the frames.");
    const struct
    {
        const char* name;
        std::string record;
        // The shape of the destinations, in the order frames, planes, width, height, while
        // floatRecord takes width, height, planes, frames. In each of the first four cases one
        // size differs: the "frames" record has 3 frames for 2 lists. A record that is too small
        // ("height", 2 rows for 3) is refused like one that is too large.
        unsigned int frames, depth, width, height;
        QString message;
    } cases[] = {
        {"frames", floatRecord("a", 4, 3, 1, 3), 2, 1, 4, 3, noFit},
        {"planes", floatRecord("a", 4, 3, 2, 1), 1, 1, 4, 3, noFit},
        {"width", floatRecord("a", 5, 3, 1, 1), 1, 1, 4, 3, noFit},
        {"height", floatRecord("a", 4, 2, 1, 1), 1, 1, 4, 3, noFit},
        // Sizes whose data the file cannot hold are refused before anything is allocated.
        {"data beyond the file", floatRecord("a", 60000, 60000, 1, 1).substr(0, 200), 1, 1, 60000, 60000,
         QString::fromLatin1(IM7Container::SectionEnds)},
    };
    for (const auto& c : cases)
    {
        TestSupport::ScratchFile file(countOf(1) + c.record);
        FileReader reader(file);
        // Fields of 60000 × 60000 are not made: the sizes alone are compared.
        TypedScalarDestinations lists(c.frames, std::vector<DataObjects::ScalarFields*>(c.depth, nullptr));
        std::vector<std::unique_ptr<DataObjects::ScalarFields>> owned;
        if (c.width < 1000)
            for (auto& planes : lists)
                for (auto& fields : planes)
                {
                    owned.push_back(std::make_unique<DataObjects::ScalarFields>(c.width, c.height));
                    fields = owned.back().get();
                }
        EXPECT_EQ(TestSupport::thrownMessage<IM7Container::DamagedFile>(
                      [&] { TypedScalar_Read(reader, BUFFER_PACK_NONE, lists); }),
                  c.message)
            << c.name;
        // The refusal has to come before a field is added; otherwise a damaged file would leave a
        // half-filled field behind.
        for (const auto& fields : owned)
            EXPECT_TRUE(fields->empty()) << c.name;
    }
}

TEST(TypedScalarRecords, NamesAndTypesThatMakeNoField)
{
    Fields fields(1, 1, 2, 1);
    // Reads one record, without a section count in front, and returns the message of the exception
    // or an empty string on success. All calls share `fields`, so what one call leaves there is
    // visible to the next.
    const auto failure = [&](const std::string& record) {
        TestSupport::ScratchFile file(record);
        FileReader reader(file);
        try
        {
            TypedScalar_ReadSingle(reader, BUFFER_PACK_NONE, fields.lists);
        }
        catch (const RTE::VerificationFailed& e)
        {
            // The prefix makes the result tell which of the two exception types arrived. Handlers
            // are tried in order, so this one has to stay ahead of the handler for RTE::Exception.
            return QStringLiteral("verification: ") + e.message();
        }
        catch (const RTE::Exception& e)
        {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(floatRecord("", 2, 1, 1, 1)), "verification: Can't read scalar field with empty name.");
    // Bytes come as unsigned 16-bit values from the writers: an 8-bit record is refused.
    std::string bytes = floatRecord("b", 2, 1, 1, 1, false, BUFFER_FORMAT_BYTE).substr(0, 0);
    {
        // Built by hand because floatRecord would append four bytes per value; here two pixels
        // take two bytes.
        IM7Container::TypedScalarRecordHead head;
        head.sizeX = 2;
        head.sizeY = head.sizeZ = head.frames = 1;
        head.frameBound = true;
        head.elementCode = BUFFER_FORMAT_BYTE;
        head.name = "b";
        head.encode(bytes);
        bytes += std::string("\x01\x02", 2);
    }
    EXPECT_EQ(failure(bytes), "TypedScalar_ReadSingle: Can't read data type 1");
    EXPECT_EQ(failure(floatRecord("c", 2, 1, 1, 1, false, 7)), "Can't read this data format yet.");
    // Checked after all three refusals, since they used the same fields: none of them may leave an
    // entry.
    EXPECT_TRUE(fields.at(0, 0).empty());

    // A field of the name and another type gives way to the record's.
    fields.at(0, 0).AddT<unsigned short>("d");
    // An empty string means that the read succeeded even though "d" already existed as a 16-bit
    // field. The type check that follows is an ASSERT, since the value is meaningful only in the
    // new float field, whose pixels are 1 and 2.
    EXPECT_EQ(failure(floatRecord("d", 2, 1, 1, 1)), QString());
    ASSERT_EQ(fields.at(0, 0).Get("d")->GetDataType(), DT_FLOAT);
    EXPECT_EQ(valueOf(*fields.at(0, 0).Get("d"), 1, 0), 2.0);
}

//! Two typed-scalar blocks of two names each, a frame-scale block and a Unicode-scale
//! block whose entries name component indices; the offsets of each block.
struct TwoBlocks
{
    std::string bytes;
    // Positions counted from the start of `bytes`, so they hold only while nothing is inserted in
    // front of the blocks.
    IM7Container::OffsetTable table;
};

Hn::LinearScale frameScale(unsigned int f)
{
    // Frame 1 gives factor 11, offset -3, unit "mm" and description "f1", which differs in every
    // part from the scale in the records.
    return Hn::LinearScale(10.0 + f, -3.0 * f, QStringLiteral("mm"), QStringLiteral("f%1").arg(f));
}

TwoBlocks twoBlocks(const std::vector<std::int32_t>& frameScaleIndices, std::int32_t unicodeIndex)
{
    TwoBlocks blocks;
    // Four bytes in front put the first block at offset 4 instead of 0. From here on, each offset
    // is taken as the current size just before its block is appended, so the two statements must
    // stay in this order.
    blocks.bytes = "lead";
    blocks.table.typedScalars = blocks.bytes.size();
    blocks.bytes += countOf(2) + floatRecord("a", 2, 1, 1, 2) + floatRecord("b", 2, 1, 1, 2);
    blocks.table.packedTypedScalars = blocks.bytes.size();
    blocks.bytes += countOf(2) + floatRecord("c", 2, 1, 1, 2, true) + floatRecord("d", 2, 1, 1, 2, true);
    blocks.table.typedScalarFrameScales = blocks.bytes.size();
    blocks.bytes += countOf(std::uint32_t(frameScaleIndices.size()));
    // An entry is a component index followed by one scale per frame. The two frames are fixed here
    // and must agree with the frame count of the records and of the Fields that the tests pass in.
    for (const std::int32_t index : frameScaleIndices)
    {
        IM7Container::appendLE<std::int32_t>(blocks.bytes, index);
        for (unsigned int f = 0; f < 2; ++f)
            IM7Container::appendScaleRecord(blocks.bytes, frameScale(f));
    }
    blocks.table.typedScalarUnicodeScales = blocks.bytes.size();
    blocks.bytes += countOf(1);
    // A Unicode entry has no factor or offset: after the index come, for each frame, the unit and
    // then the description.
    IM7Container::appendLE<std::int32_t>(blocks.bytes, unicodeIndex);
    for (unsigned int f = 0; f < 2; ++f)
    {
        IM7Container::appendUnicodeText(blocks.bytes, QStringLiteral("\u00b5m %1").arg(f));
        IM7Container::appendUnicodeText(blocks.bytes, QStringLiteral("\u0394 %1").arg(f));
    }
    return blocks;
}

TEST(TypedScalarScaleBlocks, IndexOfTheSecondNameOfTheSecondBlock)
{
    // A float image without masks: its typed scalars begin at component 1, so 1 + 3 is
    // "d"; the entries of the pixels (0), of no component (-5, 9) are passed over and the
    // one after them still applies.
    const TwoBlocks blocks = twoBlocks({0, -5, 9, 4}, 4);
    TestSupport::ScratchFile file(blocks.bytes);
    FileReader reader(file);
    Fields fields(2, 1, 2, 1);
    const QList<QString> names = ReadTypedScalarBlocks(
        reader, blocks.table, 0, IM7Container::bufferFormatOf(BUFFER_FORMAT_FLOAT), false, 0, fields.lists);
    // The names of both blocks form one list, first block first. An index in a scale block counts
    // along this list, so "d" is reached through the two names of the first block.
    EXPECT_EQ(names, (QList<QString>{"a", "b", "c", "d"}));
    const Hn::LinearScale blockScale(2.0, 0.5, QStringLiteral("m"), QStringLiteral("block"));
    for (unsigned int f = 0; f < 2; ++f)
    {
        SCOPED_TRACE(f);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(fields.at(f, 0).Get(name)->GetScaleI(), blockScale) << name;
        // The Unicode entry replaces unit and description and keeps factor and offset.
        Hn::LinearScale expected = frameScale(f);
        // The expectation starts from the frame scale, because the Unicode entry is applied on top
        // of it. Frame 1 ends with factor 11 and offset -3 from the one block and "µm 1" and "Δ 1"
        // from the other.
        expected.setUnit(QStringLiteral("\u00b5m %1").arg(f));
        expected.setDescription(QStringLiteral("\u0394 %1").arg(f));
        EXPECT_EQ(fields.at(f, 0).Get("d")->GetScaleI(), expected);
        // Pixel 1 of the two-pixel planes: the values 1, 2 belong to frame 0 and 3, 4 to frame 1,
        // which gives 2 and 4.
        EXPECT_EQ(valueOf(*fields.at(f, 0).Get("d"), 1, 0), 2.0 * f + 2.0);
    }
}

TEST(TypedScalarScaleBlocks, MasksAndTheFormatMoveTheFirstIndex)
{
    // With masks the first typed scalar of an image is component 2, so "d" is 5; in a
    // four-choice vector file of three components with peak ratio it is 15 + 1 + 3 = 19.
    const struct
    {
        std::int32_t code;
        bool masks;
        // "d" is the fourth name, so the first typed scalar lies three below: component 2, 4, 10
        // and 16 in the four cases.
        std::int32_t indexOfD;
    } cases[] = {{BUFFER_FORMAT_FLOAT, true, 5},
                 {BUFFER_FORMAT_VECTOR_2C, false, 7},
                 {BUFFER_FORMAT_VECTOR_2C_4CHOICES, false, 13},
                 {BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK, true, 19}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        // "c" and "d" get frame scales and "d" alone a Unicode entry. A first index that is off by
        // one in either direction would therefore move a scale to a neighbour and fail one of the
        // checks below.
        const TwoBlocks blocks = twoBlocks({c.indexOfD - 1, c.indexOfD}, c.indexOfD);
        TestSupport::ScratchFile file(blocks.bytes);
        FileReader reader(file);
        Fields fields(2, 1, 2, 1);
        ReadTypedScalarBlocks(reader, blocks.table, 0, IM7Container::bufferFormatOf(c.code), c.masks, 0, fields.lists);
        EXPECT_EQ(fields.at(1, 0).Get("c")->GetScaleI(), frameScale(1));
        EXPECT_EQ(fields.at(1, 0).Get("d")->GetScaleI().getFactor(), frameScale(1).getFactor());
        EXPECT_EQ(fields.at(1, 0).Get("d")->GetScaleI().getUnit(), QStringLiteral("\u00b5m 1"));
        // "b" is the neighbour below the entries and has to keep factor 2 from its record.
        EXPECT_EQ(fields.at(1, 0).Get("b")->GetScaleI().getFactor(), 2.0);
    }
}

// ---- Both readers on vector files of every format ----

struct VectorCase
{
    const char* name;
    bool threeComponents;
    int choices;
    bool peakRatio;
    // Not passed to makeVectors: vectorsWithTypedScalars creates the masks itself.
    bool masks;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of VectorCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const VectorCase& c, std::ostream* os)
{
    *os << c.name;
}

// clang-format off
const VectorCase VectorCases[] = {
    {"format1", false, 4, false, false}, {"format1_masks", false, 4, false, true},
    {"format2", false, 1, false, true},  {"format3_masks", false, 4, true, true},
    {"format3", false, 4, true, false},  {"format4", true, 1, false, false},
    {"format5", true, 4, true, false},   {"format5_masks", true, 4, true, true},
    {"format6", true, 4, false, false},  {"format6_masks", true, 4, false, true},
};
// clang-format on

Hn::LinearScale typedScalarScale(int k, unsigned int f)
{
    // Scalar 1 in frame 2 gives factor 3.5, offset -0.5, unit "µm/s 1.2" and description "ω 2".
    // The micro sign (U+00B5) is part of Latin-1, the omega (U+03C9) is not, so it is the
    // description that Latin-1 text cannot hold.
    return Hn::LinearScale(0.5 + k + f, 0.25 * f - k, QStringLiteral("\u00b5m/s %1.%2").arg(k).arg(f),
                           QStringLiteral("\u03c9 %1").arg(f));
}

BufferPtr vectorsWithTypedScalars(const VectorCase& c)
{
    BufferPtr buffer(SampleBuffers::makeVectors(c.threeComponents, c.choices, c.peakRatio, Frames, 8, true).release());
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        for (int k = 0; k < 2; ++k)
        {
            const std::string name = k == 0 ? "Quality" : "Count";
            CreateTypedScalarInFrame(frame, name, k == 0 ? DT_FLOAT : DT_INT32);
            // Looked up after the scalar is created and used up before CreateMask runs. Masks can
            // take an index in front of the typed scalars, so the number should not be carried
            // past that call.
            const int component = frame->GetComponentIndex("TS:" + name);
            frame->SetComponentScale(component, typedScalarScale(k, f));
            // One pixel per plane gets a known value: "Count" in frame 2, plane 1 holds 10 + 2 + 1
            // = 13. The values are whole numbers, so the float and the integer scalar both keep
            // them exactly.
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
                frame->GetComponentPlane(component, z)->SetPixelDouble(1, 2, 10.0 * k + f + z);
        }
        if (c.masks)
        {
            frame->CreateMask();
            frame->SetMask(f % 5, 1, 0, false);
        }
    }
    return buffer;
}

class VectorTypedScalars : public ::testing::TestWithParam<VectorCase>
{
};

TEST_P(VectorTypedScalars, BothReadersGiveEveryFrameItsScalesAndUnits)
{
    const VectorCase& c = GetParam();
    const BufferPtr buffer = vectorsWithTypedScalars(c);
    // Files stored plane by plane carry each frame's scale in the plane records and the
    // units beyond Latin-1 in the Unicode-scale block.
    for (const bool planeTable : {false, true})
    {
        SCOPED_TRACE(planeTable ? "plane table" : "single block");
        // Both readers work on the same bytes: importBytes makes a buffer from them, and the file
        // written below is read into a data object. A difference between the two results thus
        // cannot come from the writing.
        const Bytes bytes = exportToBytes(buffer.get(), 2, planeTable, QStringLiteral("vectors.vc7"));
        const BufferPtr imported = importBytes(bytes, false, QStringLiteral("vectors.vc7"));
        const QString path = tempPath(QStringLiteral("vectors.vc7"));
        writeFile(path, bytes);

        SetApi::LoadBufferLibFile reader(path, false, true);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const std::unique_ptr<DataObjects::Variant> object = reader.load({});
        // A view into `object`, which keeps ownership and must outlive it. The null check guards
        // against a file that was loaded as another kind of data object.
        const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
        ASSERT_NE(vectors, nullptr);
        ASSERT_EQ(vectors->getFrameCount(), Frames);

        const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
        ASSERT_EQ(structure.frameScalarScales.size(), std::size_t(Frames));
        // The description names the fields that loading gives (one-choice files hold their
        // enabled flags in "isValid", which becomes no field).
        QList<QString> described(structure.scalarNames.begin(), structure.scalarNames.end());
        // Sorting is done on a copy, to match the alphabetical order of GetNames.
        // `structure.scalarNames` itself must keep its order, because the positions in
        // `frameScalarScales` refer to it.
        std::sort(described.begin(), described.end());
        EXPECT_EQ(described, vectors->getFrame(0).getPlane(0).GetScalarFields().GetNames());
        for (unsigned int f = 0; f < Frames; ++f)
        {
            const I_Frame* frame = imported->GetFrame(f);
            for (int k = 0; k < 2; ++k)
            {
                SCOPED_TRACE(testing::Message() << "frame " << f << ", typed scalar " << k);
                const std::string name = k == 0 ? "Quality" : "Count";
                const Hn::LinearScale expected = typedScalarScale(k, f);
                // An ASSERT on the imported buffer comes first: if the scale is already wrong
                // there, comparing the data object and its description would add nothing.
                ASSERT_EQ(frame->GetComponentScale(frame->GetComponentIndex("TS:" + name)), expected);
                for (unsigned int z = 0; z < 2; ++z)
                {
                    const DataObjects::ScalarFields& fields = vectors->getFrame(f).getPlane(z).GetScalarFields();
                    const auto field = fields.Get(QString::fromStdString(name));
                    EXPECT_EQ(field->GetScaleI(), expected);
                    EXPECT_EQ(valueOf(*field, 1, 2), 10.0 * k + f + z);
                }
                // The position of the name in the description is also the position of its scale in
                // each frame's list, so it is searched for and not assumed to equal `k`.
                const auto at =
                    std::find(structure.scalarNames.begin(), structure.scalarNames.end(), QString::fromStdString(name));
                ASSERT_NE(at, structure.scalarNames.end());
                EXPECT_EQ(structure.frameScalarScales[f][std::size_t(at - structure.scalarNames.begin())], expected);
            }
            if (c.peakRatio)
            {
                // The test sets no scale for the peak ratio itself, so the imported buffer serves
                // as the reference. There the component has the prefix "TS:", while the field of
                // the data object has the bare name.
                const Hn::LinearScale peak = frame->GetComponentScale(frame->GetComponentIndex("TS:Peak ratio"));
                EXPECT_EQ(vectors->getFrame(f).getPlane(0).GetScalarFields().Get("Peak ratio")->GetScaleI(), peak) << f;
            }
        }
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, VectorTypedScalars, ::testing::ValuesIn(VectorCases),
                         [](const ::testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.name); });

// ---- The description's scalar names and scales ----

TEST(ScalarInformation, ExtraPlaneNamesEndAtTheFirstGap)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2, 8);
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("ComponentName0", QStringLiteral("Height"));
    // Four lines of text: factor, offset, unit and description, read back below as 0.5, 1, "mm"
    // and "height".
    attributes.SetString("ComponentScale0", QStringLiteral("0.5\n1\nmm\nheight"));
    attributes.SetString("ComponentName1", QStringLiteral("Depth"));
    // Number 2 is left out, so the search for names stops there and number 3 is never reported,
    // although its attribute is present.
    attributes.SetString("ComponentName3", QStringLiteral("Beyond"));
    const QString path = tempPath(QStringLiteral("names.im7"));
    writeFile(path, exportToBytes(buffer.get(), 0, false, QStringLiteral("names.im7")));

    SetApi::LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
    EXPECT_EQ(structure.scalarNames, (std::vector<QString>{"Height", "Depth"}));
    ASSERT_EQ(structure.frameScalarScales.size(), 2u);
    for (const auto& scales : structure.frameScalarScales)
    {
        ASSERT_EQ(scales.size(), 2u);
        EXPECT_EQ(scales[0], Hn::LinearScale(0.5, 1.0, QStringLiteral("mm"), QStringLiteral("height")));
        // "Depth" has no ComponentScale1 attribute and gets factor 1, offset 0 and the unit
        // "pixel".
        EXPECT_EQ(scales[1], Hn::LinearScale(1.0, 0.0, QStringLiteral("pixel"), QString()));
    }
}

TEST(ScalarInformation, FrameScaleEntriesOfAnImageWithMasks)
{
    // An image with masks: the typed scalar is component 2. Its entry written so gives
    // every frame its scale; the same entry naming component 1 (the mask) is passed over.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 3, 9);
    for (unsigned int f = 0; f < 3; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->CreateMask();
        CreateTypedScalarInFrame(frame, "Gain", DT_FLOAT);
        // The factors are 2, 4 and 6, so a frame that wrongly receives the scale of frame 0 shows
        // up from frame 1 on.
        frame->SetComponentScale(frame->GetComponentIndex("TS:Gain"),
                                 Hn::LinearScale(2.0 * (f + 1), 0.0, QStringLiteral("g"), QString()));
    }
    Bytes bytes = exportToBytes(buffer.get(), 0, false, QStringLiteral("gain.im7"));
    const std::uint64_t block = offsetEntry(bytes, 6);
    ASSERT_NE(block, 0u);
    // The block begins with its number of entries, and the component index of the first entry
    // follows 4 bytes later. Both are checked before the loop overwrites the index, so that a
    // change of layout stops the test instead of corrupting some other value.
    ASSERT_EQ(u32At(bytes, std::size_t(block)), 1u);
    ASSERT_EQ(u32At(bytes, std::size_t(block) + 4), 2u);

    // Index 2 is what the writer stored, so the first pass reads the file unchanged. The second
    // replaces it by 1 in place; the size stays the same and no offset has to move.
    for (const std::uint32_t index : {2u, 1u})
    {
        SCOPED_TRACE(index);
        putU32(bytes, std::size_t(block) + 4, index);
        const QString path = tempPath(QStringLiteral("gain.im7"));
        writeFile(path, bytes);
        // Reader and loaded object live for one pass and are gone before the next one rewrites the
        // file of the same name.
        SetApi::LoadBufferLibFile reader(path, false, true);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
        ASSERT_EQ(structure.scalarNames, std::vector<QString>{"Gain"});
        for (unsigned int f = 0; f < 3; ++f)
            EXPECT_EQ(structure.frameScalarScales[f].at(0).getFactor(), index == 2 ? 2.0 * (f + 1) : 2.0) << f;

        // The loaded image agrees with its description.
        const std::unique_ptr<DataObjects::Variant> object = reader.load({});
        const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
        ASSERT_NE(images, nullptr);
        for (unsigned int f = 0; f < 3; ++f)
            EXPECT_EQ(images->getFrame(f).getPlane(0).GetScalarFields().Get("Gain")->GetScaleI(),
                      structure.frameScalarScales[f].at(0))
                << f;
    }
}

TEST(ScalarInformation, NoScalarsGiveEveryFrameAnEmptyList)
{
    const BufferPtr buffer = makeImageBuffer(DT_FLOAT, 3, 2, 1, 4, 10);
    const QString path = tempPath(QStringLiteral("plain.im7"));
    writeFile(path, exportToBytes(buffer.get(), 2, false, QStringLiteral("plain.im7")));
    SetApi::LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    EXPECT_TRUE(reader.bufferStructureInformation().scalarNames.empty());
    // The outer list still has one entry for each of the 4 frames, so code that indexes it by
    // frame works for a file without scalars too.
    EXPECT_EQ(reader.bufferStructureInformation().frameScalarScales,
              std::vector<std::vector<Hn::LinearScale>>(4, std::vector<Hn::LinearScale>()));
}
} // namespace
