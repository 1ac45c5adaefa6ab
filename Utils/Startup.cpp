// Process-wide state of the utilities library, created while the library is
// loaded. Everything lives in this one unit so that the order of creation is the
// order of definition below, and destruction runs in reverse.
#include "Utils/LinearScale.h"

namespace Hn
{
// Descriptions of the scale presets.
const QString scalePresetXDescription = QString::fromUtf8("x");
const QString scalePresetYDescription = QString::fromUtf8("y");
const QString scalePresetZDescription = QString::fromUtf8("z");
const QString scalePresetIDescription = QString::fromUtf8("intensity");
} // namespace Hn
