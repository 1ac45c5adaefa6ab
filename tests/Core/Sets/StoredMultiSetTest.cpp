// The stored multi set as a whole: what creation writes, how opening reads ".set" file and
// sub-set list, the processing-range keys and the mapping into the source set, closing,
// and a damaged sub-set list that is never saved over.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using MultiSetTests::readFile;
using MultiSetTests::writeFile;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::thrownMessage;

//! The empty sub-set list as it is stored.
const QByteArray emptyList = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                             "<LoopData>\n"
                             "\t<Identifier>Cycle</Identifier>\n"
                             "\t<SetFiles size=\"0\" version=\"1\" />\n"
                             "\t<ScanValues />\n"
                             "\t<SubSets size=\"0\" version=\"1\" />\n"
                             "</LoopData>\n";

//! The ".set" file of a new multi set, the time value replaced by "<time>".
QByteArray createdSetFile(const QString& setFile, int type, const QByteArray& title)
{
    // The header line carries the full path of the ".set" file, so the expected text depends on
    // where the test runs. The new file has SetStart 1 with SetEnd 0, an end that lies before its
    // start, and SetSubSetStart begins at 0.
    return "// set file <" + setFile.toUtf8() +
           "> created by Zentu\n"
           "\n"
           "#GROUP Sets\n"
           "SetType = " +
           QByteArray::number(type) +
           ";\n"
           "SetGroups = \"\";\n"
           "SetTime = \"<time>\";\n"
           "SetComments = \"\";\n"
           "SetStart = 1;\n"
           "SetInc = 1;\n"
           "SetEnd = 0;\n"
           "SetSourceSet = \"\";\n"
           "SetTitle = \"" +
           title +
           "\";\n"
           "SetViewCallback = \"\";\n"
           "SetLoadCallback = \"\";\n"
           "SetIdentifier = \"RecordingLoop\";\n"
           "SetSubSetStart = 0;\n"
           "SetSubSetInc = 1;\n"
           "SetSubSetEnd = 0;\n"
           "SetDirection = \"Horizontal\";\n";
}

// Text whose time has another form comes back unchanged and then fails the comparison with
// createdSetFile, so the shape of the time value is checked along the way.
QByteArray withoutTime(QByteArray text)
{
    // Matches a value such as 2001-02-03T04:05:06.789Z; the fraction and the Z may be absent, but
    // an offset such as +02:00 does not match.
    static const QRegularExpression time(QStringLiteral("SetTime = \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z?\";"));
    return QString::fromUtf8(text).replace(time, QStringLiteral("SetTime = \"<time>\";")).toUtf8();
}

// Compares what each way of creating leaves on disk, byte for byte apart from the time, and then
// what the new object answers in memory. Each case works in its own temporary folder, so the equal
// name "Loop" cannot clash.
TEST(StoredMultiSet, CreationWritesTheSetFileTheFolderAndAnEmptyList)
{
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<MultiSet>(const QString&)> create;
        // The type as the file stores it, without the bit that GetSetType adds.
        int type;
        QByteArray title;
        // Differs from the stored title when that is empty: GetTitle then answers with the last
        // part of the path, "Loop".
        QString reportedTitle;
    };
    const std::vector<Case> cases = {
        {"factory, image type",
         [](const QString& path) { return C_SetFactory::Instance().CreateMultiSet(path, I_Set::SET_TYPE_IMAGE); },
         0x100, "", "Loop"},
        {"with title, vector type",
         [](const QString& path) {
             // Wrapped in a shared pointer so that this way of creating fits the same function
             // signature as the two through the factory.
             return std::shared_ptr<MultiSet>(MultiSet::Create(path, "Scan of X", I_Set::SET_TYPE_VECTOR));
         },
         0x200, "Scan of X", "Scan of X"},
        {"through the factory's create with type",
         [](const QString& path) {
             // The factory hands back a general set here. If it made another type, the cast gives
             // null and the assertion on the set stops the test.
             return std::dynamic_pointer_cast<MultiSet>(C_SetFactory::Instance().CreateWithDepricatedSetType(
                 SET_IDENTIFIER_MULTISET, path, I_Set::SET_TYPE_IMAGE, false, false));
         },
         0x100, "", "Loop"},
    };
    for (const Case& c : cases)
    {
        const QString path = TestSupport::makeTempFolder() + "/Loop";
        // The name is passed with its ".set" ending, yet GetPath is expected to answer without it.
        const std::shared_ptr<MultiSet> set = c.create(path + ".set");
        ASSERT_TRUE(set) << c.what;
        EXPECT_EQ(withoutTime(readFile(path + ".set")).toStdString(),
                  createdSetFile(path + ".set", c.type, c.title).toStdString())
            << c.what;
        // Takes the text after the key up to the next quote. The pattern in withoutTime would
        // accept digits that form no date, such as month 99, so the value must also parse as an
        // ISO date.
        const QString time = QString::fromUtf8(readFile(path + ".set")).section("SetTime = \"", 1).section('"', 0, 0);
        EXPECT_TRUE(QDateTime::fromString(time, Qt::ISODate).isValid()) << c.what << " " << time.toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir()) << c.what;
        EXPECT_EQ(readFile(path + "/RecLoopData.xml"), emptyList) << c.what;

        EXPECT_EQ(set->GetPath(), path) << c.what;
        EXPECT_EQ(set->GetTitle(), c.reportedTitle) << c.what;
        // The object reports the stored type with the bit 0x400000 added: 0x100 in the file
        // becomes 0x400100 here.
        EXPECT_EQ(static_cast<int>(set->GetSetType()), c.type | 0x400000) << c.what;
        // With no sub set to take an identifier from, the folder identifier is reported; once
        // there are sub sets, the first one decides.
        EXPECT_EQ(set->GetTypeIdentifier(), SetApi::SET_TYPE_ID_FOLDER) << c.what;
        EXPECT_TRUE(set->IsOpen()) << c.what;
        EXPECT_TRUE(set->IsVirtualDataSet()) << c.what;
        EXPECT_EQ(set->GetSubSetCount(), 0u) << c.what;
    }
}

// Puts an obstacle in the way of each creation and checks both the exact refusal and that the
// obstacle is still there afterwards.
TEST(StoredMultiSet, CreationThatCannotWriteTheSetFileThrows)
{
    struct Case
    {
        const char* what;
        QString relativePath;
        std::function<void(const QString& root)> prepare;
        // Asked after the refused creation: true when what prepare made is still in place.
        std::function<bool(const QString& root)> unchanged;
        //! The refusal, with the root for "{root}" and the set's path for "{set}".
        const char* message;
    };
    const std::vector<Case> cases = {
        // Refused before anything is made: no folder can be made below a file.
        {"parent is a file", "plain/Loop", [](const QString& root) { writeFile(root + "/plain", "a file"); },
         [](const QString& root) { return readFile(root + "/plain") == "a file"; },
         "A set can't be created at \"{set}\": \"{root}/plain\" is a file, no folder"},
        {"a folder stands where the .set file goes", "Loop",
         [](const QString& root) { QDir().mkpath(root + "/Loop.set/inside"); },
         [](const QString& root) { return QFileInfo(root + "/Loop.set/inside").isDir(); },
         "Could not write the set file '{set}.set'"},
    };
    for (const Case& c : cases)
    {
        const QString root = TestSupport::makeTempFolder();
        c.prepare(root);
        const QString path = root + "/" + c.relativePath;
        // The placeholders are filled with this run's paths. In the first case "{set}" becomes the
        // root plus "/plain/Loop" and "{root}/plain" names the file that blocks it.
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE); }),
                  QString::fromUtf8(c.message).replace("{root}", root).replace("{set}", path))
            << c.what;
        EXPECT_TRUE(c.unchanged(root)) << c.what;
    }
}

// Follows one multi set through changes in memory, the write that stores them, and a write that
// has to fail because a folder took the file's place.
TEST(StoredMultiSet, ParametersAndSourceNameAreWrittenAndAFailedWriteIsReported)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    MultiSetTests::writeNativeSet(root + "/Source", 1);
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    EXPECT_EQ(multiSet->GetSourceSet(), root) << "without a source set, the folder that holds the set";

    EXPECT_TRUE(multiSet->SetParameter("SetTitle", QStringLiteral("Later")));
    // A key that the set does not have is refused with false and is not added.
    EXPECT_FALSE(multiSet->SetParameter("SetUnknown", QStringLiteral("x")));
    EXPECT_FALSE(readFile(path + ".set").contains("Later")) << "SetParameter writes nothing";
    multiSet->SetSourceName(root + "/Source");
    EXPECT_TRUE(readFile(path + ".set").contains(("SetSourceSet = \"" + root + "/Source\";").toUtf8()));
    // The title set earlier was pending in memory. Writing the source name stores the whole set
    // file, so the title reaches the disk with it.
    EXPECT_TRUE(readFile(path + ".set").contains("SetTitle = \"Later\";"));
    EXPECT_EQ(multiSet->GetSourceSet(), root + "/Source");
    // Starts at 7, a value that neither call is expected to give, so an output left untouched
    // would show.
    int value = 7;
    EXPECT_TRUE(multiSet->GetParameter("SetSubSetInc", value));
    EXPECT_EQ(value, 1);
    // The key exists but holds the text "Horizontal", which is no integer. The call answers false
    // and still overwrites the output with 0, so a caller cannot count on keeping its earlier
    // value.
    EXPECT_FALSE(multiSet->GetParameter("SetDirection", value));
    EXPECT_EQ(value, 0);

    ASSERT_TRUE(QFile::remove(path + ".set"));
    ASSERT_TRUE(QDir().mkpath(path + ".set"));
    // Another entry took the set file's place: the bool call answers false, with the reason.
    errno = 0;
    EXPECT_FALSE(multiSet->WriteSetFile());
    // errno was cleared right before the call, so ESTALE must have been set by the failed write
    // and not by an earlier step.
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(QFileInfo(path + ".set").isDir());
}

// Opening and creating refuse such names with different exceptions: InvalidArgumentError from
// Open, PreconditionFailed from Create.
TEST(StoredMultiSet, EmptyNamesAreRefusedByBothConstructors)
{
    // The second name is not empty itself, but Create reports the same failed check on an empty
    // string for it, so the name is reduced before it is tested.
    for (const QString& name : {QString(), QStringLiteral("...")})
    {
        // The open takes the name as every reading call does.
        const std::optional<QString> refused =
            thrownMessage<RTE::InvalidArgumentError>([&] { MultiSet::Open(name); });
        ASSERT_TRUE(refused.has_value()) << name.toStdString();
        // Compares just the beginning, up to the colon; the reason that follows is left open. For
        // the empty name the text begins with: No set can be read at "":
        EXPECT_TRUE(refused->startsWith(QStringLiteral("No set can be read at \"%1\": ").arg(name)))
            << refused->toStdString();
        EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { MultiSet::Create(name, "", I_Set::SET_TYPE_IMAGE); }),
                  QStringLiteral("Precondition failed: !str.isEmpty()"));
    }
}

// Writes a multi set with two sub sets, opens it again through the factory, and then takes away
// first the list and then the set file to see what opening still needs.
TEST(StoredMultiSet, OpeningReadsTheSetFileAndTheListAndTakesTypeFromTheFirstSubSet)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    {
        // Created with type 0, so the image type seen after opening cannot come from the set file
        // and must come from the first sub set.
        auto created = C_SetFactory::Instance().CreateMultiSet(path, static_cast<I_Set::E_SetType>(0));
        MultiSetTests::addNativeSubSet(*created, "Cycle_1", 2);
        MultiSetTests::addNativeSubSet(*created, "Cycle_2", 1);
        created->SetParameter("SetTitle", QStringLiteral("Titled"));
        // SetParameter changes the title in memory alone; without this call the opened set would
        // not find it in the file.
        created->WriteSetFile();
    }
    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(path + ".set", false);
    ASSERT_TRUE(opened->IsOpen());
    const auto multiSet = std::dynamic_pointer_cast<MultiSet>(opened);
    ASSERT_TRUE(multiSet) << "the factory opens \"RecordingLoop\" as the stored multi set";
    EXPECT_TRUE(SetApi::IsMultiSet(opened));
    // Opened directly as the reference: the multi set has to report the same type identifier as
    // its first sub set.
    const std::shared_ptr<I_Set> first = C_SetFactory::Instance().Open(path + "/Cycle_1", false);
    EXPECT_EQ(static_cast<int>(multiSet->GetSetType()), 0x400000 | 0x100);
    EXPECT_EQ(multiSet->GetTypeIdentifier(), first->GetTypeIdentifier());
    EXPECT_EQ(multiSet->GetTitle(), QStringLiteral("Titled"));
    EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"Cycle_1", "Cycle_2"}));
    // The list holds names relative to the multi set's folder, while GetSubSetName gives the full
    // path.
    EXPECT_EQ(multiSet->GetSubSetName(1), path + "/Cycle_2");
    EXPECT_EQ(multiSet->GetLabelForSet(), QStringLiteral("Image"));
    EXPECT_EQ(multiSet->GetLabelForSubSets(), QStringLiteral("Cycle"));

    // Without a list file the multi set opens without sub sets.
    QFile::remove(path + "/RecLoopData.xml");
    const auto withoutList = MultiSet::Open(path);
    EXPECT_TRUE(withoutList->IsOpen());
    EXPECT_EQ(withoutList->GetSubSetCount(), 0u);
    // The stored type is 0 and there is no sub set left to ask, so just the multi set bit remains.
    EXPECT_EQ(static_cast<int>(withoutList->GetSetType()), 0x400000);
    EXPECT_EQ(withoutList->GetTypeIdentifier(), SetApi::SET_TYPE_ID_FOLDER);

    // Without a ".set" file there is nothing to open.
    const QString missing = root + "/Missing";
    // A missing list is tolerated, a missing set file is not. The message names the path as it was
    // passed, without the ".set" ending.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { MultiSet::Open(missing); }),
              QStringLiteral("Could not open set file '%1'").arg(missing));
}

// The buffer range is shifted to one-based numbers and the sub-set range is stored as given: 0 to
// 9 in steps of 1 becomes 1, 1 and 10, while 2 to 6 in steps of 2 stays 2, 2 and 6.
TEST(StoredMultiSet, ProcessingRangeIsStoredOneBasedOnlyByTheCreator)
{
    const QString path = TestSupport::makeTempFolder() + "/Result";
    {
        const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_VECTOR);
        created->SetProcessingRange(RTE::IndexRange(0, 9, 1), RTE::IndexRange(2, 6, 2), Processing::Vertical);
    }
    const QByteArray text = readFile(path + ".set");
    for (const char* line : {"SetStart = 1;\n", "SetInc = 1;\n", "SetEnd = 10;\n", "SetSubSetStart = 2;\n",
                             "SetSubSetInc = 2;\n", "SetSubSetEnd = 6;\n", "SetDirection = \"Vertical\";\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();

    const auto opened = MultiSet::Open(path);
    // The range belongs to the object that created the set. One that was opened refuses to change
    // it even with valid numbers, and the file keeps its bytes.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  opened->SetProcessingRange(RTE::IndexRange(0, 1, 1), RTE::IndexRange(0, 1, 1),
                                             Processing::Horizontal);
              }),
              QStringLiteral("Could not set processing range on an existing set."));
    EXPECT_EQ(readFile(path + ".set"), text);
}

// Maps buffer 4 of sub set 5. Horizontal keeps the roles: buffer 0 + 4 * 2 = 8, sub set 3 + 5 * 1
// = 8. Vertical swaps them: buffer 0 + 5 * 2 = 10, sub set 3 + 4 * 1 = 7.
TEST(StoredMultiSet, IndicesMapIntoTheSourceSetAlongTheDirection)
{
    struct Case
    {
        Processing::E_MultiSetProcessingDirection direction;
        unsigned long setIndex;
        unsigned long subSetIndex;
    };
    // Buffers from 0 in steps of 2, sub sets from 3 in steps of 0 (counted as 1).
    const std::vector<Case> cases = {
        {Processing::Horizontal, 8, 8},
        {Processing::Vertical, 10, 7},
    };
    for (const Case& c : cases)
    {
        const QString path = TestSupport::makeTempFolder() + "/Result";
        // The creating object is a temporary that is gone at the end of this statement, so the
        // Open below has to get the range from the set file.
        MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE)
            ->SetProcessingRange(RTE::IndexRange(0, 20, 2), RTE::IndexRange(3, 9, 0), c.direction);
        // Runs the same mapping on a set that read its range from the file and on one that was
        // given it in memory, so a slip in the one-based conversion would show as a difference.
        for (const auto& multiSet :
             {std::shared_ptr<MultiSet>(MultiSet::Open(path)),
              std::shared_ptr<MultiSet>(MultiSet::Create(path + "2", "", I_Set::SET_TYPE_IMAGE))})
        {
            // Just the newly created set at path + "2" gets the range here; the opened one would
            // throw.
            if (multiSet->GetPath() != path)
                multiSet->SetProcessingRange(RTE::IndexRange(0, 20, 2), RTE::IndexRange(3, 9, 0), c.direction);
            const SetApi::SetIndex mapped = multiSet->GetSetIndexInSourceSet(SetApi::SetIndex(4, 5));
            EXPECT_EQ(mapped.index, c.setIndex) << multiSet->GetPath().toStdString() << " " << c.direction;
            EXPECT_EQ(mapped.subSetIndex, c.subSetIndex) << multiSet->GetPath().toStdString() << " " << c.direction;
            // The free function has to agree with the method; here the buffer index alone is
            // compared.
            EXPECT_EQ(SetApi::GetSourceSetIndex(multiSet, SetApi::SetIndex(4, 5)).index, c.setIndex);
        }
    }
}

// A multi set whose list changed on disk behind its back must not write its own older list when it
// closes.
TEST(StoredMultiSet, ClosingDropsTheListAndSavesOnlyAListItChanged)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    MultiSetTests::addNativeSubSet(*created, "A", 1);

    // Someone else writes the list meanwhile (as a recording configuration does).
    SetApi::Private::SubSetParameter other(path);
    // The other writer lists A and B, while the open multi set knows A alone. If Close saved
    // regardless, B would be lost.
    other.appendSubSetName("A", {});
    other.appendSubSetName("B", {});
    other.Save();
    const QByteArray written = readFile(path + "/RecLoopData.xml");

    created->Close();
    EXPECT_FALSE(created->IsOpen());
    // A closed multi set still answers questions about its size, as an empty one, and does not
    // throw.
    EXPECT_EQ(created->GetSubSetCount(), 0u);
    EXPECT_EQ(created->getSize(), 0u);
    EXPECT_TRUE(created->isEmpty());
    EXPECT_EQ(readFile(path + "/RecLoopData.xml"), written) << "the list saved meanwhile survives Close";

    const auto opened = MultiSet::Open(path);
    EXPECT_EQ(opened->GetSubSetCount(), 2u);
    // This one read both names and changed nothing, so closing must leave the file's bytes alone.
    opened->Close();
    EXPECT_EQ(readFile(path + "/RecLoopData.xml"), written);
}

// Opening tolerates a list it cannot read, but whatever would change the list has to refuse, since
// saving the empty list in memory would wipe out the names still readable in the damaged file.
TEST(StoredMultiSet, ADamagedListOpensEmptyAndIsNeverSavedOver)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    {
        const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*created, "A", 2);
        MultiSetTests::addNativeSubSet(*created, "B", 1);
    }
    const QByteArray whole = readFile(path + "/RecLoopData.xml");
    // Cutting before the closing tag leaves the XML unfinished. That tag exists because sub sets
    // were listed: an empty list writes SetFiles as a single self-closing tag.
    const QByteArray damaged = whole.left(whole.indexOf("</SetFiles>"));
    writeFile(path + "/RecLoopData.xml", damaged);
    const QString message = QStringLiteral("Loading parameter file '%1/RecLoopData.xml' failed.").arg(path);

    const auto multiSet = MultiSet::Open(path);
    EXPECT_TRUE(multiSet->IsOpen());
    EXPECT_EQ(multiSet->GetSubSetCount(), 0u);
    EXPECT_EQ(multiSet->getSize(), 0u);

    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    struct Change
    {
        const char* what;
        std::function<void()> change;
    };
    // These calls have no bool to report a failure with, so each is expected to throw the message
    // of the failed load, and the later ones just as the first.
    const std::vector<Change> changes = {
        {"AppendSubSet", [&] { multiSet->AppendSubSet("A", {}); }},
        {"CreateSubSet", [&] { multiSet->CreateSubSet<SetApi::C_Set>("C", I_Set::SET_TYPE_IMAGE); }},
        {"updateMaxSubSetSize", [&] { multiSet->updateMaxSubSetSize(7); }},
    };
    for (const Change& c : changes)
        EXPECT_EQ(thrownMessage<RTE::Exception>(c.change), message) << c.what;
    // The calls that answer with a bool report the same refusal as false and do not throw.
    EXPECT_FALSE(multiSet->RemoveSubSet("A", control, feedback, nullptr));
    EXPECT_FALSE(multiSet->ChangePathInConfiguration("A", "Z"));
    EXPECT_FALSE(multiSet->WriteParameterFile());
    // The set file itself is intact, yet writing it is refused too while the list is damaged.
    EXPECT_FALSE(multiSet->WriteSetFile());
    // Neither call returns a result to check; they must not throw, and the comparison below shows
    // that they saved nothing.
    multiSet->updateSize();
    multiSet->Close();

    EXPECT_EQ(readFile(path + "/RecLoopData.xml"), damaged);
    // The refusals come before any side effect on the sub sets: the refused CreateSubSet left no
    // set file behind, and the refused RemoveSubSet did not delete A.
    EXPECT_FALSE(QFileInfo::exists(path + "/C.set"));
    EXPECT_TRUE(QFileInfo::exists(path + "/A.set"));
}

// ---------------------------------------------------------------------------------------
// A read changes no file: opening a multi set that this library made and asking it what it
// holds leaves every file as it was (the same bytes, the same file, the same time of its
// last change), and an account that may read the multi set but not write it opens and
// reads it.

//! What a folder holds, down to the identity of each entry: its bytes (files), its inode
//! and the time of its last change.
std::map<QString, QByteArray> filesAndIdentities(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    // Hidden and system entries are included, so a lock or temporary file that a read left behind
    // would show up. The folder itself is not among the entries.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        // The struct keyword is needed because stat is also the name of a function.
        struct stat status
        {
        };
        // lstat describes a link itself and not its target. An entry that cannot be examined is
        // left out of the map.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        // The bytes alone would miss a rewrite with equal content: writing in place moves the
        // time, and replacing the file by a new one changes the inode. For a folder the time also
        // moves when an entry is made and removed again.
        entries[QDir(folder).relativeFilePath(path)] = (S_ISREG(status.st_mode) ? readFile(path) : QByteArray()) +
                                                       " inode " + QByteArray::number(quint64(status.st_ino)) +
                                                       " changed " + QByteArray::number(qint64(status.st_mtim.tv_sec)) +
                                                       "." + QByteArray::number(qint64(status.st_mtim.tv_nsec));
    }
    return entries;
}

//! A multi set made as a recording makes it: its sub sets created through it and filled,
//! then closed; nothing has asked it for its size.
void makeRecordedLoop(const QString& path)
{
    // Two buffers and three give the numbers the tests below expect: 5 in total and 3 in the
    // largest sub set. The seeds 1, 2 and 11 to 13 do not overlap.
    const auto multiSet = MultiSet::Create(path, QStringLiteral("Loop"), I_Set::SET_TYPE_IMAGE);
    MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub1"), 2, 1);
    MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub2"), 3, 11);
    multiSet->Close();
}

//! What the reads of the multi set give, as one text: the same for every account that may
//! read it.
QByteArray readAll(const QString& path)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    const std::shared_ptr<I_Set> set = factory.Open(path, false);
    const std::shared_ptr<MultiSet> multiSet = std::dynamic_pointer_cast<MultiSet>(set);
    // Covers both a set of another type, where the cast gives null, and a multi set that did not
    // open.
    if (!multiSet || !multiSet->IsOpen())
        return "not opened";
    QByteArray text = "size " + QByteArray::number(multiSet->getSize()) + " largest " +
                      QByteArray::number(multiSet->getMaxSetSize()) + " sub sets " +
                      QByteArray::number(multiSet->GetSubSetCount()) + " loaded";
    // Records for each index whether a buffer came back, not what it holds. For the recorded loop
    // the whole text is "size 5 largest 3 sub sets 2 loaded 1 1 1 1 1".
    for (unsigned int i = 0; i < multiSet->getSize(); ++i)
        text += multiSet->LoadBuffer(i) ? " 1" : " 0";
    multiSet->Close();
    return text;
}

// Runs each kind of read on a freshly made multi set, opened once through the factory and once
// directly, and compares the folder before and after. A fresh set per row keeps one read from
// preparing the counters for the next.
TEST(StoredMultiSet, ReadingAMultiSetThisLibraryMadeChangesNoFile)
{
    struct Row
    {
        const char* call;
        std::function<void(MultiSet&)> read;
    };
    const std::vector<Row> rows = {
        {"only opened", [](MultiSet&) {}},
        {"getSize", [](MultiSet& m) { EXPECT_EQ(m.getSize(), 5u); }},
        {"getSize twice", [](MultiSet& m) { EXPECT_EQ(m.getSize() + m.getSize(), 10u); }},
        {"getMaxSetSize", [](MultiSet& m) { EXPECT_EQ(m.getMaxSetSize(), 3u); }},
        {"GetInfo",
         [](MultiSet& m) {
             unsigned int count = 0, first = 0, last = 0;
             m.GetInfo(count, first, last);
             EXPECT_EQ(count, 5u);
         }},
        {"determineTotalSubSetInfo", [](MultiSet& m) { EXPECT_TRUE(m.determineTotalSubSetInfo()); }},
        {"updateSize", [](MultiSet& m) { m.updateSize(); }},
        {"isEmpty", [](MultiSet& m) { EXPECT_FALSE(m.isEmpty()); }},
        {"hasTraces", [](MultiSet& m) { EXPECT_FALSE(m.hasTraces()); }},
        {"GetTypeIdentifier", [](MultiSet& m) { EXPECT_FALSE(m.GetTypeIdentifier().isEmpty()); }},
        {"supportsRemoveItem", [](MultiSet& m) { EXPECT_TRUE(m.supportsRemoveItem()); }},
        {"every item",
         [](MultiSet& m) {
             for (unsigned int i = 0; i < m.getSize(); ++i)
             {
                 EXPECT_TRUE(m.LoadBuffer(i));
                 // The results are dropped; what counts is that asking for them writes nothing.
                 m.GetAttributes(i);
                 m.GetBufferStructureInformation(i);
             }
         }},
        {"every sub set",
         [](MultiSet& m) {
             for (unsigned int i = 0; i < m.GetSubSetCount(); ++i)
                 EXPECT_TRUE(m.GetSubSetAt(i)->IsOpen());
         }},
    };
    for (const bool throughFactory : {true, false})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.call) + (throughFactory ? " (factory)" : " (multi set)"));
            const QString folder = TestSupport::makeTempFolder();
            const QString path = folder + QStringLiteral("/Loop");
            makeRecordedLoop(path);
            // Taken before the multi set is opened, so a write made by the opening itself is
            // caught as well.
            const std::map<QString, QByteArray> before = filesAndIdentities(folder);
            {
                std::shared_ptr<MultiSet> multiSet;
                if (throughFactory)
                    multiSet = std::dynamic_pointer_cast<MultiSet>(C_SetFactory::Instance().Open(path, false));
                else
                    multiSet = MultiSet::Open(path);
                ASSERT_TRUE(multiSet && multiSet->IsOpen());
                row.read(*multiSet);
                // Closing inside the block, before the second look at the folder, brings whatever
                // Close or the release of this pointer might save into the comparison.
                multiSet->Close();
            }
            EXPECT_EQ(filesAndIdentities(folder), before);
        }
    }
    // The counters found by a read are still what a later reader gets.
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Loop");
    makeRecordedLoop(path);
    // Reads the same set repeatedly: what an earlier read worked out or left undone must not
    // change a later answer. The fixed text below then rules out two equal but wrong answers.
    EXPECT_EQ(readAll(path), readAll(path));
    EXPECT_EQ(readAll(path), QByteArray("size 5 largest 3 sub sets 2 loaded 1 1 1 1 1"));
}

TEST(StoredMultiSet, AnAccountThatMayNotWriteItOpensAndReadsIt)
{
    // Root writes a read-only folder all the same: the reads run as the unprivileged
    // account then, on a multi set made for it.
    const bool asRoot = TestSupport::runsAsRoot();
    // Filled just when the tests run as root, and kept to the end of the test because the multi
    // set lies in its folder.
    std::optional<TestSupport::UnprivilegedFolder> unprivileged;
    if (asRoot)
        unprivileged.emplace();
    const QString folder = asRoot ? unprivileged->path() : TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/Loop");
    makeRecordedLoop(path);
    const QByteArray expected = readAll(path);
    // The reference was read by a writer; the read-only reader starts from the multi set
    // as it was made.
    QDir(path).removeRecursively();
    // The set file stands beside the folder, not in it, so removing the folder does not take it
    // along.
    QFile::remove(path + QStringLiteral(".set"));
    makeRecordedLoop(path);
    if (asRoot)
        unprivileged->handOver();
    // Nothing below the folder may be written.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Starts with the folder itself, which the iterator does not list; its write permission
    // decides whether entries such as the set file can be replaced. The list is complete before
    // any permission changes.
    QStringList entries{folder};
    while (it.hasNext())
        entries << it.next();
    for (const QString& entry : entries)
    {
        const bool isFolder = QFileInfo(entry).isDir();
        // Folders keep the execute permission, without which nothing inside them could be reached;
        // files are left with read permission alone.
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), isFolder ? 0555 : 0444), 0);
    }
    const std::map<QString, QByteArray> before = filesAndIdentities(folder);
    // Turns an exception into text, so that a failed read appears in the comparison of the answers
    // and does not leave the test before the permissions are restored.
    const auto read = [&path]() -> QByteArray {
        try
        {
            return readAll(path);
        }
        catch (const std::exception& error)
        {
            return QByteArray("threw: ") + error.what();
        }
    };
    const QByteArray answer = asRoot ? TestSupport::runUnprivileged(read) : read();
    EXPECT_EQ(filesAndIdentities(folder), before);
    // Gives the owner write permission back before the answers are compared, so that the entries
    // can be deleted again.
    for (const QString& entry : entries)
        ::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0755 : 0644);
    EXPECT_EQ(answer, expected);
    // Guards the reference too: if both reads had ended in "not opened", the two answers would be
    // equal and the comparison above would pass.
    EXPECT_TRUE(answer.startsWith("size 5 ")) << answer.toStdString();
}
} // namespace
