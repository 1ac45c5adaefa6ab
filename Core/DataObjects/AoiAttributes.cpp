/*
 * Reads and writes the area of interest kept as one list attribute, and answers related questions
 * about image correction and window size. Writers end in the AoiInfo overload of SetAOIused, which
 * decides whether anything is stored and in which element type. Readers go through GetAOIusedList,
 * which accepts several stored forms and turns them into doubles, with a default when none fits.
 * Because the default is expressed by absence, a reader cannot tell a removed attribute from a
 * whole-frame area.
 */
#include "Core/DataObjects/AoiAttributes.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Attr.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <climits>

namespace DataObjects
{
const std::string AOI_USED_ATTRIBUTE_NAME = "AOIused";
const std::string FRAMEPROCESSING = "FrameProcessing";

namespace
{
const double minimumFactor = 1.0 / 1024.0;
const std::string correctionMode = "CorrectionMode";
const std::string interrogationWindowSize = "InterrogationWindowSize";

//! A factor below 2^-10 raised to it; NaN stays.
double limitedFactor(double factor)
{
    // The comparison is false for NaN, which is why NaN passes through; 0 and negative factors
    // become 1/1024.
    return factor < minimumFactor ? minimumFactor : factor;
}

bool isWholeInt(double value)
{
    // The range tests come first because converting a double outside the int range is undefined;
    // NaN fails them too. So 3.0 passes, while 2.5 and 3e9 do not.
    return value >= double(INT_MIN) && value <= double(INT_MAX) && double(int(value)) == value;
}

std::vector<double> defaultList()
{
    return {0.0, 0.0, 1.0, 1.0};
}
} // namespace

void SetAOIused(Attributes& attributes, const AoiInfo& aoi)
{
    // Removing first means that both early returns below leave no stale area behind.
    attributes.remove(AOI_USED_ATTRIBUTE_NAME);
    if (IsImageCorrected(attributes))
        return;
    const double values[] = {aoi.position.x, aoi.position.y, aoi.factorX, aoi.factorY};
    if (values[0] == 0.0 && values[1] == 0.0 && values[2] == 1.0 && values[3] == 1.0)
        return;
    // One fractional value turns the whole list into doubles: (16, 32, 2, 2) is stored as ints,
    // (16, 32, 0.5, 2) as doubles.
    if (std::all_of(std::begin(values), std::end(values), isWholeInt))
        attributes.setAV(AOI_USED_ATTRIBUTE_NAME, AttributeValue(std::vector<int>{int(values[0]), int(values[1]),
                                                                                  int(values[2]), int(values[3])}));
    else
        attributes.setAV(AOI_USED_ATTRIBUTE_NAME,
                         AttributeValue(std::vector<double>(std::begin(values), std::end(values))));
}

template <typename T>
void SetAOIused(Attributes& attributes, const std::vector<T>& list)
{
    if (list.size() < 4)
    {
        attributes.remove(AOI_USED_ATTRIBUTE_NAME);
        return;
    }
    // Limiting happens before the choice of element type, so the int list {16, 32, 2, 0} gets a
    // second factor of 1/1024 and is stored as doubles.
    AoiInfo aoi;
    aoi.position = Math::Point2T<double>(double(list[0]), double(list[1]));
    aoi.factorX = limitedFactor(double(list[2]));
    aoi.factorY = limitedFactor(double(list[3]));
    SetAOIused(attributes, aoi);
}

template <typename T>
std::vector<double> GetListT(AttributeValue& value)
{
    const std::vector<T> list = value.value<std::vector<T>>();
    return std::vector<double>(list.begin(), list.end());
}

std::vector<double> GetAOIusedList(const Attributes& attributes)
{
    if (!attributes.contains(AOI_USED_ATTRIBUTE_NAME))
        return defaultList();
    AttributeValue value = attributes.attributeValue(AOI_USED_ATTRIBUTE_NAME);
    std::vector<double> result;
    // Each accepted element type is tested on its own, and a list shorter than four falls through
    // to the default. Elements after the fourth stay in the result.
    if (value.Count() >= 4 && value.IsList<unsigned short>())
        result = GetListT<unsigned short>(value);
    else if (value.Count() >= 4 && value.IsList<int>())
        result = GetListT<int>(value);
    else if (value.Count() >= 4 && value.IsList<float>())
        result = GetListT<float>(value);
    else if (value.Count() >= 4 && value.IsList<double>())
        result = value.value<std::vector<double>>();
    else if (value.GetType() == AttributeValue::String)
    {
        // Empty lines are kept so that each number stays at its index. A line that is not a number
        // reads as 0, which for a factor is then raised to 1/1024.
        const QStringList lines = value.value<QString>().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        if (lines.size() >= 4)
            for (int i = 0; i < 4; ++i)
                result.push_back(lines[i].toDouble());
    }
    if (result.size() < 4)
        return defaultList();
    result[2] = limitedFactor(result[2]);
    result[3] = limitedFactor(result[3]);
    return result;
}

bool hasAOIused(const Attributes& attributes)
{
    return attributes.contains(AOI_USED_ATTRIBUTE_NAME);
}

AoiInfo GetAOIused(const Attributes& attributes)
{
    const std::vector<double> list = GetAOIusedList(attributes);
    AoiInfo aoi;
    aoi.position = Math::Point2T<double>(list[0], list[1]);
    aoi.factorX = limitedFactor(list[2]);
    aoi.factorY = limitedFactor(list[3]);
    return aoi;
}

void GetAOIused(const Attributes& attributes, Math::Point2T<double>& position, double& factorX, double& factorY)
{
    // The list has at least four elements whatever is stored, so these indexes need no check.
    const std::vector<double> list = GetAOIusedList(attributes);
    position = Math::Point2T<double>(list[0], list[1]);
    factorX = list[2];
    factorY = list[3];
}

bool IsImageCorrected(const Attributes& attributes)
{
    // The mask tests a single bit: 5 (binary 101) counts as corrected, 3 (binary 011) does not.
    // When it is clear, the correction mode text still decides.
    if (attributes.contains(FRAMEPROCESSING) && (attributes.attributeValue(FRAMEPROCESSING).value<int>() & 4) != 0)
        return true;
    return attributes.contains(correctionMode) && attributes.attributeValue(correctionMode).value<std::string>() == "1";
}

void ScaleAOIusedByFactor(Attributes& attributes, double scaleX, double scaleY)
{
    // Without a stored area this starts from factors of 1, so scaling by 2 and 2 stores {0, 0, 2,
    // 2}. The write removes the attribute if the product is the default area or the image is
    // corrected. A product below 1/1024 is stored as it is and raised on reading.
    AoiInfo aoi = GetAOIused(attributes);
    aoi.factorX *= scaleX;
    aoi.factorY *= scaleY;
    SetAOIused(attributes, aoi);
}

int getInterrogationWindowSize(const Attributes& frameAttributes, const Attributes& globalAttributes)
{
    // Presence decides, not the value: a frame entry of 0 still hides the global one.
    for (const Attributes* attributes : {&frameAttributes, &globalAttributes})
        if (attributes->contains(interrogationWindowSize))
            return attributes->attributeValue(interrogationWindowSize).value<int>();
    return 0;
}

int getInterrogationWindowSize(const VectorField& field)
{
    // The empty container stands for the missing global attributes, so only the field's own entry
    // counts.
    return getInterrogationWindowSize(field.GetAttributes(), AttributesContainer());
}

int getInterrogationWindowSize(const VectorBuffer& buffer, unsigned int frameIndex)
{
    return getInterrogationWindowSize(buffer.getFrame(frameIndex).GetAttributes(), buffer.GetGlobalAttributes());
}

// The template bodies live in this source file, so other files can link only against the element
// types instantiated here. A new type needs a line here and its extern counterpart in the header.
template void SetAOIused<double>(Attributes&, const std::vector<double>&);
template void SetAOIused<float>(Attributes&, const std::vector<float>&);
template void SetAOIused<int>(Attributes&, const std::vector<int>&);
template std::vector<double> GetListT<int>(AttributeValue&);
template std::vector<double> GetListT<float>(AttributeValue&);
template std::vector<double> GetListT<unsigned short>(AttributeValue&);
} // namespace DataObjects
