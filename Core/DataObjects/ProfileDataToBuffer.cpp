/*
 * Turns a list of profiles into an image buffer in a single pass. Buffer-wide attributes are
 * written first, then each profile that has values becomes a one-row frame. The caller owns the
 * returned buffer, while the frames are reached here only through plain pointers obtained from it.
 */
#include "Core/DataObjects/ProfileDataToBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ProfileDataList.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Attr.h"

#include <algorithm>
#include <cstdint>

namespace DataObjects
{
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromProfileData(const ProfileDataList& list)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());

    const std::int32_t mode = list.GetPreferredDisplayMode();
    BufferApi::C_BufferAttributes(buffer.get()).SetArray(Attr::preferredDisplayMode, 1, BufferApi::DT_INT32, &mode);
    // Marks the buffer as profiles also once a file reader has given it a header version;
    // the list's own attributes may replace the mark.
    BufferAttributes attributes(*buffer);
    attributes.setValue(Attr::viewPlotMode, QStringLiteral("0"));
    attributes.addAttributes(list.getAttributes(), true);

    for (std::uint32_t i = 0; i < list.GetSize(); ++i)
    {
        const ProfileData& profile = list[i];
        // Skipping shifts the numbering: profiles of 3, 0 and 5 values give two frames, and the
        // second one belongs to list index 2.
        if (profile.IsEmpty())
            continue;
        const std::vector<double>& values = profile.GetYValues();
        BufferApi::I_FrameImage* frame =
            buffer->CreateFrameImage(static_cast<unsigned int>(values.size()), 1, 1, BufferApi::DT_DOUBLE);
        std::copy(values.begin(), values.end(), static_cast<double*>(frame->GetRawPointer(0)));
        frame->SetScaleX(profile.GetXScale());
        frame->SetScaleY(Hn::LinearScale(Hn::ScalePreset::Y));
        frame->SetScaleZ(Hn::LinearScale(Hn::ScalePreset::Z));
        frame->SetScaleI(profile.GetYScale());

        BufferAttributes frameAttributes(*frame);
        frameAttributes.addAttributes(profile.getAttributes(), true);
        // Written after the profile's attributes, so that the display title, which may be the
        // Y-data title, wins over an entry they hold under the same key.
        frameAttributes.setValue(Attr::title, profile.GetTitle());
    }
    return buffer;
}
} // namespace DataObjects
