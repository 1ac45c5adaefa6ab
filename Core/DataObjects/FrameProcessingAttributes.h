#pragma once

// Attributes in which camera-frame processing records what was done to a frame:
//
//   "Acq.AttributesTransformed"  text "1"; missing or non-zero: no transformer update is
//                                due; 0: the transformer chain updates the attributes once
//   "FrameProcessing"            decimal text of an unsigned 32-bit bit set of corrections
//                                (bit 0 background, 1 mirror or rotation, 3 dark image,
//                                4 white image, 7 fixed offset)
//   "FrameRotation"              decimal text of the mirror or rotation code (0 none,
//                                1 horizontal mirror, 2 counterclockwise quarter turn,
//                                3 clockwise quarter turn plus vertical mirror, 4 half
//                                turn, 5 vertical mirror, 6 clockwise quarter turn,
//                                7 counterclockwise quarter turn plus vertical mirror)
//   "RGBFrame"                   decimal text of the colour-filter code (RTE::ColorFormat)
//   "RealFrameSize"              the size of the region of real frame data, anchored at
//                                the top-left corner, as the int list [width, height]
//   "AOIused"                    the area of interest on the sensor (AoiAttributes.h)
//   "CameraMaxNx", "CameraMaxNy" the full sensor width and height

#include "Core/Common/ColorFormat.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include <QSize>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
class Attributes;
struct Attribute;
class ImageVariant;
class ImageVolumeVariant;

//! "FrameRotation"
extern WEXBASE_EXPORT const std::string FRAMEROTATION_ATTRIBUTE_NAME;
//! "RealFrameSize"
extern WEXBASE_EXPORT const std::string REAL_FRAME_SIZE_ATTRIBUTE_NAME;
//! "CameraMaxNx"
extern WEXBASE_EXPORT const std::string CAMERA_SIZE_X_ATTRIBUTE_NAME;
//! "CameraMaxNy"
extern WEXBASE_EXPORT const std::string CAMERA_SIZE_Y_ATTRIBUTE_NAME;

//! True when "Acq.AttributesTransformed" is missing or its value as int is not 0.
WEXBASE_EXPORT bool attributesTransformed(const Attributes& attributes);
//! Sets "Acq.AttributesTransformed" from 0 to "1"; RTE::LogicError "Attribute
//! Acq.AttributesTransformed is not set" or "... is not zero" otherwise.
WEXBASE_EXPORT void markAsTransformed(Attributes& attributes);
//! Creates "FrameProcessing" as "0" when it is missing.
WEXBASE_EXPORT void addFrameProcessing(Attributes& attributes);
//! Sets one bit of "FrameProcessing"; RTE::LogicError "Attribute FrameProcessing does not
//! exist", RTE::InvalidArgumentError "Cannot set bit #<bit> for attribute FrameProcessing"
//! for a bit of 32 or more.
WEXBASE_EXPORT void updateFrameProcessing(Attributes& attributes, unsigned int bit);

//! Creates a missing "FrameRotation" as "0", then sets it to `code` unless it holds it
//! already; another non-zero code fails with RTE::LogicError "Attribute FrameRotation is
//! already updated".
WEXBASE_EXPORT void setFrameRotation(Attributes& attributes, int code);
//! Replaces the "RGBFrame" code by its entry in the map. RTE::LogicError "Frame attribute
//! RGBFrame does not exist" when missing, RTE::InvalidArgumentError "Invalid color
//! format" for an invalid code, RTE::LogicError "Cannot adjust frame attribute RGBFrame"
//! for a code without entry.
WEXBASE_EXPORT void setRgbFrame(Attributes& attributes, const std::map<RTE::ColorFormat, RTE::ColorFormat>& map);

//! Exchanges the two entries of "RealFrameSize". RTE::LogicError "Attribute RealFrameSize
//! does not exist" or "Found invalid frame attribute RealFrameSize" (not two entries).
WEXBASE_EXPORT void swapXAndYInRealFrameSize(Attributes& attributes);
//! "RealFrameSize" when it is a list of exactly two ints.
WEXBASE_EXPORT std::optional<QSize> getRealFrameSize(const Attributes& attributes);
WEXBASE_EXPORT void setRealFrameSize(Attributes& attributes, const QSize& size);
//! Stores "RealFrameSize" as [width, height]; 4294967295 is stored as -1.
WEXBASE_EXPORT void setRealFrameSize(Attributes& attributes, const Math::Size2T<unsigned int>& size);
//! "AOIused" when it is a list of exactly four ints.
WEXBASE_EXPORT std::optional<std::vector<int>> aoiUsed(const Attributes& attributes);
//! Stores "AOIused" as an int list; RTE::PreconditionFailed for other than four values.
WEXBASE_EXPORT void setAoiUsed(Attributes& attributes, const std::vector<int>& value);

//! Named "RealFrameSize", holding a list of int with at least two entries.
WEXBASE_EXPORT bool IsValidRealFrameSizeAttribute(const Attribute& attribute);
WEXBASE_EXPORT bool ContainsValidRealFrameSizeAttribute(const Attributes& attributes);
//! Both "CameraMaxNx" and "CameraMaxNy" are present.
WEXBASE_EXPORT bool ContainsValidSensorSizeAttributes(const Attributes& attributes);
//! The first two entries of a valid "RealFrameSize"; otherwise `fallback`.
WEXBASE_EXPORT Math::Size2T<unsigned int> GetRealFrameSize(const Attribute& attribute,
                                                           const Math::Size2T<unsigned int>& fallback);
WEXBASE_EXPORT Math::Size2T<unsigned int> GetRealFrameSize(const Attributes& attributes,
                                                           const Math::Size2T<unsigned int>& fallback);
//! The image's real frame size, limited to the image's size.
WEXBASE_EXPORT Math::Size2T<unsigned int> GetRealFrameSize(const ImageVariant& image);
//! That of plane 0; 0 x 0 for a volume without planes.
WEXBASE_EXPORT Math::Size2T<unsigned int> GetRealFrameSize(const ImageVolumeVariant& volume);
//! Width from "CameraMaxNx", height from "CameraMaxNy" (scalars); each falls back on its
//! own, also when its value cannot be read as int.
WEXBASE_EXPORT Math::Size2T<unsigned int> GetFullSensorSize(const Attribute& x, const Attribute& y,
                                                            const Math::Size2T<unsigned int>& fallback);
WEXBASE_EXPORT Math::Size2T<unsigned int> GetFullSensorSize(const Attributes& attributes,
                                                            const Math::Size2T<unsigned int>& fallback);
WEXBASE_EXPORT Math::Size2T<unsigned int> GetFullSensorSize(const ImageVariant& image);
WEXBASE_EXPORT Math::Size2T<unsigned int> GetFullSensorSize(const ImageVolumeVariant& volume);
} // namespace DataObjects
