#pragma once

// Readers of the camera attributes of recorded images, vector fields and frames: the
// camera number in "CameraName", the label, infrared frames, the sensor's pixel size,
// conversion factor and read-out noise. Frames are always visited in index order.

#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/WexbaseExport.h"

#include <map>
#include <string>
#include <vector>

namespace DataObjects
{
class ImageBufferVariant;
class ImageVariant;
class ImageVolumeVariant;
class VectorBuffer;
class VectorField;
class VectorVolume;

struct CameraLabelAndNumber
{
    std::string label;
    int number;
};

//! The first number in the value text ("Camera 1" gives 1, "Camera-1" -1) converts to int.
WEXBASE_EXPORT bool CouldBeValidCameraNumber(const Attribute& attribute);
WEXBASE_EXPORT bool ContainsValidCameraNumber(const Attributes& attributes);
//! The first number in the value text, or the default when there is none that fits an
//! int ("--2", "99999999999").
WEXBASE_EXPORT int GetCameraNumber(const Attribute& attribute, int defaultValue);
WEXBASE_EXPORT int GetCameraNumber(const Attributes& attributes, int defaultValue);
WEXBASE_EXPORT int GetCameraNumber(const ImageVariant& image, int defaultValue);
WEXBASE_EXPORT int GetCameraNumber(const ImageVolumeVariant& volume, int defaultValue);
WEXBASE_EXPORT int GetCameraNumber(const VectorField& field, int defaultValue);
WEXBASE_EXPORT int GetCameraNumber(const VectorVolume& volume, int defaultValue);

//! The distinct numbers of a colon-separated "CameraName" ("1:2:3"), each part read up
//! to its first letter ("Camera 1" gives none); a run of digits beyond int gives none.
WEXBASE_EXPORT std::vector<int> GetCameraNumbers(const Attributes& attributes);
//! The distinct numbers of all frames, in order of first appearance.
WEXBASE_EXPORT std::vector<int> GetCameraNumbers(const std::vector<AttributesContainer>& frames);
//! The same over the stores of the buffer's frame volumes.
WEXBASE_EXPORT std::vector<int> GetCameraNumbers(const VectorBuffer& buffer);
//! The distinct single numbers (GetCameraNumber) of the frames, in order of first
//! appearance; frames without one are left out, and so is the number 2147483647.
WEXBASE_EXPORT std::vector<int> GetCameraNumbers(const ImageBufferVariant& buffer);

//! "Acq.Camera.Label" when present (also when empty), else "Camera " and the number
//! (-1 without one).
WEXBASE_EXPORT std::string GetCameraLabel(const Attributes& attributes);
WEXBASE_EXPORT std::string GetCameraLabel(const ImageVariant& image);
WEXBASE_EXPORT std::string GetCameraLabel(const ImageVolumeVariant& volume);
//! The label of every frame, in frame order, repeats kept.
WEXBASE_EXPORT std::vector<std::string> GetCameraLabels(const ImageBufferVariant& buffer);
//! One record per distinct camera number of all frames, with the label of the frame
//! where the number first appears.
WEXBASE_EXPORT std::vector<CameraLabelAndNumber> GetCameraLabelsAndNumber(
    const std::vector<AttributesContainer>& frames);

//! A frame before the given one has the same camera number, which must be valid; false
//! for an index at or beyond the frame count.
WEXBASE_EXPORT bool isSecondExposure(const ImageBufferVariant& buffer, unsigned int frameIndex);

//! One of the ","-separated parts of "Acq.Camera.Spectrum" is exactly "IR".
WEXBASE_EXPORT bool hasIRAttribute(const Attributes& attributes);
WEXBASE_EXPORT std::vector<unsigned int> indicesOfIRFrames(const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT std::vector<unsigned int> indicesOfNonIRFrames(const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT std::vector<unsigned int> indicesOfIRFrames(const ImageBufferVariant& buffer);
WEXBASE_EXPORT std::vector<unsigned int> indicesOfNonIRFrames(const ImageBufferVariant& buffer);
//! The camera number (-1 without one) of every infrared frame, repeats kept.
WEXBASE_EXPORT std::vector<int> getIRCameraNumbers(const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT std::vector<int> getNonIRCameraNumbers(const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT std::vector<int> getNonIRCameraNumbers(const ImageBufferVariant& buffer);
//! Frame index to camera number (-1 without one).
WEXBASE_EXPORT std::map<unsigned int, int> createFrameIndexToCameraMapping(
    const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT std::map<unsigned int, int> createFrameIndexToCameraMapping(const ImageBufferVariant& buffer);

//! The first number of the value text in micrometres, as millimetres; the default when
//! there is none. A number after two or more signs throws boost::bad_lexical_cast.
WEXBASE_EXPORT double GetCameraPixelSizeInMm(const Attribute& attribute, double defaultValue);
WEXBASE_EXPORT double GetCameraPixelSizeInMm(const Attributes& attributes, double defaultValue);
WEXBASE_EXPORT double GetCameraPixelSizeInMm(const ImageVariant& image, double defaultValue);
//! "Acq.Camera.ConversionFactor" and "Acq.Camera.Noise" as stored; the default when
//! absent or not a number.
WEXBASE_EXPORT double getConversionFactor(const Attributes& attributes, double defaultValue);
WEXBASE_EXPORT double getReadOutNoise(const Attributes& attributes, double defaultValue);
WEXBASE_EXPORT double getConversionFactor(const ImageVariant& image, double defaultValue);
WEXBASE_EXPORT double getReadOutNoise(const ImageVariant& image, double defaultValue);
} // namespace DataObjects
