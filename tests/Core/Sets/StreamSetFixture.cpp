/*
 * Writes whole stream sets for tests and supplies the values those sets must hold. The value
 * functions compute pixels, mask flags, scalars, scales and attributes from the Spec and the
 * position, and writeStreams feeds the same functions to the library's writers, so a test can
 * compare what it reads back with a fresh call. Each stream is first registered with a
 * configuration, which yields its prefix and destination; then the index is saved, and only after
 * that are the streams opened, filled image by image and closed. The Written result carries the
 * prefixes, grouped by camera in the order of the Spec.
 */
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace StreamSetFixture
{
namespace
{
// Registers a stream writer of the recording-stream family with the configuration: it
// reports the writer's reader names and keeps the destination the configuration gives.
template <typename W>
class Registration : public SetApi::I_RecordingWriter
{
public:
    // Keeps a reference, so the writer must outlive this object; registerWriter needs it for one
    // call only.
    explicit Registration(const W& writer) : m_writer(writer) {}

    void SetDestination(const QString& pathPrefix) override { destination = pathPrefix; }
    QString GetCorrespondingReaderType() const override { return m_writer.GetCorrespondingReaderType(); }
    QString GetCorrespondingReaderName() const override { return m_writer.GetCorrespondingReaderName(); }
    QString GetFormatDescription() const override { return m_writer.GetFormatDescription(); }
    bool usesDecoders() const override
    {
        // The branch not taken is discarded at compile time, so writers outside the ImageWriter
        // family need no usesDecoders().
        if constexpr (std::is_base_of_v<SetApi::ImageWriter, W>)
            return m_writer.usesDecoders();
        else
            return false;
    }
    bool writesTraces() const override { return false; }

    QString destination;

private:
    const W& m_writer;
};

template <typename W>
QString registerWriter(SetApi::I_StreamSetConfiguration& configuration, const W& writer,
                       const SetApi::ContentPurpose& purpose, QString& destination)
{
    // The configuration sets the destination on the registration object during the call, so it can
    // be copied out only afterwards. The writer itself is not opened here.
    Registration<W> registration(writer);
    const QString prefix = configuration.registerWriter(registration, purpose);
    destination = registration.destination;
    return prefix;
}

SetApi::ImageWriter::E_BitsPerPixel writerKind(PixelKind kind)
{
    switch (kind)
    {
    case PixelKind::U8:
        return SetApi::ImageWriter::e8Bit;
    case PixelKind::U16:
        return SetApi::ImageWriter::e16Bit;
    case PixelKind::Float:
        return SetApi::ImageWriter::eFloat;
    case PixelKind::Double:
        return SetApi::ImageWriter::eDouble;
    }
    return SetApi::ImageWriter::e16Bit;
}

// Used by frameBytes to reserve memory. The cast in appendValue decides how many bytes are really
// added, so keep the two in step.
std::size_t bytesPerPixel(PixelKind kind)
{
    switch (kind)
    {
    case PixelKind::U8:
        return 1;
    case PixelKind::U16:
        return 2;
    case PixelKind::Float:
        return 4;
    case PixelKind::Double:
        return 8;
    }
    return 2;
}

// The value converted to the kind and appended in little-endian byte order.
void appendValue(std::vector<std::uint8_t>& bytes, PixelKind kind, double value)
{
    // The type of v after the cast sets the number of bytes: 300 as U16 adds 0x2C and 0x01 on a
    // little-endian machine. For the integer kinds the value must lie in the range of the type, as
    // converting a larger double is undefined.
    const auto append = [&](const auto v) {
        std::uint8_t raw[sizeof(v)];
        std::memcpy(raw, &v, sizeof(v));
        bytes.insert(bytes.end(), raw, raw + sizeof(v));
    };
    switch (kind)
    {
    case PixelKind::U8:
        append(static_cast<std::uint8_t>(value));
        break;
    case PixelKind::U16:
        append(static_cast<std::uint16_t>(value));
        break;
    case PixelKind::Float:
        append(static_cast<float>(value));
        break;
    case PixelKind::Double:
        append(value);
        break;
    }
}

// Takes mask and scalar field writers too, as they derive from ImageWriter. The size counts bytes,
// not pixels, and no position is passed, so the order of the calls decides which frame is written.
void append(SetApi::ImageWriter& writer, std::vector<std::uint8_t>& bytes)
{
    writer.AppendFrame(RTE::UnmanagedMemory(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// The writers of one camera, alive while the images are written.
struct CameraWriters
{
    // Destinations are filled during registration and used when the streams are opened. Entry j of
    // scalarFieldDestinations belongs to scalarFields[j], and entry f of the scale and attribute
    // lists to the camera's frame f.
    std::unique_ptr<SetApi::ImageWriter> frames;
    std::unique_ptr<SetApi::MaskWriter> mask;
    std::vector<std::unique_ptr<SetApi::ScalarFieldWriter>> scalarFields;
    std::vector<std::unique_ptr<SetApi::AttributeWriter>> attributes;
    QString framesDestination;
    QString maskDestination;
    std::vector<QString> scalarFieldDestinations;
    std::vector<QString> scaleDestinations;
    std::vector<QString> attributeDestinations;
};
} // namespace

// The cameras follow one another within an image. With 2, 1 and 3 frames they start at 0, 2 and 3,
// and passing the number of cameras gives the total of 6, which framesPerImage uses.
unsigned int firstFrame(const Spec& spec, std::size_t camera)
{
    unsigned int first = 0;
    for (std::size_t c = 0; c < camera; ++c)
        first += spec.cameras.at(c).framesPerImage;
    return first;
}

unsigned int framesPerImage(const Spec& spec)
{
    return firstFrame(spec, spec.cameras.size());
}

// A camera's own count replaces that of the Spec and may be smaller or larger.
unsigned int imageCount(const Spec& spec, std::size_t camera)
{
    return spec.cameras.at(camera).imageCount.value_or(spec.imageCount);
}

// The frame counts within the camera. Camera 0, image 1, frame 0, x = 2 and y = 1 give n = 613 +
// 31 + 6 = 650, which is 138 as U8, 8450 as U16 and 62.5 as Float.
double pixel(const Spec& spec, std::size_t camera, unsigned int image, unsigned int frame, unsigned int x,
             unsigned int y)
{
    const std::uint64_t n = camera * 7919u + image * 613u + frame * 97u + y * 31u + x * 3u;
    switch (spec.cameras.at(camera).kind)
    {
    case PixelKind::U8:
        return static_cast<double>(n % 256u);
    case PixelKind::U16:
        return static_cast<double>((n * 13u) % 65536u);
    case PixelKind::Float:
        return static_cast<double>(n) * 0.25 - 100.0;
    case PixelKind::Double:
        // The added third has no exact float value, so a double that went through float on its way
        // would not compare equal.
        return static_cast<double>(n) * 0.125 + 1.0 / 3.0;
    }
    return 0.0;
}

// Along a row every third pixel is invalid: with camera, image and frame 0, row 0 is invalid at x
// = 0 and 3 and valid at 1 and 2.
bool maskValid(const Spec&, std::size_t camera, unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    return (x + 2u * y + image + camera + frame) % 3u != 0u;
}

// The kind of the field decides here, not that of the camera's frames. Field 1 of camera 0 at
// image 1, frame 0, x = 2, y = 1 gives m = 17 + 7 + 3 + 2 = 29, which is 319 as U16 and 7.5 as
// Float.
double scalar(const Spec& spec, std::size_t camera, std::size_t field, unsigned int image, unsigned int frame,
              unsigned int x, unsigned int y)
{
    const std::uint64_t m = camera * 53u + field * 17u + image * 7u + frame * 5u + y * 3u + x;
    switch (spec.cameras.at(camera).scalarFields.at(field).kind)
    {
    case PixelKind::U8:
    case PixelKind::U16:
        return static_cast<double>((m * 11u) % 65536u);
    case PixelKind::Float:
        return static_cast<double>(m) * 0.5 - 7.0;
    case PixelKind::Double:
        return static_cast<double>(m) * 0.1;
    }
    return 0.0;
}

// Returns the very bytes writeStreams appends for this frame, row by row, so raw frame data can be
// compared as well.
std::vector<std::uint8_t> frameBytes(const Spec& spec, std::size_t camera, unsigned int image, unsigned int frame)
{
    const Camera& c = spec.cameras.at(camera);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t{c.width} * c.height * bytesPerPixel(c.kind));
    for (unsigned int y = 0; y < c.height; ++y)
        for (unsigned int x = 0; x < c.width; ++x)
            appendValue(bytes, c.kind, pixel(spec, camera, image, frame, x, y));
    return bytes;
}

// The frame counts within the camera, and the image plays no part, as one set of scales is stored
// for all images. Camera 1, frame 2 gets factor 2 and offset -2 for X, 1.75 and 5 for Y, and 3 and
// 1 for the intensity.
Scales scales(const Spec&, std::size_t camera, unsigned int frame)
{
    const double c = static_cast<double>(camera);
    const double f = static_cast<double>(frame);
    return Scales{Hn::LinearScale(0.5 + c + f * 0.25, -2.0 * c, QStringLiteral("mm"), QStringLiteral("X")),
                  Hn::LinearScale(0.75 + c, 3.0 + f, QStringLiteral("mm"), QStringLiteral("Y")),
                  Hn::LinearScale(1.0, 0.0, QString(), QString()),
                  Hn::LinearScale(2.0 + c, 0.5 * f, QStringLiteral("counts"), QStringLiteral("intensity"))};
}

// framePosition counts through all cameras of an image, unlike the frame of pixel() and scales().
// Position 3 of image 2 gives the text "image 2 frame 3".
std::vector<std::pair<QString, QString>> frameAttributes(unsigned int framePosition, unsigned int image)
{
    return {{QStringLiteral("FixtureFramePosition"), QString::number(framePosition)},
            {QStringLiteral("FixtureImage"), QString::number(image)},
            {QStringLiteral("FixtureText"), QStringLiteral("image %1 frame %2").arg(image).arg(framePosition)}};
}

std::vector<std::pair<QString, QString>> globalAttributes(unsigned int image)
{
    return {{QStringLiteral("FixtureImageIndex"), QString::number(image)},
            {QStringLiteral("FixtureRecording"), QStringLiteral("fixture")}};
}

// The image comes first in the result although it is the second parameter: position 3 of image 2
// gives 2, 3, 0.25.
std::vector<double> frameSamples(unsigned int framePosition, unsigned int image)
{
    return {static_cast<double>(image), static_cast<double>(framePosition), 0.25};
}

Written write(const Spec& spec, const QString& folder)
{
    SetApi::StreamSetConfiguration configuration;
    configuration.createRecordingSet(folder, QStringLiteral("written by the test fixture"), QString(), spec.title);
    configuration.setFrameWriterContext(spec.context);
    // The callback runs after the fixture's own streams are registered, so what registerMore adds
    // follows them and is still part of the saved index.
    return writeStreams(spec, configuration, folder, [&] {
        if (spec.registerMore)
            spec.registerMore(configuration, folder);
        configuration.save();
    });
}

// The caller brings a prepared configuration and decides through saveIndex how the index is
// stored; it is called once, between the registrations and the opening of the streams.
Written writeStreams(const Spec& spec, SetApi::I_StreamSetConfiguration& configuration, const QString& folder,
                     const std::function<void()>& saveIndex)
{
    Written written;
    written.folder = folder;
    written.setFile = folder + QStringLiteral(".set");
    // Sized once and not resized later, so the references taken below stay valid. Index c means
    // the same camera in spec, writers and written.
    std::vector<CameraWriters> writers(spec.cameras.size());
    written.cameras.resize(spec.cameras.size());

    // Registration in the order of a recording: per camera its image, mask and scalar
    // streams; then the scales and attributes of every frame position; the whole image's
    // attributes last.
    for (std::size_t c = 0; c < spec.cameras.size(); ++c)
    {
        const Camera& camera = spec.cameras[c];
        const unsigned int first = firstFrame(spec, c);
        // Both ends belong to the range: a camera that starts at 2 with 3 frames covers 2 to 4. A
        // camera needs at least one frame, or the range would end before it starts.
        const SetApi::ContentPurpose purpose = SetApi::createFrameLink(first, first + camera.framesPerImage - 1);
        CameraWriters& w = writers[c];
        CameraStreams& names = written.cameras[c];

        w.frames = std::make_unique<SetApi::ImageWriter>(camera.width, camera.height, camera.framesPerImage,
                                                         writerKind(camera.kind), camera.compressor);
        // Options are set before the registration, because the configuration may ask the writer
        // about decoders and format while it registers.
        if (camera.splitFileSize)
            w.frames->SetSplitFileSize(*camera.splitFileSize);
        if (camera.decoder)
            w.frames->setDecoderConfig(*camera.decoder);
        names.frames = registerWriter(configuration, *w.frames, purpose, w.framesDestination);
        if (camera.mask)
        {
            w.mask = std::make_unique<SetApi::MaskWriter>(camera.width, camera.height, camera.framesPerImage);
            names.mask = registerWriter(configuration, *w.mask, purpose, w.maskDestination);
        }
        for (const ScalarField& field : camera.scalarFields)
        {
            w.scalarFields.push_back(std::make_unique<SetApi::ScalarFieldWriter>(
                camera.width, camera.height, camera.framesPerImage, writerKind(field.kind), field.name, field.scale,
                camera.compressor));
            QString destination;
            names.scalarFields.push_back(registerWriter(configuration, *w.scalarFields.back(), purpose, destination));
            w.scalarFieldDestinations.push_back(destination);
        }
    }
    for (std::size_t c = 0; c < spec.cameras.size(); ++c)
    {
        if (!spec.cameras[c].scales)
            continue;
        const unsigned int first = firstFrame(spec, c);
        for (unsigned int f = 0; f < spec.cameras[c].framesPerImage; ++f)
        {
            // Lends only its reader names to the registration and ends with this loop pass; a
            // second writer, built with the destination, does the writing later.
            const SetApi::C_ScaleWriter scaleWriter;
            QString destination;
            written.cameras[c].scales.push_back(
                registerWriter(configuration, scaleWriter, SetApi::createFrameLink(first + f), destination));
            writers[c].scaleDestinations.push_back(destination);
        }
    }
    for (std::size_t c = 0; c < spec.cameras.size(); ++c)
    {
        if (!spec.cameras[c].frameAttributes)
            continue;
        const unsigned int first = firstFrame(spec, c);
        for (unsigned int f = 0; f < spec.cameras[c].framesPerImage; ++f)
        {
            const SetApi::AttributeWriter attributeWriter;
            QString destination;
            written.cameras[c].frameAttributes.push_back(
                registerWriter(configuration, attributeWriter, SetApi::createFrameLink(first + f), destination));
            writers[c].attributeDestinations.push_back(destination);
        }
    }
    QString globalDestination;
    // Stays null without global attributes; the later steps test this pointer, not the Spec.
    std::unique_ptr<SetApi::AttributeWriter> global;
    if (spec.globalAttributes)
    {
        global = std::make_unique<SetApi::AttributeWriter>();
        written.globalAttributes =
            registerWriter(configuration, *global, SetApi::createGlobalAttributesLink(), globalDestination);
    }
    for (const Transformer& t : spec.transformers)
    {
        // The prefix is known only after registering, so storing comes second. The transformer is
        // stored in the set folder at once, ahead of the index.
        const QString prefix = configuration.registerTransformer(*t.transformer, t.purpose);
        t.transformer->store(folder + QLatin1Char('/') + prefix);
        written.transformers.push_back(prefix);
    }
    saveIndex();

    // Open every stream, write the scales once.
    for (std::size_t c = 0; c < spec.cameras.size(); ++c)
    {
        CameraWriters& w = writers[c];
        w.frames->Open(w.framesDestination);
        if (w.mask)
            w.mask->Open(w.maskDestination);
        for (std::size_t j = 0; j < w.scalarFields.size(); ++j)
            w.scalarFields[j]->Open(w.scalarFieldDestinations[j]);
        for (std::size_t f = 0; f < w.scaleDestinations.size(); ++f)
        {
            const Scales s = scales(spec, c, static_cast<unsigned int>(f));
            // One temporary writer per frame stores the scales of all images in a single call, so
            // the image loop below has nothing to do with them.
            SetApi::C_ScaleWriter(w.scaleDestinations[f]).WriteScalesForAllImages(s.x, s.y, s.z, s.intensity);
        }
        for (const QString& destination : w.attributeDestinations)
        {
            w.attributes.push_back(std::make_unique<SetApi::AttributeWriter>());
            w.attributes.back()->Open(destination);
        }
    }
    if (global)
        global->Open(globalDestination);

    // The images, one after the other.
    unsigned int images = spec.imageCount;
    // The loop must reach the end of the longest stream. With 5 images in the Spec and cameras of
    // 3 and 8, it runs 8 times: the first camera stops after 3, and attributes are written for the
    // first 5.
    for (std::size_t c = 0; c < spec.cameras.size(); ++c)
        images = std::max(images, imageCount(spec, c));
    for (unsigned int image = 0; image < images; ++image)
    {
        for (std::size_t c = 0; c < spec.cameras.size(); ++c)
        {
            const Camera& camera = spec.cameras[c];
            CameraWriters& w = writers[c];
            if (image < imageCount(spec, c))
            {
                // Mask and scalar frames are appended along with their camera frame, so the
                // streams of a camera share one frame order and count.
                for (unsigned int f = 0; f < camera.framesPerImage; ++f)
                {
                    std::vector<std::uint8_t> bytes = frameBytes(spec, c, image, f);
                    append(*w.frames, bytes);
                    if (w.mask)
                    {
                        std::vector<std::uint8_t> mask;
                        for (unsigned int y = 0; y < camera.height; ++y)
                            for (unsigned int x = 0; x < camera.width; ++x)
                                mask.push_back(maskValid(spec, c, image, f, x, y) ? 1 : 0);
                        append(*w.mask, mask);
                    }
                    for (std::size_t j = 0; j < w.scalarFields.size(); ++j)
                    {
                        std::vector<std::uint8_t> values;
                        for (unsigned int y = 0; y < camera.height; ++y)
                            for (unsigned int x = 0; x < camera.width; ++x)
                                appendValue(values, camera.scalarFields[j].kind, scalar(spec, c, j, image, f, x, y));
                        append(*w.scalarFields[j], values);
                    }
                }
            }
            // Attributes follow the Spec's count, so a camera with fewer images of its own still
            // gets them for the remaining ones.
            if (image < spec.imageCount)
            {
                const unsigned int first = firstFrame(spec, c);
                for (std::size_t f = 0; f < w.attributes.size(); ++f)
                {
                    SetApi::AttributeWriter& attributes = *w.attributes[f];
                    // Called between images and not ahead of the first: 3 images need 2 calls.
                    if (image > 0)
                        attributes.NextImage();
                    const unsigned int position = first + static_cast<unsigned int>(f);
                    for (const auto& [name, value] : frameAttributes(position, image))
                        attributes.Add(name, value);
                    if (spec.moreFrameAttributes)
                        for (const auto& [name, value] : spec.moreFrameAttributes(position, image))
                            attributes.Add(name, value);
                    const std::vector<double> samples = frameSamples(position, image);
                    attributes.AddArray(QStringLiteral("FixtureSamples"), static_cast<unsigned long>(samples.size()),
                                        samples.data());
                }
            }
        }
        // Global attributes belong to the image and not to a camera, so they are added once per
        // image, after the camera loop.
        if (global && image < spec.imageCount)
        {
            if (image > 0)
                global->NextImage();
            for (const auto& [name, value] : globalAttributes(image))
                global->Add(name, value);
            if (spec.moreGlobalAttributes)
                for (const auto& [name, value] : spec.moreGlobalAttributes(image))
                    global->Add(name, value);
        }
    }

    // All streams are closed before the folder is examined below, so the index is loaded from a
    // finished set.
    for (CameraWriters& w : writers)
    {
        w.frames->Close();
        if (w.mask)
            w.mask->Close();
        for (auto& field : w.scalarFields)
            field->Close();
        for (auto& attributes : w.attributes)
            attributes->Close();
    }
    if (global)
        global->Close();

    // saveIndex may have stored something other than a stream set; indexFile and index then keep
    // their initial values, while the prefixes are still returned.
    if (SetApi::isStreamSet(folder))
    {
        written.indexFile = SetApi::getStreamSetConfigurationName(folder);
        written.index = SetApi::StreamSetIndex::load(written.indexFile);
    }
    return written;
}
} // namespace StreamSetFixture
