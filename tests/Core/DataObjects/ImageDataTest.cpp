/*
 * Pins down the behaviour of the pixel storage ImageData: addressing, type codes, ownership of the
 * memory, and what copies and moves do with it. The ownership tests use three kinds of memory,
 * namely arrays the storage owns, arrays of the caller and memory blocks, and follow addresses,
 * values and the counters of CountingBlock to see who frees what. Where an operation is refused,
 * they check the message and often also the state left behind. Position checks end the process, so
 * they run as parameterised death tests on a shared 3 × 2 probe.
 */
#include "Core/DataObjects/ImageData.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
//! A memory block over a caller's array that counts what the storage asks of it.
class CountingBlock : public RTE::MemoryBlock
{
public:
    // The counters are references to variables of the test, so they can still be read once the
    // block is gone; they have to outlive it.
    CountingBlock(void* memory, int& gets, int& releases, int& destructions)
        : m_memory(memory), m_gets(gets), m_releases(releases), m_destructions(destructions)
    {
    }
    // Destruction is counted apart from release, so a test can tell a block that was merely
    // destroyed from one that was released.
    ~CountingBlock() override { ++m_destructions; }
    void* get() const override
    {
        ++m_gets;
        return m_memory;
    }
    // Answers 0 whatever the array holds; the tests build 2 × 2 storages over such a block all the
    // same.
    std::uint64_t size() const override { return 0; }
    // Nothing is freed here, because the array belongs to the test. A second release would be
    // harmless to memory and visible in the count.
    void release() override { ++m_releases; }

private:
    void* m_memory;
    int& m_gets;
    int& m_releases;
    int& m_destructions;
};

// Consecutive values make each pixel recognisable: iota(6) gives 1 to 6, so index i holds i + 1
// and a shifted or swapped pixel is noticed.
std::vector<int> iota(std::size_t count, int first = 1)
{
    std::vector<int> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

std::vector<int> pixelsOf(const ImageData<int>& data)
{
    return std::vector<int>(data.begin(), data.end());
}
} // namespace

TEST(ImageData, GeometryAndAddressing)
{
    ImageData<int> data(10, 5, 0);
    data.SetPixel(3, 2, 42);
    // Pixels are stored row by row: row 2 of a storage 10 wide starts at 20, so column 3 lies at
    // 20 + 3 = 23.
    EXPECT_EQ(data.GetArrayOffset(3, 2), 23u);
    EXPECT_EQ(data[23], 42);
    EXPECT_EQ(data.GetPixel(Math::Point2T<unsigned int>(3, 2)), 42);
    EXPECT_EQ(data(3, 2), 42);
    data[Math::Point2T<unsigned int>(9, 4)] = 7;
    // Position (9, 4) has offset 4 * 10 + 9 = 49, the last of 50 pixels, and so sits directly
    // before end().
    EXPECT_EQ(*(data.end() - 1), 7);
    EXPECT_TRUE(data.IsValidPosition(9, 4));
    // Width and height are exclusive limits: column 10 of 10 and row 5 of 5 are already outside.
    EXPECT_FALSE(data.IsValidPosition(10, 0));
    EXPECT_FALSE(data.IsValidPosition(0, 5));
    EXPECT_EQ(data.GetRawSize(), 50u);

    // One zero dimension is enough to make the storage empty; the 5 rows hold no pixel, so not
    // even (0, 0) is valid.
    ImageData<int> flat(0, 5);
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(flat.GetRawSize(), 0u);
    EXPECT_EQ(flat.begin(), flat.end());
    EXPECT_FALSE(flat.IsValidPosition(0, 0));
    flat.Fill(3); // no pixel to write
}

TEST(ImageData, CountsAndOffsetsBeyondThirtyTwoBits)
{
    // Never read: the storage only has to compute its extent and offsets.
    unsigned char byte = 0;
    // The count of 10000000000 exceeds 4294967296, so arithmetic in 32 bits would wrap it to
    // 1410065408. The last argument makes the storage borrow the single byte, so it will not try
    // to free it.
    ImageData<unsigned char> huge(&byte, 100000, 100000, false);
    EXPECT_EQ(huge.GetRawSize(), 10000000000ull);
    EXPECT_EQ(huge.GetArrayOffset(99999, 99999), 10000000000ull - 1);
    EXPECT_EQ(huge.end() - huge.begin(), 10000000000ll);
}

TEST(ImageData, TypeCodes)
{
    // The codes are spelled as numbers and not as enumerators, so renumbering the enumeration
    // fails here.
    EXPECT_EQ(ImageData<unsigned char>(1, 1).GetDataType(), 1);
    EXPECT_EQ(ImageData<double>(1, 1).GetDataType(), 3);
    EXPECT_EQ(ImageData<float>(1, 1).GetDataType(), 4);
    EXPECT_EQ(ImageData<int>(1, 1).GetDataType(), 5);
    EXPECT_EQ(ImageData<unsigned int>(1, 1).GetDataType(), 6);
    EXPECT_EQ(ImageData<unsigned short>(1, 1).GetDataType(), 7);
}

TEST(ImageData, FillKeepsExactBits)
{
    // A NaN compares unequal even to itself, so only its bits can show that the same NaN was
    // stored.
    const float nan = std::bit_cast<float>(0x7FC12345u);
    ImageData<float> data(3, 2, nan);
    for (float value : data)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x7FC12345u);
    // Assigning a value fills every pixel. -0.0f equals 0.0f when compared as floats, so the check
    // looks for the sign bit instead.
    data = -0.0f;
    for (float value : data)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x80000000u);
}

TEST(ImageData, NullPointersAreRefused)
{
    for (bool owner : {false, true})
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([owner] { ImageData<int>(nullptr, 2, 2, owner); }),
                  "data-pointer is null");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { ImageData<int>(std::unique_ptr<RTE::MemoryBlock>(), 2, 2); }),
              "data-pointer is null");

    int gets = 0, releases = 0, destructions = 0;
    // The block exists this time, but the address it answers is null, which must be refused just
    // like a null pointer.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  ImageData<int>(std::make_unique<CountingBlock>(nullptr, gets, releases, destructions), 2, 2);
              }),
              "data-pointer is null");
    EXPECT_EQ(destructions, 1) << "a refused block is destroyed";

    auto released = std::make_unique<RTE::HeapMemory>(16);
    released->release();
    // A released heap block is refused with a LogicError and its own message, unlike the null
    // pointers above.
    EXPECT_EQ(thrownMessage<RTE::LogicError>([&] { ImageData<int>(std::move(released), 2, 2); }),
              "Memory has already been released");
}

TEST(ImageData, BorrowedMemoryStaysWithItsOwner)
{
    std::vector<int> caller = iota(6);
    {
        ImageData<int> view(caller.data(), 3, 2, false);
        EXPECT_FALSE(view.HasOwnerShip());
        view.SetPixel(0, 1, 99);
        // A borrowing storage has nothing to give away: the caller gets null, and the view keeps
        // its pointer and stays usable.
        EXPECT_EQ(view.ReleaseRawPointer(), nullptr);
        EXPECT_EQ(view.GetRawPointer(), caller.data());
    }
    // Pixel (0, 1) of a storage 3 wide is element 1 * 3 + 0 = 3 of the array.
    EXPECT_EQ(caller[3], 99); // alive and written through

    // An owning storage frees an array handed over (the leak check of the sanitizer run
    // would report it otherwise).
    ImageData<int> owning(new int[6], 3, 2, true);
    EXPECT_TRUE(owning.HasOwnerShip());
}

TEST(ImageData, MemoryBlockIsReleasedOnceAndTravelsWithMoves)
{
    std::vector<int> memory = iota(4);
    int gets = 0, releases = 0, destructions = 0;
    {
        // The last argument fills the block's memory with 5, replacing the values 1 to 4; the
        // check on `moved` relies on that.
        ImageData<int> block(std::make_unique<CountingBlock>(memory.data(), gets, releases, destructions), 2, 2, 5);
        // A storage over a block does not count as owner of its pixels, although it holds the
        // block and releases it at the end. So no raw pointer can be released from it either.
        EXPECT_FALSE(block.HasOwnerShip());
        EXPECT_EQ(block.ReleaseRawPointer(), nullptr);
        EXPECT_EQ(block.GetRawPointer(), memory.data());
        ImageData<int> moved(std::move(block));
        EXPECT_EQ(moved.GetRawPointer(), memory.data());
        {
            ImageData<int> gone(std::move(block)); // the emptied source holds no block any more
        }
        // `gone` has been destroyed by now. Had the emptied source kept a reference to the block,
        // this scope would already have released it under `moved`.
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(pixelsOf(moved), std::vector<int>(4, 5));
    }
    // The address is asked for once, at construction, and then kept; neither the moves nor
    // GetRawPointer ask the block again.
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(destructions, 1);
}

TEST(ImageData, CopiesOwnNewMemory)
{
    std::vector<int> caller = iota(6);
    ImageData<int> view(caller.data(), 3, 2, false);
    ImageData<int> copy(view);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_NE(copy.GetRawPointer(), caller.data());
    EXPECT_EQ(pixelsOf(copy), caller);
    // Writing to the copy must not show in the array behind the view, whose first value stays 1.
    copy.SetPixel(0, 0, -1);
    EXPECT_EQ(caller[0], 1);

    auto variantCopy = view.CreateCopy();
    auto& typed = dynamic_cast<ImageData<int>&>(*variantCopy);
    EXPECT_TRUE(typed.HasOwnerShip());
    EXPECT_EQ(pixelsOf(typed), caller);
}

TEST(ImageData, CopyAssignmentWritesInPlaceAndNeedsEqualSizes)
{
    std::vector<int> caller(6, 0);
    ImageData<int> view(caller.data(), 3, 2, false);
    const ImageData<int> source(3, 2, 8);
    // Assignment writes the pixels into the memory the view already uses, so the caller's array
    // changes and the view keeps its address.
    view = source;
    EXPECT_EQ(caller, std::vector<int>(6, 8));
    EXPECT_EQ(view.GetRawPointer(), caller.data());

    ImageData<int> tall(3, 4, 1); // same count as a 4 × 3, other shape
    ImageData<int> wide(4, 3, 2);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { tall = wide; }),
              "Source and destination have different sizes.");
    // The sizes are compared before any pixel is written, so all 12 target pixels keep their 1.
    EXPECT_EQ(pixelsOf(tall), std::vector<int>(12, 1));
}

TEST(ImageData, MoveConstructionTakesEverything)
{
    int* array = new int[6]{1, 2, 3, 4, 5, 6};
    ImageData<int> source(array, 3, 2, true);
    ImageData<int> target(std::move(source));
    EXPECT_EQ(target.GetRawPointer(), array);
    EXPECT_TRUE(target.HasOwnerShip());
    EXPECT_EQ(target.GetWidth(), 3u);
    EXPECT_EQ(source.GetWidth(), 0u);
    EXPECT_EQ(source.GetHeight(), 0u);
    EXPECT_EQ(source.GetRawPointer(), nullptr);
    // An emptied storage counts as owning again, because nothing borrowed is left in it. A later
    // move into it can therefore take over memory instead of writing in place.
    EXPECT_TRUE(source.HasOwnerShip());

    // The emptied storage is an ordinary 0 × 0 storage.
    ImageData<int> copy(source);
    EXPECT_TRUE(copy.empty());
    source = ImageData<int>(2, 2, 4);
    EXPECT_EQ(pixelsOf(source), std::vector<int>(4, 4));
}

TEST(ImageData, MoveAssignmentIntoOwningStorageStealsMemory)
{
    std::vector<int> caller = iota(6);
    ImageData<int> borrowing(caller.data(), 3, 2, false);
    ImageData<int> owning(5, 5, 0);
    // From here on the target points at the caller's array and frees nothing, so that array has to
    // outlive it.
    owning = std::move(borrowing);
    EXPECT_EQ(owning.GetRawPointer(), caller.data());
    EXPECT_FALSE(owning.HasOwnerShip()) << "an owning storage takes the source's state, borrowing included";
    EXPECT_EQ(borrowing.GetRawPointer(), nullptr);
    EXPECT_EQ(borrowing.GetWidth(), 0u);
}

TEST(ImageData, MoveAssignmentIntoBorrowedStorage)
{
    // Same size: the pixels land in the caller's memory, the source keeps its own.
    std::vector<int> caller(6, 0);
    ImageData<int> view(caller.data(), 3, 2, false);
    ImageData<int> source(3, 2, 7);
    int* sourceMemory = source.GetRawPointer();
    // Whoever lent the memory expects the result there, so the view cannot simply take the
    // source's pointer; with equal sizes the move is carried out as a copy.
    view = std::move(source);
    EXPECT_EQ(caller, std::vector<int>(6, 7));
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(source.GetRawPointer(), sourceMemory);
    EXPECT_EQ(pixelsOf(source), std::vector<int>(6, 7));

    // Another size: the storage becomes owning, the caller's memory keeps its values.
    ImageData<int> bigger(4, 4, 9);
    // The 16 pixels do not fit the 6 borrowed ones, so the view gets an array of its own with a
    // copy of them, and the source keeps its size.
    view.MoveFrom(std::move(bigger));
    EXPECT_TRUE(view.HasOwnerShip());
    EXPECT_NE(view.GetRawPointer(), caller.data());
    EXPECT_EQ(view.GetWidth(), 4u);
    EXPECT_EQ(pixelsOf(view), std::vector<int>(16, 9));
    EXPECT_EQ(caller, std::vector<int>(6, 7));
    EXPECT_EQ(bigger.GetWidth(), 4u);
}

TEST(ImageData, BlockStorageTurnedOwningReleasesBlockOnce)
{
    std::vector<int> memory(4, 0);
    int gets = 0, releases = 0, destructions = 0;
    {
        ImageData<int> block(std::make_unique<CountingBlock>(memory.data(), gets, releases, destructions), 2, 2);
        block = ImageData<int>(3, 3, 1); // reallocates; the block stays held
        EXPECT_TRUE(block.HasOwnerShip());
        EXPECT_EQ(releases, 0);
        block = ImageData<int>(1, 1, 2); // now owning: frees its array, releases the block
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(destructions, 1);
    }
    // Leaving the scope destroys the storage, which must not release the block a second time.
    EXPECT_EQ(releases, 1);
}

TEST(ImageData, FailedReallocationLeavesTheTargetAsItWas)
{
    // The source claims far more pixels than memory can hold; it is never read.
    double one = 1.0;
    // The pixel count, 2^64 - 2^33 + 1, still fits in 64 bits, but at 8 bytes per pixel the byte
    // count does not. No array of that size can be allocated, and new[] reports this with
    // std::bad_alloc or a type derived from it.
    ImageData<double> enormous(&one, 0xFFFFFFFFu, 0xFFFFFFFFu, false);
    std::vector<double> caller(4, 3.0);
    ImageData<double> view(caller.data(), 2, 2, false);
    // The sizes differ, so this move needs a new array. It has to be obtained before pointer, size
    // or ownership change; otherwise a failure would leave the view half converted.
    EXPECT_THROW(view = std::move(enormous), std::bad_alloc);
    EXPECT_EQ(view.GetRawPointer(), caller.data());
    EXPECT_EQ(view.GetWidth(), 2u);
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(view.GetPixel(1, 1), 3.0);
}

TEST(ImageData, ReleasedStorageRefusesToBeCopied)
{
    ImageData<int> released(3, 2, 4);
    int* array = released.ReleaseRawPointer();
    // The released array now belongs to the test; wrapping it before the assertions frees it even
    // if one of them ends the test early.
    std::unique_ptr<int[]> owner(array);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(released.ReleaseRawPointer(), nullptr);
    EXPECT_EQ(released.GetRawPointer(), nullptr);
    // A released storage is not the same as an emptied one: it keeps its 3 × 2 size and its
    // ownership but has no pixels.
    EXPECT_TRUE(released.HasOwnerShip());
    EXPECT_EQ(released.GetWidth(), 3u);
    EXPECT_EQ(array[5], 4);

    ImageData<int> other(3, 2, 1);
    std::vector<int> caller(6, 0);
    ImageData<int> view(caller.data(), 3, 2, false);
    ImageData<float> floats(3, 2, 1.0f);
    // The other storages are 3 × 2 as well, so a size mismatch cannot be the reason for a refusal.
    // The label names the operation when an expectation in the shared loop fails.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"copy construction", [&] { ImageData<int> copy(released); }},
        {"CreateCopy", [&] { released.CreateCopy(); }},
        {"copy from", [&] { other = released; }},
        {"copy into", [&] { released = other; }},
        {"converting copy from", [&] { ImageData<float> converted(released, true); }},
        {"converting copy into", [&] { released.DeepCopyFrom(floats); }},
        {"Assign from", [&] { floats.Assign(released); }},
        {"move into borrowed", [&] { view = std::move(released); }},
        {"Fill", [&] { released.Fill(0); }},
    };
    for (const auto& [what, operation] : refused)
        EXPECT_EQ(thrownMessage<RTE::LogicError>(operation), "Pixel memory has been released") << what;
    // The targets must be untouched, so the check for released memory has to come before the first
    // write.
    EXPECT_EQ(pixelsOf(other), std::vector<int>(6, 1));
    EXPECT_EQ(caller, std::vector<int>(6, 0));

    // The storage only knows its size: a converting copy without pixels works.
    ImageData<float> shaped(released, false);
    EXPECT_EQ(shaped.GetWidth(), 3u);
    // A move into it makes it whole again.
    released = ImageData<int>(2, 2, 6);
    EXPECT_EQ(pixelsOf(released), std::vector<int>(4, 6));
}

namespace
{
//! Answers the RGB type code, which is no pixel type.
class RgbImageData : public ImageDataVariant
{
public:
    const Math::Size2T<unsigned int>& GetSize() const override { return m_size; }
    unsigned int GetWidth() const override { return 1; }
    unsigned int GetHeight() const override { return 1; }
    std::unique_ptr<ImageDataVariant> CreateCopy() const override { return nullptr; }
    // This code stands for none of the pixel types the dispatch knows, so a dispatch that goes by
    // the code has to refuse the object.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_RGB; }
    bool HasOwnerShip() const override { return true; }
    void Assign(const ImageDataVariant&) override {}

private:
    Math::Size2T<unsigned int> m_size{1, 1};
};
} // namespace

TEST(ImageData, DispatchByPixelType)
{
    ImageData<unsigned short> words(2, 1, 3);
    const ImageDataVariant& variant = words;
    EXPECT_EQ(visitImageData([](const auto& typed) { return typed.GetDataType(); }, variant), BufferApi::DT_WORD);
    ImageDataVariant& writable = words;
    // Arguments after the variant are passed on to the callable behind the typed storage; here 11
    // arrives as `value`.
    visitImageData([](auto& typed, int value) { typed.Fill(static_cast<unsigned short>(value)); }, writable, 11);
    EXPECT_EQ(words.GetPixel(1, 0), 11);

    RgbImageData rgb;
    bool called = false;
    // The callable must not run for an unknown type, which `called` records.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { visitImageData([&](const auto&) { called = true; }, rgb); }),
              "Unsupported image data type");
    EXPECT_FALSE(called);
    ImageData<int> target(1, 1, 5);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.Assign(rgb); }), "Unsupported image data type");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(words, rgb); }), "Unsupported image data type");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageDataCopyOfType<int>(rgb, true); }),
              "Unsupported image data type");
    EXPECT_EQ(target.GetPixel(0, 0), 5);
}

// Position checks end the process in every build, naming operation and condition.
struct PositionCheck
{
    // Also becomes the name of the test instance, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    std::function<void()> access;
    // A regular expression that is searched for in the error output of the dying process, not a
    // literal text.
    const char* expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const PositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

class ImageDataDeathTest : public testing::TestWithParam<PositionCheck>
{
};

TEST_P(ImageDataDeathTest, EndsTheProcess)
{
    // In this style the child process starts the test binary anew and runs only this test, which
    // avoids trouble from forking while other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

namespace
{
ImageData<int>& probe()
{
    // Built on first use, so the lambdas in the parameter list do not depend on the order in which
    // static objects are initialised.
    static ImageData<int> data(3, 2, 0);
    return data;
}
// The const reference selects the reading overloads. Their operators report failures as GetPixel,
// while the writable ones report operator().
const ImageData<int>& constProbe()
{
    return probe();
}
using P = Math::Point2T<unsigned int>;
} // namespace

// The probe is 3 × 2, so column 3 and row 2 are the first ones outside. Position (9, 9) breaks
// both limits and must name x, which fixes the order of the checks. The parentheses of operator()
// are escaped because the expected text is a regular expression.
INSTANTIATE_TEST_SUITE_P(
    Positions, ImageDataDeathTest,
    testing::Values(
        PositionCheck{"GetPixelColumn", [] { constProbe().GetPixel(3, 0); }, "GetPixel: 'x < m_size.Width'"},
        PositionCheck{"GetPixelRow", [] { constProbe().GetPixel(0, 2); }, "GetPixel: 'y < m_size.Height'"},
        PositionCheck{"GetPixelColumnFirst", [] { constProbe().GetPixel(9, 9); }, "GetPixel: 'x < m_size.Width'"},
        PositionCheck{"ConstCall", [] { constProbe()(0, 2); }, "GetPixel: 'y < m_size.Height'"},
        PositionCheck{"ConstPoint", [] { constProbe()[P(3, 0)]; }, "GetPixel: 'x < m_size.Width'"},
        PositionCheck{"SetPixelPointColumn", [] { probe().SetPixel(P(3, 0), 1); }, "SetPixel: 'pos.x < m_size.Width'"},
        PositionCheck{"SetPixelPointRow", [] { probe().SetPixel(P(0, 2), 1); }, "SetPixel: 'pos.y < m_size.Height'"},
        PositionCheck{"SetPixelRow", [] { probe().SetPixel(0, 2, 1); }, "SetPixel: 'y < m_size.Height'"},
        PositionCheck{"WritableCall", [] { probe()(3, 0) = 1; }, "operator\\(\\): 'x < m_size.Width'"},
        PositionCheck{"WritablePoint", [] { probe()[P(0, 2)] = 1; }, "operator\\(\\): 'y < m_size.Height'"}),
    [](const testing::TestParamInfo<PositionCheck>& info) { return std::string(info.param.name); });

TEST(ImageDataLine, OneRowAsDoubles)
{
    ImageData<unsigned int> words(3, 2, 0);
    words.SetPixel(0, 1, 4294967295u);
    words.SetPixel(2, 1, 7);
    // The largest 32-bit value is exact as a double, whose significand has 53 bits; a detour
    // through int would turn it into -1.
    EXPECT_EQ(getImageDataLine(words, 1), (std::vector<double>{4294967295.0, 0.0, 7.0}));
    // A row outside the image gives an empty line, whereas GetPixel would end the process. Row 2
    // is the first one outside.
    EXPECT_TRUE(getImageDataLine(words, 2).empty());
    EXPECT_TRUE(getImageDataLine(words, 4000000000u).empty());
    EXPECT_TRUE(getImageDataLine(ImageData<int>(0, 3), 0).empty());
    EXPECT_TRUE(getImageDataLine(ImageData<int>(3, 0), 0).empty());

    ImageData<float> floats(2, 1, std::numeric_limits<float>::quiet_NaN());
    floats[1] = -std::numeric_limits<float>::infinity();
    const auto line = getImageDataLine(floats, 0);
    // The size is asserted, not just expected, because the next lines index into the vector.
    ASSERT_EQ(line.size(), 2u);
    EXPECT_TRUE(std::isnan(line[0]));
    EXPECT_EQ(line[1], -std::numeric_limits<double>::infinity());
    // The smallest int is written as a difference because 2147483648 does not fit in an int and
    // the minus sign would be applied only afterwards.
    EXPECT_EQ(getImageDataLine(ImageData<int>(1, 1, -2147483647 - 1), 0), std::vector<double>{-2147483648.0});

    RgbImageData rgb;
    // Row 5 is outside this 1 × 1 image too, yet no empty line comes back: the type is checked
    // before the row.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { getImageDataLine(rgb, 5); }), "Unsupported image data type");
}
