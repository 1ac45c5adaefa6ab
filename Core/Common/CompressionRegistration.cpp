// Registers the compression codecs of the library. The group "Halvoren.Compression"
// lists its types in the order of the lines below, which is the order in which
// the registration objects of this one file are initialised.

#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/TwelveBitCompression.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"

RTE_PLUGIN_AUTO_REGISTER(RTE::C_12bit)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_FixedBitsOfWord)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_IMX)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_LZ4)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_Uncompressed)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_Zlib)
