// Stream sets, the recording path. Two recordings of two simulated cameras are made:
// - "Cameras": 200 recorded images (raw 16-bit camera frames, the second camera's frames
//   mirrored left to right by a transformer on reading, a camera name per frame and a run
//   text per image) stored through the asynchronous stream-set writer;
// - "Buffers": 20 image buffers (16-bit frames with masks and attributes per image and per
//   camera) stored through the image-buffer stream-writer set.
// Each is opened through the set factory and compared image by image with what was stored.
// Three copies of each then go the ways a recording goes on: one gets new frame scales (the
// rescaler), one is cut short the way a killed recording leaves its attribute stream and is
// repaired, one is converted into a native set. Every set is opened again and compared image
// by image; one summary line per set gives its streams, images, bytes, index form and repair
// code, and a last line the verdict. The exit code is 1 when any image differs from what was
// stored.
//
// Usage: stream_sets [folder]   (the sets go into folder/StreamSets; default: a temporary
// folder that is removed at the end)

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/StreamSetRescaler.h"
#include "Core/Sets/StreamSetWriter.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/RecordedImage.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr unsigned int Width = 160, Height = 120, Cameras = 2, Images = 20;
// The recorded images are small: the recording is about their number.
constexpr unsigned int RecordedWidth = 48, RecordedHeight = 32, RecordedImages = 200;

//! Image k: one frame per camera (background, particles, noise), a mask per frame, the camera name per frame and the
//! image's run text. The same k always gives the same image.
std::unique_ptr<BufferApi::I_Buffer> makeImage(unsigned int k)
{
    using namespace BufferApi;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    std::uint32_t noise = 777 + k;
    for (unsigned int camera = 0; camera < Cameras; ++camera)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        for (unsigned int y = 0; y < Height; ++y)
            for (unsigned int x = 0; x < Width; ++x)
            {
                noise = noise * 1664525u + 1013904223u;
                const bool particle = ((x * 7 + y * 13 + camera * 5 + k * 3) % 89) == 0;
                pixels[std::size_t(y) * Width + x] = static_cast<std::uint16_t>(
                    300.0 + 90.0 * std::sin(x * 0.02 + camera + k) + (noise >> 28) + (particle ? 2500 : 0));
            }
        frame->SetScaleX(Hn::LinearScale(0.02, -1.6, QStringLiteral("mm"), QStringLiteral("X")));
        frame->SetScaleY(Hn::LinearScale(0.02, -1.2, QStringLiteral("mm"), QStringLiteral("Y")));
        C_FrameAttributes(frame).SetString("CameraName", QStringLiteral("Camera %1").arg(camera + 1));
    }
    // Each camera masks out a corner of its view, the second a growing one.
    for (unsigned int camera = 0; camera < Cameras; ++camera)
    {
        I_Frame* frame = buffer->GetFrame(camera);
        frame->CreateMask();
        for (unsigned int y = 0; y < 30; ++y)
            for (unsigned int x = 0; x < 20 + camera * 2 * k; ++x)
                frame->SetMask(x, y, 0, false);
    }
    C_BufferAttributes(buffer.get()).SetString("Run", QStringLiteral("jet flow, image %1").arg(k + 1));
    return buffer;
}

//! The frames of a loaded image against the stored one: sizes, pixels, masks, camera names,
//! and the run text when `attributes` is set.
bool sameImage(const BufferApi::I_Buffer& stored, const BufferApi::I_Buffer& loaded, bool attributes)
{
    using namespace BufferApi;
    if (loaded.GetFrameCount() != stored.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < stored.GetFrameCount(); ++f)
    {
        const auto* a = dynamic_cast<const I_FrameImage*>(stored.GetFrame(f));
        const auto* b = dynamic_cast<const I_FrameImage*>(loaded.GetFrame(f));
        if (!a || !b || a->GetSizeX() != b->GetSizeX() || a->GetSizeY() != b->GetSizeY() ||
            a->HasMask() != b->HasMask())
            return false;
        for (unsigned int y = 0; y < a->GetSizeY(); ++y)
            for (unsigned int x = 0; x < a->GetSizeX(); ++x)
                if (a->GetPixelDouble(x, y, 0) != b->GetPixelDouble(x, y, 0) ||
                    (a->HasMask() && a->GetMask(x, y, 0) != b->GetMask(x, y, 0)))
                    return false;
        if (C_FrameAttributes(const_cast<I_Frame*>(stored.GetFrame(f))).GetString("CameraName") !=
            C_FrameAttributes(const_cast<I_Frame*>(loaded.GetFrame(f))).GetString("CameraName"))
            return false;
    }
    if (attributes && C_BufferAttributes(const_cast<I_Buffer*>(&stored)).GetString("Run") !=
                          C_BufferAttributes(const_cast<I_Buffer*>(&loaded)).GetString("Run"))
        return false;
    return true;
}

//! Pixel (x, y) of camera `camera` in recorded image k as the camera delivers it.
std::uint16_t cameraPixel(unsigned int k, unsigned int camera, unsigned int x, unsigned int y)
{
    return static_cast<std::uint16_t>((x * 31 + y * 17 + camera * 1000 + k * 7) % 4096);
}

QString recordedRun(unsigned int k)
{
    return QStringLiteral("jet flow, recorded image %1").arg(k + 1);
}

//! Recorded image k: per camera the raw little-endian 16-bit frame with its camera name; the
//! second camera is mounted the other way round, so its frames are mirrored left to right on
//! reading. The same k always gives the same image.
std::shared_ptr<const DataObjects::RecordedImage> makeRecordedImage(unsigned int k)
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> frames;
    for (unsigned int camera = 0; camera < Cameras; ++camera)
    {
        auto bytes = std::make_unique<RTE::HeapMemory>(RecordedWidth * RecordedHeight * 2);
        auto* raw = static_cast<unsigned char*>(bytes->get());
        for (unsigned int y = 0; y < RecordedHeight; ++y)
            for (unsigned int x = 0; x < RecordedWidth; ++x)
            {
                const std::uint16_t value = cameraPixel(k, camera, x, y);
                const std::size_t at = 2 * (std::size_t(y) * RecordedWidth + x);
                raw[at] = static_cast<unsigned char>(value & 0xFF);
                raw[at + 1] = static_cast<unsigned char>(value >> 8);
            }
        DataObjects::FrameTransformerChain chain;
        if (camera == 1)
            chain = chain.with(std::make_unique<DataObjects::HorizontalMirror>());
        auto frame = std::make_unique<DataObjects::RecordedFrame>(
            QSize(RecordedWidth, RecordedHeight), std::move(bytes), std::make_unique<DataObjects::FrameDecoder::Raw16>(),
            chain);
        frame->attributes().setValue("CameraName", QStringLiteral("Camera %1").arg(camera + 1));
        frames.push_back(std::move(frame));
    }
    auto image = std::make_shared<DataObjects::RecordedImage>(std::move(frames));
    image->globalAttributes().setValue("Run", recordedRun(k));
    return image;
}

//! A loaded image against recorded image k: sizes, pixels (the second camera mirrored),
//! camera names, and the run text when `attributes` is set.
bool sameAsRecorded(const BufferApi::I_Buffer& loaded, unsigned int k, bool attributes)
{
    using namespace BufferApi;
    if (loaded.GetFrameCount() != Cameras)
        return false;
    for (unsigned int camera = 0; camera < Cameras; ++camera)
    {
        const auto* frame = dynamic_cast<const I_FrameImage*>(loaded.GetFrame(camera));
        if (!frame || frame->GetSizeX() != RecordedWidth || frame->GetSizeY() != RecordedHeight)
            return false;
        for (unsigned int y = 0; y < RecordedHeight; ++y)
            for (unsigned int x = 0; x < RecordedWidth; ++x)
            {
                const unsigned int source = camera == 1 ? RecordedWidth - 1 - x : x;
                if (frame->GetPixelDouble(x, y, 0) != cameraPixel(k, camera, source, y))
                    return false;
            }
        if (C_FrameAttributes(const_cast<I_Frame*>(loaded.GetFrame(camera))).GetString("CameraName") !=
            QStringLiteral("Camera %1").arg(camera + 1))
            return false;
    }
    return !attributes || C_BufferAttributes(const_cast<I_Buffer*>(&loaded)).GetString("Run") == recordedRun(k);
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = QFileInfo(folder + QStringLiteral(".set")).size();
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

//! Copies the set (its ".set" file and its folder of files) to a new name.
void copySet(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to) || !QFile::copy(from + QStringLiteral(".set"), to + QStringLiteral(".set")))
        throw RTE::Exception(QStringLiteral("Could not copy the set to ") + to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            throw RTE::Exception(QStringLiteral("Could not copy ") + name);
}

//! A recording stopped by force leaves an attribute stream without its closing item,
//! image table and image count (12 + 8 k + 4 bytes for k images): the global attributes
//! stream of the set is cut that way.
void cutLikeAKilledRecording(const QString& folder)
{
    const SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(SetApi::getStreamSetConfigurationName(folder));
    for (std::size_t i = 0; i < index.size(); ++i)
    {
        const SetApi::ReaderInfo reader = index.readerAt(i);
        if (!(reader.purpose() == SetApi::createGlobalAttributesLink()))
            continue;
        QFile file(folder + u'/' + reader.filePrefix() + QStringLiteral(".attr"));
        std::uint32_t count = 0;
        if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size() - 4) ||
            file.read(reinterpret_cast<char*>(&count), 4) != 4 || !file.resize(file.size() - (16 + 8 * qint64(count))))
            throw RTE::Exception(QStringLiteral("Could not cut ") + file.fileName());
        return;
    }
    throw RTE::Exception(QStringLiteral("No global attribute stream in ") + folder);
}

//! Consents to every repair and prints what it is shown.
class ConsentingDialog : public SetApi::RepairCorruptStreamSetDialog
{
public:
    void showProblems(const QStringList& problems) override
    {
        for (const QString& problem : problems)
            std::printf("  repair: %s\n", qPrintable(problem));
    }
    bool askForRepair() override { return true; }
    void reportRepairFailure(const QString&, const QString& fileName) override
    {
        std::printf("  repair failed writing %s\n", qPrintable(fileName));
    }
    void reportVersionConflict(const QString&, const QVersionNumber& version) override
    {
        std::printf("  needs version %s\n", qPrintable(version.toString()));
    }
    void reportNotRepairable(const QString&) override { std::printf("  not repairable\n"); }
    void reportMissingReader(const QString&, const QString& reader) override
    {
        std::printf("  reader missing: %s\n", qPrintable(reader));
    }
};

class QuietFeedback : public RTE::I_ActivityFeedback
{
public:
    void reportProgress(double) override {}
    void reportMessage(const QString& message) override { last = message; }
    QString last;
};

//! Whether a loaded image is image k as stored (its run text compared when the flag is set).
using SameImage = std::function<bool(const BufferApi::I_Buffer&, unsigned int, bool)>;

//! A recording stored by one of the writers: images 0 to count - 1, each compared by `same`.
struct Recording
{
    QString name;
    QString folder;
    unsigned int images;
    SameImage same;
};

//! The two cameras' recorded images through the asynchronous stream-set writer, stored as
//! recorded: the transformer is applied when the set is read.
Recording recordThroughStreamSetWriter(const QString& root)
{
    const QString folder = root + QStringLiteral("/Cameras");
    SetApi::StreamSetWriter writer(folder, BufferApi::BUFFER_PACK_NONE);
    // A recording faster than the disk waits for room instead of growing the queue.
    writer.setMaxPendingImages(16);
    for (unsigned int k = 0; k < RecordedImages; ++k)
        writer.store(makeRecordedImage(k));
    writer.close();
    if (writer.hasError())
        throw RTE::Exception(QStringLiteral("The stream-set writer failed: ") + writer.errorText());
    return {QStringLiteral("stream-set writer"), folder, RecordedImages, sameAsRecorded};
}

//! The two cameras' image buffers through the image-buffer stream-writer set; the set is
//! complete once the writer set is destroyed.
Recording recordThroughImageBufferStreamWriterSet(const QString& root)
{
    const QString folder = root + QStringLiteral("/Buffers");
    {
        SetApi::ImageBufferStreamWriterSet set(folder, SetApi::I_Set::SET_TYPE_RECORDING);
        for (unsigned int k = 0; k < Images; ++k)
            set.AppendBuffer(makeImage(k).get());
    }
    return {QStringLiteral("image-buffer stream-writer set"), folder, Images,
            [](const BufferApi::I_Buffer& loaded, unsigned int k, bool attributes) {
                return sameImage(*makeImage(k), loaded, attributes);
            }};
}

std::vector<std::function<Recording(const QString&)>> recordings()
{
    return {recordThroughStreamSetWriter, recordThroughImageBufferStreamWriterSet};
}

//! Opens the set through the factory, compares every image and prints its summary line.
bool checkSet(const QString& what, const QString& folder, unsigned int stored, const SameImage& sameAs,
              bool attributes, std::optional<int> repairCode,
              const std::function<bool(const BufferApi::I_Buffer&, unsigned int)>& extra = {})
{
    SetApi::C_SetFactory::Instance().ClearCache();
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    const bool stream = SetApi::isStreamSet(folder);
    QString form = QStringLiteral("native set");
    std::size_t streams = 0;
    if (stream)
    {
        const QString indexFile = SetApi::getStreamSetConfigurationName(folder);
        streams = SetApi::StreamSetIndex::load(indexFile).size();
        form = QFileInfo(indexFile).fileName();
    }
    unsigned int same = 0;
    const unsigned int images = set && set->IsOpen() ? set->getSize() : 0;
    for (unsigned int k = 0; k < images; ++k)
    {
        const std::unique_ptr<BufferApi::I_Buffer> loaded = set->LoadBuffer(k);
        if (loaded && sameAs(*loaded, k, attributes) && (!extra || extra(*loaded, k)))
            ++same;
    }
    const bool ok = images == stored && same == stored;
    std::printf("%-34s streams %2zu  images %3u (%3u as stored)  bytes %9lld  index %-24s repair %s  %s\n",
                qPrintable(what), streams, images, same, static_cast<long long>(folderBytes(folder)), qPrintable(form),
                repairCode ? qPrintable(QString::number(*repairCode)) : "-", ok ? "ok" : "DIFFERS");
    SetApi::C_SetFactory::Instance().ClearCache();
    return ok;
}

bool run(const QString& root)
{
    bool ok = true;
    for (const auto& record : recordings())
    {
        const Recording recording = record(root);
        ok = checkSet(recording.name, recording.folder, recording.images, recording.same, true, std::nullopt) && ok;

        // New frame scales for both cameras.
        const QString rescaled = recording.folder + QStringLiteral("_Rescaled");
        copySet(recording.folder, rescaled);
        SetApi::StreamSetRescaler rescaler(rescaled);
        const auto scaleX = [](unsigned int camera) {
            return Hn::LinearScale(0.0625 * (camera + 1), -4.0, QStringLiteral("mm"), QStringLiteral("X"));
        };
        const Hn::LinearScale unit(1.0, 0.0, QString(), QString());
        for (unsigned int camera = 0; camera < Cameras; ++camera)
            rescaler.SetFrameScales(camera, scaleX(camera), unit, unit, unit);
        rescaler.Write();
        ok = checkSet(QStringLiteral("  rescaled"), rescaled, recording.images, recording.same, true, std::nullopt,
                      [&](const BufferApi::I_Buffer& loaded, unsigned int) {
                          for (unsigned int camera = 0; camera < Cameras; ++camera)
                              if (!(loaded.GetFrame(camera)->GetScaleX() == scaleX(camera)))
                                  return false;
                          return true;
                      }) &&
             ok;

        // Cut short and repaired: every image stays, its frames as stored.
        const QString cut = recording.folder + QStringLiteral("_CutShort");
        copySet(recording.folder, cut);
        cutLikeAKilledRecording(cut);
        std::printf("  %s: cut short on purpose, the way a killed recording leaves its attribute stream; "
                    "what the repair finds:\n",
                    qPrintable(QFileInfo(cut).fileName()));
        int code = -1;
        {
            ConsentingDialog dialog;
            code = SetApi::RepairCorruptStreamSet(SetApi::C_SetFactory::Instance().Open(cut, false), dialog);
            SetApi::C_SetFactory::Instance().ClearCache();
        }
        ok = checkSet(QStringLiteral("  cut short, repaired"), cut, recording.images, recording.same, false, code) &&
             ok;
        ok = (code == SetApi::RepairSetUsable) && ok;

        // Converted into a native set in place.
        const QString native = recording.folder + QStringLiteral("_Native");
        copySet(recording.folder, native);
        RTE::ActivityControl control;
        QuietFeedback feedback;
        std::exception_ptr error;
        SetApi::ConvertStreamSetToNativeSet(native, SetApi::CompressionOptions(), control, feedback, error);
        if (error)
            std::rethrow_exception(error);
        ok = checkSet(QStringLiteral("  converted to native"), native, recording.images, recording.same, true,
                      std::nullopt) &&
             ok;
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (argc > 1)
        folder = QString::fromLocal8Bit(argv[1]);
    else
    {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    const QString root = folder + QStringLiteral("/StreamSets");
    try
    {
        if (QFileInfo::exists(root))
            QDir(root).removeRecursively();
        if (!QDir().mkpath(root))
            throw RTE::Exception(QStringLiteral("Could not create ") + root);
        const bool ok = run(root);
        std::printf("%s\n", ok ? "every image read back as stored" : "an image differs from what was stored");
        return ok ? 0 : 1;
    }
    catch (const RTE::Exception& e)
    {
        std::fprintf(stderr, "stream_sets: %s\n", qPrintable(e.message()));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "stream_sets: %s\n", e.what());
    }
    return 1;
}
