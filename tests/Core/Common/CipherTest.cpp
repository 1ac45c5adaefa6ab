// Twofish file and XML encryption. The ciphertext is checked against nettle's Twofish
// called directly, and against the published all-zero known answers.

#include "Core/Common/Cipher.h"

#include "FileTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <nettle/twofish.h>
#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using TestSupport::fromHex;
using TestSupport::toHex;

// Turns the signed characters of QByteArray into unsigned bytes, the type that the cipher calls
// and the comparisons here use.
Bytes readFile(const QString& path)
{
    const QByteArray content = FileTest::readFile(path);
    return Bytes(content.begin(), content.end());
}

void writeFile(const QString& path, const Bytes& bytes)
{
    FileTest::writeFile(path,
                        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// Gives bytes counting up from the first value and wrapping after 255: key(4, 0x10) is 10 11 12
// 13. The tests also use it as a pattern for plain data, where the position of each byte can be
// told from its value.
Bytes key(std::size_t length, std::uint8_t first = 0)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

//! nettle's Twofish-ECB with the key as given (no key-word rule).
Bytes nettleEncrypt(const Bytes& keyBytes, const Bytes& plain)
{
    // The context holds the expanded key, so it must be set before the encryption. The data has to
    // be a whole number of 16-byte blocks.
    twofish_ctx context;
    twofish_set_key(&context, keyBytes.size(), keyBytes.data());
    Bytes cipher(plain.size());
    twofish_encrypt(&context, plain.size(), cipher.data(), plain.data());
    return cipher;
}

//! The key with every byte whose index is not a multiple of four set to zero.
Bytes keyWords(Bytes keyBytes)
{
    for (std::size_t i = 0; i < keyBytes.size(); ++i)
        if (i % 4 != 0)
            keyBytes[i] = 0;
    return keyBytes;
}

TEST(Cipher, AllZeroKnownAnswers)
{
    const std::pair<int, const char*> cases[] = {
        {16, "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {24, "EFA71F788965BD4453F860178FC19101"},
        {32, "57FF739D4DC92C1BD7FC01700CC8216F"},
    };
    for (const auto& [length, expected] : cases)
    {
        Bytes block(16, 0);
        const Bytes zeroKey(static_cast<std::size_t>(length), 0);
        // Input and output are the same buffer here, so this also checks that a block can be
        // encrypted and decrypted in place.
        ASSERT_TRUE(Cipher::TwofishEncrypt(block.data(), 16, block.data(), zeroKey.data(), length));
        EXPECT_EQ(toHex(block), toHex(fromHex(expected))) << length;
        ASSERT_TRUE(Cipher::TwofishDecrypt(block.data(), 16, block.data(), zeroKey.data(), length));
        EXPECT_EQ(block, Bytes(16, 0));
    }
}

// Only every fourth key byte counts: key 00..0F encrypts as nettle's key
// 00 00 00 00 04 00 00 00 08 00 00 00 0C 00 00 00, whatever the other bytes are.
TEST(Cipher, KeyWordsTakeEveryFourthByte)
{
    // Three blocks, so the comparison also covers how one block follows another, not just a single
    // one.
    const Bytes plain = key(48, 0x40);
    // The block calls take all three Twofish key lengths; the file calls tested further down
    // refuse 24.
    for (std::size_t length : {16u, 24u, 32u})
    {
        const Bytes k = key(length);
        Bytes ours(plain.size());
        Bytes input = plain;
        ASSERT_TRUE(
            Cipher::TwofishEncrypt(input.data(), input.size(), ours.data(), k.data(), static_cast<int>(length)));
        EXPECT_EQ(toHex(ours), toHex(nettleEncrypt(keyWords(k), plain))) << length;
        // Guards the check above: if nettle gave the same output for the full key, that comparison
        // would prove nothing about the key-word rule.
        EXPECT_NE(toHex(ours), toHex(nettleEncrypt(k, plain))) << length;
        Bytes other = k;
        // Flips the bytes at 1, 5, 9 and so on, which the rule ignores, so the ciphertext has to
        // stay the same.
        for (std::size_t i = 1; i < other.size(); i += 4)
            other[i] ^= 0xFF;
        Bytes again(plain.size());
        ASSERT_TRUE(
            Cipher::TwofishEncrypt(input.data(), input.size(), again.data(), other.data(), static_cast<int>(length)));
        EXPECT_EQ(again, ours);
    }
}

// A refusal must come before anything is written, as the untouched output buffer shows at the end.
TEST(Cipher, BlockCallsRefuseWhatTwofishCannotDo)
{
    Bytes data(32, 7);
    // A filler that would visibly change if a refused call wrote even one byte.
    Bytes output(32, 0xAA);
    const Bytes k = key(32);
    // The length is a signed number, so a negative one has to be refused like any other wrong
    // length.
    for (int length : {0, 8, 15, 20, 33, -16})
        EXPECT_FALSE(Cipher::TwofishEncrypt(data.data(), 32, output.data(), k.data(), length)) << length;
    // Neither 17 nor 31 bytes is a whole number of 16-byte blocks, and the block calls add no fill
    // of their own.
    EXPECT_FALSE(Cipher::TwofishEncrypt(data.data(), 17, output.data(), k.data(), 16));
    EXPECT_FALSE(Cipher::TwofishDecrypt(data.data(), 31, output.data(), k.data(), 32));
    EXPECT_FALSE(Cipher::TwofishEncrypt(data.data(), 16, output.data(), nullptr, 16));
    EXPECT_EQ(output, Bytes(32, 0xAA));
}

// The file is the ciphertext of: fill count, data, zero fill, up to a multiple of the key length.
TEST(Cipher, EncryptedFileLayout)
{
    const QString folder = TestSupport::makeTempFolder();
    struct Case
    {
        std::size_t dataLength;
        unsigned int keyLength;
        std::size_t fileSize;
    };
    // One byte for the fill count plus the data is rounded up to the key length. 31 bytes with a
    // 32-byte key fit exactly, 1 + 31 = 32, while 32 bytes need 33 and so take 64. For 100 bytes
    // it is 101, rounded up to 128.
    const Case cases[] = {{1, 16, 16}, {15, 16, 16}, {16, 16, 32}, {31, 32, 32}, {32, 32, 64}, {100, 32, 128}};
    for (const Case& c : cases)
    {
        // Starts at 1 so that the first data byte differs from a zero fill byte.
        const Bytes data = key(c.dataLength, 1);
        Bytes k = key(c.keyLength, 0x10);
        const QString source = folder + QStringLiteral("/plain");
        const QString target = folder + QStringLiteral("/encrypted");
        writeFile(source, data);
        ASSERT_TRUE(Cipher::TwofishEncryptFile(source, target, k.data(), c.keyLength));
        // Builds the expected plain image by hand. It starts out as zeros, so whatever the data
        // does not cover is already the fill.
        Bytes image(c.fileSize, 0);
        // What remains after the count byte and the data: 128 - 100 - 1 = 27.
        image[0] = static_cast<std::uint8_t>(c.fileSize - c.dataLength - 1);
        std::copy(data.begin(), data.end(), image.begin() + 1);
        EXPECT_EQ(toHex(readFile(target)), toHex(nettleEncrypt(keyWords(k), image)))
            << c.dataLength << "/" << c.keyLength;

        // Reading back must drop the count byte and the fill again, so the result has the length
        // of the source and not that of the encrypted file.
        const QString back = folder + QStringLiteral("/back");
        ASSERT_TRUE(Cipher::TwofishDecryptFile(target, back, k.data(), c.keyLength));
        EXPECT_EQ(readFile(back), data);
    }
}

TEST(Cipher, FilesRoundTrip)
{
    const QString folder = TestSupport::makeTempFolder();
    // 100000 is a multiple of both 16 and 32, so the count byte starts one more unit and the fill
    // is as large as it gets: 15 and 31 bytes.
    Bytes data(100000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    writeFile(folder + QStringLiteral("/plain"), data);
    for (unsigned int length : {16u, 32u})
    {
        Bytes k = key(length, 0x33);
        ASSERT_TRUE(Cipher::TwofishEncryptFile(folder + QStringLiteral("/plain"), folder + QStringLiteral("/enc"),
                                               k.data(), length));
        // Makes sure that the round trip below does not succeed merely because the data was copied
        // through.
        EXPECT_NE(readFile(folder + QStringLiteral("/enc")), data);
        ASSERT_TRUE(Cipher::TwofishDecryptFile(folder + QStringLiteral("/enc"), folder + QStringLiteral("/dec"),
                                               k.data(), length));
        EXPECT_EQ(readFile(folder + QStringLiteral("/dec")), data);
    }
}

// What cannot be encrypted or decrypted gives false and leaves the target as it was.
TEST(Cipher, FailuresLeaveTheTargetAlone)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString target = folder + QStringLiteral("/target");
    // Known content in the target, compared once after the failing calls that name it.
    const Bytes old{'o', 'l', 'd'};
    writeFile(target, old);
    Bytes k16 = key(16);
    Bytes k32 = key(32);

    const QString empty = folder + QStringLiteral("/empty");
    writeFile(empty, {});
    const QString plain = folder + QStringLiteral("/plain");
    writeFile(plain, key(20));
    // A source without any data is refused, so an encrypted file holds at least one data byte.
    EXPECT_FALSE(Cipher::TwofishEncryptFile(empty, target, k16.data(), 16));
    EXPECT_FALSE(Cipher::TwofishEncryptFile(folder + QStringLiteral("/missing"), target, k16.data(), 16));
    // 24 is a valid Twofish key length for the block calls, but the file format takes only 16 or
    // 32.
    EXPECT_FALSE(Cipher::TwofishEncryptFile(plain, target, k32.data(), 24));
    // The folder of the target has to exist; it is not created.
    EXPECT_FALSE(Cipher::TwofishEncryptFile(plain, folder + QStringLiteral("/no/folder/x"), k16.data(), 16));

    // 48 bytes are no multiple of 32.
    const QString odd = folder + QStringLiteral("/odd");
    writeFile(odd, Bytes(48, 1));
    EXPECT_FALSE(Cipher::TwofishDecryptFile(odd, target, k32.data(), 32));
    EXPECT_FALSE(Cipher::TwofishDecryptFile(folder + QStringLiteral("/missing"), target, k16.data(), 16));
    EXPECT_FALSE(Cipher::TwofishDecryptFile(empty, target, k16.data(), 16));

    // A fill count beyond the key length (a wrong key or a damaged file) gives no data
    // length; the largest count the writer makes with no data gives no data.
    for (std::uint8_t fill : {std::uint8_t{16}, std::uint8_t{33}, std::uint8_t{255}})
    {
        // The image is built and encrypted through the block call, because the file call would
        // write a correct fill count and could not produce these cases.
        Bytes image = key(32, 9);
        image[0] = fill;
        Bytes encrypted(image.size());
        ASSERT_TRUE(Cipher::TwofishEncrypt(image.data(), image.size(), encrypted.data(), k16.data(), 16));
        const QString bad = folder + QStringLiteral("/fill");
        writeFile(bad, encrypted);
        // For 32 bytes and a count of 16 the subtraction would still give 32 - 1 - 16 = 15 data
        // bytes. It is refused all the same, since a 16-byte key never needs more than 15 bytes of
        // fill.
        EXPECT_FALSE(Cipher::TwofishDecryptFile(bad, target, k16.data(), 16)) << int(fill);
    }
    Bytes noData(16, 0);
    // The count is within its range here, but 16 - 1 - 15 = 0 leaves no data.
    noData[0] = 15;
    ASSERT_TRUE(Cipher::TwofishEncrypt(noData.data(), 16, noData.data(), k16.data(), 16));
    writeFile(folder + QStringLiteral("/nodata"), noData);
    EXPECT_FALSE(Cipher::TwofishDecryptFile(folder + QStringLiteral("/nodata"), target, k16.data(), 16));
    // One comparison covers the failing calls above that were given this target. The calls below
    // use other targets.
    EXPECT_EQ(readFile(target), old);

    // A target that cannot be written.
    ASSERT_TRUE(Cipher::TwofishEncryptFile(plain, folder + QStringLiteral("/enc"), k16.data(), 16));
    // The source is valid this time, so the failure can only come from the target.
    EXPECT_FALSE(Cipher::TwofishDecryptFile(folder + QStringLiteral("/enc"), folder + QStringLiteral("/no/folder/x"),
                                            k16.data(), 16));
    // A folder stands where the target file should go.
    EXPECT_FALSE(Cipher::TwofishDecryptFile(folder + QStringLiteral("/enc"), folder, k16.data(), 16));
}

// A disk that fills while the encrypted bytes are written: false, the old target whole,
// nothing beside it.
TEST(Cipher, FullDiskLeavesTheTargetAlone)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString target = folder + QStringLiteral("/target");
    // Both files are written before the limit starts, because it would stop this 20000-byte file
    // as well.
    writeFile(folder + QStringLiteral("/plain"), Bytes(20000, 5));
    const Bytes old{'o', 'l', 'd'};
    writeFile(target, old);
    Bytes k16 = key(16);
    // Starts as true, so the check below fails unless the call really reported false.
    bool encrypted = true;
    {
        // The encrypted file would need 20016 bytes, far more than the limit, so writing it breaks
        // off part way. The limit ends with this block, and the checks after it run without one.
        FileTest::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        encrypted = Cipher::TwofishEncryptFile(folder + QStringLiteral("/plain"), target, k16.data(), 16);
    }
    EXPECT_FALSE(encrypted);
    EXPECT_EQ(readFile(target), old);
    // A partly written helper file left in the folder would appear in this list.
    EXPECT_EQ(FileTest::tree(folder), QStringList({QStringLiteral("plain"), QStringLiteral("target")}));
}

// Gives both documents the same form with the same indentation, so that comparing the texts
// compares the content and ignores how each was loaded.
std::string documentText(const pugi::xml_document& document)
{
    std::ostringstream text;
    document.save(text, "\t");
    return text.str();
}

TEST(Cipher, XmlDocumentsRoundTrip)
{
    const QString folder = TestSupport::makeTempFolder();
    pugi::xml_document document;
    // The text holds a two-byte UTF-8 character and an escaped ampersand, both of which have to
    // survive saving, encrypting and loading.
    ASSERT_TRUE(document.load_string("<root><setting class=\"int\" value=\"5\"/><name>\xC3\xA4 &amp; b</name></root>"));
    // The characters of the key text serve directly as key bytes, so its length has to be 16 or
    // 32.
    const std::string key16 = "0123456789abcdef";
    const std::string key32 = "0123456789abcdef0123456789ABCDEF";
    for (const std::string& keyText : {key16, key32})
    {
        const QString file = folder + QStringLiteral("/doc%1.xml").arg(keyText.size());
        ASSERT_TRUE(Cipher::TwofishEncryptFromXml(file, keyText, document));
        // The XML goes through the same fill as other files, so the size is a multiple of the key
        // length whatever the length of the document.
        EXPECT_EQ(QFile(file).size() % static_cast<qint64>(keyText.size()), 0);
        pugi::xml_document read;
        ASSERT_TRUE(Cipher::TwofishDecryptToXml(file, keyText, read)) << keyText.size();
        EXPECT_EQ(documentText(read), documentText(document));
    }
    // The key-word rule: a 16-byte key text differing only in bytes 1 to 3 reads it too.
    pugi::xml_document again;
    EXPECT_TRUE(Cipher::TwofishDecryptToXml(folder + QStringLiteral("/doc16.xml"), "0xyz456789abcdef", again));

    pugi::xml_document untouched;
    // Content that a failed call could destroy, for instance by clearing the document before the
    // key has proved right.
    untouched.append_child("keep");
    const std::string before = documentText(untouched);
    // Covers a wrong key of a usable length, which gets as far as decrypting, and key texts whose
    // length is already refused.
    for (const std::string& wrong : {std::string("ffffffffffffffff"), std::string("short"), std::string()})
    {
        EXPECT_FALSE(Cipher::TwofishDecryptToXml(folder + QStringLiteral("/doc16.xml"), wrong, untouched)) << wrong;
        EXPECT_EQ(documentText(untouched), before);
    }
    // This key text is 20 characters long. The refusal has to come before the file is created, as
    // the next check shows.
    EXPECT_FALSE(Cipher::TwofishEncryptFromXml(folder + QStringLiteral("/bad.xml"), "twenty bytes of key!", document));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/bad.xml")));
}

// With the right key, a damaged body after the declaration still reads as a document.
TEST(Cipher, DamagedXmlBodyIsStillAccepted)
{
    const QString folder = TestSupport::makeTempFolder();
    // The declaration is intact, but the open element is never closed before the end tag of the
    // root.
    std::string text = "<?xml version=\"1.0\"?>\n<root><open></root>";
    Bytes k = key(16);
    const QString file = folder + QStringLiteral("/damaged");
    writeFile(folder + QStringLiteral("/plain"), Bytes(text.begin(), text.end()));
    ASSERT_TRUE(Cipher::TwofishEncryptFile(folder + QStringLiteral("/plain"), file, k.data(), 16));
    pugi::xml_document document;
    // The key starts with a zero byte, so the string is built from a range: a C string would end
    // at once. A true result tells that the key fitted, not that the XML is well formed.
    EXPECT_TRUE(Cipher::TwofishDecryptToXml(file, std::string(k.begin(), k.end()), document));
}

// Threads encrypting and decrypting at once share no state.
TEST(Cipher, ConcurrentUse)
{
    const QString folder = TestSupport::makeTempFolder();
    // One counter per thread. They are separate ints, so the threads can write them without a
    // lock.
    std::vector<int> failures(6, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop goes on changing it while the
    // threads start.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Even threads use 16-byte keys and odd ones 32-byte keys, each with other bytes, so a
            // key shared between calls would spoil a result.
            Bytes k = key(t % 2 ? 32 : 16, static_cast<std::uint8_t>(t));
            const Bytes data = key(1000 + static_cast<std::size_t>(t), static_cast<std::uint8_t>(3 * t));
            // Each thread has its own file names, so a failure comes from the cipher code and not
            // from threads overwriting files.
            const QString base = folder + QStringLiteral("/t%1").arg(t);
            writeFile(base + QStringLiteral(".plain"), data);
            for (int round = 0; round < 20; ++round)
            {
                const auto length = static_cast<unsigned int>(k.size());
                // The order matters: each step reads the file that the one before it wrote. A
                // round counts as one failure whichever step breaks, and the later steps are then
                // skipped.
                if (!Cipher::TwofishEncryptFile(base + QStringLiteral(".plain"), base + QStringLiteral(".enc"),
                                                k.data(), length) ||
                    !Cipher::TwofishDecryptFile(base + QStringLiteral(".enc"), base + QStringLiteral(".dec"), k.data(),
                                                length) ||
                    readFile(base + QStringLiteral(".dec")) != data)
                    ++failures[t];
            }
        });
    // The counters may be read only after every thread has ended.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(6, 0));
}
} // namespace
