// Every open of a set by its name takes the name as the factory's Open takes it: each set
// type's open by path refuses the names the factory refuses, with the same error, before it
// reads or writes anything, and opens the same set for the names it takes. The factory's
// cache keeps one entry for one set, whatever spelling opened it, so that each spelling
// sees the set that is there after it was replaced. A copy of a multi set carries each
// sub set's hidden marker as the sub set's own file.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/HypersamplingSet.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/SetCopier.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::folderTree;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The working folder for the life of the object.
class WorkingFolder
{
public:
    explicit WorkingFolder(const QString& folder) : m_before(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(folder)) << folder.toStdString();
    }
    ~WorkingFolder() { QDir::setCurrent(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_before;
};

//! An open of a set by path: the path of the set it opened (it throws what it throws).
using OpenCall = std::function<QString(const QString&)>;

template <typename Set>
QString pathOf(const Set& set)
{
    const QString path = set ? set->GetPath() : QString();
    if (set)
        set->Close();
    return path;
}

struct StaticOpen
{
    const char* name;
    OpenCall open;
    //! Makes a set of the type at the path; none where such a set takes more than a test
    //! should make (its open is then only asked about the names it refuses).
    std::function<void(const QString&)> make;
    //! The type's own error for an empty name, thrown before the name rule (as its create
    //! throws it); empty: the name rule's.
    const char* emptyNameError = nullptr;
};

void makeNative(const QString& path)
{
    MultiSetTests::writeNativeSet(path, 1);
}

const std::vector<StaticOpen>& staticOpens()
{
    static const std::vector<StaticOpen> opens = {
        {"C_Set::Open", [](const QString& p) { return pathOf(SetApi::C_Set::Open(p)); }, makeNative},
        {"MultiSet::Open", [](const QString& p) { return pathOf(SetApi::MultiSet::Open(p)); },
         [](const QString& p) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(p, QString(), I_Set::SET_TYPE_IMAGE);
             MultiSetTests::addNativeSubSet(*multi, QStringLiteral("Sub1"), 1);
             multi->Close();
         }},
        {"XYPlotSet::Open", [](const QString& p) { return pathOf(SetApi::XYPlotSet::Open(p)); },
         [](const QString& p) { SetApi::XYPlotSet::Create(p, QString())->Close(); }, "VerificationFailed"},
        {"ScatterPlotSet::Open", [](const QString& p) { return pathOf(SetApi::ScatterPlotSet::Open(p)); },
         [](const QString& p) { SetApi::ScatterPlotSet::Create(p, QString(), false)->Close(); }, "VerificationFailed"},
        {"C_ParticleFieldSet::Open", [](const QString& p) { return pathOf(SetApi::C_ParticleFieldSet::Open(p)); },
         [](const QString& p) { SetApi::C_ParticleFieldSet::Store(p, DataObjects::ParticleField(7, 2, 1), 0); },
         "VerificationFailed"},
        {"StreamSet::Open", [](const QString& p) { return pathOf(SetApi::Private::StreamSet::Open(p)); },
         [](const QString& p) {
             SetApi::ImageBufferStreamWriterSet writer(p, I_Set::SET_TYPE_IMAGE);
             writer.AppendBuffer(MultiSetTests::sampleBuffer(7).get());
         }},
        {"Object3DSet::open", [](const QString& p) { return pathOf(SetApi::Object3DSet::open(p)); },
         [](const QString& p) { SetApi::Object3DSet::create(p, QString())->Close(); }, "VerificationFailed"},
        {"LinkedRangedSet::open", [](const QString& p) { return pathOf(SetApi::LinkedRangedSet::open(p)); },
         [](const QString& p) {
             const QString base = QFileInfo(p).absolutePath() + QStringLiteral("/base");
             makeNative(base);
             SetApi::LinkedRangedSet::create(p, QString(), F().Open(base, false), RTE::IndexRange(0, 1, 1))->Close();
         }},
        {"HypersamplingSet::open", [](const QString& p) { return pathOf(SetApi::Private::HypersamplingSet::open(p)); },
         nullptr},
        {"OpenGenericSet", [](const QString& p) { return pathOf(SetApi::OpenGenericSet(p)); },
         [](const QString& p) { SetApi::CreateGenericSet(p, QString(), SetApi::SET_TYPE_ID_OTF)->Close(); }},
        {"OpenSetWithTypeIdentifier",
         [](const QString& p) { return pathOf(SetApi::OpenSetWithTypeIdentifier(p, QStringLiteral("Kind"))); },
         makeNative},
    };
    return opens;
}

//! What the name rule of the factory's Open throws for the name; empty when it takes it.
QString ruleError(const QString& name)
{
    try
    {
        SetApi::CheckedReadSetName(name);
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        return error.message();
    }
    return QString();
}

//! The set log while alive.
class LogCapture
{
public:
    LogCapture()
    {
        SetApi::SetLogger::instance().setHandler([this](const QString&, const QString& entry) { text += entry; });
    }
    ~LogCapture() { SetApi::SetLogger::instance().setHandler({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QString text;
};

TEST(SetOpenNames, EveryStaticOpenRefusesWhatTheFactoryRefusesWithItsErrorAndTouchesNothing)
{
    // Below the root: the folder D with the set x (of the open's type where it can be
    // made, else a native set), the plain folder U and the file f; the working folder is
    // the set's folder D/x, so that ".", "./" and ".." name D/x and D.
    struct Spelling
    {
        const char* what;
        QString name;
    };
    for (const StaticOpen& open : staticOpens())
    {
        const QString root = TestSupport::makeTempFolder();
        const QString d = root + QStringLiteral("/D");
        ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/U")));
        if (open.make)
            open.make(d + QStringLiteral("/x"));
        else
            makeNative(d + QStringLiteral("/x"));
        ASSERT_TRUE(QFileInfo(d + QStringLiteral("/x.set")).isFile()) << open.name;
        MultiSetTests::writeFile(d + QStringLiteral("/f"), "a user's file");
        F().ClearCache();
        const WorkingFolder working(d + QStringLiteral("/x"));
        const std::vector<Spelling> refused = {
            {"empty", QString()},
            {"the working folder", QStringLiteral(".")},
            {"the working folder with a slash", QStringLiteral("./")},
            {"the folder above", QStringLiteral("..")},
            {"D/x/.", d + QStringLiteral("/x/.")},
            {"D/U/..", d + QStringLiteral("/U/..")},
            {"a trailing dot", d + QStringLiteral("/x.")},
            {"a trailing blank", d + QStringLiteral("/x ")},
            {"a second .set", d + QStringLiteral("/x.set.set")},
        };
        const SetTest::Tree before = folderTree(root);
        for (const Spelling& spelling : refused)
        {
            SCOPED_TRACE(std::string(open.name) + " of " + spelling.what);
            const QString expected = ruleError(spelling.name);
            ASSERT_FALSE(expected.isEmpty()) << "the factory's rule takes the name";
            {
                // The factory gives a closed set and logs its rule's error.
                LogCapture log;
                EXPECT_FALSE(F().Open(spelling.name, false)->IsOpen());
                if (!spelling.name.isEmpty())
                {
                    EXPECT_TRUE(log.text.contains(expected)) << log.text.toStdString();
                }
            }
            if (spelling.name.isEmpty() && open.emptyNameError)
            {
                EXPECT_THROW(open.open(spelling.name), RTE::VerificationFailed);
            }
            else
            {
                try
                {
                    const QString opened = open.open(spelling.name);
                    ADD_FAILURE() << "opened " << opened.toStdString();
                }
                catch (const RTE::InvalidArgumentError& error)
                {
                    EXPECT_EQ(error.message(), expected);
                }
                catch (const std::exception& error)
                {
                    ADD_FAILURE() << "another error: " << error.what();
                }
            }
            EXPECT_EQ(SetTest::difference(before, folderTree(root)), "");
        }

        // The names the rule takes open what the factory opens.
        if (!open.make)
            continue;
        const QString factoryPath = F().Open(d + QStringLiteral("/x.set"), false)->GetPath();
        ASSERT_EQ(factoryPath, d + QStringLiteral("/x")) << open.name;
        for (const QString& name : {d + QStringLiteral("/x"), d + QStringLiteral("/x.set"), d + QStringLiteral("/x/")})
        {
            SCOPED_TRACE(std::string(open.name) + " of " + name.toStdString());
            QString opened;
            EXPECT_NO_THROW(opened = open.open(name));
            EXPECT_EQ(opened, factoryPath);
        }
        // A plain folder and a file: names the rule takes; the open's own answer, and no
        // set made there.
        for (const QString& name : {d + QStringLiteral("/U"), d + QStringLiteral("/f")})
        {
            SCOPED_TRACE(std::string(open.name) + " of " + name.toStdString());
            EXPECT_EQ(ruleError(name), QString());
            EXPECT_FALSE(F().Open(name, false)->IsOpen());
            try
            {
                open.open(name);
            }
            catch (const RTE::InvalidArgumentError& error)
            {
                ADD_FAILURE() << "refused as a name: " << error.what();
            }
            catch (const std::exception&)
            {
            }
            EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".set")));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The cache

class SetOpenNamesCache : public testing::Test
{
protected:
    void SetUp() override
    {
        F().ClearCache();
        F().EnableCache(true);
    }
    void TearDown() override { F().EnableCache(false); }
};

struct CacheSpelling
{
    const char* what;
    //! The name, "<R>" standing for the root; relative names are taken from <R>/D.
    QString name;
};

QString spelled(const CacheSpelling& spelling, const QString& root)
{
    QString name = spelling.name;
    return name.replace(QStringLiteral("<R>"), root);
}

//! The spellings of the set <R>/D/x that the door resolves to it.
const std::vector<CacheSpelling>& spellingsOfX()
{
    static const std::vector<CacheSpelling> spellings = {
        {"absolute", QStringLiteral("<R>/D/x")},
        {"with .set", QStringLiteral("<R>/D/x.set")},
        {"with a dot component", QStringLiteral("<R>/D/./x")},
        {"with a .. component", QStringLiteral("<R>/D/U/../x")},
        {"relative", QStringLiteral("x")},
        {"relative with ./", QStringLiteral("./x.set")},
        {"relative through ..", QStringLiteral("../D/x")},
        {"through a linked parent folder", QStringLiteral("<R>/D2/x")},
        {"through links of its folder and parameter file", QStringLiteral("<R>/D/L")},
    };
    return spellings;
}

//! <R>/D/x, a native set of `size` buffers; <R>/D/U; <R>/D2 -> <R>/D; <R>/D/L and
//! <R>/D/L.set -> x and x.set; <R>/D/P a link to x's folder beside a parameter file of its
//! own (a set of its own for the door).
void layCacheScene(const QString& root)
{
    makeNative(root + QStringLiteral("/D/x"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/D/U")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/D"), root + QStringLiteral("/D2")));
    ASSERT_TRUE(QFile::link(QStringLiteral("x"), root + QStringLiteral("/D/L")));
    ASSERT_TRUE(QFile::link(QStringLiteral("x.set"), root + QStringLiteral("/D/L.set")));
    ASSERT_TRUE(QFile::link(QStringLiteral("x"), root + QStringLiteral("/D/P")));
    ASSERT_TRUE(QFile::copy(root + QStringLiteral("/D/x.set"), root + QStringLiteral("/D/P.set")));
}

TEST_F(SetOpenNamesCache, EverySpellingOfOneSetIsOneEntryAndALinkTheDoorKeepsApartIsAnother)
{
    const QString root = TestSupport::makeTempFolder();
    ASSERT_NO_FATAL_FAILURE(layCacheScene(root));
    const WorkingFolder working(root + QStringLiteral("/D"));
    const std::shared_ptr<I_Set> first = F().Open(root + QStringLiteral("/D/x"), true);
    ASSERT_TRUE(first->IsOpen());
    for (const CacheSpelling& spelling : spellingsOfX())
    {
        SCOPED_TRACE(spelling.what);
        EXPECT_EQ(F().findInCache(spelled(spelling, root)), first);
        EXPECT_EQ(F().Open(spelled(spelling, root), true), first);
    }
    // A set whose folder alone is a link is another set for the door, and for the cache.
    const std::shared_ptr<I_Set> own = F().Open(root + QStringLiteral("/D/P"), true);
    ASSERT_TRUE(own->IsOpen());
    EXPECT_NE(own, first);
    EXPECT_EQ(F().Open(root + QStringLiteral("/D/x"), true), first);
    EXPECT_EQ(F().Open(root + QStringLiteral("/D2/P.set"), true), own);

    // Opened first through a spelling, the set is found under the others all the same.
    F().ClearCache();
    const std::shared_ptr<I_Set> throughLink = F().Open(root + QStringLiteral("/D/L"), true);
    for (const CacheSpelling& spelling : spellingsOfX())
    {
        SCOPED_TRACE(std::string("after the link: ") + spelling.what);
        EXPECT_EQ(F().Open(spelled(spelling, root), true), throughLink);
    }
}

TEST_F(SetOpenNamesCache, ARelativeNameIsTheSetOfTheWorkingFolderOfTheMomentItIsAsked)
{
    const QString root = TestSupport::makeTempFolder();
    MultiSetTests::writeNativeSet(root + QStringLiteral("/A/x"), 1);
    MultiSetTests::writeNativeSet(root + QStringLiteral("/B/x"), 3);
    std::shared_ptr<I_Set> inA;
    {
        const WorkingFolder working(root + QStringLiteral("/A"));
        inA = F().Open(QStringLiteral("x"), true);
        ASSERT_EQ(inA->getSize(), 1u);
    }
    const WorkingFolder working(root + QStringLiteral("/B"));
    for (const char* name : {"x", "x.set", "./x"})
    {
        SCOPED_TRACE(name);
        const std::shared_ptr<I_Set> inB = F().Open(QString::fromUtf8(name), true);
        EXPECT_NE(inB, inA);
        EXPECT_EQ(inB->getSize(), 3u);
        EXPECT_NE(F().findInCache(QString::fromUtf8(name)), inA);
    }
    EXPECT_EQ(F().findInCache(root + QStringLiteral("/A/x")), inA);
}

TEST_F(SetOpenNamesCache, EverySpellingSeesTheSetThatReplacedTheOneItOpened)
{
    struct Replacement
    {
        const char* what;
        //! Replaces <R>/D/x (named as given) by the set <R>/S.
        std::function<bool(const QString& root, const QString& name)> replace;
    };
    const std::vector<Replacement> replacements = {
        {"a copy replacing it",
         [](const QString& root, const QString& name) { return F().Copy(root + QStringLiteral("/S"), name, true, true); }},
        {"a copy merging into it",
         [](const QString& root, const QString& name) {
             return F().Copy(root + QStringLiteral("/S"), name, true, false);
         }},
        {"a removal and a move",
         [](const QString& root, const QString& name) {
             return F().Remove(name) && F().Move(root + QStringLiteral("/S"), root + QStringLiteral("/D/x"), false);
         }},
    };
    const std::vector<QString> namesOfTheChange = {QStringLiteral("<R>/D/x"), QStringLiteral("<R>/D2/x")};
    for (const Replacement& replacement : replacements)
    {
        for (const QString& changedAs : namesOfTheChange)
        {
            SCOPED_TRACE(std::string(replacement.what) + " named " + changedAs.toStdString());
            F().ClearCache();
            const QString root = TestSupport::makeTempFolder();
            ASSERT_NO_FATAL_FAILURE(layCacheScene(root));
            MultiSetTests::writeNativeSet(root + QStringLiteral("/S"), 3, 11);
            const WorkingFolder working(root + QStringLiteral("/D"));
            // Each spelling opened (and read) first, each on its own: the cache held one set
            // per spelling before.
            for (const CacheSpelling& spelling : spellingsOfX())
            {
                F().ClearCache();
                const std::shared_ptr<I_Set> set = F().Open(spelled(spelling, root), true);
                ASSERT_EQ(set->getSize(), 1u) << spelling.what;
            }
            for (const CacheSpelling& spelling : spellingsOfX())
                ASSERT_EQ(F().Open(spelled(spelling, root), true)->getSize(), 1u) << spelling.what;
            QString name = changedAs;
            ASSERT_TRUE(replacement.replace(root, name.replace(QStringLiteral("<R>"), root)));
            const std::shared_ptr<I_Set> fresh = F().Open(root + QStringLiteral("/D/x"), false);
            ASSERT_EQ(fresh->getSize(), 3u);
            for (const CacheSpelling& spelling : spellingsOfX())
            {
                SCOPED_TRACE(spelling.what);
                const std::shared_ptr<I_Set> seen = F().Open(spelled(spelling, root), true);
                ASSERT_TRUE(seen->IsOpen());
                EXPECT_EQ(seen->getSize(), fresh->getSize());
                EXPECT_EQ(seen->GetTypeIdentifier(), fresh->GetTypeIdentifier());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Copies of a multi set with hidden and visible sub sets

//! What the copy of a multi set holds of its sub sets Sub1 (visible) and Sub2 (hidden).
enum class SubSets
{
    Whole,           //!< each sub set whole: folder, parameter file and marker
    ParameterFiles,  //!< the parameter files and markers, no folders
    None,            //!< none of a sub set's entries
};

TEST(SetOpenNamesCopy, EveryCopyCarriesASubSetsMarkerAsTheSubSetsOwnFile)
{
    struct Row
    {
        const char* what;
        std::function<bool(const QString& source, const QString& target)> copy;
        SubSets subSets;
        //! CopyMultiSet empties each sub set's title in its copy.
        bool sameParameterFiles = true;
    };
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    const std::vector<Row> rows = {
        {"Copy with sub-folders, merging", [](auto& s, auto& t) { return F().Copy(s, t, true, false); },
         SubSets::Whole},
        {"Copy with sub-folders, replacing", [](auto& s, auto& t) { return F().Copy(s, t, true, true); },
         SubSets::Whole},
        {"Copy without sub-folders, merging", [](auto& s, auto& t) { return F().Copy(s, t, false, false); },
         SubSets::ParameterFiles},
        {"Copy without sub-folders, replacing", [](auto& s, auto& t) { return F().Copy(s, t, false, true); },
         SubSets::None},
        {"Copy with progress and sub-folders",
         [&](auto& s, auto& t) { return F().Copy(s, t, control, feedback, false, true); }, SubSets::Whole},
        {"Copy with progress, without sub-folders",
         [&](auto& s, auto& t) { return F().Copy(s, t, control, feedback, false, false); }, SubSets::None},
        {"CopyMultiSet", [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }, SubSets::Whole, false},
        {"the set copier", [](auto& s, auto& t) { return SetApi::SetCopier({}).CopySet(s, t); }, SubSets::Whole},
    };
    const QStringList subSets = {QStringLiteral("Sub1"), QStringLiteral("Sub2")};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString root = TestSupport::makeTempFolder();
        const QString m = root + QStringLiteral("/M");
        {
            std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(m, QString(), I_Set::SET_TYPE_IMAGE);
            MultiSetTests::addNativeSubSet(*multi, QStringLiteral("Sub1"), 1, 1);
            MultiSetTests::addNativeSubSet(*multi, QStringLiteral("Sub2"), 2, 5);
            multi->Close();
        }
        F().makeHidden(m + QStringLiteral("/Sub2"), QStringLiteral("hidden sub set"));
        ASSERT_TRUE(QFileInfo(m + QStringLiteral("/Sub2.hidden")).isFile());
        // A user's file that only looks like a marker: it belongs to no set and is copied
        // as every user's file of the folder is.
        MultiSetTests::writeFile(m + QStringLiteral("/Lone.hidden"), "a user's file");
        MultiSetTests::writeFile(m + QStringLiteral("/notes.txt"), "a user's notes");
        const SetTest::Tree source = folderTree(m);
        const QString c = root + QStringLiteral("/C");

        ASSERT_TRUE(row.copy(m, c));
        F().RemoveFromCacheAndClose(c);
        EXPECT_EQ(SetTest::difference(source, folderTree(m)), "") << "the source changed";
        const SetTest::Tree copy = folderTree(c);
        for (const char* user : {"Lone.hidden", "notes.txt"})
        {
            const auto entry = copy.find(QString::fromUtf8(user));
            ASSERT_NE(entry, copy.end()) << user;
            EXPECT_EQ(entry->second, source.at(QString::fromUtf8(user))) << user;
        }
        for (const QString& sub : subSets)
        {
            SCOPED_TRACE(sub.toStdString());
            const bool hidden = sub == QStringLiteral("Sub2");
            const QString marker = sub + QStringLiteral(".hidden");
            const QString parameters = sub + QStringLiteral(".set");
            switch (row.subSets)
            {
            case SubSets::Whole:
                EXPECT_EQ(SetTest::difference(SetTest::subTree(source, sub), SetTest::subTree(copy, sub)), "");
                [[fallthrough]];
            case SubSets::ParameterFiles:
                ASSERT_EQ(copy.count(parameters), 1u);
                if (row.sameParameterFiles)
                {
                    EXPECT_EQ(copy.at(parameters), source.at(parameters));
                }
                EXPECT_EQ(copy.count(marker), hidden ? 1u : 0u);
                if (hidden)
                {
                    EXPECT_EQ(copy.at(marker), source.at(marker));
                }
                EXPECT_EQ(F().isHidden(F().Open(c + QLatin1Char('/') + sub, false)), hidden);
                break;
            case SubSets::None:
                // No entry of the sub set, its marker neither: no marker without its set.
                for (const auto& [name, bytes] : copy)
                    EXPECT_FALSE(name == sub + QLatin1Char('/') || name.startsWith(sub + QLatin1Char('/')) ||
                                 name == parameters || name == marker)
                        << name.toStdString();
                EXPECT_FALSE(F().Exists(c + QLatin1Char('/') + sub));
                break;
            }
        }
        F().RemoveFromCacheAndClose(c);
    }
}
} // namespace
