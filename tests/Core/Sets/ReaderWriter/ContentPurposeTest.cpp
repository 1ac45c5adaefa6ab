// Content purposes: which part of a recording a stream's content belongs to, and which
// content falls under which purpose.

#include "Core/Sets/ReaderWriter/ContentPurpose.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <string>

using SetApi::ContentPurpose;
using SetApi::createFrameLink;
using SetApi::createGlobalAttributesLink;
using SetApi::createTracesLink;

namespace
{
// Sets only the second flag. The constructor takes the flags for frames, entire image and all
// images in that order, then the first and last frame. The bounds may be non-zero here, which lets
// the tests show where they are ignored and where they count.
ContentPurpose entireImage(unsigned int start = 0, unsigned int end = 0)
{
    return ContentPurpose(false, true, false, start, end);
}

// Sets all three flags, to show that contains() can accept through any one of them.
ContentPurpose everything(unsigned int start, unsigned int end)
{
    return ContentPurpose(true, true, true, start, end);
}
} // namespace

// A single frame is the range whose start and end are equal. Both ends belong to the range, so 2
// to 5 counts 5 - 2 + 1 = 4 frames.
TEST(ContentPurpose, BuildersSetTheFlagsAndBounds)
{
    struct Case
    {
        const char* name;
        ContentPurpose purpose;
        bool frames, entireImage, allImages;
    };
    const Case cases[] = {
        {"single frame", createFrameLink(3), true, false, false},
        {"frame range", createFrameLink(2, 5), true, false, false},
        {"global attributes", createGlobalAttributesLink(), false, true, false},
        {"traces", createTracesLink(), false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.purpose.isAssociatedToFrames(), c.frames);
        EXPECT_EQ(c.purpose.isAssociatedToEntireImage(), c.entireImage);
        EXPECT_EQ(c.purpose.isAssociatedToAllImages(), c.allImages);
    }
    EXPECT_EQ(createFrameLink(3).startFrame(), 3u);
    EXPECT_EQ(createFrameLink(3).endFrame(), 3u);
    EXPECT_EQ(createFrameLink(3).frameCount(), 1u);
    EXPECT_EQ(createFrameLink(2, 5).startFrame(), 2u);
    EXPECT_EQ(createFrameLink(2, 5).endFrame(), 5u);
    EXPECT_EQ(createFrameLink(2, 5).frameCount(), 4u);
    // Startframe and endFrame throw for purposes without the frame flag, so equality is the way to
    // check that these builders leave both bounds at 0.
    EXPECT_EQ(createGlobalAttributesLink(), ContentPurpose(false, true, false, 0, 0));
    EXPECT_EQ(createTracesLink(), ContentPurpose(false, false, true, 0, 0));
}

// The count is end - start + 1 in unsigned 32-bit arithmetic, without a check of the order. 3 - 5
// + 1 is -1 and wraps to 0xFFFFFFFF; the full range has 2^32 frames and wraps to 0. A caller
// cannot read 0 as "empty".
TEST(ContentPurpose, FrameCountWrapsForAReversedRange)
{
    EXPECT_EQ(createFrameLink(5, 3).frameCount(), 0xFFFFFFFFu);
    EXPECT_EQ(createFrameLink(0, 0xFFFFFFFFu).frameCount(), 0u);
}

TEST(ContentPurpose, RangeQueriesNeedTheFrameFlag)
{
    // The last purpose has bounds 2 and 4 but no frame flag, so the flag decides and not the
    // bounds.
    for (const ContentPurpose& purpose : {createTracesLink(), createGlobalAttributesLink(), entireImage(2, 4)})
    {
        for (int which = 0; which < 3; ++which)
        {
            try
            {
                if (which == 0)
                    (void)purpose.startFrame();
                else if (which == 1)
                    (void)purpose.endFrame();
                else
                    (void)purpose.frameCount();
                // Reached only if the query returned instead of throwing.
                ADD_FAILURE() << "no exception for query " << which;
            }
            catch (const RTE::VerificationFailed& e)
            {
                EXPECT_EQ(e.message(), QStringLiteral("Content purpose not associated with frames."));
            }
        }
    }
}

TEST(ContentPurpose, ContainsFrame)
{
    struct Case
    {
        ContentPurpose purpose;
        unsigned int frame;
        bool expected;
    };
    // Both ends of the range are inside. Without the frame flag the answer is false even for a
    // frame within the bounds, as entireImage(0, 9) shows for frame 3; unlike the range queries,
    // contains() does not throw then.
    const Case cases[] = {
        {createFrameLink(3), 3, true},     {createFrameLink(3), 2, false},   {createFrameLink(3), 4, false},
        {createFrameLink(1, 4), 1, true},  {createFrameLink(1, 4), 4, true}, {createFrameLink(1, 4), 5, false},
        {createFrameLink(1, 4), 0, false}, {entireImage(0, 9), 3, false},    {createTracesLink(), 0, false},
        {everything(2, 3), 2, true},       {everything(2, 3), 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.purpose.contains(c.frame), c.expected) << "frame " << c.frame;
}

TEST(ContentPurpose, ContainsPurpose)
{
    struct Case
    {
        const char* name;
        ContentPurpose outer;
        ContentPurpose inner;
        bool expected;
    };
    // The outer purpose needs the flag that the inner one has. For frames the inner range must
    // also lie completely inside: 2 to 4 overlaps 0 to 3 but is not contained. For entire-image
    // and all-images purposes the bounds play no part. Each inner purpose here carries a single
    // flag, so the table says nothing about inner purposes with several.
    const Case cases[] = {
        {"range inside", createFrameLink(0, 3), createFrameLink(1, 2), true},
        {"same range", createFrameLink(0, 3), createFrameLink(0, 3), true},
        {"range reaching past the end", createFrameLink(0, 3), createFrameLink(2, 4), false},
        {"range starting before", createFrameLink(1, 3), createFrameLink(0, 2), false},
        {"whole images, different bounds", entireImage(0, 0), entireImage(5, 7), true},
        {"whole images, other way", entireImage(5, 7), entireImage(0, 0), true},
        {"whole image does not hold a frame", entireImage(0, 3), createFrameLink(1), false},
        {"frame does not hold a whole image", createFrameLink(0, 3), entireImage(1, 1), false},
        {"all images hold all images", createTracesLink(), ContentPurpose(false, false, true, 4, 9), true},
        {"all images do not hold a frame", createTracesLink(), createFrameLink(0), false},
        {"all three flags hold a whole image", everything(1, 2), entireImage(), true},
        {"all three flags hold all images", everything(1, 2), createTracesLink(), true},
        {"all three flags hold a frame inside", everything(1, 2), createFrameLink(2), true},
        {"all three flags not a frame outside", everything(1, 2), createFrameLink(3), false},
        {"no flags hold nothing", ContentPurpose(false, false, false, 0, 9), createFrameLink(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outer.contains(c.inner), c.expected) << c.name;
}

// Equality is stricter than contains(): two entire-image purposes with different bounds contain
// each other and are still unequal.
TEST(ContentPurpose, EqualityComparesAllFiveFields)
{
    EXPECT_TRUE(createGlobalAttributesLink() == createGlobalAttributesLink());
    EXPECT_FALSE(createGlobalAttributesLink() != createGlobalAttributesLink());
    EXPECT_TRUE(createFrameLink(0) != createFrameLink(0, 1));
    // The bounds count even without the frame flag.
    EXPECT_NE(entireImage(0, 0), entireImage(0, 1));
    EXPECT_NE(createGlobalAttributesLink(), createTracesLink());
    // The bounds and the frame flag agree; only the additional entire-image flag makes the two
    // differ.
    EXPECT_NE(ContentPurpose(true, true, false, 1, 1), createFrameLink(1));
}
