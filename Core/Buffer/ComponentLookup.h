#pragma once

// Finding a frame's component by its exact name. The name lookup of vector frames also
// answers name + "0" (the first choice), which must not stand in for components such as
// "MASK", "ENABLED" or typed scalars.

#include <string>

namespace BufferApi
{
class I_Component;
class I_Frame;
} // namespace BufferApi

namespace BufferApi::Detail
{
//! Index of the frame's first component of exactly that name; −1 when there is none.
int FindExactComponentIndex(const I_Frame& frame, const std::string& name);
//! That component; null when there is none.
I_Component* FindExactComponent(const I_Frame& frame, const std::string& name);
} // namespace BufferApi::Detail
