/*
 * Describes which part of a recording some content belongs to and answers range questions about
 * it. The constructor stores flags and bounds as given, while the create functions set exactly one
 * flag and leave the bounds at 0 where no frames are meant. The bound getters go through
 * requireFrames first, so those zeros are never mistaken for frame position 0.
 */
#include "Core/Sets/ReaderWriter/ContentPurpose.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
namespace
{
void requireFrames(bool associatedToFrames)
{
    if (!associatedToFrames)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Content purpose not associated with frames."));
}
} // namespace

ContentPurpose::ContentPurpose(bool associatedToFrames, bool associatedToEntireImage, bool associatedToAllImages,
                               unsigned int startFrame, unsigned int endFrame)
    : m_associatedToFrames(associatedToFrames), m_associatedToEntireImage(associatedToEntireImage),
      m_associatedToAllImages(associatedToAllImages), m_startFrame(startFrame), m_endFrame(endFrame)
{
}

unsigned int ContentPurpose::startFrame() const
{
    requireFrames(m_associatedToFrames);
    return m_startFrame;
}

unsigned int ContentPurpose::endFrame() const
{
    requireFrames(m_associatedToFrames);
    return m_endFrame;
}

unsigned int ContentPurpose::frameCount() const
{
    requireFrames(m_associatedToFrames);
    // Both bounds belong to the range, hence the added 1: positions 4 to 9 give 9 - 4 + 1 = 6.
    return m_endFrame - m_startFrame + 1u;
}

bool ContentPurpose::contains(unsigned int frame) const
{
    // Without the frame flag the answer is false, not an exception.
    return m_associatedToFrames && m_startFrame <= frame && frame <= m_endFrame;
}

bool ContentPurpose::contains(const ContentPurpose& other) const
{
    if (m_associatedToEntireImage && other.m_associatedToEntireImage)
        return true;
    if (m_associatedToAllImages && other.m_associatedToAllImages)
        return true;
    if (!m_associatedToFrames || !other.m_associatedToFrames)
        return false;
    // Equal bounds count as inside: 2 to 8 contains 2 to 8 and 3 to 5, but not 5 to 9.
    return other.m_startFrame >= m_startFrame && m_endFrame >= other.m_endFrame;
}

ContentPurpose createFrameLink(unsigned int frame)
{
    return ContentPurpose(true, false, false, frame, frame);
}

ContentPurpose createFrameLink(unsigned int first, unsigned int last)
{
    return ContentPurpose(true, false, false, first, last);
}

ContentPurpose createGlobalAttributesLink()
{
    return ContentPurpose(false, true, false, 0, 0);
}

ContentPurpose createTracesLink()
{
    return ContentPurpose(false, false, true, 0, 0);
}
} // namespace SetApi
