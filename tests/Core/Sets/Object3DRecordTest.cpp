// The object record of the 3D-object set's data files: exact bytes of small records,
// round trips of a fully populated object and hostile records.

#include "AllocationLimit.h"
#include "Object3DSetTestSupport.h"

#include "Core/Sets/Object3DSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <functional>
#include <limits>

namespace
{
using namespace Object3DTests;
using DataObjects::Object3D;

class Object3DRecordTest : public ::testing::Test
{
protected:
    QString file(const char* name) const { return m_folder + QLatin1Char('/') + QLatin1String(name); }

    QByteArray recordBytes(const Object3D& object)
    {
        const QString path = file("record.bin");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m_set->writeObject3DToFile(out, object);
        out.close();
        return readAll(path);
    }

    std::unique_ptr<Object3D> readBack(const QByteArray& bytes, qint64 offset = 0)
    {
        const QString path = file("input.bin");
        EXPECT_TRUE(writeAll(path, bytes));
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(in.seek(offset));
        return m_set->readObject3DFromFile(in);
    }

    QString m_folder = TestSupport::makeTempFolder();
    std::unique_ptr<SetApi::Object3DSet> m_set = SetApi::Object3DSet::createInMemory({});
};

// Counts of a record without geometry: vertices, normals, indices, coordinate lists,
// textures, materials, material indices, mesh names, index counts, index offsets.
Bytes emptyCounts(int upTo = 10)
{
    Bytes bytes;
    for (int i = 0; i < upTo; ++i)
        bytes.u64(0);
    return bytes;
}

TEST_F(Object3DRecordTest, SmallRecordsHaveTheirExactBytes)
{
    struct Case
    {
        const char* name;
        std::function<void(Object3D&)> fill;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"empty object: ten zero counts and the empty box", [](Object3D&) {}, emptyCounts().emptyBox()},
        {"mesh names \"\" (eight zero bytes) and \"abc\" (4, \"YWJj\")",
         [](Object3D& o) {
             o.setMeshNames({QString(), QStringLiteral("abc")});
         },
         Bytes(emptyCounts(7)).u64(2).u64(0).u64(4).text("YWJj").u64(0).u64(0).emptyBox()},
        {"textures of 2 x 3 pixels and without pixels",
         [](Object3D& o) {
             Core3D::SurfaceTexture texture(2, 3);
             for (int i = 0; i < 6; ++i)
                 texture.pixels[i] = RgbQuad{std::uint8_t(i), std::uint8_t(0x10 + i), std::uint8_t(0x20 + i), 0xFF};
             Core3D::SurfaceTexture none;
             none.width = 5;
             none.height = 4;
             o.setTextures({texture, none});
         },
         [] {
             Bytes b = emptyCounts(4);
             b.u64(2).u32(2).u32(3);
             for (std::uint32_t i = 0; i < 6; ++i)
                 b.u32(i | (0x10 + i) << 8 | (0x20 + i) << 16 | 0xFFu << 24);
             b.u32(0).u32(0);
             for (int i = 0; i < 5; ++i)
                 b.u64(0);
             return b.emptyBox().bytes();
         }()},
        {"material: name, three triples, value, path",
         [](Object3D& o) {
             auto material = std::make_shared<Core3D::MaterialData>();
             material->leadingText = QStringLiteral("ä");
             material->firstTriple = {1.0f, 2.0f, 3.0f};
             material->secondTriple = {4.0f, 5.0f, 6.0f};
             material->thirdTriple = {7.0f, 8.0f, 9.0f};
             material->singleValue = 0.5f;
             material->textureFile = QStringLiteral("t.png");
             o.setMaterials({material});
         },
         Bytes(emptyCounts(5))
             .u64(1)
             .u64(4)
             .text("w6Q=")
             .f32(1)
             .f32(2)
             .f32(3)
             .f32(4)
             .f32(5)
             .f32(6)
             .f32(7)
             .f32(8)
             .f32(9)
             .f32(0.5f)
             .u64(8)
             .text("dC5wbmc=")
             .u64(0)
             .u64(0)
             .u64(0)
             .u64(0)
             .emptyBox()},
        {"geometry, coordinate lists, per-mesh tables and box",
         [](Object3D& o) {
             o = Object3D({{1.0f, 2.0f, 3.0f}}, {{0.0f, 0.0f, 1.0f}}, {0, 0, 0}, {{0.5f, 0.25f}});
             o.setMaterialIndices({7});
             o.setIndexCount({3});
             o.setIndexOffset({0});
             o.setBoundingBox(Object3D::Box(Object3D::Box::Point(-1, -2, -3), Object3D::Box::Point(4, 5, 6)));
         },
         Bytes()
             .u64(1)
             .f32(1)
             .f32(2)
             .f32(3)
             .u64(1)
             .f32(0)
             .f32(0)
             .f32(1)
             .u64(3)
             .u32(0)
             .u32(0)
             .u32(0)
             .u64(1)
             .u64(2)
             .f32(0.5f)
             .f32(0.25f)
             .u64(0)
             .u64(0)
             .u64(1)
             .u32(7)
             .u64(0)
             .u64(1)
             .u32(3)
             .u64(1)
             .u32(0)
             .f64(-1)
             .f64(-2)
             .f64(-3)
             .f64(4)
             .f64(5)
             .f64(6)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object3D object;
        c.fill(object);
        const QByteArray written = recordBytes(object);
        EXPECT_EQ(TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(written.constData()), written.size()),
                  TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(c.expected.constData()), c.expected.size()));
        // The expected bytes read back into an object that writes them again.
        EXPECT_EQ(recordBytes(*readBack(c.expected)), c.expected);
    }
    EXPECT_EQ(cases[0].expected.size(), 128);
}

TEST_F(Object3DRecordTest, FullObjectRoundTripsFieldByField)
{
    const auto original = makeSampleObject();
    // Two records one after the other: each is read from where the file stands.
    const QByteArray first = recordBytes(*original);
    const auto second = makeSampleObject(9.0f);
    const QByteArray both = first + recordBytes(*second);

    for (const auto& [offset, expected] :
         std::vector<std::pair<qint64, const Object3D*>>{{0, original.get()}, {first.size(), second.get()}})
    {
        const auto back = readBack(both, offset);
        EXPECT_EQ(back->getVertices(), expected->getVertices());
        EXPECT_EQ(back->getNormals(), expected->getNormals());
        EXPECT_EQ(back->getIndices(), expected->getIndices());
        EXPECT_EQ(back->getTextureUV(), expected->getTextureUV());
        ASSERT_EQ(back->getTextures().size(), 2u);
        const auto& texture = back->getTextures()[0];
        EXPECT_EQ(texture.width, 2u);
        EXPECT_EQ(texture.height, 3u);
        ASSERT_TRUE(texture.pixels);
        EXPECT_EQ(std::memcmp(texture.pixels.get(), expected->getTextures()[0].pixels.get(), 24), 0);
        // A texture without pixels comes back empty, whatever size it had.
        EXPECT_EQ(back->getTextures()[1].width, 0u);
        EXPECT_EQ(back->getTextures()[1].height, 0u);
        EXPECT_FALSE(back->getTextures()[1].pixels);
        ASSERT_EQ(back->getMaterials().size(), 2u);
        for (std::size_t m = 0; m < 2; ++m)
        {
            const auto& a = *back->getMaterials()[m];
            const auto& b = *expected->getMaterials()[m];
            EXPECT_EQ(a.leadingText, b.leadingText);
            EXPECT_EQ(a.firstTriple, b.firstTriple);
            EXPECT_EQ(a.secondTriple, b.secondTriple);
            EXPECT_EQ(a.thirdTriple, b.thirdTriple);
            EXPECT_EQ(a.singleValue, b.singleValue);
            EXPECT_EQ(a.textureFile, b.textureFile);
        }
        EXPECT_EQ(back->getMaterials()[0]->textureFile, QStringLiteral("/textures/größe €.png"));
        EXPECT_EQ(back->getMaterialIndices(), expected->getMaterialIndices());
        EXPECT_EQ(back->getMeshNames(), expected->getMeshNames());
        EXPECT_EQ(back->getIndexCount(), expected->getIndexCount());
        EXPECT_EQ(back->getIndexOffset(), expected->getIndexOffset());
        EXPECT_EQ(back->getBoundingBox().GetMin(), expected->getBoundingBox().GetMin());
        EXPECT_EQ(back->getBoundingBox().GetMax(), expected->getBoundingBox().GetMax());
        // The record holds neither transformation nor attributes.
        EXPECT_EQ(back->getTransformation(), Math::Euclidean());
        EXPECT_TRUE(back->getAttributes().isEmpty());
    }
}

TEST_F(Object3DRecordTest, TextsSkipCharactersOutsideTheAlphabet)
{
    // "YW Jj" with a blank and a line break inside still decodes to "abc".
    const QByteArray bytes = Bytes(emptyCounts(7)).u64(1).u64(6).text("YW J\nj").u64(0).u64(0).emptyBox();
    EXPECT_EQ(readBack(bytes)->getMeshNames(), std::vector<QString>{QStringLiteral("abc")});
}

TEST_F(Object3DRecordTest, EveryTruncationIsReportedAsCorrupt)
{
    const QByteArray whole = recordBytes(*makeSampleObject());
    const QString expected = QStringLiteral("Corrupt Object3D record in file ") + file("input.bin");
    for (qsizetype length = 0; length < whole.size(); ++length)
    {
        const Outcome outcome = outcomeOf([&] { readBack(whole.left(length)); });
        ASSERT_EQ(outcome.type, "VerificationFailed") << "length " << length;
        ASSERT_EQ(outcome.message, expected) << "length " << length;
    }
}

TEST_F(Object3DRecordTest, HostileCountsAreRefusedBeforeAllocating)
{
    constexpr std::uint64_t huge = std::uint64_t(1) << 62;
    // 12 x this wraps around 64 bits to 8.
    constexpr std::uint64_t wrapsTimes12 = 0x1555555555555556ull;
    constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const auto countAt = [](int field, std::uint64_t value) {
        QByteArray bytes = Bytes(emptyCounts()).emptyBox();
        std::memcpy(bytes.data() + 8 * field, &value, 8);
        return bytes;
    };
    std::vector<Case> cases;
    const char* fields[] = {"vertices",  "normals",          "indices",    "coordinate lists", "textures",
                            "materials", "material indices", "mesh names", "index counts",     "index offsets"};
    for (int field = 0; field < 10; ++field)
        for (std::uint64_t value : {huge, wrapsTimes12, all, std::uint64_t(1) << 32})
            cases.push_back({fields[field], countAt(field, value)});
    cases.push_back({"texture of 2^32-1 x 2^32-1 pixels (x 4 wraps)",
                     Bytes(emptyCounts(4)).u64(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).zeros(120)});
    cases.push_back({"texture of 65536 x 65536 pixels", Bytes(emptyCounts(4)).u64(1).u32(65536).u32(65536).zeros(120)});
    cases.push_back({"coordinate list of 2^61 values", Bytes(emptyCounts(3)).u64(1).u64(huge / 2).zeros(120)});
    cases.push_back({"text of 2^31 bytes", Bytes(emptyCounts(7)).u64(1).u64(std::uint64_t(1) << 31).zeros(120)});
    cases.push_back({"text of 2^63 bytes", Bytes(emptyCounts(7)).u64(1).u64(std::uint64_t(1) << 63).zeros(120)});
    cases.push_back({"text longer than the file", Bytes(emptyCounts(7)).u64(1).u64(1000).zeros(120)});
    cases.push_back({"material texts beyond the file", Bytes(emptyCounts(5)).u64(1).u64(0).zeros(40).u64(999)});

    const QString expected = QStringLiteral("Corrupt Object3D record in file ") + file("input.bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AllocationLimit::Guard guard(64 * 1024 * 1024);
        const Outcome outcome = outcomeOf([&] { readBack(c.bytes); });
        EXPECT_EQ(outcome.type, "VerificationFailed");
        EXPECT_EQ(outcome.message, expected);
        EXPECT_EQ(guard.largestRefused(), 0u);
    }
}

TEST_F(Object3DRecordTest, FailedWritesAreReported)
{
    // A device that takes no bytes stands for a full disk.
    QFile readOnly(file("readonly.bin"));
    ASSERT_TRUE(writeAll(readOnly.fileName(), QByteArray()));
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    const Outcome outcome = outcomeOf([&] { m_set->writeObject3DToFile(readOnly, *makeSampleObject()); });
    EXPECT_EQ(outcome.type, "VerificationFailed");
    EXPECT_EQ(outcome.message, QStringLiteral("Can't write file ") + readOnly.fileName());
}
} // namespace
