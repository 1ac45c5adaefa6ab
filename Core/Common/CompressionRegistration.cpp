// Registers the compression codecs of the library. The group "Halvoren.Compression"
// lists its types in the order of the lines below, which is the order in which
// the registration objects of this one file are initialised.

#include "Core/Common/12bitCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"

RTE_PLUGIN_AUTO_REGISTER(RTE::C_12bit)
// RTE::C_FixedBitsOfWord registers here, between "12bit" and "IMX", once its class is in the library.
// RTE::C_IMX registers here, between "FixedBitsOfWord" and "LZ4", once its class is in the library.
RTE_PLUGIN_AUTO_REGISTER(RTE::C_LZ4)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_Uncompressed)
RTE_PLUGIN_AUTO_REGISTER(RTE::C_Zlib)
