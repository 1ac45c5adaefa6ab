/*
 * Turns a raw number into a ColorFormat by accepting only the values listed in the switch; the
 * signed overload refuses negatives before its cast to unsigned and then shares that switch.
 */
#include "Core/Common/ColorFormat.h"

#include "Core/Common/Exception.h"

namespace RTE
{
ColorFormat toColorFormat(unsigned int value)
{
    switch (value)
    {
    case 0:
    case 1:
    case 2:
    case 256:
    case 257:
    case 512:
    case 513:
    case 769:
        return static_cast<ColorFormat>(value);
    default:
        RTE_THROW(InvalidArgumentError, QStringLiteral("Invalid color format"));
    }
}

ColorFormat toColorFormat(int value)
{
    if (value < 0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Invalid color format"));
    return toColorFormat(static_cast<unsigned int>(value));
}
} // namespace RTE
