// Damaged and hostile cine files: each fails with an RTE error when it is opened or when
// its image is read, never with a crash, a hang or an allocation beyond the file.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/Cine/CineReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CineTest;
using SetApi::Cine::Loader;

namespace
{
// Feeds the loader broken cine files and requires an RTE exception for each. The table test starts
// from a good plain or packed file, damages it either through CineFile fields before build() or
// through edited() on the built bytes, writes it out, then opens it and reads its images. The
// second test cuts one good file at many lengths and counts how many of them can be read in full.
// An exception of another type is not caught here and fails the test.
CineFile goodFile()
{
    CineFile cine;
    cine.width = 4;
    cine.height = 2;
    cine.images = {wordBytes(std::vector<std::uint16_t>(8, 1)), wordBytes(std::vector<std::uint16_t>(8, 2))};
    return cine;
}

// Takes 256 for 10-bit packing; other values get 12-bit data. The eight pixels fill 10 or 12
// bytes, and sizeImage must equal that stored size, or the undamaged file would already be
// refused.
CineFile packedFile(std::uint32_t compression)
{
    CineFile cine = goodFile();
    cine.compression = compression;
    const std::vector<std::uint16_t> values(8, 3);
    const auto bytes = compression == 256 ? pack10(values) : pack12(values);
    cine.sizeImage = std::uint32_t(bytes.size());
    cine.images = {bytes, bytes};
    return cine;
}

// AtOpen means that the constructor of the loader must throw; AtImage lets it succeed and expects
// the throw while images are read.
enum class Fails
{
    AtOpen,
    AtImage
};

struct Case
{
    const char* name;
    // Builds the bytes when its case runs, so each case starts from its own file.
    std::function<std::vector<std::uint8_t>()> make;
    Fails when;
    const char* message; // empty: any text
};

// Takes the file by value and builds it before the edit, because build() fills markAt,
// offImageOffsets and imageAt, which the edits use to find their bytes.
std::vector<std::uint8_t> edited(CineFile cine, const std::function<void(CineFile&, std::vector<std::uint8_t>&)>& edit)
{
    std::vector<std::uint8_t> bytes = cine.build();
    edit(cine, bytes);
    return bytes;
}
} // namespace

TEST(CineHostileFiles, EveryDamageGivesAnRteError)
{
    using F = std::vector<std::uint8_t>;
    const Case cases[] = {
        {"empty file", [] { return F{}; }, Fails::AtOpen, "File is not a CINE file"},
        {"file header cut",
         [] {
             F b = goodFile().build();
             b.resize(30);
             return b;
         },
         Fails::AtOpen, ""},
        {"bitmap header cut",
         [] {
             F b = goodFile().build();
             b.resize(60);
             return b;
         },
         Fails::AtOpen, ""},
        {"setup cut behind the mark",
         [] {
             F b = goodFile().build();
             // Leaves both headers, the mark and 3000 of the 6974 setup bytes.
             b.resize(84 + 2 + 3000);
             return b;
         },
         Fails::AtOpen, ""},
        {"no mark", [] { return edited(goodFile(), [](CineFile& c, F& b) { b[c.markAt] = 'X'; }); }, Fails::AtOpen,
         "Mark not found in Cine file"},
        {"Off Setup beyond the file",
         [] { return edited(goodFile(), [](CineFile&, F& b) { put32(b, 28, 0x7FFFFFF0); }); }, Fails::AtOpen, ""},
        {"huge image count", [] { return edited(goodFile(), [](CineFile&, F& b) { put32(b, 20, 0xFFFFFFFF); }); },
         Fails::AtOpen, ""},
        {"offset table beyond the file",
         [] { return edited(goodFile(), [](CineFile&, F& b) { put32(b, 32, std::uint32_t(b.size() - 8)); }); },
         Fails::AtOpen, ""},
        {"tagged block shorter than its head",
         [] {
             CineFile c = goodFile();
             // The size of a block counts its own 8-byte head, so 4 cannot be valid; a walk that
             // trusted it would land inside the same head.
             c.blocks = {{4, 1000, {}}};
             return c.build();
         },
         Fails::AtOpen, "Tagged block in cine file is shorter than its head."},
        {"negative tagged block size",
         [] {
             CineFile c = goodFile();
             c.blocks = {{-100, 1003, {}}};
             return c.build();
         },
         Fails::AtOpen, "Tagged block in cine file is shorter than its head."},
        {"time stamps beyond the file",
         [] {
             CineFile c = goodFile();
             c.images.clear();
             // Without images and end block, the 16 body bytes are the last of the file, so the
             // claimed size of almost 2 GB runs past its end. The empty offset table cannot be the
             // cause of the failure.
             c.endBlock = false;
             c.blocks = {{0x7FFFFFF0, 1002, std::vector<std::uint8_t>(16, 1)}};
             return c.build();
         },
         Fails::AtOpen, ""},
        {"negative image offset",
         [] { return edited(goodFile(), [](CineFile& c, F& b) { put64(b, c.offImageOffsets, std::uint64_t(-84)); }); },
         Fails::AtImage, "Image offset outside the cine file."},
        {"image offset beyond the file",
         [] { return edited(goodFile(), [](CineFile& c, F& b) { put64(b, c.offImageOffsets, b.size()); }); },
         Fails::AtImage, "Image offset outside the cine file."},
        {"annotation size below 8",
         [] { return edited(goodFile(), [](CineFile& c, F& b) { put32(b, c.imageAt[0], 4); }); }, Fails::AtImage,
         "Invalid annotation size in cine file."},
        {"annotation beyond the file",
         [] { return edited(goodFile(), [](CineFile& c, F& b) { put32(b, c.imageAt[0], 0xFFFFFFF0); }); },
         Fails::AtImage, "Invalid annotation size in cine file."},
        {"annotated image",
         [] {
             CineFile c = goodFile();
             // The stored annotation size is 8 + 11 + 1 = 20, with the terminating zero, and the
             // text itself must come back in the message.
             c.annotations = {"lens cap on"};
             return c.build();
         },
         Fails::AtImage, "Optional packing style of cine images not implemented yet: lens cap on"},
        {"negative width", [] { return edited(goodFile(), [](CineFile&, F& b) { put32(b, 48, std::uint32_t(-4)); }); },
         Fails::AtImage, "Invalid image size in cine file."},
        {"huge image beyond the file",
         [] {
             return edited(goodFile(), [](CineFile&, F& b) {
                 // Both sides are 2^31 - 1. Their product needs 64 bits; in 32 bits it would wrap
                 // to 1 pixel and look harmless.
                 put32(b, 48, 0x7FFFFFFF);
                 put32(b, 52, 0x7FFFFFFF);
             });
         },
         Fails::AtImage, ""},
        {"last image cut",
         [] {
             F b = goodFile().build();
             // The first image is still whole, so the failure comes from the second read.
             b.resize(b.size() - 1);
             return b;
         },
         Fails::AtImage, ""},
        {"8-bit image beyond the file",
         [] {
             return edited(goodFile(), [](CineFile&, F& b) {
                 put16(b, 58, 8);
                 // Needs 4 * 100 = 400 bytes, while 40 are left in the file from the first pixel
                 // on.
                 put32(b, 52, 100);
             });
         },
         Fails::AtImage, ""},
        {"10-bit size differs from the header",
         [] { return edited(packedFile(256), [](CineFile&, F& b) { put32(b, 64, 11); }); }, Fails::AtImage,
         "Something wrong with 10 bit image data in cine file."},
        {"12-bit size differs from the header",
         [] { return edited(packedFile(1024), [](CineFile&, F& b) { put32(b, 64, 11); }); }, Fails::AtImage,
         "Something wrong with 12 bit image data in cine file."},
        {"short 10-bit image agreeing with the header",
         [] {
             CineFile c = packedFile(256);
             // Header and record agree on 3 bytes, so comparing the two finds nothing; the size
             // has to be checked against the 10 bytes that 4 by 2 pixels need.
             c.sizeImage = 3;
             c.images = {{1, 2, 3}};
             return c.build();
         },
         Fails::AtImage, "Something wrong with 10 bit image data in cine file."},
        {"short 12-bit image agreeing with the header",
         [] {
             CineFile c = packedFile(1024);
             c.sizeImage = 3;
             c.images = {{1, 2, 3}};
             return c.build();
         },
         Fails::AtImage, "Something wrong with 12 bit image data in cine file."},
        {"packed image beyond the file",
         [] {
             return edited(packedFile(1024), [](CineFile& c, F& b) {
                 // The claimed size matches in the header and both records and exceeds the
                 // 25165824 bytes that 65536 by 256 pixels of 12 bits need. What remains to stop
                 // the read is the end of the file.
                 put32(b, 64, 0x7FFFFF00);
                 put32(b, 48, 0x10000);
                 put32(b, 52, 0x100);
                 put32(b, c.imageAt[0] + 4, 0x7FFFFF00);
                 put32(b, c.imageAt[1] + 4, 0x7FFFFF00);
             });
         },
         Fails::AtImage, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/hostile.cine");
        writeFile(path, c.make());
        try
        {
            Loader loader(path);
            // Reached when opening succeeded, which is wrong for an AtOpen case. A failure here
            // ends the whole test, so later cases do not run.
            ASSERT_EQ(c.when, Fails::AtImage) << "opened";
            // Image numbers start at 0 here, because the files keep the default firstImageNo.
            for (std::int64_t n = 0; n < std::int64_t(loader.imageOffsets().size()); ++n)
                loader(n);
            ADD_FAILURE() << "every image read";
        }
        catch (const RTE::Exception& error)
        {
            if (*c.message)
            {
                EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
            }
        }
    }
}

TEST(CineHostileFiles, EveryPrefixOfAGoodFileFailsCleanlyOrReads)
{
    CineFile cine = packedFile(256);
    // Adds a block with two exposure entries, so that cuts can also fall inside a tagged block.
    cine.blocks = {{8 + 8, 1003, std::vector<std::uint8_t>(8, 1)}};
    const std::vector<std::uint8_t> whole = cine.build();
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/cut.cine");
    std::size_t readable = 0;
    // Goes byte by byte through the headers and the last 100 bytes, and in steps of 61 through the
    // setup between them. As 61 is less than 100, the loop cannot jump over the end, and the whole
    // file of 7136 bytes is tried last.
    for (std::size_t size = 0; size <= whole.size(); size += (size < 100 || size + 100 > whole.size()) ? 1 : 61)
    {
        writeFile(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        try
        {
            // Lives inside the try block, so it is destroyed before the next round rewrites the
            // same path.
            Loader loader(path);
            for (std::int64_t n = 0; n < std::int64_t(loader.imageOffsets().size()); ++n)
                loader(n);
            // Counts a length when opening and all image reads succeeded.
            ++readable;
        }
        catch (const RTE::Exception&)
        {
        }
    }
    // Only the whole file holds both images.
    EXPECT_EQ(readable, 1u);
}
