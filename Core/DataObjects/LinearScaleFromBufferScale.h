#pragma once

// Scales of data objects that are views on buffer frames: copies of a frame's or
// component's scale whose every change is written back.

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <memory>

namespace BufferApi
{
class I_Component;
class I_Frame;
} // namespace BufferApi

namespace DataObjects::Private
{
//! Which scale of a frame a scale view follows.
enum E_ScaleType
{
    ST_X = 0,
    ST_Y = 1,
    ST_Z = 2,
    ST_I = 3, //!< intensity: on an image frame the scale of its "PIXEL" component
};

//! A copy of the selected scale of the frame (not null) whose change callback hands every
//! change to the frame's setter of that scale; making it writes nothing. Throws
//! RTE::Exception "Invalid scale type" for a selector outside 0..3. The frame must outlive
//! every change made to the copy; copies of the returned scale are detached.
WEXBASE_EXPORT std::unique_ptr<Hn::LinearScale> GetScaleOnFrame(BufferApi::I_Frame* frame, E_ScaleType type);

//! A copy of the component's scale (not null) whose change callback hands every change to
//! the component's SetScale. The component must outlive every change made to the copy.
WEXBASE_EXPORT std::unique_ptr<Hn::LinearScale> GetScaleOnComponent(BufferApi::I_Component* component);
} // namespace DataObjects::Private
