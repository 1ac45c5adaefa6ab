// Writes that meet a full disk: the multi set's sub-set list and ".set" file, the
// particle-field set's ".set" file, cine metadata written to a device and the creation of
// an XY-plot set. Every failure reaches the caller, and what is stored afterwards is what was
// there before or nothing at all.

#include "FolderTree.h"
#include "StoredMultiSetSupport.h"

#include "Core/Common/ThrownMessage.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/ReaderWriter/CineMetaData.h"
#include "Core/Sets/SubSetParameter.h"
#include "Core/Sets/XYPlotSet.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <filesystem>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using MultiSetTests::readFile;
using MultiSetTests::treeOf;
using MultiSetTests::writeFile;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::FileSizeLimit;
using TestSupport::thrownMessage;

//! The message of a thrown exception as text for comparisons; "<none>" when nothing was thrown.
std::string said(const std::optional<QString>& message)
{
    return message ? message->toStdString() : std::string("<none>");
}

std::string said(const QString& message)
{
    return message.toStdString();
}

//! Every entry below the folder, folders included, by path relative to it.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

//! Limits from 0 to beyond `size`, in steps and around it: every row below `size` fails.
std::vector<qint64> limitsAround(qint64 size)
{
    std::vector<qint64> limits;
    for (qint64 limit = 0; limit < size; limit += 97)
        limits.push_back(limit);
    for (qint64 limit : {size - 1, size, size + 1, size + 500})
    {
        if (limit >= 0)
            limits.push_back(limit);
    }
    return limits;
}

// ---------------------------------------------------------------------------------------
// Multi set

//! A multi set Loop with the listed sub sets A and B (two buffers each) and the native set C
//! (two buffers) inside it, not listed yet: a copy of one made once.
struct Loop
{
    Loop()
    {
        static const std::map<QString, QByteArray> made = [] {
            const QString root = TestSupport::makeTempFolder();
            const QString path = root + "/Loop";
            {
                const auto multiSet = MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
                MultiSetTests::addNativeSubSet(*multiSet, "A", 2, 1);
                MultiSetTests::addNativeSubSet(*multiSet, "B", 2, 3);
                multiSet->Close();
            }
            MultiSetTests::writeNativeSet(path + "/C", 2, 5);
            return treeOf(root);
        }();
        for (const auto& [file, bytes] : made)
            writeFile(root + "/" + file, bytes);
    }

    QString list() const { return path + "/" + SetApi::Private::SubSetParameter::FileName; }

    //! Sub-set names and buffer count of the multi set as it is stored.
    std::pair<std::vector<QString>, unsigned int> stored() const
    {
        const auto opened = MultiSet::Open(path);
        std::pair<std::vector<QString>, unsigned int> result{opened->getSubSetList(), 0};
        for (unsigned int k = 0; k < opened->GetSubSetCount(); ++k)
            result.second += opened->GetSubSetAt(k)->getSize();
        return result;
    }

    QString root = TestSupport::makeTempFolder();
    QString path = root + "/Loop";
};

TEST(SetWriteFailures, AppendSubSetAndCloseReportAListTheyCouldNotSave)
{
    // The size of the list that holds C as well.
    qint64 listSize = 0;
    {
        const Loop reference;
        const auto multiSet = MultiSet::Open(reference.path);
        multiSet->AppendSubSet("C", {});
        multiSet->Close();
        listSize = QFileInfo(reference.list()).size();
        ASSERT_EQ(reference.stored().second, 6u);
    }
    ASSERT_GT(listSize, 0);

    for (const qint64 limit : {qint64(0), listSize / 2, listSize - 1, listSize, listSize + 1})
    {
        // Close meets the same full disk, or one that has room again.
        for (const bool roomAtClose : {false, true})
        {
            const std::string what = "limit " + std::to_string(limit) + (roomAtClose ? ", room at Close" : "");
            const Loop loop;
            const std::map<QString, QByteArray> before = treeOf(loop.root);
            const QString saveFailed = QStringLiteral("Saving parameter file '%1' failed.").arg(loop.list());
            const bool appendFails = limit < listSize;
            const bool closeFails = appendFails && !roomAtClose;

            const auto multiSet = MultiSet::Open(loop.path);
            std::optional<QString> appendMessage;
            std::optional<QString> closeMessage;
            {
                std::optional<FileSizeLimit> limited;
                limited.emplace(static_cast<rlim_t>(limit));
                ASSERT_TRUE(limited->active());
                appendMessage = thrownMessage<RTE::Exception>([&] { multiSet->AppendSubSet("C", {}); });
                if (roomAtClose)
                    limited.reset();
                closeMessage = thrownMessage<RTE::Exception>([&] { multiSet->Close(); });
            }
            EXPECT_EQ(said(appendMessage), appendFails ? said(saveFailed) : "<none>") << what;
            EXPECT_EQ(said(closeMessage), closeFails ? said(saveFailed) : "<none>") << what;
            EXPECT_FALSE(multiSet->IsOpen()) << what;

            if (closeFails)
            {
                EXPECT_EQ(treeOf(loop.root), before) << what << ": the old list stays, byte for byte";
                EXPECT_EQ(loop.stored(), std::make_pair(std::vector<QString>{"A", "B"}, 4u)) << what;
            }
            else
            {
                EXPECT_EQ(loop.stored(), std::make_pair(std::vector<QString>{"A", "B", "C"}, 6u)) << what;
            }
        }
    }
}

TEST(SetWriteFailures, ProcessingRangeReportsASetFileItCouldNotWrite)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Result";
    const auto multiSet = MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
    const QByteArray before = readFile(path + ".set");
    ASSERT_FALSE(before.isEmpty());
    // The new keys make a file of about the old size: limits well below it.
    for (const qint64 limit : {qint64(0), before.size() / 2})
    {
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::FileIOError>([&] {
                multiSet->SetProcessingRange(RTE::IndexRange(0, 9, 1), RTE::IndexRange(0, 2, 1), Processing::Vertical);
            });
        }
        EXPECT_EQ(said(message), said(QStringLiteral("Could not write the set file '%1.set'").arg(path))) << limit;
        EXPECT_EQ(readFile(path + ".set"), before) << limit;
        EXPECT_EQ(entriesBelow(root), QStringList({"Result", "Result.set", "Result/RecLoopData.xml"})) << limit;
    }
    // With room the keys arrive.
    multiSet->SetProcessingRange(RTE::IndexRange(0, 9, 1), RTE::IndexRange(0, 2, 1), Processing::Vertical);
    EXPECT_TRUE(readFile(path + ".set").contains("SetDirection = \"Vertical\";\n"));
}

// ---------------------------------------------------------------------------------------
// Particle-field set

//! The size of the ".set" file that creating a set at the path writes with room; what the
//! create made below `root` is removed again. The file names the set's path, so it is
//! measured at the very path the case uses.
template <typename Create>
qint64 setFileSizeWithRoom(const QString& root, const QString& path, Create&& create)
{
    create();
    const qint64 size = QFileInfo(path + ".set").size();
    for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    {
        const QFileInfo info(root + "/" + entry);
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    return size;
}

TEST(SetWriteFailures, ParticleFieldSetCreateAndSourceMappingReportASetFileTheyCouldNotWrite)
{
    const QString root = TestSupport::makeTempFolder();
    // Folders that do not exist yet are made by the create, and removed with it.
    const QString path = root + "/runs/today/P";
    const qint64 setFileSize =
        setFileSizeWithRoom(root, path, [&] { SetApi::C_ParticleFieldSet::Create(path, QStringLiteral("Particles")); });
    ASSERT_GT(setFileSize, 0);

    for (const qint64 limit : limitsAround(setFileSize))
    {
        const std::string what = "limit " + std::to_string(limit);
        ASSERT_EQ(entriesBelow(root), QStringList()) << what;
        std::unique_ptr<SetApi::C_ParticleFieldSet> set;
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::FileIOError>(
                [&] { set = SetApi::C_ParticleFieldSet::Create(path, QStringLiteral("Particles")); });
        }
        if (limit < setFileSize)
        {
            EXPECT_EQ(said(message), said(QStringLiteral("Could not write the set file '%1.set'").arg(path))) << what;
            EXPECT_FALSE(set) << what;
            EXPECT_EQ(entriesBelow(root), QStringList()) << what << ": nothing of the set is left";
            continue;
        }
        ASSERT_EQ(said(message), "<none>") << what;
        ASSERT_TRUE(set) << what;
        EXPECT_EQ(entriesBelow(root), QStringList({"runs", "runs/today", "runs/today/P", "runs/today/P.set"})) << what;

        // The source mapping rewrites the ".set" file; the old one stays when it cannot.
        const QByteArray before = readFile(path + ".set");
        for (const qint64 mappingLimit : {qint64(0), before.size() / 2})
        {
            {
                const FileSizeLimit limited(static_cast<rlim_t>(mappingLimit));
                ASSERT_TRUE(limited.active());
                message = thrownMessage<RTE::FileIOError>([&] { set->SetSourceMapping(3, 2, 40); });
            }
            EXPECT_EQ(said(message), said(QStringLiteral("Could not write the set file '%1.set'").arg(path))) << what;
            EXPECT_EQ(readFile(path + ".set"), before) << what;
        }
        set->SetSourceMapping(3, 2, 40);
        EXPECT_TRUE(readFile(path + ".set").contains("SetEnd = 40;\n")) << what;
        set.reset();
        QDir(root + "/runs").removeRecursively();
    }
}

// ---------------------------------------------------------------------------------------
// Cine metadata

SetApi::CineMetaData sampleMetaData()
{
    SetApi::CineMetaData data;
    data.frameCount = 3;
    data.rawDataPath = QStringLiteral("../cine");
    for (int k = 0; k < 40; ++k)
        data.imageIndexList.append(3 * k + 7);
    return data;
}

TEST(SetWriteFailures, CineMetaDataOnAFileDeviceReportsAWriteItCouldNotFinishAndLeavesNoFile)
{
    const SetApi::CineMetaData data = sampleMetaData();
    QBuffer buffer;
    data.store(buffer);
    const QByteArray expected = buffer.data();
    ASSERT_GT(expected.size(), 200);

    for (const qint64 limit : limitsAround(expected.size()))
    {
        const std::string what = "limit " + std::to_string(limit);
        const QString folder = TestSupport::makeTempFolder();
        const QString path = folder + "/Frame.xml";
        writeFile(path, "old metadata");
        QFile file(path);
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::Exception>([&] { data.store(file); });
        }
        EXPECT_FALSE(file.isOpen()) << what;
        if (limit < expected.size())
        {
            // The reason is the system's, as the file device reports it.
            ASSERT_TRUE(message) << what;
            EXPECT_TRUE(message->startsWith("Error writing metadata for cine file: ")) << what << " " << said(message);
            EXPECT_EQ(entriesBelow(folder), QStringList()) << what << ": no cut metadata file is left";
            continue;
        }
        EXPECT_EQ(said(message), "<none>") << what;
        EXPECT_EQ(readFile(path), expected) << what;
        SetApi::CineMetaData loaded;
        loaded.load(path);
        EXPECT_EQ(loaded.imageIndexList, data.imageIndexList) << what;
        EXPECT_EQ(loaded.rawDataPath, data.rawDataPath) << what;
        EXPECT_EQ(loaded.frameCount, data.frameCount) << what;
    }
}

TEST(SetWriteFailures, CineMetaDataOnASaveFileKeepsTheOldFileWhenItCannotBeReplaced)
{
    const SetApi::CineMetaData data = sampleMetaData();
    QBuffer buffer;
    data.store(buffer);
    const QByteArray expected = buffer.data();

    for (const qint64 limit : {qint64(0), expected.size() / 2, expected.size() - 1, expected.size()})
    {
        const std::string what = "limit " + std::to_string(limit);
        const QString folder = TestSupport::makeTempFolder();
        const QString path = folder + "/Frame.xml";
        writeFile(path, "old metadata");
        QSaveFile file(path);
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::Exception>([&] { data.store(file); });
        }
        const bool fails = limit < expected.size();
        EXPECT_EQ(message.has_value(), fails) << what;
        if (message)
        {
            EXPECT_TRUE(message->startsWith("Error writing metadata for cine file: "))
                << what << " " << message->toStdString();
        }
        EXPECT_EQ(readFile(path), fails ? QByteArray("old metadata") : expected) << what;
        EXPECT_EQ(entriesBelow(folder), QStringList({"Frame.xml"})) << what;
    }
}

// ---------------------------------------------------------------------------------------
// XY-plot set

TEST(SetWriteFailures, AFailedXYPlotSetCreateRemovesWhatItMade)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/runs/Plots";
    const qint64 setFileSize =
        setFileSizeWithRoom(root, path, [&] { SetApi::XYPlotSet::Create(path, QStringLiteral("Title"))->Close(); });
    ASSERT_GT(setFileSize, 24) << "the data file's header fits wherever the \".set\" file does";

    for (const qint64 limit : limitsAround(setFileSize))
    {
        const std::string what = "limit " + std::to_string(limit);
        ASSERT_EQ(entriesBelow(root), QStringList()) << what;
        std::unique_ptr<SetApi::XYPlotSet> set;
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::VerificationFailed>(
                [&] { set = SetApi::XYPlotSet::Create(path, QStringLiteral("Title")); });
        }
        if (limit < setFileSize)
        {
            EXPECT_EQ(said(message), said(QStringLiteral("Can't write set file ") + path + ".set")) << what;
            EXPECT_FALSE(set) << what;
            EXPECT_EQ(entriesBelow(root), QStringList()) << what << ": nothing of the set is left";
            EXPECT_FALSE(SetApi::C_SetFactory::Instance().Open(path, false)->IsOpen()) << what;
            continue;
        }
        ASSERT_EQ(said(message), "<none>") << what;
        set->Close();
        EXPECT_EQ(entriesBelow(root), QStringList({"runs", "runs/Plots", "runs/Plots.set", "runs/Plots/data.xyplot"}))
            << what;
        EXPECT_EQ(SetApi::XYPlotSet::Open(path)->getSize(), 0u) << what;
        set.reset();
        QDir(root + "/runs").removeRecursively();
    }
}

TEST(SetWriteFailures, AnXYPlotSetCreateThatCannotOpenItsDataFileKeepsOnlyWhatWasThere)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Plots";
    // The folder is an XY plot set already (a create into a user's plain folder that holds
    // entries is refused before it writes); a folder stands where the data file goes, beside
    // a file of the user's.
    SetApi::XYPlotSet::Create(path, QString())->Close();
    SetApi::C_SetFactory::Instance().ClearCache();
    QFile::remove(path + "/data.xyplot");
    ASSERT_TRUE(QDir().mkpath(path + "/data.xyplot"));
    writeFile(path + "/notes.txt", "kept");
    const SetTest::Tree before = SetTest::folderTree(root);
    EXPECT_EQ(said(thrownMessage<RTE::VerificationFailed>([&] { SetApi::XYPlotSet::Create(path, QString()); })),
              said(QStringLiteral("Can't open file '%1/data.xyplot' for writing").arg(path)));
    EXPECT_EQ(SetTest::folderTree(root), before);
    EXPECT_TRUE(entriesBelow(root).contains("Plots/data.xyplot"));
    EXPECT_EQ(readFile(path + "/notes.txt"), "kept");
}

// ---------------------------------------------------------------------------------------
// Creates of every set type: one way to fail

//! The size of the largest file that creating a set at the path writes with room; what the
//! create made below `root` is removed again, except the entries listed in `keep`.
qint64 largestFileWithRoom(const QString& root, const QString& path, const std::function<void(const QString&)>& create,
                           const QStringList& keep)
{
    create(path);
    qint64 largest = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        largest = std::max(largest, QFileInfo(it.next()).size());
    for (const QString& entry : entriesBelow(root))
    {
        if (keep.contains(entry) || !QFileInfo::exists(root + "/" + entry))
            continue;
        const QFileInfo info(root + "/" + entry);
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    return largest;
}

TEST(SetWriteFailures, AFailedCreateReportsTheFileAndRemovesWhatItMadeOfEverySetType)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> create;
        QString message;
    };
    const Case cases[] = {
        {"native set",
         [](const QString& path) { SetApi::C_Set::Create(path, QStringLiteral("N"), I_Set::SET_TYPE_IMAGE); },
         QStringLiteral("Could not write the set file '%1.set'")},
        {"multi set", [](const QString& path) { MultiSet::Create(path, QStringLiteral("M"), I_Set::SET_TYPE_IMAGE); },
         QStringLiteral("Could not write the set file '%1.set'")},
        {"scatter-plot set",
         [](const QString& path) { SetApi::ScatterPlotSet::Create(path, QStringLiteral("S"), true)->Close(); },
         QStringLiteral("Can't write set file %1.set")},
    };
    for (const Case& c : cases)
    {
        // The set's parent folders are made by the create, or are a user's folder with a file
        // that stays.
        for (const bool userFolder : {false, true})
        {
            const QString root = TestSupport::makeTempFolder();
            const QString path = root + (userFolder ? "/mine/Set" : "/runs/today/Set");
            QStringList kept;
            if (userFolder)
            {
                writeFile(root + "/mine/notes.txt", "kept");
                kept = QStringList({"mine", "mine/notes.txt"});
            }
            const qint64 largest = largestFileWithRoom(root, path, c.create, kept);
            ASSERT_GT(largest, 0) << c.what;
            // A create may also write a file it does not keep (the journal of its move into
            // place, whose size varies with the identities it records): under a limit at or a
            // little above the largest kept file it either succeeds or fails cleanly; under a
            // limit far above it, it succeeds.
            std::vector<qint64> limits = limitsAround(largest);
            limits.push_back(largest + 4096);
            for (const qint64 limit : limits)
            {
                const std::string what = std::string(c.what) + (userFolder ? " in a user's folder" : "") + ", limit " +
                                         std::to_string(limit);
                ASSERT_EQ(entriesBelow(root), kept) << what;
                std::optional<QString> message;
                {
                    const FileSizeLimit limited(static_cast<rlim_t>(limit));
                    ASSERT_TRUE(limited.active());
                    message = thrownMessage<RTE::Exception>([&] { c.create(path); });
                }
                SetApi::C_SetFactory::Instance().ClearCache();
                if (limit < largest || (message && limit < largest + 4096))
                {
                    EXPECT_EQ(said(message), said(c.message.arg(path))) << what;
                    EXPECT_EQ(entriesBelow(root), kept) << what << ": nothing of the set is left";
                    EXPECT_FALSE(SetApi::C_SetFactory::Instance().Open(path, false)->IsOpen()) << what;
                    continue;
                }
                ASSERT_EQ(said(message), "<none>") << what;
                EXPECT_TRUE(SetApi::C_SetFactory::Instance().Open(path, false)->IsOpen()) << what;
                largestFileWithRoom(
                    root, path, [](const QString&) {}, kept);
            }
            if (userFolder)
            {
                EXPECT_EQ(readFile(root + "/mine/notes.txt"), "kept") << c.what;
            }
        }
    }
}

TEST(SetWriteFailures, MultiSetSourceNameReportsASetFileItCouldNotWrite)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Result";
    const QString source = root + "/Source";
    ASSERT_TRUE(QDir().mkpath(source));
    const auto multiSet = MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
    const QByteArray before = readFile(path + ".set");
    ASSERT_FALSE(before.isEmpty());
    for (const qint64 limit : {qint64(0), before.size() / 2})
    {
        std::optional<QString> message;
        {
            const FileSizeLimit limited(static_cast<rlim_t>(limit));
            ASSERT_TRUE(limited.active());
            message = thrownMessage<RTE::FileIOError>([&] { multiSet->SetSourceName(source); });
        }
        EXPECT_EQ(said(message), said(QStringLiteral("Could not write the set file '%1.set'").arg(path))) << limit;
        EXPECT_EQ(readFile(path + ".set"), before) << limit;
        // The set keeps the source its file names.
        EXPECT_EQ(multiSet->GetSourceSet(), root) << limit;
    }
    multiSet->SetSourceName(source);
    EXPECT_EQ(multiSet->GetSourceSet(), source);
    EXPECT_EQ(MultiSet::Open(path)->GetSourceSet(), source);
}

TEST(SetWriteFailures, AConversionWhoseTargetCannotTakeItsSourceNameReportsIt)
{
    // The source name makes each target's ".set" file larger than the limit that its create
    // still fits into.
    const Loop loop;
    const QString out = loop.root + "/Out";
    ASSERT_TRUE(QDir().mkpath(out));
    // Long enough that the buffer files and a ".set" file without it fit under the limit.
    const QString sourceName = loop.root + "/" + QString(20000, QLatin1Char('s'));
    const auto multiSet = MultiSet::Open(loop.path);
    qint64 created = 0;
    {
        const auto probe = SetApi::C_Set::Create(loop.root + "/probe", QString(), I_Set::SET_TYPE_IMAGE);
        created = QFileInfo(loop.root + "/probe.set").size();
    }
    ASSERT_GT(created, 0);
    qint64 largestBuffer = 0;
    for (const QString& entry : entriesBelow(loop.path))
        if (entry.endsWith(".im7"))
            largestBuffer = std::max(largestBuffer, QFileInfo(loop.path + "/" + entry).size());
    ASSERT_GT(largestBuffer, 0);
    const qint64 limit = std::max(created, largestBuffer) + 2000;
    ASSERT_LT(limit, created + sourceName.size());
    std::optional<QString> message;
    {
        const FileSizeLimit limited(static_cast<rlim_t>(limit));
        ASSERT_TRUE(limited.active());
        message = thrownMessage<RTE::FileIOError>([&] {
            SetApi::ConvertMultiSetToSingleSets(*multiSet, sourceName, out + "/Run", QString(), I_Set::SET_TYPE_IMAGE);
        });
    }
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith("Could not write the set file '" + out + "/")) << said(message);
    EXPECT_TRUE(message->endsWith(".set'")) << said(message);
}

TEST(SetWriteFailures, ACreateOverAnExistingFolderThatCannotWriteItsSetFileLeavesTheFolderAsItWas)
{
    // A create over an existing folder clears its data files for the new set. When the
    // ".set" file cannot be written the create fails, and the folder (a set of the same
    // kind, a user's folder, or one reached through a link) keeps every file.
    struct Kind
    {
        const char* what;
        std::function<void(const QString&)> create;
    };
    const Kind kinds[] = {
        {"native set",
         [](const QString& path) { SetApi::C_Set::Create(path, QStringLiteral("N"), I_Set::SET_TYPE_IMAGE); }},
        {"generic set",
         [](const QString& path) {
             SetApi::GenericSet set;
             set.CreateSet(path, QStringLiteral("G"), QStringLiteral("GenericProbe"));
         }},
    };
    struct There
    {
        const char* what;
        std::function<void(const QString& root, const QString& path)> make;
        bool refused; // a user's folder: the create is refused at its door
    };
    // A user's plain folder that holds entries (also one reached through a link) is no
    // place for a create at all: it is refused with EEXIST before the set file is tried.
    const There cases[] = {
        {"a native set", [](const QString&, const QString& path) { MultiSetTests::writeNativeSet(path, 2, 7); }, false},
        {"a native set holding a user's files",
         [](const QString&, const QString& path) {
             MultiSetTests::writeNativeSet(path, 2, 7);
             writeFile(path + "/data.csv", "1,2,3\n");
             writeFile(path + "/report.pdf", "%PDF-1.4 report");
         },
         false},
        {"a user's folder",
         [](const QString&, const QString& path) {
             writeFile(path + "/data.csv", "1,2,3\n");
             writeFile(path + "/report.pdf", "%PDF-1.4 report");
         },
         true},
        {"a link to a user's folder",
         [](const QString& root, const QString& path) {
             writeFile(root + "/outside/User/keep.txt", "user bytes");
             std::filesystem::create_symlink("outside/User", QFile::encodeName(path).toStdString());
         },
         true},
    };
    for (const Kind& kind : kinds)
    {
        for (const There& there : cases)
        {
            const std::string what = std::string(kind.what) + " over " + there.what;
            const QString root = TestSupport::makeTempFolder();
            const QString path = root + "/S";
            there.make(root, path);
            SetApi::C_SetFactory::Instance().ClearCache();
            const SetTest::Tree before = SetTest::folderTree(root);
            std::optional<QString> message;
            int refusal = 0;
            {
                const FileSizeLimit limited(0);
                ASSERT_TRUE(limited.active()) << what;
                try
                {
                    kind.create(path);
                }
                catch (const RTE::SystemFileWriteError& error)
                {
                    message = error.message();
                    refusal = error.systemError();
                }
                catch (const RTE::Exception& error)
                {
                    message = error.message();
                }
            }
            SetApi::C_SetFactory::Instance().ClearCache();
            if (there.refused)
            {
                EXPECT_EQ(refusal, EEXIST) << what;
                ASSERT_TRUE(message) << what;
                EXPECT_TRUE(message->startsWith(QStringLiteral("set can't be created: the folder ")) &&
                            message->contains(QStringLiteral(" is not a set and holds other files (")))
                    << what << ": " << said(message);
            }
            else
            {
                EXPECT_EQ(said(message), said(QStringLiteral("Could not write the set file '%1.set'").arg(path)))
                    << what;
            }
            EXPECT_EQ(SetTest::folderTree(root), before) << what;
        }
    }
}
} // namespace
