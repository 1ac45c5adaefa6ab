#pragma once

// The units of a set's index axis (acquisition time, crank-angle phase) and the lookup of
// a buffer index by a value on that axis.
//
// Least stand-in: this header holds only what the set interface and its common base use
// of the range units and of the index lookups. The set tools complete both (conversion
// of axis values between the target units, lookups that use sorted caches).

#include "Core/Common/Units.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class I_Set;

namespace RangeUnitsIdentifiers
{
//! Range units of the acquisition time of the buffers.
const QString Time = QStringLiteral("RangeUnitsTime");
//! Range units of the crank-angle phase of the buffers.
const QString Phase = QStringLiteral("RangeUnitsPhase");
} // namespace RangeUnitsIdentifiers

//! A unit family for one axis of a set's index: the base unit is the unit in which the
//! buffers store their values; the default unit is the one a view shows first.
class WEXBASE_EXPORT RangeUnits : public RTE::Units
{
public:
    RangeUnits(const QString& identifier, const QString& description, const QString& baseUnitId,
               const QString& baseUnitLabel);
    RangeUnits(const RangeUnits& other) = default;
    RangeUnits& operator=(const RangeUnits& other) = default;
    ~RangeUnits() override;

    std::unique_ptr<RTE::Units> Clone() const override;
    //! RangeUnitsIdentifiers::Time or RangeUnitsIdentifiers::Phase.
    QString GetTypeIdentifier() const override { return m_identifier; }
    QString getDescription() const { return m_description; }
    void setDefaultUnitId(const QString& unitId) { m_defaultUnitId = unitId; }
    //! The base unit's id until set.
    QString getDefaultUnitId() const { return m_defaultUnitId; }

private:
    QString m_identifier;
    QString m_description;
    QString m_defaultUnitId;
};

//! The index of the buffer whose acquisition time series value lies nearest to the value
//! (the first of equally near ones); buffers without that value or whose attributes
//! cannot be read are passed over. 0 when no buffer has one.
WEXBASE_EXPORT unsigned int getIndexForAcqTimeSeriesValue(const I_Set& set, double value);
//! The same over the buffers' acquisition phase ("AcqPhase").
WEXBASE_EXPORT unsigned int getIndexForAcqPhaseValue(const I_Set& set, double value);
} // namespace SetApi
