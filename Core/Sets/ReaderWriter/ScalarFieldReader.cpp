/*
 * Reads back scalar-field frames by pairing a small XML header with an inner ims frame reader.
 * Open() parses the header into locals, takes over name and scale once it has been read whole, and
 * then opens m_frames under the same prefix. After that, frame queries and loads are handed on
 * unchanged to m_frames, while name and scale are answered from the members. The functions at the
 * end enter the class in the plug-in registry, through which createRecordingReader() can build it.
 */
#include "Core/Sets/ReaderWriter/ScalarFieldReader.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"

#include <QFile>
#include <QXmlStreamReader>

namespace SetApi
{
namespace
{
// Constant-initialised literals, so they are ready even when registration runs during static
// initialisation, before other statics are set up.
constexpr const char* pluginType = "ScalarField";
constexpr const char* pluginDescription = "Reader for scalar field data of type word, float or double.";
} // namespace

C_ScalarFieldReader::C_ScalarFieldReader() : m_intensityScale(1.0, 0.0, QString(), QString()) {}

C_ScalarFieldReader::~C_ScalarFieldReader() = default;

std::string C_ScalarFieldReader::PluginName()
{
    return pluginType;
}

std::string C_ScalarFieldReader::GetPluginName()
{
    // The plug-in "name" is the family; the type within it comes from PluginName().
    return RecordingFamily::ScalarFieldFrameReader;
}

std::string C_ScalarFieldReader::GetPluginType()
{
    return PluginName();
}

std::string C_ScalarFieldReader::GetPluginDescription()
{
    return pluginDescription;
}

void C_ScalarFieldReader::Open(const QString& prefix)
{
    // The name comes from the writer's own function, so both sides agree on it: prefix "set/T"
    // gives "set/T-0.sfn".
    const QString headerName = ScalarFieldWriter::GetFilenameForScalarFieldName(prefix);
    QFile header(headerName);
    if (!openRegularFile(header))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Open file error for read-only mode for ") + headerName);

    QString name;
    // A header without a "ScaleI" element leaves this value as it is; on a fresh reader that is
    // the constructor's scale.
    Hn::LinearScale scale = m_intensityScale;
    // A header that is cut short or damaged is named as the file it is.
    readingSetFile(headerName, [&] {
        QXmlStreamReader xml(&header);
        while (!xml.atEnd() && !xml.hasError())
        {
            // Elements are matched by name at any depth, and others are passed over. If one occurs
            // twice, the later one wins.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("Name"))
            {
                // A missing attribute fails here; one that is present but empty leaves the name
                // empty and fails the check after the loop.
                if (!xml.attributes().hasAttribute(QLatin1String("Name")))
                    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Attribute 'Name' is missing."));
                name = xml.attributes().value(QLatin1String("Name")).toString();
            }
            else if (xml.name() == QLatin1String("ScaleI"))
                scale = Private::ReadScale(xml);
        }
        // A header cut short may have named the field before its scale: read whole or not at all.
        if (name.isEmpty() || xml.hasError())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Wrong type of XML file"));
    });
    // Reached only when the header was accepted, so a bad header leaves the former name and scale.
    // If the ims stream then fails to open, the new name and scale are already in place.
    m_name = name;
    m_intensityScale = scale;
    m_frames.Open(prefix);
}

bool C_ScalarFieldReader::IsValidVersion() const
{
    return m_frames.IsValidVersion();
}

unsigned int C_ScalarFieldReader::GetFrameWidth() const
{
    return m_frames.GetFrameWidth();
}

unsigned int C_ScalarFieldReader::GetFrameHeight() const
{
    return m_frames.GetFrameHeight();
}

Math::Size2T<unsigned int> C_ScalarFieldReader::frameSize() const
{
    return m_frames.frameSize();
}

unsigned int C_ScalarFieldReader::GetFramesPerImageCount() const
{
    return m_frames.GetFramesPerImageCount();
}

unsigned int C_ScalarFieldReader::GetImageCount() const
{
    return m_frames.GetImageCount();
}

void C_ScalarFieldReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer)
{
    // The buffer's pixel type picks the overload in m_frames; nothing is converted here.
    m_frames.LoadFrame(imageIndex, frameIndex, buffer);
}

bool C_ScalarFieldReader::IsDataConsistent() const
{
    return m_frames.IsDataConsistent();
}

QList<QFileInfo> C_ScalarFieldReader::GetExternalDataFiles() const
{
    // Answered without asking m_frames: the list is empty for every stream.
    return {};
}

unsigned int C_ScalarFieldReader::GetFrameDepth() const
{
    return m_frames.GetFrameDepth();
}

void C_ScalarFieldReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, float* buffer)
{
    m_frames.LoadFrame(imageIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, double* buffer)
{
    m_frames.LoadFrame(imageIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, bool* buffer)
{
    m_frames.LoadFrame(imageIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                                    unsigned short* buffer)
{
    m_frames.LoadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                                    float* buffer)
{
    m_frames.LoadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                                    double* buffer)
{
    m_frames.LoadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void C_ScalarFieldReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                                    bool* buffer)
{
    m_frames.LoadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

bool C_ScalarFieldReader::IsWordData() const
{
    return m_frames.IsWordData();
}

bool C_ScalarFieldReader::IsFloatData() const
{
    return m_frames.IsFloatData();
}

bool C_ScalarFieldReader::IsDoubleData() const
{
    return m_frames.IsDoubleData();
}

bool C_ScalarFieldReader::IsBoolData() const
{
    return m_frames.IsBoolData();
}

ImsFrameReader::ImageCondition C_ScalarFieldReader::imageCondition() const
{
    // Not part of the reader interfaces, so a caller needs this concrete class to ask for it.
    return m_frames.imageCondition();
}

void C_ScalarFieldReader::verifyStoredFrame(unsigned int imageIndex, unsigned int frameIndex) const
{
    m_frames.verifyStoredFrame(imageIndex, frameIndex);
}

QString C_ScalarFieldReader::GetNameOfScalarField() const
{
    return m_name;
}

const Hn::LinearScale& C_ScalarFieldReader::GetIntensityScale() const
{
    // Refers to the member itself: it lives as long as the reader, and a later Open() changes the
    // value seen through it.
    return m_intensityScale;
}

std::unique_ptr<RTE::I_Plugin> C_ScalarFieldReader::CreateObject(RTE::I_CreationContext*)
{
    // The creation context is not used; each call gives a new reader that still has to be opened.
    return std::make_unique<C_ScalarFieldReader>();
}

void C_ScalarFieldReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(RecordingFamily::ScalarFieldFrameReader, pluginType, pluginDescription,
                                           &C_ScalarFieldReader::CreateObject);
}

void C_ScalarFieldReader::pluginUnregister()
{
    // Family and type must be the same pair that pluginRegister() used, or the entry is not found.
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(RecordingFamily::ScalarFieldFrameReader, pluginType);
}
} // namespace SetApi

RTE_PLUGIN_AUTO_REGISTER(SetApi::C_ScalarFieldReader)
