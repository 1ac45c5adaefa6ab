/*
 * Checks crank angles and cycle lengths before they are stored, and moves them through Qt data
 * streams. Constructors and assignments pass the new value through a checking function that throws
 * on refusal, so an old value survives. The stream readers collect into locals and assign last,
 * after these checks, and take the fields in the order the writers put them.
 */
#include "Core/Common/CrankAngle.h"

#include "Core/Common/Exception.h"

#include <QDataStream>

namespace RTE
{
namespace
{
const int degreesPerCycleMetaTypeId = qRegisterMetaType<DegreesPerCycle>("RTE::DegreesPerCycle");
const int crankAngleMetaTypeId = qRegisterMetaType<CrankAngle>("RTE::CrankAngle");

double checkedDegreesPerCycle(double value)
{
    if (value != 360.0 && value != 720.0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Value is not 360 or 720: %1").arg(value));
    return value;
}

// The half-open range gives each crank position one value: in a 720-degree cycle -360 is accepted
// and 360 is refused.
double checkedAngle(double degrees, const DegreesPerCycle& degreesPerCycle)
{
    const double half = degreesPerCycle.get() / 2.0;
    // Written so that NaN fails as well.
    if (!(degrees >= -half && degrees < half))
    {
        const QString degree(QChar(0xB0));
        RTE_THROW(InvalidArgumentError,
                  QStringLiteral("Crank angle %1%4 is not in the allowed range between %2%4 and %3%4.")
                      .arg(QString::number(degrees), QString::number(-half), QString::number(half), degree));
    }
    return degrees;
}
} // namespace

DegreesPerCycle::DegreesPerCycle(double value) : m_value(checkedDegreesPerCycle(value)) {}

DegreesPerCycle& DegreesPerCycle::operator=(double value)
{
    m_value = checkedDegreesPerCycle(value);
    return *this;
}

CrankAngle::CrankAngle(double degrees, DegreesPerCycle degreesPerCycle)
    : m_degreesPerCycle(degreesPerCycle), m_degrees(checkedAngle(degrees, degreesPerCycle))
{
}

CrankAngle& CrankAngle::operator=(double degrees)
{
    m_degrees = checkedAngle(degrees, m_degreesPerCycle);
    return *this;
}

QDataStream& operator<<(QDataStream& stream, const DegreesPerCycle& degreesPerCycle)
{
    return stream << degreesPerCycle.get();
}

QDataStream& operator>>(QDataStream& stream, DegreesPerCycle& degreesPerCycle)
{
    double value = 0.0;
    stream >> value;
    // At the end of the data Qt reads 0.0, which this assignment refuses, so a truncated stream
    // throws instead of yielding a cycle length.
    degreesPerCycle = value;
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const CrankAngle& angle)
{
    return stream << static_cast<double>(angle) << angle.degreesPerCycle();
}

QDataStream& operator>>(QDataStream& stream, CrankAngle& angle)
{
    double degrees = 0.0;
    stream >> degrees;
    DegreesPerCycle degreesPerCycle;
    stream >> degreesPerCycle;
    // The angle can be checked only once the cycle length is known: 200 is refused for 360 degrees
    // but accepted for 720.
    angle = CrankAngle(degrees, degreesPerCycle);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Hn::Interval<CrankAngle>& interval)
{
    const CrankAngle& left = interval.left().value();
    const CrankAngle& right = interval.right().value();
    return stream << left << right;
}

QDataStream& operator>>(QDataStream& stream, Hn::Interval<CrankAngle>& interval)
{
    CrankAngle left;
    CrankAngle right;
    stream >> left >> right;
    interval = Hn::Interval<CrankAngle>(left, right);
    return stream;
}
} // namespace RTE
