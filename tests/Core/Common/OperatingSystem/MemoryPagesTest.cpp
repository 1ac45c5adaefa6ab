// Read-only views of file bytes and pages handed back to the system.

#include "Core/Common/OperatingSystem/MemoryPages.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace RTE::MemoryPages;

namespace
{
//! A file of `size` bytes i * 7 + i / 4099 (so that no two pages are alike), opened for reading.
class PatternFile
{
public:
    // The file is written through QFile and then opened again with the POSIX call, because the
    // views under test take a raw descriptor. If that open fails the descriptor is -1, which the
    // first test checks before it goes on.
    explicit PatternFile(std::size_t size)
    {
        // The term i * 7 repeats every 256 bytes and would make all 4096-byte pages equal; the
        // quotient shifts the later ones. Byte 3 is 21, while byte 4099 is 28693 + 1, whose low
        // byte is 22.
        for (std::size_t i = 0; i < size; ++i)
            m_bytes.append(char((i * 7 + i / 4099) & 0xFF));
        const QString path = QDir(TestSupport::makeTempFolder()).filePath(QStringLiteral("pattern.bin"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(m_bytes);
        // Closing writes out what QFile still buffers, so the descriptor opened next sees the
        // whole pattern.
        file.close();
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    }
    ~PatternFile() { ::close(m_descriptor); }
    int descriptor() const { return m_descriptor; }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_descriptor = -1;
};

TEST(FileView, ShowsTheBytesOfTheRangeAtAnyOffset)
{
    const PatternFile file(3 * 4096 + 123);
    ASSERT_GE(file.descriptor(), 0);
    struct Range
    {
        std::uint64_t offset, size;
    };
    // The ranges lie on and across multiples of 4096: offset 4095 with size 2 straddles a
    // boundary, and 5000 + 7411 = 12411 ends exactly at the end of the file.
    for (const Range range : {Range{0, 1}, Range{1, 4096}, Range{4095, 2}, Range{4096, 4096}, Range{5000, 7411},
                              Range{0, 3 * 4096 + 123}, Range{3 * 4096 + 122, 1}})
    {
        SCOPED_TRACE(testing::Message() << "offset " << range.offset << " size " << range.size);
        const FileView view(file.descriptor(), range.offset, range.size);
        ASSERT_NE(view.data(), nullptr);
        EXPECT_EQ(view.size(), range.size);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(view.data()), qsizetype(range.size)),
                  file.bytes().mid(qsizetype(range.offset), qsizetype(range.size)));
    }
    // The view leaves the descriptor's position alone.
    EXPECT_EQ(::lseek(file.descriptor(), 0, SEEK_CUR), 0);
}

TEST(FileView, IsEmptyWhereNothingCanBeViewed)
{
    const PatternFile file(1000);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "abcd", 4), 4);
    struct Case
    {
        const char* name;
        int descriptor;
        std::uint64_t offset, size;
    };
    // Offset 1 with size 1000 ends one byte past the file. In the huge case offset + size wraps
    // round to 3, so comparing the plain sum with the file size would let it pass. The pipe does
    // hold four bytes, yet it has no file range to view.
    for (const Case& c :
         {Case{"past the end", file.descriptor(), 1, 1000}, Case{"offset beyond", file.descriptor(), 1001, 1},
          Case{"huge", file.descriptor(), 8, ~std::uint64_t(0) - 4}, Case{"empty", file.descriptor(), 0, 0},
          Case{"closed", -1, 0, 10}, Case{"pipe", pipeEnds[0], 0, 4}})
    {
        const FileView view(c.descriptor, c.offset, c.size);
        EXPECT_EQ(view.data(), nullptr) << c.name;
        EXPECT_EQ(view.size(), 0u) << c.name;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(MemoryPages, ReleasedWholePagesReadAsZerosAndPartialOnesKeepTheirBytes)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    ASSERT_GT(page, 0);
    std::vector<unsigned char> block(std::size_t(page) * 4, 0xAB);
    unsigned char* begin = block.data() + 10;
    unsigned char* end = block.data() + block.size() - 10;
    RTE::MemoryPages::Release(begin, end);
    // Every byte of a whole page inside the range reads as zero, the rest as before.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    // The start is rounded up and the end down. With 4096-byte pages and a block on a page
    // boundary, offset 10 becomes 4096 and offset 16374 becomes 12288, so two of the four pages
    // must read as zero.
    const auto last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    ASSERT_LT(first, last);
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(block.data() + i);
        const unsigned char expected = address >= first && address < last ? 0 : 0xAB;
        ASSERT_EQ(block[i], expected) << i;
    }
}
// The advice leaves the contents as they are, wherever the block starts and however short it is.
TEST(MemoryPages, HugePageAdviceKeepsTheContents)
{
    const std::size_t size = std::size_t(9) << 20;
    // Three spare bytes keep the largest offset, 3, together with the full size inside the block.
    std::unique_ptr<unsigned char[]> block(new unsigned char[size + 3]);
    // The values run from 1 to 251 and are never zero, so a page that was dropped and came back
    // zeroed would show.
    for (std::size_t i = 0; i < size + 3; ++i)
        block[i] = static_cast<unsigned char>(i % 251 + 1);
    for (const std::size_t offset : {std::size_t(0), std::size_t(1), std::size_t(3)})
        for (const std::size_t length : {std::size_t(0), std::size_t(100), std::size_t(4) << 20, size})
            AdviseHugePages(block.get() + offset, length);
    AdviseHugePages(nullptr, size);
    for (std::size_t i = 0; i < size + 3; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i % 251 + 1)) << i;
}
} // namespace
