#pragma once

// The area of interest of the camera frame that an image or vector field was made
// from ("AOIused": position x, y and the per-axis factors, stored as one list), whether
// an image was corrected, and the interrogation-window size of vector fields.

#include "Core/DataObjects/AttributeValue.h"

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <string>
#include <vector>

namespace DataObjects
{
class Attributes;
class VectorBuffer;
class VectorField;

//! "AOIused"
extern WEXBASE_EXPORT const std::string AOI_USED_ATTRIBUTE_NAME;
//! "FrameProcessing"
extern WEXBASE_EXPORT const std::string FRAMEPROCESSING;

//! The default, position (0, 0) and factors 1, means the whole frame and is never stored.
struct WEXBASE_EXPORT AoiInfo
{
    Math::Point2T<double> position;
    double factorX = 1.0;
    double factorY = 1.0;
};

//! Stores the AOI as an int list when all four values are whole ints, else as a double
//! list; removes it for the default AOI and for a corrected image.
WEXBASE_EXPORT void SetAOIused(Attributes& attributes, const AoiInfo& aoi);
//! The AOI of the first four elements, factors raised to 2^-10; fewer elements remove it.
template <typename T>
WEXBASE_EXPORT void SetAOIused(Attributes& attributes, const std::vector<T>& list);
//! At least four elements: the stored list (or the four lines of the older text form)
//! with the factors raised to 2^-10, else the default {0, 0, 1, 1}.
WEXBASE_EXPORT std::vector<double> GetAOIusedList(const Attributes& attributes);
//! The value's list of T as doubles.
template <typename T>
WEXBASE_EXPORT std::vector<double> GetListT(AttributeValue& value);
WEXBASE_EXPORT bool hasAOIused(const Attributes& attributes);
WEXBASE_EXPORT AoiInfo GetAOIused(const Attributes& attributes);
WEXBASE_EXPORT void GetAOIused(const Attributes& attributes, Math::Point2T<double>& position, double& factorX,
                               double& factorY);
//! "FrameProcessing" has the bit of value 4 set or "CorrectionMode" is the text "1".
WEXBASE_EXPORT bool IsImageCorrected(const Attributes& attributes);
//! Multiplies the factors of the stored AOI.
WEXBASE_EXPORT void ScaleAOIusedByFactor(Attributes& attributes, double scaleX, double scaleY);

//! "InterrogationWindowSize" of the frame, else of the global attributes, else 0.
WEXBASE_EXPORT int getInterrogationWindowSize(const Attributes& frameAttributes, const Attributes& globalAttributes);
//! "InterrogationWindowSize" of the field, else 0.
WEXBASE_EXPORT int getInterrogationWindowSize(const VectorField& field);
//! That of frame `frameIndex` (below the frame count), else of the buffer's global attributes.
WEXBASE_EXPORT int getInterrogationWindowSize(const VectorBuffer& buffer, unsigned int frameIndex);

extern template WEXBASE_EXPORT void SetAOIused<double>(Attributes&, const std::vector<double>&);
extern template WEXBASE_EXPORT void SetAOIused<float>(Attributes&, const std::vector<float>&);
extern template WEXBASE_EXPORT void SetAOIused<int>(Attributes&, const std::vector<int>&);
extern template WEXBASE_EXPORT std::vector<double> GetListT<int>(AttributeValue&);
extern template WEXBASE_EXPORT std::vector<double> GetListT<float>(AttributeValue&);
extern template WEXBASE_EXPORT std::vector<double> GetListT<unsigned short>(AttributeValue&);
} // namespace DataObjects
