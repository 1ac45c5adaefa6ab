#pragma once

// Private to the set layer's buffer-file writer: the attribute block written from the
// attributes and frame scales of data objects, and the small conversions the writer
// needs of pixel storages and RGB images. Every item is encoded by the buffer files'
// own attribute writer (Buffer2File.IM7/IM7Attributes), so that both writers of these
// files give the same bytes for the same attributes.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace DataObjects
{
class Attributes;
class ImageDataVariant;
class RGBImage;
} // namespace DataObjects

namespace IM7Container
{
class FileWriter;
}

namespace PrivateBufferIM7
{
//! Writes the whole attribute block at the writer's position: the scale items of the
//! first frame's scales, the global attributes, for every frame its attributes (names
//! followed by the frame index) and its four frame scales, the comment, time and date
//! items, the system attributes and the end item. `frames` holds the attributes of frame
//! i at i; it must have an entry for every scale record, and there must be at least one
//! scale record (std::out_of_range otherwise). Write failures throw RTE::Exception.
WEXBASE_EXPORT void WriteIM7Attributes(IM7Container::FileWriter& writer,
                                       const std::vector<SetApi::FrameScales>& frameScales,
                                       const DataObjects::Attributes& global,
                                       const std::vector<const DataObjects::Attributes*>& frames);

//! Writes the items of one attribute set, each name followed by `suffix`. The empty
//! suffix marks the global set, whose comment, time, date and typed-scalar ("TS:")
//! attributes are left to their own items and sections. Returns an empty text.
WEXBASE_EXPORT QString AppendIM7Attributes(IM7Container::FileWriter& writer, const DataObjects::Attributes& attributes,
                                           const std::string& suffix);

//! The zero-separated scale text ("<factor> <offset>", unit, description, each ended by
//! a zero byte) in the buffer; returns its length with the three zero bytes. When the
//! buffer is null or smaller, writes nothing and returns minus the length needed.
WEXBASE_EXPORT int ScaleToCharArray(const Hn::LinearScale& scale, char* buffer, int size);

//! The data type of the pixel storage: 1 unsigned char, 3 double, 4 float, 5 int,
//! 6 unsigned int, 7 unsigned short; 0 for null or another storage class.
WEXBASE_EXPORT BufferApi::E_DataType GetDataTypeOfImageData(const DataObjects::ImageDataVariant* data);

//! The first pixel of the storage; RTE::Exception "Unsupported image data type" for a
//! storage of another data type.
WEXBASE_EXPORT const void* GetRawDataFromImageData(const DataObjects::ImageDataVariant& data);

//! The image's pixels as width × height 4-byte pixels, row after row, each channel
//! saturated at 255.
WEXBASE_EXPORT std::unique_ptr<RgbQuad[]> convertRGBImageToRGBQUAD(const DataObjects::RGBImage& image);
} // namespace PrivateBufferIM7
