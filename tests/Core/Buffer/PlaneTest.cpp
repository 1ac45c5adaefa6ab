/*
 * Checks the planes, the two-dimensional pixel arrays behind frames, with the factory and the
 * memory blocks they are made from. The tests write through one access path and read through
 * another, or straight from the data pointer, to fix the rules for converting numbers, the memory
 * layout and the bounds. Further tests cover resizing, copying and who owns the pixel memory: the
 * plane, a block shared by several planes, or the caller after a release. Colour planes have tests
 * of their own, because their numbers are packed bytes and some of their rules differ from those
 * of the numeric planes.
 */
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Buffer/PlaneMemory.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace BufferApi;

namespace
{
const double nan = std::numeric_limits<double>::quiet_NaN();

// Takes ownership of the raw pointer that the factory function returns; the result is null for a
// type it cannot create.
std::unique_ptr<I_PlaneBase> makePlane(E_DataType type, unsigned sizeX, unsigned sizeY)
{
    return std::unique_ptr<I_PlaneBase>(CreatePlane(type, sizeX, sizeY));
}

struct DoubleCase
{
    E_DataType type;
    double in;
    double stored; // read back through GetPixelDouble
};

TEST(Plane, ValuesFromDoubleAreClampedThenTruncated)
{
    // Limits apply first, then the fraction is dropped towards zero: 300 becomes 255 in a byte,
    // 254.9 becomes 254, and 65535.9 becomes 65535 in a word. NaN gives 0 in the unsigned types
    // but the lowest value in a signed int. Float planes clamp as well, so infinity is stored as
    // FLT_MAX.
    const DoubleCase cases[] = {
        {DT_BYTE, 254.9, 254},
        {DT_BYTE, -0.5, 0},
        {DT_BYTE, 300, 255},
        {DT_BYTE, nan, 0},
        {DT_BYTE, 0.99, 0},
        {DT_WORD, 65535.9, 65535},
        {DT_WORD, 70000, 65535},
        {DT_WORD, -3, 0},
        {DT_WORD, 12.9, 12},
        {DT_WORD, nan, 0},
        {DT_INT32, 3e9, 2147483647},
        {DT_INT32, -3e9, -2147483648.0},
        {DT_INT32, nan, -2147483648.0},
        {DT_INT32, -2.9, -2},
        {DT_INT32, 2.9, 2},
        {DT_UINT32, 5e9, 4294967295.0},
        {DT_UINT32, -1, 0},
        {DT_UINT32, nan, 0},
        {DT_UINT32, 4294967294.7, 4294967294.0},
        {DT_FLOAT, 1e39, FLT_MAX},
        {DT_FLOAT, -1e39, -FLT_MAX},
        {DT_FLOAT, INFINITY, FLT_MAX},
        {DT_FLOAT, 0.1, double(0.1f)},
        {DT_DOUBLE, 1e300, 1e300},
        {DT_DOUBLE, -0.25, -0.25},
    };
    for (const auto& c : cases)
    {
        auto plane = makePlane(c.type, 2, 2);
        plane->SetPixelDouble(1, 1, c.in);
        EXPECT_EQ(plane->GetPixelDouble(1, 1), c.stored) << "type " << c.type << " value " << c.in;
        // The fast path must convert in the same way. It uses another pixel, so the value stored
        // before cannot stand in for its result.
        plane->SetPixelFast(0, 1, c.in);
        EXPECT_EQ(plane->GetPixelFast(0, 1), c.stored) << "fast, type " << c.type << " value " << c.in;
    }
    // NaN survives in a float plane. It is checked apart from the table because NaN never compares
    // equal to itself.
    auto floatPlane = makePlane(DT_FLOAT, 1, 1);
    floatPlane->SetPixelDouble(0, 0, nan);
    EXPECT_TRUE(std::isnan(floatPlane->GetPixelDouble(0, 0)));
}

struct IntCase
{
    E_DataType type;
    int in;
    double stored;
};

TEST(Plane, ValuesFromIntAreClamped)
{
    // Negative numbers become 0 in the unsigned types. A float has 24 bits of precision, so
    // 16777217, which is 2^24 + 1, is stored as 16777216.
    const IntCase cases[] = {
        {DT_BYTE, 1000, 255},          {DT_BYTE, -5, 0},
        {DT_WORD, 70000, 65535},       {DT_WORD, -1, 0},
        {DT_INT32, INT_MIN, INT_MIN},  {DT_UINT32, -7, 0},
        {DT_UINT32, INT_MAX, INT_MAX}, {DT_FLOAT, 16777217, 16777216.0},
        {DT_DOUBLE, -42, -42},
    };
    for (const auto& c : cases)
    {
        auto plane = makePlane(c.type, 1, 1);
        plane->SetPixelInt32(0, 0, c.in);
        EXPECT_EQ(plane->GetPixelDouble(0, 0), c.stored) << "type " << c.type << " value " << c.in;
    }
}

TEST(Plane, ReadingAsIntTruncatesOrReinterprets)
{
    auto uintPlane = makePlane(DT_UINT32, 1, 1);
    uintPlane->SetPixelDouble(0, 0, 4294967295.0);
    // The largest unsigned value keeps its bits when read as int and so reads as -1; it is not
    // clamped to INT_MAX.
    EXPECT_EQ(uintPlane->GetPixelInt32(0, 0), -1);
    EXPECT_EQ(uintPlane->GetPixelDouble(0, 0), 4294967295.0);

    // Unlike writing, reading does not clamp: NaN and values beyond the int range give INT_MIN,
    // even for the positive 3e9. The fraction is dropped before the range counts, so 2147483647.9
    // still gives INT_MAX.
    const struct
    {
        double value;
        int expected;
    } doubles[] = {{2.9, 2}, {-2.9, -2}, {nan, INT_MIN}, {3e9, INT_MIN}, {-3e9, INT_MIN}, {2147483647.9, INT_MAX}};
    for (const auto& c : doubles)
    {
        auto plane = makePlane(DT_DOUBLE, 1, 1);
        plane->SetPixelDouble(0, 0, c.value);
        EXPECT_EQ(plane->GetPixelInt32(0, 0), c.expected) << c.value;
    }
}

TEST(Plane, OutsideThePlaneReadsZeroAndIgnoresWrites)
{
    auto plane = makePlane(DT_WORD, 3, 2);
    // Without a check of x, column 3 of row 0 would land in row 1, column 0, because the rows lie
    // one behind the other. The loop over the raw values below would find such a write.
    plane->SetPixelDouble(3, 0, 5);
    plane->SetPixelInt32(0, 2, 5);
    EXPECT_EQ(plane->GetPixelDouble(3, 0), 0.0);
    EXPECT_EQ(plane->GetPixelInt32(0, 2), 0);
    const auto* values = static_cast<const unsigned short*>(plane->GetDataPointer());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(values[i], 0);
}

TEST(Plane, ValuesLieRowAfterRow)
{
    auto plane = makePlane(DT_INT32, 3, 2);
    auto& typed = dynamic_cast<I_Plane<int>&>(*plane);
    typed.SetPixel(2, 1, 7);
    typed.SetPixel(1, 0, 4);
    const int* values = static_cast<const int*>(plane->GetDataPointer());
    // A pixel lies at x + y * 3: (1, 0) at element 1 and (2, 1) at element 5.
    EXPECT_EQ(values[1], 4);
    EXPECT_EQ(values[5], 7);
    EXPECT_EQ(typed.GetPixel(2, 1), 7);
    EXPECT_TRUE(IsOfType<int>(*plane));
    EXPECT_FALSE(IsOfType<float>(*plane));
    EXPECT_FALSE(IsOfType<short>(*plane));
}

//! A 4 × 4 byte plane holding x + 10 y with default value 7.
std::unique_ptr<C_Plane<unsigned char>> numberedPlane()
{
    auto plane = std::make_unique<C_Plane<unsigned char>>(4, 4);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            plane->SetPixel(x, y, static_cast<unsigned char>(x + 10 * y));
    plane->SetDefaultValueBase(7);
    return plane;
}

TEST(Plane, ResizeCropsExtendsAndFills)
{
    // The bounds are inclusive positions in the old plane and may be negative. For x 2 to 4 and y
    // 3 to 4, the first new row takes 32 and 33 and gets the default 7 for the missing column 4;
    // the second row is all 7. Ranges wholly apart from the old plane give zeros, as for x from 5
    // or from -3 to -1, but a range starting directly at the old edge, x = 4, is still filled with
    // 7.
    const struct
    {
        int x0, x1, y0, y1;
        unsigned sizeX, sizeY;
        // Expected rows, written out.
        std::vector<int> values;
    } cases[] = {
        {4, 5, 0, 3, 2, 4, {7, 7, 7, 7, 7, 7, 7, 7}},
        {5, 6, 0, 3, 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-1, 0, -1, 0, 2, 2, {7, 7, 7, 0}},
        {2, 4, 3, 4, 3, 2, {32, 33, 7, 7, 7, 7}},
        {1, 2, 1, 1, 2, 1, {11, 12}},
        {-3, -1, 0, 0, 3, 1, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        auto plane = numberedPlane();
        plane->Resize(c.x0, c.x1, c.y0, c.y1);
        ASSERT_EQ(plane->GetSizeX(), c.sizeX);
        ASSERT_EQ(plane->GetSizeY(), c.sizeY);
        std::vector<int> values;
        for (unsigned y = 0; y < c.sizeY; ++y)
            for (unsigned x = 0; x < c.sizeX; ++x)
                values.push_back(plane->GetPixel(x, y));
        EXPECT_EQ(values, c.values) << c.x0 << ".." << c.x1 << ", " << c.y0 << ".." << c.y1;
    }
}

TEST(Plane, ResizeWithReversedBoundsFailsAndKeepsThePlane)
{
    auto plane = numberedPlane();
    // The bounds are checked before the plane is changed, so after the exception the old size and
    // pixels are still there.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>([&] { plane->Resize(5, 4, 0, 0); }),
              QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    EXPECT_EQ(plane->GetSizeX(), 4u);
    EXPECT_EQ(plane->GetPixel(3, 3), 33);
}

TEST(Plane, CopiesTakeValuesOrTheDefault)
{
    auto plane = numberedPlane();
    // The three results are new planes that the caller owns. Without values, the copy is filled
    // with the default 7 and not with zeros, and so is the new plane.
    std::unique_ptr<I_PlaneBase> full(plane->CopyPlane(true));
    std::unique_ptr<I_PlaneBase> empty(plane->CopyPlane(false));
    std::unique_ptr<I_PlaneBase> fresh(plane->CreateNewPlane());
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
        {
            EXPECT_EQ(full->GetPixelInt32(x, y), int(x + 10 * y));
            EXPECT_EQ(empty->GetPixelInt32(x, y), 7);
            EXPECT_EQ(fresh->GetPixelInt32(x, y), 7);
        }
    // The copy is independent of the source.
    full->SetPixelDouble(0, 0, 99);
    EXPECT_EQ(plane->GetPixel(0, 0), 0);
    // And keeps the default value.
    full->Resize(0, 4, 0, 3);
    EXPECT_EQ(full->GetPixelInt32(4, 0), 7);
}

TEST(Plane, ConstantAndZero)
{
    auto plane = makePlane(DT_WORD, 3, 3);
    // The base versions take a double and follow the rules of the pixel type: a word stores -4 as
    // 0 and 12.9 as 12.
    plane->SetConstantValueBase(-4);
    EXPECT_EQ(plane->GetPixelDouble(2, 2), 0.0);
    plane->SetConstantValueBase(12.9);
    EXPECT_EQ(plane->GetPixelDouble(1, 2), 12.0);
    // The arguments are a position, not a value: pixel (2, 2) goes from 12 to the default, which
    // is 0 as none was set.
    dynamic_cast<C_PlaneBase&>(*plane).SetDefaultValue(2, 2);
    EXPECT_EQ(plane->GetPixelDouble(2, 2), 0.0);
    plane->SetZero();
    EXPECT_EQ(plane->GetPixelDouble(1, 2), 0.0);
}

TEST(Plane, EqualityComparesSizesOnly)
{
    auto bytes = makePlane(DT_BYTE, 10, 10);
    auto floats = makePlane(DT_FLOAT, 10, 10);
    auto other = makePlane(DT_FLOAT, 10, 9);
    // A different type and a different pixel value do not make two planes unequal; only the sizes
    // count in this comparison.
    floats->SetPixelDouble(1, 1, 5);
    EXPECT_TRUE(*bytes == *floats);
    EXPECT_FALSE(*bytes != *floats);
    EXPECT_FALSE(*floats == *other);
    EXPECT_TRUE(*floats != *other);
}

TEST(PlaneFactory, CreatesEveryPlaneTypeAndNothingElse)
{
    // The codes 1 to 7 each have a creator, and the plane made must report the code it was asked
    // for.
    for (int code = 1; code <= 7; ++code)
    {
        auto plane = makePlane(E_DataType(code), 2, 3);
        ASSERT_NE(plane, nullptr) << code;
        EXPECT_EQ(plane->GetDataType(), code);
        EXPECT_EQ(plane->GetSizeX(), 2u);
        EXPECT_EQ(plane->GetSizeY(), 3u);
        EXPECT_NE(dynamic_cast<C_PlaneBase*>(plane.get()), nullptr);
    }
    EXPECT_EQ(CreatePlane(DT_UNKNOWN, 2, 2), nullptr);
    EXPECT_EQ(CreatePlane(E_DataType(8), 2, 2), nullptr);

    // A plane made without memory of its own starts out as zeros.
    auto doubles = makePlane(DT_DOUBLE, 2, 2);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(doubles->GetPixelDouble(i % 2, i / 2), 0.0);
}

// A creator that makes no plane. If it replaced the registered one for bytes, the next request for
// a byte plane would return null.
I_PlaneBase* makeNothing(const C_PlaneBaseParam&)
{
    return nullptr;
}

// A creator that fails with an exception, which the factory must turn into a null result.
I_PlaneBase* throwSomething(const C_PlaneBaseParam&)
{
    throw std::runtime_error("broken");
}

TEST(PlaneFactory, KeepsTheFirstCreatorAndSwallowsFailures)
{
    C_PlaneFactory* factory = C_PlaneFactory::GetInstance();
    EXPECT_FALSE(factory->Register(DT_BYTE, &makeNothing));
    auto plane = makePlane(DT_BYTE, 1, 1);
    EXPECT_NE(plane, nullptr);

    // A code outside the range of the plane types, so the test does not disturb them. It is
    // removed again at the end because other tests use the same factory instance.
    const E_DataType unused = E_DataType(42);
    EXPECT_TRUE(factory->Register(unused, &throwSomething));
    EXPECT_EQ(factory->CreatePlane(unused, C_PlaneBaseParam(1, 1)), nullptr);
    EXPECT_TRUE(factory->UnregisterObject(unused));
    // Removing the code a second time reports that nothing was registered for it.
    EXPECT_FALSE(factory->UnregisterObject(unused));
}

TEST(PlaneFactory, TakesHandedInMemoryOver)
{
    // The plane works on this array itself and does not copy it. The array has to come from new[],
    // as it is freed with delete[].
    auto* memory = new float[4]{1.5f, 2.5f, 3.5f, 4.5f};
    auto plane = std::unique_ptr<I_PlaneBase>(CreatePlane(DT_FLOAT, 2, 2, memory));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetDataPointer(), memory);
    EXPECT_EQ(plane->GetPixelDouble(1, 1), 4.5);
    // Released memory belongs to the caller again.
    float* released = static_cast<float*>(plane->ReleaseDataPointer());
    EXPECT_EQ(released, memory);
    // After the release the plane has no pixels: its pointer is null, a second release returns
    // null, and reading a pixel gives 0 instead of touching the old memory.
    EXPECT_EQ(plane->GetDataPointer(), nullptr);
    EXPECT_EQ(plane->ReleaseDataPointer(), nullptr);
    EXPECT_EQ(plane->GetPixelDouble(0, 0), 0.0);
    delete[] released;
}

TEST(ConsecutivePlaneMemory, PlanesShareOneBlockThatLivesWithTheLastOfThem)
{
    auto block = std::make_shared<C_ConsecutivePlaneMemory>(3, 2, DT_WORD, 3);
    // A plane of 3 x 2 words takes 12 bytes. The planes follow each other without a gap, so the
    // third starts 24 bytes after the first.
    EXPECT_EQ(block->GetPlaneByteSize(), 12u);
    EXPECT_EQ(block->GetMemoryPointer(2) - block->GetMemoryPointer(0), 24);
    std::vector<std::unique_ptr<I_PlaneBase>> planes;
    for (unsigned i = 0; i < 3; ++i)
        planes.emplace_back(C_PlaneFactory::GetInstance()->CreatePlane(
            DT_WORD,
            C_PlaneBaseParam(3, 2, nullptr, C_ConsecutivePlaneMemoryParameter(block, block->GetMemoryPointer(i)))));
    // The weak pointer watches the block without keeping it alive. Once the test drops its own
    // share, only the three planes hold it.
    std::weak_ptr<C_ConsecutivePlaneMemory> watch = block;
    block.reset();
    EXPECT_EQ(planes[1]->GetDataPointer(),
              static_cast<void*>(static_cast<unsigned char*>(planes[0]->GetDataPointer()) + 12));
    planes[1]->SetPixelDouble(2, 1, 9);
    // Plane 1 begins six words after plane 0, and its pixel (2, 1) is its element 5, so the value
    // is found at element 11 counted from plane 0.
    EXPECT_EQ(static_cast<unsigned short*>(planes[0]->GetDataPointer())[6 + 5], 9);

    // Releasing hands out a copy and drops the share; resizing detaches the plane too.
    auto* copy = static_cast<unsigned short*>(planes[1]->ReleaseDataPointer());
    EXPECT_EQ(copy[5], 9);
    delete[] copy;
    planes[0]->Resize(0, 2, 0, 1);
    planes[0].reset();
    // Planes 0 and 1 have given up their shares by now, so plane 2 alone keeps the block. The
    // block must go when that plane does.
    EXPECT_FALSE(watch.expired());
    planes[2].reset();
    EXPECT_TRUE(watch.expired());
}

TEST(BufferLibMemory, ZeroFilledBlocks)
{
    auto* block = static_cast<unsigned char*>(C_BufferLibMemory::AllocateMemory(64));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    C_BufferLibMemory::FreeMemory(block);
    // A request for no bytes still gives a pointer that is not null and has to be freed; freeing
    // null is allowed.
    void* empty = C_BufferLibMemory::AllocateMemory(0);
    EXPECT_NE(empty, nullptr);
    C_BufferLibMemory::FreeMemory(empty);
    C_BufferLibMemory::FreeMemory(nullptr);
}

TEST(DataType, SizesOfEveryCode)
{
    // Bytes per pixel, indexed by type code. The codes 0 and 8 at both ends are no plane types and
    // have size 0, like the far-off code 1000.
    const std::uint64_t sizes[] = {0, 1, 4, 8, 4, 4, 4, 2, 0};
    for (int code = 0; code <= 8; ++code)
        EXPECT_EQ(GetDataTypeSize(E_DataType(code)), sizes[code]) << code;
    EXPECT_EQ(GetDataTypeSize(E_DataType(1000)), 0u);
    // These two are checked by the compiler, so a wrong mapping from C++ type to code stops the
    // build.
    static_assert(GetDataType<unsigned short>() == DT_WORD);
    static_assert(GetDataType<RgbQuad>() == DT_RGB);
}

// Builds a colour value in the order in which the bytes lie in memory: blue, green, red and the
// fourth byte. The casts keep the low eight bits.
RgbQuad quad(int blue, int green, int red, int fourth)
{
    return RgbQuad{std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red), std::uint8_t(fourth)};
}

TEST(PlaneRGB, NumbersAndQuads)
{
    C_PlaneRGB plane(2, 2);
    plane.SetPixel(0, 0, quad(1, 2, 3, 200));
    // Read as a number, blue counts 1, green 256 and red 65536, which gives 197121. The fourth
    // byte, 200, does not show in the number.
    EXPECT_EQ(plane.GetPixelDouble(0, 0), 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(plane.GetPixelInt32(0, 0), 1 + 2 * 256 + 3 * 65536);

    // Writing a number fills all four bytes, lowest first. 258.9 is cut to 258 = 2 + 1 * 256, so
    // blue is 2 and green 1; 16777216.7 is cut to 2^24 and sets only the fourth byte. NaN and
    // numbers far out of range give zeros.
    const struct
    {
        double value;
        RgbQuad stored{};
    } doubles[] = {{16777216.7, quad(0, 0, 0, 1)},
                   {-1, quad(255, 255, 255, 255)},
                   {258.9, quad(2, 1, 0, 0)},
                   {nan, quad(0, 0, 0, 0)},
                   {1e30, quad(0, 0, 0, 0)}};
    for (const auto& c : doubles)
    {
        plane.SetPixelDouble(1, 1, c.value);
        EXPECT_EQ(plane.GetPixel(1, 1), c.stored) << c.value;
        plane.SetPixelFast(1, 0, c.value);
        EXPECT_EQ(plane.GetPixel(1, 0), c.stored) << c.value;
    }
    plane.SetPixelInt32(1, 1, -1);
    EXPECT_EQ(plane.GetPixel(1, 1), quad(255, 255, 255, 255));
    // Filling the whole plane differs from writing one pixel: the fourth byte stays 0. So 2^24
    // leaves nothing, and -1 sets only the three colours.
    plane.SetConstantValueBase(16777216.7);
    EXPECT_EQ(plane.GetPixel(0, 1), quad(0, 0, 0, 0));
    plane.SetConstantValueBase(-1);
    EXPECT_EQ(plane.GetPixel(0, 1), quad(255, 255, 255, 0));
}

TEST(PlaneRGB, WritesOutsideAreIgnored)
{
    C_PlaneRGB plane(2, 2);
    // Column 2 of row 0 would be element 2, which is pixel (0, 1), if x were not checked; the loop
    // below looks for such stray writes.
    plane.SetPixelFast(2, 0, 5);
    plane.SetPixelDouble(0, 2, 5);
    plane.SetPixel(5, 5, quad(1, 1, 1, 1));
    const RgbQuad* values = static_cast<const RgbQuad*>(plane.GetDataPointer());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], quad(0, 0, 0, 0));
    EXPECT_EQ(plane.GetPixelDouble(2, 0), 0.0);
}

TEST(PlaneRGB, CopiesComparisonAndResize)
{
    C_PlaneRGB plane(2, 2);
    plane.SetDefaultValue(quad(9, 9, 9, 9));
    plane.SetPixel(1, 1, quad(4, 5, 6, 7));
    std::unique_ptr<C_PlaneRGB> empty(plane.CopyPlane(false));
    std::unique_ptr<C_PlaneRGB> full(plane.CopyPlane(true));
    // An empty copy of a colour plane is zero in its pixels and in its default value, whereas an
    // empty copy of a numeric plane takes over the default.
    EXPECT_EQ(empty->GetPixel(1, 1), quad(0, 0, 0, 0));
    EXPECT_EQ(empty->GetDefaultValue(), quad(0, 0, 0, 0));
    EXPECT_EQ(full->GetPixel(1, 1), quad(4, 5, 6, 7));
    // Compared as colour planes, the pixels count. Through the base class only the sizes do, so
    // the same two planes are unequal in one comparison and equal in the other.
    EXPECT_TRUE(*full == plane);
    EXPECT_FALSE(*empty == plane);
    EXPECT_TRUE(static_cast<const I_PlaneBase&>(*empty) == static_cast<const I_PlaneBase&>(plane));

    // Keeps columns 1 and 2 of row 1. Column 1 is the pixel set above; column 2 lies outside the
    // old plane and gets the default.
    plane.Resize(1, 2, 1, 1);
    EXPECT_EQ(plane.GetPixel(0, 0), quad(4, 5, 6, 7));
    EXPECT_EQ(plane.GetPixel(1, 0), quad(9, 9, 9, 9));
}

TEST(PlaneRGB, IgnoresHandedInMemoryAndUsesBlocks)
{
    // This array lives on the stack, so the plane must not take it over and later free it. A
    // colour plane allocates its own zeroed pixels instead, unlike the float plane that takes its
    // memory over.
    RgbQuad memory[4] = {quad(1, 1, 1, 1), quad(1, 1, 1, 1), quad(1, 1, 1, 1), quad(1, 1, 1, 1)};
    auto plane = std::unique_ptr<I_PlaneBase>(CreatePlane(DT_RGB, 2, 2, memory));
    ASSERT_NE(plane, nullptr);
    EXPECT_NE(plane->GetDataPointer(), static_cast<void*>(memory));
    EXPECT_EQ(plane->GetPixelDouble(0, 0), 0.0);

    auto block = std::make_shared<C_ConsecutivePlaneMemory>(2, 2, DT_RGB, 2);
    auto inBlock = std::unique_ptr<I_PlaneBase>(C_PlaneFactory::GetInstance()->CreatePlane(
        DT_RGB, C_PlaneBaseParam(2, 2, nullptr, C_ConsecutivePlaneMemoryParameter(block, block->GetMemoryPointer(1)))));
    std::weak_ptr<C_ConsecutivePlaneMemory> watch = block;
    block.reset();
    EXPECT_FALSE(watch.expired());
    // The lowest byte is blue, so 0x010203 is stored as blue 3, green 2 and red 1. Pixel (1, 1) is
    // element 3 of the released copy.
    inBlock->SetPixelInt32(1, 1, 0x010203);
    auto* copy = static_cast<RgbQuad*>(inBlock->ReleaseDataPointer());
    // Releasing gives up the last share, so the block is gone while the copy remains valid.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(copy[3], quad(3, 2, 1, 0));
    delete[] copy;
}
} // namespace
