// The entry points: plug-in choice by extension, the parameter map handed to the
// plug-ins, the attributes set after an import, path values and file information.

#include "IM7TestSupport.h"

#include "Buffer2File.IM7/IM7VC7.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"

#include "Core/Common/ThrownMessage.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
//! A host file type "TST" that records what reaches it; its export closes the stream
//! itself when asked to through the parameter "CloseItself".
class RecordingFileType : public I_Buffer2File
{
public:
    // Static, so a test can read it without access to the plug-in object that ran. It keeps the
    // values of the latest export or import, also across tests.
    static inline FileParameters lastParameters;

    FileParameters GetExportParameters() const override { return {{"Mode", 1}}; }
    // Writes three bytes, closes the stream on request and records the map last, so that the
    // record includes "ClosedFile".
    void Export(const I_Buffer*, FILE* file, FileParameters& parameters) override
    {
        std::fputs("TST", file);
        // Without the key the stream stays open for the caller to close. The value must be a bool;
        // std::get throws for another type.
        if (const auto it = parameters.find("CloseItself"); it != parameters.end() && std::get<bool>(it->second))
        {
            std::fclose(file);
            // Tells the caller that the stream is gone; closing it a second time would be
            // undefined behaviour.
            parameters["ClosedFile"] = true;
        }
        lastParameters = parameters;
    }
    I_Buffer* GetFileInformation(FILE*, const QString&, unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                                 bool) override
    {
        return CreateBuffer();
    }
    FileParameters GetImportParameters() const override { return {{"Level", 2}}; }
    I_Buffer* Import(FILE*, FileParameters& parameters) override
    {
        // Recorded before the change below, so the tests see the map as it was handed in.
        lastParameters = parameters;
        // Overwrites an entry on purpose: the import test checks that the caller's own map does
        // not change with it.
        parameters["FileName"] = QStringLiteral("changed by the plug-in");
        return CreateBuffer();
    }
};

class TestFileType : public C_Buffer2FilePlugin<TestFileType, RecordingFileType>
{
public:
    // Files ending in .tst reach this plug-in, because the extension is upper-cased before the
    // lookup.
    static constexpr const char* PluginType = "TST";
    static constexpr const char* PluginDescription = "Test file type";
};

// Keeps "TST" registered only while one of its tests runs. The test of the file type list expects
// exactly five entries and would fail if it stayed.
class HostFileType : public ::testing::Test
{
protected:
    void SetUp() override { TestFileType::pluginRegister(); }
    void TearDown() override { TestFileType::pluginUnregister(); }
};

// Throws if the entry is missing or is not a string, which also fails the calling test.
QString fileName(const FileParameters& parameters)
{
    return std::get<QString>(parameters.at("FileName"));
}

TEST(BufferImportExport, ListsTheFileTypesInRegistrationOrder)
{
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("IM7"), QStringLiteral("Halvoren image file format IM7")},
        {QStringLiteral("VC7"), QStringLiteral("Halvoren file format VC7")},
        {QStringLiteral("IMG"), QStringLiteral("Halvoren image file format IMG")},
        {QStringLiteral("IMX"), QStringLiteral("Halvoren image file format IMX")},
        {QStringLiteral("VEC"), QStringLiteral("Halvoren vector file format VEC")}};
    // The whole vector is compared, so a new, renamed or reordered file type has to be entered
    // above.
    EXPECT_EQ(GetListOfFiletypes(), expected);
    EXPECT_TRUE(IsFiletypeAvailable(QStringLiteral("im7")));
    EXPECT_TRUE(IsFiletypeAvailable(QStringLiteral("Vc7")));
    // The type is the bare extension: upper and lower case are equal, but a leading dot is not
    // skipped.
    EXPECT_FALSE(IsFiletypeAvailable(QStringLiteral(".im7")));
    EXPECT_FALSE(IsFiletypeAvailable(QStringLiteral("bmp")));
}

TEST(BufferImportExport, RegisteringAgainKeepsOneEntry)
{
    // The type is already registered at this point; a second entry would show up as a count of 2.
    C_IM7::pluginRegister();
    const auto types = RTE::C_PluginFactory::GetInstance()->GetListOfPluginTypes(Buffer2FilePluginName);
    EXPECT_EQ(std::count(types.begin(), types.end(), std::string("IM7")), 1);
}

TEST(BufferImportExport, ChoosesThePlugInByTheUpperCasedExtension)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
    const QString folder = TestSupport::makeTempFolder();
    // The base names differ as well, so the files stay apart on file systems that ignore case.
    for (const QString& name :
         {QStringLiteral("a.im7"), QStringLiteral("b.Im7"), QStringLiteral("c.IM7"), QStringLiteral("d.vc7")})
    {
        ExportBuffer(buffer.get(), folder + QLatin1Char('/') + name, {});
        expectSamePixels(*buffer, *BufferPtr(ImportBuffer(folder + QLatin1Char('/') + name, {})));
    }
    // No such file exists; the parameters depend on the extension alone.
    EXPECT_EQ(GetExportParameters(QStringLiteral("x.im7")), (FileParameters{{"PackType", 0}, {"PlaneTable", false}}));
    EXPECT_TRUE(GetImportParameters(QStringLiteral("x.VC7")).empty());
}

TEST(BufferImportExport, UnknownTypesNameTheType)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 1);
    const QString folder = TestSupport::makeTempFolder();
    using TestSupport::thrownMessage;
    // An empty type in the message stands for a path without extension.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ImportBuffer(folder + QStringLiteral("/noextension"), {}); }),
              QStringLiteral("Can't read files of type ''"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ExportBuffer(buffer.get(), folder + QStringLiteral("/x"), {}); }),
              QStringLiteral("Can't write files of type ''"));
    // This file does not exist either, yet the message names the type: the plug-in is looked up
    // before the file is opened.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ImportBuffer(folder + QStringLiteral("/x.bmp"), {}); }),
              QStringLiteral("Can't read files of type 'BMP'"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { GetExportParameters(QStringLiteral("x.png")); }),
              QStringLiteral("Can't write files of type 'PNG'"));
    // With a known type the lookup succeeds, and the missing file becomes the error.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ImportBuffer(folder + QStringLiteral("/missing.im7"), {}); }),
              QStringLiteral("Unable to open file \"") + folder + QStringLiteral("/missing.im7\""));
}

TEST(BufferImportExport, ImportMarksTheBufferWithItsPath)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
    // The folder name carries a value too, since the whole path is searched and not just the file
    // name.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/run=7");
    QDir().mkpath(folder);
    // The underscore separates the two values. Only the last extension is cut, so the dot inside
    // 1.5 survives.
    const QString path = folder + QStringLiteral("/T=25_p=1.5.im7");
    ExportBuffer(buffer.get(), path, {});
    const BufferPtr read(ImportBuffer(path, {}));
    C_BufferAttributes attributes(read.get());
    EXPECT_EQ(attributes.GetString(Attr::loadFile), path);
    EXPECT_EQ(attributes.GetString("ExpPathValue_run"), QStringLiteral("7"));
    EXPECT_EQ(attributes.GetString("ExpPathValue_T"), QStringLiteral("25"));
    EXPECT_EQ(attributes.GetString("ExpPathValue_p"), QStringLiteral("1.5"));
    // The export got no parameters, so this is the default pack type.
    EXPECT_EQ(attributes.GetString(Attr::headerPackType), QStringLiteral("0"));
}

TEST(BufferImportExport, ImportReplacesTheLoadAndPathAttributesOfTheFile)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
    C_BufferAttributes attributes(buffer.get());
    // These attributes are written into the file by the export below. The import has to drop them,
    // or the buffer would claim a set and path values of an earlier load.
    attributes.SetString(Attr::loadSet, QStringLiteral("old set"));
    attributes.SetString(Attr::loadSetIndex, QStringLiteral("3"));
    attributes.SetString(Attr::loadSetType, QStringLiteral("type"));
    attributes.SetString("ExpPathValue_old", QStringLiteral("1"));
    // Path values can also sit on a frame, so removing them from the buffer alone is not enough.
    C_FrameAttributes(buffer->GetFrame(1)).SetString("ExpPathValue_frame", QStringLiteral("2"));
    const QString path = tempPath(QStringLiteral("speed=3.im7"));
    ExportBuffer(buffer.get(), path, {});
    const BufferPtr read(ImportBuffer(path, {}));
    C_BufferAttributes readAttributes(read.get());
    // Compared with nullptr because an attribute left behind with an empty text would not count as
    // removed.
    EXPECT_EQ(read->GetAttribute(Attr::loadSet), nullptr);
    EXPECT_EQ(read->GetAttribute(Attr::loadSetIndex), nullptr);
    EXPECT_EQ(read->GetAttribute(Attr::loadSetType), nullptr);
    EXPECT_EQ(read->GetAttribute("ExpPathValue_old"), nullptr);
    EXPECT_EQ(read->GetFrame(1)->GetAttribute("ExpPathValue_frame"), nullptr);
    EXPECT_EQ(readAttributes.GetString(Attr::loadFile), path);
    EXPECT_EQ(readAttributes.GetString("ExpPathValue_speed"), QStringLiteral("3"));
}

TEST(BufferImportExport, PathValues)
{
    struct Case
    {
        QString path;
        // True cuts the file extension before the values are read.
        bool cut;
        std::map<std::string, QString> values;
    };
    // A value runs from the first equals sign to the next separator, so x=1=2 gives 1=2. A name
    // begins after the last separator before it, which may be a dot or colon: run.v=3 gives v. A
    // repeated name keeps its last value, and both name and value may be empty.
    const Case cases[] = {
        {QStringLiteral("C:/runs/T=25_p=1.5.im7"), true, {{"ExpPathValue_T", "25"}, {"ExpPathValue_p", "1.5"}}},
        {QStringLiteral("a/b=1_b=2"), false, {{"ExpPathValue_b", "2"}}},
        {QStringLiteral("x=1=2"), false, {{"ExpPathValue_x", "1=2"}}},
        {QStringLiteral("d:\\set\\A=1.im7"), false, {{"ExpPathValue_A", "1.im7"}}},
        {QStringLiteral("run.v=3.im7"), true, {{"ExpPathValue_v", "3"}}},
        {QStringLiteral("=5_x:y=_z"), false, {{"ExpPathValue_", "5"}, {"ExpPathValue_y", ""}}},
        {QStringLiteral("no values here.im7"), true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateAttributesFromPathValues(c.path, c.cut), c.values) << c.path.toStdString();

    const BufferPtr buffer(CreateBuffer());
    EXPECT_EQ(CreateAttributesFromPathValues(buffer.get(), QStringLiteral("a"), false), 0u);
    // Two values are found in the text, but without a buffer none is set and the count is 0.
    EXPECT_EQ(CreateAttributesFromPathValues(nullptr, QStringLiteral("a=1_b=2"), false), 0u);
    EXPECT_EQ(CreateAttributesFromPathValues(buffer.get(), QStringLiteral("a=1_b=2"), false), 2u);
    EXPECT_EQ(C_BufferAttributes(buffer.get()).GetString("ExpPathValue_b"), QStringLiteral("2"));
}

TEST_F(HostFileType, ImportHandsTheLocalPathAndLeavesTheCallersMapAlone)
{
    const QString path = tempPath(QStringLiteral("host.tst"));
    // The contents do not matter to the recording plug-in, but the file must exist to be opened.
    writeFile(path, Bytes{1, 2, 3});
    // "FileName" is given with the wrong type on purpose: the entry must be replaced by the path
    // in the map the plug-in gets, and still be 5 here afterwards.
    const FileParameters mine{{"FileName", 5}, {"Other", true}};
    const BufferPtr read(ImportBuffer(path, mine));
    EXPECT_EQ(fileName(RecordingFileType::lastParameters), path);
    EXPECT_TRUE(std::get<bool>(RecordingFileType::lastParameters.at("Other")));
    EXPECT_EQ(std::get<int>(mine.at("FileName")), 5);
    // Host file types get no load attributes.
    EXPECT_TRUE(C_BufferAttributes(read.get()).GetString(Attr::loadFile).isEmpty());
    EXPECT_EQ(GetImportParameters(path), (FileParameters{{"Level", 2}}));
}

TEST_F(HostFileType, ExportClosesTheStreamUnlessThePlugInDidSo)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 2, 2, 1, 1);
    // Both ways must end with exactly one close: by the caller in the first run, by the plug-in in
    // the second.
    for (const bool closeItself : {false, true})
    {
        const QString path = tempPath(QStringLiteral("out.tst"));
        ExportBuffer(buffer.get(), path, {{"CloseItself", closeItself}});
        EXPECT_EQ(fileName(RecordingFileType::lastParameters), path);
        // Bytes written with fputs may wait in the stream's buffer until it is closed, so finding
        // them in the file also shows that the close took place.
        EXPECT_EQ(readFile(path), (Bytes{'T', 'S', 'T'})) << closeItself;
    }
}

TEST(BufferImportExport, FileInformationReportsSizesAndVersion)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 6, 4, 2, 3);
    struct Case
    {
        int packType;
        bool planeTable;
        QVersionNumber version;
    };
    // A version is expected for pack type 20 or a plane table; files with neither report a null
    // version.
    for (const Case& c : {Case{20, false, QVersionNumber(10, 2)}, Case{0, true, QVersionNumber(10, 2)},
                          Case{0, false, QVersionNumber()}, Case{2, false, QVersionNumber()}})
    {
        const QString path = tempPath(QStringLiteral("info.im7"));
        ExportBuffer(buffer.get(), path, {{"PackType", c.packType}, {"PlaneTable", c.planeTable}});
        for (const bool withAttributes : {false, true})
        {
            unsigned int x = 0, y = 0, z = 0, frames = 0;
            // Starts as 1.1, so the null version must be set by the call and cannot be a leftover.
            QVersionNumber version(1, 1);
            const BufferPtr info(GetImportInformation(path, x, y, z, frames, withAttributes, version));
            EXPECT_EQ(x, 6u);
            EXPECT_EQ(y, 4u);
            EXPECT_EQ(z, 2u);
            EXPECT_EQ(frames, 3u);
            EXPECT_EQ(version, c.version) << c.packType;
            // Asserted before frame 0 is used. The frames only stand for those of the file: the
            // real size comes back through the arguments, while width and depth of the frame are
            // 1.
            ASSERT_EQ(info->GetFrameCount(), 3u);
            EXPECT_EQ(info->GetFrame(0)->GetSizeX(), 1u);
            EXPECT_EQ(info->GetFrame(0)->GetSizeZ(), 1u);
            // The load path is set only if attributes were asked for.
            EXPECT_EQ(C_BufferAttributes(info.get()).GetString(Attr::loadFile).isEmpty(), !withAttributes);
        }
    }
    unsigned int x = 0, y = 0, z = 0, frames = 0;
    QVersionNumber version;
    const QString missing = TestSupport::makeTempFolder() + QStringLiteral("/missing.im7");
    // A missing file is refused here by a verification with its own text, unlike the open error of
    // ImportBuffer.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>(
                  [&] { GetImportInformation(missing, x, y, z, frames, false, version); }),
              QStringLiteral("File does not exist: ") + missing);
}
} // namespace
