/*
 * Checks how a mask stores, combines, copies and moves its flags, and how two strategies hand out
 * a shared mask, one holding it from the start and one creating it on first use. Masks are filled
 * from and read back into flat flag lists, row by row, so expected results can be written as plain
 * vectors. Borrowing masks lie over local byte vectors, whose bytes then show whether an operation
 * wrote in place or replaced the storage. Wrong sizes and null pointers are expected to throw,
 * while positions out of range end the process and therefore need death tests.
 */
#include "Core/DataObjects/Mask.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
//! A mask of the flags, row by row.
Mask maskOf(unsigned int width, unsigned int height, const std::vector<bool>& flags)
{
    Mask mask(width, height);
    // With width 2, flag 3 goes to x = 3 % 2 = 1, y = 3 / 2 = 1. The list should hold width *
    // height flags: a longer one would run past the last row, a shorter one leaves the remaining
    // elements unwritten here.
    for (unsigned int i = 0; i < flags.size(); ++i)
        mask.SetValid(i % width, i / width, flags[i]);
    return mask;
}

// The inverse of maskOf. It reads through IsValid rather than the raw bytes, so differing non-zero
// bytes compare as equal.
std::vector<bool> flagsOf(const Mask& mask)
{
    std::vector<bool> flags;
    for (unsigned int y = 0; y < mask.GetHeight(); ++y)
        for (unsigned int x = 0; x < mask.GetWidth(); ++x)
            flags.push_back(mask.IsValid(x, y));
    return flags;
}
} // namespace

TEST(Mask, Combinations)
{
    // Read in pairs, a and b give (1,1), (1,0), (0,1) and (0,0), so each expected vector below is
    // the operator's whole truth table.
    const std::vector<bool> a = {true, true, false, false};
    const std::vector<bool> b = {true, false, true, false};
    struct Case
    {
        const char* name;
        std::function<void(Mask&, const Mask&)> apply;
        std::vector<bool> expected;
    };
    const std::vector<Case> cases = {
        {"xor", [](Mask& m, const Mask& o) { m ^= o; }, {false, true, true, false}},
        {"or", [](Mask& m, const Mask& o) { m |= o; }, {true, true, true, false}},
        {"and", [](Mask& m, const Mask& o) { m &= o; }, {true, false, false, false}},
    };
    for (const Case& c : cases)
    {
        Mask mask = maskOf(2, 2, a);
        c.apply(mask, maskOf(2, 2, b));
        EXPECT_EQ(flagsOf(mask), c.expected) << c.name;

        // The same object stands on both sides. Xor with itself clears each flag, while or and and
        // leave the flags as they are.
        Mask self = maskOf(2, 2, a);
        c.apply(self, self);
        EXPECT_EQ(flagsOf(self), std::string(c.name) == "xor" ? std::vector<bool>(4, false) : a) << c.name;

        // 2 x 2 and 4 x 1 both have 4 flags, so comparing only the number of flags would let this
        // through. The target must be unchanged after the throw.
        Mask tall = maskOf(2, 2, a);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.apply(tall, Mask(4, 1, true)); }),
                  "Other mask has wrong size.")
            << c.name;
        EXPECT_EQ(flagsOf(tall), a);

        // Two empty masks match in size, so combining them is allowed and does nothing.
        Mask empty(0, 0);
        c.apply(empty, Mask(0, 0));
        EXPECT_EQ(empty.GetRawSize(), 0u);
    }
}

TEST(Mask, BytesOtherThanZeroAndOneReadAsValid)
{
    // A frame's mask plane is plain bytes.
    std::vector<unsigned char> bytes = {0, 1, 255, 7};
    // The last argument, false, leaves ownership with the vector, which must outlive the mask.
    Mask borrowed(reinterpret_cast<bool*>(bytes.data()), 2, 2, false);
    EXPECT_EQ(flagsOf(borrowed), (std::vector<bool>{false, true, true, true}));
    // The xor works on truth values, not on bits: 255 and 7 become 0, where a bitwise xor with 1
    // would give 254 and 6. Results are written back as 0 or 1.
    borrowed ^= Mask(2, 2, true);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 0, 0, 0}));
}

TEST(Mask, CopyAssignmentWritesInPlace)
{
    std::vector<unsigned char> bytes(6, 0);
    Mask borrowed(reinterpret_cast<bool*>(bytes.data()), 3, 2, false);
    const Mask valid(3, 2, true);
    // The sizes agree, so the flags are copied into the borrowed bytes and the mask goes on
    // borrowing.
    borrowed = valid;
    EXPECT_EQ(bytes, std::vector<unsigned char>(6, 1));
    EXPECT_FALSE(borrowed.HasOwnerShip());

    Mask target(3, 4, true);
    const Mask other(4, 3, false); // as many flags, another shape
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target = other; }),
              "Source and destination have different sizes.");
    EXPECT_EQ(flagsOf(target), std::vector<bool>(12, true));
}

TEST(Mask, CopiesOwnTheirFlags)
{
    // Byte 1 belongs to (1, 0), the position that is later changed in the copy only.
    std::vector<unsigned char> bytes = {1, 0, 1, 0};
    Mask borrowed(reinterpret_cast<bool*>(bytes.data()), 2, 2, false);
    Mask copy(borrowed);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_EQ(flagsOf(copy), flagsOf(borrowed));
    copy.SetValid(Math::Point2T<unsigned int>(1, 0), true);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Mask(nullptr, 2, 2, false); }), "data-pointer is null");
}

// What a move assignment does depends on the target: an owning one takes over the source's state,
// a borrowing one of equal size copies the flags into its memory, and a borrowing one of another
// size gives up the loan. The steps build on each other, so their order matters.
TEST(Mask, MoveAssignment)
{
    // An owning mask takes the source's state over, borrowing included.
    std::vector<unsigned char> bytes = {1, 0, 0, 1};
    Mask owning(5, 5, true);
    Mask borrowing(reinterpret_cast<bool*>(bytes.data()), 2, 2, false);
    owning = std::move(borrowing);
    EXPECT_FALSE(owning.HasOwnerShip());
    EXPECT_EQ(owning.GetRawPointer(), reinterpret_cast<bool*>(bytes.data()));
    // The source is left as an empty mask: no elements, a null pointer, and counted as owning.
    EXPECT_EQ(borrowing.GetRawSize(), 0u);
    EXPECT_EQ(borrowing.GetRawPointer(), nullptr);
    EXPECT_TRUE(borrowing.HasOwnerShip());

    // A borrowing mask of the same size receives the flags; the source keeps its own.
    Mask source = maskOf(2, 2, {false, true, true, false});
    // Despite its name, the target has been borrowing the bytes since the first move, so this
    // assignment writes into them.
    owning = std::move(source);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 1, 1, 0}));
    EXPECT_EQ(flagsOf(source), (std::vector<bool>{false, true, true, false}));

    // Of another size it becomes owning; the borrowed flags stay as they were.
    owning = Mask(3, 1, true);
    EXPECT_TRUE(owning.HasOwnerShip());
    EXPECT_EQ(flagsOf(owning), std::vector<bool>(3, true));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 1, 1, 0}));
}

TEST(Mask, InstantStrategy)
{
    // Handing in a shared pointer must keep that very mask, so the addresses are compared and not
    // the flags.
    auto shared = std::make_shared<Mask>(2, 2, false);
    InstantMask instant(shared);
    EXPECT_TRUE(instant.IsMaskSpawned());
    EXPECT_EQ(instant.sptr(), shared);
    EXPECT_EQ(&instant.ref(), shared.get());

    InstantMask valid(3, 2, true);
    EXPECT_EQ(flagsOf(valid.ref()), std::vector<bool>(6, true));
    Mask moved(2, 1, false);
    bool* memory = moved.GetRawPointer();
    // Moving a mask in passes on its memory without copying the flags, which leaves the source
    // with a null pointer.
    InstantMask fromMoved(std::move(moved));
    EXPECT_EQ(fromMoved.ref().GetRawPointer(), memory);
    EXPECT_EQ(moved.GetRawPointer(), nullptr);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { InstantMask(std::shared_ptr<Mask>()); }), "Mask is null");
}

TEST(Mask, LazyStrategyCreatesItsMaskOnFirstUse)
{
    LazyMask lazy(4, 3, true);
    EXPECT_FALSE(lazy.IsMaskSpawned());
    // as_const picks the const access, which has to create the mask too. The later sptr() and
    // ref() calls must then return this same mask.
    const Mask& mask = std::as_const(lazy).ref();
    EXPECT_TRUE(lazy.IsMaskSpawned());
    EXPECT_EQ(flagsOf(mask), std::vector<bool>(12, true));
    EXPECT_EQ(lazy.sptr().get(), &mask);
    EXPECT_EQ(&lazy.ref(), &mask);
    lazy.initializeLater(); // a created mask is not touched
    lazy.ref().SetValid(0, 0, false);
    EXPECT_FALSE(lazy.ref().IsValid(0, 0));

    // Called before the first use, initializeLater makes the mask come out all valid, although the
    // constructor was given false.
    LazyMask later(2, 2, false);
    later.initializeLater();
    EXPECT_EQ(flagsOf(*later.sptr()), std::vector<bool>(4, true));

    // The strategy's mask outlives it while shared.
    std::shared_ptr<Mask> kept;
    {
        LazyMask shortLived(1, 1, true);
        kept = shortLived.sptr();
    }
    EXPECT_TRUE(kept->IsValid(0, 0));
}

// Several threads make the first access at once: one mask is made and every thread sees
// it complete. Run under the ThreadSanitizer build (-DWEX_TSAN=ON) as well.
TEST(Mask, ConcurrentFirstAccessesGetOneMask)
{
    // Only the first access to a strategy can race, so each round starts with a fresh one.
    for (int round = 0; round < 50; ++round)
    {
        LazyMask lazy(64, 64, true);
        constexpr int threads = 8;
        // Sized before the threads start, so each thread writes its own element and nothing is
        // reallocated meanwhile.
        std::vector<const Mask*> seen(threads, nullptr);
        std::vector<char> complete(threads, 0); // not vector<bool>: one byte per thread
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // The threads wait here until all have been started. Without this gate the early
                // ones could be done before the last one exists, and the first accesses would
                // hardly overlap.
                while (!go.load())
                    std::this_thread::yield();
                // Even threads go through sptr() and odd ones through the const ref(), so both
                // ways in compete for the creation.
                const Mask* mask = (t % 2 == 0) ? lazy.sptr().get() : &std::as_const(lazy).ref();
                seen[t] = mask;
                complete[t] = mask->IsValid(63, 63) && mask->IsValid(0, 0);
            });
        go = true;
        // Joining comes before the results are read. It ends the threads' writes and makes them
        // visible to this thread.
        for (std::thread& worker : workers)
            worker.join();
        // The set drops equal addresses, so a size of 1 means that all 8 threads got the same
        // mask.
        EXPECT_EQ(std::set<const Mask*>(seen.begin(), seen.end()).size(), 1u);
        EXPECT_EQ(complete, std::vector<char>(threads, 1));
        EXPECT_EQ(seen[0], lazy.sptr().get());
    }
}

struct MaskPositionCheck
{
    const char* name;
    std::function<void()> access;
    // A regular expression searched for in what the dying process writes to stderr.
    const char* expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const MaskPositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the ending when
// renaming.
class MaskDeathTest : public testing::TestWithParam<MaskPositionCheck>
{
};

TEST_P(MaskDeathTest, EndsTheProcess)
{
    // In this style the child process starts the test program anew instead of continuing from a
    // plain fork, which matters as other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

namespace
{
// Built on the first call, so the table's lambdas can use it without capturing anything. At 3 x 2,
// x = 3 and y = 2 are the first positions outside.
Mask& probeMask()
{
    static Mask mask(3, 2, true);
    return mask;
}
} // namespace

// Each case steps over one edge only and keeps the other coordinate at 0, so the condition in the
// message shows which check fired.
INSTANTIATE_TEST_SUITE_P(
    Positions, MaskDeathTest,
    testing::Values(
        MaskPositionCheck{"IsValidColumn", [] { (void)probeMask().IsValid(3, 0); }, "IsValid: 'x < m_size.Width'"},
        MaskPositionCheck{"IsValidRow", [] { (void)probeMask().IsValid(0, 2); }, "IsValid: 'y < m_size.Height'"},
        MaskPositionCheck{"SetValidRow", [] { probeMask().SetValid(0, 2, true); }, "SetValid: 'y < m_size.Height'"},
        MaskPositionCheck{"SetValidPointColumn", [] { probeMask().SetValid(Math::Point2T<unsigned int>(3, 0), true); },
                          "SetValid: 'pos.x < m_size.Width'"},
        MaskPositionCheck{"SetValidPointRow", [] { probeMask().SetValid(Math::Point2T<unsigned int>(0, 2), true); },
                          "SetValid: 'pos.y < m_size.Height'"}),
    [](const testing::TestParamInfo<MaskPositionCheck>& info) { return std::string(info.param.name); });
