#pragma once

// Names of frame components that the buffer model and the buffer files give a meaning,
// beyond the data components that each frame class names itself ("PIXEL", "MASK", "U0",
// "ACTIVE_CHOICE", ...).

#include "Core/Common/WexbaseExport.h"

#include <string>
#include <string_view>

namespace BufferApi::ComponentNames
{
//! The prefix of every typed-scalar component: "TS:" followed by the scalar's name.
inline constexpr std::string_view TypedScalarPrefix = "TS:";

//! The peak ratio of the grid points of vector frames, "TS:Peak ratio".
extern WEXBASE_EXPORT const std::string PeakRatio;

//! The enabled flags of one-choice vector frames as a typed scalar of the files, "TS:isValid".
extern WEXBASE_EXPORT const std::string EnabledFlags;

//! The name without a leading "TS:" (a name without it unchanged).
WEXBASE_EXPORT std::string WithoutTypedScalarPrefix(const std::string& name);

//! "TS:" followed by the name.
WEXBASE_EXPORT std::string TypedScalarComponent(std::string_view name);
} // namespace BufferApi::ComponentNames
