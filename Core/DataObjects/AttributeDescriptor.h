#pragma once

#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/HierarchyPath.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

#include <string>

namespace DataObjects
{
//! "TimeUnitAuto": as the display unit of a time-valued attribute, a fitting time unit
//! is chosen for each value.
extern WEXBASE_EXPORT const QString TimeUnitAutoId;
//! "<missing>": stands for a value that a data object lacks.
extern WEXBASE_EXPORT const std::string missingAttributeName;

//! One entry of the attribute dictionary: how to present an attribute of a name.
class WEXBASE_EXPORT AttributeDescriptor
{
public:
    AttributeDescriptor();

    //! Shown at the process-wide service visibility level.
    bool isVisible() const;
    //! The value text with its unit, converted into the display unit where the units
    //! allow it ("12.5" in mm shown in µm gives "12500 µm"; times in the minute, hour or
    //! a fitting form). A value without unit, or "<missing>", comes back as it is.
    QString getFormattedValue(const QString& value) const;

    QString m_name;
    QString m_label;
    //! The unit in which values are stored.
    QString m_unit;
    //! The unit in which the user wants values shown.
    QString m_displayUnit;
    bool m_unitSwitch = false;
    //! 0 for all users, 1 service, 2 developer.
    int m_visibility = 0;
    //! None (0) stands for any scope.
    AttributeScope m_scope = AttributeScope::None;
    RTE::HierarchyPath m_level;
    QString m_tip;
    QString m_description;
    QString m_developerInfo;
    //! Defined by the dictionary and applying to the current project type.
    bool m_valid = false;
    QString m_visualizer;
    //! The project type of the entry; empty or "default" for all.
    QString m_project;
};
} // namespace DataObjects

Q_DECLARE_METATYPE(DataObjects::AttributeDescriptor)
