#include "Utils/Span.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
TEST(SpanTest, KeepsStartAndCountAsGiven)
{
    const unsigned char bytes[] = {1, 2, 3, 4};
    const Hn::span<const unsigned char> view(bytes + 1, 2);
    EXPECT_EQ(view.data(), bytes + 1);
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(view.end() - view.begin(), 2);
    EXPECT_EQ(view[1], 3);
    EXPECT_FALSE(view.empty());

    // A null start with a count is kept, so that a reader can refuse it.
    const Hn::span<const unsigned char> dangling(nullptr, 5);
    EXPECT_EQ(dangling.data(), nullptr);
    EXPECT_EQ(dangling.size(), 5u);

    const Hn::span<const std::uint16_t> empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(Hn::span<const std::uint16_t>(nullptr, 3).size_bytes(), 6u);
}
} // namespace
