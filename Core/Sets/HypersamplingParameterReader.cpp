/*
 * Extracts two values from an XML archive by moving a token reader forward to fixed texts and
 * tags. The constructor keeps the whole document as a string, and resolution and method each start
 * a new reader at its beginning, so they can be called in any order and repeatedly. A missing
 * marker, malformed XML met on the way or a value that is not a number ends in a logged
 * RTE::InvalidRequest.
 */
#include "Core/Sets/HypersamplingParameterReader.h"

#include "Core/Common/Exception.h"

#include <QIODevice>
#include <QXmlStreamReader>

#include <map>

namespace SetApi::Private
{
namespace
{
[[noreturn]] void fail(const QString& message, unsigned int line)
{
    RTE::InvalidRequest error(message);
    error.setLocation(QStringLiteral("HypersamplingParameterReader"), line);
    error.log();
    throw error;
}

//! At the end of the document: the reader's own error when the document is not well-formed.
[[noreturn]] void failAtEnd(const QXmlStreamReader& reader, const QString& message, unsigned int line)
{
    fail(reader.hasError() ? reader.errorString() : message, line);
}

// Moves forward only and leaves the reader on the match. The whole character token has to equal
// the text; a token that merely contains it does not count.
void seekText(QXmlStreamReader& reader, const QString& text)
{
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::Characters && reader.text() == text)
            return;
    failAtEnd(reader, QStringLiteral("Characters \"%1\" not found").arg(text), __LINE__);
}

// Leaves the reader on the start tag so that its attributes can be read. Nesting is ignored: the
// next tag of that name at any depth matches.
void seekTag(QXmlStreamReader& reader, const QString& name)
{
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return;
    failAtEnd(reader, QStringLiteral("Tag %1 not found").arg(name), __LINE__);
}

//! The text of the next token; empty when it carries none.
QString nextText(QXmlStreamReader& reader)
{
    // Advances by exactly one token. For an empty element that is the end tag, whose text is
    // empty, and the number conversion in the callers then fails.
    reader.readNext();
    return reader.text().toString();
}
} // namespace

ParameterReader::ParameterReader(QIODevice& device)
{
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
    {
        RTE::InvalidArgumentError error(QStringLiteral("Cannot open QIODevice"));
        error.setLocation(QStringLiteral("HypersamplingParameterReader"), __LINE__);
        error.log();
        throw error;
    }
    m_document = QString::fromLatin1(device.readAll());
}

ParameterReader::~ParameterReader() = default;

double ParameterReader::resolution() const
{
    QXmlStreamReader reader(m_document);
    seekText(reader, QStringLiteral("ViewingResolution"));
    seekTag(reader, QStringLiteral("m_Value"));
    bool ok = false;
    const double value = nextText(reader).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("Viewing resolution is not a number"), __LINE__);
    return value;
}

// Works in two steps: it collects the text of each "px" entry under its object_id up to the end of
// "m_Entries", then looks up the id named by "m_CurrentEntry". If the entry "_5" holds 2 and the
// reference is "_5", the result is 2.
int ParameterReader::method() const
{
    QXmlStreamReader reader(m_document);
    seekText(reader, QStringLiteral("ComputationMethod"));
    std::map<QString, QString> entries;
    for (;;)
    {
        if (reader.atEnd())
            failAtEnd(reader, QStringLiteral("No method entries found"), __LINE__);
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("px"))
        {
            const QString key = reader.attributes().value(QLatin1String("object_id")).toString();
            seekTag(reader, QStringLiteral("m_nValue"));
            entries[key] = nextText(reader);
        }
        else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("m_Entries"))
            break;
    }
    seekTag(reader, QStringLiteral("m_CurrentEntry"));
    seekTag(reader, QStringLiteral("px"));
    const QString reference = reader.attributes().value(QLatin1String("object_id_reference")).toString();
    const auto found = entries.find(reference);
    bool ok = false;
    // For an unknown reference ok stays false, so the 0 is not returned and the call fails below.
    const int value = found == entries.end() ? 0 : found->second.toInt(&ok, 10);
    if (!ok)
        fail(QStringLiteral("Computation method is not a number"), __LINE__);
    return value;
}
} // namespace SetApi::Private
