#pragma once

// Which frame decoder a recording needs: the decoder's id, its label and the oldest
// product version that can decode it. Stored as a small XML document, root
// "FrameDecoder" with the text elements "id", "label" and "minimalZentuVersion".

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QVersionNumber>

class QIODevice;

namespace DataObjects::FrameDecoder
{
class I_FrameDecoder;

class WEXBASE_EXPORT DecoderConfiguration
{
public:
    //! The empty configuration: both texts empty, the version null.
    DecoderConfiguration() = default;
    //! Throws RTE::InvalidArgumentError for an empty id, then an empty label, then a
    //! version without segments.
    DecoderConfiguration(const QString& id, const QString& label, const QVersionNumber& minimalZentuVersion);
    //! The configuration of that decoder, checked as above.
    explicit DecoderConfiguration(const I_FrameDecoder& decoder);

    QString id() const { return m_id; }
    QString label() const { return m_label; }
    QVersionNumber minimalZentuVersion() const { return m_minimalZentuVersion; }

    //! Id and label not empty, the version with at least one segment.
    bool isValid() const;

    //! Replaces the file through the checked safe write: an invalid configuration or a
    //! failed write leave an existing file as it was.
    void save(const QString& path) const;
    //! Writes the document. Throws RTE::VerificationFailed for an invalid configuration,
    //! RTE::FileWriteError for a device that is not writable or a failed write.
    void save(QIODevice& device) const;

    //! Throws RTE::FileOpenError when the file cannot be opened, then as load(QIODevice&).
    DecoderConfiguration& load(const QString& path);
    //! Resets the configuration, then reads every "FrameDecoder" element; the last one
    //! wins. A device that is not readable or a malformed document throw
    //! RTE::VerificationFailed, a version text without a number RTE::ParseError. The
    //! loaded configuration is not checked for validity.
    DecoderConfiguration& load(QIODevice& device);

    bool operator==(const DecoderConfiguration& other) const = default;

private:
    QString m_id;
    QString m_label;
    QVersionNumber m_minimalZentuVersion;
};
} // namespace DataObjects::FrameDecoder
