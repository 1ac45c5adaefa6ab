#pragma once

#include "Core/Common/Interval.h"
#include "Core/Common/TimeSpan.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>

class QDataStream;

namespace RTE
{
//! The number of crank degrees in one engine cycle: exactly 360 or exactly 720.
class WEXBASE_EXPORT DegreesPerCycle
{
public:
    //! 360 degrees.
    DegreesPerCycle() = default;
    //! Throws InvalidArgumentError "Value is not 360 or 720: <value>" for any other value.
    explicit DegreesPerCycle(double value);
    //! Checks first; a refused value leaves the old one.
    DegreesPerCycle& operator=(double value);

    double get() const { return m_value; }
    operator double() const { return m_value; }

    bool operator==(const DegreesPerCycle& other) const { return m_value == other.m_value; }
    bool operator!=(const DegreesPerCycle& other) const { return m_value != other.m_value; }
    bool operator<(const DegreesPerCycle& other) const { return m_value < other.m_value; }

private:
    double m_value = 360.0;
};

//! A crank angle in degrees within a cycle centred on zero: -D/2 <= angle < D/2 for a
//! cycle of D degrees. No angle outside that range (and no NaN) can be stored.
class WEXBASE_EXPORT CrankAngle
{
public:
    //! Angle 0 of a 360-degree cycle.
    CrankAngle() = default;
    //! Throws InvalidArgumentError when the angle is outside the cycle's range.
    CrankAngle(double degrees, DegreesPerCycle degreesPerCycle);
    //! A new angle in the same cycle; a refused angle leaves the old one.
    CrankAngle& operator=(double degrees);

    DegreesPerCycle degreesPerCycle() const { return m_degreesPerCycle; }
    operator double() const { return m_degrees; }

    //! Equal angles of equal cycle lengths.
    bool operator==(const CrankAngle& other) const
    {
        return m_degrees == other.m_degrees && m_degreesPerCycle == other.m_degreesPerCycle;
    }
    bool operator!=(const CrankAngle& other) const { return !(*this == other); }
    //! Orders by the angle alone; the cycle lengths are ignored.
    bool operator<(const CrankAngle& other) const { return m_degrees < other.m_degrees; }

private:
    DegreesPerCycle m_degreesPerCycle;
    double m_degrees = 0.0;
};

//! A value sampled at a time.
struct WEXBASE_EXPORT TimeSample
{
    TimeSample() = default;
    TimeSample(const TimeSpan& timestamp, double value) : timestamp(timestamp), value(value) {}

    //! For lower-bound searches of a time-ordered list.
    bool operator<(const TimeSpan& t) const { return timestamp < t; }

    TimeSpan timestamp;
    double value = 0.0;
};

//! A value at a crank angle.
struct WEXBASE_EXPORT CrankAngleSample
{
    CrankAngleSample() = default;
    CrankAngleSample(const CrankAngle& angle, double value) : angle(angle), value(value) {}

    //! Compares the angle values; the cycle lengths are ignored.
    bool operator<(const CrankAngle& a) const { return static_cast<double>(angle) < static_cast<double>(a); }

    CrankAngle angle;
    double value = 0.0;
};

// Binary forms in Qt data streams: each value is a floating-point number written with
// the stream's floating-point precision (the users set double precision). Reading
// checks like the constructors and leaves the target unchanged when it throws.

//! One float: the value.
WEXBASE_EXPORT QDataStream& operator<<(QDataStream& stream, const DegreesPerCycle& degreesPerCycle);
WEXBASE_EXPORT QDataStream& operator>>(QDataStream& stream, DegreesPerCycle& degreesPerCycle);
//! Two floats: the angle, then the cycle length (checked first when reading).
WEXBASE_EXPORT QDataStream& operator<<(QDataStream& stream, const CrankAngle& angle);
WEXBASE_EXPORT QDataStream& operator>>(QDataStream& stream, CrankAngle& angle);
//! The left end, then the right end, each as a crank angle. Writing an interval with an
//! unset end throws std::bad_optional_access before anything is written.
WEXBASE_EXPORT QDataStream& operator<<(QDataStream& stream, const Hn::Interval<CrankAngle>& interval);
WEXBASE_EXPORT QDataStream& operator>>(QDataStream& stream, Hn::Interval<CrankAngle>& interval);
} // namespace RTE

Q_DECLARE_METATYPE(RTE::DegreesPerCycle)
Q_DECLARE_METATYPE(RTE::CrankAngle)
