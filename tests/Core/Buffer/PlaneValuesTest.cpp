/*
 * Checks the functions that allocate and free the raw value arrays of planes, singly by data type
 * and as a set for one frame. A parameterized test writes and reads back an array of more than 5
 * million bytes for six types, and plain tests cover refused requests and sets of planes. An array
 * has to go back to FreePlaneValues with the type it was allocated for, since the void pointer
 * carries no type itself.
 */
#include "Core/Buffer/PlaneValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;

namespace
{
class PlaneValuesByType : public testing::TestWithParam<E_DataType>
{
};

// GoogleTest needs test names that are unique within the suite, so a type added to the list below
// also needs its own case here: two types falling through to "Other" would clash.
std::string typeName(const testing::TestParamInfo<E_DataType>& info)
{
    switch (info.param)
    {
    case DT_BYTE:
        return "Byte";
    case DT_WORD:
        return "Word";
    case DT_INT32:
        return "Int32";
    case DT_UINT32:
        return "UInt32";
    case DT_FLOAT:
        return "Float";
    case DT_DOUBLE:
        return "Double";
    default:
        return "Other";
    }
}
} // namespace

// Every plane type gets an array of its values that takes every value written and is freed
// as planes free theirs; the sanitizers check the pairing of allocation and release.
TEST_P(PlaneValuesByType, ArrayOfTheTypeHoldsEveryValue)
{
    const E_DataType type = GetParam();
    // For words this gives 2621440 + 3 = 2621443 values, or 5242886 bytes.
    const std::uint64_t count = (std::uint64_t(5) << 20) / GetDataTypeSize(type) + 3; // beyond 4 MB, odd length
    void* values = AllocateUninitializedPlaneValues(type, count);
    ASSERT_NE(values, nullptr);
    const std::size_t bytes = static_cast<std::size_t>(count * GetDataTypeSize(type));
    auto* raw = static_cast<unsigned char*>(values);
    for (std::size_t i = 0; i < bytes; ++i)
        raw[i] = static_cast<unsigned char>(i * 7 + 1);
    // The step is odd, so the samples fall on different bytes within a value and not just on its
    // first one.
    for (std::size_t i = 0; i < bytes; i += 4093)
        ASSERT_EQ(raw[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    // The stride can skip the last byte, which is where an array that is too short would show.
    EXPECT_EQ(raw[bytes - 1], static_cast<unsigned char>((bytes - 1) * 7 + 1));
    FreePlaneValues(values, type);
}

INSTANTIATE_TEST_SUITE_P(PlaneValues, PlaneValuesByType,
                         testing::Values(DT_BYTE, DT_WORD, DT_INT32, DT_UINT32, DT_FLOAT, DT_DOUBLE), typeName);

TEST(PlaneValues, NoArrayForOtherTypesOrImpossibleCounts)
{
    EXPECT_EQ(AllocateUninitializedPlaneValues(DT_UNKNOWN, 16), nullptr);
    EXPECT_EQ(AllocateUninitializedPlaneValues(DT_RGB, std::uint64_t(1) << 62), nullptr);
    // With 8-byte doubles the size would be 2^65 bytes, which wraps to 0 in 64 bits; a plain
    // multiplication would ask for an empty array and succeed.
    EXPECT_EQ(AllocateUninitializedPlaneValues(DT_DOUBLE, std::uint64_t(1) << 62), nullptr);
    FreePlaneValues(nullptr, DT_WORD);
}

TEST(PlaneValues, PlanesOfOneFrameAllOrNone)
{
    const std::vector<void*> planes = AllocateUninitializedPlanes(DT_WORD, 6, 3);
    ASSERT_EQ(planes.size(), 3u);
    for (std::size_t z = 0; z < planes.size(); ++z)
    {
        ASSERT_NE(planes[z], nullptr);
        for (std::size_t other = 0; other < z; ++other)
            EXPECT_NE(planes[z], planes[other]);
        std::memset(planes[z], int(z + 1), 6 * sizeof(unsigned short));
    }
    for (std::size_t z = 0; z < planes.size(); ++z)
    {
        // Both bytes of the word hold z + 1, so plane 1 reads 0x0202. The planes are filled before
        // this loop, so overlapping arrays would show here.
        EXPECT_EQ(static_cast<unsigned short*>(planes[z])[5], (z + 1) * 0x0101u) << z;
        FreePlaneValues(planes[z], DT_WORD);
    }
    // Colour planes are arrays of quads, freed as such.
    const std::vector<void*> colour = AllocateUninitializedPlanes(DT_RGB, 6, 2);
    ASSERT_EQ(colour.size(), 2u);
    static_cast<RgbQuad*>(colour[1])[5] = RgbQuad{1, 2, 3, 4};
    EXPECT_EQ(static_cast<RgbQuad*>(colour[1])[5], (RgbQuad{1, 2, 3, 4}));
    for (void* plane : colour)
        FreePlaneValues(plane, DT_RGB);
    // A failed request yields an empty vector, not one of null pointers; a request for zero planes
    // looks the same to the caller.
    EXPECT_TRUE(AllocateUninitializedPlanes(DT_DOUBLE, std::uint64_t(1) << 62, 2).empty());
    EXPECT_TRUE(AllocateUninitializedPlanes(DT_BYTE, 6, 0).empty());
}
