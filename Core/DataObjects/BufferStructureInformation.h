#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Common/Size.h"

#include "Utils/LinearScale.h"

#include <QString>
#include <QVersionNumber>

#include <vector>

namespace DataObjects
{
//! What a stored buffer holds, without its data: the shape of its frames, their
//! element type and kind, and the names and per-frame scales of its scalar fields.
//! A default record has every count 0, every flag false, empty lists and no version.
struct BufferStructureInformation
{
    unsigned int frameCount = 0;
    //! Number of z-planes of a frame.
    unsigned int depth = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    //! Width, height and depth of every frame, when frames differ in size; else empty.
    std::vector<Math::Size3T<unsigned int>> frameSizes;
    BufferApi::E_DataType dataType = BufferApi::DT_UNKNOWN;
    bool isImage = false;
    bool isVector = false;
    bool is3Component = false;
    bool hasMask = false;
    unsigned int gridX = 0;
    unsigned int gridY = 0;
    unsigned int gridZ = 0;
    //! Per frame, the intensity scale of every scalar field, in the order of scalarNames.
    std::vector<std::vector<Hn::LinearScale>> frameScalarScales;
    //! Extra scalar planes first, then the typed scalars.
    std::vector<QString> scalarNames;
    //! The version of the software that wrote the file; null when the file names none.
    QVersionNumber softwareVersion;
    //! Single planes can be read without reading or decompressing the others.
    bool planeAddressable = false;
};
} // namespace DataObjects
