// Cutting an ims stream to its first images: the table of contents keeps its header and
// the entries of those images, byte for byte, and nothing else changes. Cutting only the
// room a writer kept behind the entries keeps every entry.

#include "Core/Sets/ReaderWriter/ImsTestSupport.h"

#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ImsTests;

namespace
{
// Entries of 30-byte frames in file 1 at offsets 1000, 1030, 1060 and so on. As no two are alike,
// a wrong or shifted entry shows, and entries(3) is the exact start of entries(5), which gives the
// expected tables below.
QByteArray entries(unsigned int count)
{
    QByteArray bytes;
    for (unsigned int i = 0; i < count; ++i)
        bytes += tocEntry(1, 1000 + i * 30, 30);
    return bytes;
}
} // namespace

// The cut is counted in images, so the number of entries kept is images times frames per image. A
// table whose header gives no usable numbers is left alone.
TEST(ImsCut, TheTableKeepsItsHeaderAndTheEntriesOfTheImagesKept)
{
    struct Case
    {
        const char* what;
        QByteArray table;
        std::uint32_t images;
        // The value the call returns: whether the table file was altered, be it by dropping images
        // or only the room behind them.
        bool changed;
        //! Expected table after the cut (the table itself when unchanged).
        QByteArray expected;
    };
    const QByteArray v1 = tocHeader(1, 0, 1, 5, 3, 16);
    const QByteArray v2TwoFrames = tocHeader(2, 0, 2, 5, 3, 0, {}, 1, 1);
    // Same header as v1 but with an image count of 6, which has to follow the cut; in v1 the count
    // is 0 and stays so.
    const QByteArray counted = tocHeader(1, 6, 1, 5, 3, 16);
    const QByteArray unknown = tocHeader(9, 0, 1, 5, 3, 16);
    const QByteArray noFrames = tocHeader(1, 0, 0, 5, 3, 16);
    const QByteArray allFrames = tocHeader(1, 0, 0xffffffffu, 5, 3, 16);
    // Three images of two frames keep six entries, 120 bytes. Four entries and 13 bytes cut to
    // four images lose just the 13 bytes. With 0xffffffff images of 0xffffffff frames the size of
    // the entries no longer fits 64 bits, so the multiplication must not wrap round to a small
    // table. 200 zero bytes are room for ten entries and 80 for four; neither counts as images.
    const std::vector<Case> cases = {
        {"one frame per image, two images cut", v1 + entries(5), 3, true, v1 + entries(3)},
        {"two frames per image", v2TwoFrames + entries(8), 3, true, v2TwoFrames + entries(6)},
        {"a last entry cut short goes with its image", v1 + entries(4) + entries(1).left(13), 4, true, v1 + entries(4)},
        {"an image count in the header is lowered", counted + entries(6), 4, true,
         tocHeader(1, 4, 1, 5, 3, 16) + entries(4)},
        {"as many images as asked", v1 + entries(3), 3, false, v1 + entries(3)},
        {"fewer images than asked", v1 + entries(2), 3, false, v1 + entries(2)},
        {"cut to none", v1 + entries(2), 0, true, v1},
        {"header of an unknown version", unknown + entries(5), 3, false, unknown + entries(5)},
        {"header cut short", v1.left(600), 3, false, v1.left(600)},
        {"no frames per image in the header", noFrames + entries(5), 3, false, noFrames + entries(5)},
        {"frames per image beyond any table", allFrames + entries(5), 0xffffffffu, false, allFrames + entries(5)},
        // Zero entries at the end are room a writer kept, not images.
        {"room behind the entries goes with the cut", v1 + entries(5) + QByteArray(200, '\0'), 3, true,
         v1 + entries(3)},
        {"room behind fewer images than asked", v1 + entries(2) + QByteArray(200, '\0'), 3, true, v1 + entries(2)},
        {"room only", v1 + QByteArray(80, '\0'), 2, true, v1},
    };
    const QString folder = TestSupport::makeTempFolder();
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case has a stream of its own, so the result of one cut is never the input of the
        // next.
        const QString prefix = folder + QStringLiteral("/Stream%1").arg(++number);
        const QString data = prefix + QStringLiteral("-1.ims");
        writeFile(prefix + QStringLiteral("-0.ims"), c.table);
        // The data file is shorter than the offsets in the table point; the cut works on the table
        // alone and must leave these bytes untouched.
        writeFile(data, QByteArray(300, '\x5a'));
        EXPECT_EQ(SetApi::CutImsStream(prefix, c.images), c.changed);
        EXPECT_EQ(readFile(prefix + QStringLiteral("-0.ims")), c.expected);
        EXPECT_EQ(readFile(data), QByteArray(300, '\x5a'));
    }
    // A stream that does not exist gives false and no exception.
    EXPECT_FALSE(SetApi::CutImsStream(folder + QStringLiteral("/Missing"), 1));
}

// This cut knows no number of images. It goes by the zero bytes at the end and keeps whatever
// stands before them, even an incomplete image.
TEST(ImsCut, OnlyTheRoomBehindTheEntriesIsCut)
{
    struct Case
    {
        const char* what;
        QByteArray table;
        bool changed;
        QByteArray expected;
    };
    const QByteArray v1 = tocHeader(1, 0, 1, 5, 3, 16);
    const QByteArray twoFrames = tocHeader(2, 0, 2, 5, 3, 0, {}, 1, 1);
    // 30 zero bytes are one and a half entries and go completely. Three entries at two frames per
    // image are one and a half images, and all three stay. The 13 bytes of a cut entry are not
    // zero, so they are no room and the table counts as unchanged.
    const std::vector<Case> cases = {
        {"room of whole entries", v1 + entries(3) + QByteArray(200, '\0'), true, v1 + entries(3)},
        {"room ending in a piece of an entry", v1 + entries(3) + QByteArray(30, '\0'), true, v1 + entries(3)},
        {"an image cut short keeps its entries", twoFrames + entries(3) + QByteArray(60, '\0'), true,
         twoFrames + entries(3)},
        {"room only", v1 + QByteArray(60, '\0'), true, v1},
        {"no room", v1 + entries(3), false, v1 + entries(3)},
        {"a last entry cut short is no room", v1 + entries(3) + entries(1).left(13), false,
         v1 + entries(3) + entries(1).left(13)},
        {"header only", v1, false, v1},
    };
    const QString folder = TestSupport::makeTempFolder();
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString prefix = folder + QStringLiteral("/Stream%1").arg(++number);
        writeFile(prefix + QStringLiteral("-0.ims"), c.table);
        EXPECT_EQ(SetApi::CutImsTableRoom(prefix), c.changed);
        EXPECT_EQ(readFile(prefix + QStringLiteral("-0.ims")), c.expected);
    }
    // As with the cut by images, a missing table gives false.
    EXPECT_FALSE(SetApi::CutImsTableRoom(folder + QStringLiteral("/Missing")));
}
