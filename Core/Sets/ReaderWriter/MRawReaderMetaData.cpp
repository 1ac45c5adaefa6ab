/*
 * Stores the description of an MRAW recording as a flat XML file and reads it back. load() resets
 * the fields to their defaults, then walks the document and lets the tryRead functions pick out
 * the elements they know by name; element order, root name and unknown elements do not matter.
 * Malformed XML ends the walk without an exception, and a field not reached keeps its default, so
 * a caller learns from isValid() whether the geometry is complete.
 */
#include "Core/Sets/ReaderWriter/MRawReaderMetaData.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Sets/RegularFile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace SetApi
{
void MRawReaderMetaData::init()
{
    version = 1;
    framesPerImage = 0;
    bitsPerPixel = 0;
    imageWidth = 0;
    imageHeight = 0;
    imageCount = 0;
    startImage = 0;
    rawDataPath = QStringLiteral(".");
}

bool MRawReaderMetaData::isValid() const
{
    return bitsPerPixel != 0 && framesPerImage != 0 && imageCount != 0 && imageWidth != 0 && imageHeight != 0;
}

void MRawReaderMetaData::store(const QString& path) const
{
    // Declared outside the try block because the handler still asks it for the reason.
    RTE::SafeFileWriter writer(path);
    try
    {
        writer.open();
        QXmlStreamWriter xml(&writer.device());
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("MrawMetaData"));
        xml.writeTextElement(QStringLiteral("Version"), QString::number(version));
        xml.writeTextElement(QStringLiteral("RawDataPath"), rawDataPath);
        xml.writeTextElement(QStringLiteral("FramesPerImage"), QString::number(framesPerImage));
        xml.writeTextElement(QStringLiteral("BitsPerPixel"), QString::number(bitsPerPixel));
        xml.writeTextElement(QStringLiteral("ImageWidth"), QString::number(imageWidth));
        xml.writeTextElement(QStringLiteral("ImageHeight"), QString::number(imageHeight));
        xml.writeTextElement(QStringLiteral("ImageCount"), QString::number(imageCount));
        xml.writeTextElement(QStringLiteral("StartImage"), QString::number(startImage));
        xml.writeEndElement();
        xml.writeEndDocument();
        // Comes last: the document must be complete before it takes the place of the old file.
        writer.commit();
    }
    catch (const RTE::FileWriteError&)
    {
        RTE_THROW(RTE::Exception, QStringLiteral("Error writing metadata for MRAW file: ") + writer.errorString());
    }
}

void MRawReaderMetaData::load(const QString& path)
{
    init();
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::Exception, QStringLiteral("No metadata available for MRAW reader"));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // At most one of these calls takes the element. Reading its text moves the reader to the
        // end tag, which still has the same name, so asking twice for one number would read an
        // empty text and set the field to 0.
        tryReadUIntValue(xml, QStringLiteral("Version"), version);
        tryReadUIntValue(xml, QStringLiteral("FramesPerImage"), framesPerImage);
        tryReadUIntValue(xml, QStringLiteral("BitsPerPixel"), bitsPerPixel);
        tryReadUIntValue(xml, QStringLiteral("ImageWidth"), imageWidth);
        tryReadUIntValue(xml, QStringLiteral("ImageHeight"), imageHeight);
        tryReadUIntValue(xml, QStringLiteral("ImageCount"), imageCount);
        tryReadUIntValue(xml, QStringLiteral("StartImage"), startImage);
        tryReadString(xml, QStringLiteral("RawDataPath"), rawDataPath);
    }
}

void tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint32_t& value)
{
    if (reader.name() == name)
        value = reader.readElementText().toUInt(nullptr, 10);
}

void tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint64_t& value)
{
    if (reader.name() != name)
        return;
    bool ok = false;
    const qulonglong number = reader.readElementText().toULongLong(&ok, 10);
    // toULongLong accepts more than 32 bits, so the range is tested as well: 4294967295 is kept,
    // 4294967296 becomes 0, as in the 32-bit overload.
    value = ok && number <= std::numeric_limits<std::uint32_t>::max() ? number : 0;
}

void tryReadString(QXmlStreamReader& reader, const QString& name, QString& text)
{
    // An element that is present but empty replaces the default by an empty text.
    if (reader.name() == name)
        text = reader.readElementText();
}
} // namespace SetApi
