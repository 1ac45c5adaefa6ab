// Damaged and hostile native set folders, each opened through C_Set::Open and through the
// set factory and read every way a caller can: getSize, isEmpty, GetNext, LoadBuffer,
// load, loadPlane, GetBufferStructureInformation, GetAttributes, GetBufferTitle, and
// removeItem of indices that hold no file. Every folder gives readable buffers where its
// files are sound and clear RTE exceptions (with the set's own messages where the set
// decides) where they are not; nothing crashes (the sanitizers see out-of-bounds reads),
// nothing throws an exception of another kind, and nothing in the folder or beside it
// changes: the whole tree is compared before and after.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/Variant.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

constexpr unsigned int Width = 64;
constexpr unsigned int Height = 48;

//! The buffer stored as the file of the seed: one 16-bit frame of known pixels.
BufferPtr sampleBuffer(std::uint32_t seed)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, Width, Height, 1, 1, seed);
}

void writeBuffer(const QString& path, std::uint32_t seed, int packType = 0)
{
    const BufferPtr buffer = sampleBuffer(seed);
    BufferApi::ExportBuffer(buffer.get(), path, {{"PackType", packType}, {"PlaneTable", false}});
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! A ".set" file of an image set.
void writeSetFile(const QString& setPath)
{
    writeBytes(setPath + QStringLiteral(".set"), "// set file\n\n#GROUP Sets\nSetType = 256;\nSetTitle = \"Run\";\n");
}

//! The buffer of the seed, written as a sound file, then damaged by the edit.
void writeDamaged(const QString& path, std::uint32_t seed, int packType, const std::function<void(QByteArray&)>& edit)
{
    writeBuffer(path, seed, packType);
    QByteArray bytes = readBytes(path);
    edit(bytes);
    writeBytes(path, bytes);
}

//! Every entry below the folder: its kind, permissions and, for a file, its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QFileInfo info(it.next());
        // Only regular files are read: a named pipe would block.
        const QByteArray kind = info.isDir() ? "folder " : info.isFile() ? "file " : "other ";
        entries[info.absoluteFilePath()] =
            kind + QByteArray::number(int(info.permissions()), 16) + ' ' +
            (info.isFile() ? QByteArray::number(info.size()) + ' ' + readBytes(info.absoluteFilePath()) : QByteArray());
    }
    return entries;
}

//! What an index of a folder holds.
struct Entry
{
    enum Kind
    {
        //! A sound file of the seed index + 1.
        Good,
        //! A file that cannot be read as a buffer.
        Broken,
        //! No file, but a file at a higher index.
        Gap,
        //! An entry under the buffer's name that is no file to read (a pipe): not listed,
        //! and named as what it is when its buffer is loaded.
        NoFile,
    };
    Kind kind;
    //! The title part of its file name.
    QString title = {};
};

struct HostileFolder
{
    const char* name;
    //! Makes the set at the path (its ".set" file and folder).
    std::function<void(const QString& setPath)> make;
    //! Index 0 upwards; no file after the last.
    std::vector<Entry> entries;
    //! Whether the factory opens a native set (else it gives a closed null set).
    bool factoryOpens = true;
    //! The row tests a refused permission, which root does not get.
    bool needsUnprivilegedUser = false;
};

const Entry good{Entry::Good};
const Entry broken{Entry::Broken};
const Entry gap{Entry::Gap};
const Entry noFile{Entry::NoFile};

//! Whether the entry is a file the set lists as a buffer.
bool listed(const Entry& entry)
{
    return entry.kind == Entry::Good || entry.kind == Entry::Broken;
}

QString bufferFile(const QString& setPath, unsigned int number, const QString& title = {})
{
    return setPath + QStringLiteral("/B%1").arg(number, 5, 10, QLatin1Char('0')) +
           (title.isEmpty() ? QString() : QLatin1Char('_') + title) + QStringLiteral(".im7");
}

//! A set folder with sound buffer files B00001.im7 ... of seeds 1, 2, ...
void soundSet(const QString& setPath, unsigned int count)
{
    writeSetFile(setPath);
    QDir().mkpath(setPath);
    for (unsigned int number = 1; number <= count; ++number)
        writeBuffer(bufferFile(setPath, number), number);
}

// clang-format off
const std::vector<HostileFolder> hostileFolders = {
    {"truncated buffer file (the header whole, the pixels cut)",
     [](const QString& p) {
         soundSet(p, 1);
         writeDamaged(bufferFile(p, 2), 2, 0, [](QByteArray& bytes) { bytes.truncate(bytes.size() * 6 / 10); });
     },
     {good, broken}},
    {"buffer file whose header is overwritten",
     [](const QString& p) {
         soundSet(p, 1);
         writeDamaged(bufferFile(p, 2), 2, 0, [](QByteArray& bytes) { bytes.replace(0, 64, QByteArray(64, 'Z')); });
     },
     {good, broken}},
    {"LZ4 buffer file whose packed block is garbled",
     [](const QString& p) {
         soundSet(p, 1);
         writeDamaged(bufferFile(p, 2), 2, 20, [](QByteArray& bytes) {
             const qsizetype from = bytes.size() * 4 / 10;
             bytes.replace(from, bytes.size() / 5, QByteArray(bytes.size() / 5, char(0xFF)));
         });
     },
     {good, broken}},
    {"a text file named like a buffer file",
     [](const QString& p) {
         soundSet(p, 1);
         writeBytes(bufferFile(p, 2), "not a buffer file\n");
     },
     {good, broken}},
    {"a folder named B00001.im7 before a sound B00002.im7",
     [](const QString& p) {
         writeSetFile(p);
         QDir().mkpath(p + QStringLiteral("/B00001.im7"));
         writeBytes(p + QStringLiteral("/B00001.im7/inside.txt"), "kept");
         writeBuffer(bufferFile(p, 2), 2);
     },
     {noFile, good}},
    {"a named pipe called B00002.im7 (reading it would block)",
     [](const QString& p) {
         soundSet(p, 1);
         ASSERT_EQ(::mkfifo(QFile::encodeName(bufferFile(p, 2)).constData(), 0644), 0);
     },
     {good, noFile}},
    {"numbers beyond 32 bits (B99999999999.im7, B4294967297.im7) beside B00001.im7",
     [](const QString& p) {
         soundSet(p, 1);
         writeBuffer(p + QStringLiteral("/B99999999999.im7"), 99);
         // 2^32 + 1: cut to 32 bits it would read as 1 and take the place of B00001.im7.
         writeBuffer(p + QStringLiteral("/B4294967297.im7"), 98);
     },
     {good}},
    {"titles beyond Latin-1",
     [](const QString& p) {
         writeSetFile(p);
         QDir().mkpath(p);
         writeBuffer(bufferFile(p, 1, QStringLiteral("Ωμέγα")), 1);
         writeBuffer(bufferFile(p, 2, QStringLiteral("日本語")), 2);
         writeBuffer(bufferFile(p, 3, QStringLiteral("Łódź")), 3);
     },
     {{Entry::Good, QStringLiteral("Ωμέγα")}, {Entry::Good, QStringLiteral("日本語")},
      {Entry::Good, QStringLiteral("Łódź")}}},
    // Root reads a file without read permission all the same, so the row is skipped
    // when the tests run as root.
    {"a buffer file without read permission",
     [](const QString& p) {
         soundSet(p, 2);
         QFile::setPermissions(bufferFile(p, 2), QFileDevice::Permissions());
     },
     {good, broken}, true, true},
    {".set file of garbage",
     [](const QString& p) {
         static const char garbage[] = "\xFF\xFE\x00\x01#GROUP Sets\nSetType = ;\nSetTitle = \"open\nSetEnd = 1e99;\n"
                                       "SetStart = 99999999999999999999;\n\x00\x00\r\r\nSet\n= ;;\n";
         writeBytes(p + QStringLiteral(".set"),
                    QByteArray(garbage, sizeof garbage - 1) + QByteArray(300, char(0xA7)));
         QDir().mkpath(p);
         writeBuffer(bufferFile(p, 1), 1);
     },
     {good}},
    // The set type reads it as a set with the default parameters; the factory takes no set
    // there (a parameter file holds at least one parameter line).
    {"empty .set file",
     [](const QString& p) {
         writeBytes(p + QStringLiteral(".set"), QByteArray());
         QDir().mkpath(p);
         writeBuffer(bufferFile(p, 1), 1);
     },
     {good},
     false},
    {".set that is a folder",
     [](const QString& p) {
         QDir().mkpath(p + QStringLiteral(".set"));
         QDir().mkpath(p);
         writeBuffer(bufferFile(p, 1), 1);
     },
     {good}, false},
    {"missing set folder", [](const QString& p) { writeSetFile(p); }, {}},
};
// clang-format on

//! Runs one read; its RTE exception's message, or nothing when it returned. An exception
//! of another kind fails the test.
std::optional<QString> thrownBy(const std::string& what, const std::function<void()>& read)
{
    try
    {
        read();
        return std::nullopt;
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << what << ": not an RTE exception: " << e.what();
    }
    catch (...)
    {
        ADD_FAILURE() << what << ": not an RTE exception";
    }
    return QStringLiteral("(other exception)");
}

QString text(const DataObjects::GlobalAndFrameAttributes& attributes, const char* name)
{
    return attributes.globalAttributes.attributeValue(name).toString();
}

//! The pixels of the first plane of the sample of the seed.
std::vector<unsigned short> samplePixels(std::uint32_t seed)
{
    const BufferPtr buffer = sampleBuffer(seed);
    const auto* pixels = static_cast<const unsigned short*>(
        dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0))->GetRawPointer(0));
    return {pixels, pixels + Width * Height};
}

std::vector<unsigned short> pixelsOf(const DataObjects::ImageVariant& image)
{
    const auto* words = dynamic_cast<const DataObjects::Image<unsigned short>*>(&image);
    if (words == nullptr || image.GetWidth() != Width || image.GetHeight() != Height)
        return {};
    return {words->GetRawPointer(), words->GetRawPointer() + Width * Height};
}

//! Reads every index of the row's set every way and compares with what the row holds.
void readEveryWay(const SetApi::C_Set& set, const HostileFolder& row)
{
    const QString path = set.GetPath();
    const unsigned int count = static_cast<unsigned int>(std::count_if(row.entries.begin(), row.entries.end(), listed));
    // isEmpty first: on a fresh set it lists only up to the first buffer file.
    EXPECT_EQ(set.isEmpty(), count == 0);
    EXPECT_EQ(set.getSize(), count);

    // Buffer n (counted from 0) is the file numbered n + 1: the text names both.
    const QString gapMessage = QStringLiteral("Gap (=missing buffer) in the numbering of the set data files: buffer %1 "
                                              "(file %2) doesn't exist in ") +
                               path;
    // One index past the last file: nothing at or after it.
    for (unsigned int index = 0; index <= row.entries.size(); ++index)
    {
        SCOPED_TRACE("index " + std::to_string(index));
        const Entry entry = index < row.entries.size() ? row.entries[index] : Entry{Entry::Gap};
        // The first index at or after this one that holds a file.
        std::optional<unsigned int> next;
        for (unsigned int later = index; later < row.entries.size() && !next; ++later)
            if (listed(row.entries[later]))
                next = later;

        unsigned int found = index;
        QString file;
        EXPECT_EQ(set.GetNext(found, file), next.has_value());
        if (next)
        {
            EXPECT_EQ(found, *next);
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        }
        EXPECT_EQ(set.GetBufferTitle(index), listed(entry) ? entry.title : QString());

        BufferPtr buffer;
        std::unique_ptr<DataObjects::Variant> object;
        std::unique_ptr<DataObjects::ImageVariant> plane;
        DataObjects::BufferStructureInformation structure;
        DataObjects::GlobalAndFrameAttributes attributes;
        const std::optional<QString> loadBufferFailure =
            thrownBy("LoadBuffer", [&] { buffer = set.LoadBuffer(index); });
        const std::optional<QString> loadFailure = thrownBy("load", [&] { object = set.load(index); });
        const std::optional<QString> planeFailure = thrownBy("loadPlane", [&] { plane = set.loadPlane(index, 0, 0); });
        const std::optional<QString> structureFailure =
            thrownBy("GetBufferStructureInformation", [&] { structure = set.GetBufferStructureInformation(index); });
        const std::optional<QString> attributesFailure =
            thrownBy("GetAttributes", [&] { attributes = set.GetAttributes(index); });

        switch (entry.kind)
        {
        case Entry::Good:
        {
            const std::vector<unsigned short> expected = samplePixels(index + 1);
            ASSERT_EQ(loadBufferFailure, std::nullopt);
            ASSERT_TRUE(buffer);
            IM7Test::expectSamePixels(*sampleBuffer(index + 1), *buffer);
            EXPECT_EQ(text(DataObjects::GetBufferAttributes(*buffer), "LoadSetIndex"), QString::number(index + 1));

            ASSERT_EQ(loadFailure, std::nullopt);
            const auto* images = dynamic_cast<const DataObjects::ImageBuffer<unsigned short>*>(object.get());
            ASSERT_NE(images, nullptr);
            ASSERT_EQ(images->getFrameCount(), 1u);
            EXPECT_EQ(pixelsOf(images->getFrame(0).getPlane(0)), expected);
            EXPECT_EQ(text(object->getAllAttributes(), "LoadSetIndex"), QString::number(index + 1));
            EXPECT_EQ(text(object->getAllAttributes(), "LoadSet"), path);

            ASSERT_EQ(planeFailure, std::nullopt);
            ASSERT_TRUE(plane);
            EXPECT_EQ(pixelsOf(*plane), expected);

            ASSERT_EQ(structureFailure, std::nullopt);
            EXPECT_EQ(structure.frameCount, 1u);
            EXPECT_EQ(structure.width, Width);
            EXPECT_EQ(structure.height, Height);
            EXPECT_EQ(structure.dataType, BufferApi::DT_WORD);

            ASSERT_EQ(attributesFailure, std::nullopt);
            EXPECT_EQ(text(attributes, "LoadSetIndex"), QString::number(index + 1));
            break;
        }
        case Entry::Broken:
            // The pixel reads must fail; the header reads may succeed on what the header says.
            for (const auto& failure : {loadBufferFailure, loadFailure, planeFailure})
            {
                ASSERT_NE(failure, std::nullopt) << "a damaged file was read without error";
                EXPECT_FALSE(failure->isEmpty());
            }
            if (!structureFailure)
            {
                EXPECT_LE(structure.frameCount, 1u);
            }
            break;
        case Entry::Gap:
        case Entry::NoFile:
        {
            // A missing file is a gap; an entry that is no file is named as such.
            const QString failure =
                entry.kind == Entry::Gap
                    ? gapMessage.arg(index).arg(QFileInfo(bufferFile(path, index + 1)).fileName())
                    : QStringLiteral("Buffer %1 can't be read from the file '%2' (not a regular file)")
                          .arg(index)
                          .arg(bufferFile(path, index + 1));
            EXPECT_EQ(loadBufferFailure, failure);
            EXPECT_EQ(loadFailure, failure);
            EXPECT_EQ(planeFailure, failure);
            if (next)
            {
                EXPECT_EQ(structureFailure,
                          QStringLiteral("Gap (=missing buffer) in the numbering of the set's buffer-files."));
                // A gap is no error here: the next buffer's attributes, with its index.
                if (row.entries[*next].kind == Entry::Good)
                {
                    EXPECT_EQ(attributesFailure, std::nullopt);
                    EXPECT_EQ(text(attributes, "LoadSetIndex"), QString::number(*next + 1));
                }
            }
            else
            {
                EXPECT_EQ(structureFailure, QStringLiteral("No buffer found in set ") + path);
                EXPECT_EQ(attributesFailure, QStringLiteral("No buffer found in set ") + path);
            }
            break;
        }
        }
    }
}

//! removeItem of every index without a file (the gaps and the index after the last file)
//! fails with the set's message and removes nothing.
void refuseRemovals(SetApi::C_Set& set, const HostileFolder& row, const QString& root)
{
    std::vector<unsigned int> empty;
    for (unsigned int index = 0; index < row.entries.size(); ++index)
        if (!listed(row.entries[index]))
            empty.push_back(index);
    empty.push_back(static_cast<unsigned int>(row.entries.size()));
    for (const unsigned int index : empty)
    {
        const auto before = snapshot(root);
        EXPECT_EQ(thrownBy("removeItem", [&] { set.removeItem(index); }),
                  QStringLiteral("C_Set::removeItem: Can't remove file with index %1").arg(index))
            << "index " << index;
        EXPECT_EQ(snapshot(root), before) << "removeItem(" << index << ") changed the folder";
    }
}

TEST(NativeSetHostile, EveryReadOfADamagedFolderFailsClearlyAndTouchesNothing)
{
    const bool root = ::geteuid() == 0;
    for (const HostileFolder& row : hostileFolders)
    {
        SCOPED_TRACE(row.name);
        if (row.needsUnprivilegedUser && root)
            continue;
        const QString folder = TestSupport::makeTempFolder();
        const QString setPath = folder + QStringLiteral("/Run");
        row.make(setPath);
        const auto made = snapshot(folder);

        {
            const std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Open(setPath);
            ASSERT_TRUE(set);
            EXPECT_TRUE(set->IsOpen());
            EXPECT_EQ(set->GetPath(), setPath);
            readEveryWay(*set, row);
        }
        EXPECT_EQ(snapshot(folder), made) << "reading through C_Set::Open changed the folder";

        {
            const std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(setPath, false);
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->IsOpen(), row.factoryOpens);
            if (row.factoryOpens)
            {
                if (auto* native = dynamic_cast<SetApi::C_Set*>(opened.get()))
                    readEveryWay(*native, row);
                else
                    ADD_FAILURE() << "the factory opened no native set";
            }
        }
        EXPECT_EQ(snapshot(folder), made) << "reading through the factory changed the folder";

        {
            const std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Open(setPath);
            refuseRemovals(*set, row, folder);
        }
        EXPECT_EQ(snapshot(folder), made) << "closing the set changed the folder";

        for (const QString& file : QDir(setPath).entryList(QDir::Files))
            QFile::setPermissions(setPath + QLatin1Char('/') + file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

//! A set whose folder is a file: no buffers, and nothing read or written in its place.
TEST(NativeSetHostile, AFileInPlaceOfTheFolderIsAnEmptySet)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString setPath = folder + QStringLiteral("/Run");
    writeSetFile(setPath);
    writeBytes(setPath, "a file, not a folder");
    const auto made = snapshot(folder);
    {
        const std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Open(setPath);
        EXPECT_EQ(set->getSize(), 0u);
        EXPECT_TRUE(set->isEmpty());
        unsigned int index = 0;
        QString file;
        EXPECT_FALSE(set->GetNext(index, file));
        EXPECT_EQ(thrownBy("LoadBuffer", [&] { set->LoadBuffer(0); }),
                  QStringLiteral("Gap (=missing buffer) in the numbering of the set data files: buffer 0 (file "
                                 "B00001.im7) doesn't exist in ") +
                      setPath);
        EXPECT_EQ(thrownBy("GetAttributes", [&] { set->GetAttributes(0); }),
                  QStringLiteral("No buffer found in set ") + setPath);
        EXPECT_EQ(thrownBy("removeItem", [&] { set->removeItem(0); }),
                  QStringLiteral("C_Set::removeItem: Can't remove file with index 0"));
    }
    EXPECT_EQ(snapshot(folder), made);
}
} // namespace

//! Storing at an index whose name is taken by a folder (B00001.im7 as a folder): both ways
//! fail with an RTE exception and leave the folder, its contents and the set's map as they were.
TEST(NativeSetHostile, AStoreOntoAFolderNamedLikeItsFileFailsAndKeepsTheFolder)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString setPath = folder + QStringLiteral("/Run");
    writeSetFile(setPath);
    QDir().mkpath(setPath + QStringLiteral("/B00001.im7"));
    writeBytes(setPath + QStringLiteral("/B00001.im7/inside.txt"), "kept");
    writeBuffer(bufferFile(setPath, 2), 2);
    const auto made = snapshot(folder);

    const std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Open(setPath);
    const BufferPtr buffer = sampleBuffer(7);
    const auto object = DataObjects::ImageBuffer<unsigned short>(Width, Height, 1, 1, true);
    const std::optional<QString> buffered = thrownBy("StoreBuffer", [&] { set->StoreBuffer(buffer.get(), 0); });
    const std::optional<QString> stored = thrownBy("store", [&] { set->store(object, 0u); });
    EXPECT_NE(buffered, std::nullopt) << "a buffer was stored in place of a folder";
    EXPECT_NE(stored, std::nullopt) << "a data object was stored in place of a folder";
    EXPECT_EQ(snapshot(folder), made);

    EXPECT_EQ(set->getSize(), 1u);
    unsigned int index = 0;
    QString file;
    ASSERT_TRUE(set->GetNext(index, file));
    EXPECT_EQ(index, 1u);
    IM7Test::expectSamePixels(*sampleBuffer(2), *set->LoadBuffer(1));
}
