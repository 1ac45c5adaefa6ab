/*
 * Delivers the frames of a cine recording as 16-bit values stretched between the file's black and
 * white levels. Open reads the metadata, derives the path of the cine file from it, loads and
 * checks that file and builds a lookup table. LoadFrame then turns image and frame index into a
 * cine image number, has the loader decode it and maps each value through the table. m_ready ties
 * these steps together: it is true only after an Open that got through all of them.
 */
#include "Core/Sets/ReaderWriter/CineStreamReader.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Sets/Cine/CinePixels.h"
#include "Core/Sets/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace SetApi::Cine
{
namespace
{
const char* const PluginName = "Core.Set.Recording.FrameReader";
const char* const PluginType = "CINE";
const char* const PluginDescription = "Reads Vision Research cine X format.";
// Compression codes from the bitmap header. They decide how many bytes a frame takes and, for
// Packed10, which levels apply.
constexpr std::uint32_t Packed10 = 256;
constexpr std::uint32_t Packed12 = 1024;
} // namespace

StreamReader::StreamReader() = default;
StreamReader::~StreamReader() = default;

std::string StreamReader::GetPluginName()
{
    return PluginName;
}
std::string StreamReader::GetPluginType()
{
    return PluginType;
}
std::string StreamReader::GetPluginDescription()
{
    return PluginDescription;
}

void StreamReader::Open(const QString& pathPrefix)
{
    // Reset first, so that a failed reopening does not leave the reader delivering frames with
    // half-replaced state.
    m_ready = false;
    // Each failure names the file it was found in: the metadata, then the cine file.
    const QString metaPath = pathPrefix + QStringLiteral(".xml");
    readingSetFile(metaPath, [&] { m_metaData.load(metaPath); });
    const QFileInfo prefix(pathPrefix);
    // The folder from the metadata is relative to that of the prefix: prefix /data/run/cam1 with
    // rawDataPath "." gives /data/run/./cam1.cine.
    m_cinePath = prefix.absolutePath() + QLatin1Char('/') + m_metaData.rawDataPath + QLatin1Char('/') +
                 prefix.fileName() + QStringLiteral(".cine");
    readingSetFile(m_cinePath, [&] {
        openCineFile();
        // Must follow openCineFile, since it uses the bitmap header and the setup of the loaded
        // file.
        setupNormalization();
    });
    m_ready = true;
}

void StreamReader::openCineFile()
{
    m_loader.load(m_cinePath);
    // Frames are delivered as one value per pixel; colour images hold three.
    const BitmapHeader& bitmap = m_loader.bitmapHeader();
    RTE_VERIFY(!bitmap.isColour(), QStringLiteral("Colour cine files are not supported."));
    // Callers size their frames from the bitmap header: a frame that no image of the file
    // can hold is refused here.
    const std::uint64_t pixels = bitmap.valueCount();
    // Bytes one frame takes in the file: unpacked 16-bit values need two each, so 1280 x 800
    // pixels need 2048000 bytes, and 8-bit values need one each. The packed formats have their own
    // count.
    const std::uint64_t stored = bitmap.compression == Packed10   ? packedBytesTouched10(pixels)
                                 : bitmap.compression == Packed12 ? packedBytesTouched12(pixels)
                                 : bitmap.hasWordValues()         ? 2 * pixels
                                                                  : pixels;
    RTE_VERIFY(stored <= std::uint64_t(QFileInfo(m_cinePath).size()),
               QStringLiteral("Cine frame size exceeds the file."));
}

bool StreamReader::IsValidVersion() const
{
    return m_loader.isOpen() && m_loader.fileHeader().type == 0x4943;
}

unsigned int StreamReader::GetFrameWidth() const
{
    // A negative width would turn into a huge unsigned number; it is reported as 0 instead.
    return unsigned(std::max(0, m_loader.bitmapHeader().width));
}

unsigned int StreamReader::GetFrameHeight() const
{
    return unsigned(std::max(0, m_loader.bitmapHeader().height));
}

Math::Size2T<unsigned int> StreamReader::frameSize() const
{
    return {GetFrameWidth(), GetFrameHeight()};
}

unsigned int StreamReader::GetFramesPerImageCount() const
{
    return m_metaData.frameCount;
}

unsigned int StreamReader::GetImageCount() const
{
    return m_metaData.imageCount();
}

void StreamReader::setupNormalization()
{
    // These levels stay in force for Packed10; other files replace all three values with those of
    // their setup.
    double black = 64.0;
    double white = 4064.0;
    double bits = 12.0;
    if (m_loader.bitmapHeader().compression != Packed10)
    {
        const Setup& setup = m_loader.setup();
        black = setup.blackLevel();
        white = setup.whiteLevel();
        // The output holds 16 bits.
        bits = std::min(16.0, double(setup.bitsPerPixel()));
    }
    // Equal levels would make the scale below a division by zero, and swapped ones would invert
    // the image.
    RTE_VERIFY(white > black, QStringLiteral("White level of cine file is not above its black level."));
    m_maximum = std::exp2(bits) - 1.0;
    // Black maps to 0 and white to 2^bits, one above the maximum, which normalize then cuts off.
    // With 64, 4064 and 12 bits the scale is 4096 / 4000 = 1.024 and the offset -65.536.
    m_scale = (m_maximum + 1.0) / (white - black);
    m_offset = -black * m_scale;
    // One entry for each possible 16-bit value, so LoadFrame can index with any decoded value
    // without a range check.
    m_table.resize(65536);
    for (std::size_t v = 0; v < m_table.size(); ++v)
        m_table[v] = static_cast<std::uint16_t>(normalize(double(v)));
}

double StreamReader::normalize(double value) const
{
    // With the levels 64 and 4064 in 12 bits, 2064 gives 2113.536 - 65.536 = 2048, 64 gives 0, and
    // 4064 gives 4096, limited to 4095. Values below black become 0.
    const double y = value * m_scale + m_offset;
    if (y < 0.0)
        return 0.0;
    return std::min(y, m_maximum);
}

// The buffer's size is not passed, so the caller must provide one element per value of the decoded
// image. Without a successful Open it is left untouched.
void StreamReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer)
{
    if (!m_ready)
        return;
    RTE_VERIFY(imageIndex < GetImageCount(), QStringLiteral("Image index out of bounds"));
    RTE_VERIFY(frameIndex < m_metaData.frameCount, QStringLiteral("Frame index out of bounds"));
    // The sum is formed in 64 bits so that it cannot wrap. With the index list 0, 5, 10, image 1
    // and frame 1 give cine image 6.
    const std::int64_t number = std::int64_t(m_metaData.imageIndexList[qsizetype(imageIndex)]) + frameIndex;
    // m_image is refilled by each call, so calls on one reader must not overlap.
    readingSetFile(m_cinePath, [&] { m_loader.read(number, m_image); });
    const Image& image = m_image;
    const std::uint16_t* table = m_table.data();
    if (image.isWordImage())
    {
        const std::vector<std::uint16_t>& values = image.words();
        for (std::size_t i = 0; i < values.size(); ++i)
            buffer[i] = table[values[i]];
    }
    else
    {
        const std::vector<std::uint8_t>& values = image.bytes();
        for (std::size_t i = 0; i < values.size(); ++i)
            buffer[i] = table[values[i]];
    }
}

bool StreamReader::IsDataConsistent() const
{
    // A recording whose metadata lists no images opens without error but is not consistent.
    return m_ready && GetImageCount() != 0;
}

QList<QFileInfo> StreamReader::GetExternalDataFiles() const
{
    return {QFileInfo(m_cinePath)};
}

std::unique_ptr<RTE::I_Plugin> StreamReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<StreamReader>();
}

void StreamReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(PluginName, PluginType, PluginDescription, &StreamReader::CreateObject);
}

void StreamReader::pluginUnregister()
{
    // The same name and type as in pluginRegister have to be given here to find the entry.
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(PluginName, PluginType);
}
} // namespace SetApi::Cine

RTE_PLUGIN_AUTO_REGISTER(SetApi::Cine::StreamReader)
