// Camera frames from the encoded bytes to an IM7 file, the way a recording passes them on:
//
// Camera side: three synthetic 12-bit frames of 64 x 48 pixels (a gradient, a spot that
// moves, a few hot sensor pixels) are encoded as Mono12p. Each becomes a recorded frame
// with a chain of six steps (sCMOS dark image, sCMOS blinkers, binning 2 x 2, fixed
// offset, dark image, clockwise quarter turn) and hands its bytes to a raw stream file;
// the chain's steps store their side files, the chain its configuration and the decoder
// its configuration, all under one prefix in a temporary folder.
//
// Reader side: the decoder is created from the registry by the id of the stored decoder
// configuration and the chain rebuilt step by step from the registry by the stored ids,
// each step loading its side file. The recorded frames read their bytes from the stream
// file, the recorded image records the processing in the frame attributes (finalize) and
// its decoded frames are exported to an IM7 file and read back.
//
// For each frame it prints the sizes before and after the chain, "FrameProcessing",
// "FrameRotation" and a checksum of the pixels read back, and whether they equal both the
// recorded image's frames and the camera's pixels passed through the camera side's chain
// directly. The last line is the verdict; the exit status is 1 when anything differs.
//
// Usage: camera_frames [folder]   (into folder/CameraFrames, made anew, or a temporary folder)

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/Binner.h"
#include "Core/DataObjects/DataObjectsFromFilesystem.h"
#include "Core/DataObjects/DataObjectsToFilesystem.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/RecordedFrame.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/DataObjects/ScmosBlinkerCorrection.h"
#include "Core/DataObjects/ScmosDarkImageSubtraction.h"
#include "Core/DataObjects/TransformerConfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
constexpr int Width = 64, Height = 48, FrameCount = 3;
const QSize FrameSize(Width, Height);

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The sensor positions that blink, in row-major order.
const std::vector<QPoint>& hotPixels()
{
    static const std::vector<QPoint> points = {{5, 3}, {40, 10}, {17, 22}, {63, 30}, {30, 47}};
    return points;
}

//! A 12-bit camera frame: a gradient, a bright spot that moves from frame to frame and
//! the hot pixels at full scale.
std::vector<std::uint16_t> cameraPixels(int frame)
{
    std::vector<std::uint16_t> pixels(std::size_t(Width) * Height);
    const int spotX = 12 + 18 * frame, spotY = 14 + 8 * frame;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            int value = 400 + 20 * x + 9 * y + ((x * 7 + y * 13 + frame * 5) % 32);
            const int dx = x - spotX, dy = y - spotY;
            if (dx * dx + dy * dy < 25)
                value += 1500;
            pixels[std::size_t(y) * Width + x] = std::uint16_t(std::min(value, 4095));
        }
    for (const QPoint& p : hotPixels())
        pixels[std::size_t(p.y()) * Width + p.x()] = 4095;
    return pixels;
}

//! Mono12p: two pixels in three bytes, the low bits first.
std::vector<std::uint8_t> encodeMono12p(const std::vector<std::uint16_t>& pixels)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() / 2 * 3);
    for (std::size_t i = 0; i + 1 < pixels.size(); i += 2)
    {
        const unsigned p0 = pixels[i], p1 = pixels[i + 1];
        bytes.push_back(std::uint8_t(p0 & 0xFF));
        bytes.push_back(std::uint8_t((p0 >> 8) | ((p1 & 0xF) << 4)));
        bytes.push_back(std::uint8_t(p1 >> 4));
    }
    return bytes;
}

std::shared_ptr<FrameData> referenceFrame(const QSize& size, int base, int spread)
{
    auto frame = std::make_shared<FrameData>(size);
    std::uint16_t* p = frame->data();
    for (int i = 0; i < size.width() * size.height(); ++i)
        p[i] = std::uint16_t(base + (i * 37) % spread);
    return frame;
}

//! The camera's chain: sCMOS dark image and blinkers on the full frame, then binning
//! 2 x 2, an offset and a dark image of the binned size, and a clockwise quarter turn.
FrameTransformerChain cameraChain()
{
    auto blinkers = std::make_shared<BlinkerCollection::Points>(hotPixels());
    const QSize binned(Width / 2, Height / 2);
    return FrameTransformerChain()
        .with(std::make_unique<ScmosDarkImageSubtraction>(referenceFrame(FrameSize, 290, 40)))
        .with(std::make_unique<ScmosBlinkerCorrection>(BlinkerCollection(blinkers), FrameSize))
        .with(std::make_unique<Binner>(2, 2))
        .with(std::make_unique<AddOffset>(50))
        .with(std::make_unique<DarkImageSubtraction>(referenceFrame(binned, 100, 60)))
        .with(std::make_unique<RotateCw90>());
}

//! Encoded bytes owned by a recorded frame.
class Bytes : public RTE::MemoryBlock
{
public:
    explicit Bytes(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void* get() const override { return const_cast<std::uint8_t*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    void release() override { std::vector<std::uint8_t>().swap(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

//! The raw stream: encoded frames one after the other.
class StreamFile : public RecordedFrameWriter
{
public:
    explicit StreamFile(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            RTE_THROW(RTE::FileOpenError, path);
    }
    void write(const RTE::MemoryBlock& encodedData) override
    {
        const auto size = static_cast<qint64>(encodedData.size());
        if (m_file.write(static_cast<const char*>(encodedData.get()), size) != size)
            RTE_THROW(RTE::FileWriteError, m_file, m_file.fileName());
    }

private:
    QFile m_file;
};

struct Paths
{
    QString prefix;
    QString stream() const { return prefix + QStringLiteral("-frames.raw"); }
    QString decoder() const { return prefix + QStringLiteral("-decoder.xml"); }
    QString transformers() const { return prefix + QStringLiteral("-transformers.xml"); }
    QString image() const { return prefix + QStringLiteral(".im7"); }
};

void recordOnCamera(const Paths& paths, const FrameTransformerChain& chain)
{
    {
        StreamFile stream(paths.stream());
        for (int k = 0; k < FrameCount; ++k)
        {
            const RecordedFrame frame(FrameSize, std::make_unique<Bytes>(encodeMono12p(cameraPixels(k))),
                                      std::make_unique<Mono12p>(), chain);
            frame.write(stream);
        }
    }
    TransformerConfiguration configuration;
    chain.forEachTransformer([&](const FrameTransformer& step) {
        step.store(paths.prefix);
        configuration.append(step.id(), step.label(), step.minimalZentuVersion());
    });
    configuration.store(paths.transformers());
    DecoderConfiguration(Mono12p()).save(paths.decoder());
}

RecordedImage::SPtr readAsStreamReader(const Paths& paths)
{
    DecoderConfiguration decoderConfiguration;
    decoderConfiguration.load(paths.decoder());
    auto decoder = frameDecoders().create(decoderConfiguration.id());
    if (!decoder)
        RTE_THROW(RTE::LogicError, QStringLiteral("Unknown frame decoder '%1'").arg(decoderConfiguration.id()));

    FrameTransformerChain chain;
    for (const TransformerConfiguration::Entry& entry : TransformerConfiguration::load(paths.transformers()))
    {
        auto step = frameTransformers().create(entry.id);
        if (!step)
            RTE_THROW(RTE::LogicError, QStringLiteral("Unknown frame transformer '%1'").arg(entry.id));
        (*step)->load(paths.prefix);
        chain = chain.with(std::move(*step));
    }

    QFile stream(paths.stream());
    if (!stream.open(QIODevice::ReadOnly))
        RTE_THROW(RTE::FileOpenError, paths.stream());
    const auto frameBytes = static_cast<unsigned long>((*decoder)->encodedSize(FrameSize));
    std::vector<std::unique_ptr<RecordedFrame>> frames;
    for (int k = 0; k < FrameCount; ++k)
    {
        auto frame = std::make_unique<RecordedFrame>(
            FrameSize, std::make_unique<Bytes>(std::vector<std::uint8_t>(frameBytes)), (*decoder)->clone(), chain);
        frame->read(stream, frameBytes);
        // The attributes a camera delivers with a frame: its real size, the processing not
        // yet recorded.
        setRealFrameSize(frame->attributes(), FrameSize);
        frame->attributes().setValue("Acq.AttributesTransformed", 0);
        frames.push_back(std::move(frame));
    }
    auto image = std::make_shared<RecordedImage>(std::move(frames));
    image->finalize();
    return image;
}

const ImageData<unsigned short>& pixelsOf(const ImageBufferVariant& buffer, unsigned int frame)
{
    return dynamic_cast<const Image<unsigned short>&>(buffer.getFrame(frame).getPlane(0)).GetImageData();
}

bool samePixels(const ImageData<unsigned short>& a, const std::uint16_t* b, const QSize& size)
{
    return int(a.GetWidth()) == size.width() && int(a.GetHeight()) == size.height() &&
           std::memcmp(a.GetRawPointer(), b, std::size_t(size.width()) * size.height() * 2) == 0;
}

//! FNV-1a over the pixels, low byte first.
std::uint32_t checksum(const ImageData<unsigned short>& pixels)
{
    std::uint32_t hash = 2166136261u;
    for (const std::uint16_t p : pixels)
        for (const std::uint8_t byte : {std::uint8_t(p & 0xFF), std::uint8_t(p >> 8)})
            hash = (hash ^ byte) * 16777619u;
    return hash;
}

QString text(const Attributes& attributes, const char* name)
{
    const AttributeValue value = attributes.attributeValue(name);
    return value.IsNull() ? QStringLiteral("(none)") : value.toString();
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

int run(const QString& folder)
{
    const Paths paths{QDir(folder).filePath(QStringLiteral("Camera1"))};
    const FrameTransformerChain chain = cameraChain();
    recordOnCamera(paths, chain);
    out() << "recorded " << FrameCount << " Mono12p frames of " << sizeText(FrameSize) << " with a chain of "
          << chain.size() << " steps under " << paths.prefix << "\n";

    const RecordedImage::SPtr image = readAsStreamReader(paths);
    const std::unique_ptr<ImageBufferVariant> decoded = image->get();
    ExportImageBuffer(*decoded, paths.image());
    const std::unique_ptr<ImageBufferVariant> readBack = ImportImageBuffer(paths.image());
    out() << "decoder " << image->frameDecoderConfiguration(0).id() << ", " << image->chainFor(0).size()
          << " steps rebuilt, exported to and read back from " << QFileInfo(paths.image()).fileName() << "\n";

    bool allEqual = readBack->getFrameCount() == unsigned(FrameCount);
    if (!allEqual)
        out() << "the file holds " << readBack->getFrameCount() << " frames\n";
    for (unsigned int k = 0; k < std::min(readBack->getFrameCount(), unsigned(FrameCount)); ++k)
    {
        const ImageData<unsigned short>& pixels = pixelsOf(*readBack, k);
        const QSize after(int(pixels.GetWidth()), int(pixels.GetHeight()));
        const Attributes& attributes = readBack->getFrame(k).GetAttributes();
        const Attributes& recorded = decoded->getFrame(k).GetAttributes();

        // The camera's pixels through the camera's chain, without encoding or files.
        FrameData direct(FrameSize);
        const std::vector<std::uint16_t> camera = cameraPixels(int(k));
        std::copy(camera.begin(), camera.end(), direct.begin());
        direct = chain.transformed(std::move(direct));

        const bool equal = after == image->frameSize(k) &&
                           samePixels(pixels, pixelsOf(*decoded, k).GetRawPointer(), after) &&
                           samePixels(pixels, direct.data(), direct.frameSize()) &&
                           text(attributes, "FrameProcessing") == text(recorded, "FrameProcessing") &&
                           text(attributes, "FrameRotation") == text(recorded, "FrameRotation");
        allEqual = allEqual && equal;
        out() << "frame " << k << ": " << sizeText(image->untransformedSize(k)) << " -> " << sizeText(after)
              << ", FrameProcessing " << text(attributes, "FrameProcessing") << ", FrameRotation "
              << text(attributes, "FrameRotation") << ", RealFrameSize " << text(attributes, "RealFrameSize")
              << ", checksum " << QStringLiteral("%1").arg(checksum(pixels), 8, 16, QLatin1Char('0')) << ", "
              << (equal ? "equal" : "DIFFERENT") << "\n";
    }
    out() << "verdict: " << (allEqual ? "equal" : "DIFFERENT")
          << " (frames read back against the recorded image and the camera's chain)\n";
    out().flush();
    return allEqual ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try
    {
        if (argc > 1)
        {
            // The example's own folder inside the given one, made anew on every run (the
            // side files are never overwritten).
            const QString folder = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("CameraFrames"));
            if (QFileInfo::exists(folder))
                QDir(folder).removeRecursively();
            if (!QDir().mkpath(folder))
            {
                out() << "cannot create " << folder << "\n";
                return 1;
            }
            return run(folder);
        }
        QTemporaryDir folder;
        if (!folder.isValid())
        {
            out() << "cannot create a temporary folder\n";
            return 1;
        }
        return run(folder.path());
    }
    catch (const RTE::Exception& e)
    {
        out() << "error: " << e.message() << "\n";
    }
    catch (const std::exception& e)
    {
        out() << "error: " << e.what() << "\n";
    }
    out().flush();
    return 1;
}
