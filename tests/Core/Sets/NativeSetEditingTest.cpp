// Removing, renumbering and copying the buffer files of native sets: which files a
// removal deletes and how the ones behind it are renamed, the refusals that delete
// nothing, copies between sets in the three modes of carrying a parameter value, copies
// that fail without losing the file they would replace, and the caches of buffer 0.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using SetApi::C_Set;
using SetApi::CopyParameterValueSpec;
using TestSupport::thrownMessage;

namespace
{
using Folder = std::map<QString, int>; // file name -> content id

// A file that cannot be opened gives an empty array. BufferFiles::write() refuses empty content,
// so in expectFolder() a missing file can never pass for a match.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! Every entry of the folder, hidden ones included.
std::vector<std::string> entries(const QString& folder)
{
    std::vector<std::string> names;
    // Sub folders are listed too, so that anything left behind by a removal or a copy shows up.
    // The result is sorted by name because expectFolder() compares it, in order, with names taken
    // from a std::map.
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

//! Buffer files whose content tells which one they are: a frame of a size of their own
//! (width 2 + id) and the text attribute "Id".
class BufferFiles
{
public:
    // Writes one buffer file and remembers its bytes under the id. The ASSERT macros leave only
    // this function, not the calling test, which goes on after a failure recorded here.
    void write(const QString& folder, const QString& name, int id)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        std::unique_ptr<BufferApi::I_Buffer> buffer =
            SampleBuffers::makeImages(BufferApi::DT_WORD, 2 + unsigned(id), 3, 1, 1, unsigned(id));
        BufferApi::C_BufferAttributes(buffer.get()).SetString("Id", QString::number(id));
        const QString path = folder + QLatin1Char('/') + name;
        BufferApi::ExportBuffer(buffer.get(), path, {});
        const QByteArray bytes = readAll(path);
        ASSERT_FALSE(bytes.isEmpty());
        // An id must stand for one content whatever file name, extension or folder it is written
        // to. The removal cases, for example, write id 2 as .im7 in one case and as .vc7 in the
        // next, and the record is kept between them.
        if (m_bytes.count(id) != 0)
        {
            ASSERT_EQ(m_bytes[id], bytes) << "one content per id";
        }
        m_bytes[id] = bytes;
    }

    void write(const QString& folder, const Folder& files)
    {
        for (const auto& [name, id] : files)
            write(folder, name, id);
    }

    //! The folder holds exactly these files with these contents.
    void expectFolder(const QString& folder, const Folder& expected) const
    {
        // Compares the names first and then the contents, so an extra file, a missing file and a
        // file holding the wrong buffer are each reported.
        std::vector<std::string> names;
        for (const auto& entry : expected)
            names.push_back(entry.first.toStdString());
        EXPECT_EQ(entries(folder), names);
        // The bytes are compared inside EXPECT_TRUE, which keeps whole files out of the failure
        // message. at() throws for an id that was never written, so a mistyped id cannot pass
        // unnoticed.
        for (const auto& [name, id] : expected)
            EXPECT_TRUE(readAll(folder + QLatin1Char('/') + name) == m_bytes.at(id))
                << name.toStdString() << " should hold buffer " << id;
    }

private:
    // The file content of each id, filled by write() and read by expectFolder().
    std::map<int, QByteArray> m_bytes;
};

//! The set's map as index -> file name, and what a fresh listing of the folder gives.
std::map<unsigned int, std::string> mapOf(const C_Set& set, unsigned int upTo = 12)
{
    std::map<unsigned int, std::string> map;
    // An empty name means that the index has no file, so gaps are simply left out of the result.
    // filenameFor() does not list the folder by itself: a set that was only constructed gives an
    // empty map until a call such as getSize() has filled it. Files at index `upTo` or above would
    // go unnoticed.
    for (unsigned int index = 0; index < upTo; ++index)
        if (const QString name = set.filenameFor(index); !name.isEmpty())
            map[index] = name.toStdString();
    return map;
}

std::map<unsigned int, std::string> indicesOf(const Folder& folder)
{
    std::map<unsigned int, std::string> map;
    // File numbers start at 1 and indices at 0: "B00002_a.im7" gives "00002", so number 2 and
    // index 1. The names must carry a number of at least 1, since 0 would wrap round.
    for (const auto& entry : folder)
        map[entry.first.mid(1, 5).toUInt() - 1] = entry.first.toStdString();
    return map;
}

//! Records the factory's notifications while alive.
class Notifications
{
public:
    Notifications()
    {
        SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
        // The factory is shared by all sets, so notifications about other sets are recorded as
        // well; the path in each entry tells which set was meant.
        m_stored = QObject::connect(&factory, &SetApi::C_SetFactory::SetStoredNewData,
                                    [this](const QString& path, int index) { stored.emplace_back(path, index); });
        m_changed = QObject::connect(&factory, &SetApi::C_SetFactory::SetDataOrSizeChanged,
                                     [this](const QString& path) { changed.push_back(path); });
    }
    // The connected lambdas hold `this` and the factory lives on, so without the disconnects a
    // later notification would write into a destroyed object.
    ~Notifications()
    {
        QObject::disconnect(m_stored);
        QObject::disconnect(m_changed);
    }
    // A copy would share the connections while the lambdas still filled the original, and
    // destroying the copy would cut the original off.
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Path and index of each SetStoredNewData, in the order in which they came.
    std::vector<std::pair<QString, int>> stored;
    std::vector<QString> changed;

private:
    QMetaObject::Connection m_stored;
    QMetaObject::Connection m_changed;
};

//! A file-based set of another kind: its one buffer is the given path.
class OneFile : public SetApi::I_FileBasedSet
{
public:
    explicit OneFile(QString path) : m_path(std::move(path)) {}
    // The index is ignored and the path is not checked, so a copy can be given a source path that
    // C_Set itself would not offer.
    QFileInfo GetFileInfoForIndex(unsigned int) const override { return QFileInfo(m_path); }
    // Does nothing, as the class serves only as the source of a copy.
    void CopyBufferFromSet(const I_FileBasedSet&, unsigned int, unsigned int, CopyParameterValueSpec) override {}

private:
    QString m_path;
};

class NativeSetEditing : public testing::Test
{
protected:
    // Several tests call this again for each case, so that the same folder names can be used below
    // a new root. m_files is not cleared, so contents recorded for earlier cases remain valid.
    void SetUp() override { m_root = TestSupport::makeTempFolder(); }

    //! A set folder below the test's folder, filled with the files.
    QString folder(const QString& name, const Folder& files = {})
    {
        const QString path = m_root + QLatin1Char('/') + name;
        // EXPECT and not ASSERT, because an ASSERT macro can only be used in a function that
        // returns void.
        EXPECT_TRUE(QDir().mkpath(path));
        m_files.write(path, files);
        return path;
    }

    QString m_root;
    BufferFiles m_files;
};

// The ids equal the file numbers, so after a renumbering the content still tells which file it
// was: B00001.im7 holding buffer 3 was B00003.im7 before.
const Folder Four = {{QStringLiteral("B00001.im7"), 1},
                     {QStringLiteral("B00002.im7"), 2},
                     {QStringLiteral("B00003.im7"), 3},
                     {QStringLiteral("B00004.im7"), 4}};
} // namespace

TEST_F(NativeSetEditing, RemovalsDeleteTheirFilesAndRenumberTheOnesBehind)
{
    // Folder contents before and after one removal. Comparing ids as well as names is what tells a
    // rename of the right file from one that merely leaves the right names.
    struct Case
    {
        const char* what;
        Folder before;
        std::function<void(C_Set&)> remove;
        Folder after;
    };
    // Title and extension travel with the content and only the number changes. Removing index 0
    // from numbers 1, 2 and 5_e turns 2 into 1 and 5_e into 2, since survivors are numbered
    // without gaps. A range may cover indices without a file: with numbers 1, 3, 6 and 7,
    // removeItemRange(1, 5) deletes 3 and 6 (indices 2 and 5), and 7 becomes 2.
    const Case cases[] = {
        {"an index in the middle: titles move with their files",
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002_a.im7"), 2}, {QStringLiteral("B00003_b.im7"), 3}},
         [](C_Set& set) { set.removeItem(1); },
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002_b.im7"), 3}}},
        {"the first index",
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.vc7"), 2}, {QStringLiteral("B00003.im7"), 3}},
         [](C_Set& set) { set.removeItem(0); },
         {{QStringLiteral("B00001.vc7"), 2}, {QStringLiteral("B00002.im7"), 3}}},
        {"the last index renames nothing",
         {{QStringLiteral("B00001_x.im7"), 1}, {QStringLiteral("B00002.im7"), 2}, {QStringLiteral("B00003.im7"), 3}},
         [](C_Set& set) { set.removeItem(2); },
         {{QStringLiteral("B00001_x.im7"), 1}, {QStringLiteral("B00002.im7"), 2}}},
        {"the only buffer", {{QStringLiteral("B00001.im7"), 1}}, [](C_Set& set) { set.removeItem(0); }, {}},
        {"a high index beyond a gap",
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00005.im7"), 5}},
         [](C_Set& set) { set.removeItem(4); },
         {{QStringLiteral("B00001.im7"), 1}}},
        {"an index before a gap closes the gap",
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.im7"), 2}, {QStringLiteral("B00005_e.im7"), 5}},
         [](C_Set& set) { set.removeItem(0); },
         {{QStringLiteral("B00001.im7"), 2}, {QStringLiteral("B00002_e.im7"), 5}}},
        {"range 0-1 of 0-3",
         Four,
         [](C_Set& set) { set.removeItemRange(0, 1); },
         {{QStringLiteral("B00001.im7"), 3}, {QStringLiteral("B00002.im7"), 4}}},
        {"range 1-2 of 0-3",
         Four,
         [](C_Set& set) { set.removeItemRange(1, 2); },
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.im7"), 4}}},
        {"range 2-3 of 0-3",
         Four,
         [](C_Set& set) { set.removeItemRange(2, 3); },
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.im7"), 2}}},
        {"a single-index range",
         Four,
         [](C_Set& set) { set.removeItemRange(3, 3); },
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.im7"), 2}, {QStringLiteral("B00003.im7"), 3}}},
        {"the whole range", Four, [](C_Set& set) { set.removeItemRange(0, 3); }, {}},
        {"a range over gaps removes the files it holds",
         {{QStringLiteral("B00001.im7"), 1},
          {QStringLiteral("B00003.im7"), 3},
          {QStringLiteral("B00006.im7"), 6},
          {QStringLiteral("B00007.im7"), 7}},
         [](C_Set& set) { set.removeItemRange(1, 5); },
         {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002.im7"), 7}}},
        {"renumbering alone closes every gap",
         {{QStringLiteral("B00002_x.im7"), 2}, {QStringLiteral("B00004.vc7"), 4}, {QStringLiteral("B00007.im7"), 7}},
         [](C_Set& set) { set.ReorganizeBufferFileNames(); },
         {{QStringLiteral("B00001_x.im7"), 2}, {QStringLiteral("B00002.vc7"), 4}, {QStringLiteral("B00003.im7"), 7}}},
        {"a range from a gap at the start",
         {{QStringLiteral("B00002.im7"), 2}, {QStringLiteral("B00003.im7"), 3}, {QStringLiteral("B00004.im7"), 4}},
         [](C_Set& set) { set.removeItemRange(1, 1); },
         {{QStringLiteral("B00001.im7"), 3}, {QStringLiteral("B00002.im7"), 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives each case a new root, as all of them use a folder called Run.
        SetUp();
        const QString path = folder(QStringLiteral("Run"), c.before);
        C_Set set(path);
        Notifications notifications;
        // This is the first call on the set after its construction, so the removal has to list the
        // folder by itself.
        c.remove(set);

        m_files.expectFolder(path, c.after);
        // Taken before any new listing, so this checks the map the set keeps in memory.
        EXPECT_EQ(mapOf(set), indicesOf(c.after)) << "the map follows the folder";
        EXPECT_EQ(set.getSize(), c.after.size());
        EXPECT_EQ(set.isEmpty(), c.after.empty());
        // How often the change is announced is left open; it only has to be announced. A removal
        // must not be reported as newly stored data.
        EXPECT_FALSE(notifications.changed.empty());
        EXPECT_TRUE(notifications.stored.empty());
        // Lists the folder again, so that the kept map and the files on disk are shown to agree.
        set.updateSize();
        EXPECT_EQ(mapOf(set), indicesOf(c.after)) << "a fresh listing agrees";
    }
}

TEST_F(NativeSetEditing, RefusedRemovalsDeleteNothing)
{
    // Numbers 2, 3, 5 and 6 are the indices 1, 2, 4 and 5, so the lowest index is 1, the highest
    // is 5, and index 3 is a gap.
    const Folder gapped = {{QStringLiteral("B00002.im7"), 2},
                           {QStringLiteral("B00003.im7"), 3},
                           {QStringLiteral("B00005.im7"), 5},
                           {QStringLiteral("B00006.im7"), 6}};
    struct Case
    {
        std::function<void(C_Set&)> remove;
        QString message;
        // True for the checks on a range, which throw VerificationFailed; removing a single index
        // throws RTE::Exception.
        bool verification;
    };
    // Removing one index needs a file at exactly that index: 3 is in the gap, 0 lies before the
    // first file and 6 behind the last. A range is refused when its ends are reversed, as in 2 to
    // 1, when it starts below 1, as in 0 to 2, or when it ends above 5, as in 2 to 6.
    const Case cases[] = {
        {[](C_Set& set) { set.removeItem(3); }, QStringLiteral("C_Set::removeItem: Can't remove file with index 3"),
         false},
        {[](C_Set& set) { set.removeItem(0); }, QStringLiteral("C_Set::removeItem: Can't remove file with index 0"),
         false},
        {[](C_Set& set) { set.removeItem(6); }, QStringLiteral("C_Set::removeItem: Can't remove file with index 6"),
         false},
        {[](C_Set& set) { set.removeItemRange(2, 1); },
         QStringLiteral("C_Set::removeItemRange: End index must not be smaller than start index."), true},
        {[](C_Set& set) { set.removeItemRange(0, 2); },
         QStringLiteral("C_Set::removeItemRange: Start index must not be smaller than minimum index."), true},
        {[](C_Set& set) { set.removeItemRange(2, 6); },
         QStringLiteral("C_Set::removeItemRange: End index must not be higher than maximum index."), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message.toStdString());
        SetUp();
        const QString path = folder(QStringLiteral("Run"), gapped);
        C_Set set(path);
        // Also fills the map, without which mapOf() would give nothing to compare with later.
        ASSERT_EQ(set.getSize(), 4u);
        const auto before = mapOf(set);
        ASSERT_EQ(before.size(), 4u);
        if (c.verification)
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.remove(set); }), c.message);
        else
            EXPECT_EQ(thrownMessage<RTE::Exception>([&] { c.remove(set); }), c.message);
        // Both the files and the map must be as before, so a range that is partly valid, such as 2
        // to 6, must not lose the files it does hold.
        m_files.expectFolder(path, gapped);
        EXPECT_EQ(mapOf(set), before);
        EXPECT_TRUE(QDir(path).exists());
    }

    // An empty set has nothing to remove.
    C_Set empty(folder(QStringLiteral("Empty")));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { empty.removeItem(0); }),
              QStringLiteral("C_Set::removeItem: Can't remove file with index 0"));
    EXPECT_TRUE(QDir(empty.GetPath()).exists());
}

TEST_F(NativeSetEditing, RemovingEveryBufferLeavesAFolderSet)
{
    // Reads the type from the .set file beside the folder. The prefix "SetType = " has ten
    // characters and chopped(1) drops the semicolon, so "SetType = 256;" gives 256, which is
    // 0x100. A missing file or line gives nullopt, which equals no expected type.
    const auto setType = [](const QString& path) -> std::optional<int> {
        QFile file(path + QStringLiteral(".set"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::nullopt;
        while (!file.atEnd())
        {
            const QString line = QString::fromLatin1(file.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("SetType = ")) && line.endsWith(QLatin1Char(';')))
                return line.mid(10).chopped(1).toInt();
        }
        return std::nullopt;
    };
    const QString root = folder(QStringLiteral("Sets"));

    struct Case
    {
        const char* what;
        Folder files;
        std::function<void(C_Set&)> edit;
        int type;
    };
    // Being empty is not enough for type 0x4000: the untouched empty set keeps 0x100. The type
    // changes when a removal takes the last buffer, and it is 0x100 again once a buffer has been
    // added before the set is closed.
    const Case cases[] = {
        {"one buffer removed", {{QStringLiteral("B00001.im7"), 1}}, [](C_Set& set) { set.removeItem(0); }, 0x4000},
        {"a whole range removed", Four, [](C_Set& set) { set.removeItemRange(0, 3); }, 0x4000},
        {"some buffers removed", Four, [](C_Set& set) { set.removeItemRange(0, 2); }, 0x100},
        {"an untouched empty set", {}, [](C_Set&) {}, 0x100},
        {"emptied and filled again",
         {{QStringLiteral("B00001.im7"), 1}},
         [this](C_Set& set) {
             set.removeItem(0);
             // The file is written past the set, which learns of it only through the updateSize()
             // that follows.
             m_files.write(set.GetPath(), QStringLiteral("B00001.im7"), 2);
             set.updateSize();
         },
         0x100},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Numbers the sets S1, S2 and so on, so all the cases can share one root without calling
        // SetUp() again.
        const QString path = root + QStringLiteral("/S%1").arg(++n);
        {
            // The set is created first and its files are written afterwards, hence the
            // updateSize() before the edit.
            C_Set set(path, QStringLiteral("Images"), SetApi::I_Set::E_SetType(0x100));
            m_files.write(path, c.files);
            set.updateSize();
            c.edit(set);
            // The .set file is read only after the set has been closed and has left its scope.
            set.Close();
        }
        EXPECT_EQ(setType(path), c.type);
        // A set opened anew from the folder must report the same type as the file.
        EXPECT_EQ(C_Set(path).GetSetType(), SetApi::I_Set::E_SetType(c.type));
    }
}

TEST_F(NativeSetEditing, CopiesCarryTheParameterValueAsTheModeSays)
{
    struct Case
    {
        const char* what;
        QString sourceFolder;
        QString sourceFile;
        CopyParameterValueSpec rule;
        QString target;
    };
    // Drops whatever follows the number in the source name; only the extension is kept.
    const CopyParameterValueSpec none(CopyParameterValueSpec::NoParameter, QString());
    // Carries over everything between number and extension, whether it is a parameter value or a
    // plain title such as "_Left".
    const CopyParameterValueSpec fromName(CopyParameterValueSpec::ParameterFromFileName, QString());
    // Looks for the named parameter in the file name or in the name of the source folder, and adds
    // nothing when neither has it.
    const CopyParameterValueSpec exposure(CopyParameterValueSpec::SpecifiedParameter, QStringLiteral("Exposure"));
    // Each copy goes from index 2 to index 7, so B00003 becomes B00008. Taken from
    // "B00003_Exposure=10.im7", the value is 10, and the extension is added once, not twice. Taken
    // from the folder "Exposure=2.5", the dot belongs to the value, so the result is
    // "B00008_Exposure=2.5.vc7".
    const Case cases[] = {
        {"mode 0", QStringLiteral("Src"), QStringLiteral("B00003_Exposure=10.im7"), none, QStringLiteral("B00008.im7")},
        {"mode 1", QStringLiteral("Src"), QStringLiteral("B00003_Exposure=10.im7"), fromName,
         QStringLiteral("B00008_Exposure=10.im7")},
        {"mode 1 with a title", QStringLiteral("Src"), QStringLiteral("B00003_Left.im7"), fromName,
         QStringLiteral("B00008_Left.im7")},
        {"mode 1 without a title", QStringLiteral("Src"), QStringLiteral("B00003.vc7"), fromName,
         QStringLiteral("B00008.vc7")},
        {"mode 2 from the file name, extension cut", QStringLiteral("Src"), QStringLiteral("B00003_Exposure=10.im7"),
         exposure, QStringLiteral("B00008_Exposure=10.im7")},
        {"mode 2 from a folder", QStringLiteral("Exposure=10"), QStringLiteral("B00003.im7"), exposure,
         QStringLiteral("B00008_Exposure=10.im7")},
        {"mode 2 from a folder, a dot in the value", QStringLiteral("Exposure=2.5"), QStringLiteral("B00003.vc7"),
         exposure, QStringLiteral("B00008_Exposure=2.5.vc7")},
        {"mode 2 without the name", QStringLiteral("Src"), QStringLiteral("B00003_Gain=2.im7"), exposure,
         QStringLiteral("B00008.im7")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        const QString sourcePath = folder(c.sourceFolder, {{c.sourceFile, 3}});
        const Folder targetFiles = {{QStringLiteral("B00001.im7"), 1}};
        const QString targetPath = folder(QStringLiteral("Target"), targetFiles);
        const C_Set source(sourcePath);
        C_Set target(targetPath);
        Notifications notifications;
        // A listener told of the copy finds it through the map.
        QString seenByListener;
        // The listener runs while the copy is still under way, so the map must hold the new name
        // before the notification goes out. The lambda refers to locals of this loop and is
        // disconnected before they go.
        const auto listener =
            QObject::connect(&SetApi::C_SetFactory::Instance(), &SetApi::C_SetFactory::SetStoredNewData,
                             [&](const QString&, int index) { seenByListener = target.filenameFor(unsigned(index)); });
        target.CopyBufferFromSet(source, 2, 7, c.rule);
        QObject::disconnect(listener);
        EXPECT_EQ(seenByListener, c.target);

        // The target now has numbers 1 and 8: unlike a removal, a copy leaves the gap between them
        // open.
        m_files.expectFolder(targetPath, {{QStringLiteral("B00001.im7"), 1}, {c.target, 3}});
        m_files.expectFolder(sourcePath, {{c.sourceFile, 3}});
        EXPECT_EQ(target.filenameFor(7), c.target);
        EXPECT_EQ(target.GetFileInfoForIndex(7).absoluteFilePath(), target.GetPath() + QLatin1Char('/') + c.target);
        // Exactly one notification of each kind, both about the target and none about the source.
        EXPECT_EQ(notifications.stored, (std::vector<std::pair<QString, int>>{{target.GetPath(), 7}}));
        EXPECT_EQ(notifications.changed, std::vector<QString>{target.GetPath()});
    }
}

TEST_F(NativeSetEditing, CopyReplacesTheFileOfTheTargetIndexWhateverItsName)
{
    struct Case
    {
        const char* what;
        QString held;
        CopyParameterValueSpec rule;
        QString copy;
    };
    // The file held for index 1 has the copy's name, another title or another extension. In the
    // last two cases writing the copy does not overwrite it, so it has to be deleted as well;
    // otherwise two files would carry number 2.
    const Case cases[] = {
        {"the same name", QStringLiteral("B00002_Exposure=10.im7"),
         CopyParameterValueSpec(CopyParameterValueSpec::ParameterFromFileName, QString()),
         QStringLiteral("B00002_Exposure=10.im7")},
        {"another title", QStringLiteral("B00002_Old.im7"),
         CopyParameterValueSpec(CopyParameterValueSpec::ParameterFromFileName, QString()),
         QStringLiteral("B00002_Exposure=10.im7")},
        {"another extension", QStringLiteral("B00002.vc7"),
         CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()), QStringLiteral("B00002.im7")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        const QString sourcePath = folder(QStringLiteral("Src"), {{QStringLiteral("B00001_Exposure=10.im7"), 5}});
        const QString targetPath = folder(QStringLiteral("Target"), {{QStringLiteral("B00001.im7"), 1}, {c.held, 2}});
        C_Set target(targetPath);
        ASSERT_EQ(target.filenameFor(1), QString()) << "the map is built on first use";
        // Lists the folder, so the copy starts from a map that already names the old file.
        ASSERT_EQ(target.getSize(), 2u);
        target.CopyBufferFromSet(C_Set(sourcePath), 0, 1, c.rule);

        m_files.expectFolder(targetPath, {{QStringLiteral("B00001.im7"), 1}, {c.copy, 5}});
        EXPECT_EQ(target.filenameFor(1), c.copy);
        // If the old file were still there, this new listing could pick it for index 1 instead of
        // the copy.
        target.updateSize();
        EXPECT_EQ(target.filenameFor(1), c.copy) << "no other file can win a listing";
    }

    // A set copied into itself: the file of the index is its own source.
    SetUp();
    const QString path = folder(QStringLiteral("Self"), {{QStringLiteral("B00001_Exposure=10.im7"), 1}});
    C_Set self(path);
    // Source and target are the same file under different names: the copy becomes B00001.im7, and
    // the file with the title goes only after its content has been carried over.
    self.CopyBufferFromSet(self, 0, 0, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    m_files.expectFolder(path, {{QStringLiteral("B00001.im7"), 1}});
    // Now source and target are the same in name too, and replacing the old file must not destroy
    // the only copy.
    self.CopyBufferFromSet(self, 0, 0, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    m_files.expectFolder(path, {{QStringLiteral("B00001.im7"), 1}});
}

TEST_F(NativeSetEditing, FailedCopyLeavesTheTargetAsItWas)
{
    const Folder targetFiles = {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00002_Old.im7"), 2}};
    const QString sourcePath = folder(QStringLiteral("Src"), {{QStringLiteral("B00001.im7"), 5}});
    const QString targetPath = folder(QStringLiteral("Target"), targetFiles);
    const C_Set source(sourcePath);
    C_Set target(targetPath);
    // Makes the source list its folder now. The second failure below depends on it: the source
    // still knows the name of a file that has since been deleted.
    ASSERT_EQ(source.getSize(), 1u);
    ASSERT_EQ(target.getSize(), 2u);
    const CopyParameterValueSpec none(CopyParameterValueSpec::NoParameter, QString());

    // A source index without a file.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.CopyBufferFromSet(source, 4, 1, none); }),
              QStringLiteral("Filename for index 4 not available."));
    // Comparing the whole folder also catches a partly written or temporary file that a failed
    // copy might leave behind.
    m_files.expectFolder(targetPath, targetFiles);

    // A source file that went away after the source listed its folder.
    ASSERT_TRUE(QFile::remove(sourcePath + QStringLiteral("/B00001.im7")));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.CopyBufferFromSet(source, 0, 1, none); }),
              QStringLiteral("Source file for 'CopyFile' doesn't exist: ") + source.GetPath() +
                  QStringLiteral("/B00001.im7"));
    m_files.expectFolder(targetPath, targetFiles);
    // The map must still name the old file, since the replacement never took place.
    EXPECT_EQ(target.filenameFor(1), QStringLiteral("B00002_Old.im7"));

    // A source that cannot be copied once the copy has begun: a folder where its file
    // should be.
    const QString folderSource = folder(QStringLiteral("Odd/B00001.im7"));
    // The copy would be called B00001.im7, just like the file index 0 already has. Writing
    // straight over that file would lose it when the source turns out to be unreadable as a file.
    EXPECT_THROW(target.CopyBufferFromSet(OneFile(folderSource), 0, 0, none), RTE::Exception);
    m_files.expectFolder(targetPath, targetFiles);
    EXPECT_EQ(target.filenameFor(0), QStringLiteral("B00001.im7"));
}

TEST_F(NativeSetEditing, FileOfAnIndexIsNamedByTheMap)
{
    const QString path =
        folder(QStringLiteral("Run"), {{QStringLiteral("B00001.im7"), 1}, {QStringLiteral("B00004_t.vc7"), 4}});
    const C_Set set(path);
    // The first call on a set that has only been constructed, so GetFileInfoForIndex() has to list
    // the folder itself.
    EXPECT_EQ(set.GetFileInfoForIndex(3).absoluteFilePath(), set.GetPath() + QStringLiteral("/B00004_t.vc7"));
    EXPECT_EQ(set.GetFileInfoForIndex(0).fileName(), QStringLiteral("B00001.im7"));
    // Index 1 lies in the gap, 4 is just behind the last file, and 4294967295 is the largest
    // 32-bit value, for which index + 1 would wrap to 0.
    for (const unsigned int missing : {1u, 4u, 4294967295u})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set.GetFileInfoForIndex(missing); }),
                  QStringLiteral("Filename for index %1 not available.").arg(missing));
}

// Each step reads the structure and attributes of buffer 0 before the next edit, so the caches are
// filled when its file changes. An edit that left them alone would show the width and Id of the
// previous buffer.
TEST_F(NativeSetEditing, CachesOfBufferZeroFollowItsFile)
{
    const auto id = [](const DataObjects::GlobalAndFrameAttributes& attributes) {
        return attributes.globalAttributes.attributeValue("Id").toString();
    };
    const QString path = folder(QStringLiteral("Run"), Four);
    const QString sourcePath = folder(QStringLiteral("Src"), {{QStringLiteral("B00001.im7"), 9}});
    C_Set set(path);
    // Widths are 2 + id.
    ASSERT_EQ(set.GetBufferStructureInformation(0).width, 3u);
    ASSERT_EQ(id(set.GetAttributes(0)), QStringLiteral("1"));

    // Buffer 2 moves to index 0, so the width becomes 2 + 2 = 4.
    set.removeItem(0);
    EXPECT_EQ(set.GetBufferStructureInformation(0).width, 4u);
    EXPECT_EQ(id(set.GetAttributes(0)), QStringLiteral("2"));

    // Buffers 2, 3 and 4 are left at this point; the range drops 2 and 3, and buffer 4 with width
    // 6 moves to the front.
    set.removeItemRange(0, 1);
    EXPECT_EQ(set.GetBufferStructureInformation(0).width, 6u);
    EXPECT_EQ(id(set.GetAttributes(0)), QStringLiteral("4"));

    // Here the file of index 0 is replaced and not renumbered; buffer 9 has width 2 + 9 = 11.
    set.CopyBufferFromSet(C_Set(sourcePath), 0, 0,
                          CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    EXPECT_EQ(set.GetBufferStructureInformation(0).width, 11u);
    EXPECT_EQ(id(set.GetAttributes(0)), QStringLiteral("9"));

    // A removal behind buffer 0 keeps it.
    m_files.write(path, QStringLiteral("B00002.im7"), 2);
    set.updateSize();
    ASSERT_EQ(set.GetBufferStructureInformation(0).width, 11u);
    set.removeItem(1);
    EXPECT_EQ(set.GetBufferStructureInformation(0).width, 11u);

    // With the last buffer gone the remembered structure must not be served any more; the call has
    // to fail as it does for a set without buffers.
    set.removeItem(0);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set.GetBufferStructureInformation(0); }),
              QStringLiteral("No buffer found in set ") + set.GetPath());
}
