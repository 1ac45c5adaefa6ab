#pragma once

#include "Core/Common/WexbaseExport.h"

#include <string>

namespace BufferApi
{
class I_Frame;
class I_FrameImage;

//! Operations on the components of frames: copying one z plane of a component between
//! frames and image frames, copying the values of non-data components, and filling a
//! component plane with a constant. Plane arguments are z indices of their frames.
//!
//! Copies follow the rectangle rule: the overlap of the two planes is copied from (0, 0)
//! on, converted to the destination's type, and the part of the destination outside the
//! source gets the destination plane's default value.
class WEXBASE_EXPORT C_ComponentOp
{
public:
    static void CopyComponent(I_Frame* source, unsigned int componentIndex, unsigned int sourcePlane,
                              I_Frame* destination, unsigned int destinationPlane);
    //! Adds the component to the destination (with the source component's type) when it lacks it.
    static void CopyComponent(I_Frame* source, std::string name, unsigned int sourcePlane, I_Frame* destination,
                              unsigned int destinationPlane);
    static I_FrameImage* CopyComponentToImage(I_Frame* source, unsigned int componentIndex, unsigned int sourcePlane,
                                              I_FrameImage* destination, unsigned int destinationPlane);
    //! With a null destination a new single-plane image frame (owned by the caller) is made.
    static I_FrameImage* CopyComponentToImage(I_Frame* source, std::string name, unsigned int sourcePlane,
                                              I_FrameImage* destination, unsigned int destinationPlane);
    static I_Frame* CopyImageToComponent(I_FrameImage* source, unsigned int sourcePlane, I_Frame* destination,
                                         unsigned int componentIndex, unsigned int destinationPlane);
    //! Adds the component to the destination (with the pixel plane's type) when it lacks it.
    static I_Frame* CopyImageToComponent(I_FrameImage* source, unsigned int sourcePlane, I_Frame* destination,
                                         std::string name, unsigned int destinationPlane);
    //! Copies the overlapping values of every optional component both frames have; does
    //! nothing for a null frame or a plane index outside its frame.
    static void CopyNonDataComponents(I_Frame* source, unsigned int sourcePlane, I_Frame* destination,
                                      unsigned int destinationPlane);
    //! Writes the value into plane `plane` (every plane with allPlanes) of the component,
    //! converted as SetComponentPixel converts.
    static void SetComponentConst(I_Frame* frame, unsigned int componentIndex, double value, unsigned int plane,
                                  bool allPlanes);
    static void SetComponentConst(I_Frame* frame, std::string name, double value, unsigned int plane, bool allPlanes);
    //! Fills one plane of a double, float, int or unsigned short component with the value,
    //! truncated toward zero for integer components (an unsigned short keeps the low 16 bits).
    static void SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane, double value);
    static void SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane, float value);
    static void SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane, int value);
    static void SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane,
                                   unsigned short value);
};
} // namespace BufferApi
