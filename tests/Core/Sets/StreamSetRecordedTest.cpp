// Stream sets written by the stream writers, read through the stream set type: every way of
// reading (LoadBuffer, load, loadPlane of every plane, GetAttributes) gives the pixels,
// masks, scalar fields, scales and attributes that were written.

#include "Core/Sets/StreamSetFixture.h"
#include "support/TestSupport.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/StreamSet.h"

#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace StreamSetFixture;

// Sets only the pixel kind and the size; all else keeps the defaults of Camera, and the rows below
// switch on what they need.
Camera camera(PixelKind kind, unsigned width, unsigned height)
{
    Camera c;
    c.kind = kind;
    c.width = width;
    c.height = height;
    return c;
}

// One test case. The name becomes the last part of the test's name, so it must be unique among the
// rows and made of letters, digits or underscores.
struct Row
{
    const char* name;
    // A function rather than a Spec, so the spec is built when the test body calls it and not
    // while the static table is initialised.
    std::function<Spec()> spec;
};

// What the set must deliver at frame position `position`, plane 0, of an image: the
// camera's frame (through its transformers), top left in frames of the largest size.
class Expected
{
public:
    // Works out every frame of one image up front, because the common width and height are known
    // only after all frames, including the transformed ones, have been sized.
    Expected(const Spec& spec, unsigned image) : m_spec(spec), m_image(image)
    {
        // Frames are appended camera by camera, so the index in m_frames serves as the frame
        // position in the lookups below. With two frames in the first camera, the second camera
        // starts at index 2.
        for (std::size_t c = 0; c < spec.cameras.size(); ++c)
            for (unsigned f = 0; f < spec.cameras[c].framesPerImage; ++f)
            {
                Frame frame{c, f, spec.cameras[c].width, spec.cameras[c].height, {}};
                const unsigned position = firstFrame(spec, c) + f;
                // Collects, in the order of the spec, the transformers whose purpose covers this
                // position. The result of with() must be assigned back, and each transformer is
                // cloned because the spec keeps its own.
                DataObjects::FrameTransformerChain chain;
                for (const Transformer& t : spec.transformers)
                    if (t.purpose.contains(position))
                        chain = chain.with(t.transformer->clone());
                // Without a transformer the vector stays empty and pixelAt computes the value
                // directly, so float and double pixels never pass through the 16-bit buffer.
                // Transformed frames do, so their values must fit 16 bits.
                if (!chain.empty())
                {
                    DataObjects::FrameData data(QSize(int(frame.width), int(frame.height)));
                    for (unsigned y = 0; y < frame.height; ++y)
                        for (unsigned x = 0; x < frame.width; ++x)
                            data.data()[y * frame.width + x] =
                                static_cast<std::uint16_t>(pixel(spec, c, image, f, x, y));
                    DataObjects::FrameData turned = chain.transformed(std::move(data));
                    // A transformer may change the shape: a 4 by 3 frame turned by 90 degrees
                    // becomes 3 by 4. The size must therefore be taken from the result before it
                    // counts towards the maximum.
                    frame.width = unsigned(turned.width());
                    frame.height = unsigned(turned.height());
                    frame.transformed.assign(turned.data(), turned.data() + turned.size());
                }
                // The two maxima are independent, so the common size may belong to no single
                // frame: 5 by 3 and 3 by 4 give 5 by 4.
                width = std::max(width, frame.width);
                height = std::max(height, frame.height);
                m_frames.push_back(frame);
            }
    }

    // Coordinates are those of the common size. Whatever lies to the right of or below the frame's
    // own area is padding and must read as 0, and the check also keeps the index into the
    // transformed values in range.
    double pixelAt(unsigned position, unsigned x, unsigned y) const
    {
        const Frame& frame = m_frames.at(position);
        if (x >= frame.width || y >= frame.height)
            return 0;
        if (!frame.transformed.empty())
            return frame.transformed[y * frame.width + x];
        return pixel(m_spec, frame.camera, m_image, frame.frame, x, y);
    }
    // No value means that the camera writes no mask and nothing is to be compared, while false
    // means a masked-out pixel, which is also what padding must be.
    std::optional<bool> maskAt(unsigned position, unsigned x, unsigned y) const
    {
        const Frame& frame = m_frames.at(position);
        if (!m_spec.cameras[frame.camera].mask)
            return std::nullopt;
        if (x >= frame.width || y >= frame.height)
            return false;
        return maskValid(m_spec, frame.camera, m_image, frame.frame, x, y);
    }
    const Camera& cameraOf(unsigned position) const { return m_spec.cameras[m_frames.at(position).camera]; }
    // The coordinates go to the fixture as they are, without undoing a transformer, so the result
    // holds for frames that no transformer turns. The same goes for maskAt.
    double scalarAt(unsigned position, std::size_t field, unsigned x, unsigned y) const
    {
        const Frame& frame = m_frames.at(position);
        if (x >= frame.width || y >= frame.height)
            return 0;
        return scalar(m_spec, frame.camera, field, m_image, frame.frame, x, y);
    }
    Scales scalesAt(unsigned position) const
    {
        const Frame& frame = m_frames.at(position);
        return scales(m_spec, frame.camera, frame.frame);
    }

    unsigned width = 0;
    unsigned height = 0;

private:
    // Filled by aggregate initialisation in the constructor, so the order of the members matters.
    struct Frame
    {
        std::size_t camera;
        // Counted within its camera, not over the whole image.
        unsigned frame;
        unsigned width;
        unsigned height;
        // Row by row in the transformed width; empty when no transformer applies.
        std::vector<std::uint16_t> transformed;
    };
    // Held by reference, so the spec must outlive this object.
    const Spec& m_spec;
    unsigned m_image;
    std::vector<Frame> m_frames;
};

// Finds the element type by trying the concrete classes. A double holds every 16-bit and float
// value exactly, so widening loses nothing before the comparison.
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

// Element values are compared after the pixel type of the set: floats as floats.
bool same(double actual, double expected, bool floatPixels)
{
    // The expected value is computed as a double and must be rounded the way storing it did: 0.1
    // kept as a float and widened again no longer equals the double 0.1.
    return floatPixels ? float(actual) == float(expected) : actual == expected;
}

// Compares one plane from load or loadPlane with the expectation. A failed size assertion leaves
// only this function, before any index is computed from a wrong size; the caller carries on with
// its next frame.
void checkImage(const DataObjects::ImageVariant& image, const Expected& expected, unsigned position, const char* way)
{
    SCOPED_TRACE(way);
    ASSERT_EQ(image.GetWidth(), expected.width);
    ASSERT_EQ(image.GetHeight(), expected.height);
    const bool floatPixels = image.GetDataType() == BufferApi::DT_FLOAT;
    // Mismatches are counted and reported once per image, which avoids a message for every wrong
    // pixel.
    std::size_t pixelsWrong = 0, masksWrong = 0, scalarsWrong = 0;
    const Camera& camera = expected.cameraOf(position);
    for (unsigned y = 0; y < expected.height; ++y)
        for (unsigned x = 0; x < expected.width; ++x)
        {
            // Rows are as wide as the common size, not the camera's own frame: at width 5, x 2 and
            // y 1 give index 7.
            const std::uint64_t i = std::uint64_t(y) * expected.width + x;
            pixelsWrong += !same(valueAt(image.GetImageData(), i), expected.pixelAt(position, x, y), floatPixels);
            // The mask is touched only when the camera wrote one.
            if (const std::optional<bool> mask = expected.maskAt(position, x, y))
                masksWrong += image.GetMask().GetRawPointer()[i] != *mask;
            for (std::size_t s = 0; s < camera.scalarFields.size(); ++s)
            {
                const auto field = image.GetScalarFields().Get(camera.scalarFields[s].name);
                scalarsWrong += !same(valueAt(field->GetData(), i), expected.scalarAt(position, s, x, y),
                                      camera.scalarFields[s].kind == PixelKind::Float);
            }
        }
    EXPECT_EQ(pixelsWrong, 0u);
    EXPECT_EQ(masksWrong, 0u);
    EXPECT_EQ(scalarsWrong, 0u);
    if (camera.scales)
    {
        const Scales scales = expected.scalesAt(position);
        EXPECT_EQ(image.GetScaleX(), scales.x);
        EXPECT_EQ(image.GetScaleY(), scales.y);
        EXPECT_EQ(image.GetScaleI(), scales.intensity);
    }
    if (camera.frameAttributes)
    {
        // The position runs over all cameras of the image, so this also notices a frame delivered
        // in another one's place.
        EXPECT_EQ(image.GetAttributes().attributeValue("FixtureFramePosition").toString(), QString::number(position));
    }
}

// T must be the pixel type the set reports; otherwise the cast yields null and the assertion
// returns before the buffer is used.
template <typename T>
void checkLoaded(const DataObjects::Variant& loaded, const Expected& expected, unsigned frames)
{
    const auto* buffer = dynamic_cast<const DataObjects::ImageBuffer<T>*>(&loaded);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->size(), frames);
    for (unsigned f = 0; f < frames; ++f)
        checkImage(*(*(*buffer)[f])[0], expected, f, "load");
}

class StreamSetRecordedTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(StreamSetRecordedTest, EveryWayReadsWhatWasWritten)
{
    // Must stay alive for the whole test, since each Expected refers to it.
    const Spec spec = GetParam().spec();
    const Written written = write(spec, TestSupport::makeTempFolder() + QStringLiteral("/Recording"));
    SetApi::Private::StreamSet set(written.folder);
    ASSERT_FALSE(set.IsCorrupt());
    ASSERT_EQ(set.getSize(), spec.imageCount);
    const unsigned frames = framesPerImage(spec);

    for (unsigned image = 0; image < spec.imageCount; ++image)
    {
        SCOPED_TRACE(image);
        const Expected expected(spec, image);
        std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(image);
        ASSERT_EQ(buffer->GetFrameCount(), frames);
        for (unsigned f = 0; f < frames; ++f)
        {
            BufferApi::I_Frame& frame = *buffer->GetFrame(f);
            ASSERT_EQ(frame.GetSizeX(), expected.width);
            ASSERT_EQ(frame.GetSizeY(), expected.height);
            const bool floatPixels = frame.GetDataType() == BufferApi::DT_FLOAT;
            std::size_t wrong = 0, masksWrong = 0;
            for (unsigned y = 0; y < expected.height; ++y)
                for (unsigned x = 0; x < expected.width; ++x)
                {
                    wrong += !same(frame.GetComponentPixel(0, x, y, 0), expected.pixelAt(f, x, y), floatPixels);
                    if (const std::optional<bool> mask = expected.maskAt(f, x, y))
                        masksWrong += frame.GetMask(x, y, 0) != *mask;
                }
            EXPECT_EQ(wrong, 0u) << "frame " << f;
            EXPECT_EQ(masksWrong, 0u) << "frame " << f;
            const Camera& camera = expected.cameraOf(f);
            for (std::size_t s = 0; s < camera.scalarFields.size(); ++s)
            {
                // In a buffer frame, scalar fields are components found by name with the prefix
                // "TS:". A negative index means the field is missing and must stop the test before
                // it is used.
                const int component = frame.GetComponentIndex("TS:" + camera.scalarFields[s].name.toStdString());
                ASSERT_GE(component, 0);
                EXPECT_EQ(frame.GetComponentScale(component), camera.scalarFields[s].scale);
                std::size_t scalarsWrong = 0;
                for (unsigned y = 0; y < expected.height; ++y)
                    for (unsigned x = 0; x < expected.width; ++x)
                        scalarsWrong +=
                            !same(frame.GetComponentPixel(component, x, y, 0), expected.scalarAt(f, s, x, y),
                                  camera.scalarFields[s].kind == PixelKind::Float);
                EXPECT_EQ(scalarsWrong, 0u);
            }
            if (camera.scales)
            {
                EXPECT_EQ(frame.GetScaleX(), expected.scalesAt(f).x);
            }
        }

        std::unique_ptr<DataObjects::Variant> loaded = set.load(image);
        // Eight-bit cameras have no case of their own, so their sets must be reported as one of
        // these three types or the test fails.
        switch (set.GetBufferStructureInformation(image).dataType)
        {
        case BufferApi::DT_WORD:
            checkLoaded<unsigned short>(*loaded, expected, frames);
            break;
        case BufferApi::DT_FLOAT:
            checkLoaded<float>(*loaded, expected, frames);
            break;
        case BufferApi::DT_DOUBLE:
            checkLoaded<double>(*loaded, expected, frames);
            break;
        default:
            FAIL() << "unexpected data type";
        }
        for (unsigned f = 0; f < frames; ++f)
            checkImage(*set.loadPlane(image, f, 0), expected, f, "loadPlane");

        const DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(image);
        // With global attributes switched off, each name must read as an empty string, so a value
        // turning up uninvited fails too.
        for (const auto& [name, value] : globalAttributes(image))
            EXPECT_EQ(attributes.globalAttributes.attributeValue(name.toStdString()).toString(),
                      spec.globalAttributes ? value : QString());
        for (unsigned f = 0; f < frames; ++f)
        {
            for (const auto& [name, value] : frameAttributes(f, image))
                EXPECT_EQ(attributes.frameAttributes[f].attributeValue(name.toStdString()).toString(),
                          expected.cameraOf(f).frameAttributes ? value : QString());
            if (expected.cameraOf(f).scales)
            {
                EXPECT_EQ(attributes.frameScalesY[f], expected.scalesAt(f).y);
            }
        }
    }
}

const Row rows[] = {
    {"OneWordCamera", [] { return Spec{}; }},
    {"EightBitCamerasWithMasks",
     [] {
         Spec spec;
         // The shapes differ in both directions: the common size is 4 by 3, so the first frame is
         // padded by a row and the second by a column.
         spec.cameras = {camera(PixelKind::U8, 4, 2), camera(PixelKind::U8, 3, 3)};
         spec.cameras[0].mask = true;
         spec.cameras[1].mask = true;
         return spec;
     }},
    {"ThreeWordCamerasWithScalarFieldsOfThreeTypes",
     [] {
         Spec spec;
         spec.imageCount = 3;
         spec.cameras = {camera(PixelKind::U16, 6, 4), camera(PixelKind::U16, 4, 3), camera(PixelKind::U16, 5, 5)};
         spec.cameras[0].framesPerImage = 2;
         spec.cameras[0].scalarFields = {ScalarField{}};
         spec.cameras[0].scalarFields[0].kind = PixelKind::U16;
         spec.cameras[0].scalarFields[0].name = QStringLiteral("Peak");
         spec.cameras[1].scalarFields = {ScalarField{}};
         spec.cameras[2].scalarFields = {ScalarField{}};
         spec.cameras[2].scalarFields[0].kind = PixelKind::Double;
         spec.cameras[2].scalarFields[0].name = QStringLiteral("Speed");
         spec.cameras[2].mask = true;
         spec.cameras[1].compressor = QStringLiteral("Zlib");
         return spec;
     }},
    {"FloatCameras",
     [] {
         Spec spec;
         spec.cameras = {camera(PixelKind::Float, 5, 3), camera(PixelKind::Float, 2, 4)};
         // Only the second camera has its mask switched on here, so frames are checked by their
         // own camera's setting.
         spec.cameras[1].mask = true;
         return spec;
     }},
    {"DoubleCamera",
     [] {
         Spec spec;
         spec.cameras = {camera(PixelKind::Double, 3, 2)};
         spec.globalAttributes = false;
         return spec;
     }},
    {"WordCamerasWithATransformerOnOneFrame",
     [] {
         Spec spec;
         spec.cameras = {camera(PixelKind::U16, 5, 3), camera(PixelKind::U16, 4, 3)};
         spec.cameras[1].framesPerImage = 2;
         // The link selects by position over both cameras, not by frame within one.
         spec.transformers = {{std::make_shared<DataObjects::RotateCw90>(), SetApi::createFrameLink(1)}};
         return spec;
     }},
};

INSTANTIATE_TEST_SUITE_P(Sets, StreamSetRecordedTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
} // namespace
