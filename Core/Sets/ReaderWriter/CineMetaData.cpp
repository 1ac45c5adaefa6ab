/*
 * Keeps the description of a cine recording in a small XML file and reads it back. Both store
 * overloads send the same elements through writeXml and differ in how the target is opened and
 * finished. Loading walks the start elements and offers each one to the tryRead helpers, which
 * pick theirs by name. The image index list travels as one text with semicolons, converted by
 * indexMapToString and indexMapFromString, which have to stay in step.
 */
#include "Core/Sets/ReaderWriter/CineMetaData.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Sets/RegularFile.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SetApi
{
namespace
{
const QString WriteError = QStringLiteral("Error writing metadata for cine file: ");

//! Writes the XML file; false when the writer could not write every byte to the device.
bool writeXml(QIODevice& device, const CineMetaData& data)
{
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CineMetaData"));
    // The element names are what load searches for, so a name changed here must be changed there
    // too; their order does not matter.
    xml.writeTextElement(QStringLiteral("Version"), QString::number(data.version));
    xml.writeTextElement(QStringLiteral("RawDataPath"), data.rawDataPath);
    xml.writeTextElement(QStringLiteral("FrameCount"), QString::number(data.frameCount));
    xml.writeTextElement(QStringLiteral("ImageIndexList"), data.indexMapToString());
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}
} // namespace

void CineMetaData::store(const QString& path) const
{
    RTE::SafeFileWriter writer(path);
    try
    {
        writer.open();
        writeXml(writer.device(), *this);
        writer.commit();
    }
    catch (const RTE::FileWriteError&)
    {
        RTE_THROW(RTE::Exception, WriteError + writer.errorString());
    }
}

void CineMetaData::store(QIODevice& device) const
{
    // The device has to be passed in closed: a QFile that is already open refuses to open again.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Text))
        RTE_THROW(RTE::Exception, WriteError + device.errorString());
    bool written = writeXml(device, *this);
    // Bytes still buffered reach a file when it is flushed; that write is checked too.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && !file->flush())
        written = false;
    // Kept now, because the commit or close below may replace the device's error text.
    QString reason = device.errorString();
    if (auto* saveFile = qobject_cast<QSaveFile*>(&device))
    {
        // A save file is finished by its commit, which keeps the old file when anything failed.
        if (!written)
            saveFile->cancelWriting();
        // Also called after cancelWriting: the commit then fails, drops the temporary file and
        // leads to the throw below.
        if (saveFile->commit())
            return;
        // After a failed write the reason saved above stays, since the failed commit is only its
        // consequence.
        if (written)
            reason = saveFile->errorString();
    }
    else
    {
        device.close();
        // Closing can fail by itself, so the error is looked at once more; an earlier write
        // failure keeps its own reason.
        if (file && file->error() != QFileDevice::NoError && written)
        {
            written = false;
            reason = file->errorString();
        }
        if (written)
            return;
        // What the failed write left in the file is no metadata: the file goes, so that no
        // reader takes its first elements for the whole.
        if (auto* plainFile = qobject_cast<QFile*>(&device); plainFile && !plainFile->fileName().isEmpty())
            plainFile->remove();
    }
    RTE_THROW(RTE::Exception, WriteError + reason);
}

void CineMetaData::load(const QString& path)
{
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::Exception, QStringLiteral("No metadata available for cine reader!"));
    // Opening served to check that the path is a regular file. It is closed again because the
    // device overload opens it itself.
    file.close();
    load(static_cast<QIODevice&>(file));
}

void CineMetaData::load(QIODevice& device)
{
    if (!device.open(QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::Exception, QStringLiteral("No metadata available for cine reader!"));
    // Elements are matched by name at whatever depth they occur, and unknown ones are passed over.
    QXmlStreamReader xml(&device);
    while (!xml.atEnd() && !xml.hasError())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A match reads on to the end tag, where the reader still bears the name just matched, so
        // none of the following tries takes the same element.
        tryReadUIntValue(xml, QStringLiteral("Version"), version);
        tryReadUIntValue(xml, QStringLiteral("FrameCount"), frameCount);
        tryReadString(xml, QStringLiteral("RawDataPath"), rawDataPath);
        tryReadMap(xml, QStringLiteral("ImageIndexList"), imageIndexList);
    }
    device.close();
}

QString CineMetaData::indexMapToString() const
{
    QString text;
    // Each entry is followed by a semicolon, the last one included; an empty list gives an empty
    // text.
    for (std::int32_t entry : imageIndexList)
        text += QString::number(entry) + QLatin1Char(';');
    return text;
}

void CineMetaData::indexMapFromString(const QString& text, QList<std::int32_t>& list)
{
    list.clear();
    // Skipping empty parts drops the one behind the final semicolon, which would otherwise fail as
    // a number. "0;5;10;" gives three entries and an empty text gives none, hence an image count
    // of 0.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Failed to load image list: invalid format (") + part + QLatin1Char(')'));
        // Appended one by one: "0;x;10;" throws at x and leaves the list holding just 0.
        list.append(value);
    }
}

void CineMetaData::tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint32_t& value)
{
    if (reader.name() != name)
        return;
    // Not a number, negative or beyond 32 bits: 0.
    value = reader.readElementText().toUInt(nullptr, 10);
}

void CineMetaData::tryReadString(QXmlStreamReader& reader, const QString& name, QString& text)
{
    if (reader.name() == name)
        text = reader.readElementText();
}

void CineMetaData::tryReadMap(QXmlStreamReader& reader, const QString& name, QList<std::int32_t>& list)
{
    if (reader.name() == name)
        indexMapFromString(reader.readElementText(), list);
}
} // namespace SetApi
