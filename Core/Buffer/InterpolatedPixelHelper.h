#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Buffer/FrameHelperBase.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>

namespace BufferApi
{
class I_FrameImage;
class I_FrameRGB32;

//! Binds a frame and a z index for host code that works on one slice of an image.
class WEXBASE_EXPORT C_ImagePlaneAccess
{
public:
    C_ImagePlaneAccess(const I_Frame* frame, unsigned int z) : m_frame(frame), m_z(z) {}
    virtual ~C_ImagePlaneAccess();

protected:
    const I_Frame* m_frame;
    unsigned int m_z;
};

//! Reads slice z of an image frame at fractional positions: bilinear interpolation that
//! honours a validity mask, and plain bilinear interpolation of RGB32 colours. Positions
//! are clamped into the frame; no pixel outside the frame is ever read. A missing frame,
//! a frame of the wrong kind, a z beyond its depth and an empty frame read 0 (invalid).
//! The frame's size is taken by Init(), which the constructors call.
class WEXBASE_EXPORT C_InterpolatedPixelHelper : public C_FrameHelperBase
{
public:
    //! Frame frameIndex of the buffer (none for a null buffer or an index past its frames).
    C_InterpolatedPixelHelper(I_Buffer* buffer, unsigned int frameIndex, unsigned int z);
    C_InterpolatedPixelHelper(I_Frame* frame, unsigned int z);
    ~C_InterpolatedPixelHelper() override;

    void Init();

    //! The value at (x, y). maskArray, when given, holds width x height bytes, row after
    //! row, nonzero for valid pixels, and wins over useFrameMask; valid, when given,
    //! receives whether the neighbour nearest to the position is valid.
    float GetInterpolatedPixel(float x, float y, bool* maskArray, bool useFrameMask, bool* valid);
    //! The colour at (x, y) of an RGB32 frame; the fourth byte is 0 unless the position is
    //! the last pixel, which is returned as it is.
    RgbQuad GetInterpolatedRGB(float x, float y);

private:
    struct Cell
    {
        std::uint32_t i = 0;
        std::uint32_t j = 0;
        float fx = 0.0f;
        float fy = 0.0f;
    };
    bool Readable() const;
    Cell Locate(float x, float y) const;

    I_FrameImage* m_image = nullptr;
    I_FrameRGB32* m_rgb = nullptr;
    std::uint32_t m_z;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};
} // namespace BufferApi
