/*
 * Adds and strips the typed-scalar prefix of component names.
 */
#include "Core/Buffer/ComponentNames.h"

namespace BufferApi::ComponentNames
{
// Built during static initialization; the prefix is a constexpr view and therefore ready by then.
const std::string PeakRatio = TypedScalarComponent("Peak ratio");
const std::string EnabledFlags = TypedScalarComponent("isValid");

std::string WithoutTypedScalarPrefix(const std::string& name)
{
    return name.starts_with(TypedScalarPrefix) ? name.substr(TypedScalarPrefix.size()) : name;
}

std::string TypedScalarComponent(std::string_view name)
{
    std::string component(TypedScalarPrefix);
    component += name;
    return component;
}
} // namespace BufferApi::ComponentNames
