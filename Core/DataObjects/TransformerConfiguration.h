#pragma once

// The identity of the steps of a frame-transformer chain (id, label and the oldest
// product version that knows the step), without their parameters, kept in a small XML
// file:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <transformers>
//       <transformer>
//           <id>binning</id>
//           <label>Bin image</label>
//           <minimalZentuVersion>10.2.0</minimalZentuVersion>
//       </transformer>
//   </transformers>

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QVersionNumber>

#include <vector>

class QIODevice;

namespace DataObjects
{
class WEXBASE_EXPORT TransformerConfiguration
{
public:
    struct WEXBASE_EXPORT Entry
    {
        Entry(const QString& id, const QString& label, const QVersionNumber& version);

        //! Id and label not empty, the version with at least one number.
        bool isValid() const;

        QString id;
        QString label;
        QVersionNumber minimalZentuVersion;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    //! RTE::InvalidArgumentError "Entry is invalid"; RTE::LogicError "Cannot add
    //! transformer ID '<id>' twice". The configuration is then unchanged.
    void append(const Entry& entry);
    void append(const QString& id, const QString& label, const QVersionNumber& version);

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator cbegin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator cend() const { return m_entries.cend(); }

    //! Replaces the file with the document through the checked safe write: the previous
    //! file stays until the new one is complete. RTE::FileWriteError for the path.
    void store(const QString& path) const;
    //! Writes the document at the device's position. RTE::FileWriteError when the device
    //! is not writable or a write fails.
    void store(QIODevice& device) const;

    //! RTE::LogicError "Frame transformer configuration file does not exist: <path>",
    //! RTE::FileOpenError, then as load(QIODevice&).
    static TransformerConfiguration load(const QString& path);
    //! RTE::LogicError "Frame transformer configuration cannot be read" for a device that
    //! is not open for reading; RTE::ParseError "Invalid version" for a version without
    //! number, and with the reader's text, line and column for a malformed document;
    //! the errors of append for an incomplete or repeated entry.
    static TransformerConfiguration load(QIODevice& device);

private:
    std::vector<Entry> m_entries;
};
} // namespace DataObjects
