#pragma once

// Scales of data objects that are views on buffer frames: copies of a frame's or
// component's scale whose every change is written back.

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <memory>

namespace BufferApi
{
class I_Component;
}

namespace DataObjects::Private
{
//! A copy of the component's scale (not null) whose change callback hands every change to
//! the component's SetScale. The component must outlive every change made to the copy.
WEXBASE_EXPORT std::unique_ptr<Hn::LinearScale> GetScaleOnComponent(BufferApi::I_Component* component);
} // namespace DataObjects::Private
