/*
 * Defines the virtual destructors of both plug-in interfaces out of line.
 */
#include "Core/Common/Plugin.h"

namespace RTE
{
I_Plugin::~I_Plugin() = default;
I_CreationContext::~I_CreationContext() = default;
} // namespace RTE
