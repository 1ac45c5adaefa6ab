// The component indices by which the frame-scale and Unicode-scale sections name typed
// scalars, for every buffer format: the numbers the writer stores and both readers look
// the typed scalars up by.

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace IM7Container;

namespace
{
struct FirstIndexCase
{
    std::int32_t code;
    bool masks;
    unsigned int extraPlanes;
    unsigned int first; // the frame's own components, peak ratio, extra planes, mask
};

TEST(TypedScalarComponents, FirstIndexFollowsTheComponentsOfTheFrame)
{
    // clang-format off
    const FirstIndexCase cases[] = {
        {BufferApi::BUFFER_FORMAT_WORD, false, 0, 1},
        {BufferApi::BUFFER_FORMAT_FLOAT, true, 0, 2},
        {BufferApi::BUFFER_FORMAT_BYTE, true, 3, 5},
        {BufferApi::BUFFER_FORMAT_VECTOR_2C, false, 0, 4},                // U V, active choice, enabled
        {BufferApi::BUFFER_FORMAT_VECTOR_3C, true, 0, 6},                 // U V W, both, mask
        {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES, false, 0, 10},      // 4 x (U V) + 2, not 9 planes + 2
        {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES, true, 0, 11},
        {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK, false, 0, 11}, // + peak ratio
        {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK, true, 2, 14},
        {BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK, false, 0, 15},
        {BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES, false, 0, 14},
        {BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES, true, 0, 15},
    };
    // clang-format on
    for (const FirstIndexCase& c : cases)
    {
        const BufferFormatInfo& format = bufferFormatOf(c.code);
        EXPECT_EQ(firstTypedScalarComponent(format, c.masks, c.extraPlanes), c.first)
            << "format " << c.code << (c.masks ? " with masks" : "") << ", extra planes " << c.extraPlanes;
        // A typed scalar alone is the first one.
        EXPECT_EQ(typedScalarComponentIndices(format, c.masks, c.extraPlanes, {{"Speed", ElementType::Float, true}}),
                  std::vector<std::int64_t>{c.first});
    }
}

struct IndicesCase
{
    const char* name;
    std::int32_t code;
    bool masks;
    std::vector<TypedScalarOfFile> typedScalars;
    std::vector<std::int64_t> indices;
};

TEST(TypedScalarComponents, IndicesCountTypedScalarsAlone)
{
    const auto f32 = ElementType::Float;
    const auto i32 = ElementType::Int32;
    const auto u16 = ElementType::Word;
    const IndicesCase cases[] = {
        {"two blocks of two names",
         BufferApi::BUFFER_FORMAT_FLOAT,
         true,
         {{"a", f32, true}, {"b", u16, true}, {"c", i32, true}, {"d", f32, true}},
         {2, 3, 4, 5}},
        // The peak ratio is a component of the frame before the mask: its record names it,
        // and the typed scalars after it follow the mask.
        {"peak ratio among the records",
         BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK,
         true,
         {{"a", f32, true}, {"Peak ratio", f32, true}, {"b", f32, true}},
         {16, 14, 17}},
        {"peak ratio without its type known",
         BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK,
         false,
         {{"Peak ratio", std::nullopt, true}, {"a", std::nullopt, true}},
         {10, 11}},
        // A peak ratio of another type replaces the frame's: the components after it move.
        {"peak ratio of another type",
         BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK,
         true,
         {{"a", f32, true}, {"Peak ratio", i32, true}},
         {11, 12}},
        {"no peak ratio in the format",
         BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES,
         false,
         {{"Peak ratio", f32, true}},
         {10}},
        // Global typed scalars are no components and take no index.
        {"global typed scalars",
         BufferApi::BUFFER_FORMAT_WORD,
         false,
         {{"g", f32, false}, {"a", f32, true}, {"a", f32, false}, {"b", f32, true}},
         {-1, 1, -1, 2}},
        {"a name read twice",
         BufferApi::BUFFER_FORMAT_WORD,
         false,
         {{"a", f32, true}, {"b", f32, true}, {"a", f32, true}},
         {1, 2, 1}},
        {"a name read again with another type",
         BufferApi::BUFFER_FORMAT_WORD,
         false,
         {{"a", f32, true}, {"b", f32, true}, {"a", i32, true}},
         {2, 1, 2}},
    };
    for (const IndicesCase& c : cases)
        EXPECT_EQ(typedScalarComponentIndices(bufferFormatOf(c.code), c.masks, 0, c.typedScalars), c.indices) << c.name;
}

TEST(TypedScalarComponents, PositionOfAnIndex)
{
    const std::vector<std::int64_t> indices = {-1, 11, 12, 10, 11};
    EXPECT_EQ(typedScalarPosition(indices, 11), 1);
    EXPECT_EQ(typedScalarPosition(indices, 10), 3);
    EXPECT_EQ(typedScalarPosition(indices, 12), 2);
    // The frame's own components, the global one's −1 and indices past the last.
    for (const std::int64_t none : {-1, 0, 9, 13, 1000})
        EXPECT_EQ(typedScalarPosition(indices, none), -1) << none;
}
} // namespace
