// Every writer that writes a file through a standard-I/O stream, on a disk without room
// (here the file-size limit, EFBIG): the error carries the system's error number of the write
// that failed and names the file, whether the write failed at once (data larger than the
// stream's buffer) or only when the stream was closed (data that fit its buffer), and the
// file that was there before stays as it was.

#include "Core/Sets/C_Set.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/QFileAsFILE.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

//! The file an exception names, or empty.
QString fileOf(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const RTE::FileError*>(&error))
        return file->fileName();
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return verified->fileName();
    if (const auto* io = dynamic_cast<const RTE::SystemFileIOError*>(&error))
        return io->fileName();
    return QString();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

//! Images of words, `size` × `size` pixels: 4 fit a stream's buffer, 256 (128 KiB) do not.
BufferPtr wordImages(unsigned int size)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, size, size, 1, 1, size);
}

std::shared_ptr<DataObjects::Variant> imageObject(unsigned int size)
{
    return std::shared_ptr<DataObjects::Variant>(DataObjects::GetImageBuffer(*wordImages(size))->CreateCopy());
}

std::shared_ptr<DataObjects::Variant> vectorObject(unsigned int frames)
{
    return std::shared_ptr<DataObjects::Variant>(DataObjects::createVectorBufferFromBuffer(
        std::shared_ptr<BufferApi::I_Buffer>(SampleBuffers::makeVectors(false, 4, true, frames, 8, false))));
}

struct Writer
{
    const char* name;
    //! Writes the file below the folder once with data that fit a stream's buffer (`large`
    //! false) or with far more; returns the file it writes.
    std::function<QString(const QString& folder, bool large)> write;
};

//! Writes the bytes through a stream opened for writing, not looking at what fwrite says:
//! the close must tell what went wrong.
QString throughStream(const QString& folder, bool large)
{
    const QString path = folder + QStringLiteral("/raw.bin");
    RTE::QFileAsFILE file(path);
    file.openForWriting();
    const std::vector<char> bytes(large ? 100000 : 100, 'x');
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    static_cast<void>(written);
    file.close();
    return path;
}

QString exported(const QString& folder, const QString& name, bool large, BufferApi::FileParameters parameters)
{
    const QString path = folder + QLatin1Char('/') + name;
    const BufferPtr buffer = wordImages(large ? 256 : 4);
    BufferApi::ExportBuffer(buffer.get(), path, parameters);
    return path;
}

//! The set "Set" in the folder, made on the first call (before any limit) and kept: opening
//! it again would write its parameter file.
SetApi::C_Set* setIn(const QString& folder)
{
    static std::map<QString, std::unique_ptr<SetApi::C_Set>> sets;
    std::unique_ptr<SetApi::C_Set>& set = sets[folder];
    if (!set)
        set = std::make_unique<SetApi::C_Set>(folder + QStringLiteral("/Set"), QStringLiteral("Set"),
                                              SetApi::I_Set::SET_TYPE_IMAGE);
    return set.get();
}

const Writer writers[] = {
    {"a stream opened for writing", throughStream},
    {"a buffer exported as IM7",
     [](const QString& folder, bool large) {
         return exported(folder, QStringLiteral("x.im7"), large, {{"PackType", 0}});
     }},
    {"a buffer exported as IM7 with a plane table",
     [](const QString& folder, bool large) {
         return exported(folder, QStringLiteral("p.im7"), large, {{"PackType", 0}, {"PlaneTable", true}});
     }},
    {"a buffer exported as IMX",
     [](const QString& folder, bool large) { return exported(folder, QStringLiteral("x.imx"), large, {}); }},
    {"a buffer exported as IMG",
     [](const QString& folder, bool large) { return exported(folder, QStringLiteral("x.img"), large, {}); }},
    {"a buffer stored in a set",
     [](const QString& folder, bool large) {
         const auto set = setIn(folder);
         set->SetPackTypeWord(BufferApi::BUFFER_PACK_NONE);
         const BufferPtr buffer = wordImages(large ? 256 : 4);
         set->StoreBuffer(buffer.get(), 0);
         QString path;
         unsigned int index = 0;
         return set->GetNext(index, path) ? path : folder + QStringLiteral("/Set/B00001.im7");
     }},
    {"an image object stored in a set",
     [](const QString& folder, bool large) {
         const auto set = setIn(folder);
         set->SetPackTypeWord(BufferApi::BUFFER_PACK_NONE);
         set->store(*imageObject(large ? 256 : 4), 1u);
         return folder + QStringLiteral("/Set/B00002.im7");
     }},
    {"a vector object stored in a set",
     [](const QString& folder, bool large) {
         const auto set = setIn(folder);
         set->store(*vectorObject(large ? 400 : 1), 2u);
         return folder + QStringLiteral("/Set/B00003.vc7");
     }},
};

TEST(StdioWritersOnAFullDisk, EveryWriterGivesTheErrorNumberOfTheFailedWriteAndTheFile)
{
    for (const Writer& writer : writers)
    {
        for (const bool large : {true, false})
        {
            SCOPED_TRACE(std::string(writer.name) + (large ? " (fails while written)" : " (fails at the close)"));
            const QString folder = TestSupport::makeTempFolder();
            // Written whole first: the file that must stay.
            const QString path = writer.write(folder, !large);
            const QByteArray before = contentOf(path);
            ASSERT_GT(before.size(), 64) << path.toStdString();
            int code = 0;
            QString named;
            QString message;
            {
                TestSupport::FileSizeLimit limit(64);
                ASSERT_TRUE(limit.active());
                try
                {
                    writer.write(folder, large);
                    ADD_FAILURE() << "nothing thrown";
                }
                catch (const std::exception& error)
                {
                    code = RTE::SystemErrorOf(error);
                    named = fileOf(error);
                    message = QString::fromUtf8(error.what());
                }
            }
            EXPECT_EQ(code, EFBIG) << message.toStdString();
            EXPECT_EQ(named.toStdString(), path.toStdString()) << message.toStdString();
            EXPECT_EQ(contentOf(path), before);
        }
    }
}
} // namespace
