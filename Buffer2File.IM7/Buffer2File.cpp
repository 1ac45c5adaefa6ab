/*
 * Gives the destructor of the plug-in interface its one definition.
 */
#include "Buffer2File.IM7/Buffer2File.h"

namespace BufferApi
{
I_Buffer2File::~I_Buffer2File() = default;
} // namespace BufferApi
