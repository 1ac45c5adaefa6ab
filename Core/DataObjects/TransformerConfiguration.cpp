/*
 * Writes a list of transformer entries as a small XML document and reads it back. The path
 * overloads of store and load only prepare a buffer or a file and leave the XML to the device
 * overloads. Reading passes one shared reader from load down through readTransformers to
 * readEntry, and each helper normally returns at the end tag of the element it was called for.
 * Entries from a document and entries added by a caller both pass through append, so the list
 * holds valid entries with distinct ids in the order they came.
 */
#include "Core/DataObjects/TransformerConfiguration.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/SafeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace DataObjects
{
namespace
{
// Gives a write error the file name when the device is a file; a device of another kind, such as a
// buffer, yields an empty text.
QString nameOf(const QIODevice& device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QString();
}

[[noreturn]] void throwParseError(const QXmlStreamReader& reader, const QString& text)
{
    // The position is where the reader stands now: for a bad version, just behind the end tag of
    // its element.
    RTE_THROW(RTE::ParseError, text, int(reader.lineNumber()), int(reader.columnNumber()));
}

TransformerConfiguration::Entry readEntry(QXmlStreamReader& reader)
{
    // Starts out invalid on purpose: a child element absent from the document leaves its field
    // empty, and append then refuses the entry.
    TransformerConfiguration::Entry entry{QString(), QString(), QVersionNumber()};
    // Ends at the closing tag of the transformer or on a reader error. Each branch must consume
    // its child completely, or the loop would take the child's end tag for that of the
    // transformer.
    while (reader.readNextStartElement())
    {
        if (reader.name() == QLatin1String("id"))
            entry.id = reader.readElementText().trimmed();
        else if (reader.name() == QLatin1String("label"))
            entry.label = reader.readElementText().trimmed();
        else if (reader.name() == QLatin1String("minimalZentuVersion"))
        {
            const QVersionNumber version = QVersionNumber::fromString(reader.readElementText().trimmed());
            // Tested before the version itself, so that a document cut off inside this element is
            // reported as malformed and not as an invalid version.
            if (reader.hasError())
                break;
            if (version.isNull())
                throwParseError(reader, QStringLiteral("Invalid version"));
            entry.minimalZentuVersion = version;
        }
        else
            reader.skipCurrentElement();
    }
    return entry;
}

void readTransformers(QXmlStreamReader& reader, TransformerConfiguration& configuration)
{
    while (reader.readNextStartElement())
    {
        if (reader.name() != QLatin1String("transformer"))
        {
            // Without the skip the next call would descend into the unknown element and could take
            // a transformer nested in it.
            reader.skipCurrentElement();
            continue;
        }
        const TransformerConfiguration::Entry entry = readEntry(reader);
        // An entry cut short by a malformed document is not taken; the error is
        // reported once the reading has stopped.
        if (reader.hasError())
            return;
        configuration.append(entry);
    }
}
} // namespace

TransformerConfiguration::Entry::Entry(const QString& id, const QString& label, const QVersionNumber& version)
    : id(id), label(label), minimalZentuVersion(version)
{
}

bool TransformerConfiguration::Entry::isValid() const
{
    return !id.isEmpty() && !label.isEmpty() && minimalZentuVersion.segmentCount() > 0;
}

void TransformerConfiguration::append(const Entry& entry)
{
    if (!entry.isValid())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Entry is invalid"));
    // Ids are compared exactly, so "binning" and "Binning" are two transformers. Both checks come
    // before the insertion, which keeps the list unchanged on an error.
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == entry.id; }))
        RTE_THROW(RTE::LogicError, QStringLiteral("Cannot add transformer ID '%1' twice").arg(entry.id));
    m_entries.push_back(entry);
}

void TransformerConfiguration::append(const QString& id, const QString& label, const QVersionNumber& version)
{
    append(Entry(id, label, version));
}

void TransformerConfiguration::store(const QString& path) const
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // The document is completed in memory first, so an error while producing it leaves the file at
    // the path untouched.
    store(buffer);
    RTE::writeFileSafely(path, content);
}

void TransformerConfiguration::store(QIODevice& device) const
{
    if (!device.isWritable())
        RTE_THROW(RTE::FileWriteError, device, QStringLiteral("Device is not writable."));
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("transformers"));
    for (const Entry& entry : m_entries)
    {
        writer.writeStartElement(QStringLiteral("transformer"));
        writer.writeTextElement(QStringLiteral("id"), entry.id);
        writer.writeTextElement(QStringLiteral("label"), entry.label);
        writer.writeTextElement(QStringLiteral("minimalZentuVersion"), entry.minimalZentuVersion.toString());
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer remembers a failed write, so one check after the last call covers the whole
    // document.
    if (writer.hasError())
        RTE_THROW(RTE::FileWriteError, device, nameOf(device));
}

TransformerConfiguration TransformerConfiguration::load(const QString& path)
{
    if (!QFileInfo::exists(path))
        RTE_THROW(RTE::LogicError, QStringLiteral("Frame transformer configuration file does not exist: %1").arg(path));
    // A FIFO under the name is refused, not waited on.
    if (!RTE::FileSystem::Internal::isRegularFile(path))
        RTE_THROW(RTE::FileOpenError, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::FileOpenError, file, path);
    return load(file);
}

TransformerConfiguration TransformerConfiguration::load(QIODevice& device)
{
    if (!device.isOpen() || !device.isReadable())
        RTE_THROW(RTE::LogicError, QStringLiteral("Frame transformer configuration cannot be read"));
    QXmlStreamReader reader(&device);
    TransformerConfiguration configuration;
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A document with another root element is skipped as a whole and gives an empty
        // configuration, not an error.
        if (reader.name() == QLatin1String("transformers"))
            readTransformers(reader, configuration);
        else
            reader.skipCurrentElement();
    }
    // The helpers return silently on malformed XML; this is where the error is raised, and the
    // entries read so far are dropped with the local configuration.
    if (reader.hasError())
        throwParseError(reader, reader.errorString());
    return configuration;
}
} // namespace DataObjects
