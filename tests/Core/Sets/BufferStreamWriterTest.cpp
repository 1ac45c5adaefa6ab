// The buffer stream writer with buffers: the streams the first buffer lays out (the index
// byte for byte), round trips through the set factory, refused images that leave every
// stream file as it was, and the writer's stop after a failed write.

#include "BufferStreamWriterSupport.h"
#include "FolderTree.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace StreamWriterTest;
using BufferApi::BufferPackType_t;

namespace
{
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

//! The file prefixes of the index's reader entries, in order.
QStringList prefixesOf(const QByteArray& index)
{
    QStringList prefixes;
    static const QRegularExpression prefix(QStringLiteral("<ReaderInfo [^>]*FilePrefix=\"([^\"]*)\""));
    auto it = prefix.globalMatch(QString::fromUtf8(index));
    while (it.hasNext())
        prefixes << it.next().captured(1);
    return prefixes;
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

class BufferStreamWriterTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    QString folder = root + QStringLiteral("/Recording");
    QString indexFile = folder + QStringLiteral("/ReaderConfiguration.xml");
};

// One reader entry of the index as the format lays it out.
QByteArray entry(const char* name, const char* type, const QString& prefix, const char* description, int frame)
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
} // namespace

TEST_F(BufferStreamWriterTest, FirstBufferWritesTheIndexOfEveryStreamInRegistrationOrder)
{
    BufferSpec spec;
    spec.masks = true;
    spec.scalars = {{"Vorticity", BufferApi::DT_FLOAT}};
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(2));
        EXPECT_FALSE(QFile::exists(indexFile));
        writer.Store(makeBuffer(spec, 0).get());
    }
    const auto frames = [](int i) {
        return entry("Images_16bit_8Bit", "Core.Set.Recording.FrameReader", QStringLiteral("Frame%1").arg(i),
                     "Halvoren image stream format", i);
    };
    const auto mask = [](int i) {
        return entry("Masks", "Core.Set.Recording.MaskFrameReader", QStringLiteral("Mask%1").arg(i),
                     "Halvoren mask stream format", i);
    };
    const auto scalar = [](int i) {
        return entry("ScalarField", "Core.Set.Recording.ScalarFieldFrameReader", QStringLiteral("ScalarField%1").arg(i),
                     "Halvoren scalar field stream format", i);
    };
    const auto scales = [](int i) {
        return entry("ScaleReaderV1", "Core.Set.Recording.ScaleReader", QStringLiteral("FrameScales%1").arg(i),
                     "Frame scale files", i);
    };
    const auto metaData = [](int i, int frame) {
        return entry("AttributeReaderV1", "Core.Set.Recording.AttributeReader", QStringLiteral("MetaData%1").arg(i),
                     "Attribute streaming file", frame);
    };
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<ReaderCfg>\n"
                                "    <Version>1</Version>\n" +
                                frames(0) + mask(0) + scalar(0) + frames(1) + mask(1) + scalar(1) + scales(0) +
                                scales(1) + metaData(0, 0) + metaData(1, 1) + metaData(2, -1) + "</ReaderCfg>\n";
    EXPECT_EQ(readFile(indexFile), expected);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/StreamSet.xml")));
}

namespace
{
struct RoundTrip
{
    const char* name;
    BufferSpec spec;
    int wordPack;
    int floatPack;
    bool disableMasks = false;
};

// Everything stored comes back through the set factory as it was written.
void expectReadsBack(const QString& folder, const RoundTrip& c, unsigned int images)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), images);
    const bool masks = c.spec.masks && !c.disableMasks;
    for (unsigned int image = 0; image < images; ++image)
    {
        SCOPED_TRACE(image);
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetFrameCount(), c.spec.frames);
        BufferApi::C_BufferAttributes attributes(read.get());
        EXPECT_EQ(attributes.GetString("Exposure"), exposure(image));
        EXPECT_TRUE(attributes.GetString("_Comment").isEmpty());
        for (unsigned int f = 0; f < c.spec.frames; ++f)
        {
            SCOPED_TRACE(f);
            BufferApi::I_Frame* frame = read->GetFrame(f);
            ASSERT_EQ(frame->GetSizeX(), width(f));
            ASSERT_EQ(frame->GetSizeY(), height(f));
            // 8-bit streams are read as words.
            EXPECT_EQ(frame->GetDataType(), c.spec.type == BufferApi::DT_BYTE ? BufferApi::DT_WORD : c.spec.type);
            EXPECT_EQ(frame->HasMask(), masks);
            EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Gain"), gain(image, f));
            EXPECT_EQ(frame->GetScaleX().getFactor(), 0.5 + f);
            bool pixelsEqual = true, masksEqual = true, scalarsEqual = true;
            for (unsigned int y = 0; y < height(f); ++y)
                for (unsigned int x = 0; x < width(f); ++x)
                {
                    pixelsEqual =
                        pixelsEqual && frame->GetComponentPixel(0, x, y, 0) == pixel(c.spec.type, image, f, x, y);
                    if (masks)
                        masksEqual = masksEqual && frame->GetMask(x, y, 0) == maskValid(image, f, x, y);
                    for (std::size_t k = 0; k < c.spec.scalars.size(); ++k)
                    {
                        const int component = frame->GetComponentIndex("TS:" + c.spec.scalars[k].name);
                        scalarsEqual = scalarsEqual && component >= 0 &&
                                       frame->GetComponentPixel(component, x, y, 0) ==
                                           scalarValue(c.spec.scalars[k].type, k, image, f, x, y);
                    }
                }
            EXPECT_TRUE(pixelsEqual);
            EXPECT_TRUE(masksEqual);
            EXPECT_TRUE(scalarsEqual);
            EXPECT_EQ(BufferApi::GetNamesOfFrameBoundTypedScalars(frame).size(), c.spec.scalars.size());
        }
    }
}
} // namespace

TEST_F(BufferStreamWriterTest, BuffersReadBackThroughTheSetFactory)
{
    const std::vector<RoundTrip> cases = {
        {"u8, one frame, pack 0", {BufferApi::DT_BYTE, 1}, 0, 0},
        {"u16 with masks, zlib", {BufferApi::DT_WORD, 2, true}, 2, 0},
        {"u16 with masks not stored", {BufferApi::DT_WORD, 2, true}, 0, 0, true},
        {"u16, pack 19, three frames", {BufferApi::DT_WORD, 3}, 19, 0},
        {"float with masks and scalars of three types",
         {BufferApi::DT_FLOAT,
          2,
          true,
          {{"Vorticity", BufferApi::DT_FLOAT}, {"Count", BufferApi::DT_WORD}, {"Energy", BufferApi::DT_DOUBLE}}},
         0,
         2},
        {"double, zlib float streams", {BufferApi::DT_DOUBLE, 2, false, {{"Speed", BufferApi::DT_FLOAT}}}, 2, 2},
        {"float, float pack 1", {BufferApi::DT_FLOAT, 1}, 0, 1},
    };
    const unsigned int images = 3;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const RoundTrip& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/RoundTrip%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(c.wordPack));
            writer.SetCompressionTypeFloat(BufferPackType_t(c.floatPack));
            if (c.disableMasks)
                writer.DisableMaskStorage();
            for (unsigned int image = 0; image < images; ++image)
                writer.Store(std::shared_ptr<const BufferApi::I_Buffer>(makeBuffer(c.spec, image)));
        }
        expectReadsBack(path, c, images);
    }
}
