#pragma once

// Private to Buffer2File.IM7: little-endian values in byte strings, and the reading of
// a FILE* that checks every length against the bytes left in the file before anything
// is allocated for it.

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <QString>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace BufferApi::IM7Bytes
{
static_assert(std::endian::native == std::endian::little, "file values are copied as little-endian bytes");

template <typename T>
void appendValue(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

template <typename T>
T loadValue(const char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

//! Writes all bytes; RTE::Exception with the message when the file takes fewer.
inline void writeAll(FILE* file, std::string_view bytes, const QString& message)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        RTE_THROW(RTE::Exception, message);
}

//! Reads from the current position of a file whose size is taken once.
class FileReader
{
public:
    explicit FileReader(FILE* file) : m_file(file), m_size(RTE::FileSystem::GetSize(file)) {}

    FILE* file() const { return m_file; }

    std::uint64_t remaining() const
    {
        const std::uint64_t position = RTE::FileSystem::GetPosition(m_file);
        return m_size > position ? m_size - position : 0;
    }

    //! Reads up to `size` bytes and returns how many there were.
    std::size_t readSome(void* target, std::size_t size) { return std::fread(target, 1, size, m_file); }

    //! Reads exactly `size` bytes; RTE::Exception with the message when the file holds fewer.
    void readExact(void* target, std::uint64_t size, const QString& message)
    {
        if (size > remaining() || std::fread(target, 1, static_cast<std::size_t>(size), m_file) != size)
            RTE_THROW(RTE::Exception, message);
    }

    template <typename T>
    T value(const QString& message)
    {
        char raw[sizeof(T)];
        readExact(raw, sizeof(T), message);
        return loadValue<T>(raw);
    }

private:
    FILE* m_file;
    std::uint64_t m_size;
};
} // namespace BufferApi::IM7Bytes
