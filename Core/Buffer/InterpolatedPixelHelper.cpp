/*
 * Samples one slice of a frame at fractional positions by blending the four pixels around the
 * position. The constructors bind the frame and call Init, which caches the typed views and the
 * size that the later reads depend on. Both getters first ask Readable, then let Locate split the
 * position into a corner pixel and two fractions. Grey values go through a masked interpolation
 * that also reports validity, while colours are weighted channel by channel without a mask.
 */
#include "Core/Buffer/InterpolatedPixelHelper.h"

#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/BilinearInterpolation.h"

#include <algorithm>
#include <cmath>

namespace BufferApi
{
C_ImagePlaneAccess::~C_ImagePlaneAccess() = default;

C_InterpolatedPixelHelper::C_InterpolatedPixelHelper(I_Buffer* buffer, unsigned int frameIndex, unsigned int z)
    : C_FrameHelperBase(buffer, frameIndex), m_z(z)
{
    Init();
}

C_InterpolatedPixelHelper::C_InterpolatedPixelHelper(I_Frame* frame, unsigned int z) : C_FrameHelperBase(frame), m_z(z)
{
    Init();
}

C_InterpolatedPixelHelper::~C_InterpolatedPixelHelper() = default;

// The two casts select which getter can work: the one whose view is null returns zero. The size is
// a snapshot, so Init must run again if the frame's size changes. Without a frame the size is 0,
// which makes Readable false.
void C_InterpolatedPixelHelper::Init()
{
    I_Frame* frame = GetFrame();
    m_image = dynamic_cast<I_FrameImage*>(frame);
    m_rgb = dynamic_cast<I_FrameRGB32*>(frame);
    m_width = frame != nullptr ? frame->GetSizeX() : 0;
    m_height = frame != nullptr ? frame->GetSizeY() : 0;
}

bool C_InterpolatedPixelHelper::Readable() const
{
    // The size tests stand first because a nonzero width implies that Init found a frame; only
    // then is GetFrame dereferenced.
    return m_width > 0 && m_height > 0 && m_z < GetFrame()->GetSizeZ();
}

C_InterpolatedPixelHelper::Cell C_InterpolatedPixelHelper::Locate(float x, float y) const
{
    // Clamped into the frame (NaN goes to 0); the cell's corner and the fractions.
    const double clampedX = x > 0.0f ? std::min<double>(x, m_width - 1.0) : 0.0;
    // With a height of 4, y = 2.75 gives j = 2 and fy = 0.75, while y = 9 is clamped to 3 and
    // gives j = 3 and fy = 0. On the last row or column the fraction is therefore 0.
    const double clampedY = y > 0.0f ? std::min<double>(y, m_height - 1.0) : 0.0;
    Cell cell;
    cell.i = static_cast<std::uint32_t>(clampedX);
    cell.j = static_cast<std::uint32_t>(clampedY);
    cell.fx = static_cast<float>(clampedX) - static_cast<float>(cell.i);
    cell.fy = static_cast<float>(clampedY) - static_cast<float>(cell.j);
    return cell;
}

float C_InterpolatedPixelHelper::GetInterpolatedPixel(float x, float y, bool* maskArray, bool useFrameMask, bool* valid)
{
    // Cleared first, so each early return reports an invalid pixel.
    if (valid != nullptr)
        *valid = false;
    if (m_image == nullptr || !Readable())
        return 0.0f;
    const Cell c = Locate(x, y);
    const bool right = c.i + 1 < m_width;
    const bool below = c.j + 1 < m_height;
    // A neighbour outside the frame is invalid under a mask and reads 0.
    const bool inside[4] = {true, right, below, right && below};
    bool valids[4] = {true, right, below, right && below};
    const std::uint32_t xs[4] = {c.i, c.i + 1, c.i, c.i + 1};
    const std::uint32_t ys[4] = {c.j, c.j, c.j + 1, c.j + 1};
    if (maskArray != nullptr)
    {
        // inside is tested before the array is indexed. Without it, the right neighbour of the
        // last column would read the first entry of the next row, or run past the end of the
        // array.
        for (int k = 0; k < 4; ++k)
            valids[k] = inside[k] && maskArray[std::size_t(ys[k]) * m_width + xs[k]];
    }
    else if (useFrameMask && m_image->HasMask())
    {
        for (int k = 0; k < 4; ++k)
            valids[k] = inside[k] && m_image->GetMask(xs[k], ys[k], m_z);
    }
    else
        std::fill(valids, valids + 4, true);
    // With no valid corner there is nothing to interpolate; the result is 0 and the flag stays
    // false.
    if (!valids[0] && !valids[1] && !valids[2] && !valids[3])
        return 0.0f;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k)
        if (inside[k])
            values[k] = m_image->GetPixelDouble(xs[k], ys[k], m_z);
    double value = 0.0;
    const bool nearestValid = Interpolation::BilinearInterpolationGetMaskedValue(
        c.fx, c.fy, values[0], values[1], values[2], values[3], valids[0], valids[1], valids[2], valids[3], value);
    if (valid != nullptr)
        *valid = nearestValid;
    return static_cast<float>(value);
}

namespace
{
//! One channel of the weighted corners, in single precision, truncated toward zero.
unsigned char blend(float c00, float w00, float c10, float w10, float c01, float w01, float c11, float w11)
{
    const float v = ((c00 * w00 + c10 * w10) + c01 * w01) + c11 * w11;
    // The clamp comes before the conversion because rounding can push the sum slightly above 255,
    // and converting a float outside the target's range is undefined.
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
}
} // namespace

RgbQuad C_InterpolatedPixelHelper::GetInterpolatedRGB(float x, float y)
{
    if (m_rgb == nullptr || !Readable())
        return RgbQuad{};
    const Cell c = Locate(x, y);
    const RgbQuad q00 = m_rgb->GetRGB(c.i, c.j, m_z);
    const bool right = c.i + 1 < m_width;
    const bool below = c.j + 1 < m_height;
    if (!right && !below)
        return q00;
    // Corners outside the frame take no weight and are not read.
    const float fx = right ? c.fx : 0.0f;
    const float fy = below ? c.fy : 0.0f;
    const RgbQuad q10 = right ? m_rgb->GetRGB(c.i + 1, c.j, m_z) : RgbQuad{};
    const RgbQuad q01 = below ? m_rgb->GetRGB(c.i, c.j + 1, m_z) : RgbQuad{};
    const RgbQuad q11 = right && below ? m_rgb->GetRGB(c.i + 1, c.j + 1, m_z) : RgbQuad{};
    // The four weights add up to 1 apart from rounding. For fx = 0.25 and fy = 0.5 they are 0.375,
    // 0.125, 0.375 and 0.125.
    const float w00 = (1.0f - fx) * (1.0f - fy);
    const float w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy;
    const float w11 = fx * fy;
    // Value initialisation sets the fourth byte to 0, as the channel assignments below leave it
    // alone.
    RgbQuad result{};
    result.blue = blend(q00.blue, w00, q10.blue, w10, q01.blue, w01, q11.blue, w11);
    result.green = blend(q00.green, w00, q10.green, w10, q01.green, w01, q11.green, w11);
    result.red = blend(q00.red, w00, q10.red, w10, q01.red, w01, q11.red, w11);
    return result;
}
} // namespace BufferApi
