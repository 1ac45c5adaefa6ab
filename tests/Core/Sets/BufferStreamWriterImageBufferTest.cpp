// The buffer stream writer with image buffers of the data-object model, handed over
// directly, through the image-buffer writer interface or wrapped in a recorded image:
// masks stored when created (or always, with lazy mask storage), scalar fields, and the
// refusals of image buffers that do not fit the first.

#include "BufferStreamWriterSupport.h"
#include "FolderTree.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace StreamWriterTest;
using BufferApi::BufferPackType_t;

namespace
{
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

struct ImageSpec
{
    BufferApi::E_DataType type = BufferApi::DT_WORD;
    unsigned int frames = 2;
    //! Masks created on every frame, or on the last frame only.
    bool masks = false;
    bool maskOnLastFrameOnly = false;
    std::vector<Scalar> fields = {};
    //! Damage for refusal tests.
    bool zeroWidthFrame0 = false;
    bool narrowerLastFrame = false;
    bool lastFieldTypeDouble = false;
};

template <typename T>
void fill(DataObjects::ImageBuffer<T>& buffer, const ImageSpec& spec, unsigned int image)
{
    for (unsigned int f = 0; f < spec.frames; ++f)
    {
        DataObjects::ImageVolume<T>& volume = *buffer.getFrameTSPtr(f);
        DataObjects::Image<T>& plane = volume.getPlane(0);
        const bool last = f + 1 == spec.frames;
        for (unsigned int y = 0; y < plane.GetHeight(); ++y)
            for (unsigned int x = 0; x < plane.GetWidth(); ++x)
                plane(x, y) = static_cast<T>(pixel(spec.type, image, f, x, y));
        if (spec.masks || (spec.maskOnLastFrameOnly && last))
        {
            DataObjects::Mask& mask = plane.GetMask();
            for (unsigned int y = 0; y < plane.GetHeight(); ++y)
                for (unsigned int x = 0; x < plane.GetWidth(); ++x)
                    mask.SetValid(x, y, maskValid(image, f, x, y));
        }
        for (std::size_t k = 0; k < spec.fields.size(); ++k)
        {
            const BufferApi::E_DataType type = spec.lastFieldTypeDouble && last && k + 1 == spec.fields.size()
                                                   ? BufferApi::DT_DOUBLE
                                                   : spec.fields[k].type;
            auto field = plane.GetScalarFields().Add(type, QString::fromStdString(spec.fields[k].name), nullptr);
            field->SetScaleI(Hn::LinearScale(2.0, 0.0, QStringLiteral("m/s"), QStringLiteral("speed")));
            DataObjects::ImageDataVariant& data = field->GetData();
            for (unsigned int y = 0; y < field->GetHeight(); ++y)
                for (unsigned int x = 0; x < field->GetWidth(); ++x)
                {
                    const double value = scalarValue(spec.fields[k].type, k, image, f, x, y);
                    void* raw = const_cast<void*>(SetApi::BufferStreamWriter::GetRawPointerFromImageDataVariant(data));
                    const std::size_t at = static_cast<std::size_t>(y) * field->GetWidth() + x;
                    switch (type)
                    {
                    case BufferApi::DT_BYTE:
                        static_cast<unsigned char*>(raw)[at] = static_cast<unsigned char>(value);
                        break;
                    case BufferApi::DT_WORD:
                        static_cast<unsigned short*>(raw)[at] = static_cast<unsigned short>(value);
                        break;
                    case BufferApi::DT_FLOAT:
                        static_cast<float*>(raw)[at] = static_cast<float>(value);
                        break;
                    default:
                        static_cast<double*>(raw)[at] = value;
                        break;
                    }
                }
        }
        volume.GetAttributes().setAttribute(DataObjects::Attribute("Gain", gain(image, f)));
    }
    buffer.GetGlobalAttributes().setAttribute(DataObjects::Attribute("Exposure", exposure(image)));
    buffer.GetGlobalAttributes().setAttribute(
        DataObjects::Attribute("Samples", std::vector<double>{1.5, 2.5, 3.5, 4.5}));
}

template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> makeTyped(const ImageSpec& spec, unsigned int image)
{
    std::vector<std::unique_ptr<DataObjects::ImageVolume<T>>> volumes;
    for (unsigned int f = 0; f < spec.frames; ++f)
    {
        const bool last = f + 1 == spec.frames;
        const unsigned int w = spec.zeroWidthFrame0 && f == 0 ? 0 : width(f) - (spec.narrowerLastFrame && last ? 1 : 0);
        // The plane's mask is created only when asked for.
        DataObjects::Image<T> plane(DataObjects::ImageData<T>(w, height(f)));
        plane.ReplaceMaskStrategy(std::make_unique<DataObjects::LazyMask>(w, height(f), true));
        volumes.push_back(std::make_unique<DataObjects::ImageVolume<T>>(std::move(plane)));
    }
    auto buffer = std::make_unique<DataObjects::ImageBuffer<T>>(std::move(volumes), DataObjects::AttributesContainer());
    if (!spec.zeroWidthFrame0)
        fill(*buffer, spec, image);
    return buffer;
}

std::unique_ptr<DataObjects::ImageBufferVariant> makeImageBuffer(const ImageSpec& spec, unsigned int image)
{
    switch (spec.type)
    {
    case BufferApi::DT_BYTE:
        return makeTyped<unsigned char>(spec, image);
    case BufferApi::DT_FLOAT:
        return makeTyped<float>(spec, image);
    case BufferApi::DT_DOUBLE:
        return makeTyped<double>(spec, image);
    case BufferApi::DT_INT32:
        return makeTyped<int>(spec, image);
    default:
        return makeTyped<unsigned short>(spec, image);
    }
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

QStringList prefixesOf(const QString& indexFile)
{
    QFile file(indexFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList prefixes;
    static const QRegularExpression prefix(QStringLiteral("<ReaderInfo [^>]*FilePrefix=\"([^\"]*)\""));
    auto it = prefix.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext())
        prefixes << it.next().captured(1);
    return prefixes;
}

enum class Route
{
    Store,
    ImageBufferWriter,
    WrappedInRecordedImage,
};

class BufferStreamWriterImageBufferTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
};
} // namespace

TEST_F(BufferStreamWriterImageBufferTest, ImageBuffersReadBackThroughTheSetFactory)
{
    using BufferApi::DT_BYTE, BufferApi::DT_WORD, BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE;
    struct RoundTrip
    {
        const char* name;
        ImageSpec spec;
        Route route;
        int wordPack;
        bool lazyMasks;
    };
    const std::vector<RoundTrip> cases = {
        {"u16 without masks", {.type = DT_WORD, .frames = 2}, Route::Store, 0, false},
        {"u8 with masks, through the writer interface",
         {.type = DT_BYTE, .frames = 1, .masks = true},
         Route::ImageBufferWriter,
         2,
         false},
        {"float with masks and scalar fields, zlib",
         {.type = DT_FLOAT, .frames = 2, .masks = true, .fields = {{"U", DT_FLOAT}, {"N", DT_WORD}, {"E", DT_DOUBLE}}},
         Route::Store,
         2,
         false},
        {"double wrapped in a recorded image, three frames",
         {.type = DT_DOUBLE, .frames = 3, .masks = true, .fields = {{"Speed", DT_FLOAT}}},
         Route::WrappedInRecordedImage,
         19,
         false},
        {"u16 with lazy masks", {.type = DT_WORD, .frames = 2}, Route::Store, 0, true},
    };
    const unsigned int images = 3;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const RoundTrip& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/RoundTrip%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(c.wordPack));
            if (c.lazyMasks)
                writer.EnableLazyMaskStorage();
            for (unsigned int image = 0; image < images; ++image)
            {
                std::unique_ptr<DataObjects::ImageBufferVariant> buffer = makeImageBuffer(c.spec, image);
                switch (c.route)
                {
                case Route::Store:
                    writer.Store(*buffer);
                    break;
                case Route::ImageBufferWriter:
                    static_cast<DataObjects::ImageBufferWriter&>(writer).write(*buffer);
                    break;
                case Route::WrappedInRecordedImage:
                    writer.Store(DataObjects::RecordedImage(std::move(buffer)));
                    break;
                }
            }
        }
        std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
        ASSERT_TRUE(set);
        ASSERT_EQ(set->getSize(), images);
        const bool masks = c.spec.masks || c.lazyMasks;
        for (unsigned int image = 0; image < images; ++image)
        {
            SCOPED_TRACE(image);
            std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
            ASSERT_EQ(read->GetFrameCount(), c.spec.frames);
            BufferApi::C_BufferAttributes attributes(read.get());
            EXPECT_EQ(attributes.GetString("Exposure"), exposure(image));
            double samples[4] = {};
            EXPECT_EQ(attributes.GetArray("Samples", 4, BufferApi::DT_DOUBLE, samples), 4u);
            EXPECT_EQ(samples[3], 4.5);
            for (unsigned int f = 0; f < c.spec.frames; ++f)
            {
                SCOPED_TRACE(f);
                BufferApi::I_Frame* frame = read->GetFrame(f);
                ASSERT_EQ(frame->GetSizeX(), width(f));
                ASSERT_EQ(frame->GetSizeY(), height(f));
                EXPECT_EQ(frame->HasMask(), masks);
                EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Gain"), gain(image, f));
                const FrameMatch match = matchFrame(*frame, c.spec.type, c.spec.masks, c.spec.fields, image, f);
                EXPECT_TRUE(match.pixels);
                EXPECT_TRUE(match.masks);
                EXPECT_TRUE(match.scalars);
            }
        }
    }
}

TEST_F(BufferStreamWriterImageBufferTest, MaskStreamsFollowTheMasksOfTheFirstImageBuffer)
{
    using BufferApi::DT_WORD;
    struct SetUp
    {
        const char* name;
        ImageSpec spec;
        bool lazyMasks;
        QStringList prefixes;
    };
    const QStringList common = {"FrameScales0", "FrameScales1", "MetaData0", "MetaData1", "MetaData2"};
    const std::vector<SetUp> cases = {
        {"masks never created", {.type = DT_WORD}, false, QStringList{"Frame0", "Frame1"} + common},
        {"lazy mask storage", {.type = DT_WORD}, true, QStringList{"Frame0", "Mask0", "Frame1", "Mask1"} + common},
        {"only frame 1 has a mask",
         {.type = DT_WORD, .maskOnLastFrameOnly = true},
         false,
         QStringList{"Frame0", "Frame1", "Mask0"} + common},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const SetUp& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/SetUp%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
            if (c.lazyMasks)
                writer.EnableLazyMaskStorage();
            writer.Store(*makeImageBuffer(c.spec, 0));
        }
        EXPECT_EQ(prefixesOf(path + QStringLiteral("/ReaderConfiguration.xml")), c.prefixes);
    }
    // The mask stream of the last case holds frame 1's masks.
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(root + QStringLiteral("/SetUp2"), false);
    ASSERT_TRUE(set);
    std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(0);
    ASSERT_EQ(read->GetFrameCount(), 2u);
    // Frame 0 has no mask stream: where the reader gives it a mask, every pixel is valid.
    bool frame0Valid = true;
    for (unsigned int y = 0; y < height(0); ++y)
        for (unsigned int x = 0; x < width(0); ++x)
            frame0Valid = frame0Valid && (!read->GetFrame(0)->HasMask() || read->GetFrame(0)->GetMask(x, y, 0));
    EXPECT_TRUE(frame0Valid);
    ASSERT_TRUE(read->GetFrame(1)->HasMask());
    bool equal = true;
    for (unsigned int y = 0; y < height(1); ++y)
        for (unsigned int x = 0; x < width(1); ++x)
            equal = equal && read->GetFrame(1)->GetMask(x, y, 0) == maskValid(0, 1, x, y);
    EXPECT_TRUE(equal);
}

TEST_F(BufferStreamWriterImageBufferTest, RefusedImageBuffersLeaveEveryStreamFileUnchanged)
{
    using BufferApi::DT_WORD, BufferApi::DT_BYTE, BufferApi::DT_INT32, BufferApi::DT_FLOAT;
    struct Refusal
    {
        const char* name;
        ImageSpec first;
        ImageSpec later;
        QString message;
    };
    const ImageSpec withFields{.type = DT_WORD, .frames = 2, .fields = {{"A", DT_WORD}, {"B", DT_FLOAT}}};
    auto changed = [&](const std::function<void(ImageSpec&)>& change) {
        ImageSpec spec = withFields;
        change(spec);
        return spec;
    };
    const std::vector<Refusal> cases = {
        {"three frames after two", withFields, changed([](ImageSpec& s) { s.frames = 3; }),
         "Number of frames must not change"},
        {"frame 1 narrower", withFields, changed([](ImageSpec& s) { s.narrowerLastFrame = true; }),
         "Image width must not change"},
        {"8-bit pixels after 16-bit", withFields, changed([](ImageSpec& s) { s.type = DT_BYTE; }),
         "Data type must not change"},
        {"int pixels after 8-bit", ImageSpec{.type = DT_BYTE}, ImageSpec{.type = DT_INT32},
         "Data type must not change"},
        {"fields renamed", withFields, changed([](ImageSpec& s) { s.fields[0].name = "C"; }),
         "List of scalar fields must not change"},
        {"field of another type", withFields, changed([](ImageSpec& s) { s.fields[1].type = DT_WORD; }),
         "Data type of scalar field must not change"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/Refused%1").arg(i);
        SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
        writer.Store(*makeImageBuffer(c.first, 0));
        const SetTest::Tree before = SetTest::folderTree(path);
        const auto later = makeImageBuffer(c.later, 1);
        EXPECT_EQ(message([&] { writer.Store(*later); }), c.message);
        EXPECT_EQ(SetTest::folderTree(path), before);
        // An 8-bit image buffer after 8-bit ones passes.
        writer.Store(*makeImageBuffer(c.first, 1));
    }
}

TEST_F(BufferStreamWriterImageBufferTest, RefusedFirstImageBuffersRegisterNothing)
{
    using BufferApi::DT_WORD, BufferApi::DT_FLOAT, BufferApi::DT_INT32, BufferApi::DT_BYTE;
    struct Refusal
    {
        const char* name;
        ImageSpec spec;
        QString message;
    };
    const std::vector<Refusal> cases = {
        {"frame 0 of width 0", {.type = DT_WORD, .zeroWidthFrame0 = true}, "Buffer must contain image frames"},
        {"a field of another type in frame 1",
         {.type = DT_WORD, .fields = {{"V", DT_WORD}}, .lastFieldTypeDouble = true},
         "Data type of scalar fields must not change"},
        {"int pixels", {.type = DT_INT32}, "Invalid datatype of image for storage as set in stream format."},
        {"8-bit field",
         {.type = DT_FLOAT, .fields = {{"Flag", DT_BYTE}}},
         "Invalid datatype of scalar field Flag for storage as set in stream format."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/First%1").arg(i);
        SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
        EXPECT_EQ(message([&] { writer.Store(*makeImageBuffer(c.spec, 0)); }), c.message);
        EXPECT_TRUE(SetTest::folderTree(path).empty());
        EXPECT_FALSE(writer.firstImageStored());
    }
}
