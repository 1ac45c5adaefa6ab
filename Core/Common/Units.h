#pragma once

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <vector>

namespace RTE
{
//! One unit of a family: value in the base unit = value in this unit * factorToBaseUnit
//! + offsetToBaseUnit.
struct WEXBASE_EXPORT Unit
{
    Unit() = default;
    Unit(const QString& id, const QString& label, double factorToBaseUnit, double offsetToBaseUnit, double sortOrder)
        : id(id), label(label), factorToBaseUnit(factorToBaseUnit), offsetToBaseUnit(offsetToBaseUnit),
          sortOrder(sortOrder)
    {
    }

    QString id;
    QString label;
    double factorToBaseUnit = 1.0;
    double offsetToBaseUnit = 0.0;
    double sortOrder = 0.0;
};

//! A unit family: the units in which one physical quantity can be shown, each with a
//! linear conversion to the family's base unit and a place in the display order, and
//! an optional filter of unit ids that narrows what a user is offered.
//!
//! Lookups by id take the base unit first, then the first target unit of that id.
//! Listings are built and sorted anew on every call (families are small).
class WEXBASE_EXPORT Units
{
public:
    //! "__invalid__"; kept for callers that mark an unusable unit id.
    static const QString UNIT_INVALID;

    Units() = default;
    Units(const Units& other) = default;
    virtual ~Units();

    virtual std::unique_ptr<Units> Clone() const = 0;
    virtual QString GetTypeIdentifier() const = 0;

    //! Sets id, label and sort order of the base unit; its factor and offset stay.
    void SetBaseUnitId(const QString& id, const QString& label, double sortOrder);
    //! Appends a target unit whose sort order is the number of units that pass the
    //! filter just before the append.
    void AppendTargetUnit(const QString& id, const QString& label, double factor, double offset);
    //! Appends a copy of the unit, sort order included.
    void AppendTargetUnit(const Unit& unit);
    //! Changes label, factor and offset of the first target unit of that id (its sort
    //! order stays); appends one when there is none. The base unit is never matched.
    void SetTargetUnit(const QString& id, const QString& label, double factor, double offset);
    //! Removes the first target unit of that id, then the first filter entry of that id.
    void RemoveTargetUnit(const QString& id);
    void ClearAllTargetUnits();
    //! Sort order of the base unit, else of the first target unit of that id.
    void SetSortOrder(const QString& id, double sortOrder);

    //! An empty list empties the filter; otherwise the filter becomes the listed ids
    //! that the family has, in the given order.
    void SetFilter(const std::vector<QString>& ids);
    void ClearFilter();
    std::vector<QString> GetFilter() const;

    //! The base unit, whether or not it passes the filter.
    const Unit& GetBaseUnit() const { return m_baseUnit; }

    //! The base unit's or a target unit's id; the filter is ignored.
    bool HasUnitId(const QString& id) const;
    //! The filter is empty or holds the id.
    bool IsUnitIdPartOfFilter(const QString& id) const;
    bool ContainsUnitId(const QString& id, bool ignoreFilter) const;
    bool CanScale(const QString& from, const QString& to) const;

    //! The unit of that id; a unit built without values for a missing id.
    Unit GetUnitForUnitId(const QString& id) const;
    //! Empty for a missing id.
    QString GetLabelForUnitId(const QString& id) const;

    //! Converts values in unit `from` into unit `to`. Throws VerificationFailed when the
    //! family lacks either id; the filter plays no part.
    Hn::LinearScale GetScale(const QString& from, const QString& to) const;
    double Convert(double value, const QString& from, const QString& to) const;

    //! The base unit and the target units (those that pass unless ignoreFilter), sorted
    //! by sort order; units of equal sort order come in no defined order.
    std::vector<Unit> GetAllUnits(bool ignoreFilter) const;
    std::vector<QString> GetAllUnitIds() const;
    std::vector<QString> GetAllUnitLabels() const;
    //! The target units that pass the filter, sorted; without the base unit.
    std::vector<Unit> GetSortedAndFilteredTargetUnitList() const;
    std::vector<QString> GetTargetUnitIds() const;
    std::vector<QString> GetTargetUnitLabels() const;
    //! The target units in insertion order; all of them when ignoreFilter.
    std::vector<Unit> GetTargetUnits(bool ignoreFilter) const;

    //! The number of units in GetAllUnits(false).
    unsigned int GetUnitCount() const;
    //! The stored unit at that position of GetAllUnits(false); throws OutOfRangeError
    //! at or beyond GetUnitCount().
    Unit& operator[](unsigned int index);
    const Unit& operator[](unsigned int index) const;

protected:
    Units& operator=(const Units& other) = default;

private:
    bool passes(const Unit& unit) const { return IsUnitIdPartOfFilter(unit.id); }
    const Unit* findUnit(const QString& id) const;
    Unit* findTargetUnit(const QString& id);
    const Unit& unitAt(unsigned int index) const;
    std::vector<Unit> sortedUnits(bool withBaseUnit, bool ignoreFilter) const;

    std::vector<Unit> m_targetUnits;
    Unit m_baseUnit;
    std::vector<QString> m_filter;
};
} // namespace RTE
