// Turning a multi set into single sets: the names of the new sets, which buffer lands where,
// the processing history that goes along, the announcements, and the refusals that come
// before anything is created.

#include "FolderTree.h"
#include "ListMultiSet.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::ConvertMultiSetToSingleSets;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::thrownMessage;

constexpr auto imageType = I_Set::SET_TYPE_IMAGE;

//! A one-frame 2 x 2 word image whose first pixel is the value.
std::unique_ptr<BufferApi::I_Buffer> image(int value)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    frame->SetPixelInt32(0, 0, 0, value);
    frame->SetPixelInt32(1, 1, 0, 7);
    return buffer;
}

//! The first pixel of each buffer of the set at the path, -1 for a buffer that does not load.
std::vector<int> firstPixels(const QString& path)
{
    const auto set = C_Set::Open(path);
    std::vector<int> values;
    for (unsigned int i = 0; i < set->getSize(); ++i)
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(i);
        const auto* frame = buffer ? dynamic_cast<const BufferApi::I_FrameImage*>(buffer->GetFrame(0)) : nullptr;
        values.push_back(frame ? frame->GetPixelInt32(0, 0, 0) : -1);
    }
    return values;
}

//! The value of cycle c, image j: 100 c + j.
int valueOf(unsigned int cycle, unsigned int position)
{
    return static_cast<int>(100 * cycle + position);
}

//! Adds a native sub set whose buffers carry the values of the cycle; with titles, buffer j
//! is stored with titles[j] in its file name.
void addCycle(SetApi::I_MultiSet& multiSet, unsigned int cycle, unsigned int buffers, const QStringList& titles = {})
{
    const QString name = QStringLiteral("Cycle%1").arg(cycle);
    const auto set = C_Set::Create(multiSet.GetPath() + QStringLiteral("/") + name, name, imageType);
    for (unsigned int j = 0; j < buffers; ++j)
    {
        if (titles.isEmpty())
            set->AppendBuffer(image(valueOf(cycle, j)).get());
        else
            set->StoreBufferWithParametersThrows(image(valueOf(cycle, j)).get(), j, titles[int(j)], QString());
    }
    set->Close();
    multiSet.AppendSubSet(name, {});
}

//! A new stored multi set of images at the path.
std::shared_ptr<MultiSet> newMultiSet(const QString& path)
{
    return C_SetFactory::Instance().CreateMultiSet(path, imageType);
}

//! The names of the set files in the folder, sorted.
QStringList setFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.set")}, QDir::Files, QDir::Name);
}

//! Records the paths the factory announces as created.
class CreatedSets
{
public:
    CreatedSets()
    {
        m_connection = QObject::connect(&C_SetFactory::Instance(), &C_SetFactory::SetCreated,
                                        [this](const QString& path) { paths.push_back(path); });
    }
    ~CreatedSets() { QObject::disconnect(m_connection); }
    std::vector<QString> paths;

private:
    QMetaObject::Connection m_connection;
};

class MultiSetConversion : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::makeTempFolder();
        multiSet = newMultiSet(folder + QStringLiteral("/Loop"));
        targetPath = folder + QStringLiteral("/Out/Run");
        QDir().mkpath(folder + QStringLiteral("/Out"));
    }

    QString folder;
    std::shared_ptr<MultiSet> multiSet;
    QString targetPath;
};

TEST_F(MultiSetConversion, OneBufferPerCycleGivesOneSetWithABufferPerCycle)
{
    for (unsigned int cycle = 0; cycle < 3; ++cycle)
        addCycle(*multiSet, cycle, 1);
    CreatedSets created;

    const std::vector<QString> names =
        ConvertMultiSetToSingleSets(*multiSet, QStringLiteral("/data/Source"), targetPath, QString(), imageType);

    ASSERT_EQ(names, std::vector<QString>{targetPath});
    EXPECT_EQ(firstPixels(targetPath), (std::vector<int>{valueOf(0, 0), valueOf(1, 0), valueOf(2, 0)}));
    EXPECT_EQ(created.paths, names);
    const auto set = C_Set::Open(targetPath);
    QString source;
    EXPECT_TRUE(set->GetParameter("SetSourceSet", source));
    EXPECT_EQ(source, QStringLiteral("/data/Source"));
    EXPECT_EQ(set->GetSetType(), imageType);
    // The new set is not left in the factory's cache.
    EXPECT_FALSE(C_SetFactory::Instance().findInCache(targetPath)->IsOpen());
}

TEST_F(MultiSetConversion, TwelveBuffersPerCycleGiveTwelveNumberedSetsTransposed)
{
    for (unsigned int cycle = 0; cycle < 3; ++cycle)
        addCycle(*multiSet, cycle, 12);
    QFile history(multiSet->GetSubSetName(0) + QStringLiteral("/JobHistory.xml"));
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.write("<history of cycle 0/>");
    history.close();
    // Later sub sets' histories do not travel.
    QFile other(multiSet->GetSubSetName(1) + QStringLiteral("/JobHistory.xml"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<history of cycle 1/>");
    other.close();
    CreatedSets created;

    const std::vector<QString> names =
        ConvertMultiSetToSingleSets(*multiSet, QStringLiteral("/data/Source"), targetPath, QString(), imageType);

    ASSERT_EQ(names.size(), 12u);
    for (unsigned int j = 0; j < 12; ++j)
    {
        EXPECT_EQ(names[j], targetPath + QStringLiteral("_%1").arg(j + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(firstPixels(names[j]), (std::vector<int>{valueOf(0, j), valueOf(1, j), valueOf(2, j)})) << j;
        QFile copied(names[j] + QStringLiteral("/JobHistory.xml"));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << j;
        EXPECT_EQ(copied.readAll(), QByteArray("<history of cycle 0/>"));
    }
    EXPECT_EQ(created.paths, names);
    EXPECT_EQ(setFiles(folder + QStringLiteral("/Out")).size(), 12);
}

TEST_F(MultiSetConversion, NamesAreMadeUniqueAndBufferTitlesNameTheirSets)
{
    // A set already at the target path: the new one takes the next free name.
    C_Set::Create(targetPath, QStringLiteral("Run"), imageType)->Close();
    addCycle(*multiSet, 0, 1);
    addCycle(*multiSet, 1, 1);
    EXPECT_EQ(ConvertMultiSetToSingleSets(*multiSet, QString(), targetPath, QString(), imageType),
              std::vector<QString>{targetPath + QStringLiteral("_01")});

    // Titled buffers of the first sub set name their sets in the target's folder, behind
    // the prefix; the later sub sets' titles do not matter.
    const auto titled = newMultiSet(folder + QStringLiteral("/Titled"));
    addCycle(*titled, 0, 2, {QStringLiteral("Left"), QStringLiteral("Right")});
    addCycle(*titled, 1, 2, {QStringLiteral("A"), QStringLiteral("B")});
    const QString out = folder + QStringLiteral("/Out/");
    EXPECT_EQ(ConvertMultiSetToSingleSets(*titled, QString(), targetPath, QStringLiteral("Cam_"), imageType),
              (std::vector<QString>{out + QStringLiteral("Cam_Left"), out + QStringLiteral("Cam_Right")}));
    EXPECT_EQ(firstPixels(out + QStringLiteral("Cam_Right")), (std::vector<int>{valueOf(0, 1), valueOf(1, 1)}));
}

TEST_F(MultiSetConversion, RefusalsComeBeforeAnythingIsCreated)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned int> sizes;
        QString message;
    };
    const QString loop = folder + QStringLiteral("/Loop");
    const Case cases[] = {
        {"no sub sets", {}, QStringLiteral("Can't convert empty multi set")},
        // A sub set longer than the first would have buffers without a target set.
        {"a later sub set longer",
         {2, 2, 3},
         QStringLiteral("Can't convert multi set: sub set '%1/Cycle2' holds 3 buffers, more than the 2 of the first "
                        "sub set")
             .arg(loop)},
        {"an empty first sub set",
         {0, 1},
         QStringLiteral("Can't convert multi set: sub set '%1/Cycle1' holds 1 buffers, more than the 0 of the first "
                        "sub set")
             .arg(loop)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        multiSet.reset();
        QDir(loop).removeRecursively();
        QFile::remove(loop + QStringLiteral(".set"));
        multiSet = newMultiSet(loop);
        for (unsigned int cycle = 0; cycle < c.sizes.size(); ++cycle)
            addCycle(*multiSet, cycle, c.sizes[cycle]);
        CreatedSets created;
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                      [&] { ConvertMultiSetToSingleSets(*multiSet, QString(), targetPath, QString(), imageType); }),
                  c.message);
        EXPECT_TRUE(setFiles(folder + QStringLiteral("/Out")).isEmpty());
        EXPECT_TRUE(created.paths.empty());
    }
}

TEST_F(MultiSetConversion, AShorterSubSetLeavesItsIndexEmptyInTheLaterSets)
{
    addCycle(*multiSet, 0, 3);
    addCycle(*multiSet, 1, 1);
    addCycle(*multiSet, 2, 3);

    const auto names = ConvertMultiSetToSingleSets(*multiSet, QString(), targetPath, QString(), imageType);

    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(firstPixels(names[0]), (std::vector<int>{valueOf(0, 0), valueOf(1, 0), valueOf(2, 0)}));
    for (unsigned int j = 1; j < 3; ++j)
    {
        const auto set = C_Set::Open(names[j]);
        const auto first = set->LoadBuffer(0);
        const auto last = set->LoadBuffer(2);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(dynamic_cast<const BufferApi::I_FrameImage*>(first->GetFrame(0))->GetPixelInt32(0, 0, 0),
                  valueOf(0, j));
        EXPECT_EQ(dynamic_cast<const BufferApi::I_FrameImage*>(last->GetFrame(0))->GetPixelInt32(0, 0, 0),
                  valueOf(2, j));
        EXPECT_FALSE(QFile::exists(names[j] + QStringLiteral("/B00002.im7")));
    }
}

TEST_F(MultiSetConversion, AFailedCopyLeavesNothingOfTheSetItMetAndAnnouncesNone)
{
    addCycle(*multiSet, 0, 2);
    // A sub set whose buffers cannot be loaded.
    SetTests::ListMultiSet failing(
        {multiSet->GetSubSetAt(0),
         std::make_shared<SetTests::AttributeSet>(std::vector<DataObjects::GlobalAndFrameAttributes>(2))});
    CreatedSets created;

    EXPECT_THROW(ConvertMultiSetToSingleSets(failing, QString(), targetPath, QString(), imageType),
                 RTE::NotImplemented);

    // The first new set fails with the copy of its second buffer: neither it nor anything of
    // its making (a folder without its parameter file, a staging folder) is at the target.
    EXPECT_TRUE(setFiles(folder + QStringLiteral("/Out")).isEmpty());
    EXPECT_EQ(QDir(folder + QStringLiteral("/Out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(created.paths.empty());
}

TEST_F(MultiSetConversion, SubSetsThatCannotBeOpenedGiveNoSets)
{
    // Entries whose sets are missing: the factory's closed null sets, without buffers.
    SetTests::ListMultiSet missing({std::make_shared<SetApi::C_NullSet>(folder + QStringLiteral("/Gone1")),
                                    std::make_shared<SetApi::C_NullSet>(folder + QStringLiteral("/Gone2"))});
    CreatedSets created;
    EXPECT_TRUE(ConvertMultiSetToSingleSets(missing, QString(), targetPath, QString(), imageType).empty());
    EXPECT_TRUE(setFiles(folder + QStringLiteral("/Out")).isEmpty());
    EXPECT_TRUE(created.paths.empty());

    // A missing first sub set before one with buffers is refused by name.
    addCycle(*multiSet, 1, 1);
    SetTests::ListMultiSet firstMissing(
        {std::make_shared<SetApi::C_NullSet>(folder + QStringLiteral("/Gone1")), multiSet->GetSubSetAt(0)});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { ConvertMultiSetToSingleSets(firstMissing, QString(), targetPath, QString(), imageType); }),
              QStringLiteral("Can't convert multi set: sub set '%1' holds 1 buffers, more than the 0 of the first "
                             "sub set")
                  .arg(multiSet->GetSubSetName(0)));
    EXPECT_TRUE(setFiles(folder + QStringLiteral("/Out")).isEmpty());
}

// Another call makes an entry at the name the conversion chose for its first set, after the
// choice and before the conversion holds that name's lock: the conversion passes the name
// over for the next free one and never writes into what the other call made, whatever it is.
struct CompetingEntry
{
    const char* what;
    std::function<void(const QString& name)> make;
};

//! The entry the other call makes at the first name the conversion chooses.
struct Competitor
{
    static inline std::function<void(const QString&)> make;
    static inline QString madeAt;

    static void atChosenName(const QString& name)
    {
        if (!madeAt.isEmpty() || !make)
            return;
        madeAt = name;
        make(name);
    }
};

class CompetitorHook
{
public:
    explicit CompetitorHook(std::function<void(const QString&)> make)
    {
        Competitor::make = std::move(make);
        Competitor::madeAt.clear();
        SetApi::Private::setConversionNameHook(&Competitor::atChosenName);
    }
    ~CompetitorHook()
    {
        SetApi::Private::setConversionNameHook(nullptr);
        Competitor::make = nullptr;
    }
};

//! The entries of the tree at the first name the conversion chooses (its folder and files).
SetTest::Tree atFirstName(SetTest::Tree tree)
{
    std::erase_if(tree, [](const auto& entry) {
        return entry.first != QStringLiteral("Run_01.set") && !entry.first.startsWith(QStringLiteral("Run_01/"));
    });
    return tree;
}

TEST_F(MultiSetConversion, AnEntryMadeAtTheChosenNameMeanwhileIsPassedOverAndKept)
{
    addCycle(*multiSet, 0, 2);
    addCycle(*multiSet, 1, 2);
    const std::vector<CompetingEntry> competitors = {
        {"a set of another call",
         [](const QString& name) {
             const auto set = C_Set::Create(name, QStringLiteral("Other"), imageType);
             set->AppendBuffer(image(999).get());
             set->Close();
         }},
        {"a user's folder",
         [](const QString& name) {
             QDir().mkpath(name);
             QFile file(name + QStringLiteral("/mine.txt"));
             if (file.open(QIODevice::WriteOnly))
                 file.write("the user's");
         }},
        {"a user's file at the parameter file's name",
         [](const QString& name) {
             QFile file(name + QStringLiteral(".set"));
             if (file.open(QIODevice::WriteOnly))
                 file.write("the user's");
         }},
    };
    const QString out = folder + QStringLiteral("/Out");
    for (const CompetingEntry& competitor : competitors)
    {
        SCOPED_TRACE(competitor.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        SetTest::Tree made;
        const CompetitorHook hook([&](const QString& name) {
            competitor.make(name);
            made = atFirstName(SetTest::folderTree(out));
        });

        const std::vector<QString> names =
            ConvertMultiSetToSingleSets(*multiSet, QString(), targetPath, QString(), imageType);

        EXPECT_EQ(Competitor::madeAt, targetPath + QStringLiteral("_01"));
        ASSERT_FALSE(made.empty());
        // The taken name is numbered as a name taken before the conversion would be.
        EXPECT_EQ(names,
                  (std::vector<QString>{targetPath + QStringLiteral("_01_01"), targetPath + QStringLiteral("_02")}));
        for (unsigned int j = 0; j < 2 && j < names.size(); ++j)
            EXPECT_EQ(firstPixels(names[j]), (std::vector<int>{valueOf(0, j), valueOf(1, j)})) << j;
        // What the other call made is there as it made it, and nothing was added to it.
        const SetTest::Tree now = atFirstName(SetTest::folderTree(out));
        EXPECT_TRUE(now == made) << SetTest::difference(made, now);
    }
}
} // namespace
