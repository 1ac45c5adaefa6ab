#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

using namespace RTE::MemoryPages;

// The advice leaves the contents as they are, wherever the block starts and however short it is.
TEST(MemoryPages, HugePageAdviceKeepsTheContents)
{
    const std::size_t size = std::size_t(9) << 20;
    std::unique_ptr<unsigned char[]> block(new unsigned char[size + 3]);
    for (std::size_t i = 0; i < size + 3; ++i)
        block[i] = static_cast<unsigned char>(i % 251 + 1);
    for (const std::size_t offset : {std::size_t(0), std::size_t(1), std::size_t(3)})
        for (const std::size_t length : {std::size_t(0), std::size_t(100), std::size_t(4) << 20, size})
            AdviseHugePages(block.get() + offset, length);
    AdviseHugePages(nullptr, size);
    for (std::size_t i = 0; i < size + 3; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i % 251 + 1)) << i;
}
