#pragma once

// The timing attributes of recorded images and frames, in microseconds: the
// acquisition time within the series ("Acq.Time", the older "AcqTime" and
// "AcqTimeList"), the series time ("AcqTimeSeries"), the absolute time stamp
// ("Timestamp"), the time between the two exposures of a frame pair ("FrameDt") and
// the correlation mode. Numbers in texts are read in the C locale whatever the process
// locale is.

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/TimeStamp.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
class ImageBufferVariant;
class ImageVariant;
class VectorField;
class VectorVolume;

//! The number at the start of the value text of the name (a trailing unit is ignored),
//! 0 when the text does not begin with one. RTE::Exception when the name is absent.
WEXBASE_EXPORT double GetTimeValue(const Attributes& attributes, const std::string& name);

WEXBASE_EXPORT bool HasAcqTime(const Attributes& attributes);
//! The first element of the "Acq.Time" list (a scalar as it is), else the first number of "AcqTime".
WEXBASE_EXPORT double GetAcqTime(const Attributes& attributes);
WEXBASE_EXPORT void SetAcqTime(Attributes& attributes, double time);
//! Stores the list; an empty list stores nothing.
WEXBASE_EXPORT void setAcqTimes(Attributes& attributes, std::vector<double> times);
//! Stores the list, an empty one too.
WEXBASE_EXPORT void SetMultiAcqTimes(Attributes& attributes, std::vector<double> times);
//! All acquisition times ascending without repeats, from "Acq.Time", else
//! "AcqTimeList", else the ":"-separated "AcqTime".
WEXBASE_EXPORT std::vector<double> GetMultiAcqTimes(const Attributes& attributes);
//! Removes "AcqTime", "Acq.Time" and "AcqTimeSeries".
WEXBASE_EXPORT void RemoveAcqTime(Attributes& attributes);

//! "AcqTimeSeries" is present and is not the marker of an image without series time.
WEXBASE_EXPORT bool HasAcqTimeSeries(const Attributes& attributes);
WEXBASE_EXPORT double GetAcqTimeSeries(const Attributes& attributes);
//! The series time with three decimals, a blank and "µs" (as Latin-1 bytes): "12.500 µs".
WEXBASE_EXPORT void SetAcqTimeSeries(Attributes& attributes, double time);
//! Acquisition time 0 and the marker "no acquisition time series value".
WEXBASE_EXPORT void SetAcqTimeInvalid(Attributes& attributes);
//! Acquisition time 0 and series time 0.
WEXBASE_EXPORT void SetAcqTimeNull(Attributes& attributes);

WEXBASE_EXPORT bool HasAbsoluteTime(const Attributes& attributes);
//! Series time plus acquisition time, in microseconds.
WEXBASE_EXPORT double GetAbsoluteTime(const Attributes& attributes);
WEXBASE_EXPORT double getAbsoluteTime_sec(const Attributes& attributes);
WEXBASE_EXPORT double getAbsoluteTime_picoSec(const Attributes& attributes);
//! The absolute time of every plane of every frame, ascending, each value once.
WEXBASE_EXPORT std::vector<double> GetAllAbsoluteTimes(const ImageBufferVariant& buffer);

//! From the last exposure of the first image to the first exposure of the second.
//! RTE::VerificationFailed "Missing acq time attribute." when either has no acquisition time.
WEXBASE_EXPORT double GetDtFromAttributesInMicroSeconds(const Attributes& first, const Attributes& second);
//! The same on the two images' stores.
WEXBASE_EXPORT double GetImageDtInMicroSeconds(const ImageVariant& first, const ImageVariant& second);

WEXBASE_EXPORT void setTimeStamp(Attributes& attributes, const RTE::TimeStamp& timeStamp);
WEXBASE_EXPORT RTE::TimeStamp getTimeStamp(const Attributes& attributes, const RTE::TimeStamp& fallback);
WEXBASE_EXPORT std::optional<RTE::TimeStamp> getTimestamp(const Attributes& attributes);
//! "Timestamp", else "_Time", with every ":" replaced by "-"; empty without either.
WEXBASE_EXPORT QString getTimingIdentifier(const Attributes& attributes);

WEXBASE_EXPORT bool HasFrameDt(const Attributes& attributes);
WEXBASE_EXPORT double GetFrameDt(const Attributes& attributes);
//! Up to 16 significant digits, a blank and "µs": "250 µs".
WEXBASE_EXPORT void SetFrameDt(Attributes& attributes, double dt);

//! The frame dt of a data object in microseconds, quiet NaN when it cannot be found.
template <typename T>
double GetFrameDtFromDataObject(const T& object);
//! "FrameDt" when present; otherwise derived from the scales: the vector unit ("m/s" or
//! "m/s^2", brackets, parentheses and blanks ignored) and its factor against the metres per
//! pixel of the X scale.
template <>
WEXBASE_EXPORT double GetFrameDtFromDataObject<VectorField>(const VectorField& field);
//! GetFrameDtFromDataObject gives a number.
WEXBASE_EXPORT bool HasFrameDt(const VectorField& field);

//! "CorrelationMode" is 2.
WEXBASE_EXPORT bool isDifferential(const Attributes& attributes);
WEXBASE_EXPORT bool isDifferential(const VectorField& field);
WEXBASE_EXPORT bool isDifferential(const VectorVolume& volume);
//! The frame dt of a differential correlation when it can be read and is neither 0 nor NaN.
WEXBASE_EXPORT std::optional<double> getValidFrameDtIfDifferentialMode(const Attributes& attributes);
WEXBASE_EXPORT std::optional<double> getValidFrameDtIfDifferentialMode(const VectorVolume& volume);

//! No two frames share a camera number (frames without one count as camera -1).
WEXBASE_EXPORT bool isSingleExposure(const std::vector<AttributesContainer>& frames);
WEXBASE_EXPORT bool isSingleExposure(const GlobalAndFrameAttributes& attributes);
//! The same over the frames' stores.
WEXBASE_EXPORT bool isSingleExposure(const ImageBufferVariant& buffer);
} // namespace DataObjects
