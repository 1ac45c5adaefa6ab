#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QString>

#include <map>
#include <vector>

namespace RTE
{
//! Reads an INI file once into its named sections of key/value texts. A missing or
//! unreadable file gives no sections; nothing is ever thrown.
class WEXBASE_EXPORT IniConfigReader
{
public:
    struct Section
    {
        QString name;
        std::map<QString, QString> keyValues;
    };

    explicit IniConfigReader(const QString& path);

    //! Whether a section of exactly this name (case-sensitive) was read.
    bool hasSection(const QString& name) const;
    std::vector<QString> getSections() const;
    //! The pairs of the first section of this name; empty when there is none.
    std::map<QString, QString> getKeyValuesOfSection(const QString& name) const;

private:
    void readData();

    QFileInfo m_file;
    std::vector<Section> m_sections;
};
} // namespace RTE
