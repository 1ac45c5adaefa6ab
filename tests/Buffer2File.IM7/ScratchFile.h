#pragma once

// A FILE* over a fresh file in a temporary folder, and builders of little-endian bytes,
// for the tests of the sections of buffer files.

#include "support/TestSupport.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TestSupport
{
class ScratchFile
{
public:
    //! An empty file open for reading and writing.
    ScratchFile() : ScratchFile(std::string_view()) {}

    //! A file holding the bytes, positioned at its start.
    explicit ScratchFile(std::string_view bytes)
    {
        static int counter = 0;
        m_path = QDir(makeTempFolder()).filePath(QStringLiteral("scratch%1.bin").arg(++counter)).toStdString();
        m_file = std::fopen(m_path.c_str(), "w+b");
        if (m_file == nullptr)
            throw std::runtime_error("cannot create " + m_path);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        std::rewind(m_file);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::fclose(m_file); }

    FILE* get() const { return m_file; }
    operator FILE*() const { return m_file; }
    const std::string& path() const { return m_path; }

    //! Everything in the file; the position is left at its start.
    std::string contents() const
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string bytes;
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof(chunk), m_file)) > 0)
            bytes.append(chunk, got);
        std::rewind(m_file);
        return bytes;
    }

    long position() const { return std::ftell(m_file); }

private:
    std::string m_path;
    FILE* m_file = nullptr;
};

template <typename T>
std::string le(T value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

inline std::string i32(std::int32_t value)
{
    return le(value);
}

//! Bytes given as a literal with zero bytes inside: bytes("a\0b").
template <std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}
} // namespace TestSupport
