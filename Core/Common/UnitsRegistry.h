#pragma once

#include "Core/Common/Exception.h"
#include "Core/Common/UnitFamilies.h"
#include "Core/Common/Units.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <vector>

namespace RTE
{
//! The process-wide catalogue of unit families. It starts empty: the host application
//! calls registerDefaultUnits() once at start-up. Registration must be finished before
//! other threads use the registry; afterwards it is only read.
//!
//! Lookups by unit id walk the families in registration order and take the first one
//! that contains the id (with its filter unless told to ignore it).
class WEXBASE_EXPORT UnitsRegistry
{
public:
    UnitsRegistry();
    ~UnitsRegistry();
    UnitsRegistry(const UnitsRegistry&) = delete;
    UnitsRegistry& operator=(const UnitsRegistry&) = delete;

    static std::shared_ptr<UnitsRegistry> getSharedInstance();
    static UnitsRegistry* getInstance();

    //! Takes the family unless one of the same type identifier is registered already;
    //! then the passed family is destroyed and the registry stays as it was.
    void registerUnits(std::unique_ptr<Units> units);
    template <typename T>
    void registerUnits()
    {
        registerUnits(std::make_unique<T>());
    }
    //! Destroys every registered family.
    void clear();

    template <typename T>
    bool hasUnits() const
    {
        return contains(T::TypeIdentifier);
    }
    //! Throws InvalidArgumentError "Units not found." when no family of type T is registered.
    template <typename T>
    const Units& getUnits() const
    {
        const Units* units = findByType(T::TypeIdentifier);
        if (units == nullptr)
            RTE_THROW(InvalidArgumentError, QStringLiteral("Units not found."));
        return *units;
    }
    //! A family of that type identifier is registered.
    bool contains(const QString& typeIdentifier) const;

    bool containsUnitId(const QString& id, bool ignoreFilter) const;
    //! Throws InvalidArgumentError when no family contains the id.
    const Units& getUnits(const QString& id, bool ignoreFilter) const;
    //! The id itself when no family contains it.
    QString getLabelForUnitId(const QString& id) const;
    //! "pixels" and "voxels", the id followed by "s" for an unknown id, else the label.
    QString getPluralUnitLabel(const QString& id) const;
    //! The labels of the family of the id in display order; empty for an unknown id.
    std::vector<QString> getLabelsForUnitId(const QString& id) const;
    //! The base unit id of the family of the id; the id itself when unknown.
    QString getBaseUnitForUnitId(const QString& id, bool ignoreFilter) const;
    //! The scale from one unit to another of the same family; the identity scale otherwise.
    Hn::LinearScale findScale(const QString& from, const QString& to, bool ignoreFilter) const;
    //! Both ids are in one family; for unknown ids, whether the texts are equal.
    bool isSameUnits(const QString& a, const QString& b) const;
    const Units& getEmptyUnits() const;

private:
    const Units* findByType(const QString& typeIdentifier) const;
    const Units* findByUnitId(const QString& id, bool ignoreFilter) const;

    std::vector<std::unique_ptr<Units>> m_units;
    std::unique_ptr<EmptyUnits> m_emptyUnits;
};

//! Registers the fifteen default families with the singleton; a second call changes nothing.
WEXBASE_EXPORT void registerDefaultUnits();
//! The registered velocity family, else the strain-rate family, contains the id.
WEXBASE_EXPORT bool isVelocityBasedUnit(const QString& id);
//! The registered acceleration family, else the strain-acceleration family, contains the id.
WEXBASE_EXPORT bool isAccelerationBasedUnit(const QString& id);
//! The units of the related quantity over a time span: a value x in unit `id` is
//! x * factor in each returned unit (displacement = velocity * time, velocity =
//! displacement / time, and the same for strains). Empty when the span is 0, the time
//! unit is no time unit or no rule applies.
WEXBASE_EXPORT std::vector<Unit> getTimeRelatedUnits(const QString& id, double timeValue, const QString& timeUnitId);
} // namespace RTE
