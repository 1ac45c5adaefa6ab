/*
 * Reads, writes and combines the timing attributes of images, frames and vector fields. It keeps
 * no state of its own: values live in the attribute stores passed in and are read afresh on each
 * call. Acquisition times may sit in one of several representations; the readers try the newest
 * first and fall back to the older ones, while the writers store only the newest, as a list. An
 * absolute time is the acquisition time plus the series time, and the time between two images is
 * built from the same two parts.
 */
#include "Core/DataObjects/AcquisitionTimes.h"

#include "Core/DataObjects/CameraAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/NumberText.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/UnitFamilies.h"

#include "Utils/Startup.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

namespace DataObjects
{
namespace
{
const std::string BUFATTR_ACQTIMELIST = "AcqTimeList";
// Stored in place of a number. HasAcqTimeSeries() recognises it, whereas GetTimeValue() reads it
// as 0 because the text does not begin with a number.
const std::string ACQTIMESERIES_NO_VALUE = "no acquisition time series value";
const std::string correlationMode = "CorrelationMode";

template <typename T>
std::vector<double> asDoubles(const AttributeValue& value)
{
    // Widening keeps the float's rounding: 0.1f becomes about 0.1000000015, so it does not compare
    // equal to a 0.1 stored as double.
    const std::vector<T> list = value.value<std::vector<T>>();
    return std::vector<double>(list.begin(), list.end());
}

//! The times of the first source that gives a list; nothing when none does.
std::optional<std::vector<double>> acquisitionTimes(const Attributes& attributes)
{
    const std::string& acqTime = Attr::acqTime;
    if (attributes.contains(acqTime))
    {
        const AttributeValue value = attributes.attributeValue(acqTime);
        // An empty list is returned as it is and ends the search; the older attributes are tried
        // only when this value is neither a list of doubles nor a scalar.
        if (value.IsList<double>())
            return value.value<std::vector<double>>();
        if (value.IsScalar())
            return std::vector<double>{value.value<double>()};
    }
    if (attributes.contains(BUFATTR_ACQTIMELIST))
    {
        const AttributeValue value = attributes.attributeValue(BUFATTR_ACQTIMELIST);
        if (value.IsList<float>())
            return asDoubles<float>(value);
        if (value.IsList<double>())
            return value.value<std::vector<double>>();
    }
    const std::string& deprecated = Attr::acqTimeDeprecated;
    if (attributes.contains(deprecated))
    {
        // "10:20:30:" splits into four parts; the empty last one is dropped, which leaves 10, 20
        // and 30. An empty part in the middle stays and reads as 0, and so does a wholly empty
        // text, because a single part is never removed.
        QStringList parts = attributes.attributeValue(deprecated).value<QString>().split(QLatin1Char(':'));
        if (parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        std::vector<double> times;
        times.reserve(static_cast<std::size_t>(parts.size()));
        for (const QString& part : parts)
            times.push_back(Detail::leadingNumberOrZero(part.toStdString()));
        return times;
    }
    return std::nullopt;
}

// HasAcqTime() does not look at the "AcqTimeList" attribute, which GetAcqTime() cannot read.
// GetMultiAcqTimes() can, so code that relies on it tests with this function.
bool hasAnyAcqTime(const Attributes& attributes)
{
    return HasAcqTime(attributes) || attributes.contains(BUFATTR_ACQTIMELIST);
}

std::optional<RTE::TimeStamp> parsedTimeStamp(const Attributes& attributes)
{
    const std::string& key = Attr::timestamp;
    if (!attributes.contains(key))
        return std::nullopt;
    return RTE::TimeStamp::FromISO8601String(attributes.attributeValue(key).value<QString>());
}
} // namespace

double GetTimeValue(const Attributes& attributes, const std::string& name)
{
    // Absence throws because a returned 0 could not be told from a stored 0 or from text without a
    // leading number.
    if (!attributes.contains(name))
        RTE_THROW(RTE::Exception, QStringLiteral("Attribute with the name ") + QString::fromLatin1(name) +
                                      QStringLiteral(" does not exist in the attribute set."));
    return Detail::leadingNumberOrZero(attributes.attributeValue(name).value<std::string>());
}

bool HasAcqTime(const Attributes& attributes)
{
    return attributes.contains(Attr::acqTimeDeprecated) || attributes.contains(Attr::acqTime);
}

double GetAcqTime(const Attributes& attributes)
{
    const std::string& acqTime = Attr::acqTime;
    if (attributes.contains(acqTime))
    {
        const AttributeValue value = attributes.attributeValue(acqTime);
        // Takes the first element as stored, not the earliest: {30, 10} gives 30, while
        // GetMultiAcqTimes() starts with 10. An empty list falls through to the older attribute,
        // and the call throws when that is absent too.
        if (value.IsList<double>() && value.Count() > 0)
            return value.value<std::vector<double>>().front();
        if (value.IsScalar())
            return value.value<double>();
    }
    return GetTimeValue(attributes, Attr::acqTimeDeprecated);
}

void SetAcqTime(Attributes& attributes, double time)
{
    // An older "AcqTime" stays in the store, but the readers prefer the list written here.
    attributes.setAV(Attr::acqTime, AttributeValue(std::vector<double>{time}));
}

void setAcqTimes(Attributes& attributes, std::vector<double> times)
{
    // With an empty list the previous value stays in place; SetMultiAcqTimes() would overwrite it.
    if (!times.empty())
        attributes.setAV(Attr::acqTime, AttributeValue(times));
}

void SetMultiAcqTimes(Attributes& attributes, std::vector<double> times)
{
    attributes.setAV(Attr::acqTime, AttributeValue(times));
}

std::vector<double> GetMultiAcqTimes(const Attributes& attributes)
{
    std::vector<double> times = acquisitionTimes(attributes).value_or(std::vector<double>());
    // std::unique drops only neighbouring repeats, so the sort has to come first: {20, 10, 20}
    // becomes {10, 20, 20} and then {10, 20}.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

void RemoveAcqTime(Attributes& attributes)
{
    attributes.remove(Attr::acqTimeDeprecated);
    attributes.remove(Attr::acqTime);
    attributes.remove(Attr::acqTimeSeries);
}

bool HasAcqTimeSeries(const Attributes& attributes)
{
    const std::string& series = Attr::acqTimeSeries;
    // Only the exact marker text counts as "no value"; any other present value counts as a series
    // time, even one that reads as 0.
    return attributes.contains(series) && attributes.attributeValue(series) != AttributeValue(ACQTIMESERIES_NO_VALUE);
}

double GetAcqTimeSeries(const Attributes& attributes)
{
    return GetTimeValue(attributes, Attr::acqTimeSeries);
}

void SetAcqTimeSeries(Attributes& attributes, double time)
{
    // The largest double needs 309 digits before the point, so with sign, point and three decimals
    // 314 characters are enough. The conversion therefore cannot run out of room, and its error
    // code is not looked at.
    std::array<char, 400> digits{};
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), time, std::chars_format::fixed, 3).ptr;
    // The micro sign is a single Latin-1 byte, not UTF-8. The hex escape ends before the "s" only
    // because "s" is no hex digit; a unit starting with a to f would be swallowed by it.
    attributes.setAV(Attr::acqTimeSeries, AttributeValue(std::string(digits.data(), end) + " \xB5s"));
}

void SetAcqTimeInvalid(Attributes& attributes)
{
    // The store then has an acquisition time but no series time, so HasAbsoluteTime() is false.
    // After SetAcqTimeNull() it is true, with an absolute time of 0.
    SetAcqTime(attributes, 0.0);
    attributes.setAV(Attr::acqTimeSeries, AttributeValue(ACQTIMESERIES_NO_VALUE));
}

void SetAcqTimeNull(Attributes& attributes)
{
    SetAcqTime(attributes, 0.0);
    SetAcqTimeSeries(attributes, 0.0);
}

bool HasAbsoluteTime(const Attributes& attributes)
{
    return HasAcqTime(attributes) && HasAcqTimeSeries(attributes);
}

double GetAbsoluteTime(const Attributes& attributes)
{
    // Throws when either part is absent. The "no value" marker adds 0 instead of failing, so
    // callers who need a real series time ask HasAbsoluteTime() first.
    return GetAcqTime(attributes) + GetTimeValue(attributes, Attr::acqTimeSeries);
}

double getAbsoluteTime_sec(const Attributes& attributes)
{
    return GetAbsoluteTime(attributes) / 1000000.0;
}

double getAbsoluteTime_picoSec(const Attributes& attributes)
{
    // One microsecond is 1000000 picoseconds: 2.5 gives 2500000.
    return GetAbsoluteTime(attributes) * 1000000.0;
}

double GetDtFromAttributesInMicroSeconds(const Attributes& first, const Attributes& second)
{
    if (!hasAnyAcqTime(first) || !hasAnyAcqTime(second))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing acq time attribute."));
    const std::vector<double> firstTimes = GetMultiAcqTimes(first);
    const std::vector<double> secondTimes = GetMultiAcqTimes(second);
    // A store can hold an acquisition-time attribute without any time in it.
    if (firstTimes.empty() || secondTimes.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing acq time attribute."));
    // A missing series time throws RTE::Exception from GetTimeValue(), not the VerificationFailed
    // used above for a missing acquisition time.
    const double series1 = GetTimeValue(first, Attr::acqTimeSeries);
    const double series2 = GetTimeValue(second, Attr::acqTimeSeries);
    // Both lists are ascending, so back() is the latest exposure and front() the earliest. With
    // series 1000 and times {0, 50} against series 3000 and times {20, 70} the result is 2000 +
    // (20 - 50) = 1970. It is negative when the second image begins before the first one ends.
    return (series2 - series1) + (secondTimes.front() - firstTimes.back());
}

void setTimeStamp(Attributes& attributes, const RTE::TimeStamp& timeStamp)
{
    attributes.setAttribute(Attribute(Attr::timestamp, AttributeValue(timeStamp.ToISO8601String(RTE::TimeStamp::UTC))));
}

RTE::TimeStamp getTimeStamp(const Attributes& attributes, const RTE::TimeStamp& fallback)
{
    return parsedTimeStamp(attributes).value_or(fallback);
}

std::optional<RTE::TimeStamp> getTimestamp(const Attributes& attributes)
{
    return parsedTimeStamp(attributes);
}

QString getTimingIdentifier(const Attributes& attributes)
{
    QString text;
    // A present "Timestamp" wins even when its text is empty. "12:30:05" becomes "12-30-05".
    if (attributes.contains(Attr::timestamp))
        text = attributes.attributeValue(Attr::timestamp).value<QString>();
    else if (attributes.contains(Attr::time))
        text = attributes.attributeValue(Attr::time).value<QString>();
    return text.replace(QLatin1Char(':'), QLatin1Char('-'));
}

bool HasFrameDt(const Attributes& attributes)
{
    return attributes.contains(Attr::frameDt);
}

double GetFrameDt(const Attributes& attributes)
{
    return GetTimeValue(attributes, Attr::frameDt);
}

void SetFrameDt(Attributes& attributes, double dt)
{
    // Sixteen digits write 0.1 as "0.1"; seventeen would give "0.10000000000000001".
    // QString::number ignores the process locale, so the decimal point stays a point.
    attributes.setAV(Attr::frameDt, AttributeValue(QString::number(dt, 'g', 16) + QLatin1Char(' ') +
                                                   Hn::Unicode::micro + QLatin1Char('s')));
}

bool isDifferential(const Attributes& attributes)
{
    return attributes.contains(correlationMode) && attributes.attributeValue(correlationMode).value<int>() == 2;
}

template <>
double GetFrameDtFromDataObject<VectorField>(const VectorField& field)
{
    // A stored value wins over the scales, even when its text holds no number and reads as 0.
    if (HasFrameDt(field.GetAttributes()))
        return GetTimeValue(field.GetAttributes(), "FrameDt");
    // Makes "[m/s]", "(m/s)" and "m / s" all compare equal to "m/s".
    const auto bareUnit = [](QString unit) {
        for (const QChar c : {u' ', u']', u'[', u')', u'('})
            unit.remove(c);
        return unit;
    };
    // NaN is unequal to itself, so callers have to test for it with std::isnan, as HasFrameDt()
    // does.
    constexpr double notFound = std::numeric_limits<double>::quiet_NaN();
    const QString velocityUnit = bareUnit(field.GetScaleI().getUnit());
    const QString lengthUnit = bareUnit(field.GetScaleX().getUnit());
    const bool velocity = velocityUnit == QLatin1String("m/s");
    if (!velocity && velocityUnit != QLatin1String("m/s^2"))
        return notFound;
    const double factor = field.GetScaleI().getFactor();
    // Dividing by a zero factor could give infinity, which is not NaN and would pass for a found
    // value.
    if (factor == 0.0)
        return notFound;
    const RTE::LengthUnits lengths;
    if (!lengths.CanScale(lengthUnit, RTE::LengthUnits::Meter))
        return notFound;
    const double metresPerPixel =
        lengths.GetScale(lengthUnit, RTE::LengthUnits::Meter).getScaled(field.GetScaleX().getFactor());
    const double divisor = velocity ? factor : std::sqrt(factor);
    // For a velocity factor of 2 m/s and 0.01 mm per pixel this is 0.00001 / 2 = 0.000005 s, thus
    // 5 microseconds. The absolute value drops the sign that a negative scale factor brings in.
    return std::abs(metresPerPixel / divisor) * 1000000.0;
}

bool HasFrameDt(const VectorField& field)
{
    // Can be true without a "FrameDt" attribute, when the scales alone give a value; the overload
    // for attributes looks only at the attribute.
    return !std::isnan(GetFrameDtFromDataObject(field));
}

bool isDifferential(const VectorField& field)
{
    return isDifferential(field.GetAttributes());
}

std::optional<double> getValidFrameDtIfDifferentialMode(const Attributes& attributes)
{
    if (!isDifferential(attributes))
        return std::nullopt;
    try
    {
        // Throws when "FrameDt" is absent, which the handler below turns into an empty result.
        // Text without a leading number reads as 0 and is turned away by the test that follows.
        const double dt = GetFrameDt(attributes);
        if (dt != 0.0 && !std::isnan(dt))
            return dt;
    }
    catch (...)
    {
    }
    return std::nullopt;
}

bool isDifferential(const VectorVolume& volume)
{
    return isDifferential(volume.GetAttributes());
}

std::optional<double> getValidFrameDtIfDifferentialMode(const VectorVolume& volume)
{
    return getValidFrameDtIfDifferentialMode(volume.GetAttributes());
}

namespace
{
//! No two of the `count` stores share a camera number (-1 without one).
template <typename StoreAt>
bool noCameraNumberTwice(std::size_t count, StoreAt storeAt)
{
    // insert() reports false for a number already seen, so {1, 2, 1} fails at the third store. Two
    // stores without a camera number both count as -1 and fail as well; no stores at all give
    // true.
    std::unordered_set<int> seen;
    for (std::size_t i = 0; i < count; ++i)
        if (!seen.insert(GetCameraNumber(storeAt(i), -1)).second)
            return false;
    return true;
}
} // namespace

bool isSingleExposure(const std::vector<AttributesContainer>& frames)
{
    // The written-out return type keeps this a reference; a deduced one would copy the whole
    // attribute store for each frame.
    return noCameraNumberTwice(frames.size(), [&](std::size_t i) -> const Attributes& { return frames[i]; });
}

bool isSingleExposure(const GlobalAndFrameAttributes& attributes)
{
    return isSingleExposure(attributes.frameAttributes);
}

bool isSingleExposure(const ImageBufferVariant& buffer)
{
    return noCameraNumberTwice(buffer.getFrameCount(), [&](std::size_t i) -> const Attributes& {
        return buffer.getFrame(static_cast<unsigned int>(i)).GetAttributes();
    });
}

std::vector<double> GetAllAbsoluteTimes(const ImageBufferVariant& buffer)
{
    // The set both sorts and drops exactly equal times. A plane without acquisition or series time
    // makes GetAbsoluteTime() throw, so no partial list is returned.
    std::set<double> times;
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
    {
        const ImageVolumeVariant& frame = buffer.getFrame(i);
        for (unsigned int z = 0; z < frame.GetDepth(); ++z)
            times.insert(GetAbsoluteTime(frame.getPlane(z).GetAttributes()));
    }
    return std::vector<double>(times.begin(), times.end());
}
// Swapping the images only flips the sign when each has a single exposure. In the example with
// 1970, the swapped call gives -2000 + (0 - 70) = -2070.
double GetImageDtInMicroSeconds(const ImageVariant& first, const ImageVariant& second)
{
    return GetDtFromAttributesInMicroSeconds(first.GetAttributes(), second.GetAttributes());
}
} // namespace DataObjects
