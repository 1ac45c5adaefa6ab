/*
 * Checks, writes and reads the XML description of the frame decoder a recording needs. The path
 * overloads wrap the device overloads: saving renders the document in memory before the file is
 * touched, loading opens the file and passes it on. Validity is enforced when a configuration is
 * built from values and when it is saved, but not on loading, so a caller that loads must ask
 * isValid() itself.
 */
#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace DataObjects::FrameDecoder
{
namespace
{
// Gives the file name for an error message. A device that is not a file, such as the QBuffer in
// save(path), gives an empty text.
QString nameOf(const QIODevice& device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QString();
}

// Holds the texts of one element apart from the configuration, so that load can drop a half-read
// element as a whole.
struct Values
{
    QString id;
    QString label;
    QVersionNumber version;
};

// One "FrameDecoder" element from its start tag to its end tag; a repeated child
// replaces the earlier value, other children are skipped.
Values readElement(QXmlStreamReader& reader)
{
    Values values;
    // The loop ends at the closing tag and also on an XML error, so the caller has to check
    // hasError() afterwards. Each branch must consume its child up to the end tag; otherwise the
    // next call would stop at that tag and end the loop early.
    while (reader.readNextStartElement())
    {
        if (reader.name() == QLatin1String("id"))
            values.id = reader.readElementText().trimmed();
        else if (reader.name() == QLatin1String("label"))
            values.label = reader.readElementText().trimmed();
        else if (reader.name() == QLatin1String("minimalZentuVersion"))
        {
            const QString text = reader.readElementText().trimmed();
            // A text cut short by malformed XML must not be judged as a version. Leaving here lets
            // load report the XML error instead of a ParseError.
            if (reader.hasError())
                break;
            // Parsing stops at the first part that is not a number: "10.2beta" gives 10.2, while
            // "beta" or an empty text gives the null version and throws.
            const QVersionNumber version = QVersionNumber::fromString(text);
            if (version.isNull())
                RTE_THROW(RTE::ParseError, QStringLiteral("Invalid version"), int(reader.lineNumber()),
                          int(reader.columnNumber()));
            values.version = version;
        }
        else
            reader.skipCurrentElement();
    }
    return values;
}
} // namespace

DecoderConfiguration::DecoderConfiguration(const QString& id, const QString& label,
                                           const QVersionNumber& minimalZentuVersion)
    : m_id(id), m_label(label), m_minimalZentuVersion(minimalZentuVersion)
{
    if (m_id.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame decoder ID is empty"));
    if (m_label.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame decoder label is empty"));
    if (m_minimalZentuVersion.segmentCount() == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid minimal Zentu version for frame decoder"));
}

// Delegating applies the same three checks to a decoder's own values, so InvalidDecoder with its
// empty id is refused.
DecoderConfiguration::DecoderConfiguration(const I_FrameDecoder& decoder)
    : DecoderConfiguration(decoder.id(), decoder.label(), decoder.minimalZentuVersion())
{
}

bool DecoderConfiguration::isValid() const
{
    // Repeats the constructor's conditions, because a default-constructed or loaded configuration
    // has not passed them.
    return !m_id.isEmpty() && !m_label.isEmpty() && m_minimalZentuVersion.segmentCount() > 0;
}

void DecoderConfiguration::save(const QString& path) const
{
    // The whole document first: an invalid configuration or a failed write leave the
    // file that is there untouched.
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    save(buffer);
    RTE::writeFileSafely(path, content);
}

void DecoderConfiguration::save(QIODevice& device) const
{
    if (!isValid())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame decoder configuration"));
    if (!device.isWritable())
        RTE_THROW(RTE::FileWriteError, device, QStringLiteral("Device is not writable."));
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("FrameDecoder"));
    writer.writeTextElement(QStringLiteral("id"), m_id);
    writer.writeTextElement(QStringLiteral("label"), m_label);
    writer.writeTextElement(QStringLiteral("minimalZentuVersion"), m_minimalZentuVersion.toString());
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer remembers a failed write, so this one check covers all the calls above.
    if (writer.hasError())
        RTE_THROW(RTE::FileWriteError, device, nameOf(device));
}

DecoderConfiguration& DecoderConfiguration::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::FileOpenError, path);
    return load(file);
}

DecoderConfiguration& DecoderConfiguration::load(QIODevice& device)
{
    // Tested before the reset below, so an unreadable device leaves the previous configuration in
    // place.
    if (!device.isReadable())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Device is not readable."));
    *this = DecoderConfiguration();
    QXmlStreamReader reader(&device);
    // Looks at every token, so the element is found as the root or nested inside other elements.
    // Each element found replaces all three values; a child missing from the last one ends up
    // empty and is not inherited from an earlier one.
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("FrameDecoder"))
            continue;
        const Values values = readElement(reader);
        // An element cut short by a malformed document is not taken.
        if (reader.hasError())
            break;
        m_id = values.id;
        m_label = values.label;
        m_minimalZentuVersion = values.version;
    }
    // Malformed content after a complete element also throws, although that element's values have
    // already been taken. A well-formed document without the element is no error and leaves the
    // configuration empty.
    if (reader.hasError())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Reading frame decoder configuration failed:\nXML-error is:\n") +
                      reader.errorString());
    return *this;
}
} // namespace DataObjects::FrameDecoder
