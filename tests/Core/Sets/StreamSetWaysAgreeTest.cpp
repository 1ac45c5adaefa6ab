// The four ways of reading a stream set (LoadBuffer, load, loadPlane of every plane and
// GetAttributes) deliver the same pixels, masks, scalar fields, scales and attributes.

#include "StreamSetFakeReaders.h"

#include "support/TestSupport.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/StreamSet.h"

#include <gtest/gtest.h>

#include <functional>

using namespace StreamSetFakes;
using SetApi::createFrameLink;
namespace Family = SetApi::RecordingFamily;

namespace
{
using Settings = QMap<QString, QString>;

// Settings travel as text, so the numbers are turned into strings here. By default a stream has
// one plane per frame and three images, and the test body asserts that count of three for the
// opened set.
Settings stream(unsigned width, unsigned height, unsigned framesPerImage, unsigned salt, const QString& kind,
                unsigned depth = 1, unsigned images = 3)
{
    return {{"width", QString::number(width)},
            {"height", QString::number(height)},
            {"frames", QString::number(framesPerImage)},
            {"images", QString::number(images)},
            {"salt", QString::number(salt)},
            {"kind", kind},
            {"depth", QString::number(depth)}};
}

// Starts from stream() with a fixed salt of 9 and its defaults of one plane and three images, then
// adds the keys of a scalar field. The name is given without a prefix; compareImage looks the
// component up as "TS:" plus that name.
Settings field(unsigned width, unsigned height, unsigned framesPerImage, const QString& kind, const QString& name)
{
    Settings settings = stream(width, height, framesPerImage, 9, kind);
    settings.insert("name", name);
    settings.insert("ifactor", "2");
    return settings;
}

// Finds the pixel type by trying three concrete classes in turn and widens the value to double.
// Unsigned short and float convert to double without loss, so callers can compare with != and no
// tolerance. Another pixel type records a failure at each call and yields -1, and the caller goes
// on.
double valueAt(const DataObjects::ImageDataVariant& data, std::uint64_t i)
{
    if (auto* u16 = dynamic_cast<const DataObjects::ImageData<unsigned short>*>(&data))
        return (*u16)[i];
    if (auto* f = dynamic_cast<const DataObjects::ImageData<float>*>(&data))
        return (*f)[i];
    if (auto* d = dynamic_cast<const DataObjects::ImageData<double>*>(&data))
        return (*d)[i];
    ADD_FAILURE() << "unexpected pixel type";
    return -1;
}

struct Case
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and consist
    // of letters, digits or underscores.
    const char* name;
    std::function<void(FakeSet&)> build;
    // Names without the "TS:" prefix. Each one listed must be a component of every frame in the
    // buffer, including frames that no scalar stream is linked to.
    std::vector<QString> scalarNames;
};

class StreamSetWaysAgreeTest : public ::testing::TestWithParam<Case>
{
};

// Every plane of every frame compared element by element across the ways.
void compareImage(BufferApi::I_Frame& frame, unsigned z, const DataObjects::ImageVariant& image,
                  const std::vector<QString>& scalarNames, const char* way)
{
    SCOPED_TRACE(way);
    // A failed assertion leaves compareImage only, not the test. The sizes come first because the
    // loops below index the image's raw data with the frame's width and height.
    ASSERT_EQ(image.GetWidth(), frame.GetSizeX());
    ASSERT_EQ(image.GetHeight(), frame.GetSizeY());
    const unsigned width = frame.GetSizeX();
    const unsigned height = frame.GetSizeY();
    // Mismatches are counted, so a wrong plane gives one failure with the number of bad pixels
    // instead of one failure per pixel.
    std::size_t pixelsWrong = 0, masksWrong = 0;
    const DataObjects::ImageDataVariant& data = image.GetImageData();
    const bool* mask = image.GetMask().GetRawPointer();
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            // Pixels lie row by row: in a plane 6 pixels wide, x = 2 and y = 1 is element 1 * 6 +
            // 2 = 8. The comparison adds 0 or 1 to the count.
            pixelsWrong += valueAt(data, std::uint64_t(y) * width + x) != frame.GetComponentPixel(0, x, y, z);
            if (frame.HasMask())
                masksWrong += mask[std::uint64_t(y) * width + x] != frame.GetMask(x, y, z);
        }
    EXPECT_EQ(pixelsWrong, 0u);
    EXPECT_EQ(masksWrong, 0u);
    if (!frame.HasMask())
    {
        // The image carries a mask even when the frame has none. Only its first element is looked
        // at, and it must be true.
        EXPECT_TRUE(mask[0]);
    }

    for (const QString& name : scalarNames)
    {
        const int component = frame.GetComponentIndex("TS:" + name.toStdString());
        ASSERT_GE(component, 0) << name.toStdString();
        if (!image.GetScalarFields().Contains(name))
        {
            // A frame no stream of that name covers holds zeros in the buffer.
            EXPECT_EQ(frame.GetComponentPixel(component, 0, 0, z), 0.0);
            continue;
        }
        const DataObjects::ScalarFieldVariant& scalar = *image.GetScalarFields().Get(name);
        EXPECT_EQ(scalar.GetDataType(), frame.GetComponentType(component));
        EXPECT_EQ(scalar.GetScaleI().getFactor(), frame.GetComponentScale(component).getFactor());
        std::size_t wrong = 0;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                wrong += valueAt(scalar.GetData(), std::uint64_t(y) * width + x) !=
                         frame.GetComponentPixel(component, x, y, z);
        EXPECT_EQ(wrong, 0u) << name.toStdString();
    }
    EXPECT_EQ(image.GetScaleX().getFactor(), frame.GetScaleX().getFactor());
    EXPECT_EQ(image.GetScaleY().getOffset(), frame.GetScaleY().getOffset());
    EXPECT_EQ(image.GetScaleI().getUnit(), frame.GetScaleI().getUnit());
}

template <typename T>
void compareLoaded(BufferApi::I_Buffer& buffer, const DataObjects::Variant& loaded,
                   const std::vector<QString>& scalarNames)
{
    // The cast succeeds only if load built a buffer of this pixel type, so a wrong T stops here
    // before anything is read.
    const auto* imageBuffer = dynamic_cast<const DataObjects::ImageBuffer<T>*>(&loaded);
    ASSERT_NE(imageBuffer, nullptr);
    ASSERT_EQ(imageBuffer->size(), buffer.GetFrameCount());
    for (unsigned f = 0; f < buffer.GetFrameCount(); ++f)
    {
        const auto volume = (*imageBuffer)[f];
        // Equal depths keep z valid for both the volume and the frame in the loop below.
        ASSERT_EQ(volume->GetDepth(), buffer.GetFrame(f)->GetSizeZ());
        for (unsigned z = 0; z < volume->GetDepth(); ++z)
            compareImage(*buffer.GetFrame(f), z, *(*volume)[z], scalarNames, "load");
    }
}

TEST_P(StreamSetWaysAgreeTest, AllWaysDeliverTheSameImage)
{
    const Case& c = GetParam();
    FakeSet set(TestSupport::makeTempFolder(), QStringLiteral("Agree"));
    c.build(set);
    set.write();
    SetApi::Private::StreamSet streamSet(set.setPath());
    ASSERT_EQ(streamSet.getSize(), 3u);

    for (unsigned index : {0u, 2u})
    {
        SCOPED_TRACE(index);
        // This buffer is the reference: the pixels from load and loadPlane are both compared with
        // it, not with each other.
        std::unique_ptr<BufferApi::I_Buffer> buffer = streamSet.LoadBuffer(index);
        const DataObjects::BufferStructureInformation structure = streamSet.GetBufferStructureInformation(index);
        ASSERT_EQ(structure.frameCount, buffer->GetFrameCount());

        std::unique_ptr<DataObjects::Variant> loaded = streamSet.load(index);
        // The pixel type is known only at run time, so the switch picks the template argument for
        // compareLoaded. For a type without a branch, FAIL returns from the test body.
        switch (structure.dataType)
        {
        case BufferApi::DT_WORD:
            compareLoaded<unsigned short>(*buffer, *loaded, c.scalarNames);
            break;
        case BufferApi::DT_FLOAT:
            compareLoaded<float>(*buffer, *loaded, c.scalarNames);
            break;
        case BufferApi::DT_DOUBLE:
            compareLoaded<double>(*buffer, *loaded, c.scalarNames);
            break;
        default:
            FAIL() << "unexpected data type " << structure.dataType;
        }

        const DataObjects::GlobalAndFrameAttributes attributes = streamSet.GetAttributes(index);
        ASSERT_EQ(attributes.frameAttributes.size(), buffer->GetFrameCount());
        for (unsigned f = 0; f < buffer->GetFrameCount(); ++f)
        {
            BufferApi::I_Frame& frame = *buffer->GetFrame(f);
            for (unsigned z = 0; z < frame.GetSizeZ(); ++z)
                compareImage(frame, z, *streamSet.loadPlane(index, f, z), c.scalarNames, "loadPlane");
            EXPECT_EQ(attributes.frameScalesX[f].getFactor(), frame.GetScaleX().getFactor());
            EXPECT_EQ(attributes.frameScalesZ[f].getOffset(), frame.GetScaleZ().getOffset());
            const BufferApi::I_AttributeBase* camera = frame.GetAttribute("Camera");
            // Presence has to agree both ways: a frame without the attribute in the buffer must
            // lack it here as well, as frames 0 and 1 of the three-camera case do.
            EXPECT_EQ(attributes.frameAttributes[f].contains("Camera"), camera != nullptr);
            if (camera)
            {
                // The cases write "cam%i", and the zero-based image index is expected in place of
                // %i, so image 2 gives "cam2".
                EXPECT_EQ(attributes.frameAttributes[f].attributeValue("Camera").toString(),
                          QStringLiteral("cam%1").arg(index));
            }
        }
        // LoadSetIndex counts from one: image 0 carries "1" and image 2 carries "3".
        EXPECT_EQ(attributes.globalAttributes.attributeValue("LoadSetIndex").toString(), QString::number(index + 1));
        const auto* imageBuffer = dynamic_cast<const DataObjects::ImageBufferVariant*>(loaded.get());
        ASSERT_NE(imageBuffer, nullptr);
        EXPECT_EQ(imageBuffer->getAllAttributes().globalAttributes.attributeValue("Exposure").toString(),
                  attributes.globalAttributes.attributeValue("Exposure").toString());
    }
}

const Case cases[] = {
    {"OneCameraWordWithScalesAndAttributes",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0), stream(6, 5, 1, 1, "word"));
         set.add(Family::AttributeReader, "MetaData0", SetApi::createGlobalAttributesLink(),
                 {{"attr:Exposure", "exp%i"}});
         set.add(Family::ScaleReader, "Scales1", createFrameLink(0), {{"factor", "3"}});
     },
     {}},
    {"ThreeCamerasMasksAndScalarFieldsOfThreeTypes",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0, 1), stream(6, 5, 2, 1, "word"));
         set.add(Family::FrameReader, "Camera2", createFrameLink(2), stream(4, 3, 1, 2, "word"));
         set.add(Family::FrameReader, "Camera3", createFrameLink(3), stream(6, 5, 1, 3, "word"));
         // The masks are added in another order than the cameras: Mask1 belongs to frame 2 and
         // Mask2 to frames 0 and 1, so they must be matched by link and not by position. Frame 3
         // stays without a mask.
         set.add(Family::MaskFrameReader, "Mask1", createFrameLink(2), stream(4, 3, 1, 0, "bool"));
         set.add(Family::MaskFrameReader, "Mask2", createFrameLink(0, 1), stream(6, 5, 2, 0, "bool"));
         set.add(Family::ScalarFieldFrameReader, "Scalar1", createFrameLink(0, 1), field(6, 5, 2, "word", "Peak"));
         set.add(Family::ScalarFieldFrameReader, "Scalar2", createFrameLink(2), field(4, 3, 1, "float", "Ratio"));
         // This field is 5 x 4 while its frame is 6 x 5. compareImage walks the whole frame, so
         // the ways must also agree on the pixels the field does not cover.
         set.add(Family::ScalarFieldFrameReader, "Scalar3", createFrameLink(3), field(5, 4, 1, "double", "Speed"));
         set.add(Family::AttributeReader, "MetaData2", createFrameLink(2, 3), {{"attr:Camera", "cam%i"}});
         set.add(Family::ScaleReader, "Scales2", createFrameLink(2), {{"factor", "5"}});
     },
     {"Peak", "Ratio", "Speed"}},
    {"TwoFloatCamerasOfTwoPlanesWithMasks",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0), stream(5, 4, 1, 1, "float", 2));
         set.add(Family::FrameReader, "Camera2", createFrameLink(1), stream(3, 2, 1, 2, "float", 2));
         set.add(Family::MaskFrameReader, "Mask1", createFrameLink(1), stream(3, 2, 1, 0, "bool", 2));
     },
     {}},
    {"DoubleCameraWithOlderMaskFamily",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0), stream(6, 5, 1, 1, "double"));
         // The 4 x 3 mask is smaller than the 6 x 5 frame, and the comparison still runs over all
         // 30 pixels of the frame.
         set.add(Family::MaskReader, "Mask1", createFrameLink(0), {{"width", "4"}, {"height", "3"}});
     },
     {}},
    {"CamerasWithATransformerChain",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0), stream(6, 5, 1, 1, "word"));
         set.add(Family::FrameReader, "Camera2", createFrameLink(1, 2), stream(4, 3, 2, 2, "word"));
         // The transformer is linked to frame 1 alone, so one of the two frames from Camera2
         // passes through it and the other does not.
         set.addTransformer(SetApi::TransformerInfo("Rotation", "rotate-cw-90", QVersionNumber(10, 2, 0),
                                                    "Transformer0", createFrameLink(1)));
         set.add(Family::AttributeReader, "MetaData1", createFrameLink(1, 2), {{"attr:Camera", "cam%i"}});
     },
     {}},
    {"OutsideFormatCamera",
     [](FakeSet& set) {
         set.add(Family::FrameReader, "Camera1", createFrameLink(0), stream(6, 5, 1, 1, "word"), fakeRecordingType);
         set.add(Family::FrameReader, "Camera2", createFrameLink(1), stream(4, 3, 1, 2, "word"));
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Sets, StreamSetWaysAgreeTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
} // namespace
