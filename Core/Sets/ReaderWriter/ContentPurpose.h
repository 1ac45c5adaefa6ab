#pragma once

// The part of a recording that a stream's content belongs to: a range of frame
// positions of every image, each image as a whole, or all images together.

#include "Core/Common/WexbaseExport.h"

namespace SetApi
{
//! A small value type; the three flags are independent and nothing checks them.
class WEXBASE_EXPORT ContentPurpose
{
public:
    ContentPurpose(bool associatedToFrames, bool associatedToEntireImage, bool associatedToAllImages,
                   unsigned int startFrame, unsigned int endFrame);

    bool isAssociatedToFrames() const { return m_associatedToFrames; }
    bool isAssociatedToEntireImage() const { return m_associatedToEntireImage; }
    bool isAssociatedToAllImages() const { return m_associatedToAllImages; }

    //! The range bounds (inclusive) and the frames they span, in unsigned 32-bit
    //! arithmetic. Throw RTE::VerificationFailed "Content purpose not associated with
    //! frames." for a purpose that is not associated to frames.
    unsigned int startFrame() const;
    unsigned int endFrame() const;
    unsigned int frameCount() const;

    //! True for a frame purpose whose range holds the frame.
    bool contains(unsigned int frame) const;
    //! Whether content tagged with the other purpose falls under this one: both whole
    //! image, both all images, or the other frame range inside this one.
    bool contains(const ContentPurpose& other) const;

    //! All five fields compared, the bounds even without the frame flag.
    bool operator==(const ContentPurpose& other) const = default;

private:
    bool m_associatedToFrames;
    bool m_associatedToEntireImage;
    bool m_associatedToAllImages;
    unsigned int m_startFrame;
    unsigned int m_endFrame;
};

//! Frame purpose of the single frame position.
WEXBASE_EXPORT ContentPurpose createFrameLink(unsigned int frame);
//! Frame purpose of the positions first to last, inclusive.
WEXBASE_EXPORT ContentPurpose createFrameLink(unsigned int first, unsigned int last);
//! The purpose of content that belongs to each image as a whole.
WEXBASE_EXPORT ContentPurpose createGlobalAttributesLink();
//! The purpose of content that belongs to the whole recording (AD traces).
WEXBASE_EXPORT ContentPurpose createTracesLink();
} // namespace SetApi
