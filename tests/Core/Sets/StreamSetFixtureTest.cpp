// Stream sets written through the configuration and the stream writers read back stream
// by stream through the reader plug-ins that their index entries name: the index lists
// every stream under the prefix its files carry, and every frame, mask, scalar field,
// scale and attribute comes back as written.

#include "AttributeStreamTestSupport.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"
#include "Core/Sets/StreamSetFixture.h"
#include "support/TestSupport.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace StreamSetFixture;
using SetApi::ReaderInfo;

// One scenario of the read-back test. The spec alone decides which streams are written and which
// checks run, so a new case only needs another row.
struct Row
{
    // Goes into the failure trace, so it must tell this row apart from the others. Only the
    // pointer is kept, which string literals satisfy.
    const char* what;
    Spec spec;
};

// Sets just the pixel kind and size. Everything else keeps the defaults of Camera: one frame per
// image, uncompressed, scales and frame attributes on, no mask and no scalar fields. A row
// switches on what it needs afterwards.
Camera camera(PixelKind kind, unsigned int width, unsigned int height)
{
    Camera c;
    c.kind = kind;
    c.width = width;
    c.height = height;
    return c;
}

// Between them the rows cover the four pixel kinds, three compressor settings, both writer
// contexts, and scales and image attributes switched on and off. Sizes stay tiny because each
// pixel is compared one by one.
std::vector<Row> rows()
{
    std::vector<Row> result;
    {
        Spec spec;
        spec.cameras = {camera(PixelKind::U16, 5, 3)};
        result.push_back({"one 16-bit camera", spec});
    }
    {
        Spec spec;
        spec.imageCount = 3;
        spec.cameras = {camera(PixelKind::U8, 4, 2), camera(PixelKind::Float, 3, 3)};
        spec.cameras[0].mask = true;
        spec.cameras[1].scalarFields = {ScalarField{}};
        // Replaces the default Float, so a double field is stored beside float frames and the two
        // kinds cannot be mixed up unnoticed.
        spec.cameras[1].scalarFields[0].kind = PixelKind::Double;
        result.push_back({"8-bit and float cameras with mask and scalar field", spec});
    }
    {
        Spec spec;
        spec.cameras = {camera(PixelKind::Double, 2, 2), camera(PixelKind::U16, 3, 2), camera(PixelKind::Float, 2, 3)};
        // Two frames per image shift the camera after it: camera 0 has frame position 0, this one
        // positions 1 and 2, and camera 2 starts at 3. The camera's own index and its first
        // position therefore differ, which the purpose checks rely on.
        spec.cameras[1].framesPerImage = 2;
        spec.cameras[1].compressor = QStringLiteral("Zlib");
        spec.cameras[1].mask = true;
        // Two fields on one camera, with different names and kinds (this one U16, the other the
        // default Float), show that each index entry leads to its own field.
        ScalarField u16;
        u16.name = QStringLiteral("Counts");
        u16.kind = PixelKind::U16;
        ScalarField f;
        f.name = QStringLiteral("Speed");
        spec.cameras[2].scalarFields = {u16, f};
        // The set has two images, but this camera's image and scalar-field streams hold one. The
        // checks therefore take their image count from imageCount(spec, c) and not from the spec.
        spec.cameras[2].imageCount = 1;
        spec.context = SetApi::StreamSetConfiguration::Camera;
        result.push_back({"three cameras, two frames per image, a shorter stream, camera names", spec});
    }
    {
        Spec spec;
        spec.imageCount = 4;
        spec.cameras = {camera(PixelKind::U16, 8, 8)};
        spec.cameras[0].compressor = QStringLiteral("LZ4");
        // One frame is 8 * 8 pixels of 16 bits, 128 bytes before compression, so the four images
        // come to 512 bytes against a limit of 300.
        spec.cameras[0].splitFileSize = 300;
        spec.globalAttributes = false;
        spec.cameras[0].scales = false;
        result.push_back({"split frame-data files, no scales, no image attributes", spec});
    }
    return result;
}

// The entry's type and name select the plug-in, and Interface must be the one that plug-in offers
// to the caller. Returns null when no reader could be created, so callers assert the result before
// using it.
template <typename Interface>
std::unique_ptr<Interface> open(const QString& folder, const ReaderInfo& entry)
{
    auto reader = SetApi::createRecordingReader<Interface>(entry.type().toStdString(), entry.name().toStdString());
    if (reader)
        reader->Open(folder + u'/' + entry.filePrefix());
    return reader;
}

// Linear search by file prefix. The first match wins and a missing prefix gives nullopt, so a
// second entry with the same prefix shows up only in the stream count at the end of the test. The
// result holds its own copy of the entry.
std::optional<ReaderInfo> entryOf(const SetApi::StreamSetIndex& index, const QString& prefix)
{
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index.readerAt(i).filePrefix() == prefix)
            return index.readerAt(i);
    return std::nullopt;
}

// Compares the frames of camera c pixel by pixel with the fixture's formula. A failing ASSERT
// leaves just this function, so the calling test goes on with the next stream.
void checkFrames(const Spec& spec, const Written& written, std::size_t c, const ReaderInfo& entry)
{
    const Camera& cam = spec.cameras[c];
    auto reader = open<SetApi::I_ImageFrameReader>(written.folder, entry);
    ASSERT_TRUE(reader) << entry.name().toStdString();
    EXPECT_EQ(reader->GetFrameWidth(), cam.width);
    EXPECT_EQ(reader->GetFrameHeight(), cam.height);
    EXPECT_EQ(reader->GetFramesPerImageCount(), cam.framesPerImage);
    // Must hold before the loops, which ask the reader for each of these images.
    ASSERT_EQ(reader->GetImageCount(), imageCount(spec, c));
    const std::size_t pixels = std::size_t{cam.width} * cam.height;
    for (unsigned int image = 0; image < imageCount(spec, c); ++image)
        for (unsigned int f = 0; f < cam.framesPerImage; ++f)
        {
            // A fresh, zero-filled buffer per frame, so values left from an earlier frame cannot
            // make a later comparison pass.
            std::vector<double> values(pixels);
            if (cam.kind == PixelKind::U8 || cam.kind == PixelKind::U16)
            {
                // 8-bit frames are read through the 16-bit overload too. Widening to double is
                // exact for words and floats, which lets a single exact comparison below serve
                // each kind.
                std::vector<unsigned short> words(pixels);
                reader->LoadFrame(image, f, words.data());
                std::copy(words.begin(), words.end(), values.begin());
            }
            else if (cam.kind == PixelKind::Float)
            {
                std::vector<float> floats(pixels);
                reader->LoadFrame(image, f, floats.data());
                std::copy(floats.begin(), floats.end(), values.begin());
            }
            else
                reader->LoadFrame(image, f, values.data());
            for (unsigned int y = 0; y < cam.height; ++y)
                for (unsigned int x = 0; x < cam.width; ++x)
                    ASSERT_EQ(values[y * cam.width + x], pixel(spec, c, image, f, x, y))
                        << "image " << image << " frame " << f << " at " << x << "," << y;
        }
}

// The mask is opened through the same interface as the image frames; the bool buffer picks the
// LoadFrame overload. It has the size, image count and frames per image of its camera.
void checkMask(const Spec& spec, const Written& written, std::size_t c, const ReaderInfo& entry)
{
    const Camera& cam = spec.cameras[c];
    auto reader = open<SetApi::I_ImageFrameReader>(written.folder, entry);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->GetImageCount(), imageCount(spec, c));
    for (unsigned int image = 0; image < imageCount(spec, c); ++image)
        for (unsigned int f = 0; f < cam.framesPerImage; ++f)
        {
            // A plain array because std::vector<bool> packs its elements and has no bool pointer
            // to hand out.
            std::unique_ptr<bool[]> mask(new bool[std::size_t{cam.width} * cam.height]);
            reader->LoadFrame(image, f, mask.get());
            for (unsigned int y = 0; y < cam.height; ++y)
                for (unsigned int x = 0; x < cam.width; ++x)
                    ASSERT_EQ(mask[y * cam.width + x], maskValid(spec, c, image, f, x, y));
        }
}

// Checks field j of camera c. Name and intensity scale are compared on their own, and the pixels
// are compared as stored, without the scale applied. A wrong scale and wrong data thus fail
// separately.
void checkScalarField(const Spec& spec, const Written& written, std::size_t c, std::size_t j, const ReaderInfo& entry)
{
    const Camera& cam = spec.cameras[c];
    const ScalarField& field = cam.scalarFields[j];
    auto reader = open<SetApi::I_ScalarFieldReader>(written.folder, entry);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetNameOfScalarField(), field.name);
    EXPECT_TRUE(reader->GetIntensityScale() == field.scale);
    ASSERT_EQ(reader->GetImageCount(), imageCount(spec, c));
    const std::size_t pixels = std::size_t{cam.width} * cam.height;
    for (unsigned int image = 0; image < imageCount(spec, c); ++image)
        for (unsigned int f = 0; f < cam.framesPerImage; ++f)
        {
            std::vector<double> values(pixels);
            // A field is U16, Float or Double, so the last branch stands for Double and reads
            // straight into the result.
            if (field.kind == PixelKind::U16)
            {
                std::vector<unsigned short> words(pixels);
                reader->LoadFrame(image, f, words.data());
                std::copy(words.begin(), words.end(), values.begin());
            }
            else if (field.kind == PixelKind::Float)
            {
                std::vector<float> floats(pixels);
                reader->LoadFrame(image, f, floats.data());
                std::copy(floats.begin(), floats.end(), values.begin());
            }
            else
                reader->LoadFrame(image, f, values.data());
            for (unsigned int y = 0; y < cam.height; ++y)
                for (unsigned int x = 0; x < cam.width; ++x)
                    ASSERT_EQ(values[y * cam.width + x], scalar(spec, c, j, image, f, x, y));
        }
}

// Writes each row to a new folder, then walks the cameras in the order of the spec and looks up
// every stream by the prefix that write() reported. An ASSERT failing directly in this body ends
// the whole test, including the remaining rows.
TEST(StreamSetFixture, EveryStreamReadsBackThroughTheReaderItsEntryNames)
{
    for (const Row& row : rows())
    {
        SCOPED_TRACE(row.what);
        const Spec& spec = row.spec;
        const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Recording");
        const Written written = write(spec, folder);
        EXPECT_TRUE(QFileInfo(written.setFile).isFile());
        EXPECT_TRUE(SetApi::isStreamSet(folder));

        // Counts the streams the spec asks for, to compare with the index size. The three-camera
        // row gives 3 + 6 + 5 for its cameras and 1 for the image attributes, 15 in all. Each new
        // kind of stream checked here needs its own increment.
        std::size_t streams = 0;
        for (std::size_t c = 0; c < spec.cameras.size(); ++c)
        {
            SCOPED_TRACE("camera " + std::to_string(c));
            const Camera& cam = spec.cameras[c];
            const CameraStreams& names = written.cameras[c];
            const unsigned int first = firstFrame(spec, c);
            // Both ends are inclusive: the camera with two frames that starts at position 1 is
            // linked to 1 through 1 + 2 - 1 = 2. Its mask shares this link, while scales and
            // attributes are linked to single positions.
            const SetApi::ContentPurpose purpose = SetApi::createFrameLink(first, first + cam.framesPerImage - 1);

            const std::optional<ReaderInfo> frames = entryOf(written.index, names.frames);
            ASSERT_TRUE(frames);
            EXPECT_EQ(frames->type(), QStringLiteral("Core.Set.Recording.FrameReader"));
            EXPECT_TRUE(frames->purpose() == purpose);
            checkFrames(spec, written, c, *frames);
            ++streams;

            if (cam.mask)
            {
                const std::optional<ReaderInfo> mask = entryOf(written.index, names.mask);
                ASSERT_TRUE(mask);
                EXPECT_TRUE(mask->purpose() == purpose);
                checkMask(spec, written, c, *mask);
                ++streams;
            }
            ASSERT_EQ(names.scalarFields.size(), cam.scalarFields.size());
            for (std::size_t j = 0; j < cam.scalarFields.size(); ++j)
            {
                const std::optional<ReaderInfo> field = entryOf(written.index, names.scalarFields[j]);
                ASSERT_TRUE(field);
                checkScalarField(spec, written, c, j, *field);
                ++streams;
            }

            ASSERT_EQ(names.scales.size(), cam.scales ? cam.framesPerImage : 0u);
            for (unsigned int f = 0; f < names.scales.size(); ++f)
            {
                const std::optional<ReaderInfo> entry = entryOf(written.index, names.scales[f]);
                ASSERT_TRUE(entry);
                EXPECT_TRUE(entry->purpose() == SetApi::createFrameLink(first + f));
                auto reader = open<SetApi::I_ScaleReader>(folder, *entry);
                ASSERT_TRUE(reader);
                Hn::LinearScale x, y, z, i;
                // Reading image 0 is enough for the comparison, since the expected scales depend
                // on camera and frame but not on the image.
                reader->ReadScales(0, x, y, z, i);
                const Scales expected = scales(spec, c, f);
                EXPECT_TRUE(x == expected.x && y == expected.y && z == expected.z && i == expected.intensity);
                ++streams;
            }

            ASSERT_EQ(names.frameAttributes.size(), cam.frameAttributes ? cam.framesPerImage : 0u);
            for (unsigned int f = 0; f < names.frameAttributes.size(); ++f)
            {
                const std::optional<ReaderInfo> entry = entryOf(written.index, names.frameAttributes[f]);
                ASSERT_TRUE(entry);
                EXPECT_TRUE(entry->purpose() == SetApi::createFrameLink(first + f));
                auto reader = open<SetApi::I_AttributeReader>(folder, *entry);
                ASSERT_TRUE(reader);
                // Runs over the images of the set, not of the camera: attribute streams cover all
                // images even where the camera's image stream is shorter.
                for (unsigned int image = 0; image < spec.imageCount; ++image)
                {
                    AttributeStreamTests::RecordingSink sink;
                    reader->ReadAttributes(image, sink);
                    std::vector<AttributeStreamTests::Received> expected;
                    // Attributes are computed from the position over the whole image, first + f,
                    // whereas the scales above take the frame within the camera.
                    for (const auto& [name, value] : frameAttributes(first + f, image))
                        expected.push_back(AttributeStreamTests::text(name.toStdString(), value.toStdString()));
                    // The array goes last because the fixture writes it after the text attributes,
                    // and comparing the two vectors also compares their order.
                    expected.push_back(
                        AttributeStreamTests::array('D', "FixtureSamples", frameSamples(first + f, image)));
                    EXPECT_EQ(sink.received, expected) << "image " << image;
                }
                ++streams;
            }
        }
        if (spec.globalAttributes)
        {
            const std::optional<ReaderInfo> entry = entryOf(written.index, written.globalAttributes);
            ASSERT_TRUE(entry);
            EXPECT_TRUE(entry->purpose() == SetApi::createGlobalAttributesLink());
            auto reader = open<SetApi::I_AttributeReader>(folder, *entry);
            ASSERT_TRUE(reader);
            AttributeStreamTests::RecordingSink sink;
            // The last image is the one a stream that ended too early would lack.
            reader->ReadAttributes(spec.imageCount - 1, sink);
            std::vector<AttributeStreamTests::Received> expected;
            for (const auto& [name, value] : globalAttributes(spec.imageCount - 1))
                expected.push_back(AttributeStreamTests::text(name.toStdString(), value.toStdString()));
            EXPECT_EQ(sink.received, expected);
            ++streams;
        }
        else
            EXPECT_TRUE(written.globalAttributes.isEmpty());
        // The index lists these streams and nothing else.
        EXPECT_EQ(written.index.size(), streams);
    }
}

// Pins the literal prefixes for the Frame context, which the read-back test does not do because it
// takes them from write(). Numbers run per kind of stream, starting at 0.
TEST(StreamSetFixture, NamesFollowTheContextAndTheRecordingOrder)
{
    Spec spec;
    spec.cameras = {camera(PixelKind::U16, 2, 2), camera(PixelKind::Float, 2, 2)};
    spec.cameras[0].mask = true;
    spec.cameras[1].mask = true;
    spec.cameras[0].scalarFields = {ScalarField{}};
    const Written frame = write(spec, TestSupport::makeTempFolder() + QStringLiteral("/Frames"));
    EXPECT_EQ(frame.cameras[0].frames, QStringLiteral("Frame0"));
    EXPECT_EQ(frame.cameras[0].mask, QStringLiteral("Mask0"));
    EXPECT_EQ(frame.cameras[0].scalarFields, std::vector<QString>{QStringLiteral("ScalarField0")});
    EXPECT_EQ(frame.cameras[1].frames, QStringLiteral("Frame1"));
    EXPECT_EQ(frame.cameras[1].mask, QStringLiteral("Mask1"));
    EXPECT_EQ(frame.cameras[1].scales, std::vector<QString>{QStringLiteral("FrameScales1")});
    EXPECT_EQ(frame.cameras[1].frameAttributes, std::vector<QString>{QStringLiteral("MetaData1")});
    // Frame and image attributes share one numbering. The two cameras take MetaData0 and
    // MetaData1, and the image attributes, registered after them, get 2.
    EXPECT_EQ(frame.globalAttributes, QStringLiteral("MetaData2"));
    EXPECT_EQ(frame.indexFile, frame.folder + QStringLiteral("/ReaderConfiguration.xml"));
    EXPECT_TRUE(QFileInfo::exists(frame.folder + QStringLiteral("/Frame0-0.ims")));
    EXPECT_TRUE(QFileInfo::exists(frame.folder + QStringLiteral("/MetaData2.attr")));
}
// Covers the optional hooks of the spec on its default single camera: a decoder, a stream
// registered by the test, and extra attributes for the image and for a frame position.
TEST(StreamSetFixture, DecodersFurtherStreamsAndAttributesOfTheTest)
{
    Spec spec;
    // 10.2.0 is the lowest version that switches the index to the newer form, so this sits exactly
    // on the boundary. The file name and index version checked below follow from it.
    spec.cameras[0].decoder = DataObjects::FrameDecoder::DecoderConfiguration(
        QStringLiteral("Test.Decoder"), QStringLiteral("Test decoder"), QVersionNumber(10, 2, 0));
    // Runs inside write(), before the index is saved, which is why the ADC0 entry can be found in
    // the written index. Registering also gives the writer its full path prefix. No samples are
    // written, so only the entry is checked later.
    spec.registerMore = [](SetApi::StreamSetConfiguration& configuration, const QString& folder) {
        SetApi::TraceWriter traces;
        EXPECT_EQ(configuration.registerWriter(traces, SetApi::createTracesLink()), QStringLiteral("ADC0"));
        EXPECT_EQ(traces.pathPrefix(), folder + QStringLiteral("/ADC0"));
    };
    spec.moreGlobalAttributes = [](unsigned int image) {
        return std::vector<std::pair<QString, QString>>{{QStringLiteral("Extra"), QString::number(image * 10)}};
    };
    spec.moreFrameAttributes = [](unsigned int position, unsigned int image) {
        return std::vector<std::pair<QString, QString>>{{QStringLiteral("Device"), QString::number(position + image)}};
    };
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Decoded");
    const Written written = write(spec, folder);

    EXPECT_EQ(written.indexFile, folder + QStringLiteral("/StreamSet.xml"));
    EXPECT_EQ(written.index.version(), 2u);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Frame0-decoder.xml")));
    const std::optional<ReaderInfo> traces = entryOf(written.index, QStringLiteral("ADC0"));
    ASSERT_TRUE(traces);
    EXPECT_EQ(traces->type(), QStringLiteral("Core.Set.Recording.TraceReader"));

    const std::optional<ReaderInfo> global = entryOf(written.index, written.globalAttributes);
    ASSERT_TRUE(global);
    auto reader = open<SetApi::I_AttributeReader>(folder, *global);
    ASSERT_TRUE(reader);
    AttributeStreamTests::RecordingSink sink;
    reader->ReadAttributes(1, sink);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(sink.received.empty());
    // The extra attribute follows the fixture's own, so it is the last one; image 1 gives 1 * 10.
    EXPECT_EQ(sink.received.back(), AttributeStreamTests::text("Extra", "10"));

    const std::optional<ReaderInfo> frame = entryOf(written.index, written.cameras[0].frameAttributes.at(0));
    ASSERT_TRUE(frame);
    auto frameReader = open<SetApi::I_AttributeReader>(folder, *frame);
    ASSERT_TRUE(frameReader);
    AttributeStreamTests::RecordingSink frameSink;
    frameReader->ReadAttributes(1, frameSink);
    // Without two elements, the unsigned size() - 2 below would wrap around to a huge index.
    ASSERT_GE(frameSink.received.size(), 2u);
    // Second to last, because "FixtureSamples" is written after the extra texts. Position 0 plus
    // image 1 gives "1".
    EXPECT_EQ(frameSink.received[frameSink.received.size() - 2], AttributeStreamTests::text("Device", "1"));
}
} // namespace
