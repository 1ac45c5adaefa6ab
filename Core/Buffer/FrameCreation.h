#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace BufferApi
{
class I_FrameImage;
class I_FrameVector2C;
class I_FrameVector3C;

//! An image frame ("FT_RGB" for type 2) of own zero-filled planes, owned by the caller;
//! null when none can be made.
WEXBASE_EXPORT I_FrameImage* CreateImageFrame(E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                              unsigned int sizeZ);
//! An image frame whose pixel planes hold no initial values, owned by the caller, for
//! data that overwrite every value; null when none can be made (zero sizes, no memory).
WEXBASE_EXPORT I_FrameImage* CreateUninitializedImageFrame(E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                                           unsigned int sizeZ);
//! A one-plane image frame over the memory (taken over; not used for type 2).
WEXBASE_EXPORT I_FrameImage* CreateImageFrameWithPlaneMemory(E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                                             void* memory);
//! An image frame of one plane over each memory block (taken over; not used for type 2).
WEXBASE_EXPORT I_FrameImage* CreateImageFrameWithPlaneMemory(E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                                             const std::vector<void*>& memory);
//! Float vector frames; fail with RTE::VerificationFailed when they cannot be made.
WEXBASE_EXPORT I_FrameVector2C* CreateVectorFrame2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                    unsigned int choices);
WEXBASE_EXPORT I_FrameVector3C* CreateVectorFrame3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                    unsigned int choices);
//! The same frames whose vector, active-choice and enabled planes hold no initial values,
//! for data that overwrite every value of them (optional components, such as a mask
//! attached later, are zero-filled as always).
WEXBASE_EXPORT I_FrameVector2C* CreateUninitializedVectorFrame2C(unsigned int sizeX, unsigned int sizeY,
                                                                 unsigned int sizeZ, unsigned int choices);
WEXBASE_EXPORT I_FrameVector3C* CreateUninitializedVectorFrame3C(unsigned int sizeX, unsigned int sizeY,
                                                                 unsigned int sizeZ, unsigned int choices);
} // namespace BufferApi
