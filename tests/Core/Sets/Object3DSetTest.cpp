// The 3D-object set: folder files byte by byte, round trips through closing and opening,
// the in-memory form, the factory and every failure.

#include "Object3DSetTestSupport.h"

#include "Core/Sets/Object3DSet.h"

#include "Core/Common/Attr.h"
#include "Core/Common/TimeStamp.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetLogger.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cstring>
#include <set>

namespace
{
using namespace Object3DTests;
using DataObjects::Object3D;
using SetApi::Object3DSet;

constexpr std::uint64_t EmptyRecordBytes = 128;

//! An object without geometry (its record is 128 bytes) with the transformation and an
//! attribute "Nummer".
std::unique_ptr<Object3D> emptyObject(const Math::Euclidean& transformation = {}, int number = 0)
{
    auto object = std::make_unique<Object3D>();
    object->setTransformation(transformation);
    object->getAttributes().setAV("Nummer", DataObjects::AttributeValue(number));
    return object;
}

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

QString hex(const QByteArray& bytes)
{
    return QString::fromStdString(TestSupport::toHex(bytesOf(bytes)));
}

class Object3DSetTest : public ::testing::Test
{
protected:
    QString path(const char* name = "Objekte") const { return m_folder + QLatin1Char('/') + QLatin1String(name); }
    QString inSet(const char* file, const char* set = "Objekte") const
    {
        return path(set) + QLatin1Char('/') + QLatin1String(file);
    }

    QString m_folder = TestSupport::makeTempFolder();
};

const Math::Euclidean F(0.3, -0.1, 0.7, 1.0, -2.0, 0.5);
const Math::Euclidean G(-0.2, 0.4, 0.1, 10.0, 3.0, -4.0);
const Math::Euclidean H(1.2, 0.0, -0.6, 0.0, 0.0, 7.0);

TEST_F(Object3DSetTest, EmptySetIsAnEightByteConfigurationAndNothingElse)
{
    auto set = Object3DSet::create(path(), QStringLiteral("Leer"));
    set->Close();
    EXPECT_EQ(hex(readAll(inSet("config.object3d"))), hex(Bytes().u32(2).u32(0)));
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList{QStringLiteral("config.object3d")});

    auto reopened = Object3DSet::open(path());
    EXPECT_EQ(reopened->getSize(), 0u);
    EXPECT_TRUE(reopened->isEmpty());
    EXPECT_TRUE(reopened->IsOpen());
    EXPECT_EQ(reopened->GetTitle(), QStringLiteral("Leer"));
}

TEST_F(Object3DSetTest, SetFileHoldsTheDefaultsInStoreOrderAndTheUnformattedSetTime)
{
    Object3DSet::create(path(), QStringLiteral("Titel \"x\""))->Close();
    const QString text = QString::fromUtf8(readAll(path() + QStringLiteral(".set")));
    QStringList names;
    QMap<QString, QString> values;
    static const QRegularExpression line(QStringLiteral("^(\\w+) = (.*);$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();)
    {
        const auto match = it.next();
        names << match.captured(1);
        values[match.captured(1)] = match.captured(2);
    }
    EXPECT_EQ(names, (QStringList{"SetType", "SetGroups", "SetTime", "SetComments", "SetStart", "SetInc", "SetEnd",
                                  "SetSourceSet", "SetTitle", "SetViewCallback", "SetLoadCallback", "SetIdentifier"}));
    EXPECT_EQ(values["SetType"], QStringLiteral("32768"));
    EXPECT_EQ(values["SetTitle"], QStringLiteral("\"Titel \\\"x\\\"\""));
    EXPECT_EQ(values["SetIdentifier"], QStringLiteral("\"Object3D\""));
    // "Wed December 16 12:00:00 2026", not ISO 8601.
    static const QRegularExpression setTime(
        QStringLiteral("^\"[A-Z][a-z]{2} [A-Z][a-z]+ \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}\"$"));
    EXPECT_TRUE(setTime.match(values["SetTime"]).hasMatch()) << values["SetTime"].toStdString();
}

TEST_F(Object3DSetTest, TransformationRecordIsThirteenDoubles)
{
    const Math::Euclidean placed(Math::RotationMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Math::Vector3T<double>(10, 11, 12));
    auto set = Object3DSet::create(path(), QString());
    set->appendWithRelativeTransformation(*emptyObject(placed));
    set->Close();
    Bytes expected;
    for (int i = 1; i <= 12; ++i)
        expected.f64(i);
    expected.f64(1.0);
    EXPECT_EQ(hex(readAll(inSet("transformation.object3d"))), hex(expected));
}

TEST_F(Object3DSetTest, DataFilesAreSplitAtTheSizeLimit)
{
    struct Case
    {
        const char* name;
        std::uint64_t limit;
        int objects;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> positions;
    };
    const std::vector<Case> cases = {
        {"limit 0: a file per object", 0, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {"a file of exactly the limit takes the next record",
         EmptyRecordBytes,
         3,
         {{0, 0}, {0, EmptyRecordBytes}, {1, 0}}},
        {"a file one byte above the limit does not", EmptyRecordBytes - 1, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {"two records per file", 2 * EmptyRecordBytes, 5, {{0, 0}, {0, 128}, {0, 256}, {1, 0}, {1, 128}}},
        {"default limit: one file", 1073741824, 3, {{0, 0}, {0, 128}, {0, 256}}},
    };
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString setPath = path() + QString::number(run++);
        auto set = Object3DSet::create(setPath, QString());
        if (c.limit != 1073741824)
            set->setMaxFileSize(c.limit);
        for (int i = 0; i < c.objects; ++i)
            EXPECT_EQ(set->appendWithRelativeTransformation(*emptyObject({}, i)), std::uint64_t(i));
        set->Close();

        Bytes config;
        config.u32(2).u32(static_cast<std::uint32_t>(c.positions.size()));
        for (const auto& [file, offset] : c.positions)
            config.u32(file).u32(0).u64(offset);
        EXPECT_EQ(hex(readAll(setPath + QStringLiteral("/config.object3d"))), hex(config));

        auto reopened = Object3DSet::open(setPath);
        ASSERT_EQ(reopened->getSize(), std::uint32_t(c.objects));
        for (int i = 0; i < c.objects; ++i)
            EXPECT_EQ(reopened->loadObject3D(static_cast<unsigned int>(i))
                          ->getAttributes()
                          .attributeValue("Nummer")
                          .toString(),
                      QString::number(i));
    }
}

TEST_F(Object3DSetTest, FullObjectsRoundTripWithTheirGeometryAndAttributes)
{
    auto set = Object3DSet::create(path(), QString());
    set->setMaxFileSize(0);
    const auto first = makeSampleObject();
    const auto second = makeSampleObject(5.0f);
    set->appendWithAbsoluteTransformation(*first);
    set->appendWithAbsoluteTransformation(*second);
    set->Close();

    auto reopened = Object3DSet::open(path());
    for (unsigned int i = 0; i < 2; ++i)
    {
        const Object3D& expected = i == 0 ? *first : *second;
        const auto back = reopened->loadObject3D(i);
        EXPECT_EQ(back->getVertices(), expected.getVertices());
        EXPECT_EQ(back->getMeshNames(), expected.getMeshNames());
        EXPECT_EQ(back->getMaterials()[0]->textureFile, expected.getMaterials()[0]->textureFile);
        EXPECT_TRUE(back->getTransformation().Equals(expected.getTransformation(), 1e-12));
        EXPECT_EQ(back->getAttributes().attributeValue("Kamera").toUnicode(), QStringLiteral("links"));
        // load() hands out the same object as a data object.
        const auto variant = reopened->load(i);
        ASSERT_TRUE(dynamic_cast<const Object3D*>(variant.get()));
        EXPECT_EQ(static_cast<const Object3D&>(*variant).getVertices(), expected.getVertices());
    }
}

TEST_F(Object3DSetTest, RelativeAndAbsoluteAppendsLoadBackTheirTransformations)
{
    // Relative: object i > 0 loads as its stored transformation times the first one.
    {
        auto set = Object3DSet::create(path("relativ"), QString());
        set->appendWithRelativeTransformation(*emptyObject(F));
        set->appendWithRelativeTransformation(*emptyObject(H));
        set->appendWithRelativeTransformation(*emptyObject(G));
        set->Close();
        auto reopened = Object3DSet::open(path("relativ"));
        EXPECT_TRUE(reopened->loadObject3D(0u)->getTransformation().Equals(F, 1e-12));
        EXPECT_TRUE(reopened->loadObject3D(1u)->getTransformation().Equals(H * F, 1e-12));
        EXPECT_TRUE(reopened->loadObject3D(2u)->getTransformation().Equals(G * F, 1e-12));
        // Spelled out for object 2: rotation G.R F.R, translation G.R F.T + G.T.
        const auto loaded = reopened->loadObject3D(2u)->getTransformation();
        const auto rotated = G.R() * F.T();
        EXPECT_NEAR(loaded.T().x, rotated.x + G.T().x, 1e-12);
        EXPECT_NEAR(loaded.T().z, rotated.z + G.T().z, 1e-12);
        Math::Euclidean transformation;
        double scaling = 0.0;
        reopened->loadTransformation(2, transformation, scaling);
        EXPECT_TRUE(transformation.Equals(G * F, 1e-12));
        EXPECT_EQ(scaling, 1.0);
    }
    // Absolute: every object loads with its own transformation.
    {
        auto set = Object3DSet::create(path("absolut"), QString());
        set->appendWithAbsoluteTransformation(*emptyObject(F));
        set->appendWithAbsoluteTransformation(*emptyObject(H));
        set->appendWithAbsoluteTransformation(*emptyObject(G), 99);
        set->Close();
        auto reopened = Object3DSet::open(path("absolut"));
        EXPECT_TRUE(reopened->loadObject3D(0u)->getTransformation().Equals(F, 1e-9));
        EXPECT_TRUE(reopened->loadObject3D(1u)->getTransformation().Equals(H, 1e-9));
        EXPECT_TRUE(reopened->loadObject3D(2u)->getTransformation().Equals(G, 1e-9));
    }
}

TEST_F(Object3DSetTest, ReusedGeometryAddsOnlyAPositionATransformationAndAttributes)
{
    auto set = Object3DSet::create(path(), QString());
    const auto original = makeSampleObject();
    original->setTransformation(F);
    set->appendWithRelativeTransformation(*original);
    const qint64 dataBytes = QFileInfo(inSet("data-0.object3d")).size();

    DataObjects::AttributesContainer attributes;
    attributes.setAV("Neu", DataObjects::AttributeValue(QStringLiteral("ja")));
    const Math::Euclidean T(0.0, 0.5, 0.0, 1.0, 1.0, 1.0);
    EXPECT_EQ(set->appendWithRelativeTransformation(0, T, 1.0, attributes), 1u);
    // The object form with an existing index re-uses that geometry too.
    auto placed = emptyObject(H, 3);
    EXPECT_EQ(set->appendWithRelativeTransformation(*placed, 0), 2u);
    set->Close();
    EXPECT_EQ(QFileInfo(inSet("data-0.object3d")).size(), dataBytes);
    const QByteArray config = readAll(inSet("config.object3d"));
    ASSERT_EQ(config.size(), 8 + 3 * 16);
    EXPECT_EQ(config.mid(8, 16), config.mid(24, 16));
    EXPECT_EQ(config.mid(8, 16), config.mid(40, 16));

    auto reopened = Object3DSet::open(path());
    const auto back = reopened->loadObject3D(1u);
    EXPECT_EQ(back->getVertices(), original->getVertices());
    EXPECT_EQ(back->getIndices(), original->getIndices());
    EXPECT_TRUE(back->getTransformation().Equals(T * F, 1e-12));
    std::set<std::string> names;
    for (const auto& attribute : back->getAttributes().toStdVector())
        names.insert(attribute.name);
    EXPECT_EQ(names,
              (std::set<std::string>{"Neu", "LoadSet", "LoadSetIndex", "LoadSetType", "SourceSet", "SourceSetIndex"}));
    EXPECT_EQ(back->getAttributes().attributeValue("LoadSet").toUnicode(), path());
    EXPECT_EQ(back->getAttributes().attributeValue("LoadSetIndex").toUnicode(), QStringLiteral("2"));
    EXPECT_EQ(back->getAttributes().attributeValue("LoadSetType").toUnicode(), QStringLiteral("Object3D"));
    EXPECT_EQ(reopened->loadObject3D(2u)->getAttributes().attributeValue("Nummer").toString(), QString::number(3));
    EXPECT_TRUE(reopened->loadObject3D(2u)->getTransformation().Equals(H * F, 1e-12));
}

TEST_F(Object3DSetTest, WhileWritingTheSetReportsNoObjects)
{
    auto set = Object3DSet::create(path(), QString());
    set->appendWithRelativeTransformation(*emptyObject());
    set->appendWithRelativeTransformation(*emptyObject());
    EXPECT_EQ(set->getSize(), 0u);
    EXPECT_TRUE(set->isEmpty());
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { set->loadObject3DIntern(0); }, [&] { set->GetAttributes(0); },
                                            [&] { set->GetBufferStructureInformation(0); }})
    {
        const Outcome outcome = outcomeOf(call);
        EXPECT_EQ(outcome.type, "VerificationFailed");
        EXPECT_EQ(outcome.message, QStringLiteral("Invalid set index"));
    }
    // The transformations of the record positions are there already.
    Math::Euclidean transformation;
    double scaling = 0;
    EXPECT_NO_THROW(set->loadTransformation(1, transformation, scaling));
    set->Close();
    EXPECT_EQ(set->getSize(), 2u);
}

TEST_F(Object3DSetTest, GetInfoGivesCountFirstAndLast)
{
    for (const auto& [count, last] : std::vector<std::pair<unsigned int, unsigned int>>{{0, 0}, {1, 0}, {5, 4}})
    {
        const QString setPath = path() + QString::number(count);
        auto set = Object3DSet::create(setPath, QString());
        for (unsigned int i = 0; i < count; ++i)
            set->appendWithRelativeTransformation(*emptyObject());
        set->Close();
        unsigned int c = 99, f = 99, l = 99;
        Object3DSet::open(setPath)->GetInfo(c, f, l);
        EXPECT_EQ(c, count);
        EXPECT_EQ(f, 0u);
        EXPECT_EQ(l, last);
    }
}

TEST_F(Object3DSetTest, EveryAppendFormIsRefusedInReadModeAndAfterClose)
{
    {
        auto set = Object3DSet::create(path(), QString());
        set->appendWithRelativeTransformation(*emptyObject(F));
        set->Close();
        // Closed: further objects would never be recorded.
        EXPECT_EQ(outcomeOf([&] { set->appendWithRelativeTransformation(*emptyObject()); }).message,
                  QStringLiteral("Can't append a new Object3D in read-mode."));
    }
    auto set = Object3DSet::open(path());
    const auto object = emptyObject(G);
    const DataObjects::AttributesContainer none;
    const std::vector<std::pair<const char*, std::function<void()>>> forms = {
        {"relative", [&] { set->appendWithRelativeTransformation(*object); }},
        {"relative with index", [&] { set->appendWithRelativeTransformation(*object, 0); }},
        {"relative with unknown index", [&] { set->appendWithRelativeTransformation(*object, 5); }},
        {"re-use", [&] { set->appendWithRelativeTransformation(0, G, 1.0, none); }},
        {"re-use of an unknown index", [&] { set->appendWithRelativeTransformation(7, G, 1.0, none); }},
        {"absolute", [&] { set->appendWithAbsoluteTransformation(*object); }},
        {"absolute with index", [&] { set->appendWithAbsoluteTransformation(*object, 0); }},
    };
    for (const auto& [name, call] : forms)
    {
        SCOPED_TRACE(name);
        const Outcome outcome = outcomeOf(call);
        EXPECT_EQ(outcome.type, "VerificationFailed");
        EXPECT_EQ(outcome.message, QStringLiteral("Can't append a new Object3D in read-mode."));
    }
    EXPECT_EQ(set->getSize(), 1u);
    EXPECT_EQ(readAll(inSet("config.object3d")).size(), 8 + 16);
}

TEST_F(Object3DSetTest, GetIndexFindsTheFirstObjectOfATimeStamp)
{
    const RTE::TimeStamp a(1700000000, 250000000000ull);
    const RTE::TimeStamp b(1700000100, 0);
    auto stamped = [](const RTE::TimeStamp& stamp) {
        auto object = emptyObject();
        object->getAttributes().setAV(Attr::timestamp, DataObjects::AttributeValue(stamp.ToISO8601String()));
        return object;
    };
    auto set = Object3DSet::create(path(), QString());
    set->appendWithRelativeTransformation(*emptyObject());
    set->appendWithRelativeTransformation(*stamped(b));
    set->appendWithRelativeTransformation(*stamped(a));
    set->appendWithRelativeTransformation(*stamped(a));
    set->Close();

    auto reopened = Object3DSet::open(path());
    EXPECT_EQ(reopened->getIndex(a), std::optional<std::uint32_t>(2));
    EXPECT_EQ(reopened->getIndex(b), std::optional<std::uint32_t>(1));
    EXPECT_EQ(reopened->getIndex(RTE::TimeStamp(1600000000, 0)), std::nullopt);
    EXPECT_EQ(reopened->getIndex(std::nullopt), std::nullopt);

    // In memory an append forgets the map, so a later object is found.
    auto memory = Object3DSet::createInMemory({});
    memory->appendWithRelativeTransformation(*stamped(a));
    EXPECT_EQ(memory->getIndex(a), std::optional<std::uint32_t>(0));
    memory->appendWithRelativeTransformation(*stamped(b));
    EXPECT_EQ(memory->getIndex(b), std::optional<std::uint32_t>(1));
}

TEST_F(Object3DSetTest, InMemorySetKeepsSharedObjectsWithTheirTransformations)
{
    auto shared = std::shared_ptr<Object3D>(emptyObject(F, 0));
    auto set = Object3DSet::createInMemory({shared});
    EXPECT_EQ(set->GetPath(), QStringLiteral("Object3D"));
    EXPECT_EQ(set->GetTitle(), QStringLiteral("Object3D"));
    EXPECT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetSetType(), SetApi::I_Set::SET_TYPE_NONE);
    EXPECT_TRUE(Object3DSet::isObject3DSet(*set));

    EXPECT_EQ(set->appendWithRelativeTransformation(*emptyObject(G, 1)), 1u);
    EXPECT_EQ(set->appendWithAbsoluteTransformation(*emptyObject(H, 2)), 2u);
    DataObjects::AttributesContainer attributes;
    attributes.setAV("Neu", DataObjects::AttributeValue(1));
    EXPECT_EQ(set->appendWithRelativeTransformation(1, F, 1.0, attributes), 3u);
    EXPECT_EQ(set->getSize(), 4u);

    const std::vector<Math::Euclidean> expected = {F, G, H, F};
    for (unsigned int i = 0; i < 4; ++i)
    {
        Math::Euclidean transformation;
        double scaling = 0;
        set->loadTransformation(i, transformation, scaling);
        EXPECT_EQ(transformation, expected[i]) << i;
        EXPECT_EQ(set->loadObject3D(i)->getTransformation(), expected[i]) << i;
    }
    // The re-used copy has exactly the new attributes.
    EXPECT_EQ(set->GetAttributes(3).globalAttributes.toStdVector().size(), 1u);
    EXPECT_TRUE(set->GetAttributes(3).globalAttributes.contains("Neu"));
    // An index beyond the end gives the last object.
    EXPECT_EQ(set->loadObject3D(7u)->getAttributes().attributeValue("Neu"), DataObjects::AttributeValue(1));
    // Updates reach the shared object.
    set->updateTransformation(0, G, 1.0);
    EXPECT_EQ(shared->getTransformation(), G);
}

TEST_F(Object3DSetTest, InMemorySetWithAPathWritesOnlyItsFolderAndSetFile)
{
    // The path is kept as given, not prepared as a set name.
    const QString given = path("Speicher") + QStringLiteral(".set");
    auto set = Object3DSet::createInMemory(given, QStringLiteral("Im Speicher"));
    EXPECT_EQ(set->GetPath(), given);
    EXPECT_EQ(set->GetTitle(), given);
    set->appendWithRelativeTransformation(*makeSampleObject());
    EXPECT_EQ(set->getSize(), 1u);
    set->Close();
    EXPECT_TRUE(QFileInfo(given).isDir());
    EXPECT_TRUE(QDir(given).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(readAll(given + QStringLiteral(".set")))
                    .contains(QStringLiteral("SetTitle = \"Im Speicher\";")));
}

TEST_F(Object3DSetTest, CreateClearsEarlierDataFilesFromTheFolder)
{
    // The folder is a set already (a create into a user's plain folder is refused), whose
    // data files hold bytes no record of the new set may keep.
    Object3DSet::create(path(), QString())->Close();
    ASSERT_TRUE(writeAll(inSet("data-0.object3d"), QByteArray(1000, 'x')));
    ASSERT_TRUE(writeAll(inSet("transformation.object3d"), QByteArray(300, 'y')));
    auto set = Object3DSet::create(path(), QString());
    set->appendWithRelativeTransformation(*emptyObject(F, 4));
    set->Close();
    EXPECT_EQ(QFileInfo(inSet("data-0.object3d")).size(), qint64(EmptyRecordBytes));
    EXPECT_EQ(QFileInfo(inSet("transformation.object3d")).size(), 104);
    const auto back = Object3DSet::open(path())->loadObject3D(0u);
    EXPECT_EQ(back->getAttributes().attributeValue("Nummer").toString(), QString::number(4));
}

TEST_F(Object3DSetTest, FailedAppendRecordsNoPosition)
{
    auto set = Object3DSet::create(path(), QString());
    // A folder in place of the transformation file makes the append fail after its record.
    ASSERT_TRUE(QDir().mkpath(inSet("transformation.object3d")));
    const Outcome failed = outcomeOf([&] { set->appendWithRelativeTransformation(*emptyObject(F, 1)); });
    EXPECT_EQ(failed.message, QStringLiteral("Can't store file ") + inSet("transformation.object3d"));
    ASSERT_TRUE(QDir().rmdir(inSet("transformation.object3d")));
    EXPECT_EQ(set->appendWithRelativeTransformation(*emptyObject(G, 2)), 0u);
    set->Close();

    auto reopened = Object3DSet::open(path());
    ASSERT_EQ(reopened->getSize(), 1u);
    const auto back = reopened->loadObject3D(0u);
    EXPECT_EQ(back->getAttributes().attributeValue("Nummer").toString(), QString::number(2));
    EXPECT_TRUE(back->getTransformation().Equals(G, 1e-12));
}

TEST_F(Object3DSetTest, FullDiskFailuresAreReported)
{
    // A record that does not fit: the append fails and nothing is recorded.
    {
        auto set = Object3DSet::create(path("voll1"), QString());
        {
            TestSupport::FileSizeLimit limit(100);
            ASSERT_TRUE(limit.active());
            const Outcome outcome = outcomeOf([&] { set->appendWithRelativeTransformation(*makeSampleObject()); });
            EXPECT_EQ(outcome.type, "VerificationFailed");
            EXPECT_EQ(outcome.message, QStringLiteral("Can't write file ") + inSet("data-0.object3d", "voll1"));
        }
        set->Close();
        EXPECT_EQ(Object3DSet::open(path("voll1"))->getSize(), 0u);
    }
    // Positions that do not fit into the configuration file: Close throws and names it.
    {
        auto set = Object3DSet::create(path("voll2"), QString());
        for (int i = 0; i < 4; ++i)
            set->appendWithRelativeTransformation(*emptyObject());
        TestSupport::FileSizeLimit limit(40);
        const Outcome outcome = outcomeOf([&] { set->Close(); });
        EXPECT_EQ(outcome.type, "VerificationFailed");
        EXPECT_EQ(outcome.message, QStringLiteral("Can't write file ") + inSet("config.object3d", "voll2"));
        EXPECT_NO_THROW(set->Close());
    }
    // The destructor's Close logs instead of throwing.
    {
        QStringList entries;
        SetApi::SetLogger::instance().setHandler([&](const QString&, const QString& entry) { entries << entry; });
        {
            auto set = Object3DSet::create(path("voll3"), QString());
            for (int i = 0; i < 4; ++i)
                set->appendWithRelativeTransformation(*emptyObject());
            TestSupport::FileSizeLimit limit(40);
            EXPECT_NO_THROW(set.reset());
        }
        SetApi::SetLogger::instance().setHandler({});
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries[0].contains(QStringLiteral("Can't write file ") + inSet("config.object3d", "voll3")))
            << entries[0].toStdString();
    }
}

TEST_F(Object3DSetTest, FactoryCreatesAndOpensTheSetType)
{
    auto& factory = SetApi::C_SetFactory::Instance();
    {
        auto created = factory.Create(path(), QStringLiteral("Object3D"), false);
        ASSERT_TRUE(created->IsOpen());
        EXPECT_EQ(created->GetTypeIdentifier(), QStringLiteral("Object3D"));
        EXPECT_EQ(created->GetSetType(), SetApi::I_Set::SET_TYPE_NONE);
        auto& set = dynamic_cast<Object3DSet&>(*created);
        set.appendWithRelativeTransformation(*makeSampleObject());
        set.Close();
    }
    auto opened = factory.Open(path() + QStringLiteral(".set"), false);
    ASSERT_TRUE(Object3DSet::isObject3DSet(*opened));
    EXPECT_EQ(opened->getSize(), 1u);
    EXPECT_EQ(opened->GetSetType(), 0);
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("Objekte"));
    EXPECT_EQ(opened->GetPath(), path());
    const auto object = opened->load(0u);
    EXPECT_EQ(static_cast<const Object3D&>(*object).getVertices(), makeSampleObject()->getVertices());
    EXPECT_EQ(SetApi::SET_TYPE_IDENTIFIER_OBJECT3D, QStringLiteral("Object3D"));
    // A set whose ".set" file cannot be written is not created.
    ASSERT_TRUE(QDir().mkpath(path("blockiert") + QStringLiteral(".set")));
    EXPECT_EQ(outcomeOf([&] { Object3DSet::create(path("blockiert"), QString()); }).message,
              QStringLiteral("Can't write set file ") + path("blockiert") + QStringLiteral(".set"));
    auto refused = factory.Create(path("blockiert"), QStringLiteral("Object3D"), false);
    EXPECT_FALSE(refused->IsOpen());
}

TEST_F(Object3DSetTest, EveryFailureHasItsText)
{
    // A written set with one object of a full record, for the failures of reading.
    {
        auto set = Object3DSet::create(path(), QString());
        set->appendWithRelativeTransformation(*makeSampleObject());
        set->Close();
    }
    const qint64 dataBytes = QFileInfo(inSet("data-0.object3d")).size();
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string type;
        QString message;
    };
    const QString fifo = inSet("transformation.object3d", "fifo");
    const std::vector<Case> cases = {
        {"open with an empty path", [] { Object3DSet::open(QString()); }, "VerificationFailed", QString()},
        {"create with an empty path", [] { Object3DSet::create(QString(), QString()); }, "VerificationFailed",
         QString()},
        {"in memory with an empty path", [] { Object3DSet::createInMemory(QString(), QString()); },
         "VerificationFailed", QString()},
        {"nothing there", [&] { Object3DSet::open(path("fehlt")); }, "VerificationFailed", QString()},
        {"set file without configuration",
         [&] {
             ASSERT_TRUE(writeAll(path("ohne") + QStringLiteral(".set"), "SetType = 32768;\n"));
             Object3DSet::open(path("ohne"));
         },
         "VerificationFailed", QStringLiteral("Can't read Object3DSet of version 0")},
        {"configuration of version 1",
         [&] {
             ASSERT_TRUE(QDir().mkpath(path("v1")));
             ASSERT_TRUE(writeAll(inSet("config.object3d", "v1"), Bytes().u32(1).u32(0)));
             Object3DSet::open(path("v1"));
         },
         "VerificationFailed", QStringLiteral("Can't read Object3DSet of version 1")},
        {"in-memory load", [] { Object3DSet::createInMemory({})->load(0u); }, "Exception",
         QStringLiteral("Object3DSet in memory doesn't support unique ptr yet.")},
        {"in-memory load of an empty set", [] { Object3DSet::createInMemory({})->loadObject3D(0u); }, "out_of_range",
         QStringLiteral("Invalid index")},
        {"in-memory attributes", [] { Object3DSet::createInMemory({})->GetAttributes(0); }, "VerificationFailed",
         QStringLiteral("Invalid index")},
        {"in-memory structure", [] { Object3DSet::createInMemory({})->GetBufferStructureInformation(2); },
         "VerificationFailed", QStringLiteral("Invalid index")},
        {"in-memory transformation update", [] { Object3DSet::createInMemory({})->updateTransformation(1, F, 1); },
         "VerificationFailed", QStringLiteral("Invalid index")},
        {"in-memory transformation load",
         [] {
             Math::Euclidean t;
             double s;
             Object3DSet::createInMemory({})->loadTransformation(0, t, s);
         },
         "VerificationFailed", QStringLiteral("Invalid index")},
        {"in-memory re-use of a missing object",
         [] {
             Object3DSet::createInMemory({})->appendWithRelativeTransformation(3, F, 1,
                                                                               DataObjects::AttributesContainer());
         },
         "VerificationFailed", QStringLiteral("Invalid object index 3")},
        {"on-disk re-use of a missing object",
         [&] {
             Object3DSet::create(path("leer"), QString())
                 ->appendWithRelativeTransformation(3, F, 1, DataObjects::AttributesContainer());
         },
         "VerificationFailed", QStringLiteral("Invalid object index 3")},
        {"on-disk transformation update of a missing object",
         [&] { Object3DSet::create(path("leer2"), QString())->updateTransformation(0, F, 1); }, "VerificationFailed",
         QStringLiteral("Invalid index")},
        {"on-disk load beyond the set", [&] { Object3DSet::open(path())->loadObject3D(1u); }, "VerificationFailed",
         QStringLiteral("Invalid set index")},
        {"on-disk attributes beyond the set", [&] { Object3DSet::open(path())->GetAttributes(1); },
         "VerificationFailed", QStringLiteral("Invalid set index")},
        {"on-disk transformation beyond the positions",
         [&] {
             Math::Euclidean t;
             double s;
             Object3DSet::open(path())->loadTransformation(1, t, s);
         },
         "VerificationFailed", QStringLiteral("Invalid index")},
        {"data file cannot be opened for appending",
         [&] {
             auto set = Object3DSet::create(path("gesperrt"), QString());
             ASSERT_TRUE(QDir().mkpath(inSet("data-0.object3d", "gesperrt")));
             set->appendWithRelativeTransformation(*emptyObject());
         },
         "VerificationFailed", QStringLiteral("Can't open file for writing: ") + inSet("data-0.object3d", "gesperrt")},
        {"last data file gone before the next append",
         [&] {
             auto set = Object3DSet::create(path("weg"), QString());
             set->appendWithRelativeTransformation(*emptyObject());
             ASSERT_TRUE(QFile::remove(inSet("data-0.object3d", "weg")));
             set->appendWithRelativeTransformation(*emptyObject());
         },
         "VerificationFailed", QStringLiteral("Can't open file for reading: ") + inSet("data-0.object3d", "weg")},
        {"configuration file cannot be created",
         [&] {
             Object3DSet::create(path("keinconfig"), QString())->Close();
             QFile::remove(inSet("config.object3d", "keinconfig"));
             ASSERT_TRUE(QDir().mkpath(inSet("config.object3d", "keinconfig")));
             Object3DSet::create(path("keinconfig"), QString());
         },
         "VerificationFailed",
         QStringLiteral("Can't open file '") + inSet("config.object3d", "keinconfig") +
             QStringLiteral("' for writing")},
        {"transformation file cannot be enlarged",
         [&] {
             auto set = Object3DSet::create(path("fifo"), QString());
             ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
             set->appendWithRelativeTransformation(*emptyObject());
         },
         "VerificationFailed", QStringLiteral("Failed to resize file ") + fifo},
        {"data file missing on load",
         [&] {
             auto set = Object3DSet::open(path());
             ASSERT_TRUE(QFile::rename(inSet("data-0.object3d"), inSet("data-0.saved")));
             const Outcome outcome = outcomeOf([&] { set->loadObject3D(0u); });
             ASSERT_TRUE(QFile::rename(inSet("data-0.saved"), inSet("data-0.object3d")));
             throw RTE::VerificationFailed(outcome.message);
         },
         "VerificationFailed", QStringLiteral("Can't open file for reading: ") + inSet("data-0.object3d")},
        {"record position beyond its data file",
         [&] {
             auto set = Object3DSet::open(path());
             ASSERT_TRUE(QFile::resize(inSet("data-0.object3d"), 0));
             const Outcome outcome = outcomeOf([&] { set->loadObject3D(0u); });
             ASSERT_TRUE(QFile::resize(inSet("data-0.object3d"), dataBytes));
             throw RTE::VerificationFailed(outcome.message);
         },
         "VerificationFailed", QStringLiteral("Can't access Object3D 0 in file ") + inSet("data-0.object3d")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome outcome = outcomeOf(c.call);
        EXPECT_EQ(outcome.type, c.type);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TEST_F(Object3DSetTest, HostileConfigurationFilesAreRefused)
{
    {
        auto set = Object3DSet::create(path(), QString());
        set->appendWithRelativeTransformation(*emptyObject());
        set->Close();
    }
    const QString config = inSet("config.object3d");
    const QString corrupt = QStringLiteral("Corrupt Object3D configuration file ") + config;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    const std::vector<Case> cases = {
        {"header cut short", Bytes().u32(2).zeros(2), corrupt},
        {"count beyond the file", Bytes().u32(2).u32(0xFFFFFFFF), corrupt},
        {"count of two, one position", Bytes().u32(2).u32(2).u32(0).u32(0).u64(0), corrupt},
        {"position cut short", Bytes().u32(2).u32(1).u32(0).u32(0).u32(0), corrupt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(config, c.bytes));
        const Outcome outcome = outcomeOf([&] { Object3DSet::open(path()); });
        EXPECT_EQ(outcome.type, "VerificationFailed");
        EXPECT_EQ(outcome.message, c.message);
    }
    // Positions that name a missing data file or lie outside their file fail on load.
    const std::vector<std::pair<QByteArray, QString>> positions = {
        {Bytes().u32(2).u32(1).u32(7).u32(0).u64(0),
         QStringLiteral("Can't open file for reading: ") + inSet("data-7.object3d")},
        {Bytes().u32(2).u32(1).u32(0).u32(0).u64(EmptyRecordBytes),
         QStringLiteral("Can't access Object3D 0 in file ") + inSet("data-0.object3d")},
        {Bytes().u32(2).u32(1).u32(0).u32(0).u64(~std::uint64_t(0)),
         QStringLiteral("Can't access Object3D 0 in file ") + inSet("data-0.object3d")},
        {Bytes().u32(2).u32(1).u32(0).u32(0).u64(EmptyRecordBytes - 8),
         QStringLiteral("Corrupt Object3D record in file ") + inSet("data-0.object3d")},
    };
    for (const auto& [bytes, message] : positions)
    {
        ASSERT_TRUE(writeAll(config, bytes));
        auto set = Object3DSet::open(path());
        EXPECT_EQ(outcomeOf([&] { set->loadObject3D(0u); }).message, message);
    }
}

TEST_F(Object3DSetTest, ShortTransformationFileLeavesTheIdentity)
{
    {
        auto set = Object3DSet::create(path(), QString());
        set->appendWithRelativeTransformation(*emptyObject(F));
        set->appendWithRelativeTransformation(*emptyObject(G));
        set->Close();
    }
    ASSERT_TRUE(QFile::resize(inSet("transformation.object3d"), 104 + 103));
    auto set = Object3DSet::open(path());
    EXPECT_TRUE(set->loadObject3D(0u)->getTransformation().Equals(F, 1e-12));
    EXPECT_EQ(set->loadObject3D(1u)->getTransformation(), Math::Euclidean());
}
} // namespace
