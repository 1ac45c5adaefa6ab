#include "Core/Sets/ReaderWriter/ScaleReader.h"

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
// Plain literals: the registration object runs before or after any other static of this file.
constexpr const char* pluginName = "Core.Set.Recording.ScaleReader";
constexpr const char* pluginType = "ScaleReaderV1";
constexpr const char* pluginDescription = "Reader for scales.";

//! An unsigned 32-bit decimal number; 0 for a text that is none.
std::uint32_t indexValue(QStringView text)
{
    bool ok = false;
    const unsigned int value = text.toUInt(&ok, 10);
    return ok ? value : 0u;
}

//! Reads the "Scales" element the reader stands on, up to its end element. Children other
//! than the four scale elements are passed over.
C_ScaleReader::LinearScaleSet readScaleSet(QXmlStreamReader& reader)
{
    C_ScaleReader::LinearScaleSet set;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.hasAttribute(QStringLiteral("from")))
        set.from = indexValue(attributes.value(QStringLiteral("from")));
    if (attributes.hasAttribute(QStringLiteral("to")))
        set.to = indexValue(attributes.value(QStringLiteral("to")));
    while (reader.readNextStartElement())
    {
        const QStringView name = reader.name();
        if (name == QLatin1String("ScaleX"))
            set.x = Private::ReadScale(reader);
        else if (name == QLatin1String("ScaleY"))
            set.y = Private::ReadScale(reader);
        else if (name == QLatin1String("ScaleZ"))
            set.z = Private::ReadScale(reader);
        else if (name == QLatin1String("ScaleI"))
            set.i = Private::ReadScale(reader);
        reader.skipCurrentElement();
    }
    return set;
}
} // namespace

C_ScaleReader::C_ScaleReader() = default;
C_ScaleReader::~C_ScaleReader() = default;

std::string C_ScaleReader::GetPluginName()
{
    return pluginName;
}

std::string C_ScaleReader::GetPluginType()
{
    return pluginType;
}

std::string C_ScaleReader::GetPluginDescription()
{
    return pluginDescription;
}

void C_ScaleReader::Open(const QString& pathPrefix)
{
    const QString path = pathPrefix + QStringLiteral(".scales");
    // Every failure names the file, with the system's reason when it does not open.
    readingSetFile(path, [&] { read(path); });
}

void C_ScaleReader::read(const QString& path)
{
    QFile file(path);
    if (!openRegularFile(file))
        RTE_THROW(RTE::Exception, QStringLiteral("Open file error for ") + path);

    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("Scales"))
            continue;
        LinearScaleSet set = readScaleSet(reader);
        // A record counts once its element has ended; one cut short by an error does not.
        if (!reader.hasError())
            m_scales.push_back(std::move(set));
    }
    if (reader.hasError())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Reading scales from XML-content failed:\nXML-error is:\n") + reader.errorString());
}

void C_ScaleReader::ReadScales(unsigned int imageIndex, Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z,
                               Hn::LinearScale& intensity)
{
    for (const LinearScaleSet& set : m_scales)
    {
        if (set.from <= imageIndex && imageIndex <= set.to)
        {
            x = set.x;
            y = set.y;
            z = set.z;
            intensity = set.i;
            return;
        }
    }
    RTE_THROW(RTE::Exception, QStringLiteral("No scales defined for image index %1").arg(imageIndex));
}

void C_ScaleReader::Close()
{
    m_scales.clear();
}

std::unique_ptr<RTE::I_Plugin> C_ScaleReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<C_ScaleReader>();
}

void C_ScaleReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(pluginName, pluginType, pluginDescription, &C_ScaleReader::CreateObject);
}

void C_ScaleReader::pluginUnregister()
{
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(pluginName, pluginType);
}
} // namespace SetApi

RTE_PLUGIN_AUTO_REGISTER(SetApi::C_ScaleReader)
