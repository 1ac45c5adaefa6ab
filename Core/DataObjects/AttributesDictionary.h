#pragma once

#include "Core/DataObjects/AttributeDescriptor.h"

#include "Core/Common/HierarchyPath.h"
#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace DataObjects
{
//! The process-wide catalogue of attribute definitions, read from "Attributes.xml" in
//! the read-only settings folder, with the user's display units (the user settings
//! document "AttributesUnits") laid over the units of the file. Besides the entries it
//! keeps the sorting order of levels, one descriptor for all device data and one for all
//! custom image tags, custom groups that place attributes by name prefix, and a project
//! type that selects among project-specific entries.
//!
//! Only the creation of the instance is safe against concurrent first calls; all other
//! use belongs to the thread that owns the Qt object.
class WEXBASE_EXPORT AttributesDictionary : public QObject
{
    Q_OBJECT

public:
    enum DisplayPreference : int
    {
        ShowNames = 0,
        ShowLabels = 1,
        ShowLabelsAndNames = 2,
    };
    Q_ENUM(DisplayPreference)

    //! Everything read from one dictionary file.
    struct WEXBASE_EXPORT AttributesDictionaryDefinition
    {
        std::vector<AttributeDescriptor> m_attributes;
        std::vector<RTE::HierarchyPath> m_levels;
        AttributeDescriptor m_deviceDataDescriptor;
        AttributeDescriptor m_customImageTagDescriptor;
    };

    //! A level given to every attribute whose name begins with one of the patterns.
    struct WEXBASE_EXPORT CustomGroupDefinition
    {
        RTE::HierarchyPath m_level;
        QList<QString> m_patterns;

        //! The name starts with one of the patterns, in any letter case.
        bool matchesPattern(const QString& name) const;
    };

    //! The instance, made on the first call. RTE::VerificationFailed "AttributesDictionary
    //! used after shutdown!" after shutdownInstance().
    static AttributesDictionary& getInstance();
    //! Saves the display units; afterwards every getInstance() throws.
    static void shutdownInstance();

    //! Reads "Attributes.xml" of the read-only settings folder and the display units,
    //! when that file exists; an empty dictionary otherwise.
    AttributesDictionary();
    ~AttributesDictionary() override;

    //! Reads the file at the path and the display units, when the file exists.
    void reset(const QString& path);
    //! Replaces the definition by the file's; RTE::FileIOError "File <path> could not be
    //! loaded." (and nothing changed) when it cannot be read or is no XML.
    void readDictEntries(const QString& path);
    void loadAttributesUnits();
    void saveAttributesUnits() const;

    //! The first valid entry of the name (any letter case) for the scope (or for any
    //! scope); else a descriptor of the first matching custom group; else an invalid one.
    AttributeDescriptor getAttribute(const QString& name, AttributeScope scope) const;
    bool hasAttribute(const QString& name, AttributeScope scope) const;
    std::vector<RTE::HierarchyPath> getLevels() const;
    bool hasLevel(const RTE::HierarchyPath& level) const;
    //! The position of the level in the sorting order; -1 when it has none.
    int getSortingIndex(const RTE::HierarchyPath& level) const;
    AttributeDescriptor getDeviceDataDescriptor() const;
    AttributeDescriptor getCustomImageTagDescriptor() const;
    //! "Device - Channel" from a path below the device-data level; "Device - Value" for
    //! a path of one token below it.
    QString getDeviceDataName(const RTE::HierarchyPath& path) const;
    //! The visible entries (of every project type) at or below the level.
    std::vector<AttributeDescriptor> getAllAttributesBelowLevel(const RTE::HierarchyPath& level);
    std::optional<QString> getIdentifierFromLabel(const QString& label) const;
    std::optional<QString> getLabelFromIdentifier(const QString& name) const;
    std::vector<AttributeDescriptor>::const_iterator begin() const { return m_definition.m_attributes.begin(); }
    std::vector<AttributeDescriptor>::const_iterator end() const { return m_definition.m_attributes.end(); }
    std::vector<AttributeDescriptor>::iterator begin() { return m_definition.m_attributes.begin(); }
    std::vector<AttributeDescriptor>::iterator end() { return m_definition.m_attributes.end(); }

    std::optional<CustomGroupDefinition> findCustomGroupDefinition(const QString& name) const;
    //! The group of the level, made when there is none; valid until the next group is made.
    CustomGroupDefinition& getCustomGroupDefinition(const RTE::HierarchyPath& level);
    //! Adds the pattern (one trailing "*" removed; "*" alone matches every name).
    void addGroupDefinition(const QString& level, const QString& pattern);
    //! Adds the patterns (one trailing "*" removed each; empty results are skipped).
    void addGroupDefinition(const QString& level, const QList<QString>& patterns);

    //! Only entries of that project type, or of none where the type has none of a name.
    void setProjectTypeIdentifier(const QString& identifier);
    //! Sets the display unit of the entry of the descriptor's name and scope and emits
    //! attributeUnitChanged; kept in memory until saveAttributesUnits().
    void setAttributeUnit(const AttributeDescriptor& descriptor, const QString& unit);
    void setDisplayPreference(DisplayPreference preference) { m_displayPreference = preference; }
    DisplayPreference getDisplayPreference() const { return m_displayPreference; }
    void notifyDisplayPreferenceObserver();

signals:
    void attributeUnitChanged(const DataObjects::AttributeDescriptor& descriptor);
    void displayPreferenceChanged(DataObjects::AttributesDictionary::DisplayPreference preference);

private:
    const AttributeDescriptor* findEntry(const QString& name, AttributeScope scope) const;

    AttributesDictionaryDefinition m_definition;
    std::vector<CustomGroupDefinition> m_customGroups;
    DisplayPreference m_displayPreference = ShowLabels;
};
} // namespace DataObjects
