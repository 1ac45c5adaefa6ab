#pragma once

// Reading the parameters that the entry points hand to the file-type plug-ins.

#include "Buffer2File.IM7/Buffer2File.h"
#include "Core/Common/Exception.h"

#include <type_traits>

namespace BufferApi
{
//! The parameter's value, the default when it is absent; a value of another kind is
//! refused with RTE::InvalidArgumentError.
template <typename T>
T pluginParameter(const FileParameters& parameters, const char* key, T defaultValue)
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int>);
    const auto it = parameters.find(key);
    if (it == parameters.end())
        return defaultValue;
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    RTE_THROW(RTE::InvalidArgumentError,
              QStringLiteral("The parameter '%1' must be of type %2.")
                  .arg(QLatin1String(key), QLatin1String(std::is_same_v<T, bool> ? "bool" : "int")));
}
} // namespace BufferApi
