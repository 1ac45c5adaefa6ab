#include "Core/Common/OperatingSystem/CLocaleNumbers.h"

#include <cstdlib>
#include <locale.h>

namespace RTE
{
double StringToDoubleC(const char* text, char** end)
{
    // The C locale, made once: these numbers always use ".".
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return ::strtod_l(text, end, cLocale);
}
} // namespace RTE
