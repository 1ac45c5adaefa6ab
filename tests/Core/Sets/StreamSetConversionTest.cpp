// Converting a set in place into a native set: progress and messages, cancellation, the
// child sets and the user's files that move across, what happens on each failure, and the
// traces as a buffer. The source here is a small set type of the test whose images,
// traces and failures are chosen per case; it opens through the set factory like a
// stream set does.

#include "FolderTree.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/StreamSetIndex.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/TraceList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using Traces = std::vector<std::shared_ptr<DataObjects::I_Trace>>;

namespace
{
const QString sourceIdentifier = QStringLiteral("ConversionTestSource");

//! What the source set at one path holds and does.
struct SourceSpec
{
    unsigned int images = 0;
    //! Called before an image is loaded; may throw.
    std::function<void(unsigned int)> beforeLoad;
    Traces traces;
    int traceLoads = 0;
};

std::map<QString, SourceSpec>& specs()
{
    static std::map<QString, SourceSpec> all;
    return all;
}

QString keyOf(const QString& path)
{
    QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (key.endsWith(QLatin1String(".set")))
        key.chop(4);
    return key;
}

//! Pixel (x, y) of image i of every source: distinct per image and position.
double pixelOf(unsigned int image, unsigned int x, unsigned int y)
{
    return 100.0 * image + 4.0 * y + x;
}

class SourceSet : public SetTests::BareSet
{
public:
    explicit SourceSet(const QString& path) : BareSet(keyOf(path)) {}

    QString GetTypeIdentifier() const override { return sourceIdentifier; }
    bool isEmpty() const override { return getSize() == 0; }
    unsigned int getSize() const override { return spec().images; }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        if (spec().beforeLoad)
            spec().beforeLoad(index);
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(4, 3, 1, BufferApi::DT_WORD);
        for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 4; ++x)
                frame->SetPixelDouble(x, y, 0, pixelOf(index, x, y));
        return buffer;
    }
    bool hasTraces() const override { return !spec().traces.empty(); }
    Traces loadTraces() const override
    {
        ++spec().traceLoads;
        return spec().traces;
    }

private:
    SourceSpec& spec() const { return specs()[GetPath()]; }
};

//! A set that takes every image and is no native set.
class SinkSet : public SetTests::BareSet
{
public:
    explicit SinkSet(const QString& path) : BareSet(keyOf(path)) {}
    void StoreBuffer(const BufferApi::I_Buffer*, unsigned int) override {}
};

const QString viewCallback = QStringLiteral("ConversionTestView");

const bool registered = [] {
    // Sets whose parameter file names the view callback open as a source, and their
    // converted copies, which are built in the set's staging folder, as a set that is no
    // native set.
    C_SetFactory::Instance().registerViewCallbackSet(viewCallback, [](const QString& path) -> std::unique_ptr<I_Set> {
        if (keyOf(path).contains(QLatin1String(".writing/")))
            return std::make_unique<SinkSet>(path);
        return std::make_unique<SourceSet>(path);
    });
    C_SetFactory::Instance().registerIdentifier(
        sourceIdentifier,
        [](const QString& path, const QString&) -> std::unique_ptr<I_Set> { return std::make_unique<SourceSet>(path); },
        [](const QString& path) -> std::unique_ptr<I_Set> { return std::make_unique<SourceSet>(path); }, {});
    return true;
}();

class RecordingFeedback : public RTE::I_ActivityFeedback
{
public:
    void reportProgress(double progress) override
    {
        progresses.push_back(progress);
        if (onProgress)
            onProgress(progress);
    }
    void reportMessage(const QString& message) override { messages << message; }

    std::vector<double> progresses;
    QStringList messages;
    std::function<void(double)> onProgress;
};

void writeFile(const QString& path, const QByteArray& bytes = QByteArray("x"))
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! A native child set: parameter file and folder.
void makeChildSet(const QString& path)
{
    writeFile(path + QStringLiteral(".set"), QByteArray("SetTitle = \"child\";\n"));
    ASSERT_TRUE(QDir().mkpath(path));
    writeFile(path + QStringLiteral("/B00001.im7"), QByteArray("child data"));
}

QStringList filesIn(const QString& folder, const QStringList& patterns = {})
{
    QStringList files = QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
    return files;
}

//! Each case gets its own folder with a source set "Run1" of the given images.
class StreamSetConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registered);
        folder = TestSupport::makeTempFolder();
        setPath = folder + QStringLiteral("/Run1");
        temporaryPath = setPath + QStringLiteral("_temp_Conversion");
        oldPath = folder + QStringLiteral("/old_StreamSet");
    }
    void TearDown() override
    {
        SetApi::Private::setManagementFault({});
        C_SetFactory::Instance().ClearCache();
    }

    SourceSpec& makeSource(unsigned int images, const QByteArray& moreParameters = {})
    {
        writeFile(setPath + QStringLiteral(".set"),
                  QByteArray("SetIdentifier = \"ConversionTestSource\";\nSetTitle = \"\";\n") + moreParameters);
        EXPECT_TRUE(QDir().mkpath(setPath));
        SourceSpec& spec = specs()[keyOf(setPath)];
        spec = SourceSpec();
        spec.images = images;
        return spec;
    }

    void convert()
    {
        error = nullptr;
        SetApi::ConvertStreamSetToNativeSet(setPath, options, control, feedback, error);
    }

    //! The message of the stored error; empty when there is none.
    QString errorMessage() const
    {
        if (!error)
            return QString();
        try
        {
            std::rethrow_exception(error);
        }
        catch (const RTE::Exception& e)
        {
            return e.message();
        }
        catch (const std::exception& e)
        {
            return QString::fromUtf8(e.what());
        }
    }

    //! Whether the set at the path is still the untouched source.
    bool sourceIsIntact() const
    {
        QFile file(setPath + QStringLiteral(".set"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("ConversionTestSource");
    }

    QString folder;
    QString setPath;
    QString temporaryPath;
    QString oldPath;
    SetApi::CompressionOptions options;
    RTE::ActivityControl control;
    RecordingFeedback feedback;
    std::exception_ptr error;
};

void expectImagesOfTheSource(const QString& path, unsigned int count)
{
    const std::shared_ptr<I_Set> converted = C_SetFactory::Instance().Open(path, false);
    ASSERT_NE(dynamic_cast<SetApi::C_Set*>(converted.get()), nullptr);
    ASSERT_EQ(converted->getSize(), count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = converted->LoadBuffer(i);
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0));
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetSizeX(), 4u);
        ASSERT_EQ(frame->GetSizeY(), 3u);
        for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 4; ++x)
                EXPECT_EQ(frame->GetPixelDouble(x, y, 0), pixelOf(i, x, y)) << "image " << i;
    }
    converted->Close();
}

TEST_F(StreamSetConversion, ReportsProgressPerImageAndReplacesTheSet)
{
    struct Case
    {
        unsigned int images;
        std::vector<double> progress;
    };
    const std::vector<Case> cases = {{4, {25, 50, 75, 100}}, {3, {33, 66, 100}}, {0, {}}, {1, {100}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.images);
        SetUp();
        makeSource(c.images);
        feedback.progresses.clear();
        feedback.messages.clear();
        convert();
        EXPECT_EQ(errorMessage().toStdString(), "");
        EXPECT_EQ(feedback.progresses, c.progress);
        QStringList expected;
        for (double p : c.progress)
            expected << QStringLiteral("Converting 'Run1': %1% finished").arg(p);
        expected << QStringLiteral("Tidying up the set directory") << QStringLiteral("Conversion finished");
        EXPECT_EQ(feedback.messages, expected);
        EXPECT_FALSE(sourceIsIntact());
        expectImagesOfTheSource(setPath, c.images);
        EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
        EXPECT_FALSE(QFileInfo::exists(temporaryPath));
        EXPECT_FALSE(QFileInfo::exists(oldPath + QStringLiteral(".set")));
        EXPECT_FALSE(QFileInfo::exists(oldPath));
    }
}

TEST_F(StreamSetConversion, UserFilesMoveAndRecordingFilesGoWithTheOldSet)
{
    makeSource(2);
    // The index names the streams Camera1, MetaData1 and the transformer Transformer0.
    SetApi::StreamSetIndex index;
    index.append(SetApi::ReaderInfo(QStringLiteral("Images_16bit_8Bit"),
                                    QStringLiteral("Core.Set.Recording.FrameReader"), QStringLiteral("Camera1"),
                                    QStringLiteral("ims"), SetApi::createFrameLink(0)));
    index.append(SetApi::ReaderInfo(QStringLiteral("AttributeReaderV1"),
                                    QStringLiteral("Core.Set.Recording.AttributeReader"), QStringLiteral("MetaData1"),
                                    QStringLiteral("Attribute streaming file"), SetApi::createGlobalAttributesLink()));
    index.append(SetApi::TransformerInfo(QStringLiteral("Offset"), QStringLiteral("AddOffset"), QVersionNumber(10, 2),
                                         QStringLiteral("Transformer0"), SetApi::createFrameLink(0)));
    index.save(setPath + QStringLiteral("/StreamSet.xml"));

    const QStringList user = {QStringLiteral("MetaData10.txt"), QStringLiteral("Settings_Processing.xml"),
                              QStringLiteral("notes.txt")};
    const QStringList recording = {QStringLiteral("ADC1-meta.xml"),
                                   QStringLiteral("Camera1-0.ims"),
                                   QStringLiteral("Camera1-0.sfn"),
                                   QStringLiteral("Camera1-decoder.xml"),
                                   QStringLiteral("Camera2.xml"),
                                   QStringLiteral("MetaData1.attr"),
                                   QStringLiteral("ReaderConfiguration.xml"),
                                   QStringLiteral("Transformer0-offset.xml"),
                                   QStringLiteral("x.TRC"),
                                   QStringLiteral("y.ims"),
                                   QStringLiteral("z.Scales")};
    for (const QString& file : user + recording)
        writeFile(setPath + QLatin1Char('/') + file, file.toUtf8());
    // A hidden file and a folder of the user's are no part of the recording either.
    const QStringList userElsewhere = {QStringLiteral(".notes"), QStringLiteral("analysis/result.txt")};
    QDir(setPath).mkdir(QStringLiteral("analysis"));
    for (const QString& file : userElsewhere)
        writeFile(setPath + QLatin1Char('/') + file, file.toUtf8());

    convert();
    EXPECT_EQ(errorMessage().toStdString(), "");
    EXPECT_EQ(feedback.messages.last(), QStringLiteral("Conversion finished"));
    QStringList moved = filesIn(setPath);
    moved.removeIf([](const QString& file) { return file.endsWith(QLatin1String(".im7")); });
    // Files with a recording's extension that no stream of the index names are no files of
    // the recording: they are the user's and move with the user's other files.
    const QStringList unnamed = {QStringLiteral("ADC1-meta.xml"), QStringLiteral("Camera2.xml"),
                                 QStringLiteral("x.TRC"), QStringLiteral("y.ims"), QStringLiteral("z.Scales")};
    QStringList kept = user + unnamed;
    kept.sort();
    EXPECT_EQ(moved, kept);
    for (const QString& file : kept)
    {
        QFile copy(setPath + QLatin1Char('/') + file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), file.toUtf8());
    }
    for (const QString& file : userElsewhere)
    {
        QFile copy(setPath + QLatin1Char('/') + file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(copy.readAll(), file.toUtf8());
    }
    // The index does not come along: the converted set is no stream set.
    EXPECT_FALSE(SetApi::isStreamSet(setPath));
    EXPECT_FALSE(QFileInfo::exists(oldPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    expectImagesOfTheSource(setPath, 2);
}

TEST_F(StreamSetConversion, TheSetsAdditionalSettingsMoveIntoTheConvertedSet)
{
    // The additional settings of a set (acquisition, processing history, ...) describe the
    // set, not its streams: the converted set keeps them byte for byte.
    const QStringList settings = {
        QStringLiteral("Settings_Acquisition.xml"),    QStringLiteral("Settings_ProcessingHistory.xml"),
        QStringLiteral("Settings_ProcessingTime.xml"), QStringLiteral("Settings_Application.xml"),
        QStringLiteral("Settings_SetInfo.xml"),        QStringLiteral("Settings_Acquisition_Camera1.xml")};
    for (const QString& file : settings)
    {
        SCOPED_TRACE(file.toStdString());
        SetUp();
        makeSource(1);
        const QByteArray bytes = "<settings of " + file.toUtf8() + "/>";
        writeFile(setPath + QLatin1Char('/') + file, bytes);
        convert();
        EXPECT_EQ(errorMessage().toStdString(), "");
        QFile moved(setPath + QLatin1Char('/') + file);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), bytes);
        EXPECT_FALSE(SetApi::isStreamSet(setPath));
        expectImagesOfTheSource(setPath, 1);
    }
}

TEST_F(StreamSetConversion, ChildSetsMoveIntoTheConvertedSet)
{
    makeSource(1);
    makeChildSet(setPath + QStringLiteral("/A"));
    makeChildSet(setPath + QStringLiteral("/B"));
    convert();
    EXPECT_EQ(errorMessage().toStdString(), "");
    EXPECT_EQ(filesIn(setPath, {QStringLiteral("*.set")}),
              (QStringList{QStringLiteral("A.set"), QStringLiteral("B.set")}));
    EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/B/B00001.im7")));
    expectImagesOfTheSource(setPath, 1);
}

// Another process holds the lock of a child set (it is changing the child) when the
// conversion comes to move the child sets: the conversion waits for it, the holder's lock
// file stays where it is while it is held, what the holder writes into the child lands in
// the converted set's child, and no lock file or staging folder of the child is left.
TEST_F(StreamSetConversion, AChildSetWhoseLockAnotherProcessHoldsIsWaitedFor)
{
    makeSource(1);
    const QString child = setPath + QStringLiteral("/A");
    makeChildSet(child);
    const QByteArray lockName = QFile::encodeName(SetApi::SetLockNames(child).front());

    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        ::close(ready[0]);
        ::close(go[1]);
        int code = 0;
        {
            const SetApi::SetDoor door(SetApi::SetEntryPoint::PyOther, {child}, SetApi::SetAccess::Change);
            struct stat locked
            {
            };
            if (::lstat(lockName.constData(), &locked) != 0)
                code = 2;
            const char held = 'h';
            if (::write(ready[1], &held, 1) != 1)
                code = 2;
            char word = 0;
            if (::read(go[0], &word, 1) != 1)
                code = 2;
            // The lock file this process holds is still at its name.
            struct stat now
            {
            };
            if (::lstat(lockName.constData(), &now) != 0 || now.st_ino != locked.st_ino || now.st_dev != locked.st_dev)
                code = 3;
            QFile late(child + QStringLiteral("/late.txt"));
            if (!late.open(QIODevice::WriteOnly) || late.write("written under the child's lock") != 30)
                code = 4;
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char word = 0;
    ASSERT_EQ(::read(ready[0], &word, 1), 1);

    std::promise<void> converted;
    std::future<void> done = converted.get_future();
    std::thread converting([&] {
        convert();
        converted.set_value();
    });
    // While the child's lock is held, the conversion does not end.
    const bool endedWhileHeld = done.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
    const char goOn = 'g';
    EXPECT_EQ(::write(go[1], &goOn, 1), 1);
    int status = 0;
    EXPECT_EQ(::waitpid(holder, &status, 0), holder);
    converting.join();
    ::close(ready[0]);
    ::close(go[1]);

    EXPECT_FALSE(endedWhileHeld) << "the conversion moved the child set while another process held its lock";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "holder status " << status;
    EXPECT_EQ(errorMessage().toStdString(), "");
    expectImagesOfTheSource(setPath, 1);
    EXPECT_EQ(SetTest::readBytes(setPath + QStringLiteral("/A/late.txt")),
              QByteArray("written under the child's lock"));
    EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/A/B00001.im7")));
    EXPECT_EQ(QDir(setPath).entryList({QStringLiteral(".A.*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    // The child's lock works at its name: a change of the child passes at once.
    const SetApi::SetDoor again(SetApi::SetEntryPoint::PyOther, {child}, SetApi::SetAccess::Change);
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(lockName)));
}

TEST_F(StreamSetConversion, CancelRemovesTheTemporarySetAndKeepsTheSource)
{
    SourceSpec& spec = makeSource(5);
    auto trace = std::make_shared<DataObjects::Trace>(QStringLiteral("ADC1"));
    trace->append(0, 1);
    spec.traces = {trace};
    makeChildSet(setPath + QStringLiteral("/A"));
    feedback.onProgress = [this](double progress) {
        if (progress >= 40)
            control.cancel();
    };
    convert();
    EXPECT_FALSE(error);
    EXPECT_EQ(feedback.progresses, (std::vector<double>{20, 40}));
    EXPECT_EQ(feedback.messages.last(), QStringLiteral("Conversion canceled"));
    EXPECT_EQ(specs()[keyOf(setPath)].traceLoads, 1) << "the traces are still exported";
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/A.set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath));
}

TEST_F(StreamSetConversion, ReadFailureKeepsTheCaughtErrorAndTheSource)
{
    SourceSpec& spec = makeSource(4);
    spec.beforeLoad = [](unsigned int index) {
        if (index == 2)
            throw RTE::VerificationFailed(QStringLiteral("Frame data of image 3 cut short"));
    };
    makeChildSet(setPath + QStringLiteral("/A"));
    convert();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), RTE::VerificationFailed);
    EXPECT_EQ(errorMessage(), QStringLiteral("Frame data of image 3 cut short"));
    EXPECT_EQ(feedback.messages.last(), QStringLiteral("Error during conversion"));
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/A.set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath));
}

//! A folder tree as text, one entry a line with its bytes, for readable differences.
std::string treeText(const SetTest::Tree& tree)
{
    std::string text;
    for (const auto& [name, bytes] : tree)
        text += name.toStdString() + " [" + bytes.toStdString() + "]\n";
    return text;
}

TEST_F(StreamSetConversion, SetsBesideTheSourceAreLeftAlone)
{
    // Sets under the names "<name>_temp_Conversion" and "old_StreamSet", with sets in them or
    // not, are the user's: the conversion works in the set's staging folder and touches none.
    struct Case
    {
        const char* name;
        bool old;
        bool holdsSets;
    };
    for (const Case& c :
         {Case{"temporary name, plain", false, false}, Case{"temporary name, holding sets", false, true},
          Case{"old name, plain", true, false}, Case{"old name, holding sets", true, true}})
    {
        SCOPED_TRACE(c.name);
        SetUp();
        makeSource(1);
        makeChildSet(setPath + QStringLiteral("/A"));
        const QString beside = c.old ? oldPath : temporaryPath;
        makeChildSet(beside);
        if (c.holdsSets)
            makeChildSet(beside + QStringLiteral("/Kept"));
        const SetTest::Tree besideBefore = SetTest::folderTree(beside);
        convert();
        EXPECT_EQ(errorMessage().toStdString(), "");
        expectImagesOfTheSource(setPath, 1);
        EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/A/B00001.im7")));
        EXPECT_EQ(treeText(SetTest::folderTree(beside)), treeText(besideBefore));
        QFile file(beside + QStringLiteral(".set"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("SetTitle = \"child\";\n"));
    }
}

TEST_F(StreamSetConversion, AFailedStepOfTheSwapPutsEverythingBack)
{
    // Each rename of the conversion's journal fails once, in turn (as one fails whose
    // target is taken or lies on another volume): the recording, its child set and the
    // user's files are back as they were, and no staging entry stays.
    static int failAt = 0;
    static int steps = 0;
    SetApi::SetSetFileStepHook([](const char* what, int) {
        if (std::strcmp(what, "rename") == 0 && ++steps == failAt)
            throw SetApi::SetReplaceError(QStringLiteral("a rename made to fail"), QString(), EXDEV);
    });
    bool converted = false;
    int failures = 0;
    for (failAt = 1; !converted && failAt < 200; ++failAt)
    {
        SCOPED_TRACE(failAt);
        SetUp();
        makeSource(2);
        makeChildSet(setPath + QStringLiteral("/A"));
        writeFile(setPath + QStringLiteral("/notes.txt"), QByteArray("notes"));
        writeFile(setPath + QStringLiteral("/y.ims"), QByteArray("recording"));
        const SetTest::Tree before = SetTest::folderTree(folder);
        steps = 0;
        feedback.messages.clear();
        try
        {
            convert();
        }
        catch (const std::exception&)
        {
            // A failure before the images are stored is thrown.
            EXPECT_FALSE(error);
        }
        converted =
            !error && !feedback.messages.isEmpty() && feedback.messages.last() == QLatin1String("Conversion finished");
        C_SetFactory::Instance().ClearCache();
        // What a failure while the change ends leaves is settled at the next look at the set.
        C_SetFactory::Instance().Exists(setPath);
        EXPECT_EQ(QDir(folder)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                      .join(QLatin1Char(' '))
                      .toStdString(),
                  "Run1 Run1.set");
        if (converted)
        {
            expectImagesOfTheSource(setPath, 2);
            EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/A/B00001.im7")));
            EXPECT_TRUE(QFileInfo::exists(setPath + QStringLiteral("/notes.txt")));
            // A file of a stream's extension that the index does not name is the user's.
            QFile unnamed(setPath + QStringLiteral("/y.ims"));
            ASSERT_TRUE(unnamed.open(QIODevice::ReadOnly));
            EXPECT_EQ(unnamed.readAll(), QByteArray("recording"));
        }
        else
        {
            ++failures;
            EXPECT_TRUE(sourceIsIntact());
            EXPECT_EQ(treeText(SetTest::folderTree(folder)), treeText(before));
        }
    }
    SetApi::SetSetFileStepHook(nullptr);
    EXPECT_TRUE(converted) << "the conversion never completed";
    EXPECT_GT(failures, 3) << "the conversion made few steps through its journal";
}

TEST_F(StreamSetConversion, UserFilesThatCannotMoveKeepTheSource)
{
    makeSource(1);
    // A user file under the name of the converted set's first buffer file cannot move: the
    // conversion is refused and everything stays as it was.
    writeFile(setPath + QStringLiteral("/B00001.im7"), QByteArray("user's own"));
    writeFile(setPath + QStringLiteral("/notes.txt"), QByteArray("notes"));
    makeChildSet(setPath + QStringLiteral("/Child"));
    writeFile(setPath + QStringLiteral("/y.ims"));
    const SetTest::Tree before = SetTest::folderTree(folder);
    convert();
    ASSERT_TRUE(error);
    EXPECT_EQ(errorMessage(), QStringLiteral("The set '%1' is not converted: the converted set has entries of the "
                                             "names of files in its folder: B00001.im7")
                                  .arg(setPath));
    EXPECT_EQ(feedback.messages.last(), errorMessage());
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_EQ(treeText(SetTest::folderTree(folder)), treeText(before));
}

//! Traces of the given lengths with their axes.
Traces tracesOf(std::vector<unsigned int> lengths)
{
    Traces traces;
    for (unsigned int c = 0; c < lengths.size(); ++c)
    {
        auto trace = std::make_shared<DataObjects::Trace>(QStringLiteral("ADC%1").arg(c));
        for (unsigned int i = 0; i < lengths[c]; ++i)
            trace->append(0.5 * i, 10.0 * (c + 1) - i);
        trace->setXScaleProperties(QStringLiteral("ms"), QStringLiteral("time"));
        trace->setYScaleProperties(QStringLiteral("V%1").arg(c), QStringLiteral("channel %1").arg(c));
        traces.push_back(trace);
    }
    return traces;
}

void expectTraceFrames(const BufferApi::I_Buffer& buffer, const Traces& traces)
{
    ASSERT_EQ(buffer.GetFrameCount(), traces.size());
    for (unsigned int f = 0; f < traces.size(); ++f)
    {
        auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(f));
        ASSERT_NE(frame, nullptr);
        const QList<QPointF> points = traces[f]->data();
        ASSERT_EQ(frame->GetSizeX(), static_cast<unsigned int>(points.size()));
        EXPECT_EQ(frame->GetSizeY(), 2u);
        EXPECT_EQ(frame->GetSizeZ(), 1u);
        EXPECT_EQ(frame->GetDataType(), BufferApi::DT_DOUBLE);
        for (unsigned int i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ(frame->GetPixelDouble(i, 0, 0), points[i].y());
            EXPECT_EQ(frame->GetPixelDouble(i, 1, 0), points[i].x());
        }
        EXPECT_EQ(frame->GetScaleX(), Hn::LinearScale(1, 0, QStringLiteral("ms"), QStringLiteral("time")));
        EXPECT_EQ(frame->GetScaleI(),
                  Hn::LinearScale(1, 0, traces[f]->yScaleProperties().unit, traces[f]->yScaleProperties().description));
    }
}

TEST_F(StreamSetConversion, TracesBecomeTwoRowDoubleFrames)
{
    const Traces unequal = tracesOf({3, 5});
    expectTraceFrames(*SetApi::ConvertTracesToBuffer(unequal), unequal);
    EXPECT_EQ(SetApi::ConvertTracesToBuffer({})->GetFrameCount(), 0u);

    // The converted set holds them as its analog-data file.
    const Traces traces = tracesOf({5, 5});
    SourceSpec& spec = makeSource(1);
    spec.traces = traces;
    convert();
    EXPECT_EQ(errorMessage().toStdString(), "");
    const std::unique_ptr<BufferApi::I_Buffer> stored(
        BufferApi::ImportBuffer(setPath + QStringLiteral("/AnalogData.im7"), {}));
    ASSERT_NE(stored, nullptr);
    expectTraceFrames(*stored, traces);
}

TEST_F(StreamSetConversion, TracesTheAnalogDataFileCannotHoldKeepTheSource)
{
    // An analog-data file holds frames of one size only: traces of different lengths fail
    // while the traces are stored, which ends the conversion as a failed read does.
    SourceSpec& spec = makeSource(2);
    spec.traces = tracesOf({3, 5});
    convert();
    ASSERT_TRUE(error);
    EXPECT_FALSE(errorMessage().isEmpty());
    EXPECT_EQ(feedback.messages.last(), QStringLiteral("Error during conversion"));
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath));
}
TEST_F(StreamSetConversion, TracesNeedANativeTemporarySet)
{
    SourceSpec& spec = makeSource(2, QByteArray("SetViewCallback = \"ConversionTestView\";\n"));
    spec.traces = tracesOf({4});
    convert();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), RTE::VerificationFailed);
    EXPECT_EQ(errorMessage(), QStringLiteral("Can't store analog traces"));
    EXPECT_EQ(feedback.messages.last(), QStringLiteral("Error during conversion"));
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath));
}

TEST_F(StreamSetConversion, ParameterFileThatCannotBeCopiedIsThrown)
{
    // A parameter file larger than any file write may be: the staging folder and its
    // journal are made, the copy of the parameter file fails.
    makeSource(1, QByteArray("SetComments = \"") + QByteArray(64 * 1024, 'r') + QByteArray("\";\n"));
    const SetTest::Tree before = SetTest::folderTree(folder);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString message;
    try
    {
        convert();
    }
    catch (const RTE::VerificationFailed& e)
    {
        message = e.message();
    }
    catch (const std::exception& e)
    {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(message, QStringLiteral("Can't copy set parameter"));
    EXPECT_FALSE(error);
    EXPECT_TRUE(sourceIsIntact());
    EXPECT_EQ(treeText(SetTest::folderTree(folder)), treeText(before));
}
TEST_F(StreamSetConversion, SetWithoutParameterFileIsThrownUnchanged)
{
    // The copy of the parameter file refuses a source that has none; its error passes as
    // it is, and nothing is created.
    ASSERT_TRUE(QDir().mkpath(setPath));
    try
    {
        convert();
        ADD_FAILURE() << "converted a set without parameter file";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_NE(e.message(), QStringLiteral("Can't copy set parameter"));
    }
    EXPECT_FALSE(error);
    EXPECT_TRUE(feedback.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporaryPath + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(temporaryPath));
    EXPECT_TRUE(QFileInfo::exists(setPath));
}
} // namespace
