// The names a set is created at: every create of every set type, the conversion of a multi
// set into single sets and MakeUniqueSetName take the name rule of the management calls.
// A name that is empty, ".", "./", "..", ends in "/." or "/..", ends in a dot or a blank, a
// file where the set's folder would be and a set of another kind are refused before
// anything is written; the working folder, the set and the user's folder stay byte for byte.

#include "Core/DataObjects/ParticleField.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"
#include "Core/Sets/XYPlotSet.h"

#include "DerivedSetsSupport.h"
#include "FolderTree.h"
#include "MultiSetKinds.h"
#include "SetFileTestSupport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;

//! The working folder of the process is the folder for the time of the object.
class WorkingFolder
{
public:
    explicit WorkingFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(folder));
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous;
};

//! A root with the working folder "work" (holding a user's B00001.im7), and in it "D" with
//! a native set "x" of one buffer, a user's folder "U" with a file, an empty folder
//! "Empty" (as a host makes it before the set), a user's file and an
//! XY plot set "plot"; a multi set "source" outside the working folder for the conversion.
struct Place
{
    QString root = TestSupport::makeTempFolder();
    QString work = root + QStringLiteral("/work");
    QString source = root + QStringLiteral("/source");

    Place()
    {
        EXPECT_TRUE(QDir().mkpath(work + QStringLiteral("/D/U")));
        EXPECT_TRUE(QDir().mkpath(work + QStringLiteral("/D/Empty")));
        EXPECT_TRUE(SetTest::writeBytes(work + QStringLiteral("/B00001.im7"), "a user's image"));
        EXPECT_TRUE(SetTest::writeBytes(work + QStringLiteral("/D/U/notes.txt"), "a user's notes"));
        EXPECT_TRUE(SetTest::writeBytes(work + QStringLiteral("/D/file.txt"), "a user's file"));
        DerivedSetsTest::nativeSet(work + QStringLiteral("/D/x"), DerivedSetsTest::Content::Images, 1)->Close();
        SetApi::XYPlotSet::Create(work + QStringLiteral("/D/plot"), QStringLiteral("plot"))->Close();
        const auto multi = SetApi::MultiSet::Create(source, QStringLiteral("source"), I_Set::SET_TYPE_IMAGE);
        const QString sub = SetTests::addNativeSubSet(*multi, QStringLiteral("Sub1"));
        multi->Close();
        DerivedSetsTest::nativeSet(sub, DerivedSetsTest::Content::Images, 1)->Close();
        // Links of the user's: to the set x's folder, to its parameter file (with a folder
        // of the user's beside it) and to the user's folder U. A name with either link
        // means the set x, as it does for every call that takes a set's name.
        EXPECT_TRUE(QFile::link(work + QStringLiteral("/D/x"), work + QStringLiteral("/D/xfolder")));
        EXPECT_TRUE(QDir().mkpath(work + QStringLiteral("/D/xfile")));
        EXPECT_TRUE(QFile::link(work + QStringLiteral("/D/x.set"), work + QStringLiteral("/D/xfile.set")));
        EXPECT_TRUE(QFile::link(work + QStringLiteral("/D/U"), work + QStringLiteral("/D/Ulink")));
        C_SetFactory::Instance().RemoveFromCache(work + QStringLiteral("/D/x"));
    }
};

struct Create
{
    const char* name;
    //! Whether the create clears a set of any kind it replaces (a set of another kind at
    //! the path is then no refusal).
    bool replacesAnyKind;
    //! Whether the create goes to a numbered free name where the name is taken (a folder,
    //! a file or a set there is then no refusal).
    bool numbersATakenName;
    //! Creates at the name; true when the create reports success.
    std::function<bool(const Place& place, const QString& name)> run;
};

//! The system's error number of the last refusal that succeeds() caught (0 for none, or
//! for a refusal without one); -1 when the create reports its failure without an exception.
int& lastRefusalNumber()
{
    static int number = -1;
    return number;
}

//! A create that throws on failure, as the set types' own creates do.
template <typename Make>
bool succeeds(Make&& make)
{
    try
    {
        make();
        return true;
    }
    catch (const RTE::Exception& error)
    {
        lastRefusalNumber() = RTE::SystemErrorOf(error);
        return false;
    }
}

const std::vector<Create>& creates()
{
    static const std::vector<Create> all = {
        {"factory Create", true, false,
         [](const Place&, const QString& name) {
             const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(name, SetApi::SET_TYPE_ID_IMAGE, false);
             const bool open = set && set->IsOpen();
             if (set)
                 set->Close();
             return open;
         }},
        {"factory CreateWithDepricatedSetType", true, false,
         [](const Place&, const QString& name) {
             const std::shared_ptr<I_Set> set = C_SetFactory::Instance().CreateWithDepricatedSetType(
                 QString(), name, I_Set::SET_TYPE_VECTOR, true, false);
             const bool open = set && set->IsOpen();
             if (set)
                 set->Close();
             return open;
         }},
        {"C_Set::Create", true, false,
         [](const Place&, const QString& name) {
             return succeeds([&] { SetApi::C_Set::Create(name, QStringLiteral("t"), I_Set::SET_TYPE_IMAGE)->Close(); });
         }},
        {"CreateViewCallbackSet", true, false,
         [](const Place&, const QString& name) {
             return succeeds([&] {
                 SetApi::CreateViewCallbackSet(name, QStringLiteral("t"), QStringLiteral("HostView"),
                                               QStringLiteral("V"), QStringLiteral("L"))
                     ->Close();
             });
         }},
        {"MultiSet::Create", false, false,
         [](const Place&, const QString& name) {
             return succeeds(
                 [&] { SetApi::MultiSet::Create(name, QStringLiteral("t"), I_Set::SET_TYPE_IMAGE)->Close(); });
         }},
        {"XYPlotSet::Create", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] { SetApi::XYPlotSet::Create(name, QStringLiteral("t"))->Close(); });
         }},
        {"ScatterPlotSet::Create", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] { SetApi::ScatterPlotSet::Create(name, QStringLiteral("t"), true)->Close(); });
         }},
        {"Object3DSet::create", true, false,
         [](const Place&, const QString& name) {
             return succeeds([&] { SetApi::Object3DSet::create(name, QStringLiteral("t"))->Close(); });
         }},
        {"C_ParticleFieldSet::Create", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] { SetApi::C_ParticleFieldSet::Create(name, QStringLiteral("t"))->Close(); });
         }},
        {"GenericSet::CreateSet", true, false,
         [](const Place&, const QString& name) {
             return succeeds([&] {
                 SetApi::GenericSet set;
                 set.CreateSet(name, QStringLiteral("t"), QStringLiteral("SomeHostType"));
                 set.Close();
             });
         }},
        {"LinkedRangedSet::create", false, false,
         [](const Place& place, const QString& name) {
             return succeeds([&] {
                 const std::shared_ptr<I_Set> base =
                     C_SetFactory::Instance().Open(place.work + QStringLiteral("/D/x"), false);
                 SetApi::LinkedRangedSet::create(name, QStringLiteral("t"), base, RTE::IndexRange(0, 1, 1))->Close();
                 base->Close();
             });
         }},
        {"recording create", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] {
                 SetApi::StreamSetConfiguration configuration;
                 configuration.createRecordingSet(name, QString(), QString(), QStringLiteral("t"));
             });
         }},
        {"stream set create", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] {
                 SetApi::StreamSetConfiguration configuration;
                 configuration.createSet(name, I_Set::SET_TYPE_IMAGE, QString(), QString(),
                                         SetApi::SET_IDENTIFIER_STREAMSET, QStringLiteral("t"));
             });
         }},
        {"C_ParticleFieldSet::Store", false, false,
         [](const Place&, const QString& name) {
             return succeeds([&] {
                 DataObjects::ParticleField field(1, 1, 1.0, 0.1, 100.0, 0);
                 field.AppendParticleToSnapshot(0, 0, DataObjects::Particle(1.0f, 2.0f, 3.0f, 4.0f), {});
                 SetApi::C_ParticleFieldSet::Store(name, field, 0);
             });
         }},
        {"ConvertMultiSetToSingleSets", true, true,
         [](const Place& place, const QString& name) {
             return succeeds([&] {
                 const std::shared_ptr<I_Set> source = C_SetFactory::Instance().Open(place.source, false);
                 const std::shared_ptr<SetApi::I_MultiSet> multi = SetApi::CastToMultiSet(source);
                 ASSERT_TRUE(multi);
                 const std::vector<QString> made =
                     SetApi::ConvertMultiSetToSingleSets(*multi, place.source, name, QString(), I_Set::SET_TYPE_IMAGE);
                 source->Close();
                 // The conversion numbers a taken name: only the name's own place counts.
                 if (made.size() != 1 ||
                     QDir::cleanPath(QFileInfo(made.front()).absoluteFilePath()) !=
                         QDir::cleanPath(QFileInfo(SetApi::CheckedSetName(name)).absoluteFilePath()))
                     RTE_THROW(RTE::Exception, QStringLiteral("made elsewhere"));
             });
         }},
    };
    return all;
}

struct Spelling
{
    const char* name;
    enum
    {
        NoPlace,    //!< names no place for a set: refused by every create
        Taken,      //!< a user's folder or file is there
        AnotherKind //!< a set of another kind is there
    } what = NoPlace;
};

// Every create × every spelling that names no place for a new set: refused, nothing written.
TEST(SetCreateNames, EveryCreateRefusesANameThatNamesNoPlaceForItsSet)
{
    const Spelling spellings[] = {
        {""},
        {"."},
        {"./"},
        {".."},
        {"D/x/."},
        {"D/U/.."},
        {"D/new."},
        {"D/new "},
        {"D/new. ."},
        {"D/new.set.set"},
        {"D/"},
        {"D/x/"},
        {"D/file.txt", Spelling::Taken},
        {"D/x", Spelling::AnotherKind},
        {"D/plot", Spelling::AnotherKind},
        {"D/xfolder", Spelling::AnotherKind},
        {"D/xfile", Spelling::AnotherKind},
        {"D/Ulink/", Spelling::NoPlace},
    };
    for (const Create& create : creates())
    {
        // Refusals change nothing: one place serves every spelling.
        const Place place;
        const WorkingFolder inWork(place.work);
        for (const Spelling& spelling : spellings)
        {
            // The plot set at "D/plot" is of the plot set create's own kind.
            const bool ownKind =
                std::string(create.name) == "XYPlotSet::Create" && std::string(spelling.name) == "D/plot";
            if ((spelling.what == Spelling::AnotherKind &&
                 (create.replacesAnyKind || create.numbersATakenName || ownKind)) ||
                (spelling.what == Spelling::Taken && create.numbersATakenName))
                continue;
            SCOPED_TRACE(std::string(create.name) + " at \"" + spelling.name + "\"");
            const SetTest::Tree before = SetTest::folderTree(place.root);
            EXPECT_FALSE(create.run(place, QString::fromUtf8(spelling.name)));
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
        }
    }
}

// Every create under a path whose folder above is a user's file: refused at once with
// ENOTDIR (no folder can be made there), nothing written, the file byte for byte.
TEST(SetCreateNames, EveryCreateRefusesAFileAsAFolderAbove)
{
    for (const Create& create : creates())
    {
        const Place place;
        const WorkingFolder inWork(place.work);
        for (const char* name : {"D/file.txt/new", "D/file.txt/deeper/new", "D/file.txt/new.set"})
        {
            SCOPED_TRACE(std::string(create.name) + " at \"" + name + "\"");
            const SetTest::Tree before = SetTest::folderTree(place.root);
            lastRefusalNumber() = -1;
            EXPECT_FALSE(create.run(place, QString::fromUtf8(name)));
            // The set types' creates and the conversion throw and name the reason; the
            // factory's creates report a failed create.
            if (lastRefusalNumber() != -1)
            {
                EXPECT_EQ(lastRefusalNumber(), ENOTDIR);
            }
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
        }
    }
}

// The same creates at a name that is a new place, given relative or with ".set", or an
// empty folder, make their set there, and the working folder's and the user's files stay.
TEST(SetCreateNames, EveryCreateMakesItsSetAtANewName)
{
    for (const Create& create : creates())
    {
        // An empty folder "D/Empty" (made by a host first) takes the set.
        for (const auto& [name, made] : {std::pair{"D/new", "D/new"}, std::pair{"D/new.set", "D/new"},
                                         std::pair{"D/U/../new", "D/new"}, std::pair{"D/Empty", "D/Empty"}})
        {
            if (create.numbersATakenName && std::string(made) == "D/Empty")
                continue;
            SCOPED_TRACE(std::string(create.name) + " at \"" + name + "\"");
            const Place place;
            const WorkingFolder inWork(place.work);
            const SetTest::Tree before = SetTest::folderTree(place.root);
            EXPECT_TRUE(create.run(place, QString::fromUtf8(name)));
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_EQ(after.count(QStringLiteral("work/") + QLatin1String(made) + QStringLiteral(".set")), 1u);
            for (const auto& [entry, bytes] : before)
                EXPECT_EQ(after.count(entry) ? after.at(entry) : QByteArray("<gone>"), bytes) << entry.toStdString();
        }
    }
}

// Every create × name lengths around the longest name a set's lock can be named after
// (".<name>.writing.lock" in 255 bytes): up to 241 bytes the set is made and is the
// library's to change (renamed and removed again); a longer name is refused before
// anything is written, with ENAMETOOLONG where the create names its reason.
TEST(SetCreateNames, EveryCreateRefusesANameTooLongForTheSetsLock)
{
    for (const Create& create : creates())
    {
        // The set made at 241 bytes is removed again: one place serves every length.
        const Place place;
        const WorkingFolder inWork(place.work);
        const SetTest::Tree before = SetTest::folderTree(place.root);
        for (const int length : {241, 242, 251, 255})
        {
            SCOPED_TRACE(std::string(create.name) + ", " + std::to_string(length) + " bytes");
            // A name of two-byte letters at the end: the limit counts bytes, not letters.
            const QString leaf = QString(length - 4, QLatin1Char('n')) + QStringLiteral("\u00e9\u00e9");
            ASSERT_EQ(QFile::encodeName(leaf).size(), length);
            const QString name = QStringLiteral("D/") + leaf;
            lastRefusalNumber() = -1;
            const bool made = create.run(place, name);
            if (length <= SetApi::longestSetNameWithLock)
            {
                EXPECT_TRUE(made);
                EXPECT_TRUE(QFileInfo(place.work + QStringLiteral("/") + name + QStringLiteral(".set")).isFile());
                // The library can manage the set it made.
                EXPECT_TRUE(C_SetFactory::Instance().Rename(name, QStringLiteral("short")));
                QString errorText;
                EXPECT_TRUE(C_SetFactory::Instance().Remove(QStringLiteral("D/short"), errorText))
                    << errorText.toStdString();
                continue;
            }
            EXPECT_FALSE(made);
            // The set types' creates that throw name the reason; the factory's creates report
            // a failed create, and the conversion says which set it could not make.
            if (lastRefusalNumber() != -1 && !create.numbersATakenName)
            {
                EXPECT_EQ(lastRefusalNumber(), ENAMETOOLONG);
            }
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
        }
    }
}

// The calls that put a set at a new name (Rename, Move, Copy) make no set at a name too
// long for its lock either: refused, the set stays where it was; an existing set of such a
// name (made by another program) is read, but not changed.
TEST(SetCreateNames, NoCallPutsASetAtANameTooLongForItsLock)
{
    const Place place;
    const WorkingFolder inWork(place.work);
    const QString leaf = QString(SetApi::longestSetNameWithLock + 1, QLatin1Char('n'));
    C_SetFactory& factory = C_SetFactory::Instance();
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"Rename", [&] { return factory.Rename(QStringLiteral("D/x"), leaf); }},
        {"Move", [&] { return factory.Move(QStringLiteral("D/x"), QStringLiteral("D/") + leaf, false); }},
        {"Move with progress",
         [&] { return factory.Move(QStringLiteral("D/x"), QStringLiteral("D/") + leaf, control, feedback, false); }},
        {"Copy", [&] { return factory.Copy(QStringLiteral("D/x"), QStringLiteral("D/") + leaf, true, false); }},
        {"Copy with progress",
         [&] {
             return factory.Copy(QStringLiteral("D/x"), QStringLiteral("D/") + leaf, control, feedback, false, true);
         }},
    };
    const SetTest::Tree before = SetTest::folderTree(place.root);
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call());
        const SetTest::Tree after = SetTest::folderTree(place.root);
        EXPECT_TRUE(before == after) << SetTest::difference(before, after);
    }

    // A set of such a name made by hand: read as any other, never changed.
    const QString made = place.work + QStringLiteral("/D/") + leaf;
    ASSERT_TRUE(QFile::copy(place.work + QStringLiteral("/D/x.set"), made + QStringLiteral(".set")));
    ASSERT_TRUE(QDir().mkpath(made));
    ASSERT_TRUE(QFile::copy(place.work + QStringLiteral("/D/x/B00001.im7"), made + QStringLiteral("/B00001.im7")));
    const SetTest::Tree withLong = SetTest::folderTree(place.root);
    const std::shared_ptr<I_Set> opened = factory.Open(made, false);
    ASSERT_TRUE(opened && opened->IsOpen());
    EXPECT_EQ(opened->getSize(), 1u);
    opened->Close();
    factory.RemoveFromCache(made);
    QString errorText;
    EXPECT_FALSE(factory.Remove(made, errorText));
    EXPECT_FALSE(factory.Rename(made, QStringLiteral("short")));
    EXPECT_THROW(SetApi::C_Set::Create(made, QStringLiteral("t"), I_Set::SET_TYPE_IMAGE), RTE::Exception);
    const SetTest::Tree after = SetTest::folderTree(place.root);
    EXPECT_TRUE(withLong == after) << SetTest::difference(withLong, after);
}

// Every create at a user's folder that is no set and holds files: refused with EEXIST
// (where the create throws), nothing written, every file of the user's byte for byte. The
// folder holds the names the create itself writes into its folder (learnt from a set it
// makes at a new name), a native set's first buffer and a sub set's parameter file, and a
// note; an empty folder takes the set (the test above).
TEST(SetCreateNames, EveryCreateRefusesAUsersFolderThatHoldsFiles)
{
    for (const Create& create : creates())
    {
        // The conversion never makes a set at a taken name: it numbers a free one beside.
        if (create.numbersATakenName)
            continue;
        const Place place;
        const WorkingFolder inWork(place.work);
        QStringList planted = {QStringLiteral("B00001.im7"), QStringLiteral("Sub1.set"), QStringLiteral("notes.txt")};
        ASSERT_TRUE(create.run(place, QStringLiteral("D/probe"))) << create.name;
        planted += QDir(place.work + QStringLiteral("/D/probe"))
                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        planted.removeDuplicates();
        const QString folder = place.work + QStringLiteral("/D/E");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& entry : planted)
            ASSERT_TRUE(SetTest::writeBytes(folder + QLatin1Char('/') + entry, "a user's " + entry.toUtf8()));
        // Refusals change nothing: one folder serves every spelling.
        for (const char* name : {"D/E", "D/E.set", "D/U/../E"})
        {
            SCOPED_TRACE(std::string(create.name) + " at \"" + name + "\" holding " +
                         planted.join(QStringLiteral(", ")).toStdString());
            const SetTest::Tree before = SetTest::folderTree(place.root);
            lastRefusalNumber() = -1;
            EXPECT_FALSE(create.run(place, QString::fromUtf8(name)));
            if (lastRefusalNumber() != -1)
            {
                EXPECT_EQ(lastRefusalNumber(), EEXIST);
            }
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
        }
    }
}

// A multi set's sub set at a user's folder inside the multi set that holds files: refused
// as the create of any set there, the user's files and the multi set's list stay.
TEST(SetCreateNames, ASubSetIsNotCreatedInAUsersFolderThatHoldsFiles)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + QStringLiteral("/m");
    const auto multi = SetApi::MultiSet::Create(path, QStringLiteral("m"), I_Set::SET_TYPE_IMAGE);
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Sub1")));
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/Sub1/B00001.im7"), "a user's image"));
    const SetTest::Tree before = SetTest::folderTree(root);
    lastRefusalNumber() = -1;
    EXPECT_FALSE(succeeds([&] { multi->CreateSubSet<SetApi::C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE); }));
    EXPECT_EQ(lastRefusalNumber(), EEXIST);
    EXPECT_EQ(multi->GetSubSetCount(), 0u);
    multi->Close();
    const SetTest::Tree after = SetTest::folderTree(root);
    EXPECT_TRUE(before == after) << SetTest::difference(before, after);
}

//! The bytes this process has read from files so far (the kernel's count of read calls).
qint64 bytesReadByThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The titles MakeUniqueSetName takes as taken come from parameter files read within their
// limits: a ".set" file larger than any parameter file, or with a line longer than a
// parameter line, is no set's and holds no title, and is not read whole (a sparse file of
// a few hundred MB costs no read of it). A parameter file of usual size still counts.
TEST(SetCreateNames, UniqueNamesReadOnlyParameterFilesWithinTheirLimits)
{
    using SetApi::SetFile::longestParameterLine;
    struct Row
    {
        const char* file;
        QByteArray head;
        qint64 size;
        const char* asked;
        const char* given;
    };
    const QByteArray longLine(longestParameterLine + 1, 'a');
    const Row rows[] = {
        {"big.set", "#GROUP Sets\nSetTitle = \"x\";\n", 300LL << 20, "x", "x"},
        {"long.set", longLine + "\nSetTitle = \"y\";\n", 0, "y", "y"},
        {"Long2.set", "#GROUP Sets\nSetTitle = \"w\";\n" + longLine, 0, "w", "w"},
        {"small.set", "#GROUP Sets\nSetTitle = \"z\";\n", 0, "z", "z_01"},
    };
    const QString folder = TestSupport::makeTempFolder();
    for (const Row& row : rows)
    {
        const QString path = folder + QLatin1Char('/') + QLatin1String(row.file);
        ASSERT_TRUE(SetTest::writeBytes(path, row.head));
        if (row.size > 0)
        {
            QFile file(path);
            ASSERT_TRUE(file.resize(row.size)); // sparse: no disk space taken
        }
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        const qint64 before = bytesReadByThisProcess();
        ASSERT_GE(before, 0);
        EXPECT_EQ(SetApi::MakeUniqueSetName(folder + QLatin1Char('/') + QLatin1String(row.asked), false),
                  folder + QLatin1Char('/') + QLatin1String(row.given));
        // Every ".set" file of the folder is looked at, the large one not read: the two with
        // a long line and the small one are what is read.
        EXPECT_LT(bytesReadByThisProcess() - before, 4 * longestParameterLine + (qint64(1) << 20));
    }
}

// MakeUniqueSetName checks and prepares its name as a create does and opens no set (titles
// come from the parameter files): a name that names no set is refused, "D/x.set" names the
// set x and gives a free variant beside it, never one inside a set's folder.
TEST(SetCreateNames, UniqueNamesFollowTheCreatesRule)
{
    static int opens = 0;
    const QString counting = QStringLiteral("CountsItsOpens");
    try
    {
        C_SetFactory::Instance().registerIdentifier(
            counting, [](const QString& path, const QString&) { return std::make_unique<SetApi::C_Set>(path); },
            [](const QString& path) {
                ++opens;
                return std::make_unique<SetApi::C_Set>(path);
            },
            {});
    }
    catch (const RTE::VerificationFailed&)
    {
        // Registered by an earlier run of this case in the process.
    }
    const Place place;
    ASSERT_TRUE(QDir().mkpath(place.work + QStringLiteral("/D/counted")));
    ASSERT_TRUE(SetTest::writeBytes(place.work + QStringLiteral("/D/counted.set"),
                                    "#GROUP Sets\nSetIdentifier = \"CountsItsOpens\";\nSetTitle = \"Titled\";\n"));
    const WorkingFolder inWork(place.work);
    const int opensBefore = opens;
    for (const char* name : {"", ".", "./", "..", "D/x/.", "D/U/..", "D/x/", "D/new.", "D/new "})
    {
        SCOPED_TRACE(name);
        EXPECT_THROW(SetApi::MakeUniqueSetName(QString::fromUtf8(name), false), RTE::InvalidArgumentError);
    }
    EXPECT_EQ(SetApi::MakeUniqueSetName(QStringLiteral("D/x.set"), false), QStringLiteral("D/x_01"));
    EXPECT_EQ(SetApi::MakeUniqueSetName(QStringLiteral("D/U"), false), QStringLiteral("D/U_01"));
    EXPECT_EQ(SetApi::MakeUniqueSetName(QStringLiteral("D/Titled"), false), QStringLiteral("D/Titled_01"));
    EXPECT_EQ(SetApi::MakeUniqueSetName(QStringLiteral("D/new"), true), QStringLiteral("D/new"));
    EXPECT_EQ(opens, opensBefore);
}

// A linked set is never written over the set it links to, nor over another set.
TEST(SetCreateNames, ALinkedSetIsNotWrittenOverItsBase)
{
    const Place place;
    const QString base = place.work + QStringLiteral("/D/x");
    const SetTest::Tree before = SetTest::folderTree(place.root);
    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(base, false);
    for (const QString& name : {base, base + QStringLiteral(".set"), place.work + QStringLiteral("/D/U/../x")})
        EXPECT_THROW(SetApi::LinkedRangedSet::create(name, QStringLiteral("t"), opened, RTE::IndexRange(0, 1, 1)),
                     RTE::InvalidArgumentError)
            << name.toStdString();
    opened->Close();
    const SetTest::Tree after = SetTest::folderTree(place.root);
    EXPECT_TRUE(before == after) << SetTest::difference(before, after);
    EXPECT_EQ(C_SetFactory::Instance().Open(base, false)->getSize(), 1u);
}
} // namespace

namespace
{
// Every create at a name whose ".set" is a user's text file (no line of a parameter file),
// alone or beside a folder holding a user's image: refused (EEXIST where the create throws),
// nothing written, the user's files byte for byte.
TEST(SetCreateNames, EveryCreateRefusesAUsersTextAtTheParameterFileName)
{
    for (const Create& create : creates())
    {
        // The conversion never makes a set at a taken name: it numbers a free one beside.
        if (create.numbersATakenName)
            continue;
        for (const bool withFolder : {false, true})
        {
            SCOPED_TRACE(std::string(create.name) + (withFolder ? ", beside a folder" : ", alone"));
            const Place place;
            const WorkingFolder inWork(place.work);
            ASSERT_TRUE(SetTest::writeBytes(place.work + QStringLiteral("/D/F.set"), "my notes\n"));
            if (withFolder)
            {
                ASSERT_TRUE(QDir().mkpath(place.work + QStringLiteral("/D/F")));
                ASSERT_TRUE(SetTest::writeBytes(place.work + QStringLiteral("/D/F/B00001.im7"), "a user's image"));
            }
            const SetTest::Tree before = SetTest::folderTree(place.root);
            lastRefusalNumber() = -1;
            EXPECT_FALSE(create.run(place, QStringLiteral("D/F")));
            // Every create that throws names the user's file with EEXIST, the types that
            // take only a set of their own kind too (a user's text is no set of any kind);
            // the factory's creates report a failed create.
            if (lastRefusalNumber() != -1)
            {
                EXPECT_EQ(lastRefusalNumber(), EEXIST);
            }
            const SetTest::Tree after = SetTest::folderTree(place.root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
        }
    }
}

// The calls that choose a free name for a set beside a taken one (MakeUniqueSetName, list
// Copy and list Move into a folder, a restore from the trash can) never choose one too long
// for the set's lock: where the name is taken and its numbered variants are that long, the
// call is refused with ENAMETOOLONG as its reason and nothing changes; a name whose variant
// fits takes the variant.
TEST(SetCreateNames, CallsThatChooseAFreeNameRefuseWhenNoneFitsTheSetsLock)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    struct Call
    {
        const char* name;
        //! Runs the call for the set "a/<leaf>" into "b", where "b/<leaf>" is taken; whether it
        //! succeeded.
        std::function<bool(const QString& root, const QString& leaf)> run;
    };
    const std::vector<Call> calls = {
        {"MakeUniqueSetName",
         [](const QString& root, const QString& leaf) {
             try
             {
                 const QString made = SetApi::MakeUniqueSetName(root + QStringLiteral("/b/") + leaf, false);
                 return made == root + QStringLiteral("/b/") + leaf + QStringLiteral("_01");
             }
             catch (const RTE::Exception& error)
             {
                 lastRefusalNumber() = RTE::SystemErrorOf(error);
                 throw;
             }
         }},
        {"Copy into a folder",
         [&](const QString& root, const QString& leaf) {
             return factory
                 .Copy(QList<QString>{root + QStringLiteral("/a/") + leaf}, root + QStringLiteral("/b"), control,
                       feedback, false)
                 .first;
         }},
        {"Move into a folder",
         [&](const QString& root, const QString& leaf) {
             return factory.Move(QList<QString>{root + QStringLiteral("/a/") + leaf}, root + QStringLiteral("/b"),
                                 control, feedback, false);
         }},
        {"Restore from the trash can",
         [](const QString& root, const QString& leaf) {
             // The set of "a" was trashed before the call; "b" is the project it returns to.
             SetApi::SetTrashCan trashCan(root + QStringLiteral("/trash"), root + QStringLiteral("/b"), false, false);
             const QList<QString> trashed = trashCan.getSetsInTrashCan();
             return trashed.size() == 1 && trashCan.restore(trashed);
         }},
    };
    const int longest = SetApi::longestSetNameWithLock;
    // 238 bytes: "_01" fits; 239 and the longest: no variant does.
    for (const int bytes : {longest - 3, longest - 2, longest})
    {
        for (const Call& call : calls)
        {
            SCOPED_TRACE(std::string(call.name) + ", " + std::to_string(bytes) + " bytes");
            const QString root = TestSupport::makeTempFolder();
            const QString leaf = QString(bytes, QLatin1Char('n'));
            for (const char* folder : {"a", "b"})
            {
                const QString path = root + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + leaf;
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
                const std::shared_ptr<I_Set> set = factory.Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
                ASSERT_TRUE(set && set->IsOpen());
                set->Close();
            }
            if (std::string(call.name) == "Restore from the trash can")
            {
                SetApi::SetTrashCan trashCan(root + QStringLiteral("/trash"), QString(), false, false);
                ASSERT_TRUE(trashCan.put(root + QStringLiteral("/a/") + leaf));
            }
            const SetTest::Tree before = SetTest::folderTree(root);
            std::vector<QString> logged;
            SetApi::SetLogger::instance().setHandler(
                [&logged](const QString&, const QString& entry) { logged.push_back(entry); });
            lastRefusalNumber() = -1;
            bool done = false;
            try
            {
                done = call.run(root, leaf);
            }
            catch (const RTE::Exception&)
            {
                done = false;
            }
            SetApi::SetLogger::instance().setHandler({});
            const SetTest::Tree after = SetTest::folderTree(root);
            if (bytes + 3 <= longest)
            {
                EXPECT_TRUE(done);
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
            if (std::string(call.name) == "MakeUniqueSetName")
            {
                EXPECT_EQ(lastRefusalNumber(), ENAMETOOLONG);
                continue;
            }
            // The reason is told: the name and that its free variants are too long.
            bool told = false;
            for (const QString& entry : logged)
                told = told || (entry.contains(leaf) && entry.contains(QStringLiteral("too long for a set's lock")));
            EXPECT_TRUE(told);
        }
    }
}
} // namespace
