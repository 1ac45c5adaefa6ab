#pragma once

// The one exception of a damaged IM7/VC7 file: whatever a reader finds wrong with the
// bytes of a file (truncated, a position or size that the file cannot hold, a field
// that contradicts another, packed data a codec refuses) is reported by it, wherever
// in the file and by whichever reader it is found.

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>

namespace IM7Container
{
//! Where in a file a reader found the damage.
struct FilePlace
{
    QString fileName;     //!< the file's path, or empty when the stream has none
    const char* section;  //!< the part of the file being read ("header", "plane table", ...)
    std::uint64_t offset; //!< the file offset of the damaged field or data
};

//! A damaged file. It is an RTE::VerificationFailed; message() is the message that
//! callers compare (the fixed texts of the readers), and the text of what() and of the
//! log entry names the file, the section and the offset besides it:
//! "<file>: <section> at offset <n>: <message>".
class WEXBASE_EXPORT DamagedFile : public RTE::VerificationFailed
{
public:
    DamagedFile(const QString& message, FilePlace place);
    ~DamagedFile() override;

    QString fileName() const { return m_place.fileName; }
    QString section() const { return QString::fromLatin1(m_place.section); }
    std::uint64_t offset() const { return m_place.offset; }

    //! The message with the file, the section and the offset.
    QString description() const;

    const char* what() const noexcept override;

    //! Hands the log entry, with the description as its first line, to the exception
    //! logger. Never throws.
    void log() const noexcept;

private:
    FilePlace m_place;
    mutable QByteArray m_whatCache;
};
} // namespace IM7Container
