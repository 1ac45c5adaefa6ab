#pragma once

// Twofish (from nettle) in electronic-codebook mode for whole files, memory blocks and
// XML documents that host applications keep unreadable to others.
//
// This only obscures data: the key words take one byte of every four key bytes (so a
// 16- or 32-byte key has 32 or 64 effective bits), ECB shows equal blocks as equal,
// and nothing detects a changed file. It is kept for files written this way.
//
// An encrypted file has no header: it is the ciphertext of one plain image of S bytes,
// S the smallest multiple of the key length K (16 or 32) that holds L + 1 bytes:
// the fill count n = S - L - 1, the L data bytes, n zero bytes. Every function reports
// failure by returning false and throws nothing; files are written beside the target
// and renamed into place, so a failure leaves an existing target as it was.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <string>

namespace pugi
{
class xml_document;
}

namespace Cipher
{
//! Encrypts length bytes of input into output (which may be the input) with the key of
//! keyLength bytes, of which only the bytes at indices 0, 4, 8, ... count. False, with
//! nothing written, when keyLength is not 16, 24 or 32, the length is not a multiple of
//! 16, or a pointer is null.
WEXBASE_EXPORT bool TwofishEncrypt(unsigned char* input, unsigned long length, unsigned char* output,
                                   const unsigned char* key, int keyLength);
//! The inverse of TwofishEncrypt, with the same checks.
WEXBASE_EXPORT bool TwofishDecrypt(unsigned char* input, unsigned long length, unsigned char* output,
                                   const unsigned char* key, int keyLength);

//! Decrypts an encrypted file and writes its data to the target. False when the file
//! cannot be read, its size is no multiple of keyLength (16 or 32), its fill count is
//! beyond keyLength - 1 (a wrong key or a damaged file), it holds no data, or the target
//! cannot be written completely.
WEXBASE_EXPORT bool TwofishDecryptFile(const QString& encryptedFile, const QString& targetFile, unsigned char* key,
                                       unsigned int keyLength);
//! Encrypts a source file of at least one byte into the target.
WEXBASE_EXPORT bool TwofishEncryptFile(const QString& sourceFile, const QString& targetFile, unsigned char* key,
                                       unsigned int keyLength);

//! Reads an XML document encrypted with the key text: with its first 16 bytes, and
//! for a key text of 32 bytes and a file size divisible by 32 also with all of them.
//! True when the plain text begins with "<?xml version" (the document is then loaded,
//! parse errors not reported); false, with the document untouched, otherwise and for
//! key texts shorter than 16 bytes.
WEXBASE_EXPORT bool TwofishDecryptToXml(const QString& encryptedFile, const std::string& keyText,
                                        pugi::xml_document& document);
//! Writes the document (tab-indented, with its declaration) encrypted with the key
//! text, whose length must be 16 or 32 bytes.
WEXBASE_EXPORT bool TwofishEncryptFromXml(const QString& targetFile, const std::string& keyText,
                                          const pugi::xml_document& document);
} // namespace Cipher
