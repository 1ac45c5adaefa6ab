/*
 * Reads an INI file through QSettings in the constructor and answers every later query from
 * memory. Each child group of the file becomes one record with its keys and their texts, and the
 * query methods search or copy these records without touching the file again. Changes made to the
 * file afterwards are therefore not seen.
 */
#include "Core/Common/IniConfigReader.h"

#include <QSettings>

#include <algorithm>

namespace RTE
{
IniConfigReader::IniConfigReader(const QString& path) : m_file(path)
{
    if (m_file.exists())
        readData();
}

void IniConfigReader::readData()
{
    QSettings settings(m_file.absoluteFilePath(), QSettings::IniFormat);
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups)
    {
        Section section;
        section.name = group;
        settings.beginGroup(group);
        const QStringList keys = settings.childKeys();
        for (const QString& key : keys)
            section.keyValues[key] = settings.value(key).toString();
        // Back to the root before the next group: group names are relative, so without this a
        // group B read after A would be looked up as A/B.
        settings.endGroup();
        m_sections.push_back(std::move(section));
    }
}

bool IniConfigReader::hasSection(const QString& name) const
{
    return std::any_of(m_sections.begin(), m_sections.end(),
                       [&](const Section& section) { return section.name == name; });
}

std::vector<QString> IniConfigReader::getSections() const
{
    std::vector<QString> names;
    names.reserve(m_sections.size());
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

std::map<QString, QString> IniConfigReader::getKeyValuesOfSection(const QString& name) const
{
    for (const Section& section : m_sections)
        if (section.name == name)
            return section.keyValues;
    return {};
}
} // namespace RTE
