#pragma once

// Calling the creators of the plane and frame factories, which answer failures with null.

namespace BufferApi::Detail
{
//! The result of the creator registered for the key; null when there is none or when it
//! fails in any way.
template <typename Map, typename Key, typename Param>
auto CreateOrNull(const Map& creators, const Key& key, const Param& param) -> decltype(creators.begin()->second(param))
{
    const auto it = creators.find(key);
    if (it == creators.end() || it->second == nullptr)
        return nullptr;
    try
    {
        return it->second(param);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace BufferApi::Detail
