// Registers the buffer file types of the library. The group "Halvoren.Buffer2File"
// lists its types in the order of the lines below, which is the order in which the
// registration objects of this one file are initialised; this object library comes
// first in the library, so the file types register before anything else.

#include "Buffer2File.IM7/IM7VC7.h"
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"

RTE_PLUGIN_AUTO_REGISTER(C_IM7)
RTE_PLUGIN_AUTO_REGISTER(C_VC7)
RTE_PLUGIN_AUTO_REGISTER(BufferApi::C_IMG)
RTE_PLUGIN_AUTO_REGISTER(BufferApi::C_IMX)
RTE_PLUGIN_AUTO_REGISTER(BufferApi::C_VEC)
