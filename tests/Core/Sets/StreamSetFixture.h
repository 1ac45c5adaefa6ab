#pragma once

// Writes small stream sets for tests the way a recording lays them out: the set folder
// and ".set" file through the stream-set configuration, then the index, then the streams
// through the stream writers (ims image, mask and scalar-field streams, frame scales,
// attribute streams of each frame position and of the whole image).
//
// Every value written is a function of its position, so a test computes what it expects
// to read back with the functions below instead of keeping copies.
//
//     StreamSetFixture::Spec spec;
//     spec.cameras = {StreamSetFixture::Camera{}, StreamSetFixture::Camera{}};
//     spec.cameras[1].kind = StreamSetFixture::PixelKind::Float;
//     spec.cameras[1].mask = true;
//     const StreamSetFixture::Written set = StreamSetFixture::write(spec, folder + "/Recording");
//     ... open set.folder, compare with StreamSetFixture::pixel(spec, camera, image, frame, x, y) ...

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/StreamSetIndex.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace DataObjects
{
class FrameTransformer;
}

namespace StreamSetFixture
{
enum class PixelKind
{
    U8,
    U16,
    Float,
    Double,
};

//! One scalar-field stream of a camera; kind U16, Float or Double.
struct ScalarField
{
    QString name = QStringLiteral("Vorticity");
    PixelKind kind = PixelKind::Float;
    Hn::LinearScale scale = Hn::LinearScale(0.5, -1.0, QStringLiteral("1/s"), QStringLiteral("vorticity"));
};

//! One camera: one image stream holding `framesPerImage` consecutive frame positions of
//! every image, with its mask and scalar-field streams, and per frame position a frame
//! scale file and an attribute stream.
struct Camera
{
    unsigned int width = 5;
    unsigned int height = 3;
    PixelKind kind = PixelKind::U16;
    unsigned int framesPerImage = 1;
    //! Images this camera's streams hold; the set's image count when empty.
    std::optional<unsigned int> imageCount;
    bool mask = false;
    std::vector<ScalarField> scalarFields;
    bool scales = true;
    bool frameAttributes = true;
    //! "Uncompressed", "Zlib" or "LZ4" (the writers drop what a pixel kind cannot use).
    QString compressor = QStringLiteral("Uncompressed");
    //! Maximum size of one frame-data file; the writer's default when empty.
    std::optional<unsigned long long> splitFileSize;
    //! Stored beside the image stream ("-decoder.xml"); one of version 10.2.0 or later
    //! makes the index the newer form.
    std::optional<DataObjects::FrameDecoder::DecoderConfiguration> decoder;
};

//! A frame transformer stored with the set for the frame positions of `purpose`.
struct Transformer
{
    std::shared_ptr<const DataObjects::FrameTransformer> transformer;
    SetApi::ContentPurpose purpose;
};

struct Spec
{
    unsigned int imageCount = 2;
    std::vector<Camera> cameras = {Camera{}};
    bool globalAttributes = true;
    SetApi::StreamSetConfiguration::FrameWriterContext context = SetApi::StreamSetConfiguration::Frame;
    std::vector<Transformer> transformers;
    QString title = QStringLiteral("Fixture recording");
    //! Called after the fixture's streams are registered and before the index is saved,
    //! with the configuration and the set folder: registers further streams (traces, the
    //! test's own writers) and writes them.
    std::function<void(SetApi::StreamSetConfiguration&, const QString&)> registerMore;
    //! Further text attributes of the whole image, written after the fixture's own.
    std::function<std::vector<std::pair<QString, QString>>(unsigned int image)> moreGlobalAttributes;
    //! Further text attributes of a frame position, written after the fixture's own (before
    //! "FixtureSamples").
    std::function<std::vector<std::pair<QString, QString>>(unsigned int framePosition, unsigned int image)>
        moreFrameAttributes;
};

//! The prefixes of the streams of one camera, as the configuration named them.
struct CameraStreams
{
    QString frames;
    QString mask;
    std::vector<QString> scalarFields;
    //! One per frame position of the camera, in order.
    std::vector<QString> scales;
    std::vector<QString> frameAttributes;
};

struct Written
{
    //! The set folder; the ".set" file is folder + ".set".
    QString folder;
    QString setFile;
    //! The index file written ("StreamSet.xml" or "ReaderConfiguration.xml") and its content.
    QString indexFile;
    SetApi::StreamSetIndex index;
    std::vector<CameraStreams> cameras;
    QString globalAttributes;
    std::vector<QString> transformers;
};

//! Writes the set at `folder` (a ".set" file beside it must not exist yet). Throws what the
//! configuration and writers throw.
Written write(const Spec& spec, const QString& folder);
//! The same streams, registered with a configuration whose set folder exists already (the
//! `context` and `registerMore` of the spec are not used): `saveIndex` is called where the
//! index is to be saved, after every stream is registered and before any is written. The
//! written index and its file are left empty when `saveIndex` saved none.
Written writeStreams(const Spec& spec, SetApi::I_StreamSetConfiguration& configuration, const QString& folder,
                     const std::function<void()>& saveIndex);

//! The first frame position of a camera: the frames of the cameras before it.
unsigned int firstFrame(const Spec& spec, std::size_t camera);
//! Frame positions per image over all cameras.
unsigned int framesPerImage(const Spec& spec);
//! The images a camera's streams hold.
unsigned int imageCount(const Spec& spec, std::size_t camera);

//! Pixel (x, y) of frame `frame` (counted within the camera) of image `image`, as written.
//! Integral for U8 and U16 (within their range), with fractions for Float and Double.
double pixel(const Spec& spec, std::size_t camera, unsigned int image, unsigned int frame, unsigned int x,
             unsigned int y);
//! Whether the mask marks the pixel valid.
bool maskValid(const Spec& spec, std::size_t camera, unsigned int image, unsigned int frame, unsigned int x,
               unsigned int y);
//! The stored value of scalar field `field` of the camera (before its intensity scale).
double scalar(const Spec& spec, std::size_t camera, std::size_t field, unsigned int image, unsigned int frame,
              unsigned int x, unsigned int y);

//! The frame bytes as handed to the image writer.
std::vector<std::uint8_t> frameBytes(const Spec& spec, std::size_t camera, unsigned int image, unsigned int frame);

//! The X, Y, Z and intensity scales of a frame position of a camera.
struct Scales
{
    Hn::LinearScale x, y, z, intensity;
};
Scales scales(const Spec& spec, std::size_t camera, unsigned int frame);

//! Text attributes of one image: of frame position `framePosition` (counted over the whole
//! image), or of the whole image, in written order.
std::vector<std::pair<QString, QString>> frameAttributes(unsigned int framePosition, unsigned int image);
std::vector<std::pair<QString, QString>> globalAttributes(unsigned int image);
//! The double array attribute "FixtureSamples" of each frame attribute stream.
std::vector<double> frameSamples(unsigned int framePosition, unsigned int image);
} // namespace StreamSetFixture
