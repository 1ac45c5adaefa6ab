/*
 * Encrypts and decrypts memory blocks, whole files and XML documents with Twofish. The file format
 * is one encrypted image: a byte counting the fill, then the data, then zero fill up to a multiple
 * of the key length. The file and XML functions all go through TwofishEncryptToFile and
 * TwofishDecryptFromFile, which hold the two halves of that format and must change together.
 * Contents are kept in memory as a whole, and the functions report failure by returning false.
 */
#include "Core/Common/Cipher.h"

#include "Core/Common/SafeFileWriter.h"

#include <QFile>

#include <nettle/twofish.h>
#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace Cipher
{
namespace
{
const char xmlStart[] = "<?xml version";

// The file format pads to the key length, which therefore has to be a multiple of the 16-byte
// cipher block. A length of 24 works for the block functions but not here.
bool isBlockKeyLength(unsigned int keyLength)
{
    return keyLength == 16 || keyLength == 32;
}

//! The key as Twofish takes it: every byte whose index is not a multiple of four is
//! zero, so that key word i holds the caller's byte 4i as its low byte alone.
bool setKey(twofish_ctx& context, const unsigned char* key, int keyLength)
{
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        return false;
    std::uint8_t words[32] = {};
    for (int i = 0; i < keyLength; i += 4)
        words[i] = key[i];
    twofish_set_key(&context, static_cast<std::size_t>(keyLength), words);
    return true;
}

template <typename Operation>
bool process(Operation operation, const unsigned char* input, unsigned long length, unsigned char* output,
             const unsigned char* key, int keyLength)
{
    // The cipher takes whole 16-byte blocks only and no padding is added at this level. A length
    // of 0 is accepted even with null buffers, though the key is still checked.
    if (length % TWOFISH_BLOCK_SIZE != 0 || (length != 0 && (input == nullptr || output == nullptr)))
        return false;
    twofish_ctx context;
    if (!setKey(context, key, keyLength))
        return false;
    // Nettle takes the destination before the source. Both may be the same buffer, which the file
    // functions make use of.
    operation(&context, length, output, input);
    return true;
}

//! Replaces the file by the bytes; false, with the file as it was, when that fails.
bool writeWhole(const QString& file, const unsigned char* data, unsigned long count)
{
    return RTE::tryWriteFileSafely(file, data, static_cast<qint64>(count));
}

//! The whole file; false when it cannot be opened, is empty or is not read completely.
bool readWhole(const QString& file, std::vector<unsigned char>& content)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = source.size();
    if (size <= 0)
        return false;
    content.resize(static_cast<std::size_t>(size));
    // A file that shrinks after its size was taken gives a short read and counts as a failure.
    return source.read(reinterpret_cast<char*>(content.data()), size) == size;
}
} // namespace

// The internal steps of the file functions.
bool ReadFile(const QString& file, unsigned char* buffer, unsigned long count);
bool WriteFile(const QString& file, const unsigned char* data, unsigned long count);
bool TwofishEncryptToFile(unsigned char* data, unsigned long length, const QString& targetFile, unsigned char* key,
                          unsigned int keyLength);
bool TwofishDecryptFromFile(const QString& encryptedFile, unsigned char* key, unsigned int keyLength,
                            unsigned char*& output, unsigned long& outputLength);

bool TwofishEncrypt(unsigned char* input, unsigned long length, unsigned char* output, const unsigned char* key,
                    int keyLength)
{
    return process(twofish_encrypt, input, length, output, key, keyLength);
}

bool TwofishDecrypt(unsigned char* input, unsigned long length, unsigned char* output, const unsigned char* key,
                    int keyLength)
{
    return process(twofish_decrypt, input, length, output, key, keyLength);
}

bool ReadFile(const QString& file, unsigned char* buffer, unsigned long count)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const auto size = static_cast<qint64>(count);
    return count == 0 || source.read(reinterpret_cast<char*>(buffer), size) == size;
}

bool WriteFile(const QString& file, const unsigned char* data, unsigned long count)
{
    return writeWhole(file, data, count);
}

bool TwofishEncryptToFile(unsigned char* data, unsigned long length, const QString& targetFile, unsigned char* key,
                          unsigned int keyLength)
{
    // A null key is not tested here; setKey turns it down before anything is written.
    if (length == 0 || data == nullptr || !isBlockKeyLength(keyLength))
        return false;
    try
    {
        // Leaves room for the count byte and rounds up. With a 16-byte key, 15 data bytes give 16
        // with no fill, and 16 data bytes give 32 with a fill of 15.
        const unsigned long size = (length / keyLength + 1) * keyLength;
        std::vector<unsigned char> image(size, 0);
        // The fill is at most keyLength - 1, so 31 at the largest, and fits in the byte.
        image[0] = static_cast<unsigned char>(size - length - 1);
        std::memcpy(image.data() + 1, data, length);
        // Encrypts the image in place; the caller's data is only read.
        if (!TwofishEncrypt(image.data(), size, image.data(), key, static_cast<int>(keyLength)))
            return false;
        return WriteFile(targetFile, image.data(), size);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// On success the caller owns output and must release it with delete[]. On failure output is not
// assigned and outputLength is 0.
bool TwofishDecryptFromFile(const QString& encryptedFile, unsigned char* key, unsigned int keyLength,
                            unsigned char*& output, unsigned long& outputLength)
{
    outputLength = 0;
    if (!isBlockKeyLength(keyLength))
        return false;
    try
    {
        std::vector<unsigned char> image;
        if (!readWhole(encryptedFile, image) || image.size() % keyLength != 0)
            return false;
        if (!TwofishDecrypt(image.data(), image.size(), image.data(), key, static_cast<int>(keyLength)))
            return false;
        // The writer never fills more than keyLength - 1 bytes; a larger count comes
        // from a wrong key or a damaged file and gives no data length.
        const unsigned long fill = image[0];
        if (fill > keyLength - 1)
            return false;
        // This cannot go below zero, since the image holds at least keyLength bytes and the fill
        // is at most keyLength - 1. A 32-byte image with a fill of 11 holds 20 data bytes.
        const unsigned long length = image.size() - 1 - fill;
        // The extra byte takes a terminating zero that outputLength does not count.
        output = new unsigned char[length + 1];
        std::memcpy(output, image.data() + 1, length);
        output[length] = 0;
        outputLength = length;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool TwofishDecryptFile(const QString& encryptedFile, const QString& targetFile, unsigned char* key,
                        unsigned int keyLength)
{
    unsigned char* plain = nullptr;
    unsigned long length = 0;
    if (!TwofishDecryptFromFile(encryptedFile, key, keyLength, plain, length))
        return false;
    // Takes ownership at once, so the array is released on every way out.
    const std::unique_ptr<unsigned char[]> owner(plain);
    // An image made up of only the count byte and fill decrypts to no data; that counts as failure
    // and leaves the target unwritten.
    return length != 0 && WriteFile(targetFile, plain, length);
}

bool TwofishEncryptFile(const QString& sourceFile, const QString& targetFile, unsigned char* key,
                        unsigned int keyLength)
{
    try
    {
        std::vector<unsigned char> content;
        // An empty source file fails here, so no target is written for it.
        if (!readWhole(sourceFile, content))
            return false;
        return TwofishEncryptToFile(content.data(), content.size(), targetFile, key, keyLength);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool TwofishDecryptToXml(const QString& encryptedFile, const std::string& keyText, pugi::xml_document& document)
{
    // The first attempt reads 16 key bytes straight from the text, so a shorter one would be read
    // past its end.
    if (keyText.size() < 16)
        return false;
    // The cast only satisfies the parameter type; the key is not written to on this path.
    auto* key = reinterpret_cast<unsigned char*>(const_cast<char*>(keyText.data()));
    std::vector<unsigned int> keyLengths{16};
    // Documents written with a 32-byte key text have a size divisible by 32.
    if (keyText.size() == 32 && QFile(encryptedFile).size() % 32 == 0)
        keyLengths.push_back(32);
    for (unsigned int keyLength : keyLengths)
    {
        unsigned char* plain = nullptr;
        unsigned long length = 0;
        // A failed attempt has assigned no array, so there is nothing to release before the next
        // key length.
        if (!TwofishDecryptFromFile(encryptedFile, key, keyLength, plain, length))
            continue;
        const std::unique_ptr<unsigned char[]> owner(plain);
        // A wrong key can still yield a plausible fill count, so the start of the text decides
        // whether this key length was right. The length test comes first to keep memcmp inside the
        // data.
        if (length < sizeof xmlStart - 1 || std::memcmp(plain, xmlStart, sizeof xmlStart - 1) != 0)
            continue;
        // load_buffer parses a copy of its own, so the document stays valid after the array is
        // released.
        document.load_buffer(plain, length);
        return true;
    }
    return false;
}

bool TwofishEncryptFromXml(const QString& targetFile, const std::string& keyText, const pugi::xml_document& document)
{
    // The whole key text serves as the key, so its size must be exactly 16 or 32.
    if (!isBlockKeyLength(static_cast<unsigned int>(keyText.size())))
        return false;
    std::ostringstream stream;
    // With default flags pugixml writes an XML declaration when the document has none, which
    // provides the start that TwofishDecryptToXml looks for.
    document.save(stream, "\t");
    std::string text = stream.str();
    std::string key = keyText;
    return TwofishEncryptToFile(reinterpret_cast<unsigned char*>(text.data()), text.size(), targetFile,
                                reinterpret_cast<unsigned char*>(key.data()), static_cast<unsigned int>(key.size()));
}
} // namespace Cipher
