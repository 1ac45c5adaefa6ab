/*
 * Pins down the size, ownership and copy rules of FrameData (16-bit pixels) and FloatFrame, which
 * differ in what counts as empty and in the size left behind after a move or release. Frames are
 * filled with 1, 2, 3 and so on, so that a lost or shifted pixel shows up, and array addresses are
 * compared to tell a handover from a copy. For the out-of-memory case the program's operator new[]
 * is replaced by one that a scoped guard can make fail.
 */
#include "Core/DataObjects/FrameData.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

using namespace DataObjects;

namespace
{
// Pixel i gets the value i + 1, so no pixel is zero and the expected value follows from the index.
template <typename Frame>
void fillCounting(Frame& frame)
{
    std::iota(frame.begin(), frame.end(), 1);
}

template <typename Frame>
bool samePixels(const Frame& a, const Frame& b)
{
    // The size test comes first because std::equal reads as many pixels from b as a has. Only the
    // counts are compared, so 3 x 2 and 2 x 3 frames could match; tests check frameSize()
    // separately where the shape matters.
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}
} // namespace

// One side below 1 is enough: the other side is dropped too, so 0 x 10 reports 0 x 0 and there is
// no array.
TEST(FrameData, SizesBelowOneGiveTheEmptyFrame)
{
    const struct
    {
        QSize size;
        bool empty;
        QSize reported;
        std::int64_t pixels;
    } cases[] = {
        {QSize(0, 10), true, QSize(0, 0), 0}, {QSize(-3, 4), true, QSize(0, 0), 0},
        {QSize(10, 0), true, QSize(0, 0), 0}, {QSize(-1, -1), true, QSize(0, 0), 0},
        {QSize(1, 1), false, QSize(1, 1), 1}, {QSize(3, 2), false, QSize(3, 2), 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const FrameData frame(c.size);
        EXPECT_EQ(frame.empty(), c.empty);
        EXPECT_EQ(frame.frameSize(), c.reported);
        EXPECT_EQ(frame.size(), c.pixels);
        EXPECT_EQ(frame.data() == nullptr, c.empty);
        EXPECT_EQ(frame.end() - frame.begin(), c.pixels);
        EXPECT_EQ(frame.cend() - frame.cbegin(), c.pixels);
    }
}

// Unlike FrameData, a side of 0 is kept here: 0 x 10 has no pixels but does have an array and is
// not empty. Hence empty() and size() == 0 are different questions for a FloatFrame.
TEST(FloatFrame, OnlyNegativeSidesGiveTheEmptyFrame)
{
    const struct
    {
        QSize size;
        bool empty;
        QSize reported;
    } cases[] = {
        {QSize(0, 10), false, QSize(0, 10)}, {QSize(10, 0), false, QSize(10, 0)}, {QSize(0, 0), false, QSize(0, 0)},
        {QSize(-1, 4), true, QSize(0, 0)},   {QSize(4, -2), true, QSize(0, 0)},   {QSize(3, 2), false, QSize(3, 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const FloatFrame frame(c.size);
        EXPECT_EQ(frame.empty(), c.empty);
        EXPECT_EQ(frame.frameSize(), c.reported);
        EXPECT_EQ(frame.size(), c.empty ? 0 : std::int64_t(c.size.width()) * c.size.height());
        EXPECT_EQ(frame.data() == nullptr, c.empty);
    }
}

TEST(FrameData, DimensionsAndByteCountsAreSixtyFourBit)
{
    const FrameData frame(QSize(640, 480));
    EXPECT_EQ(frame.width(), 640);
    EXPECT_EQ(frame.height(), 480);
    EXPECT_EQ(frame.size(), 307200);
    EXPECT_EQ(frame.dataSize(), 614400);
    const FloatFrame floats(QSize(640, 480));
    // A float takes 4 bytes against 2 for a 16-bit pixel, so this is 1228800 against 614400.
    EXPECT_EQ(floats.dataSize(), 2 * frame.dataSize());

    // The counts are products of the two sides in 64 bits; a 2^16 x 2^16 frame would
    // wrap a 32-bit product to zero. No array of that size is allocated here.
    static_assert(std::is_same_v<decltype(frame.size()), std::int64_t>);
    static_assert(std::is_same_v<decltype(frame.dataSize()), std::int64_t>);
}

TEST(FrameData, ReleaseHandsOverThePixelsAndEmptiesTheFrame)
{
    FrameData frame(QSize(3, 2));
    fillCounting(frame);
    // release() passes ownership to the caller, who must free the array with delete[]; the array
    // form of unique_ptr does that.
    std::unique_ptr<std::uint16_t[]> pixels(frame.release());
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.frameSize(), QSize(0, 0));
    EXPECT_EQ(frame.size(), 0);
    EXPECT_EQ(frame.data(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i], i + 1);

    FloatFrame floats(QSize(3, 2));
    fillCounting(floats);
    std::unique_ptr<float[]> floatPixels(floats.release());
    EXPECT_TRUE(floats.empty());
    // A released FloatFrame reports -1 x -1, whereas one constructed from a negative size reports
    // 0 x 0. Both are empty.
    EXPECT_EQ(floats.frameSize(), QSize(-1, -1));
    EXPECT_EQ(floats.size(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(floatPixels[i], float(i + 1));
}

TEST(FrameData, MovingTakesOverSizeAndArray)
{
    FrameData source(QSize(3, 2));
    // The address is kept to prove that the move passes on the same array instead of copying
    // pixels.
    std::uint16_t* const pixels = source.data();
    FrameData target(std::move(source));
    EXPECT_EQ(target.frameSize(), QSize(3, 2));
    EXPECT_EQ(target.data(), pixels);
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.frameSize(), QSize(0, 0));

    FrameData assigned(QSize(5, 5));
    assigned = std::move(target);
    EXPECT_EQ(assigned.frameSize(), QSize(3, 2));
    EXPECT_EQ(assigned.data(), pixels);
    EXPECT_TRUE(target.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(target.frameSize(), QSize(0, 0));

    // Moving a frame onto itself through a second name must neither free the array nor reset the
    // size.
    FrameData& self = assigned;
    assigned = std::move(self);
    EXPECT_EQ(assigned.frameSize(), QSize(3, 2));
    EXPECT_EQ(assigned.data(), pixels);
}

TEST(FloatFrame, MovingLeavesTheInvalidSize)
{
    FloatFrame source(QSize(3, 2));
    float* const pixels = source.data();
    FloatFrame target(std::move(source));
    EXPECT_EQ(target.frameSize(), QSize(3, 2));
    EXPECT_EQ(target.data(), pixels);
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.frameSize(), QSize(-1, -1));
    EXPECT_EQ(source.size(), 0);

    FloatFrame assigned(QSize(1, 1));
    assigned = std::move(target);
    EXPECT_EQ(assigned.data(), pixels);
    EXPECT_EQ(target.frameSize(), QSize(-1, -1)); // NOLINT(bugprone-use-after-move)
}

// Runs the copy tests below once for each frame type, since both must follow the same copy rules.
template <typename Frame>
class FrameCopies : public testing::Test
{
};
using FrameTypes = testing::Types<FrameData, FloatFrame>;
TYPED_TEST_SUITE(FrameCopies, FrameTypes);

TYPED_TEST(FrameCopies, CopiesAreIndependent)
{
    TypeParam source(QSize(3, 2));
    fillCounting(source);

    TypeParam constructed(source);
    EXPECT_EQ(constructed.frameSize(), QSize(3, 2));
    EXPECT_NE(constructed.data(), source.data());
    EXPECT_TRUE(samePixels(constructed, source));
    constructed.data()[4] = 99;
    EXPECT_EQ(source.data()[4], 5);

    // The target starts larger, 49 pixels against 6, so the assignment has to replace its size as
    // well as its pixels.
    TypeParam assigned(QSize(7, 7));
    fillCounting(assigned);
    assigned = source;
    EXPECT_EQ(assigned.frameSize(), QSize(3, 2));
    EXPECT_NE(assigned.data(), source.data());
    EXPECT_TRUE(samePixels(assigned, source));
    assigned.data()[0] = 42;
    EXPECT_EQ(source.data()[0], 1);

    // A smaller frame grows: the fresh array has room for every copied pixel.
    TypeParam small(QSize(1, 1));
    small = source;
    EXPECT_TRUE(samePixels(small, source));
}

TYPED_TEST(FrameCopies, SelfAssignmentChangesNothing)
{
    TypeParam frame(QSize(3, 2));
    fillCounting(frame);
    auto* const pixels = frame.data();
    TypeParam& alias = frame;
    frame = alias;
    EXPECT_EQ(frame.frameSize(), QSize(3, 2));
    // An unchanged address shows that self-assignment keeps the array and does not allocate a new
    // one.
    EXPECT_EQ(frame.data(), pixels);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame.data()[i], i + 1);
}

TYPED_TEST(FrameCopies, EmptySourcesCopyEmpty)
{
    // A negative side is used because it makes both types empty; 0 x 3 would be a non-empty
    // FloatFrame.
    const TypeParam empty(QSize(-2, 3));
    const TypeParam copy(empty);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.frameSize(), empty.frameSize());

    TypeParam target(QSize(2, 2));
    target = empty;
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.size(), 0);
}

namespace
{
// Array allocations of at least this many bytes fail while it is not zero, as an
// exhausted heap would make them fail.
std::size_t failingArrayBytes = 0;

// Holds the failure on for one scope. The destructor switches it off even when the scope is left
// by an exception, and copying is barred because the first copy destroyed would end the failure
// early.
class FailingArrayAllocations
{
public:
    explicit FailingArrayAllocations(std::size_t bytes) { failingArrayBytes = bytes; }
    FailingArrayAllocations(const FailingArrayAllocations&) = delete;
    FailingArrayAllocations& operator=(const FailingArrayAllocations&) = delete;
    ~FailingArrayAllocations() { failingArrayBytes = 0; }
};
} // namespace

// Every other request goes on to the operator new[] that this replacement hides (that of
// the sanitizer runtime or of the C++ library), so that the matching delete[] and the
// sanitizer's checks stay as they are.
void* operator new[](std::size_t size)
{
    if (failingArrayBytes != 0 && size >= failingArrayBytes)
        throw std::bad_alloc();
    using Allocate = void* (*)(std::size_t);
    // _Znam is the mangled name of operator new[](unsigned long), and RTLD_NEXT starts the search
    // after this program's own definition, so the call cannot find itself. The lookup runs once,
    // on the first request.
    static const auto next = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "_Znam"));
    if (next == nullptr)
        throw std::bad_alloc();
    return next(size);
}

TEST(FloatFrame, FailedCopyAssignmentLeavesTheTargetIntact)
{
    // Freeing the target's array before the new one is allocated would leave a freed
    // array behind when the allocation fails, to be freed again by the destructor.
    FloatFrame target(QSize(2, 2));
    fillCounting(target);
    float* const pixels = target.data();
    // The source is built before the guard exists, as its own array of 64 * 64 * 4 = 16384 bytes
    // would already reach the limit.
    FloatFrame source(QSize(64, 64));
    fillCounting(source);
    {
        const FailingArrayAllocations failing(64 * 64 * sizeof(float));
        EXPECT_THROW(target = source, std::bad_alloc);
    }
    EXPECT_EQ(target.frameSize(), QSize(2, 2));
    // The old address, size and pixels together show that the assignment allocates first and
    // changes the target only afterwards.
    EXPECT_EQ(target.data(), pixels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target.data()[i], float(i + 1));

    FrameData frame(QSize(2, 2));
    fillCounting(frame);
    FrameData large(QSize(64, 64));
    fillCounting(large);
    {
        const FailingArrayAllocations failing(64 * 64 * sizeof(std::uint16_t));
        EXPECT_THROW(frame = large, std::bad_alloc);
    }
    EXPECT_EQ(frame.frameSize(), QSize(2, 2));
    EXPECT_EQ(frame.data()[3], 4);
}
