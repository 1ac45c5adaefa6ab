#pragma once

// The units of a set's index axis (acquisition time, crank-angle phase) and the lookup of
// a buffer index by a value on that axis.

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
//! buffers store their values; the default unit is the one a view shows first. Two range
//! units are the same quantity exactly when their identifiers are equal (case-sensitive);
//! description, units and default unit take no part.
class WEXBASE_EXPORT RangeUnits : public RTE::Units
{
public:
    RangeUnits(const QString& identifier, const QString& description, const QString& baseUnitId,
               const QString& baseUnitLabel);
    RangeUnits(const RangeUnits& other) = default;
    RangeUnits& operator=(const RangeUnits& other) = default;
    ~RangeUnits() override;

    //! The same identifier, description, units (ids, labels, factors, offsets, sort order,
    //! in order), filter and default unit id.
    std::unique_ptr<RTE::Units> Clone() const override;
    //! RangeUnitsIdentifiers::Time or RangeUnitsIdentifiers::Phase.
    QString GetTypeIdentifier() const override { return m_identifier; }
    QString getDescription() const { return m_description; }
    void setDefaultUnitId(const QString& unitId) { m_defaultUnitId = unitId; }
    //! Empty until set; need not name a unit of the family.
    QString getDefaultUnitId() const { return m_defaultUnitId; }

    bool operator==(const RangeUnits& other) const { return m_identifier == other.m_identifier; }
    bool operator!=(const RangeUnits& other) const { return !(*this == other); }

private:
    QString m_identifier;
    QString m_description;
    QString m_defaultUnitId;
};

//! The index of the buffer whose acquisition time series value ("AcqTimeSeries" of its
//! first frame, in microseconds) lies nearest to the value, found by bisection over values
//! that grow with the index: about log2(n) + 2 buffers are read. Between two equally near
//! values the later index wins; a value beyond the last gives the last index. A value that
//! is no number counts as not below. RTE::VerificationFailed "Set does not have
//! AcqTimeSeries attribute" for an empty set, when the first frame of buffer 0 lacks the
//! value, or when a buffer read has no frames.
WEXBASE_EXPORT unsigned int getIndexForAcqTimeSeriesValue(const I_Set& set, double value);
//! The same over the buffers' acquisition phase ("AcqPhase").
WEXBASE_EXPORT unsigned int getIndexForAcqPhaseValue(const I_Set& set, double value);
} // namespace SetApi
