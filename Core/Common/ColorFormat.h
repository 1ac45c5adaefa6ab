#pragma once

#include "Core/Common/WexbaseExport.h"

namespace RTE
{
//! Colour layout of a camera frame, as stored in the frame attribute "RGBFrame".
//! Only the listed values are valid.
enum class ColorFormat : unsigned int
{
    NoColorFilter = 0, //!< a frame without a colour filter
    BayerRG_GB = 1,    //!< 2 x 2 Bayer cell R G / G B
    Reserved2 = 2,
    Reserved256 = 256,
    BayerGR_BG = 257, //!< G R / B G: BayerRG_GB mirrored horizontally
    Reserved512 = 512,
    BayerGB_RG = 513, //!< G B / R G: BayerRG_GB mirrored vertically
    BayerBG_GR = 769, //!< B G / G R: BayerRG_GB turned by 180 degrees
};

//! Throws InvalidArgumentError "Invalid color format" for any other value.
WEXBASE_EXPORT ColorFormat toColorFormat(unsigned int value);
//! As above; a negative value is invalid too.
WEXBASE_EXPORT ColorFormat toColorFormat(int value);
} // namespace RTE
