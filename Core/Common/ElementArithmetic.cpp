/*
 * Throws the header templates' errors out of line, so that header needs neither QString nor the
 * exception types.
 */
#include "Core/Common/ElementArithmetic.h"

#include "Core/Common/Exception.h"

namespace Math::Arithmetic
{
namespace
{
[[noreturn]] void throwOutOfRange(const QString& value)
{
    RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Value %1 is out of the range of the element type").arg(value));
}
} // namespace

void throwDivisionByZero()
{
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Division by zero"));
}

void throwNotRepresentable(double value)
{
    // With 17 significant digits a double is identified exactly, so a value just past a bound is
    // not shown rounded onto it.
    throwOutOfRange(QString::number(value, 'g', 17));
}

void throwNotRepresentable(long long value)
{
    throwOutOfRange(QString::number(value));
}

void throwNotRepresentable(unsigned long long value)
{
    throwOutOfRange(QString::number(value));
}
} // namespace Math::Arithmetic
