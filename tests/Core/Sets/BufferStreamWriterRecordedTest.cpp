// The buffer stream writer with raw recorded camera images: the index with the frame
// transformers of every frame, their side files, the frames read back decoded through the
// set factory, images of another kind or layout refused without a byte written, and the
// parallel frame writer behind it: its refusals, a frame failing on its thread, and its
// threads ended with the writer.

#include "BufferStreamWriterSupport.h"
#include "FolderTree.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

using BufferApi::BufferPackType_t;

namespace
{
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

class Bytes : public RTE::MemoryBlock
{
public:
    explicit Bytes(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    void* get() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    void release() override {}

private:
    std::vector<unsigned char> m_bytes;
};

//! Encoded bytes that are gone when a writer asks for them: a camera buffer handed back
//! before its frame was written.
class ReleasedBytes : public RTE::MemoryBlock
{
public:
    ReleasedBytes(std::uint64_t size, unsigned int frame) : m_size(size), m_frame(frame) {}
    void* get() const override { throw RTE::Exception(releasedText(m_frame)); }
    std::uint64_t size() const override { return m_size; }
    void release() override {}

    static QString releasedText(unsigned int frame)
    {
        return QStringLiteral("camera buffer of frame %1 was released").arg(frame);
    }

private:
    std::uint64_t m_size;
    unsigned int m_frame;
};

const QSize frameSize(4, 3);

unsigned char rawPixel(unsigned int image, unsigned int frame, std::size_t i)
{
    return static_cast<unsigned char>(40 + image * 13 + frame * 7 + i * 3);
}

//! Per frame: a dark image, then an offset.
DataObjects::FrameTransformerChain chainOf(unsigned int frame)
{
    auto dark = std::make_shared<DataObjects::FrameData>(frameSize);
    for (std::int64_t i = 0; i < dark->size(); ++i)
        dark->data()[i] = static_cast<std::uint16_t>(i % 4 + frame);
    return DataObjects::FrameTransformerChain()
        .with(std::make_unique<DataObjects::DarkImageSubtraction>(dark))
        .with(std::make_unique<DataObjects::AddOffset>(5 + static_cast<int>(frame)));
}

//! The frames listed as released have encoded bytes that cannot be read.
std::unique_ptr<DataObjects::RecordedImage> recorded(unsigned int image, unsigned int frames = 2,
                                                     QSize size = frameSize,
                                                     const std::set<unsigned int>& released = {})
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> list;
    for (unsigned int f = 0; f < frames; ++f)
    {
        std::vector<unsigned char> data(static_cast<std::size_t>(size.width() * size.height()));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = rawPixel(image, f, i);
        std::unique_ptr<RTE::MemoryBlock> bytes;
        if (released.count(f))
            bytes = std::make_unique<ReleasedBytes>(data.size(), f);
        else
            bytes = std::make_unique<Bytes>(std::move(data));
        auto frame = std::make_unique<DataObjects::RecordedFrame>(
            size, std::move(bytes), std::make_unique<DataObjects::FrameDecoder::Raw8>(),
            size == frameSize ? chainOf(f) : DataObjects::FrameTransformerChain());
        frame->attributes().setAttribute(
            DataObjects::Attribute("Exposure", QStringLiteral("e%1.%2").arg(image).arg(f)));
        list.push_back(std::move(frame));
    }
    auto result = std::make_unique<DataObjects::RecordedImage>(std::move(list));
    result->globalAttributes().setAttribute(DataObjects::Attribute("Trigger", static_cast<int>(image * 100)));
    return result;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString message(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return QStringLiteral("<nothing thrown>");
}

QByteArray readerEntry(const char* name, const char* type, const QString& prefix, const char* description, int frame)
{
    QByteArray text = "    <ReaderInfo Name=\"" + QByteArray(name) + "\" Type=\"" + type + "\" FilePrefix=\"" +
                      prefix.toUtf8() + "\" FormatDescription=\"" + description + "\">\n";
    if (frame < 0)
        text += "        <ContentPurpose IsAssociatedToFrames=\"false\" IsAssociatedToEntireImage=\"true\" "
                "IsAssociatedToAllImages=\"false\"/>\n";
    else
        text += "        <ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
                "IsAssociatedToAllImages=\"false\" StartFrame=\"" +
                QByteArray::number(frame) + "\" EndFrame=\"" + QByteArray::number(frame) + "\"/>\n";
    return text + "    </ReaderInfo>\n";
}

QByteArray transformerEntry(const DataObjects::FrameTransformer& transformer, int number, int frame)
{
    return "    <Transformer ID=\"" + transformer.id().toUtf8() + "\" Label=\"" + transformer.label().toUtf8() +
           "\" FilePrefix=\"Transformer" + QByteArray::number(number) + "\" MinZentuVersion=\"" +
           transformer.minimalZentuVersion().toString().toUtf8() +
           "\">\n"
           "        <ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
           "IsAssociatedToAllImages=\"false\" StartFrame=\"" +
           QByteArray::number(frame) + "\" EndFrame=\"" + QByteArray::number(frame) +
           "\"/>\n"
           "    </Transformer>\n";
}

//! The set in the folder holds `images` images of `frames` frames each, read back as the
//! recorded images they were made from: decoded pixels, image and frame attributes.
void expectReadBack(const QString& folder, unsigned int frames, unsigned int images)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), images);
    for (unsigned int image = 0; image < images; ++image)
    {
        SCOPED_TRACE(image);
        const auto source = recorded(image, frames);
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        ASSERT_EQ(read->GetFrameCount(), frames);
        EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString("Trigger"), QString::number(image * 100));
        for (unsigned int f = 0; f < frames; ++f)
        {
            SCOPED_TRACE(f);
            const std::unique_ptr<DataObjects::ImageVariant> decoded = source->getFrame(f);
            const auto& expected = dynamic_cast<const DataObjects::Image<unsigned short>&>(*decoded);
            BufferApi::I_Frame* frame = read->GetFrame(f);
            ASSERT_EQ(frame->GetSizeX(), 4u);
            ASSERT_EQ(frame->GetSizeY(), 3u);
            bool equal = true;
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 4; ++x)
                    equal = equal && frame->GetComponentPixel(0, x, y, 0) == expected.GetPixel(x, y);
            EXPECT_TRUE(equal);
            EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Exposure"),
                      QStringLiteral("e%1.%2").arg(image).arg(f));
        }
    }
}

//! The threads of this process.
std::size_t threadCount()
{
    return static_cast<std::size_t>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

//! Waits up to two seconds for the process to have that many threads: an ended thread may
//! stay listed for a moment after it was joined.
bool threadCountReturnsTo(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (threadCount() != count && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(5);
    return threadCount() == count;
}

class BufferStreamWriterRecordedTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    QString folder = root + QStringLiteral("/Recording");
};

using BufferStreamWriterRecordedThreads = BufferStreamWriterRecordedTest;
} // namespace

TEST_F(BufferStreamWriterRecordedTest, TwoTransformersPerFrameGiveTheNewerIndexAndTheirSideFiles)
{
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(0));
        writer.Store(*recorded(0));
    }
    const auto frames = [](int i) {
        return readerEntry("Images_16bit_8Bit", "Core.Set.Recording.FrameReader", QStringLiteral("Frame%1").arg(i),
                           "Halvoren image stream format", i);
    };
    const auto scales = [](int i) {
        return readerEntry("ScaleReaderV1", "Core.Set.Recording.ScaleReader", QStringLiteral("FrameScales%1").arg(i),
                           "Frame scale files", i);
    };
    const auto metaData = [](int i, int frame) {
        return readerEntry("AttributeReaderV1", "Core.Set.Recording.AttributeReader",
                           QStringLiteral("MetaData%1").arg(i), "Attribute streaming file", frame);
    };
    // Transformers are numbered over the frames in the order of each frame's chain.
    QByteArray transformers;
    QStringList sideFiles;
    int number = 0;
    for (int f = 0; f < 2; ++f)
        chainOf(static_cast<unsigned int>(f)).forEachTransformer([&](const DataObjects::FrameTransformer& t) {
            transformers += transformerEntry(t, number, f);
            sideFiles << QStringLiteral("Transformer%1%2")
                             .arg(number)
                             .arg(t.id() == QStringLiteral("add-offset") ? QStringLiteral("-offset.xml")
                                                                         : QStringLiteral("-dark.im7"));
            ++number;
        });
    ASSERT_EQ(number, 4);
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<StreamCfg>\n"
                                "    <Version>2</Version>\n"
                                "    <MinZentuVersion>10.2.0</MinZentuVersion>\n" +
                                frames(0) + scales(0) + metaData(0, 0) + frames(1) + scales(1) + metaData(1, 1) +
                                metaData(2, -1) + transformers + "</StreamCfg>\n";
    EXPECT_EQ(readFile(folder + QStringLiteral("/StreamSet.xml")), expected);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/ReaderConfiguration.xml")));
    for (const QString& sideFile : sideFiles)
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + sideFile)) << sideFile.toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Frame0-decoder.xml")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Transformer4-dark.im7")));
}

TEST_F(BufferStreamWriterRecordedTest, RecordedImagesOfOneToThreeFramesReadBackDecodedWithTheirAttributes)
{
    const unsigned int images = 3;
    for (unsigned int frames = 1; frames <= 3; ++frames)
    {
        SCOPED_TRACE(frames);
        const QString path = root + QStringLiteral("/Frames%1").arg(frames);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(2));
            for (unsigned int image = 0; image < images; ++image)
                writer.Store(*recorded(image, frames));
        }
        expectReadBack(path, frames, images);
    }
}

TEST_F(BufferStreamWriterRecordedTest, ImagesOfAnotherKindOrLayoutAreRefusedWithoutAByteWritten)
{
    const StreamWriterTest::BufferSpec bufferSpec{.type = BufferApi::DT_WORD, .frames = 2};
    struct Refusal
    {
        const char* name;
        bool firstRecorded;
        std::function<void(SetApi::BufferStreamWriter&)> store;
        QString message;
    };
    const std::vector<Refusal> cases = {
        {"a buffer after recorded images", true,
         [&](SetApi::BufferStreamWriter& w) { w.Store(StreamWriterTest::makeBuffer(bufferSpec, 2).get()); },
         "Stream set writer: image kind differs from the first image."},
        {"a recorded image after buffers", false, [](SetApi::BufferStreamWriter& w) { w.Store(*recorded(2)); },
         "Initializing parallel writer failed."},
        {"three frames after two", true, [](SetApi::BufferStreamWriter& w) { w.Store(*recorded(2, 3)); },
         "Number of frames must not change"},
        {"a narrower frame", true, [](SetApi::BufferStreamWriter& w) { w.Store(*recorded(2, 2, QSize(3, 3))); },
         "Image width must not change"},
        {"a lower frame", true, [](SetApi::BufferStreamWriter& w) { w.Store(*recorded(2, 2, QSize(4, 2))); },
         "Image height must not change"},
        {"no frames", true,
         [](SetApi::BufferStreamWriter& w) {
             w.Store(DataObjects::RecordedImage(std::vector<std::unique_ptr<DataObjects::RecordedFrame>>()));
         },
         "Image must not be empty"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/Refused%1").arg(i);
        SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
        for (unsigned int image = 0; image < 2; ++image)
        {
            if (c.firstRecorded)
                writer.Store(*recorded(image));
            else
                writer.Store(StreamWriterTest::makeBuffer(bufferSpec, image).get());
        }
        const SetTest::Tree before = SetTest::folderTree(path);
        EXPECT_EQ(message([&] { c.store(writer); }), c.message);
        EXPECT_EQ(SetTest::folderTree(path), before);
    }
}

TEST_F(BufferStreamWriterRecordedTest, ParallelWritesAreRefusedWithoutAByteWritten)
{
    using Writer = SetApi::BufferStreamWriter;
    const auto storeBuffer = [](unsigned int frames) {
        return [frames](Writer& w) {
            w.Store(StreamWriterTest::makeBuffer({.type = BufferApi::DT_WORD, .frames = frames}, 0).get());
        };
    };
    const auto storeRecorded = [](unsigned int frames) {
        return [frames](Writer& w) { w.Store(*recorded(0, frames)); };
    };
    const auto storeImageBuffer = [](Writer& w) {
        std::vector<std::unique_ptr<DataObjects::ImageVolume<unsigned short>>> volumes;
        for (int f = 0; f < 2; ++f)
            volumes.push_back(std::make_unique<DataObjects::ImageVolume<unsigned short>>(
                DataObjects::Image<unsigned short>(DataObjects::ImageData<unsigned short>(4, 3))));
        w.Store(DataObjects::ImageBuffer<unsigned short>(std::move(volumes), DataObjects::AttributesContainer()));
    };
    const auto parallelWrites = [](unsigned int count) {
        return [count](Writer& w) { w.initializeParallelWrites(count); };
    };
    const auto nothing = [](Writer&) {};
    const QString countDiffers = QStringLiteral("Invalid argument: 'm_imageWriters.size() != frameCount'");
    const QString notInitialized = QStringLiteral("Initializing parallel writer failed.");
    struct Refusal
    {
        const char* name;
        std::function<void(Writer&)> before;
        std::function<void(Writer&)> refused;
        bool invalidArgument;
        QString message;
    };
    const std::vector<Refusal> cases = {
        {"a count of 0", nothing, parallelWrites(0), true, "Invalid argument: '!frameCount'"},
        {"before the first image", nothing, parallelWrites(1), true, countDiffers},
        {"two on the three image streams of a buffer", storeBuffer(3), parallelWrites(2), true, countDiffers},
        {"two on the three image streams of a recorded image", storeRecorded(3), parallelWrites(2), true, countDiffers},
        {"a second parallel writer", storeRecorded(3), parallelWrites(3), false, "Parallel writer already exists."},
        {"a raw recorded image after a buffer", storeBuffer(2), storeRecorded(2), false, notInitialized},
        {"a raw recorded image after an image buffer", storeImageBuffer, storeRecorded(2), false, notInitialized},
        {"a raw recorded image on a buffer's streams with parallel writes",
         [&](Writer& w) {
             storeBuffer(2)(w);
             w.initializeParallelWrites(2);
         },
         storeRecorded(2), false, notInitialized},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/Refused%1").arg(i);
        Writer writer(path, imageSet, BufferPackType_t(0));
        c.before(writer);
        const SetTest::Tree before = SetTest::folderTree(path);
        try
        {
            c.refused(writer);
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), c.message);
            if (c.invalidArgument)
                EXPECT_NE(dynamic_cast<const RTE::InvalidArgumentError*>(&e), nullptr);
            else
                EXPECT_NE(dynamic_cast<const RTE::VerificationFailed*>(&e), nullptr);
        }
        EXPECT_EQ(SetTest::folderTree(path), before);
    }
}

TEST_F(BufferStreamWriterRecordedTest, FramesFailingOnTheirThreadsStopTheWriterWithEveryFailedFramesText)
{
    struct Failure
    {
        unsigned int frames;
        std::set<unsigned int> released;
    };
    const std::vector<Failure> cases = {{3, {1}}, {3, {0, 2}}, {1, {0}}};
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Failure& c = cases[i];
        SCOPED_TRACE(i);
        const QString path = root + QStringLiteral("/Failed%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
            writer.Store(*recorded(0, c.frames));
            const QString failure = message([&] { writer.Store(*recorded(1, c.frames, frameSize, c.released)); });
            // The frames end in any order; each failed one has its line.
            QStringList lines = failure.split(QLatin1Char('\n'));
            lines.sort();
            QStringList expected;
            for (unsigned int f : c.released)
                expected << QStringLiteral("Failed to write image: ") + ReleasedBytes::releasedText(f);
            expected.sort();
            EXPECT_EQ(lines, expected);
            EXPECT_TRUE(writer.stopped());

            const SetTest::Tree before = SetTest::folderTree(path);
            EXPECT_EQ(message([&] { writer.Store(*recorded(2, c.frames)); }),
                      QStringLiteral("Stream set writer stopped after a failed write: ") + failure);
            EXPECT_EQ(SetTest::folderTree(path), before);
        }
        // The set holds the image before the failed one, whole in every stream.
        expectReadBack(path, c.frames, 1);
    }
}

TEST_F(BufferStreamWriterRecordedTest, DestroyingTheWriterEndsTheThreadOfEveryImageStream)
{
    const std::size_t before = threadCount();
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(0));
        EXPECT_EQ(threadCount(), before);
        writer.Store(*recorded(0, 3));
        // The threads stay for the next image.
        EXPECT_EQ(threadCount(), before + 3);
        writer.Store(*recorded(1, 3));
        EXPECT_EQ(threadCount(), before + 3);
    }
    EXPECT_TRUE(threadCountReturnsTo(before));
    expectReadBack(folder, 3, 2);
}

TEST_F(BufferStreamWriterRecordedThreads, WritersOnFourThreadsStoreImagesOfOneToFourFrames)
{
    // Each thread owns a writer whose frame threads all write at the same time as the others'.
    const unsigned int images = 4;
    std::vector<QString> failures(4);
    std::vector<std::thread> threads;
    for (unsigned int frames = 1; frames <= 4; ++frames)
        threads.emplace_back([&, frames] {
            failures[frames - 1] = message([&] {
                SetApi::BufferStreamWriter writer(root + QStringLiteral("/Frames%1").arg(frames), imageSet,
                                                  BufferPackType_t(2));
                for (unsigned int image = 0; image < images; ++image)
                    writer.Store(*recorded(image, frames));
            });
        });
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned int frames = 1; frames <= 4; ++frames)
    {
        SCOPED_TRACE(frames);
        EXPECT_EQ(failures[frames - 1], QStringLiteral("<nothing thrown>"));
        expectReadBack(root + QStringLiteral("/Frames%1").arg(frames), frames, images);
    }
}
