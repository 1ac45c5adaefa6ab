/*
 * Defines the interface's virtual destructor out of line, in this library.
 */
#include "Core/Common/CustomPreferences.h"

namespace Common
{
I_CustomPreferences::~I_CustomPreferences() = default;
} // namespace Common
