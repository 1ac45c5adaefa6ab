// File lists over plain folders of numbered buffer files and the read-only set over them:
// which names are listed under which index, the lookup of the next listed index, what the
// set loads and describes for an index, its failures, and the operations it refuses.

#include "Core/Sets/C_FileListSet.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/Buffer2File.h"
#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

using SetApi::C_FileList;
using SetApi::C_FileListSet;
using TestSupport::thrownMessage;

namespace
{
// Smallest concrete Variant: the refusal test needs some data object to pass to append and store,
// and its content plays no part there.
class NoObject : public DataObjects::Variant
{
public:
    QString getTypeIdentifier() const override { return QString(); }
    DataObjects::GlobalAndFrameAttributes getAllAttributes() const override { return {}; }
    // There is no state to carry over, so a newly made object is already a full copy.
    std::unique_ptr<Variant> createCopy() const override { return std::make_unique<NoObject>(); }
};

//! A file type "NOF" whose files describe a buffer without frames (or, when asked to,
//! no buffer at all); such a file cannot be written by the own file types.
class FramelessReader : public BufferApi::I_Buffer2File
{
public:
    // Static, so a test can switch the answer through FramelessFileType without holding a reader
    // object. The value outlives the test that sets it, so it has to be put back to false.
    static inline bool returnNull = false;

    BufferApi::FileParameters GetExportParameters() const override { return {}; }
    void Export(const BufferApi::I_Buffer*, FILE*, BufferApi::FileParameters&) override {}
    BufferApi::I_Buffer* GetFileInformation(FILE*, const QString&, unsigned int& sizeX, unsigned int& sizeY,
                                            unsigned int& sizeZ, unsigned int& frameCount, bool) override
    {
        // The sizes are set before the null case is decided, so the caller gets defined zeros with
        // either answer.
        sizeX = sizeY = sizeZ = frameCount = 0;
        if (returnNull)
            return nullptr;
        // No frame is added to this buffer. The "Id" text set on it lets the test recognise that
        // attributes came from this header.
        BufferApi::I_Buffer* buffer = BufferApi::CreateBuffer();
        BufferApi::C_BufferAttributes(buffer).SetString("Id", QStringLiteral("header"));
        return buffer;
    }
    BufferApi::FileParameters GetImportParameters() const override { return {}; }
    // Also without frames, but without the "Id" attribute, so the text "header" can come from
    // GetFileInformation alone.
    BufferApi::I_Buffer* Import(FILE*, BufferApi::FileParameters&) override { return BufferApi::CreateBuffer(); }
};

// The plugin template receives this class itself and the reader. pluginRegister and
// pluginUnregister are inherited, and so is returnNull, which is why the test can reach all of
// them through this one name.
class FramelessFileType : public BufferApi::C_Buffer2FilePlugin<FramelessFileType, FramelessReader>
{
public:
    static constexpr const char* PluginType = "NOF";
    static constexpr const char* PluginDescription = "Header-only test file type";
};

// Shared helpers for writing numbered files and opening a list or set over them. GoogleTest builds
// a new fixture object for each test, so m_folder is evaluated anew each time. The order matters
// in the tests: a list takes in the folder when it is constructed, so files have to be written
// before makeSet, or be followed by updateSize.
class FileListSet : public ::testing::Test
{
protected:
    //! A buffer file whose content tells which one it is: a 3-row word frame of width
    //! 2 + id and the text attribute "Id".
    void writeBuffer(const QString& name, int id, const QString& folder = QString()) const
    {
        const QString target = folder.isEmpty() ? m_folder : folder;
        // The fixture does not make the folder itself. mkpath also succeeds when the folder is
        // already there, so several files can be written one after the other. A failed ASSERT
        // leaves this helper but not the calling test, which goes on without the file.
        ASSERT_TRUE(QDir().mkpath(target));
        // The width makes the files distinguishable even without attributes: id 1 gives 3 columns,
        // id 5 gives 7. The tests compare frame sizes against this rule, so changing it means
        // changing them too.
        std::unique_ptr<BufferApi::I_Buffer> buffer =
            SampleBuffers::makeImages(BufferApi::DT_WORD, 2 + unsigned(id), 3, 1, 1, unsigned(id));
        BufferApi::C_BufferAttributes(buffer.get()).SetString("Id", QString::number(id));
        BufferApi::ExportBuffer(buffer.get(), target + QLatin1Char('/') + name, {});
        // The export call gives no result that is looked at here, so the presence of the file on
        // disk is what tells that it was written.
        ASSERT_TRUE(QFile::exists(target + QLatin1Char('/') + name)) << name.toStdString();
    }

    // Writes raw content, for files that need not be readable as buffers. The name may contain a
    // subfolder, but that one must exist already, since only m_folder is made here. The file is
    // closed when the QFile goes out of scope, so the bytes are on disk once the helper returns.
    void writeBytes(const QString& name, const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(m_folder));
        QFile file(m_folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The set takes ownership of the list. Prefix "B" and extension "im7" are fixed here; tests
    // with other names or types build their list themselves.
    std::unique_ptr<C_FileListSet> makeSet(const QString& folder = QString()) const
    {
        return std::make_unique<C_FileListSet>(std::make_unique<C_FileList>(
            folder.isEmpty() ? m_folder : folder, QStringLiteral("B"), QStringLiteral("im7")));
    }

    //! Every listed index with its file name, found by walking the lookup.
    static std::map<unsigned int, QString> listed(const C_FileList& list)
    {
        std::map<unsigned int, QString> result;
        unsigned int index = 0;
        QString path;
        // GetNext takes the index as input and output: it moves it forward to the nearest listed
        // index at or above it. With indices 1, 3 and 7 the calls start at 0, 2, 4 and 8, and the
        // last one returns false and ends the loop.
        while (list.GetNext(index, path))
        {
            result[index] = path;
            // Steps past the entry just found. Without this the lookup would return the same index
            // again and the loop would not end.
            ++index;
        }
        return result;
    }

    // Reads back the "Id" text that writeBuffer stored, to tell which file a buffer came from. The
    // cast is needed because C_BufferAttributes takes a pointer to a non-const buffer; nothing is
    // written through it here.
    static QString idOf(const BufferApi::I_Buffer& buffer)
    {
        return BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString("Id");
    }

    // The "raw" subfolder is only named here, not created; the write helpers make it on first use.
    QString m_folder = TestSupport::makeTempFolder() + QStringLiteral("/raw");
};

// An index is the number in the file name minus one, so the files 1, 2 and 5 have the indices 0, 1
// and 4, and 2 and 3 form the gap.
TEST_F(FileListSet, NumberedFilesWithAGapAreLoadedAndDescribedByIndex)
{
    writeBuffer(QStringLiteral("B00001.im7"), 1);
    writeBuffer(QStringLiteral("B00002.im7"), 2);
    writeBuffer(QStringLiteral("B00005.im7"), 5);
    const auto set = makeSet();

    EXPECT_FALSE(set->isEmpty());
    EXPECT_EQ(set->getSize(), 3u);
    // Starting at 9, a value that none of the expected results has, shows up an output that
    // GetInfo leaves untouched.
    unsigned int count = 9, first = 9, last = 9;
    set->GetInfo(count, first, last);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(first, 0u);
    // The last index is 4 although the count is 3. With gaps the size must not be used as an upper
    // bound for indices: a loop from 0 to size - 1 would miss B00005 and hit the gap at 2.
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(set->GetPath(), m_folder);
    EXPECT_TRUE(set->IsOpen());

    for (const auto& [index, id] : std::vector<std::pair<unsigned int, int>>{{0, 1}, {1, 2}, {4, 5}})
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(index);
        // An assertion that ends the test, because the buffer is dereferenced in the lines below.
        ASSERT_TRUE(buffer) << index;
        EXPECT_EQ(idOf(*buffer), QString::number(id)) << index;
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        EXPECT_EQ(buffer->GetFrame(0)->GetSizeX(), 2u + unsigned(id));
    }
    // Loading asks for the exact index; the descriptions take the next file.
    for (unsigned int gap : {2u, 3u, 5u, 100u})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->LoadBuffer(gap); }), QStringLiteral("invalid index")) << gap;

    // Index 2 lies in the gap, so the description is that of the next listed index, 4. That is
    // B00005 with id 5, hence the width 2 + 5 = 7.
    const DataObjects::BufferStructureInformation info = set->GetBufferStructureInformation(2);
    EXPECT_EQ(info.width, 7u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.frameCount, 1u);
    EXPECT_EQ(info.dataType, BufferApi::DT_WORD);
    EXPECT_TRUE(info.isImage);
    EXPECT_FALSE(info.isVector);
    EXPECT_FALSE(info.is3Component);
    EXPECT_FALSE(info.hasMask);
    // Images report a grid of 0, in contrast to the vector files of the next test.
    EXPECT_EQ(info.gridX, 0u);
    EXPECT_TRUE(info.frameSizes.empty());
    EXPECT_TRUE(info.scalarNames.empty());
    EXPECT_TRUE(info.frameScalarScales.empty());

    // The same forward lookup as for the structure: asking for 2 yields the attributes of index 4,
    // whose id is 5.
    const DataObjects::GlobalAndFrameAttributes attributes = set->GetAttributes(2);
    EXPECT_EQ(attributes.globalAttributes.attributeValue("Id").toString(), QStringLiteral("5"));
    EXPECT_EQ(attributes.frameAttributes.size(), 1u);
    EXPECT_TRUE(attributes.frameScalesX.empty());
    EXPECT_TRUE(attributes.frameScalesI.empty());
    EXPECT_EQ(set->GetAttributes(0).globalAttributes.attributeValue("Id").toString(), QStringLiteral("1"));

    const QString none = QStringLiteral("No buffer found in the set.");
    // 5 lies behind the last index, so there is no next file to fall back to. The message differs
    // from the "invalid index" that LoadBuffer gives for the same number.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->GetAttributes(5); }), none);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->GetBufferStructureInformation(5); }), none);
}

TEST_F(FileListSet, VectorFilesAreDescribedAsVectors)
{
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // The first file becomes index 0 with two components, the second index 1 with three; the loop
    // below relies on this order when it compares is3Component with index == 1. The buffer is a
    // temporary that lives until ExportBuffer has returned, so the pointer from get() stays valid
    // for the whole call.
    for (const auto& [name, threeComponents] : {std::pair{"B00001.vc7", false}, {"B00002.vc7", true}})
        BufferApi::ExportBuffer(SampleBuffers::makeVectors(threeComponents, 1, false, 2, 16, false).get(),
                                m_folder + QLatin1Char('/') + QString::fromLatin1(name), {});
    const SetApi::C_FileListSet set(std::make_unique<C_FileList>(m_folder, QStringLiteral("B"), QStringLiteral("vc7")));
    ASSERT_EQ(set.getSize(), 2u);
    for (unsigned int index : {0u, 1u})
    {
        const DataObjects::BufferStructureInformation info = set.GetBufferStructureInformation(index);
        EXPECT_FALSE(info.isImage);
        EXPECT_TRUE(info.isVector);
        EXPECT_EQ(info.is3Component, index == 1);
        EXPECT_EQ(info.frameCount, 2u);
        // The grid in x differs from the one in y, so exchanged components would be noticed.
        EXPECT_EQ(info.gridX, 8u);
        EXPECT_EQ(info.gridY, 16u);
        EXPECT_EQ(info.gridZ, 8u);
        // One set of frame attributes is expected per frame, matching the frame count of 2.
        EXPECT_EQ(set.GetAttributes(index).frameAttributes.size(), 2u);
    }
}

TEST_F(FileListSet, FileNamesAndTheirIndices)
{
    struct Case
    {
        const char* name;
        // The number in the name minus one: B00007_left.im7 gives 6. Number 0 has no index of its
        // own, so B00000.im7 is expected to be left out instead of wrapping around below zero.
        std::optional<unsigned int> index; // nothing: not listed
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"B00002.im7",        1},
        {"b00003.IM7",        2},  // letter case is ignored
        {"B00007_left.im7",   6},  // text after the number
        {"B00000.im7",        std::nullopt},
        {"Bxyz.im7",          std::nullopt},
        {"B-0004.im7",        std::nullopt},
        {"B00009.vc7",        std::nullopt},
        {"B00010im7",         std::nullopt},  // no dot before the extension
        {"B99999999999.im7",  std::nullopt},  // beyond 32 bits
        {"XB00011.im7",       std::nullopt},  // the number is read at the prefix's length: "B" gives 0
    };
    // clang-format on
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // One byte of content is enough, since listing goes by the names. These files could not be
    // loaded as buffers.
    for (const Case& c : cases)
        writeBytes(QString::fromLatin1(c.name), "x");
    // The name fits the pattern and would be index 11, so its absence from the result shows that
    // folders are passed over.
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/B00012.im7"))); // a folder
    // Has to be made before the next write, because writeBytes creates m_folder but no subfolders.
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/sub")));
    writeBytes(QStringLiteral("sub/B00013.im7"), "x"); // not in the folder itself

    const C_FileList list(m_folder, QStringLiteral("B"), QStringLiteral("im7"));
    const std::map<unsigned int, QString> found = listed(list);
    std::map<unsigned int, QString> expected;
    // The path is expected exactly as the file is named on disk, so index 2 keeps the spelling
    // "b00003.IM7" although the match ignores letter case.
    for (const Case& c : cases)
        if (c.index)
            expected[*c.index] = m_folder + QLatin1Char('/') + QString::fromLatin1(c.name);
    // Comparing whole maps catches a name listed by mistake as well as a missing one.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(list.GetMinimum(), 1u);
    EXPECT_EQ(list.GetMaximum(), 6u);
    EXPECT_EQ(list.GetFolderName(), m_folder);
}

// "B1" and "B0001" both read as number 1 and so claim index 0; the count of digits does not
// matter. Which of the two is kept is left open, hence the two accepted endings below.
TEST_F(FileListSet, TwoNamesWithTheSameNumberKeepOne)
{
    writeBytes(QStringLiteral("B1.im7"), "x");
    writeBytes(QStringLiteral("B0001.im7"), "x");
    const C_FileList list(m_folder, QStringLiteral("B"), QStringLiteral("im7"));
    EXPECT_EQ(list.GetSize(), 1u);
    const auto found = listed(list);
    // Stops here on an empty result, since begin() is dereferenced next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, 0u);
    EXPECT_TRUE(found.begin()->second.endsWith(QStringLiteral("/B1.im7")) ||
                found.begin()->second.endsWith(QStringLiteral("/B0001.im7")));
}

// The files 2, 4 and 8 give the indices 1, 3 and 7. Starting on a listed index returns that index;
// starting in a gap, such as 2, moves on to 3.
TEST_F(FileListSet, TheLookupStopsBehindTheLargestIndex)
{
    for (const char* name : {"B00002.im7", "B00004.im7", "B00008.im7"})
        writeBytes(QString::fromLatin1(name), "x");
    const C_FileList list(m_folder, QStringLiteral("B"), QStringLiteral("im7"));
    struct Case
    {
        unsigned int start;
        bool found;
        unsigned int index;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0,  true,  1},
        {1,  true,  1},
        {2,  true,  3},
        {4,  true,  7},
        {7,  true,  7},
        {8,  false, 9},   // above the maximum: the given index plus one
        {20, false, 21},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        // A copy, because GetNext overwrites the index it is given, also when it finds nothing: 8
        // comes back as 9.
        unsigned int index = c.start;
        QString path;
        EXPECT_EQ(list.GetNext(index, path), c.found) << c.start;
        EXPECT_EQ(index, c.index) << c.start;
        // A path is filled in exactly when an entry was found; the string is new for each case, so
        // nothing is left from the one before.
        EXPECT_EQ(path.isEmpty(), !c.found) << c.start;
    }
    // Same folder, but no file name begins with "C", which gives a list without entries.
    const C_FileList empty(m_folder, QStringLiteral("C"), QStringLiteral("im7"));
    unsigned int index = 0;
    QString path;
    EXPECT_FALSE(empty.GetNext(index, path));
    EXPECT_EQ(index, 1u); // the maximum (0) plus one
}

TEST_F(FileListSet, FilesWrittenLaterAreSeenOnlyAfterUpdateSize)
{
    writeBuffer(QStringLiteral("B00001.im7"), 1);
    const auto set = makeSet();
    // Written after makeSet has scanned the folder, so the set does not know the file yet.
    writeBuffer(QStringLiteral("B00003.im7"), 3);
    EXPECT_EQ(set->getSize(), 1u);
    // The file for index 2 is on disk, but loading goes by the list from the last scan.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->LoadBuffer(2); }), QStringLiteral("invalid index"));

    set->updateSize();
    EXPECT_EQ(set->getSize(), 2u);
    EXPECT_EQ(idOf(*set->LoadBuffer(2)), QStringLiteral("3"));
    // The seeds for first and last differ from the expected 0 and 2, so the outputs have to be
    // written.
    unsigned int count = 0, first = 9, last = 0;
    set->GetInfo(count, first, last);
    EXPECT_EQ(last, 2u);

    // A rescan also drops entries whose file is gone. With B00001 removed, index 2 is the sole
    // entry and the first index moves from 0 to 2; the remaining file keeps its index.
    ASSERT_TRUE(QFile::remove(m_folder + QStringLiteral("/B00001.im7")));
    set->updateSize();
    set->GetInfo(count, first, last);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->LoadBuffer(0); }), QStringLiteral("invalid index"));
}

// One thread rescans without pause while this one loads. The folder does not change, so each scan
// has the same result, and a reader that met a half-built list would show as a wrong size or an
// "invalid index" exception.
TEST_F(FileListSet, LoadsRunWhileTheFolderIsRescanned)
{
    writeBuffer(QStringLiteral("B00001.im7"), 1);
    writeBuffer(QStringLiteral("B00002.im7"), 2);
    const auto set = makeSet();
    std::atomic<bool> stop = false;
    // The thread refers to stop and set on this stack, so it must be joined before the test
    // returns.
    std::thread rescans([&] {
        while (!stop)
            set->updateSize();
    });
    // The checks in the loop do not end the test when they fail. An assertion that did would skip
    // the join, and destroying a thread that is still joinable terminates the program.
    for (int round = 0; round < 20; ++round)
    {
        EXPECT_EQ(idOf(*set->LoadBuffer(1)), QStringLiteral("2"));
        EXPECT_EQ(set->getSize(), 2u);
        EXPECT_EQ(set->GetAttributes(0).globalAttributes.attributeValue("Id").toString(), QStringLiteral("1"));
    }
    // Has to come before the join, which otherwise waits for a loop that does not end.
    stop = true;
    rescans.join();
}

// A folder that is not there is no error when the set is made or rescanned; what fails is asking
// for an index.
TEST_F(FileListSet, AMissingFolderIsAnEmptySet)
{
    const auto set = makeSet(m_folder + QStringLiteral("/absent"));
    EXPECT_TRUE(set->isEmpty());
    EXPECT_EQ(set->getSize(), 0u);
    unsigned int count = 9, first = 9, last = 9;
    set->GetInfo(count, first, last);
    EXPECT_EQ(count, 0u);
    // First and last are both 0, as they would be for a set holding just index 0. The count is
    // what tells an empty set apart.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->LoadBuffer(0); }), QStringLiteral("invalid index"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->GetBufferStructureInformation(0); }),
              QStringLiteral("No buffer found in the set."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->GetAttributes(0); }),
              QStringLiteral("No buffer found in the set."));
    set->updateSize();
    EXPECT_TRUE(set->isEmpty());
}

TEST_F(FileListSet, AListedFileThatCannotBeReadTellsWhy)
{
    writeBuffer(QStringLiteral("B00001.im7"), 1);
    // Both files are listed because their names fit, so the size is 3; that their content is no
    // buffer comes out when they are read.
    writeBytes(QStringLiteral("B00002.im7"), "not a buffer file");
    writeBytes(QStringLiteral("B00003.im7"), QByteArray());
    const auto set = makeSet();
    ASSERT_EQ(set->getSize(), 3u);
    for (unsigned int index : {1u, 2u})
    {
        const std::optional<QString> message = thrownMessage<RTE::Exception>([&] { set->LoadBuffer(index); });
        ASSERT_TRUE(message.has_value()) << index;
        // The colon and a reason after it set this apart from an index that is not listed, where
        // the message is the bare "invalid index".
        EXPECT_TRUE(message->startsWith(QStringLiteral("invalid index: "))) << message->toStdString();
        EXPECT_GT(message->size(), QStringLiteral("invalid index: ").size()) << message->toStdString();
        // For the descriptions no wording is fixed, just that they fail with this exception type.
        EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { set->GetBufferStructureInformation(index); }).has_value());
        EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { set->GetAttributes(index); }).has_value());
    }
    // The failures change nothing.
    EXPECT_EQ(set->getSize(), 3u);
    EXPECT_EQ(idOf(*set->LoadBuffer(0)), QStringLiteral("1"));
}

TEST_F(FileListSet, AFileWithoutFramesIsRefusedWhenDescribed)
{
    FramelessFileType::pluginRegister();
    // The file type is registered for the whole process. Doing the removal in a destructor covers
    // an early exit through ASSERT as well, so later tests do not find the type. The set is
    // declared further down and is therefore destroyed before the type goes.
    struct Unregister
    {
        ~Unregister() { FramelessFileType::pluginUnregister(); }
    } unregister;
    writeBytes(QStringLiteral("B00001.nof"), "header only");
    const C_FileListSet set(std::make_unique<C_FileList>(m_folder, QStringLiteral("B"), QStringLiteral("nof")));
    ASSERT_EQ(set.getSize(), 1u);
    const QString path = m_folder + QStringLiteral("/B00001.nof");
    // A header without frames and no header at all are expected to end in the same message, which
    // names the file.
    for (bool returnNull : {false, true})
    {
        FramelessFileType::returnNull = returnNull;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set.GetBufferStructureInformation(0); }),
                  QStringLiteral("The buffer file holds no frame: ") + path)
            << returnNull;
    }
    // Reset before the attributes are read, since they need the header buffer, and so that the
    // static flag does not reach other tests.
    FramelessFileType::returnNull = false;
    // The attributes of such a file are its global ones, with no frame to add.
    const DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(0);
    EXPECT_EQ(attributes.globalAttributes.attributeValue("Id").toString(), QStringLiteral("header"));
    EXPECT_TRUE(attributes.frameAttributes.empty());
}

// Collects the refused calls in a table with the text each one throws, then checks that the set
// still works afterwards.
TEST_F(FileListSet, OperationsThatChangeOrDescribeAStoredSetAreRefused)
{
    writeBuffer(QStringLiteral("B00001.im7"), 1);
    const auto set = makeSet();
    // A real buffer, so that a refused StoreBuffer or AppendBuffer cannot be put down to a bad
    // argument.
    const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(0);
    const NoObject object;
    const QString longText = QStringLiteral("The method or operation is not implemented.");
    // Differs from the longer text and is expected from removeItemRange alone; the two must not be
    // merged into one.
    const QString shortText = QStringLiteral("The method is not implemented.");

    struct Case
    {
        const char* name;
        // The lambdas refer to the locals above and are run inside this test, so those references
        // stay valid.
        std::function<void()> run;
        QString message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"GetTypeIdentifier", [&] { set->GetTypeIdentifier(); },            longText},
        {"GetTitle",          [&] { set->GetTitle(); },                     longText},
        {"StoreBuffer",       [&] { set->StoreBuffer(buffer.get(), 0); },   longText},
        {"AppendBuffer",      [&] { set->AppendBuffer(buffer.get()); },     longText},
        {"SetSourceMapping",  [&] { set->SetSourceMapping(0, 1, 2); },      longText},
        {"SetSourceName",     [&] { set->SetSourceName(QStringLiteral("x")); }, longText},
        {"GetSourceSet",      [&] { set->GetSourceSet(); },                 longText},
        {"GetSourceIndex",    [&] { set->GetSourceIndex(0); },              longText},
        {"getSourceIndex",    [&] { set->getSourceIndex(0ul); },            longText},
        {"GetSetType",        [&] { set->GetSetType(); },                   longText},
        {"WriteSetFile",      [&] { set->WriteSetFile(); },                 longText},
        {"IsVirtualDataSet",  [&] { set->IsVirtualDataSet(); },             longText},
        {"SetPackTypeWord",   [&] { set->SetPackTypeWord(BufferApi::BUFFER_PACK_ZLIB); },             longText},
        {"SetPackTypeFloat",  [&] { set->SetPackTypeFloat(BufferApi::BUFFER_PACK_ZLIB); },            longText},
        {"removeItem",        [&] { set->removeItem(0); },                  longText},
        {"removeItemRange",   [&] { set->removeItemRange(0, 0); },          shortText},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        const std::optional<QString> message = thrownMessage<RTE::Exception>(c.run);
        // A call that throws nothing gives no message at all, which is unequal to the expected
        // text and so fails here too.
        EXPECT_EQ(message, c.message) << c.name;
    }
    // What the common base keeps: data-object access is not implemented, with an empty message.
    for (const auto& run :
         std::vector<std::function<void()>>{[&] { set->load(0u); }, [&] { set->append(object); },
                                            [&] { set->store(object, 0u); }, [&] { set->loadPlane(0u, 0u, 0u); }})
        EXPECT_EQ(thrownMessage<RTE::NotImplemented>(run), QString());

    EXPECT_FALSE(set->supportsRemoveItem());
    // Close has no effect on such a set: it still reports open and still loads.
    set->Close();
    EXPECT_TRUE(set->IsOpen());
    EXPECT_EQ(idOf(*set->LoadBuffer(0)), QStringLiteral("1"));
    // The refused removal calls must not have touched the file on disk.
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("/B00001.im7")));
}

TEST_F(FileListSet, AListIsRequired)
{
    // The constructor itself rejects a missing list, so no set without one comes into being.
    EXPECT_THROW(C_FileListSet(std::unique_ptr<C_FileList>()), RTE::InvalidArgumentError);
}
} // namespace
