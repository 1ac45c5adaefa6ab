#pragma once

// Writer of preferred-units files: prefix + ".units", one "PreferredUnits" entry per
// stored item, entry k belonging to item k.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

class QXmlStreamWriter;

namespace RTE
{
class PreferredUnits;
class SafeFileWriter;
} // namespace RTE

namespace SetApi
{
class WEXBASE_EXPORT PreferredUnitsWriter
{
public:
    //! Remembers the path; creates nothing on disk.
    explicit PreferredUnitsWriter(const QString& prefix);
    //! Completes a file still open like close(); a failure then leaves the file that was
    //! there before untouched and is not reported from here.
    ~PreferredUnitsWriter();

    PreferredUnitsWriter(const PreferredUnitsWriter&) = delete;
    PreferredUnitsWriter& operator=(const PreferredUnitsWriter&) = delete;

    //! Starts a new file (a file still open is dropped unfinished); the next index is 0.
    //! RTE::FileVerificationFailed "Create file error for <path>", naming the file and
    //! carrying the system's error number.
    void open();
    //! Writes the entry of the next index and advances it.
    void append(const RTE::PreferredUnits& units);
    //! Advances the next index; that index has no entry.
    void appendEmpty();
    //! Completes the file and puts it in place of what the path held; nothing happens when
    //! no file is open. RTE::FileVerificationFailed "Writing preferred units to file failed:
    //! <path> (<reason>)", naming the file and carrying the system's error number, when
    //! anything of it could not be written; the path then keeps what it held.
    void close();

    QString path() const { return m_path; }

private:
    void requireOpen() const;
    void dropFile() noexcept;

    QString m_path;
    std::unique_ptr<RTE::SafeFileWriter> m_file;
    std::unique_ptr<QXmlStreamWriter> m_writer;
    unsigned int m_nextIndex = 0;
};
} // namespace SetApi
