/*
 * Defines how one family of preferred units is laid out in XML: an Id attribute, a BaseUnit, a
 * Units list and a Filters list, in that order. The enclosing element belongs to the caller, who
 * opens and closes it when writing and stands on its start tag when reading. Reading goes forward
 * from one start element to the next and requires each by name, so a change to the order of the
 * write calls needs the same change in the read calls.
 */
#include "Core/Sets/ReaderWriter/PreferredUnitsReaderWriterShared.h"

#include "Core/Common/Exception.h"

#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace SetApi::Private
{
namespace
{
// The C locale, general format, 13 significant digits (QString::number never follows the
// process locale).
QString numberText(double value)
{
    // Not every double survives the trip: 1/3 is stored as 0.3333333333333 and read back as that.
    return QString::number(value, 'g', 13);
}

// An attribute that is present but empty passes. The result is a string of its own and stays valid
// when the reader moves on.
QString requiredAttribute(const QXmlStreamAttributes& attributes, const QString& node, const QString& name)
{
    if (!attributes.hasAttribute(name))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1-node: Attribute '%2' is missing.").arg(node, name));
    return attributes.value(name).toString();
}

void requireNode(const QXmlStreamReader& reader, const QString& name)
{
    // The start-element test catches a document that ended: toNextStartElement() then leaves the
    // reader on no start element, and the error names the node that was awaited.
    if (!reader.isStartElement() || reader.name() != name)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Node '%1' is missing.").arg(name));
}

//! Moves on to the next start element, wherever it stands; at the end of the document or
//! at an error the reader stays there, on no start element.
void toNextStartElement(QXmlStreamReader& reader)
{
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return;
    }
}

//! An unsigned 32-bit decimal number; 0 for a text that is none.
unsigned int countValue(const QString& text)
{
    bool ok = false;
    const unsigned int value = text.toUInt(&ok, 10);
    // "-1" and "4294967296" give 0 as well, and the list is then taken as empty.
    return ok ? value : 0u;
}
} // namespace

void writeUnit(QXmlStreamWriter& writer, const QString& elementName, const RTE::Unit& unit, int index)
{
    writer.writeStartElement(elementName);
    // A negative index means no Index attribute, as for the base unit, which is in no list.
    if (index >= 0)
        writer.writeAttribute(QStringLiteral("Index"), QString::number(index));
    writer.writeAttribute(QStringLiteral("ID"), unit.id);
    writer.writeAttribute(QStringLiteral("Label"), unit.label);
    writer.writeAttribute(QStringLiteral("FactorToBaseUnit"), numberText(unit.factorToBaseUnit));
    writer.writeAttribute(QStringLiteral("OffsetToBaseUnit"), numberText(unit.offsetToBaseUnit));
    writer.writeAttribute(QStringLiteral("SortOrder"), numberText(unit.sortOrder));
    writer.writeEndElement();
}

// Reads a BaseUnit or a Unit, whose attributes are alike. An Index is not looked at, so target
// units are taken in document order.
RTE::Unit readUnit(QXmlStreamReader& reader, const QString& expectedName)
{
    requireNode(reader, expectedName);
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString node = QStringLiteral("Unit");
    const QString id = requiredAttribute(attributes, node, QStringLiteral("ID"));
    const QString label = requiredAttribute(attributes, node, QStringLiteral("Label"));
    const QString factor = requiredAttribute(attributes, node, QStringLiteral("FactorToBaseUnit"));
    const QString offset = requiredAttribute(attributes, node, QStringLiteral("OffsetToBaseUnit"));
    const QString sortOrder = requiredAttribute(attributes, node, QStringLiteral("SortOrder"));
    // QString::toDouble reads the C locale and gives 0 for a text that is no number.
    return RTE::Unit(id, label, factor.toDouble(), offset.toDouble(), sortOrder.toDouble());
}

// Must be called right after the start tag of the enclosing element is written, since no attribute
// can be added once a child follows.
void writePreferredUnits(QXmlStreamWriter& writer, const RTE::PreferredUnits& units)
{
    writer.writeAttribute(QStringLiteral("Id"), units.getPreferredUnitId());
    writeUnit(writer, QStringLiteral("BaseUnit"), units.GetBaseUnit(), -1);

    const std::vector<RTE::Unit> targets = units.GetTargetUnits(true);
    writer.writeStartElement(QStringLiteral("Units"));
    writer.writeAttribute(QStringLiteral("Count"), QString::number(targets.size()));
    for (std::size_t i = 0; i < targets.size(); ++i)
        writeUnit(writer, QStringLiteral("Unit"), targets[i], static_cast<int>(i));
    writer.writeEndElement();

    const std::vector<QString> filter = units.GetFilter();
    writer.writeStartElement(QStringLiteral("Filters"));
    writer.writeAttribute(QStringLiteral("Count"), QString::number(filter.size()));
    for (std::size_t i = 0; i < filter.size(); ++i)
    {
        writer.writeStartElement(QStringLiteral("FilterName"));
        writer.writeAttribute(QStringLiteral("Index"), QString::number(i));
        writer.writeAttribute(QStringLiteral("Value"), filter[i]);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void readPreferredUnitsInto(QXmlStreamReader& reader, RTE::PreferredUnits& units)
{
    const QString preferredId =
        requiredAttribute(reader.attributes(), QStringLiteral("PreferredUnits"), QStringLiteral("Id"));

    // The Id and the base unit are read before units is changed, so an error in them leaves it as
    // it was; a later error leaves it partly filled.
    toNextStartElement(reader);
    const RTE::Unit base = readUnit(reader, QStringLiteral("BaseUnit"));
    units.ClearAllTargetUnits();
    units.ClearFilter();
    units.SetBaseUnitId(base.id, base.label, 0);
    units.setPreferredUnitId(preferredId);

    toNextStartElement(reader);
    requireNode(reader, QStringLiteral("Units"));
    const unsigned int unitCount =
        countValue(requiredAttribute(reader.attributes(), QStringLiteral("Units"), QStringLiteral("Count")));
    // The count is not trusted for any allocation: every unit is read before it is kept,
    // and a count beyond the elements ends at the missing-node error.
    for (unsigned int i = 0; i < unitCount; ++i)
    {
        toNextStartElement(reader);
        units.AppendTargetUnit(readUnit(reader, QStringLiteral("Unit")));
    }

    // A Count below the number of units fails here: with Count 2 and three Unit elements, the next
    // start element is the third Unit, not Filters.
    toNextStartElement(reader);
    requireNode(reader, QStringLiteral("Filters"));
    const unsigned int filterCount =
        countValue(requiredAttribute(reader.attributes(), QStringLiteral("Filter"), QStringLiteral("Count")));
    std::vector<QString> filter;
    for (unsigned int i = 0; i < filterCount; ++i)
    {
        toNextStartElement(reader);
        requireNode(reader, QStringLiteral("FilterName"));
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString node = QStringLiteral("FilterName");
        const QString index = requiredAttribute(attributes, node, QStringLiteral("Index"));
        const QString value = requiredAttribute(attributes, node, QStringLiteral("Value"));
        bool ok = false;
        int position = index.toInt(&ok, 10);
        if (!ok)
            position = 0;
        // The Index must equal the number of names already taken: 0, 1, 2 passes, but 0, 2 fails
        // because one name is held when 2 arrives. A text that is no number counts as 0 and so
        // passes only in first place.
        if (position < 0 || static_cast<std::size_t>(position) != filter.size())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Wrong order of FilterName attributes."));
        filter.push_back(value);
    }
    units.SetFilter(filter);
}

RTE::PreferredUnits readPreferredUnits(QXmlStreamReader& reader)
{
    // Filled in place: a copy of a family keeps only the target units its filter passes.
    RTE::PreferredUnits units{QString(), QString()};
    readPreferredUnitsInto(reader, units);
    return units;
}
} // namespace SetApi::Private
