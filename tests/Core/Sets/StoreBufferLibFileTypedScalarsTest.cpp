// The typed-scalar sections that the data-object writer makes of scalar fields: the
// record section byte by byte, the element types and their stored form, the refusals,
// the "isValid" record, the frame-scale and Unicode-scale sections with the component
// indices that name the typed scalars, and plane records; every section read back by the
// data-object reader.

#include "Core/Sets/DataObjectSerialization/StoreMasksAndTypedScalars.h"

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"
#include "StoreBufferLibFileTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PrivateBufferIM7;
using ErrorInfo = SetApi::StoreBufferLibFile::ErrorInfo;

namespace
{
// ---- Expected bytes ----

struct Expected
{
    std::string bytes;

    Expected& i32(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char((std::uint32_t(value) >> (8 * i)) & 0xFF);
        return *this;
    }
    Expected& u16(std::uint16_t value)
    {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8);
        return *this;
    }
    Expected& f32(float value) { return i32(std::int32_t(std::bit_cast<std::uint32_t>(value))); }
    Expected& f64(double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes += char((bits >> (8 * i)) & 0xFF);
        return *this;
    }
    //! A name: its length, its bytes and a zero byte.
    Expected& name(const std::string& text)
    {
        i32(std::int32_t(text.size()));
        bytes += text;
        bytes += '\0';
        return *this;
    }
    //! A scale text: L, then "<factor> <offset>", unit and description each ended by a
    //! zero byte (L bytes), then one more zero byte.
    Expected& scale(const std::string& numbers, const std::string& unit = {}, const std::string& description = {})
    {
        std::string text = numbers;
        text += '\0';
        text += unit;
        text += '\0';
        text += description;
        text += '\0';
        i32(std::int32_t(text.size()));
        bytes += text;
        bytes += '\0';
        return *this;
    }
    Expected& neutralScale() { return scale("1 0"); }
    Expected& recordHead(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t frames, std::int32_t code)
    {
        return i32(x).i32(y).i32(z).i32(frames).i32(1).i32(code);
    }
};

// ---- Scalar fields for every frame and plane ----

struct Lists
{
    std::vector<std::unique_ptr<DataObjects::ScalarFields>> owned;
    ScalarFieldLists lists;
    std::vector<std::vector<DataObjects::ScalarFields*>> destinations;

    Lists(unsigned int frames, unsigned int planes, unsigned int width, unsigned int height)
        : lists(frames, std::vector<const DataObjects::ScalarFields*>(planes, nullptr)),
          destinations(frames, std::vector<DataObjects::ScalarFields*>(planes, nullptr))
    {
        for (unsigned int f = 0; f < frames; ++f)
            for (unsigned int p = 0; p < planes; ++p)
            {
                owned.push_back(std::make_unique<DataObjects::ScalarFields>(width, height));
                lists[f][p] = destinations[f][p] = owned.back().get();
            }
    }
    DataObjects::ScalarFields& at(unsigned int f, unsigned int p) { return *destinations[f][p]; }

    //! A field of type T on every frame and plane, value(f, p, i) at element i.
    template <typename T, typename Value>
    void add(const QString& name, Value value)
    {
        for (unsigned int f = 0; f < destinations.size(); ++f)
            for (unsigned int p = 0; p < destinations[f].size(); ++p)
            {
                auto field = at(f, p).AddT<T>(name);
                for (std::uint64_t i = 0; i < field->size(); ++i)
                    (*field)[i] = static_cast<T>(value(f, p, i));
            }
    }
    void setScale(const QString& name, unsigned int f, const Hn::LinearScale& scale)
    {
        for (DataObjects::ScalarFields* fields : destinations[f])
            fields->Get(name)->SetScaleI(scale);
    }
};

//! What a write gave: its result and the bytes of the file.
struct Written
{
    ErrorInfo result;
    std::string bytes;
};

template <typename Write>
Written writeSection(Write write)
{
    TestSupport::ScratchFile file;
    IM7Container::FileWriter writer(file);
    Written written;
    written.result = write(writer);
    written.bytes = file.contents();
    return written;
}

Written writeRecords(const Lists& fields, int packType, const std::vector<SetApi::FrameScales>& scales = {},
                     const SetApi::IsValidScalarField& validFlags = {})
{
    return writeSection([&](IM7Container::FileWriter& writer) {
        return TypedScalar_Write(fields.lists, scales, writer, packType, validFlags);
    });
}

double valueOf(const DataObjects::ScalarFieldVariant& field, std::uint64_t i)
{
    return DataObjects::visitScalarField([&](const auto& typed) { return double(typed[i]); }, field);
}

//! A field of a type that scalar-field storage does not take (an RgbQuad or bool
//! field of some other collection type): only its type is asked.
class FieldOfType : public DataObjects::ScalarFieldVariant
{
public:
    FieldOfType(BufferApi::E_DataType type, unsigned int width, unsigned int height)
        : m_type(type), m_data(width, height)
    {
    }
    const Math::Size2T<unsigned int>& GetSize() const override { return m_data.GetSize(); }
    unsigned int GetWidth() const override { return m_data.GetWidth(); }
    unsigned int GetHeight() const override { return m_data.GetHeight(); }
    const Hn::LinearScale& GetScaleI() const override { return m_scale; }
    void SetScaleI(const Hn::LinearScale& scale) override { m_scale = scale; }
    std::unique_ptr<ScalarFieldVariant> CreateCopy() const override
    {
        return std::make_unique<FieldOfType>(m_type, GetWidth(), GetHeight());
    }
    std::unique_ptr<ScalarFieldVariant> MoveFrom() override { return CreateCopy(); }
    void DeepCopyFrom(const ScalarFieldVariant&) override {}
    void InitializeWithZeros() override {}
    const DataObjects::ImageDataVariant& GetData() const override { return m_data; }
    DataObjects::ImageDataVariant& GetData() override { return m_data; }
    std::shared_ptr<const DataObjects::ImageDataVariant> ShareData() const override { return nullptr; }
    std::shared_ptr<DataObjects::ImageDataVariant> ShareData() override { return nullptr; }
    BufferApi::E_DataType GetDataType() const override { return m_type; }
    bool HasSameType(const ScalarFieldVariant& other) const override { return other.GetDataType() == m_type; }
    void Assign(const ScalarFieldVariant&) override {}

private:
    BufferApi::E_DataType m_type;
    DataObjects::ImageData<unsigned char> m_data;
    Hn::LinearScale m_scale;
};

SetApi::FrameScales frameScales(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z)
{
    SetApi::FrameScales scales;
    scales.x = x;
    scales.y = y;
    scales.z = z;
    return scales;
}
} // namespace

// ---- The record section ----

TEST(StoreBufferLibFileTypedScalars, RecordSectionHoldsEveryFrameOfEachNameInNameOrder)
{
    // Two frames of 3 x 2: a float field named with "TS:" and eight characters, and an
    // unsigned char field, widened to unsigned 16-bit.
    Lists fields(2, 1, 3, 2);
    fields.add<float>(QStringLiteral("TS:Pressure"),
                      [](unsigned f, unsigned, std::uint64_t i) { return f * 10 + i * 0.5; });
    fields.add<unsigned char>(QStringLiteral("Flag"), [](unsigned f, unsigned, std::uint64_t i) { return f * 6 + i; });
    fields.setScale(QStringLiteral("TS:Pressure"), 0,
                    Hn::LinearScale(2.0, 0.5, QStringLiteral("Pa"), QStringLiteral("p")));
    fields.setScale(QStringLiteral("TS:Pressure"), 1,
                    Hn::LinearScale(3.0, 0.0, QStringLiteral("Pa"), QStringLiteral("p")));
    const std::vector<SetApi::FrameScales> scales = {
        frameScales(Hn::LinearScale(0.5, 1.0, QStringLiteral("mm"), QStringLiteral("X")),
                    Hn::LinearScale(0.5, 0.0, QStringLiteral("mm"), QStringLiteral("Y")), Hn::LinearScale()),
        frameScales(Hn::LinearScale(9.0, 9.0, QStringLiteral("m"), QStringLiteral("X")), Hn::LinearScale(),
                    Hn::LinearScale())};

    const Written written = writeRecords(fields, 0, scales);
    ASSERT_TRUE(written.result.success) << written.result.message.toStdString();
    EXPECT_TRUE(written.result.message.isEmpty());

    Expected expected;
    expected.i32(2);
    // "Flag" comes first in name order; frame 0's x, y and z scales, the neutral scale and
    // the field's intensity scale (frame 0), then the elements of frame 0 and frame 1.
    expected.recordHead(3, 2, 1, 2, -4).name("Flag");
    expected.scale("0.5 1", "mm", "X").scale("0.5 0", "mm", "Y").neutralScale().neutralScale().neutralScale();
    for (std::uint16_t v = 0; v < 12; ++v)
        expected.u16(v);
    expected.recordHead(3, 2, 1, 2, -3).name("Pressure");
    expected.scale("0.5 1", "mm", "X")
        .scale("0.5 0", "mm", "Y")
        .neutralScale()
        .neutralScale()
        .scale("2 0.5", "Pa", "p");
    for (unsigned f = 0; f < 2; ++f)
        for (unsigned i = 0; i < 6; ++i)
            expected.f32(float(f * 10 + i * 0.5));
    EXPECT_EQ(written.bytes, expected.bytes);
}

TEST(StoreBufferLibFileTypedScalars, ElementTypesAreStoredInTheirFileForm)
{
    struct Case
    {
        const char* what;
        std::function<void(DataObjects::ScalarFields&)> add;
        std::int32_t code;
        std::string values; // the two elements as the file holds them
    };
    // The elements are 1 and a second value that shows the stored width and bits.
    const Case cases[] = {
        {"unsigned char widened to 16 bits",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<unsigned char>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = 200;
         },
         -4, Expected().u16(1).u16(200).bytes},
        {"unsigned short",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<unsigned short>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = 65535;
         },
         -4, Expected().u16(1).u16(65535).bytes},
        {"int",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<int>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = -7;
         },
         -21, Expected().i32(1).i32(-7).bytes},
        {"unsigned int kept as the bits of an int",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<unsigned int>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = 4000000000u;
         },
         -21, Expected().i32(1).i32(std::int32_t(4000000000u)).bytes},
        {"float",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<float>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = -2.5f;
         },
         -3, Expected().f32(1).f32(-2.5f).bytes},
        {"double",
         [](DataObjects::ScalarFields& f) {
             auto v = f.AddT<double>(QStringLiteral("V"));
             (*v)[0] = 1;
             (*v)[1] = 1e100;
         },
         -5, Expected().f64(1).f64(1e100).bytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lists fields(1, 1, 2, 1);
        c.add(fields.at(0, 0));
        const Written written = writeRecords(fields, 0);
        ASSERT_TRUE(written.result.success) << written.result.message.toStdString();
        Expected expected;
        expected.i32(1).recordHead(2, 1, 1, 1, c.code).name("V");
        for (int s = 0; s < 5; ++s)
            expected.neutralScale();
        expected.bytes += c.values;
        EXPECT_EQ(written.bytes, expected.bytes);
    }
}

TEST(StoreBufferLibFileTypedScalars, FieldsOfTypesWithoutFileFormAreRefused)
{
    for (const BufferApi::E_DataType type : {BufferApi::DT_RGB, BufferApi::DT_UNKNOWN})
    {
        SCOPED_TRACE(int(type));
        Lists fields(1, 1, 2, 2);
        fields.add<float>(QStringLiteral("A"), [](unsigned, unsigned, std::uint64_t i) { return i; });
        fields.at(0, 0).Add(QStringLiteral("Colour"), std::make_unique<FieldOfType>(type, 2, 2));
        const Written written = writeRecords(fields, 0);
        EXPECT_FALSE(written.result.success);
        EXPECT_FALSE(written.result.retryable);
        EXPECT_EQ(written.result.message,
                  QStringLiteral("Can't store scalar field Colour because of unsupported data type"));
    }
}

TEST(StoreBufferLibFileTypedScalars, NameThatIsOnlyThePrefixThrows)
{
    Lists fields(1, 1, 1, 1);
    fields.add<float>(QStringLiteral("TS:"), [](unsigned, unsigned, std::uint64_t) { return 1; });
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { writeRecords(fields, 0); }),
              QStringLiteral("Can't store a scalarfield without name."));
}

TEST(StoreBufferLibFileTypedScalars, ValidFlagsEndTheSectionAsTheirOwnRecord)
{
    // A field named "isValid" has no record of its own: the flags are that record.
    Lists fields(2, 1, 2, 1);
    fields.add<float>(QStringLiteral("isValid"), [](unsigned, unsigned, std::uint64_t) { return 7; });
    const std::vector<std::uint16_t> flags = {1, 0, 0, 1};
    SetApi::IsValidScalarField valid;
    valid.data = flags.data();
    valid.width = 2;
    valid.height = 1;
    valid.planes = 1;
    valid.frames = 2;

    const Written written = writeRecords(fields, 0, {}, valid);
    ASSERT_TRUE(written.result.success) << written.result.message.toStdString();
    Expected expected;
    expected.i32(1).recordHead(2, 1, 1, 2, -4).name("isValid");
    for (int s = 0; s < 5; ++s)
        expected.neutralScale();
    for (std::uint16_t flag : flags)
        expected.u16(flag);
    EXPECT_EQ(written.bytes, expected.bytes);
}

TEST(StoreBufferLibFileTypedScalars, PackedRecordsCarryTheirPackType)
{
    Lists fields(1, 1, 4, 4);
    fields.add<unsigned short>(QStringLiteral("W"), [](unsigned, unsigned, std::uint64_t i) { return i * 3; });
    const Written written = writeRecords(fields, 2);
    ASSERT_TRUE(written.result.success) << written.result.message.toStdString();
    Expected head;
    head.i32(1).recordHead(4, 4, 1, 1, -4).name("W");
    for (int s = 0; s < 5; ++s)
        head.neutralScale();
    head.i32(2);
    ASSERT_GT(written.bytes.size(), head.bytes.size() + 4);
    EXPECT_EQ(written.bytes.substr(0, head.bytes.size()), head.bytes);
    // A zlib block: its packed size, then exactly that many bytes end the section.
    std::uint32_t packed = 0;
    std::memcpy(&packed, written.bytes.data() + head.bytes.size(), 4);
    EXPECT_EQ(written.bytes.size(), head.bytes.size() + 4 + packed);
}

TEST(StoreBufferLibFileTypedScalars, RecordsReadBackUnderEveryPackType)
{
    for (const int packType : {0, 1, 2, 19, 20})
    {
        SCOPED_TRACE(packType);
        Lists fields(3, 2, 5, 3);
        fields.add<float>(QStringLiteral("Speed"),
                          [](unsigned f, unsigned p, std::uint64_t i) { return f * 100 + p * 10 + i * 0.25; });
        fields.add<unsigned char>(QStringLiteral("Flag"),
                                  [](unsigned f, unsigned p, std::uint64_t i) { return f + p + i; });
        fields.add<unsigned int>(QStringLiteral("Bits"), [](unsigned f, unsigned p, std::uint64_t i) {
            return 4000000000u + f * 7 + p * 3 + i;
        });
        fields.add<double>(QStringLiteral("TS:Ratio"),
                           [](unsigned f, unsigned p, std::uint64_t i) { return f - p / 3.0 + i; });
        fields.setScale(QStringLiteral("Speed"), 0,
                        Hn::LinearScale(0.5, -1.0, QStringLiteral("m/s"), QStringLiteral("v")));

        const Written written = writeRecords(fields, packType);
        ASSERT_TRUE(written.result.success) << written.result.message.toStdString();

        TestSupport::ScratchFile file(written.bytes);
        IM7Container::FileReader reader(file, "typed scalars");
        Lists read(3, 2, 5, 3);
        const QList<QString> names =
            TypedScalar_Read(reader, static_cast<BufferApi::BufferPackType_t>(packType), read.destinations);
        EXPECT_EQ(names, (QList<QString>{QStringLiteral("Bits"), QStringLiteral("Flag"), QStringLiteral("Speed"),
                                         QStringLiteral("Ratio")}));
        for (unsigned f = 0; f < 3; ++f)
            for (unsigned p = 0; p < 2; ++p)
            {
                const DataObjects::ScalarFields& back = read.at(f, p);
                const DataObjects::ScalarFields& sent = fields.at(f, p);
                // Unsigned bytes come back as unsigned 16-bit values, unsigned ints as the
                // ints of their bits.
                EXPECT_EQ(back.Get(QStringLiteral("Flag"))->GetDataType(), BufferApi::DT_WORD);
                EXPECT_EQ(back.Get(QStringLiteral("Bits"))->GetDataType(), BufferApi::DT_INT32);
                for (std::uint64_t i = 0; i < 15; ++i)
                {
                    EXPECT_EQ(valueOf(*back.Get(QStringLiteral("Speed")), i),
                              valueOf(*sent.Get(QStringLiteral("Speed")), i));
                    EXPECT_EQ(valueOf(*back.Get(QStringLiteral("Flag")), i),
                              valueOf(*sent.Get(QStringLiteral("Flag")), i));
                    EXPECT_EQ(valueOf(*back.Get(QStringLiteral("Ratio")), i),
                              valueOf(*sent.Get(QStringLiteral("TS:Ratio")), i));
                    EXPECT_EQ(valueOf(*back.Get(QStringLiteral("Bits")), i),
                              double(std::int32_t(std::uint32_t(valueOf(*sent.Get(QStringLiteral("Bits")), i)))));
                }
                EXPECT_EQ(back.Get(QStringLiteral("Speed"))->GetScaleI(),
                          fields.at(0, 0).Get(QStringLiteral("Speed"))->GetScaleI());
            }
    }
}

// ---- Component indices, frame scales, Unicode scales ----

TEST(StoreBufferLibFileTypedScalars, ComponentIndicesAreThoseTheReadersGive)
{
    struct Case
    {
        QList<QString> names;
        unsigned int first;
        std::vector<std::int64_t> indices;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, 1, {1, 2, 3}},
        {{"A", "B", "C"}, 5, {5, 6, 7}},
        {{"B"}, 2, {2}},
        // The same stored name twice is one typed scalar when the reader reads it.
        {{"A", "TS:A", "B"}, 2, {2, 2, 3}},
    };
    for (const Case& c : cases)
    {
        DataObjects::ScalarFields fields(1, 1);
        for (const QString& name : c.names)
            fields.AddT<float>(name);
        EXPECT_EQ(TypedScalarComponentIndices(c.names, fields, c.first), c.indices) << c.first;
    }
}

TEST(StoreBufferLibFileTypedScalars, FrameScaleSectionOnlyForScalesThatDifferBetweenFrames)
{
    struct Case
    {
        const char* what;
        unsigned int frames;
        std::function<void(Lists&)> change;
        std::vector<std::size_t> differing;
    };
    const Case cases[] = {
        {"same scale in every frame", 3, [](Lists&) {}, {}},
        {"factor of frame 2",
         3,
         [](Lists& l) { l.setScale(QStringLiteral("B"), 2, Hn::LinearScale(4.0, 0.0, QString(), QString())); },
         {1}},
        {"unit of frame 1",
         3,
         [](Lists& l) {
             l.setScale(QStringLiteral("A"), 1, Hn::LinearScale(1.0, 0.0, QStringLiteral("K"), QString()));
         },
         {0}},
        {"description of frame 1 and offset of frame 2",
         3,
         [](Lists& l) {
             l.setScale(QStringLiteral("B"), 1, Hn::LinearScale(1.0, 0.0, QString(), QStringLiteral("d")));
             l.setScale(QStringLiteral("A"), 2, Hn::LinearScale(1.0, 0.5, QString(), QString()));
         },
         {0, 1}},
        {"a single frame", 1, [](Lists&) {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lists fields(c.frames, 1, 1, 1);
        fields.add<float>(QStringLiteral("A"), [](unsigned, unsigned, std::uint64_t) { return 0; });
        fields.add<int>(QStringLiteral("B"), [](unsigned, unsigned, std::uint64_t) { return 0; });
        c.change(fields);
        const QList<QString> names = TypedScalarRecordNames(fields.at(0, 0));
        EXPECT_EQ(TypedScalarsWithDifferentFrameScales(fields.lists, names), c.differing);
    }
}

TEST(StoreBufferLibFileTypedScalars, FrameScalesAreWrittenPerFrameAndReadBack)
{
    // An image with masks: the pixels take index 0 and the mask 1, so the first typed
    // scalar is component 2; "B" at position 1 is component 3.
    constexpr unsigned int firstComponent = 2;
    Lists fields(3, 1, 2, 1);
    fields.add<float>(QStringLiteral("A"), [](unsigned, unsigned, std::uint64_t) { return 1; });
    fields.add<float>(QStringLiteral("B"), [](unsigned f, unsigned, std::uint64_t) { return f; });
    fields.setScale(QStringLiteral("B"), 2, Hn::LinearScale(4.0, 0.0, QStringLiteral("K"), QString()));
    const QList<QString> names = TypedScalarRecordNames(fields.at(0, 0));
    const std::vector<std::size_t> differing = TypedScalarsWithDifferentFrameScales(fields.lists, names);
    ASSERT_EQ(differing, (std::vector<std::size_t>{1}));
    const std::vector<std::int64_t> indices = TypedScalarComponentIndices(names, fields.at(0, 0), firstComponent);

    const Written records = writeRecords(fields, 0);
    ASSERT_TRUE(records.result.success);
    const Written scales = writeSection([&](IM7Container::FileWriter& writer) {
        TypedScalars_WriteFrameScales(writer, fields.lists, names, differing, indices);
        return ErrorInfo{true, {}, false};
    });
    EXPECT_EQ(scales.bytes, Expected().i32(1).i32(3).neutralScale().neutralScale().scale("4 0", "K").bytes);

    // Read back: records, then the section, which names "B" by its component index.
    TestSupport::ScratchFile file(records.bytes + scales.bytes);
    IM7Container::FileReader reader(file, "typed scalars");
    Lists read(3, 1, 2, 1);
    std::vector<IM7Container::TypedScalarOfFile> order;
    const QList<QString> readNames = TypedScalar_Read(reader, BufferApi::BUFFER_PACK_NONE, read.destinations, &order);
    const TypedScalarNumbering numbering(*IM7Container::imageFormatFor(IM7Container::ElementType::Word), true, 0,
                                         order);
    TypedScalars_ReadFrameScales(reader, read.destinations, readNames, numbering);
    for (unsigned f = 0; f < 3; ++f)
        EXPECT_EQ(read.at(f, 0).Get(QStringLiteral("B"))->GetScaleI(),
                  fields.at(f, 0).Get(QStringLiteral("B"))->GetScaleI())
            << f;
}

TEST(StoreBufferLibFileTypedScalars, UnitsBeyondLatin1TravelInTheUnicodeSection)
{
    constexpr unsigned int firstComponent = 1;
    Lists fields(2, 1, 1, 1);
    fields.add<float>(QStringLiteral("Plain"), [](unsigned, unsigned, std::uint64_t) { return 0; });
    fields.add<float>(QStringLiteral("Speed"), [](unsigned, unsigned, std::uint64_t) { return 0; });
    const QString micro = QString::fromUtf8("\xCE\xBCm/s");
    const QString arrow = QString::fromUtf8("a \xE2\x86\x92 b");
    fields.setScale(QStringLiteral("Speed"), 1, Hn::LinearScale(1.0, 0.0, micro, arrow));
    const QList<QString> names = TypedScalarRecordNames(fields.at(0, 0));
    const std::vector<std::size_t> unicode = TypedScalarsWithUnicodeScales(fields.lists, names);
    ASSERT_EQ(unicode, (std::vector<std::size_t>{1}));
    const std::vector<std::int64_t> indices = TypedScalarComponentIndices(names, fields.at(0, 0), firstComponent);

    const Written records = writeRecords(fields, 0);
    const Written texts = writeSection([&](IM7Container::FileWriter& writer) {
        TypedScalars_WriteUnicodeScales(writer, fields.lists, names, unicode, indices);
        return ErrorInfo{true, {}, false};
    });
    Expected expected;
    expected.i32(1).i32(2).i32(0).i32(0);
    expected.i32(std::int32_t(micro.toUtf8().size()));
    expected.bytes += micro.toUtf8().toStdString();
    expected.i32(std::int32_t(arrow.toUtf8().size()));
    expected.bytes += arrow.toUtf8().toStdString();
    EXPECT_EQ(texts.bytes, expected.bytes);

    TestSupport::ScratchFile file(records.bytes + texts.bytes);
    IM7Container::FileReader reader(file, "typed scalars");
    Lists read(2, 1, 1, 1);
    std::vector<IM7Container::TypedScalarOfFile> order;
    const QList<QString> readNames = TypedScalar_Read(reader, BufferApi::BUFFER_PACK_NONE, read.destinations, &order);
    const TypedScalarNumbering numbering(*IM7Container::imageFormatFor(IM7Container::ElementType::Float), false, 0,
                                         order);
    TypedScalars_ReadUnicodeScales(reader, read.destinations, readNames, numbering);
    EXPECT_EQ(read.at(1, 0).Get(QStringLiteral("Speed"))->GetScaleI().getUnit(), micro);
    EXPECT_EQ(read.at(1, 0).Get(QStringLiteral("Speed"))->GetScaleI().getDescription(), arrow);
    EXPECT_EQ(read.at(1, 0).Get(QStringLiteral("Plain"))->GetScaleI().getUnit(), QString());
}

// ---- Plane records ----

TEST(StoreBufferLibFileTypedScalars, PlaneRecordLayout)
{
    DataObjects::ScalarFields scaleFields(2, 1);
    auto speed = scaleFields.AddT<float>(QStringLiteral("TS:Speed"));
    (*speed)[0] = 1.5f;
    (*speed)[1] = -3;
    speed->SetScaleI(Hn::LinearScale(2.0, 0.0, QStringLiteral("m/s"), QString()));

    const Written written = writeSection([&](IM7Container::FileWriter& writer) {
        return TypedScalar_WriteSinglePlane(writer, QStringLiteral("TS:Speed"), *speed, *speed, 0);
    });
    ASSERT_TRUE(written.result.success) << written.result.message.toStdString();
    EXPECT_EQ(written.bytes, Expected().name("Speed").scale("2 0", "m/s").i32(-3).i32(0).f32(1.5f).f32(-3).bytes);
}

TEST(StoreBufferLibFileTypedScalars, PlaneRecordOfASmallerFieldFillsWithZeros)
{
    // The record has the size of the field that gives the scale; a plane whose field is
    // smaller gives its elements and zeros, never elements beyond its own.
    DataObjects::ScalarFields large(3, 2), small(2, 1);
    auto scaleField = large.AddT<int>(QStringLiteral("N"));
    auto data = small.AddT<int>(QStringLiteral("N"));
    (*data)[0] = 5;
    (*data)[1] = 6;
    const Written written = writeSection([&](IM7Container::FileWriter& writer) {
        return TypedScalar_WriteSinglePlane(writer, QStringLiteral("N"), *scaleField, *data, 0);
    });
    ASSERT_TRUE(written.result.success);
    EXPECT_EQ(written.bytes,
              Expected().name("N").neutralScale().i32(-21).i32(0).i32(5).i32(6).i32(0).i32(0).i32(0).i32(0).bytes);
}

TEST(StoreBufferLibFileTypedScalars, PlaneRecordsTakeOnlyTheirFourTypes)
{
    for (const BufferApi::E_DataType type :
         {BufferApi::DT_BYTE, BufferApi::DT_UINT32, BufferApi::DT_RGB, BufferApi::DT_UNKNOWN})
    {
        SCOPED_TRACE(int(type));
        const FieldOfType field(type, 1, 1);
        const Written written = writeSection([&](IM7Container::FileWriter& writer) {
            return TypedScalar_WriteSinglePlane(writer, QStringLiteral("X"), field, field, 0);
        });
        EXPECT_FALSE(written.result.success);
        EXPECT_EQ(written.result.message,
                  QStringLiteral("Can't store typed scalar with name X because of unsupported data type."));
        EXPECT_TRUE(written.bytes.empty());
    }
}

// ---- A stored vector buffer ----

TEST(StoreBufferLibFileTypedScalars, OneChoiceVectorsEndTheirRecordsWithTheEnabledFlags)
{
    // Two frames of 5 x 3 x 2 grid points, one choice of U and V, a mask on frame 1 and
    // the fields "Count", "Level", "Ratio" and "Speed", whose scale differs per frame.
    const StoreBufferLibFileTest::ObjectPtr object =
        StoreBufferLibFileTest::vectors(false, 1, false, 8, StoreBufferLibFileTest::Fields::Common);
    const auto& vectors = dynamic_cast<const DataObjects::VectorBuffer&>(*object);
    TestSupport::ScratchFile target;
    const QString path = QString::fromStdString(target.path()) + QStringLiteral(".vc7");
    const ErrorInfo result = StoreBufferLibFileTest::store(*object, path, 0, false);
    ASSERT_TRUE(result.success) << result.message.toStdString();
    const StoreBufferLibFileTest::Bytes file = StoreBufferLibFileTest::readBytes(path);
    const std::uint64_t table = file.size() - IM7Container::OffsetTable::Size;
    const std::uint64_t records = StoreBufferLibFileTest::u64At(file, table + 24);
    const std::uint64_t frameScales = StoreBufferLibFileTest::u64At(file, table + 48);
    ASSERT_NE(records, 0u);
    ASSERT_NE(frameScales, 0u);

    TestSupport::ScratchFile copy(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    IM7Container::FileReader reader(copy, "typed scalars");
    reader.seek(records);
    ASSERT_EQ(reader.value<std::uint32_t>(), 5u);
    std::vector<std::string> names;
    IM7Container::TypedScalarRecordHead head;
    std::vector<unsigned char> data;
    for (int r = 0; r < 5; ++r)
    {
        head = IM7Container::TypedScalarRecordHead::read(reader);
        names.push_back(head.name);
        data.resize(head.dataLength(reader, IM7Container::bufferFormatOf(head.elementCode).elementBytes()));
        reader.read(data.data(), data.size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Level", "Ratio", "Speed", "isValid"}));
    // The last record: one unsigned 16-bit flag per grid point, neutral scales.
    const DataObjects::VectorField& first = vectors.GetVectorField(0, 0);
    EXPECT_EQ(head.elementCode, -4);
    EXPECT_EQ(head.sizeX, first.GetSize().width);
    EXPECT_EQ(head.sizeY, first.GetSize().height);
    EXPECT_EQ(head.sizeZ, vectors.getFrame(0).GetDepth());
    EXPECT_EQ(head.frames, vectors.getFrameCount());
    for (const Hn::LinearScale* scale : {&head.scaleX, &head.scaleY, &head.scaleZ, &head.unusedScale, &head.scaleI})
        EXPECT_EQ(*scale, Hn::LinearScale());
    const std::uint64_t points = std::uint64_t(head.sizeX) * head.sizeY;
    ASSERT_EQ(data.size(), points * head.sizeZ * head.frames * 2);
    for (unsigned int f = 0; f < head.frames; ++f)
        for (unsigned int z = 0; z < head.sizeZ; ++z)
        {
            const bool* enabled = vectors.GetVectorField(f, z).GetEnabledRawPointer();
            for (std::uint64_t i = 0; i < points; ++i)
            {
                const std::size_t at = std::size_t(((std::uint64_t(f) * head.sizeZ + z) * points + i) * 2);
                ASSERT_EQ(data[at] | (data[at + 1] << 8), enabled[i] ? 1 : 0) << f << "." << z << "." << i;
            }
        }

    // The frame scales name "Speed" (position 3) after U, V, the active choice, the enabled
    // flags and the mask: component 8.
    reader.seek(frameScales);
    ASSERT_EQ(reader.value<std::uint32_t>(), 1u);
    EXPECT_EQ(reader.value<std::int32_t>(), 8);
}
