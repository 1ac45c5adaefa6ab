/*
 * Looks up buffer formats by code and translates between the records of typed scalars and the
 * component numbers of a frame. typedScalarComponentIndices replays the records in reading order
 * on a model of one frame's components and gives one index per record. typedScalarPosition goes
 * the other way and searches that result for an index.
 */
#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Buffer/ComponentNames.h"
#include "Core/Common/Exception.h"

#include <algorithm>

namespace IM7Container
{
const BufferFormatInfo& bufferFormatOf(std::int32_t code)
{
    const BufferFormatInfo* format = findBufferFormat(code);
    if (format == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
    return *format;
}

std::vector<std::int64_t> typedScalarComponentIndices(const BufferFormatInfo& format, bool masks,
                                                      unsigned int extraPlanes,
                                                      const std::vector<TypedScalarOfFile>& typedScalars)
{
    // The components of a frame in order: the name of a typed scalar (without "TS:") and
    // its element type, nothing for the other components.
    struct Component
    {
        std::optional<std::string> name;
        std::optional<ElementType> element;
    };
    // The frame's own components stay nameless, so find never takes one of them for a typed
    // scalar.
    std::vector<Component> components(firstTypedScalarComponent(format, masks, extraPlanes));
    if (format.peakRatio)
    {
        // With two components, four choices and a peak ratio this is 4 * 2 + 2 = 10: the peak
        // ratio follows components 0 to 9.
        const unsigned int own = unsigned(format.choices() * format.componentsPerChoice()) + 2u;
        components[own] = {BufferApi::ComponentNames::WithoutTypedScalarPrefix(BufferApi::ComponentNames::PeakRatio),
                           ElementType::Float};
    }
    const auto find = [&components](const std::string& name) {
        return std::find_if(components.begin(), components.end(),
                            [&name](const Component& component) { return component.name == name; });
    };
    for (const TypedScalarOfFile& typedScalar : typedScalars)
    {
        if (!typedScalar.frameBound)
            continue;
        const auto found = find(typedScalar.name);
        if (found != components.end() &&
            (!typedScalar.element || !found->element || *found->element == *typedScalar.element))
            continue;
        // Erasing moves every later component down by one.
        if (found != components.end())
            components.erase(found);
        components.push_back({typedScalar.name, typedScalar.element});
    }
    // Indices are taken only now, because a later record can still shift or replace an earlier
    // component.
    std::vector<std::int64_t> indices;
    indices.reserve(typedScalars.size());
    for (const TypedScalarOfFile& typedScalar : typedScalars)
        indices.push_back(typedScalar.frameBound ? std::int64_t(find(typedScalar.name) - components.begin()) : -1);
    return indices;
}

std::int64_t typedScalarPosition(const std::vector<std::int64_t>& componentIndices, std::int64_t componentIndex)
{
    // Global typed scalars are listed as -1, so searching for -1 would find one of them.
    if (componentIndex < 0)
        return -1;
    const auto found = std::find(componentIndices.begin(), componentIndices.end(), componentIndex);
    return found != componentIndices.end() ? std::int64_t(found - componentIndices.begin()) : -1;
}
} // namespace IM7Container
