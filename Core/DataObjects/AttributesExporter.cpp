/*
 * Turns the attributes of a data object into rows of a semicolon-separated table. exportTo() opens
 * the file, writes the header line and hands each kind of attribute to its write() overload. The
 * overloads for attributes and tags look up the dictionary entry and drop hidden ones, while the
 * one for device data takes just a level from the dictionary. They all end in writeRow(), which
 * joins the six columns. Nothing is kept between calls but the reference to the dictionary.
 */
#include "Core/DataObjects/AttributesExporter.h"

#include "Core/DataObjects/AttributeTools.h"
#include "Core/DataObjects/AttributesDictionary.h"
#include "Core/DataObjects/DeviceDataAccess.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"

#include <QTextStream>

#include <algorithm>

namespace DataObjects
{
namespace
{
//! A field as it is, or in double quotes (inner ones doubled) when it holds a separator,
//! a double quote or a line break, so that every row keeps its six columns.
QString field(const QString& text)
{
    // The text 5" wide comes back as "5"" wide", while 5 mm comes back unchanged.
    static const QString special = QStringLiteral(";\"\n\r");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString withoutLineFeeds(QString text)
{
    // Only line feeds go. A carriage return stays, and field() then quotes the text because of it.
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString description(const AttributeDescriptor& entry)
{
    // An entry unknown to the dictionary still gets an empty pair of quotes, so the column is not
    // lost.
    if (!entry.m_valid)
        return QStringLiteral("\"\"");
    QString text = withoutLineFeeds(entry.m_description);
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void writeRow(QTextStream& stream, const QString& type, const QString& name, const QString& label, const QString& value,
              const QString& level, const QString& quotedDescription)
{
    // The description arrives already quoted and skips field(), which would quote it a second
    // time.
    stream << field(type) << ';' << field(name) << ';' << field(label) << ';' << field(value) << ';' << field(level)
           << ';' << quotedDescription << '\n';
}

QString withUnit(const QString& value, const AttributeDescriptor& entry, const QString& unit)
{
    if (!entry.m_valid || unit.isEmpty())
        return value;
    // Both texts go into one arg() call, so a "%1" inside the value stays as it is; with two
    // chained calls the unit would replace it.
    return QStringLiteral("%1 %2").arg(value, unit);
}

QString levelOf(const AttributeDescriptor& entry)
{
    return entry.m_valid ? entry.m_level.AsString() : MiscAttributeLevel.AsString();
}

QString labelOf(const AttributeDescriptor& entry, const QString& name)
{
    return entry.m_valid ? entry.m_label : name;
}

bool hidden(const AttributeDescriptor& entry)
{
    // An entry missing from the dictionary counts as visible: it is exported with its name as
    // label and with MiscAttributeLevel.
    return entry.m_valid && !entry.isVisible();
}

QString latin1(const std::string& name)
{
    return QString::fromLatin1(name.c_str());
}
} // namespace

void AttributesExporter::exportTo(const GlobalAndFrameAttributes& attributes, const QString& path) const
{
    RTE::SafeFileWriter file(path);
    file.open();
    QTextStream stream(&file.device());
    stream.setEncoding(QStringConverter::Utf8);
    stream << "Type;Name;Label;Value;Level;Description\n";
    for (const Attribute& attribute : attributes.globalAttributes.toStdVector())
        write(stream, attribute, AttributeScope::Global);
    write(stream, attributes.frameAttributes);
    write(stream, GetAllDevData(attributes.globalAttributes));
    for (const CustomImageTag& tag : getCustomImageTags(attributes))
        write(stream, tag, AttributeScope::CustomImageTag);
    // The stream buffers its text, so the flush must come before the status test, or a failed last
    // write would go unnoticed. Throwing here leaves commit() uncalled.
    stream.flush();
    if (stream.status() != QTextStream::Ok && file.errorString().isEmpty())
        RTE_THROW(RTE::FileWriteError, path);
    file.commit();
}

void AttributesExporter::write(QTextStream& stream, const Attribute& attribute, AttributeScope scope) const
{
    const QString name = latin1(attribute.name);
    const AttributeDescriptor entry = m_dictionary.getAttribute(name, scope);
    if (hidden(entry))
        return;
    writeRow(stream, getAttributeScopeAsString(scope), name, labelOf(entry, name),
             withoutLineFeeds(withUnit(attribute.value.toString(), entry, entry.m_displayUnit)), levelOf(entry),
             description(entry));
}

void AttributesExporter::write(QTextStream& stream, const std::vector<AttributesContainer>& frames) const
{
    if (frames.empty())
        return;
    // Rows are grouped by attribute, not by frame: A with two frames gives "A (#0)" and "A (#1)",
    // then the next attribute follows. A name that appears only in later frames gets no row.
    for (const Attribute& attribute : frames.front().toStdVector())
    {
        const QString name = latin1(attribute.name);
        const AttributeDescriptor entry = m_dictionary.getAttribute(name, AttributeScope::Frame);
        if (hidden(entry))
            continue;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            const QString value =
                frames[i].contains(attribute.name) ? frames[i].attributeValue(attribute.name).toString() : QString();
            writeRow(stream, QStringLiteral("Frame"), name + QStringLiteral(" (#%1)").arg(i), labelOf(entry, name),
                     withoutLineFeeds(withUnit(value, entry, entry.m_displayUnit)), levelOf(entry), description(entry));
        }
    }
}

void AttributesExporter::write(QTextStream& stream, const std::vector<RTE::DeviceDataT<double>>& entries) const
{
    const RTE::HierarchyPath deviceLevel = m_dictionary.getDeviceDataDescriptor().m_level;
    for (const RTE::DeviceDataT<double>& entry : entries)
    {
        const DeviceDataAccess access(entry);
        // Each entry starts from a fresh copy, because AddChild() changes the path and earlier
        // names would pile up in it.
        RTE::HierarchyPath level = deviceLevel;
        level.AddChild(entry.getName());
        // An entry with several values gives several rows that differ only in the value; an empty
        // list gives none.
        for (const QString& value : access.getValuesAsList())
            writeRow(stream, QStringLiteral("Device Data"), access.getName(), access.getAlias(), value,
                     level.AsString(), QStringLiteral("\"\""));
    }
}

void AttributesExporter::write(QTextStream& stream, const CustomImageTag& tag, AttributeScope scope) const
{
    const AttributeDescriptor entry = m_dictionary.getAttribute(tag.name, scope);
    if (hidden(entry))
        return;
    // Tags are written with m_unit, whereas the attribute overloads use m_displayUnit.
    writeRow(stream, getAttributeScopeAsString(scope), tag.name, labelOf(entry, tag.name),
             withoutLineFeeds(withUnit(tag.value, entry, entry.m_unit)), levelOf(entry), description(entry));
}
} // namespace DataObjects
