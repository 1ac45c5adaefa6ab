// A set folder is a boundary. Titles read from parameter files never become paths outside
// the folder they are used in; a trash can never takes the current folder; a set file or a
// side file that is a link to another place is read through, but renames, moves, copies,
// removals and conversions replace or remove the link and leave the place it points at as
// it was; and a FIFO under the name of a file a set reads is refused without waiting.

#include "FolderTree.h"
#include "ScriptedRepairDialog.h"
#include "SetFileTestSupport.h"
#include "StreamSetFixture.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/HypersamplingTimestamps.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetCopier.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/CycleTimestampsFormat.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/DataObjects/ScmosBlinkerCorrection.h"
#include "Core/DataObjects/TransformerConfiguration.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetTest::folderTree;
using SetTest::readBytes;
using SetTest::Tree;
using SetTest::writeBytes;

const QString SetEnding = QStringLiteral(".set");

//! The entries of the tree whose paths do not start with the prefix.
Tree without(const Tree& tree, const QString& prefix)
{
    Tree rest;
    for (const auto& [name, bytes] : tree)
        if (!name.startsWith(prefix))
            rest[name] = bytes;
    return rest;
}

QStringList namesOf(const Tree& tree)
{
    QStringList names;
    for (const auto& entry : tree)
        names << entry.first;
    return names;
}

//! A native image set with one buffer file; its path.
QString makeNativeSet(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    SetApi::C_Set::Create(path, QFileInfo(path).fileName(), SetApi::I_Set::SET_TYPE_IMAGE)->Close();
    EXPECT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "frame of " + path.toUtf8()));
    return path;
}

void setStoredTitle(const QString& setPath, const QString& title)
{
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(setPath + SetEnding, parameters));
    parameters.SetValue("SetTitle", title);
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(setPath + SetEnding, parameters, std::string()));
    C_SetFactory::Instance().RemoveFromCacheInternal(setPath, true);
}

// ---------------------------------------------------------------------------------------
// Titles from parameter files

struct TitleRow
{
    const char* name;
    QString title; // "{root}" stands for the folder around the project
    //! The name the set gets in the target folder; that of unshorten for a valid title.
    QString expected;
};

std::vector<TitleRow> titleRows()
{
    return {
        {"a usable title is taken", QStringLiteral("Renamed"), QStringLiteral("Renamed")},
        {"parent and a name", QStringLiteral("../Escaped"), QString()},
        {"parent", QStringLiteral(".."), QString()},
        {"current folder", QStringLiteral("."), QString()},
        {"two components", QStringLiteral("Dst/Inner"), QString()},
        {"absolute path", QStringLiteral("{root}/Outside"), QString()},
        {"dot and parent inside", QStringLiteral("A/./../B"), QString()},
        {"trailing dot", QStringLiteral("Run2."), QString()},
        {"trailing space", QStringLiteral("Run2 "), QString()},
        {"back to the set itself", QStringLiteral("Run/.."), QString()},
    };
}

class HostileTitles : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::makeTempFolder();
        project = root + QStringLiteral("/Project");
        ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/Dst")));
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/Escaped.txt"), "a file beside the project"));
        ASSERT_TRUE(writeBytes(project + QStringLiteral("/Dst/Inner"), "a file in the target folder"));
        source = makeNativeSet(project + QStringLiteral("/Run"));
    }

    QString titleOf(const TitleRow& row) const
    {
        QString title = row.title;
        title.replace(QStringLiteral("{root}"), root);
        return title;
    }

    QString root;
    QString project;
    QString source;
};

TEST_F(HostileTitles, UnshortenKeepsASetWhoseKeptNameCannotNameIt)
{
    for (const TitleRow& row : titleRows())
    {
        SetUp();
        setStoredTitle(source, titleOf(row));
        const Tree before = folderTree(root);

        const SetApi::SetNameShortening::Result result = SetApi::SetNameShortening::unshorten(project, false);

        const Tree after = folderTree(root);
        if (!row.expected.isEmpty())
        {
            EXPECT_EQ(result.newNames, (std::map<QString, QString>{{QStringLiteral("Run"), row.expected}})) << row.name;
            EXPECT_TRUE(QFileInfo(project + QLatin1Char('/') + row.expected + SetEnding).isFile()) << row.name;
            EXPECT_EQ(without(after, QStringLiteral("Project/") + row.expected),
                      without(before, QStringLiteral("Project/Run")))
                << row.name;
            continue;
        }
        EXPECT_EQ(result.failed, std::vector<QString>{QStringLiteral("Run")}) << row.name;
        EXPECT_TRUE(result.newNames.empty()) << row.name;
        EXPECT_EQ(after, before) << row.name;
    }
}

TEST_F(HostileTitles, ListCopyAndMoveStayInTheTargetFolder)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    for (const bool move : {false, true})
    {
        for (const TitleRow& row : titleRows())
        {
            SetUp();
            setStoredTitle(source, titleOf(row));
            const QString targetFolder = project + QStringLiteral("/Dst");
            const Tree before = folderTree(root);
            const QByteArray frame = readBytes(source + QStringLiteral("/B00001.im7"));

            // A title that cannot name an entry of the target folder gives way to the name
            // the set has on disk.
            const QString name = row.expected.isEmpty() ? QStringLiteral("Run") : row.expected;
            const QString target = targetFolder + QLatin1Char('/') + name;
            if (move)
            {
                EXPECT_TRUE(
                    C_SetFactory::Instance().Move(QList<QString>{source}, targetFolder, control, feedback, true))
                    << row.name;
            }
            else
            {
                const auto [all, copies] =
                    C_SetFactory::Instance().Copy(QList<QString>{source}, targetFolder, control, feedback, false);
                EXPECT_TRUE(all) << row.name;
                EXPECT_EQ(copies, (std::map<QString, QString>{{source, target}})) << row.name;
            }

            const Tree after = folderTree(root);
            const Tree targetBefore = SetTest::subTree(before, QStringLiteral("Project/Dst"));
            Tree added = SetTest::subTree(after, QStringLiteral("Project/Dst"));
            for (const auto& entry : targetBefore)
            {
                EXPECT_EQ(added[entry.first], entry.second) << row.name << " " << entry.first.toStdString();
                added.erase(entry.first);
            }
            EXPECT_EQ(namesOf(added),
                      (QStringList{name + SetEnding, name + QLatin1Char('/'), name + QStringLiteral("/B00001.im7")}))
                << row.name;
            EXPECT_EQ(readBytes(target + QStringLiteral("/B00001.im7")), frame) << row.name;
            // Nothing else changed: the source went with a move, and stayed with a copy.
            const Tree rest = without(after, QStringLiteral("Project/Dst/"));
            EXPECT_EQ(rest,
                      move ? without(without(before, QStringLiteral("Project/Dst/")), QStringLiteral("Project/Run"))
                           : without(before, QStringLiteral("Project/Dst/")))
                << row.name << (move ? " (move)" : " (copy)");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Trash can

//! Changes the current folder for the lifetime of the object.
class CurrentFolder
{
public:
    explicit CurrentFolder(const QString& folder) : m_before(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(folder)) << folder.toStdString();
    }
    ~CurrentFolder() { QDir::setCurrent(m_before); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_before;
};

TEST(SetTrashCanFolder, TheCurrentFolderAndThoseAboveItAreRefused)
{
    struct Row
    {
        const char* name;
        QString folder; // "{work}" is the current folder, "{root}" the folder above it
    };
    const Row rows[] = {
        {"empty", QString()},
        {"dot", QStringLiteral(".")},
        {"dot and slash", QStringLiteral("./")},
        {"dot twice", QStringLiteral("./.")},
        {"parent", QStringLiteral("..")},
        {"back into the current folder", QStringLiteral("../Work")},
        {"inside and back", QStringLiteral("Inner/..")},
        {"absolute current folder", QStringLiteral("{work}")},
        {"absolute parent", QStringLiteral("{root}")},
        {"link to the current folder", QStringLiteral("{root}/LinkToWork")},
        {"link to the parent", QStringLiteral("{root}/LinkToRoot")},
    };
    for (const Row& row : rows)
    {
        const QString root = TestSupport::makeTempFolder();
        const QString work = root + QStringLiteral("/Work");
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/Inner")));
        ASSERT_TRUE(writeBytes(work + QStringLiteral("/keep.txt"), "the user's file"));
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/beside.txt"), "another file"));
        ASSERT_TRUE(QFile::link(work, root + QStringLiteral("/LinkToWork")));
        ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/LinkToRoot")));
        QString folder = row.folder;
        folder.replace(QStringLiteral("{work}"), work).replace(QStringLiteral("{root}"), root);
        const Tree before = folderTree(root);
        {
            const CurrentFolder current(work);
            {
                const SetApi::SetTrashCan trashCan(folder, QString(), true, false);
                EXPECT_FALSE(trashCan.isValid()) << row.name;
            }
        }
        EXPECT_EQ(folderTree(root), before) << row.name;
    }
}

TEST(SetTrashCanFolder, DestroyingKeepsAFolderThatHasBecomeCurrent)
{
    const QString root = TestSupport::makeTempFolder();
    const QString trash = root + QStringLiteral("/Trash");
    for (const QString& current : {trash, trash + QStringLiteral("/Inner"), QString()})
    {
        {
            const CurrentFolder atRoot(root);
            auto trashCan = std::make_unique<SetApi::SetTrashCan>(QStringLiteral("Trash"), QString(), true, false);
            ASSERT_TRUE(trashCan->isValid());
            ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/Inner")));
            std::optional<CurrentFolder> inside;
            if (!current.isEmpty())
                inside.emplace(current);
            trashCan.reset();
        }
        // Only a trash folder that holds no current folder is removed with its trash can.
        EXPECT_EQ(QFileInfo(trash).isDir(), !current.isEmpty()) << current.toStdString();
        QDir(trash).removeRecursively();
    }
}

// ---------------------------------------------------------------------------------------
// Links

struct SetKind
{
    const char* name;
    //! Makes the set at the path.
    std::function<void(const QString& path)> make;
    bool stream = false;
};

std::vector<SetKind> setKinds()
{
    return {
        {"native", [](const QString& path) { makeNativeSet(path); }},
        {"multi",
         [](const QString& path) {
             SetApi::MultiSet::Create(path, QFileInfo(path).fileName(), SetApi::I_Set::SET_TYPE_IMAGE)->Close();
         }},
        {"linked range",
         [](const QString& path) {
             const QString linked = makeNativeSet(QFileInfo(path).absolutePath() + QStringLiteral("/Frames"));
             SetApi::LinkedRangedSet::create(path, QFileInfo(path).fileName(),
                                             C_SetFactory::Instance().Open(linked, false), RTE::IndexRange(0, 0, 1));
         }},
        {"xy plot", [](const QString& path) { SetApi::XYPlotSet::Create(path, QFileInfo(path).fileName())->Close(); }},
        {"stream", [](const QString& path) { StreamSetFixture::write(StreamSetFixture::Spec{}, path); }, true},
        {"stream cut short",
         [](const QString& path) {
             // The second camera one image behind, as a killed recording leaves it: a
             // repair cuts the first camera's tables and rewrites the index.
             StreamSetFixture::Spec spec;
             spec.imageCount = 3;
             spec.cameras = {StreamSetFixture::Camera{}, StreamSetFixture::Camera{}};
             spec.cameras[1].imageCount = 2;
             StreamSetFixture::write(spec, path);
         },
         true},
    };
}

struct LinkOperation
{
    const char* name;
    //! Runs the operation on the set at the path; whether it reports success.
    std::function<bool(const QString& set)> run;
    bool streamOnly = false;
};

std::vector<LinkOperation> linkOperations()
{
    C_SetFactory& factory = C_SetFactory::Instance();
    return {
        {"open", [&](const QString& set) { return factory.Open(set, false)->IsOpen(); }},
        {"rename", [&](const QString& set) { return factory.Rename(set, QStringLiteral("Renamed")); }},
        {"move",
         [&](const QString& set) {
             return factory.Move(set, QFileInfo(set).absolutePath() + QStringLiteral("/Moved"), true);
         }},
        {"copy",
         [&](const QString& set) {
             return factory.Copy(set, QFileInfo(set).absolutePath() + QStringLiteral("/Copy"), true, false);
         }},
        {"remove", [&](const QString& set) { return factory.Remove(set); }},
        {"list copy",
         [&](const QString& set) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const QString folder = QFileInfo(set).absolutePath() + QStringLiteral("/Dst");
             return QDir().mkpath(folder) && factory.Copy(QList<QString>{set}, folder, control, feedback, false).first;
         }},
        {"repair",
         [&](const QString& set) {
             StreamSetTest::ScriptedDialog dialog;
             const int code = SetApi::RepairCorruptStreamSet(factory.Open(set, false), dialog);
             return code == 0 || code == 1;
         },
         true},
        {"convert",
         [](const QString& set) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             std::exception_ptr error;
             SetApi::ConvertStreamSetToNativeSet(set, SetApi::CompressionOptions{}, control, feedback, error);
             return !error;
         },
         true},
    };
}

//! A checksum of every file below the folder by its path: what a link points at must
//! keep its bytes.
std::map<QString, QByteArray> checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    for (const auto& [name, bytes] : folderTree(folder))
        sums[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return sums;
}

//! "Set.set" and, for each file ending, the first file of a new set of the kind directly in
//! its folder, as paths relative to the folder around the set.
std::vector<QString> linkedFiles(const SetKind& kind)
{
    const QString set = TestSupport::makeTempFolder() + QStringLiteral("/Set");
    kind.make(set);
    C_SetFactory::Instance().RemoveFromCacheInternal(set, true);
    std::vector<QString> files = {QStringLiteral("Set.set")};
    QStringList endings;
    for (const QFileInfo& entry : QDir(set).entryInfoList(QDir::Files, QDir::Name))
    {
        const QString ending = entry.fileName().mid(entry.fileName().lastIndexOf(QLatin1Char('.')));
        const bool index = entry.absoluteFilePath() == SetApi::getStreamSetConfigurationName(set);
        if (endings.contains(ending) && !index)
            continue;
        endings << ending;
        files.push_back(QStringLiteral("Set/") + entry.fileName());
    }
    return files;
}

class SetFileLinks : public testing::TestWithParam<std::size_t>
{
};

TEST_P(SetFileLinks, OperationsLeaveWhatALinkPointsAt)
{
    {
        const SetKind kind = setKinds()[GetParam()];
        for (const LinkOperation& operation : linkOperations())
        {
            if (operation.streamOnly && !kind.stream)
                continue;
            // The set file, or one file of each kind in the set folder (an index, a sub-set
            // list, frame data, an attribute stream, scales, ...), lies in another folder;
            // the set holds a link to it.
            for (const QString& file : linkedFiles(kind))
            {
                const std::string label = std::string(kind.name) + ", " + operation.name + ", " + file.toStdString();
                const QString root = TestSupport::makeTempFolder();
                const QString project = root + QStringLiteral("/Project");
                const QString outside = root + QStringLiteral("/Outside");
                ASSERT_TRUE(QDir().mkpath(project) && QDir().mkpath(outside));
                const QString set = project + QStringLiteral("/Set");
                kind.make(set);
                const QString inProject = project + QLatin1Char('/') + file;
                const QString target = outside + QLatin1Char('/') + QFileInfo(file).fileName();
                ASSERT_TRUE(QFile::rename(inProject, target)) << label;
                ASSERT_TRUE(QFile::link(target, inProject)) << label;
                C_SetFactory::Instance().RemoveFromCacheInternal(set, true);
                const auto outsideBefore = checksums(outside);

                EXPECT_TRUE(operation.run(set)) << label;
                C_SetFactory::Instance().RemoveFromCacheInternal(set, true);

                EXPECT_EQ(checksums(outside), outsideBefore) << label;
                // What the project holds is links or files of its own, never a link that
                // was written through.
                const Tree after = folderTree(project);
                for (const auto& entry : after)
                {
                    if (entry.first.contains(QStringLiteral(" -> ")))
                    {
                        EXPECT_TRUE(entry.first.endsWith(target)) << label << ": " << entry.first.toStdString();
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySetKind, SetFileLinks, testing::Range(std::size_t(0), setKinds().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = setKinds()[info.param].name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---------------------------------------------------------------------------------------
// FIFOs

//! Replaces the file by a FIFO that nobody writes to.
void makeFifo(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

bool isFifo(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

//! What a call gave: the text of the RTE exception it threw, else its own description of
//! its result.
using Outcome = QString;

//! Runs the call on another thread. A call that still runs after a few seconds waits on
//! the FIFO: its other end is opened and closed, which lets the call go on, and the case
//! fails. Nothing is left waiting when the test ends.
std::optional<Outcome> withoutWaiting(const QString& fifo, const std::function<Outcome()>& call)
{
    std::future<Outcome> result = std::async(std::launch::async, [&call]() -> Outcome {
        try
        {
            return call();
        }
        catch (const RTE::Exception& error)
        {
            return error.message();
        }
    });
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return result.get();
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    result.get();
    return std::nullopt;
}

Outcome yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

TEST(SetFileFifos, EveryReaderRefusesWithoutWaiting)
{
    struct Row
    {
        const char* name;
        //! The file that becomes a FIFO, relative to the folder around the set "Set" ("{index}"
        //! for the stream set's index file).
        QString file;
        std::function<Outcome(const QString& set)> call;
        //! "{file}" stands for the FIFO's path, "{set}" for the set's; "{missing}" for what
        //! the call gives when there is no file under the name.
        QString expected;
        //! False where the call removes the set folder with what it holds (a conversion).
        bool fifoStays = true;
    };
    C_SetFactory& factory = C_SetFactory::Instance();
    const std::vector<Row> rows = {
        {"stream-set index", QStringLiteral("{index}"),
         [](const QString& set) {
             SetApi::StreamSetIndex::load(SetApi::getStreamSetConfigurationName(set));
             return QStringLiteral("loaded");
         },
         QStringLiteral("Error opening file '{file}'")},
        {"open a stream set by its index", QStringLiteral("{index}"),
         [&](const QString& set) { return yesNo(factory.Open(set, false)->IsOpen()); }, QStringLiteral("{missing}")},
        {"convert a stream set by its index", QStringLiteral("{index}"),
         [](const QString& set) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             std::exception_ptr error;
             SetApi::ConvertStreamSetToNativeSet(set, SetApi::CompressionOptions{}, control, feedback, error);
             return yesNo(!error);
         },
         QStringLiteral("{missing}"), false},
        {"copy the set file without its identifier", QStringLiteral("Set.set"),
         [](const QString& set) {
             return yesNo(SetApi::CopySetFileWithoutSetIdentifier(QFileInfo(set + SetEnding),
                                                                  QFileInfo(set + QStringLiteral("Copy.set"))));
         },
         QStringLiteral("sourceSetFile is not a file. Make sure you have created the QFileInfo object from the set "
                        "file path with the extension!")},
        {"shorten", QStringLiteral("LongSetName.set"),
         [](const QString& set) {
             const std::optional<QString> result =
                 SetApi::SetNameShortening::shorten(QFileInfo(set).absolutePath(), QStringLiteral("LongSetName"));
             return result ? *result : QStringLiteral("failed");
         },
         QStringLiteral("failed")},
        {"set copier", QStringLiteral("Set/B00001.im7"),
         [](const QString& set) {
             SetApi::SetCopier copier(nullptr);
             return yesNo(copier.CopySet(set, set + QStringLiteral("Copy")));
         },
         QStringLiteral("true")},
        {"trash-can side file", QStringLiteral("Trash/Set.originalSetName"),
         [](const QString& set) {
             return SetApi::SetTrashCan::getOriginalSetName(QFileInfo(set).absolutePath() +
                                                            QStringLiteral("/Trash/Set"));
         },
         QString()},
        {"hypersampling time stamps",
         QStringLiteral("Set/") + QLatin1String(RTE::CycleTimestampsFormat::Legacy::fileName),
         [](const QString& set) { return yesNo(SetApi::HypersamplingTimestamps().load(set)); },
         QStringLiteral("false")},
        {"older hypersampling time stamps",
         QStringLiteral("Set/") + QLatin1String(RTE::CycleTimestampsFormat::OldLegacy::fileName),
         [](const QString& set) { return yesNo(SetApi::HypersamplingTimestamps().load(set)); },
         QStringLiteral("false")},
        // Side files of frame transformers, named by the transformer's prefix "Set/T".
        {"transformer configuration", QStringLiteral("Set/T-config.xml"),
         [](const QString& set) {
             DataObjects::TransformerConfiguration::load(set + QStringLiteral("/T-config.xml"));
             return QStringLiteral("loaded");
         },
         QStringLiteral("Error opening file '{file}'")},
        {"dark image", QStringLiteral("Set/T-dark.im7"),
         [](const QString& set) {
             DataObjects::DarkImageSubtraction().load(set + QStringLiteral("/T"));
             return QStringLiteral("loaded");
         },
         QStringLiteral("Error reading from file '{file}'")},
        {"intensity correction", QStringLiteral("Set/T-scmos-2.dat"),
         [](const QString& set) {
             DataObjects::ScmosBlinkerCorrection().load(set + QStringLiteral("/T"));
             return QStringLiteral("loaded");
         },
         QStringLiteral("Error reading from file '{file}'")},
        {"offset settings", QStringLiteral("Set/T-offset.xml"),
         [](const QString& set) {
             DataObjects::AddOffset().load(set + QStringLiteral("/T"));
             return QStringLiteral("loaded");
         },
         QStringLiteral("Offset configuration file has wrong class name.")},
    };
    // The folder around a stream set "Set", a native set and a trash folder; the file of
    // the set that the row names, and that set's path.
    const auto prepare = [&](const Row& row) {
        const QString root = TestSupport::makeTempFolder();
        const QString set = root + QStringLiteral("/Set");
        StreamSetFixture::write(StreamSetFixture::Spec{}, set);
        makeNativeSet(root + QStringLiteral("/LongSetName"));
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/Trash")));
        const QString file = row.file == QLatin1String("{index}") ? SetApi::getStreamSetConfigurationName(set)
                                                                  : root + QLatin1Char('/') + row.file;
        QFile::remove(file);
        factory.RemoveFromCacheInternal(set, true);
        return std::make_pair(file, set);
    };
    for (const Row& row : rows)
    {
        QString expected = row.expected;
        if (expected == QLatin1String("{missing}"))
        {
            const auto [file, set] = prepare(row);
            expected = row.call(set);
            factory.RemoveFromCacheInternal(set, true);
        }
        const auto [file, set] = prepare(row);
        makeFifo(file);

        const std::optional<Outcome> outcome = withoutWaiting(file, [&, set = set] { return row.call(set); });
        ASSERT_TRUE(outcome.has_value()) << row.name << ": waited on the FIFO";
        expected.replace(QStringLiteral("{file}"), file).replace(QStringLiteral("{set}"), set);
        EXPECT_EQ(*outcome, expected) << row.name;
        EXPECT_EQ(isFifo(file), row.fifoStays) << row.name;
        factory.RemoveFromCacheInternal(set, true);
    }
}
} // namespace
