/*
 * Finds the position at which data were recorded, a phase or else a series time, and the engine
 * cycle numbers. The position comes either from an attribute store or from frame 0 of a buffer,
 * and both lookups try the phase first. They part on text without a leading number: the store
 * lookup turns the failure into NaN, while the buffer lookup lets the exception reach the caller.
 */
#include "Core/DataObjects/AdcAttributeFromBuffer.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/NumberText.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Attr.h"
#include "Core/Common/UnitFamilies.h"

#include "Utils/StringConversion.h"

#include <limits>

namespace DataObjects
{
namespace
{
std::optional<int> intAttribute(const AttributesContainer& attributes, const std::string& name)
{
    // Testing for presence first keeps a missing attribute (empty optional) distinct from a stored
    // 0.
    if (!attributes.contains(name))
        return std::nullopt;
    return attributes.attributeValue(name).value<int>();
}
} // namespace

AdcAttribute GetAdcAttribute(const AttributesContainer& attributes)
{
    AdcAttribute result;
    const std::string& phase = Attr::acqPhase;
    const std::string& series = Attr::acqTimeSeries;
    try
    {
        // A phase of "unknown" counts as absent, so the series time gets its turn; with neither,
        // the result stays 0.0 and "None".
        if (attributes.contains(phase) && attributes.attributeValue(phase).value<std::string>() != "unknown")
        {
            // The unit is set before the number is parsed, so a failed parse still reports its
            // unit beside the NaN.
            result.unit = RTE::AngleUnits::Degree + QStringLiteral("CA");
            result.value = Detail::leadingNumberOrThrow(attributes.attributeValue(phase).value<std::string>());
        }
        else if (attributes.contains(series))
        {
            result.unit = RTE::TimeUnits::Microsecond;
            result.value = Detail::leadingNumberOrThrow(attributes.attributeValue(series).value<std::string>());
        }
    }
    catch (...)
    {
        result.value = std::numeric_limits<double>::quiet_NaN();
    }
    return result;
}

AdcAttribute GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer> buffer)
{
    AdcAttribute result;
    // This must precede GetFrame(0): a null buffer or one without frames yields the default
    // result.
    if (!buffer || buffer->GetFrameCount() == 0)
        return result;
    const BufferApi::I_Frame* frame = buffer->GetFrame(0);
    const BufferApi::I_AttributeBase* attribute = frame->GetAttribute(Attr::acqPhase);
    if (attribute != nullptr)
    {
        result.unit = RTE::AngleUnits::Degree;
    }
    else
    {
        attribute = frame->GetAttribute(Attr::acqTimeSeries);
        if (attribute == nullptr)
            return result;
        result.unit = RTE::TimeUnits::Microsecond;
    }
    if (const auto* text = dynamic_cast<const BufferApi::I_Attribute<QString>*>(attribute))
        result.value = Detail::leadingNumberOrThrow(Hn::toStdString(text->GetValue()));
    return result;
}

std::optional<int> GetCycleAttribute(const AttributesContainer& attributes)
{
    return intAttribute(attributes, Attr::acqCycle);
}

std::optional<int> GetCycleLengthAttribute(const AttributesContainer& attributes)
{
    return intAttribute(attributes, Attr::acqCycleLength);
}
} // namespace DataObjects
