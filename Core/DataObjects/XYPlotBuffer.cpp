/*
 * Decides from shape and attributes whether a buffer holds an XY plot, and finds uncertainty
 * components by their names. The overloads for buffers and image buffers only collect frame 0's
 * height, the frame count and the attributes, then hand them to one common rule. The other frames'
 * sizes are not examined, so code that reads their rows has to check them itself.
 */
#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Attr.h"

#include <string_view>

namespace DataObjects
{
bool IsXYPlotBuffer(unsigned int height, unsigned int frameCount, const Attributes& attributes)
{
    if (height != 2 || frameCount == 0)
        return false;
    // The tests run from strongest to weakest, and the first that decides wins. A set type other
    // than these two decides nothing and falls through.
    if (attributes.contains(Attr::loadSetType))
    {
        const QString setType = attributes.attributeValue(Attr::loadSetType).toString();
        if (setType == QLatin1String("SET_TYPE_ID_RECORDING"))
            return false;
        if (setType == QLatin1String("SET_TYPE_ID_FLAMEFRONT"))
            return true;
    }
    // Another mode, such as "0", does not rule a plot out; the header version then decides.
    if (attributes.contains(Attr::viewPlotMode))
    {
        const QString plotMode = attributes.attributeValue(Attr::viewPlotMode).toString();
        if (plotMode == QLatin1String("1") || plotMode == QLatin1String("2"))
            return true;
    }
    if (!attributes.contains(Attr::headerMinimalVersion))
        return true;
    return attributes.attributeValue(Attr::headerMinimalVersion).toString().isEmpty();
}

bool IsXYPlotBuffer(const BufferApi::I_Buffer& buffer)
{
    if (buffer.GetFrameCount() == 0)
        return false;
    const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(0));
    if (frame == nullptr)
        return false;
    // The view only reads here.
    const BufferAttributes attributes(const_cast<BufferApi::I_Buffer&>(buffer));
    return IsXYPlotBuffer(frame->GetSizeY(), buffer.GetFrameCount(), attributes);
}

bool isDataLinesWithReferenceBuffer(const BufferApi::I_Buffer& buffer)
{
    return IsXYPlotBuffer(buffer);
}

bool isDataLinesWithReferenceBuffer(const ImageBufferVariant& buffer)
{
    // This must come before getFrame(0) below; the zero test inside the rule would run too late to
    // protect that access.
    if (buffer.getFrameCount() == 0)
        return false;
    return IsXYPlotBuffer(buffer.getFrame(0).GetHeight(), buffer.getFrameCount(), buffer.GetGlobalAttributes());
}
} // namespace DataObjects

namespace DataObjects
{
bool IsUncertaintyComponentName(const std::string& name)
{
    // The whole name matches "TS:.*Uncertainty.*" case-insensitively: "." matches no line
    // break, so none may follow the prefix.
    static constexpr std::string_view prefix = "ts:";
    static constexpr std::string_view word = "uncertainty";
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // The shortest match is "TS:uncertainty", 3 + 11 = 14 characters. The test also keeps the
    // prefix loop inside the name.
    if (name.size() < prefix.size() + word.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(name[i]) != prefix[i])
            return false;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.find_first_of("\n\r") != std::string_view::npos)
        return false;
    // For "TS:FitUncertaintyX" the rest has 15 characters, so the starts 0 to 4 are tried and 3
    // matches.
    for (std::size_t start = 0; start + word.size() <= rest.size(); ++start)
    {
        std::size_t i = 0;
        while (i < word.size() && lower(rest[start + i]) == word[i])
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

// Component order matters to the buffer reader, which takes the first name as its source of
// errors.
std::vector<std::string> GetUncertaintyComponentNames(const BufferApi::I_Frame& frame)
{
    std::vector<std::string> names;
    const int count = frame.GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        std::string name = frame.GetComponentName(i);
        if (IsUncertaintyComponentName(name))
            names.push_back(std::move(name));
    }
    return names;
}
} // namespace DataObjects
