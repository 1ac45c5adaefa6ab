/*
 * Decides whether a buffer holds profiles and turns such a buffer into a profile list, for two
 * buffer types. Both type-specific checks gather the frame heights and global attributes and hand
 * them to one shared rule. Both conversions run that check first, then set the list's display mode
 * and global attributes, then append one profile per frame in frame order. They differ on a buffer
 * that fails the check: one throws, the other returns no value.
 */
#include "Core/DataObjects/ProfileDataFromBuffer.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdint>

namespace DataObjects
{
namespace
{
const std::string plainTitleKey = "Title";

// Indexes start at 0, so the first profile is "Frame 0".
QString FrameId(unsigned int index)
{
    return QStringLiteral("Frame %1").arg(index);
}

//! The frame's text attribute of that name; false when it is missing or no text.
bool TextAttribute(const BufferApi::I_Frame& frame, const std::string& name, QString& text)
{
    return BufferApi::Attributes::GetString(frame.GetAttribute(name), text);
}

QString BufferFrameTitle(const BufferApi::I_Frame& frame)
{
    QString title;
    // The first name that yields a text wins; the plain key is tried only after the first lookup
    // fails.
    if (TextAttribute(frame, Attr::title, title) || TextAttribute(frame, plainTitleKey, title))
        return title;
    // A fresh string is returned so that the result does not depend on what a failed lookup left
    // in title.
    return QString();
}

QString ImageTitle(const Attributes& attributes)
{
    // Presence decides, not content: an empty value under the first key is returned as it is and
    // the plain key is not consulted. ProfileData::GetTitle then falls back to the y axis title.
    if (attributes.contains(Attr::title))
        return attributes.attributeValue(Attr::title).toString();
    if (attributes.contains(plainTitleKey))
        return attributes.attributeValue(plainTitleKey).toString();
    return QString();
}

ProfileDataList::PreferredDisplayMode ImageDisplayMode(const Attributes& attributes)
{
    if (!attributes.contains(Attr::preferredDisplayMode))
        return ProfileDataList::DefaultDisplayMode;
    const AttributeValue value = attributes.attributeValue(Attr::preferredDisplayMode);
    // The type is tested before the list is extracted; a single integer that is not in a list
    // gives the default mode.
    if (!value.IsList<int>())
        return ProfileDataList::DefaultDisplayMode;
    const std::vector<int> modes = value.value<std::vector<int>>();
    // front() must not be called on an empty list, hence the test. A list of 2 and 5 selects mode
    // 2.
    return modes.empty() ? ProfileDataList::DefaultDisplayMode
                         : static_cast<ProfileDataList::PreferredDisplayMode>(modes.front());
}
} // namespace

bool IsProfileDataBuffer(std::vector<unsigned int> frameHeights, const Attributes& attributes)
{
    // any_of is false for an empty range, so without this test a buffer without frames would pass
    // the height check.
    if (frameHeights.empty())
        return false;
    // One higher frame rules the whole buffer out: heights 1, 1, 3 are no profiles.
    if (std::any_of(frameHeights.begin(), frameHeights.end(), [](unsigned int height) { return height != 1; }))
        return false;
    // The set type comes before the plot mode, so a recording is refused even when its plot mode
    // is "0". A set type other than these two decides nothing and falls through to the next tests.
    if (attributes.contains(Attr::loadSetType))
    {
        // Set-type identifiers of the set layer, which this folder does not include.
        const QString setType = attributes.attributeValue(Attr::loadSetType).toString();
        if (setType == QLatin1String("SET_TYPE_ID_RECORDING"))
            return false;
        if (setType == QLatin1String("SET_TYPE_ID_PLOT"))
            return true;
    }
    if (attributes.contains(Attr::viewPlotMode) &&
        attributes.attributeValue(Attr::viewPlotMode).toString() == QLatin1String("0"))
        return true;
    if (!attributes.contains(Attr::headerMinimalVersion))
        return true;
    return attributes.attributeValue(Attr::headerMinimalVersion).toString().isEmpty();
}

bool IsProfileDataBuffer(const BufferApi::I_Buffer& buffer)
{
    // The attribute wrapper takes a mutable buffer, hence the cast; the attributes are only read
    // here.
    const BufferAttributes attributes(const_cast<BufferApi::I_Buffer&>(buffer));
    std::vector<unsigned int> heights;
    const unsigned int count = buffer.GetFrameCount();
    heights.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        // The cast gives null for a null frame as well as for a frame of another kind, so both end
        // in false.
        const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(i));
        if (frame == nullptr)
            return false;
        heights.push_back(frame->GetSizeY());
    }
    return IsProfileDataBuffer(std::move(heights), attributes);
}

bool IsProfileDataBuffer(const ImageBufferVariant& buffer)
{
    const unsigned int count = buffer.getFrameCount();
    if (count == 0)
        return false;
    std::vector<unsigned int> heights;
    heights.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        heights.push_back(buffer.getFrame(i).GetHeight());
    return IsProfileDataBuffer(std::move(heights), buffer.GetGlobalAttributes());
}

ProfileDataList ProfileDataFromBuffer(const BufferApi::I_Buffer& buffer)
{
    if (!IsProfileDataBuffer(buffer))
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Buffer is no profile buffer."));
    auto& source = const_cast<BufferApi::I_Buffer&>(buffer);

    std::int32_t mode = 0;
    // A return of 0 counts as no value read, and the mode is set back to 0 whatever the call left
    // in it.
    if (BufferApi::C_BufferAttributes(&source).GetArray(Attr::preferredDisplayMode, 1, BufferApi::DT_INT32, &mode) == 0)
        mode = 0;
    ProfileDataList list;
    list.SetPreferredDisplaymode(static_cast<ProfileDataList::PreferredDisplayMode>(mode));
    AttributesContainer global;
    global.addAttributes(BufferAttributes(source), true);
    list.setGlobalAttributes(global);

    const unsigned int count = buffer.GetFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        // The reference cast would throw for another kind of frame, but the check above has
        // already established that the frames are image frames.
        const auto& frame = dynamic_cast<const BufferApi::I_FrameImage&>(*buffer.GetFrame(i));
        // Row 0 is the whole frame, because the check admits only frames one row high. The
        // intensity scale is passed beside the values and becomes the profile's y scale.
        ProfileData profile(frame.GetScaleX(), getImageDataLine(*GetImageData(frame, 0), 0), frame.GetScaleI());
        profile.SetId(FrameId(i));
        profile.SetTitle(BufferFrameTitle(frame));
        profile.setAttributes(BufferAttributes(const_cast<BufferApi::I_FrameImage&>(frame)));
        // Has to follow setAttributes, which would bring the entry back. It acts on the profile's
        // own copy, so the frame keeps its title; an entry under the plain key stays among the
        // attributes.
        profile.getAttributes().remove(Attr::title);
        list.append(std::move(profile));
    }
    return list;
}

std::optional<ProfileDataList> ProfileDataFromImageBuffer(const ImageBufferVariant& buffer)
{
    if (!IsProfileDataBuffer(buffer))
        return std::nullopt;
    ProfileDataList list;
    list.SetPreferredDisplaymode(ImageDisplayMode(buffer.GetGlobalAttributes()));
    AttributesContainer global;
    global.addAttributes(buffer.GetGlobalAttributes(), true);
    list.setGlobalAttributes(global);

    const unsigned int count = buffer.getFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const ImageVolumeVariant& volume = buffer.getFrame(i);
        // Only the first plane of the volume is read; the check looks at the height alone, so
        // further planes would be ignored.
        const ImageVariant& image = volume.getPlane(0);
        ProfileData profile(volume.GetScaleX(), getImageDataLine(image.GetImageData(), 0), volume.GetScaleI());
        profile.SetId(FrameId(i));
        profile.SetTitle(ImageTitle(volume.GetAttributes()));
        profile.setAttributes(volume.GetAttributes());
        // The title was already taken from the volume's attributes, so it is dropped from the copy
        // just stored in the profile.
        profile.getAttributes().remove(Attr::title);
        list.append(std::move(profile));
    }
    return list;
}
} // namespace DataObjects
