/*
 * Turns one linear scale into an XML element and back. Both directions use the same four attribute
 * names, so the two functions must change together. WriteScale() emits a whole element, while
 * ReadScale() only looks at the current one and leaves moving on to its caller.
 */
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"

#include "Core/Common/Exception.h"
#include "Utils/LinearScale.h"

#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SetApi::Private
{
namespace
{
// Numbers: the C locale, general format, 13 significant digits (QString::number never
// follows the process locale).
QString numberText(double value)
{
    // Thirteen digits do not hold every double exactly: one third is stored as 0.3333333333333 and
    // comes back slightly changed.
    return QString::number(value, 'g', 13);
}

QString requiredAttribute(const QXmlStreamAttributes& attributes, const QString& name)
{
    // Only presence is tested, so Unit="" passes as an empty text. Without the test a missing
    // attribute would look the same as an empty one.
    if (!attributes.hasAttribute(name))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scale-node: Attribute '%1' is missing.").arg(name));
    return attributes.value(name).toString();
}
} // namespace

void WriteScale(QXmlStreamWriter& writer, const QString& elementName, const Hn::LinearScale& scale)
{
    writer.writeStartElement(elementName);
    writer.writeAttribute(QStringLiteral("Factor"), numberText(scale.getFactor()));
    writer.writeAttribute(QStringLiteral("Offset"), numberText(scale.getOffset()));
    writer.writeAttribute(QStringLiteral("Unit"), scale.getUnit());
    writer.writeAttribute(QStringLiteral("Description"), scale.getDescription());
    writer.writeEndElement();
}

Hn::LinearScale ReadScale(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString factor = requiredAttribute(attributes, QStringLiteral("Factor"));
    const QString offset = requiredAttribute(attributes, QStringLiteral("Offset"));
    const QString unit = requiredAttribute(attributes, QStringLiteral("Unit"));
    const QString description = requiredAttribute(attributes, QStringLiteral("Description"));
    // QString::toDouble reads the C locale and gives 0 for a text that is no number.
    return Hn::LinearScale(factor.toDouble(), offset.toDouble(), unit, description);
}
} // namespace SetApi::Private
