// The buffer stream writer with raw recorded camera images: the index with the frame
// transformers of every frame, their side files, the frames read back decoded through the
// set factory, and images of another kind or layout refused without a byte written.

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
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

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

std::unique_ptr<DataObjects::RecordedImage> recorded(unsigned int image, unsigned int frames = 2,
                                                     QSize size = frameSize)
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> list;
    for (unsigned int f = 0; f < frames; ++f)
    {
        std::vector<unsigned char> data(static_cast<std::size_t>(size.width() * size.height()));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = rawPixel(image, f, i);
        auto frame = std::make_unique<DataObjects::RecordedFrame>(
            size, std::make_unique<Bytes>(std::move(data)), std::make_unique<DataObjects::FrameDecoder::Raw8>(),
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

class BufferStreamWriterRecordedTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    QString folder = root + QStringLiteral("/Recording");
};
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

TEST_F(BufferStreamWriterRecordedTest, RecordedImagesReadBackDecodedWithTheirAttributes)
{
    const unsigned int images = 3;
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(2));
        for (unsigned int image = 0; image < images; ++image)
            writer.Store(*recorded(image));
    }
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), images);
    for (unsigned int image = 0; image < images; ++image)
    {
        SCOPED_TRACE(image);
        const auto source = recorded(image);
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        ASSERT_EQ(read->GetFrameCount(), 2u);
        EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString("Trigger"), QString::number(image * 100));
        for (unsigned int f = 0; f < 2; ++f)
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
