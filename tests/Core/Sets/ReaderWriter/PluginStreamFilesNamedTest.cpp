// The frame readers of the cine and MRAW formats name the file of every failure they meet,
// at the open and at a frame's read: the metadata file or the data file, with the system's
// error number when the file does not open (ENOENT) and 0 when it is there but damaged.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/MRaw/MRawFileBuilder.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/SystemFileError.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<SetApi::I_RecordingFrameReader> makeReader(const char* type)
{
    return SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>("Core.Set.Recording.FrameReader", type);
}

//! A recording "C" of two 16-bit images of 2 x 2 pixels in the folder, in the format.
void writeRecording(const QString& folder, bool cine)
{
    if (cine)
    {
        CineTest::CineFile file;
        file.width = 2;
        file.height = 2;
        file.bitsPerPixel = 16;
        file.blackLevel = 0;
        file.whiteLevel = 65536;
        file.images = {CineTest::wordBytes({1, 2, 3, 4}), CineTest::wordBytes({5, 6, 7, 8})};
        CineTest::writeFile(folder + QStringLiteral("/C.cine"), file.build());
        CineTest::writeCineMetaData(folder + QStringLiteral("/C.xml"), QStringLiteral("."), 1, QStringLiteral("0;1;"));
        return;
    }
    MRawTest::MetaData meta;
    meta.imageCount = 2;
    MRawTest::writeMetaData(folder + QStringLiteral("/C.xml"), meta);
    CineTest::writeFile(folder + QStringLiteral("/C.mraw"), std::vector<std::uint8_t>(16, 1));
}

void removeFile(const QString& path)
{
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
}

void cutFile(const QString& path, qint64 size)
{
    ASSERT_TRUE(QFile::resize(path, size)) << path.toStdString();
}

struct Case
{
    const char* name;
    const char* type;
    //! Spoils the recording in the folder before the open (`afterOpen` false) or after it.
    std::function<void(const QString& folder)> spoil;
    bool afterOpen;
    //! The file the error names, below the folder, and the error number it carries.
    const char* file;
    int code;
};

const Case cases[] = {
    {"cine: metadata missing", "CINE", [](const QString& f) { removeFile(f + QStringLiteral("/C.xml")); }, false,
     "/C.xml", ENOENT},
    {"cine: cine file missing", "CINE", [](const QString& f) { removeFile(f + QStringLiteral("/C.cine")); }, false,
     "/./C.cine", ENOENT},
    {"cine: cine file cut in its headers", "CINE", [](const QString& f) { cutFile(f + QStringLiteral("/C.cine"), 60); },
     false, "/./C.cine", 0},
    {"cine: cine file cut before its images are read", "CINE",
     [](const QString& f) { cutFile(f + QStringLiteral("/C.cine"), 100); }, true, "/./C.cine", 0},
    {"mraw: metadata missing", "MRAW", [](const QString& f) { removeFile(f + QStringLiteral("/C.xml")); }, false,
     "/C.xml", ENOENT},
    {"mraw: raw file missing", "MRAW", [](const QString& f) { removeFile(f + QStringLiteral("/C.mraw")); }, false,
     "/./C.mraw", ENOENT},
    {"mraw: raw file smaller than a frame", "MRAW", [](const QString& f) { cutFile(f + QStringLiteral("/C.mraw"), 4); },
     false, "/./C.mraw", 0},
    {"mraw: raw file cut before its frames are read", "MRAW",
     [](const QString& f) { cutFile(f + QStringLiteral("/C.mraw"), 10); }, true, "/./C.mraw", 0},
};

TEST(PluginStreamFiles, EveryFailureNamesTheFileItWasMetIn)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        writeRecording(folder, std::string(c.type) == "CINE");
        const auto reader = makeReader(c.type);
        ASSERT_NE(reader, nullptr);
        if (!c.afterOpen)
            c.spoil(folder);
        QString file;
        int code = -1;
        QString message;
        try
        {
            reader->Open(folder + QStringLiteral("/C"));
            ASSERT_FALSE(!c.afterOpen) << "opened";
            c.spoil(folder);
            std::vector<unsigned short> frame(4);
            reader->LoadFrame(1, 0, frame.data());
            ADD_FAILURE() << "read";
        }
        catch (const RTE::FileVerificationFailed& error)
        {
            file = error.fileName();
            code = error.systemError();
            message = error.message();
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << "not naming its file: " << error.what();
        }
        EXPECT_EQ(file.toStdString(), (folder + QString::fromLatin1(c.file)).toStdString()) << message.toStdString();
        EXPECT_EQ(code, c.code) << message.toStdString();
    }
}
} // namespace
