/*
 * Reads and updates the frame attributes that record processing state, real frame size and camera
 * sensor size. Several updates are guarded and throw when an attribute is missing or already
 * changed, so order matters: FrameProcessing must be present before its bits are set. The size
 * getters instead return a fallback or an empty optional; given an image, they fall back to its
 * own dimensions, and given a volume, to those of its first plane.
 */
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"

#include <QLocale>

#include <algorithm>

namespace DataObjects
{
const std::string FRAMEROTATION_ATTRIBUTE_NAME = "FrameRotation";
const std::string REAL_FRAME_SIZE_ATTRIBUTE_NAME = "RealFrameSize";
const std::string CAMERA_SIZE_X_ATTRIBUTE_NAME = "CameraMaxNx";
const std::string CAMERA_SIZE_Y_ATTRIBUTE_NAME = "CameraMaxNy";

namespace
{
// The names are spelled here once more so that functions called while other libraries'
// constants are still being made find them.
const std::string frameProcessingName = "FrameProcessing";
const std::string transformedName = "Acq.AttributesTransformed";
const std::string rgbFrameName = "RGBFrame";
const std::string aoiUsedName = "AOIused";

// Flags and codes are stored as text; the functions below read them back through a numeric
// conversion.
void setText(Attributes& attributes, const std::string& name, const QString& text)
{
    attributes.setAV(name, AttributeValue(text));
}
} // namespace

// A missing marker counts as transformed, so only a marker that reads as 0 gives false.
bool attributesTransformed(const Attributes& attributes)
{
    if (!attributes.contains(transformedName))
        return true;
    return attributes.attributeValue(transformedName).value<int>() != 0;
}

// Moves the marker from 0 to 1 once. A second call throws, and so does a missing marker, although
// attributesTransformed reports true for it.
void markAsTransformed(Attributes& attributes)
{
    if (!attributes.contains(transformedName))
        RTE_THROW(RTE::LogicError, QStringLiteral("Attribute Acq.AttributesTransformed is not set"));
    if (attributes.attributeValue(transformedName).value<int>() != 0)
        RTE_THROW(RTE::LogicError, QStringLiteral("Attribute Acq.AttributesTransformed is not zero"));
    setText(attributes, transformedName, QStringLiteral("1"));
}

// An existing value is kept, so bits already recorded survive a repeated call.
void addFrameProcessing(Attributes& attributes)
{
    if (!attributes.contains(frameProcessingName))
        setText(attributes, frameProcessingName, QStringLiteral("0"));
}

void updateFrameProcessing(Attributes& attributes, unsigned int bit)
{
    if (!attributes.contains(frameProcessingName))
        RTE_THROW(RTE::LogicError, QStringLiteral("Attribute FrameProcessing does not exist"));
    // Shifting a 32-bit value by 32 or more is undefined, so the range is checked before the
    // shift.
    if (bit >= 32)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Cannot set bit #%1 for attribute FrameProcessing").arg(bit));
    // Bits are only ever added: value 5 with bit 1 becomes 7, and setting the same bit again
    // changes nothing.
    const unsigned int value = attributes.attributeValue(frameProcessingName).value<unsigned int>() | (1u << bit);
    setText(attributes, frameProcessingName, QString::number(value));
}

// The code can leave 0 only once. Repeating the current code is harmless, but any other code after
// that throws, including 0. A missing attribute is first created as 0 and stays so when the code
// is 0.
void setFrameRotation(Attributes& attributes, int code)
{
    if (!attributes.contains(FRAMEROTATION_ATTRIBUTE_NAME))
        setText(attributes, FRAMEROTATION_ATTRIBUTE_NAME, QStringLiteral("0"));
    const int current = attributes.attributeValue(FRAMEROTATION_ATTRIBUTE_NAME).value<int>();
    if (current == code)
        return;
    if (current != 0)
        RTE_THROW(RTE::LogicError, QStringLiteral("Attribute FrameRotation is already updated"));
    setText(attributes, FRAMEROTATION_ATTRIBUTE_NAME, QString::number(code));
}

// Replaces the colour format code by its partner in the map. A format without an entry throws, so
// one that should stay unchanged must be mapped to itself.
void setRgbFrame(Attributes& attributes, const std::map<RTE::ColorFormat, RTE::ColorFormat>& map)
{
    if (!attributes.contains(rgbFrameName))
        RTE_THROW(RTE::LogicError, QStringLiteral("Frame attribute RGBFrame does not exist"));
    const RTE::ColorFormat code = RTE::toColorFormat(attributes.attributeValue(rgbFrameName).value<int>());
    const auto entry = map.find(code);
    if (entry == map.end())
        RTE_THROW(RTE::LogicError, QStringLiteral("Cannot adjust frame attribute RGBFrame"));
    setText(attributes, rgbFrameName, QString::number(static_cast<unsigned int>(entry->second)));
}

// Turns {640, 480} into {480, 640}; a second call restores the first order.
void swapXAndYInRealFrameSize(Attributes& attributes)
{
    if (!attributes.contains(REAL_FRAME_SIZE_ATTRIBUTE_NAME))
        RTE_THROW(RTE::LogicError, QStringLiteral("Attribute RealFrameSize does not exist"));
    const std::vector<int> list = attributes.attributeValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME).value<std::vector<int>>();
    if (list.size() != 2)
        RTE_THROW(RTE::LogicError, QStringLiteral("Found invalid frame attribute RealFrameSize"));
    attributes.setValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME, std::vector<int>{list[1], list[0]});
}

// Accepts a list of exactly two entries, stricter than IsValidRealFrameSizeAttribute, which lets
// longer lists pass.
std::optional<QSize> getRealFrameSize(const Attributes& attributes)
{
    if (!attributes.contains(REAL_FRAME_SIZE_ATTRIBUTE_NAME))
        return std::nullopt;
    const std::vector<int> list = attributes.attributeValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME).value<std::vector<int>>();
    if (list.size() != 2)
        return std::nullopt;
    return QSize(list[0], list[1]);
}

void setRealFrameSize(Attributes& attributes, const QSize& size)
{
    attributes.setValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME, std::vector<int>{size.width(), size.height()});
}

void setRealFrameSize(Attributes& attributes, const Math::Size2T<unsigned int>& size)
{
    // The list is stored as int, the element type that the readers ask for.
    attributes.setValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME,
                        std::vector<int>{static_cast<int>(size.width), static_cast<int>(size.height)});
}

std::optional<std::vector<int>> aoiUsed(const Attributes& attributes)
{
    if (!attributes.contains(aoiUsedName))
        return std::nullopt;
    std::vector<int> list = attributes.attributeValue(aoiUsedName).value<std::vector<int>>();
    if (list.size() != 4)
        return std::nullopt;
    return list;
}

void setAoiUsed(Attributes& attributes, const std::vector<int>& value)
{
    // aoiUsed returns nothing for a list of any other length.
    RTE_PRECONDITION(value.size() == 4);
    attributes.setValue(aoiUsedName, value);
}

// Entries after the second are tolerated here and ignored by GetRealFrameSize.
bool IsValidRealFrameSizeAttribute(const Attribute& attribute)
{
    return attribute.name == REAL_FRAME_SIZE_ATTRIBUTE_NAME && attribute.value.IsList<int>() &&
           attribute.value.Count() >= 2;
}

bool ContainsValidRealFrameSizeAttribute(const Attributes& attributes)
{
    // Presence is tested first, so the attribute is fetched only when it exists.
    return attributes.contains(REAL_FRAME_SIZE_ATTRIBUTE_NAME) &&
           IsValidRealFrameSizeAttribute(attributes.attribute(REAL_FRAME_SIZE_ATTRIBUTE_NAME));
}

// Checks presence only; GetFullSensorSize may still use its fallback for a value it cannot read.
bool ContainsValidSensorSizeAttributes(const Attributes& attributes)
{
    return attributes.contains(CAMERA_SIZE_X_ATTRIBUTE_NAME) && attributes.contains(CAMERA_SIZE_Y_ATTRIBUTE_NAME);
}

Math::Size2T<unsigned int> GetRealFrameSize(const Attribute& attribute, const Math::Size2T<unsigned int>& fallback)
{
    if (!IsValidRealFrameSizeAttribute(attribute))
        return fallback;
    const std::vector<int> list = attribute.value.value<std::vector<int>>();
    return Math::Size2T<unsigned int>(static_cast<unsigned int>(list[0]), static_cast<unsigned int>(list[1]));
}

Math::Size2T<unsigned int> GetRealFrameSize(const Attributes& attributes, const Math::Size2T<unsigned int>& fallback)
{
    if (!attributes.contains(REAL_FRAME_SIZE_ATTRIBUTE_NAME))
        return fallback;
    return GetRealFrameSize(attributes.attribute(REAL_FRAME_SIZE_ATTRIBUTE_NAME), fallback);
}

// Each side is capped at the image's own: a 512 x 512 image with a recorded size of 1024 x 256
// gives 512 x 256.
Math::Size2T<unsigned int> GetRealFrameSize(const ImageVariant& image)
{
    const Math::Size2T<unsigned int> size(image.GetWidth(), image.GetHeight());
    const Math::Size2T<unsigned int> real = GetRealFrameSize(image.GetAttributes(), size);
    return Math::Size2T<unsigned int>(std::min(real.width, size.width), std::min(real.height, size.height));
}

Math::Size2T<unsigned int> GetRealFrameSize(const ImageVolumeVariant& volume)
{
    // The first plane stands for the volume, so an empty volume has to be answered before it is
    // fetched.
    if (volume.GetDepth() == 0)
        return Math::Size2T<unsigned int>(0, 0);
    return GetRealFrameSize(volume.getPlane(0));
}

namespace
{
// Reads one sensor side, or returns the fallback when the attribute has another name, is not a
// scalar or cannot be converted.
unsigned int sensorEntry(const Attribute& attribute, const std::string& name, unsigned int fallback)
{
    if (attribute.name != name || !attribute.value.IsScalar())
        return fallback;
    if (attribute.value.GetType() == AttributeValue::String)
    {
        // A text that is no number reads as 0 elsewhere; here it counts as unreadable.
        bool number = false;
        // The C locale keeps the test independent of the user's number format. Surrounding blanks
        // are allowed, so " 2048 " passes and "abc" gives the fallback.
        QLocale::c().toDouble(attribute.value.toString().trimmed(), &number);
        if (!number)
            return fallback;
    }
    try
    {
        return static_cast<unsigned int>(attribute.value.value<int>());
    }
    catch (...)
    {
        // A failed conversion counts as unreadable and does not reach the caller.
        return fallback;
    }
}

// The placeholder for a missing attribute has an empty name, which matches neither sensor name, so
// sensorEntry answers with the fallback.
Attribute attributeOrNull(const Attributes& attributes, const std::string& name)
{
    if (!attributes.contains(name))
        return Attribute(std::string(), AttributeValue());
    return attributes.attribute(name);
}
} // namespace

// The sides fall back separately: x of 2048, an unreadable y and a fallback of 512 x 512 give 2048
// x 512.
Math::Size2T<unsigned int> GetFullSensorSize(const Attribute& x, const Attribute& y,
                                             const Math::Size2T<unsigned int>& fallback)
{
    return Math::Size2T<unsigned int>(sensorEntry(x, CAMERA_SIZE_X_ATTRIBUTE_NAME, fallback.width),
                                      sensorEntry(y, CAMERA_SIZE_Y_ATTRIBUTE_NAME, fallback.height));
}

Math::Size2T<unsigned int> GetFullSensorSize(const Attributes& attributes, const Math::Size2T<unsigned int>& fallback)
{
    return GetFullSensorSize(attributeOrNull(attributes, CAMERA_SIZE_X_ATTRIBUTE_NAME),
                             attributeOrNull(attributes, CAMERA_SIZE_Y_ATTRIBUTE_NAME), fallback);
}

// Unlike GetRealFrameSize, the result is not capped, so it may be larger than the image.
Math::Size2T<unsigned int> GetFullSensorSize(const ImageVariant& image)
{
    return GetFullSensorSize(image.GetAttributes(), Math::Size2T<unsigned int>(image.GetWidth(), image.GetHeight()));
}

Math::Size2T<unsigned int> GetFullSensorSize(const ImageVolumeVariant& volume)
{
    // As with the real frame size, plane 0 supplies the attributes and the fallback, and a volume
    // without planes yields 0 x 0.
    if (volume.GetDepth() == 0)
        return Math::Size2T<unsigned int>(0, 0);
    const ImageVariant& plane = volume.getPlane(0);
    return GetFullSensorSize(plane.GetAttributes(), Math::Size2T<unsigned int>(plane.GetWidth(), plane.GetHeight()));
}
} // namespace DataObjects
