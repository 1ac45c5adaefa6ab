/*
 * Offers an MRAW recording through the frame-reader interface by forwarding to m_loader, which
 * supplies the geometry and reads the pixels. Open() comes first: it loads the recording and keeps
 * the folder of the prefix, against which GetExternalDataFiles() later judges where the raw file
 * lies. An image count of 0 counts as not consistent and makes LoadFrame() do nothing.
 */
#include "Core/Sets/ReaderWriter/MRawStreamReader.h"

#include "Core/Common/PluginFactory.h"
#include "Core/Sets/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace SetApi::MRAW
{
namespace
{
const char* const PluginName = "Core.Set.Recording.FrameReader";
const char* const PluginType = "MRAW";
const char* const PluginDescription = "Reads Photron MRAW format.";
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
    m_setFolder = QFileInfo(pathPrefix).absolutePath();
    m_loader.load(pathPrefix, QString());
}

bool StreamReader::IsValidVersion() const
{
    return m_loader.metaDataVersionSupported();
}

unsigned int StreamReader::GetFrameWidth() const
{
    return m_loader.frameWidth();
}

unsigned int StreamReader::GetFrameHeight() const
{
    return m_loader.frameHeight();
}

Math::Size2T<unsigned int> StreamReader::frameSize() const
{
    return {GetFrameWidth(), GetFrameHeight()};
}

unsigned int StreamReader::GetFramesPerImageCount() const
{
    return m_loader.frameFramesPerImage();
}

unsigned int StreamReader::GetImageCount() const
{
    return m_loader.imageCount();
}

void StreamReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer)
{
    // With no images the buffer stays untouched and no error is raised, so a caller must not take
    // its content for a frame.
    if (IsDataConsistent())
        readingSetFile(m_loader.rawFilePath(), [&] { m_loader.loadFrame(imageIndex, frameIndex, buffer); });
}

bool StreamReader::IsDataConsistent() const
{
    return m_loader.imageCount() != 0;
}

QList<QFileInfo> StreamReader::GetExternalDataFiles() const
{
    const QString raw = m_loader.rawFilePath();
    if (raw.isEmpty())
        return {};
    // With the folder /data/set, /data/set/raw/a.mraw becomes raw/a.mraw and is not listed, while
    // /data/raw/a.mraw becomes ../raw/a.mraw and is. The slash in the test keeps a name such as
    // ..a inside the folder. An absolute result means that no relative path exists, as between two
    // Windows drives.
    const QString relative = QDir(m_setFolder).relativeFilePath(QDir::cleanPath(raw));
    if (relative.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(relative))
        return {QFileInfo(QDir::cleanPath(raw))};
    return {};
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
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(PluginName, PluginType);
}
} // namespace SetApi::MRAW

RTE_PLUGIN_AUTO_REGISTER(SetApi::MRAW::StreamReader)
