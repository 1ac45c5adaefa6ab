#pragma once

// The rows of the planes of XY-plot buffer frames, read where they lie: the readers copy
// each row once, straight into the data line or plot that keeps it, instead of through
// temporary rows.

#include "Core/DataObjects/ImageData.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <QString>

#include <cstddef>

namespace DataObjects::PlotRows
{
//! Calls visit(row) with a pointer to row `row` of a plane that must be `width` values
//! wide, in the plane's element type. RTE::VerificationFailed naming `what` for a plane of
//! another width, without that row, without memory or of an element type that is no pixel
//! type.
template <typename Visit>
void withPlaneRow(BufferApi::I_PlaneBase& plane, unsigned int row, unsigned int width, const QString& what,
                  Visit&& visit)
{
    if (plane.GetSizeX() != width || plane.GetSizeY() <= row)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 is %2 x %3 values; the frame is %4 values wide.")
                                               .arg(what)
                                               .arg(plane.GetSizeX())
                                               .arg(plane.GetSizeY())
                                               .arg(width));
    const void* memory = plane.GetDataPointer();
    if (memory == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 holds no values.").arg(what));
    Private::visitElementType(
        plane.GetDataType(), [&]<typename T>() { visit(static_cast<const T*>(memory) + std::size_t(row) * width); },
        [&] { RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 has an unsupported element type.").arg(what)); });
}

//! Row `row` of the frame's mask, one byte per pixel, or null for a frame without mask.
//! RTE::VerificationFailed for a mask of another element type or size.
inline const unsigned char* maskRow(const BufferApi::I_FrameImage& frame, unsigned int frameIndex, unsigned int row,
                                    unsigned int width)
{
    if (!frame.HasMask())
        return nullptr;
    BufferApi::I_PlaneBase& plane =
        *frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), 0);
    if (plane.GetDataType() != BufferApi::DT_BYTE)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("The mask of frame %1 does not hold one byte per pixel.").arg(frameIndex));
    const unsigned char* result = nullptr;
    withPlaneRow(plane, row, width, QStringLiteral("The mask of frame %1").arg(frameIndex),
                 [&](const auto* values) { result = reinterpret_cast<const unsigned char*>(values); });
    return result;
}

//! Row `row` of an uncertainty component: RTE::VerificationFailed "<what> holds no values."
//! for a component without planes, then as withPlaneRow.
template <typename Visit>
void withComponentRow(const BufferApi::I_Component& component, unsigned int row, unsigned int width,
                      const QString& what, Visit&& visit)
{
    if (component.GetPlaneCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 holds no values.").arg(what));
    withPlaneRow(*component.GetPlane(0), row, width, what, std::forward<Visit>(visit));
}

//! Calls visit(row) with row `row` of the frame's pixels in their element type.
//! RTE::Exception "Unsupported image data type" for pixels of no pixel type,
//! RTE::VerificationFailed for a row beyond the height.
template <typename Visit>
void withPixelRow(const ImageDataVariant& pixels, unsigned int row, Visit&& visit)
{
    visitImageData(
        [&](const auto& typed) {
            if (row >= typed.GetHeight())
                RTE_THROW(
                    RTE::VerificationFailed,
                    QStringLiteral("The frame has no row %1; it is %2 rows high.").arg(row).arg(typed.GetHeight()));
            visit(typed.GetRawPointer() + std::size_t(row) * typed.GetWidth());
        },
        pixels);
}

//! An uncertainty taken over by a reader: negative ones become 0, NaN stays.
inline double clampedError(double error)
{
    return error < 0.0 ? 0.0 : error;
}
} // namespace DataObjects::PlotRows
