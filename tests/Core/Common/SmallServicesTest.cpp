/*
 * Covers three small helpers: an owning memory block, the conversion of numbers to color format
 * codes, and a reader for INI files. The memory and color tests check that bad requests throw the
 * expected exception type, in places with its exact message. The reader reports absent files and
 * sections as empty results instead of throwing.
 */
#include "Core/Common/ColorFormat.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IniConfigReader.h"
#include "Core/Common/MemoryBlock.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{
TEST(HeapMemory, SizeReleaseAndMove)
{
    RTE::HeapMemory block(16);
    EXPECT_EQ(block.size(), 16u);
    ASSERT_NE(block.get(), nullptr);
    std::memset(block.get(), 0xAB, 16);

    // Moving hands over the size and the bytes. The source is left like a released block: its size
    // is 0 and get() throws.
    RTE::HeapMemory moved(std::move(block));
    EXPECT_EQ(moved.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char*>(moved.get())[15], 0xAB);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_THROW(block.get(), RTE::LogicError);

    moved.release();
    EXPECT_EQ(moved.size(), 0u);
    try
    {
        moved.get();
        ADD_FAILURE();
    }
    catch (const RTE::LogicError& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Memory has already been released"));
    }
    // Release is allowed once; a second call throws instead of being ignored.
    EXPECT_THROW(moved.release(), RTE::LogicError);
}

TEST(HeapMemory, ZeroSizeIsRejected)
{
    try
    {
        RTE::HeapMemory block(0);
        // Reached only if the constructor accepted the zero size, so a missing exception fails the
        // test.
        ADD_FAILURE();
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Memory size is zero"));
    }
}

// Valid codes have gaps between them, so a range check would not do: 257 is accepted and 258 is
// not. The unsigned and the int form must agree.
TEST(ColorFormat, OnlyTheEightCodesAreValid)
{
    for (unsigned int code : {0u, 1u, 2u, 256u, 257u, 512u, 513u, 769u})
    {
        EXPECT_EQ(static_cast<unsigned int>(RTE::toColorFormat(code)), code);
        EXPECT_EQ(static_cast<unsigned int>(RTE::toColorFormat(static_cast<int>(code))), code);
    }
    for (unsigned int code : {3u, 255u, 258u, 768u, 770u, 0xFFFFFFFFu})
        EXPECT_THROW(RTE::toColorFormat(code), RTE::InvalidArgumentError) << code;
    // -769 is the negative of a valid code and must not pass by its magnitude.
    for (int code : {-1, -769, 3})
    {
        try
        {
            RTE::toColorFormat(code);
            ADD_FAILURE() << code;
        }
        catch (const RTE::InvalidArgumentError& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid color format"));
        }
    }
}

// ASSERT_TRUE returns from this helper only, so the calling test goes on even if the file could
// not be opened.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(IniConfigReader, ReadsNamedSectionsOnly)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/host.ini");
    // Keys before the first section header and those under [General] belong to no reported
    // section, which leaves a and b. Section names are case-sensitive.
    writeText(path, "loose=1\n"
                    "[b]\n"
                    "x=1\n"
                    "name=\"quoted, with comma\"\n"
                    "list=one,two\n"
                    "; a comment\n"
                    "[a]\n"
                    "y=hello world\n"
                    "[General]\n"
                    "z=3\n");
    const RTE::IniConfigReader reader(path);
    EXPECT_TRUE(reader.hasSection(QStringLiteral("a")));
    EXPECT_TRUE(reader.hasSection(QStringLiteral("b")));
    EXPECT_FALSE(reader.hasSection(QStringLiteral("B")));
    EXPECT_FALSE(reader.hasSection(QStringLiteral("General")));
    ASSERT_EQ(reader.getSections().size(), 2u);

    const auto b = reader.getKeyValuesOfSection(QStringLiteral("b"));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b.at(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(b.at(QStringLiteral("name")), QStringLiteral("quoted, with comma"));
    // An unquoted comma costs the value: the key stays in the map with an empty text. The quotes
    // around the value of name keep its comma.
    EXPECT_EQ(b.at(QStringLiteral("list")), QString());
    const auto a = reader.getKeyValuesOfSection(QStringLiteral("a"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a.at(QStringLiteral("y")), QStringLiteral("hello world"));
    EXPECT_TRUE(reader.getKeyValuesOfSection(QStringLiteral("missing")).empty());
}

TEST(IniConfigReader, MissingFileGivesNoSections)
{
    const RTE::IniConfigReader reader(TestSupport::makeTempFolder() + QStringLiteral("/none.ini"));
    EXPECT_TRUE(reader.getSections().empty());
    EXPECT_FALSE(reader.hasSection(QStringLiteral("a")));
}
} // namespace
