#pragma once

#include "Core/Common/Units.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <optional>

namespace RTE
{
//! A unit family built around the raw unit in which a data set is stored: the base unit
//! is the raw unit, the target units are the physical units in which the same values can
//! be shown (raw = value * factor + offset), and one of them is the preferred unit that
//! a viewer shows first.
class WEXBASE_EXPORT PreferredUnits : public Units
{
public:
    //! "PreferredUnits".
    static const QString TypeIdentifier;

    //! Base unit id and label; no target unit, no filter, no preferred id.
    PreferredUnits(const QString& id, const QString& label);
    //! The family's base unit, its target units that pass its filter, its filter; the
    //! preferred id is the family's base unit id.
    explicit PreferredUnits(const Units& family);
    PreferredUnits(const PreferredUnits& other);
    //! Base unit of the source; own target units replaced by the source's passing ones
    //! (sort orders kept); filter and preferred id of the source.
    PreferredUnits& operator=(const PreferredUnits& other);
    ~PreferredUnits() override;

    std::unique_ptr<Units> Clone() const override;
    QString GetTypeIdentifier() const override;

    //! Stored unchanged, without a test.
    void setPreferredUnitId(const QString& id);
    //! The preferred id when the family has it and the filter lets it pass; otherwise
    //! the base unit id.
    QString getPreferredUnitId() const;

    //! New base unit (label falling back to the id); every target unit removed; filter
    //! and preferred id stay.
    void changeBaseUnit(const QString& id, const QString& label);
    //! Every target unit removed, base id and label emptied; filter and preferred id stay.
    void clear();
    //! No base unit id and no target unit that passes the filter.
    bool isEmpty() const;

    //! The units of an axis calibrated by `scale`, whose raw unit is `id`: every unit of
    //! the registered family of the scale's unit, and with a time span (in microseconds)
    //! the units of the related quantity over that span. Only the raw unit when the
    //! scale's unit is in no registered family or its factor is 0.
    static PreferredUnits fromLinearScale(const Hn::LinearScale& scale, std::optional<double> span, const QString& id,
                                          const QString& label);

private:
    QString m_preferredUnitId;
};
} // namespace RTE
