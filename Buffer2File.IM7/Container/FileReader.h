#pragma once

// The reading side of IM7/VC7 files: a reader over an open FILE* that knows the file's
// size, checks every read and every length taken from the file against the bytes that
// remain before anything is allocated or read, and reports a damaged file with the one
// exception DamagedFile, naming the section it reads and the offset.

#include "Buffer2File.IM7/Container/Bytes.h"
#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>

namespace IM7Container
{
//! Messages of damaged files. The first is the readers' own text for data that end
//! early; the others are this system's.
inline constexpr const char* IncompleteData = "File corrupt with incomplete data";
inline constexpr const char* PositionOutsideFile = "File corrupt: a section position lies outside the file.";
inline constexpr const char* SizesExceedFile = "File corrupt: the frame sizes do not fit the file.";
inline constexpr const char* SectionEnds = "Section of the IM7 file ends before its data.";
inline constexpr const char* SectionsEndEarly = "File corrupt: the sections end before the offset table.";

class WEXBASE_EXPORT FileReader
{
public:
    //! Reads from the file's current position; the file's size is taken once.
    explicit FileReader(FILE* file, const char* section = "file");

    FILE* file() const { return m_file; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const;
    //! Bytes between the position and the end of the file, or the end set by endAt.
    std::uint64_t remaining() const;
    //! Moves to an absolute position (RTE::Exception when the stream refuses).
    void seek(std::uint64_t position);

    //! Reads no further than `end` (the start of the offset table): a read past it finds
    //! the data incomplete.
    void endAt(std::uint64_t end) { m_end = end; }
    //! Whether reads end before the end of the file (at an offset table).
    bool endsBeforeFile() const { return m_end < m_size; }
    //! The furthest position that a read, a skip or a move reached.
    std::uint64_t furthest() const { return m_furthest; }
    //! Forgets what was read beyond `position` (bytes read ahead of the data used).
    void resetFurthest(std::uint64_t position) { m_furthest = position; }

    //! The section that the reader reads from now on, named by the exceptions of a
    //! damaged file; returns the one before.
    const char* enter(const char* section);
    const char* section() const { return m_section; }

    //! The place of the current position, or of `offset`, in the current section or the
    //! one named.
    FilePlace place() const;
    FilePlace place(std::uint64_t offset) const;
    FilePlace place(std::uint64_t offset, const char* section) const;

    //! Reads up to `size` bytes and returns how many there were.
    std::size_t readSome(void* target, std::size_t size);

    //! Reads exactly `size` bytes; DamagedFile with the message when the file holds
    //! fewer (nothing is read then).
    void read(void* target, std::uint64_t size, const char* message = IncompleteData);

    //! Passes `size` bytes; DamagedFile with the message when the file holds fewer.
    void skip(std::uint64_t size, const char* message = IncompleteData);

    //! A little-endian value; DamagedFile with the message when the file ends before it.
    template <typename T>
    T value(const char* message = IncompleteData)
    {
        unsigned char raw[sizeof(T)];
        read(raw, sizeof(T), message);
        return loadLE<T>(raw);
    }

    //! A little-endian value, or nothing when the file ends before it (fields whose
    //! absence reads as 0, such as the counts that begin some sections).
    template <typename T>
    std::optional<T> valueIfPresent()
    {
        unsigned char raw[sizeof(T)];
        if (readSome(raw, sizeof(T)) != sizeof(T))
            return std::nullopt;
        return loadLE<T>(raw);
    }

    //! The next `size` bytes in new memory: DamagedFile with the message when the file
    //! holds fewer, RTE::Exception "Out of memory." when no memory is left.
    std::unique_ptr<unsigned char[]> readNew(std::uint64_t size, const char* message = IncompleteData);

private:
    void reached();

    FILE* m_file;
    std::uint64_t m_size;
    std::uint64_t m_end;
    std::uint64_t m_furthest = 0;
    const char* m_section;
};

//! A block of `size` bytes without initial values, for a size checked against the file
//! (or taken from memory) before; RTE::Exception with the message when no memory is left.
WEXBASE_EXPORT std::unique_ptr<unsigned char[]> allocateBytes(std::uint64_t size, const char* outOfMemory);

//! a × b × ... with saturation at the largest 64-bit value.
WEXBASE_EXPORT std::uint64_t saturatingProduct(std::initializer_list<std::uint64_t> factors);
} // namespace IM7Container

//! Throws IM7Container::DamagedFile with the message (a Latin-1 literal or a QString) at
//! the reader's current position, or at the offset (and in the section) given after it.
#define IM7_THROW_DAMAGED(reader, message, ...)                                                                        \
    RTE_THROW(IM7Container::DamagedFile, IM7Container::Detail::messageText(message), (reader).place(__VA_ARGS__))

namespace IM7Container::Detail
{
inline QString messageText(const char* message)
{
    return QString::fromLatin1(message);
}
inline QString messageText(const QString& message)
{
    return message;
}
} // namespace IM7Container::Detail
