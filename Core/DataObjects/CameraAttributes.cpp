/*
 * Turns the text and number attributes stored with images, vector fields and frames into camera
 * numbers, labels, infrared selections and sensor values. Single numbers go through a regular
 * expression and then a strict conversion, while lists of numbers go through a separate scanner
 * with different rules for signs and letters. Frame lists and image buffers are wrapped in two
 * small adapters with the same interface, so one set of templates serves both. The overloads for
 * images, volumes and fields fetch the attribute store and pass it on. Nothing is cached: each
 * call reads the attributes again.
 */
#include "Core/DataObjects/CameraAttributes.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/NumberText.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Attr.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/xpressive/xpressive_dynamic.hpp>

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace DataObjects
{
namespace
{
using boost::xpressive::smatch;
using boost::xpressive::sregex;

// Matches the first run of digits together with all minus signs directly before it. Keeping every
// sign in the match lets matchedNumber tell "-2" from "--2"; with an optional single sign the
// search would quietly find "-2" inside "--2".
const sregex& cameraNumberPattern()
{
    // Compiled once, on the first call, and then shared by all callers.
    static const sregex pattern = sregex::compile("(-+)?(\\d+)");
    return pattern;
}

// As cameraNumberPattern, with an optional decimal point and further digits, so "6.45 x 6.45"
// yields "6.45" and "7" yields "7". The point is the only decimal separator it knows.
const sregex& pixelSizePattern()
{
    static const sregex pattern = sregex::compile("(-+)?(\\d+\\.?\\d*)");
    return pattern;
}

//! The first match of the pattern in the text; empty when there is none.
std::optional<std::string> firstMatch(const std::string& text, const sregex& pattern)
{
    smatch match;
    if (!boost::xpressive::regex_search(text, match, pattern))
        return std::nullopt;
    // Element 0 is the whole match, signs included; the separate groups are not used.
    return match[0].str();
}

//! A match read as a number in the C locale: a single leading minus sign is part of it,
//! two or more make it no number.
template <typename T>
std::optional<T> matchedNumber(std::string_view text)
{
    bool negative = false;
    if (text.starts_with('-'))
    {
        negative = true;
        text.remove_prefix(1);
        // std::from_chars accepts a minus sign itself, so without this test "--2" would be read as
        // -2 and then negated to 2.
        if (text.starts_with('-'))
            return std::nullopt;
    }
    using Magnitude = std::conditional_t<std::is_integral_v<T>, long long, T>;
    // Integers are read into long long so that the lowest int works: "-2147483648" has the
    // magnitude 2147483648, which does not fit an int until it is negated.
    Magnitude magnitude{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The conversion must succeed and use up the whole text; a number too large for the wide type
    // fails here.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const Magnitude value = negative ? -magnitude : magnitude;
    // The range test is for integers only. For floating-point types numeric_limits::min() is the
    // smallest positive normal value, so the same test would reject zero and every negative
    // number.
    if constexpr (std::is_integral_v<T>)
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
            return std::nullopt;
    return static_cast<T>(value);
}

std::optional<int> cameraNumberOf(const Attribute& attribute)
{
    // Only the first match counts: if it cannot be converted, later digits in the text are not
    // tried.
    const auto match = firstMatch(attribute.value.value<std::string>(), cameraNumberPattern());
    return match ? matchedNumber<int>(*match) : std::nullopt;
}

//! The numbers of a "CameraName" text by the list rule, appended when not yet seen.
void appendListNumbers(const std::string& text, std::unordered_set<int>& seen, std::vector<int>& numbers)
{
    // Scans part by part between colons. "1:2b3:4" gives 1, 2 and 4, because the letter ends the
    // second part before its 3. Any other character, a minus sign included, merely separates
    // digits, so "-1" gives 1 here although GetCameraNumber reads -1. The caller owns the seen set
    // and can pass it to several calls to keep numbers distinct across frames.
    std::size_t position = 0;
    // Position may equal the size, which stands for an empty last part; the step past the colon
    // then ends the loop.
    while (position <= text.size())
    {
        // When no colon is left, find returns npos, and the minimum makes the part run to the end
        // of the text.
        const std::size_t colon = std::min(text.find(':', position), text.size());
        std::size_t i = position;
        while (i < colon)
        {
            const char c = text[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                break;
            if (c < '0' || c > '9')
            {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < colon && text[end] >= '0' && text[end] <= '9')
                ++end;
            int number = 0;
            const auto [last, error] = std::from_chars(text.data() + i, text.data() + end, number);
            // A run of digits beyond int names no camera.
            if (error == std::errc() && seen.insert(number).second)
                numbers.push_back(number);
            // Continues behind the whole run, also when its number was a duplicate or too large,
            // so its tail is never read as another number.
            i = end;
        }
        position = colon + 1;
    }
}

std::optional<Attribute> attributeOf(const Attributes& attributes, const std::string& name)
{
    // Testing for presence first lets callers tell an absent attribute from one with an empty
    // value.
    if (!attributes.contains(name))
        return std::nullopt;
    return attributes.attribute(name);
}

//! The stores of a list of frames, by index.
struct ContainerFrames
{
    // Only a reference is held, so the adapter must not outlive the list it wraps.
    const std::vector<AttributesContainer>& frames;
    std::size_t size() const { return frames.size(); }
    const Attributes& operator[](std::size_t i) const { return frames[i]; }
};

//! The stores of an image buffer's frames (each shared by the planes of its volume).
struct BufferFrames
{
    const ImageBufferVariant& buffer;
    std::size_t size() const { return buffer.getFrameCount(); }
    const Attributes& operator[](std::size_t i) const
    {
        return buffer.getFrame(static_cast<unsigned int>(i)).GetAttributes();
    }
};

// The indices come out in ascending order. Since isIR and isNotIR are exact opposites, a frame
// appears in exactly one of the two selections.
template <typename Frames, typename Select>
std::vector<unsigned int> frameIndices(const Frames& frames, Select select)
{
    std::vector<unsigned int> indices;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (select(frames[i]))
            indices.push_back(static_cast<unsigned int>(i));
    return indices;
}

// Runs in step with frameIndices: with the same selector, entry k here belongs to the frame at
// entry k there. That is why a frame without a number still adds -1 instead of being skipped.
template <typename Frames, typename Select>
std::vector<int> frameCameraNumbers(const Frames& frames, Select select)
{
    std::vector<int> numbers;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (select(frames[i]))
            numbers.push_back(GetCameraNumber(frames[i], -1));
    return numbers;
}

// Each frame gets an entry, so the map has as many entries as there are frames.
template <typename Frames>
std::map<unsigned int, int> frameIndexToCamera(const Frames& frames)
{
    std::map<unsigned int, int> mapping;
    for (std::size_t i = 0; i < frames.size(); ++i)
        mapping.emplace(static_cast<unsigned int>(i), GetCameraNumber(frames[i], -1));
    return mapping;
}

bool isIR(const Attributes& attributes)
{
    return hasIRAttribute(attributes);
}

bool isNotIR(const Attributes& attributes)
{
    return !hasIRAttribute(attributes);
}

//! The value as a number; the default when absent, not convertible or a text that is no number.
double numberOr(const Attributes& attributes, const std::string& name, double defaultValue)
{
    try
    {
        // The lookup and the conversions stay inside the try block, so an exception from any of
        // them ends in the default and does not reach the caller.
        if (!attributes.contains(name))
            return defaultValue;
        const AttributeValue value = attributes.attributeValue(name);
        // Only texts take this extra check; values of other types go straight to the conversion to
        // double.
        if (value.GetType() == AttributeValue::String && !Detail::wholeNumber(value.value<std::string>()))
            return defaultValue;
        return value.value<double>();
    }
    catch (...)
    {
        return defaultValue;
    }
}
} // namespace

bool CouldBeValidCameraNumber(const Attribute& attribute)
{
    return cameraNumberOf(attribute).has_value();
}

// Tells a missing or unreadable number from a real one, which GetCameraNumber cannot do when its
// default is also a possible camera number.
bool ContainsValidCameraNumber(const Attributes& attributes)
{
    const auto name = attributeOf(attributes, Attr::cameraName);
    return name && CouldBeValidCameraNumber(*name);
}

int GetCameraNumber(const Attribute& attribute, int defaultValue)
{
    return cameraNumberOf(attribute).value_or(defaultValue);
}

int GetCameraNumber(const Attributes& attributes, int defaultValue)
{
    const auto name = attributeOf(attributes, Attr::cameraName);
    return name ? GetCameraNumber(*name, defaultValue) : defaultValue;
}

std::vector<int> GetCameraNumbers(const Attributes& attributes)
{
    std::unordered_set<int> seen;
    std::vector<int> numbers;
    if (const auto name = attributeOf(attributes, Attr::cameraName))
        appendListNumbers(name->value.value<std::string>(), seen, numbers);
    return numbers;
}

std::vector<int> GetCameraNumbers(const std::vector<AttributesContainer>& frames)
{
    std::unordered_set<int> seen;
    std::vector<int> numbers;
    // One seen set spans all frames: names "1:2" and "2:3" give 1, 2, 3.
    for (const AttributesContainer& frame : frames)
        if (const auto name = attributeOf(frame, Attr::cameraName))
            appendListNumbers(name->value.value<std::string>(), seen, numbers);
    return numbers;
}

std::vector<int> GetCameraNumbers(const VectorBuffer& buffer)
{
    std::unordered_set<int> seen;
    std::vector<int> numbers;
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        if (const auto name = attributeOf(buffer.getFrame(i).GetAttributes(), Attr::cameraName))
            appendListNumbers(name->value.value<std::string>(), seen, numbers);
    return numbers;
}

std::string GetCameraLabel(const Attributes& attributes)
{
    if (const auto label = attributeOf(attributes, Attr::cameraLabel))
        return label->value.value<std::string>();
    // For a name that lists several cameras, such as "1:2", the text uses the first number only.
    return "Camera " + std::to_string(GetCameraNumber(attributes, -1));
}

std::vector<CameraLabelAndNumber> GetCameraLabelsAndNumber(const std::vector<AttributesContainer>& frames)
{
    std::vector<CameraLabelAndNumber> records;
    records.reserve(frames.size());
    // Shared by all frames, while the number list below starts empty for each, so a frame adds
    // records only for numbers that no earlier frame had. With names "1:2" and "2:3" the first
    // frame yields records for 1 and 2, the second only for 3.
    std::unordered_set<int> seen;
    for (const AttributesContainer& frame : frames)
    {
        std::vector<int> numbers;
        if (const auto name = attributeOf(frame, Attr::cameraName))
            appendListNumbers(name->value.value<std::string>(), seen, numbers);
        for (const int number : numbers)
            records.push_back({GetCameraLabel(frame), number});
    }
    return records;
}

bool hasIRAttribute(const Attributes& attributes)
{
    const auto spectrum = attributeOf(attributes, Attr::cameraSpectrum);
    if (!spectrum)
        return false;
    const QString text = QString::fromLatin1(spectrum->value.value<std::string>().c_str());
    // Whole parts are compared, with case and blanks counting: "VIS,IR" matches, while "NIR" and
    // "VIS, IR" do not.
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts).contains(QStringLiteral("IR"));
}

std::vector<unsigned int> indicesOfIRFrames(const std::vector<AttributesContainer>& frames)
{
    return frameIndices(ContainerFrames{frames}, isIR);
}

std::vector<unsigned int> indicesOfNonIRFrames(const std::vector<AttributesContainer>& frames)
{
    return frameIndices(ContainerFrames{frames}, isNotIR);
}

std::vector<int> getIRCameraNumbers(const std::vector<AttributesContainer>& frames)
{
    return frameCameraNumbers(ContainerFrames{frames}, isIR);
}

std::vector<int> getNonIRCameraNumbers(const std::vector<AttributesContainer>& frames)
{
    return frameCameraNumbers(ContainerFrames{frames}, isNotIR);
}

std::map<unsigned int, int> createFrameIndexToCameraMapping(const std::vector<AttributesContainer>& frames)
{
    return frameIndexToCamera(ContainerFrames{frames});
}

double GetCameraPixelSizeInMm(const Attribute& attribute, double defaultValue)
{
    const auto match = firstMatch(attribute.value.value<std::string>(), pixelSizePattern());
    // A text without digits gives the default, whereas digits that were found but cannot be
    // converted, as in "--6.45", throw below. Callers that pass a default must still expect that
    // exception.
    if (!match)
        return defaultValue;
    const std::optional<double> micrometres = matchedNumber<double>(*match);
    if (!micrometres)
        throw boost::bad_lexical_cast(typeid(std::string), typeid(double));
    // Micrometres to millimetres: 6.45 becomes 0.00645.
    return *micrometres / 1000.0;
}

double GetCameraPixelSizeInMm(const Attributes& attributes, double defaultValue)
{
    const auto size = attributeOf(attributes, Attr::cameraPixelSize);
    return size ? GetCameraPixelSizeInMm(*size, defaultValue) : defaultValue;
}

double getConversionFactor(const Attributes& attributes, double defaultValue)
{
    return numberOr(attributes, Attr::cameraConversionFactor, defaultValue);
}

double getReadOutNoise(const Attributes& attributes, double defaultValue)
{
    return numberOr(attributes, Attr::cameraNoise, defaultValue);
}
// The same on an image's store.
int GetCameraNumber(const ImageVariant& image, int defaultValue)
{
    return GetCameraNumber(image.GetAttributes(), defaultValue);
}

std::string GetCameraLabel(const ImageVariant& image)
{
    return GetCameraLabel(image.GetAttributes());
}

double GetCameraPixelSizeInMm(const ImageVariant& image, double defaultValue)
{
    return GetCameraPixelSizeInMm(image.GetAttributes(), defaultValue);
}

double getConversionFactor(const ImageVariant& image, double defaultValue)
{
    return getConversionFactor(image.GetAttributes(), defaultValue);
}

double getReadOutNoise(const ImageVariant& image, double defaultValue)
{
    return getReadOutNoise(image.GetAttributes(), defaultValue);
}

// The same on a volume's store, shared by its planes.
int GetCameraNumber(const ImageVolumeVariant& volume, int defaultValue)
{
    return GetCameraNumber(volume.GetAttributes(), defaultValue);
}

int GetCameraNumber(const VectorField& field, int defaultValue)
{
    return GetCameraNumber(field.GetAttributes(), defaultValue);
}

int GetCameraNumber(const VectorVolume& volume, int defaultValue)
{
    return GetCameraNumber(volume.GetAttributes(), defaultValue);
}

std::string GetCameraLabel(const ImageVolumeVariant& volume)
{
    return GetCameraLabel(volume.GetAttributes());
}

// Image buffers: frame i is the store of the volume getFrame(i).
std::vector<int> GetCameraNumbers(const ImageBufferVariant& buffer)
{
    // The marker for "no number" is the largest int and not -1, because "Camera-1" really yields
    // -1 and has to stay in the result.
    constexpr int none = std::numeric_limits<int>::max();
    std::unordered_set<int> seen;
    std::vector<int> numbers;
    const BufferFrames frames{buffer};
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        // Reads the single number of each frame, not the colon list, so a frame named "1:2"
        // contributes only 1.
        const int number = GetCameraNumber(frames[i], none);
        if (number != none && seen.insert(number).second)
            numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::string> GetCameraLabels(const ImageBufferVariant& buffer)
{
    std::vector<std::string> labels;
    const BufferFrames frames{buffer};
    labels.reserve(frames.size());
    // No frame is skipped, so the position in the result equals the frame index.
    for (std::size_t i = 0; i < frames.size(); ++i)
        labels.push_back(GetCameraLabel(frames[i]));
    return labels;
}

bool isSecondExposure(const ImageBufferVariant& buffer, unsigned int frameIndex)
{
    const BufferFrames frames{buffer};
    // Frame 0 has no predecessor. The bound must be tested before the frame is accessed below.
    if (frameIndex >= frames.size() || frameIndex == 0)
        return false;
    const int number = GetCameraNumber(frames[frameIndex], -1);
    // Here -1 means "no number", so frames without one never count as repeats of each other; a
    // frame whose name really gives -1 is treated the same way.
    if (number == -1)
        return false;
    // Looks at all earlier frames, not just the previous one: for cameras 1, 2, 1, 2 the frames 2
    // and 3 give true.
    for (unsigned int i = 0; i < frameIndex; ++i)
        if (GetCameraNumber(frames[i], -1) == number)
            return true;
    return false;
}

std::vector<unsigned int> indicesOfIRFrames(const ImageBufferVariant& buffer)
{
    // The indices are those of getFrame, so a volume counts as one frame however many planes it
    // has.
    return frameIndices(BufferFrames{buffer}, isIR);
}

std::vector<unsigned int> indicesOfNonIRFrames(const ImageBufferVariant& buffer)
{
    return frameIndices(BufferFrames{buffer}, isNotIR);
}

std::vector<int> getNonIRCameraNumbers(const ImageBufferVariant& buffer)
{
    return frameCameraNumbers(BufferFrames{buffer}, isNotIR);
}

std::map<unsigned int, int> createFrameIndexToCameraMapping(const ImageBufferVariant& buffer)
{
    return frameIndexToCamera(BufferFrames{buffer});
}
} // namespace DataObjects
