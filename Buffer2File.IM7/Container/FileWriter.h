#pragma once

// The writing side of IM7/VC7 files: a writer at the current position of an open FILE*
// that reports a short write with the message of the part being written.

#include "Buffer2File.IM7/Container/Bytes.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace IM7Container
{
class WEXBASE_EXPORT FileWriter
{
public:
    explicit FileWriter(FILE* file) : m_file(file) {}

    FILE* file() const { return m_file; }
    std::uint64_t position() const;
    //! Moves to an absolute position (RTE::Exception when the stream refuses).
    void seek(std::uint64_t position);

    //! Writes all bytes; when the file takes fewer, RTE::SystemFileWriteError (without a file
    //! name: the caller sets it) with the message and the system's reason in parentheses.
    void write(const void* data, std::uint64_t size, const char* message);
    void write(std::string_view bytes, const char* message) { write(bytes.data(), bytes.size(), message); }

    //! Writes a little-endian value; RTE::Exception with the message when that fails.
    template <typename T>
    void value(T value, const char* message)
    {
        unsigned char raw[sizeof(T)];
        storeLE<T>(raw, value);
        write(raw, sizeof(T), message);
    }

private:
    FILE* m_file;
};
} // namespace IM7Container
