#pragma once

// The index of a stream set: one XML file in the set folder that lists every stream
// (which reader plug-in reads it, under which file prefix, for which part of each image)
// and every frame transformer whose side files are stored with the set.
//
// Two forms exist: "ReaderConfiguration.xml" (version 1, root "ReaderCfg") and
// "StreamSet.xml" (version 2, root "StreamCfg", with the minimal product version and the
// transformer entries). Readers look for "StreamSet.xml" first.

#include "Core/Common/WexbaseExport.h"
#include "Core/Sets/ReaderWriter/ContentPurpose.h"

#include <QString>
#include <QVersionNumber>

#include <cstddef>
#include <cstdint>
#include <vector>

class QIODevice;

namespace DataObjects
{
class FrameTransformer;
}

namespace SetApi
{
//! One stream of a stream set.
class WEXBASE_EXPORT ReaderInfo
{
public:
    //! Stores the values without checks; StreamSetIndex::append checks them.
    ReaderInfo(const QString& name, const QString& type, const QString& filePrefix, const QString& formatDescription,
               const ContentPurpose& purpose);

    //! The reader plug-in type (e.g. "Images_16bit_8Bit").
    const QString& name() const { return m_name; }
    //! The reader plug-in family (e.g. "Core.Set.Recording.FrameReader").
    const QString& type() const { return m_type; }
    //! The prefix of the stream's files inside the set folder (e.g. "Camera1").
    const QString& filePrefix() const { return m_filePrefix; }
    const QString& formatDescription() const { return m_formatDescription; }
    const ContentPurpose& purpose() const { return m_purpose; }

    //! All five fields; texts case-sensitively.
    bool operator==(const ReaderInfo& other) const;
    bool operator!=(const ReaderInfo& other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_type;
    QString m_filePrefix;
    QString m_formatDescription;
    ContentPurpose m_purpose;
};

//! One frame transformer stored with a stream set.
class WEXBASE_EXPORT TransformerInfo
{
public:
    TransformerInfo(const QString& label, const QString& id, const QVersionNumber& minimalVersion,
                    const QString& filePrefix, const ContentPurpose& purpose);
    //! Label, id and minimal version are taken from the transformer, in that order.
    TransformerInfo(const DataObjects::FrameTransformer& transformer, const QString& filePrefix,
                    const ContentPurpose& purpose);

    const QString& label() const { return m_label; }
    //! The identifier by which the reader recreates the transformer from the registry.
    const QString& id() const { return m_id; }
    const QVersionNumber& minimalVersion() const { return m_minimalVersion; }
    //! The prefix of the transformer's side files inside the set folder (e.g. "Transformer0").
    const QString& filePrefix() const { return m_filePrefix; }
    const ContentPurpose& purpose() const { return m_purpose; }

    bool operator==(const TransformerInfo& other) const;
    bool operator!=(const TransformerInfo& other) const { return !(*this == other); }

private:
    QString m_label;
    QString m_id;
    QVersionNumber m_minimalVersion;
    QString m_filePrefix;
    ContentPurpose m_purpose;
};

//! The index of a stream set as a value.
//!
//! Kept invariants: no reader entry has an empty name, type, file prefix or format
//! description; no transformer entry has an empty id, label or file prefix; every file
//! prefix names a file inside the set folder (no "/", "\", "..", "*", "?", "[" or control
//! characters); an index with a transformer entry has version 2 and minimal product
//! version 10.2.0.
class WEXBASE_EXPORT StreamSetIndex
{
public:
    //! Version 1, null minimal version, no entries, not repaired.
    StreamSetIndex();

    //! Checks the entry (RTE::VerificationFailed, index unchanged) and adds it at the end.
    void append(const ReaderInfo& reader);
    //! Checks the entry, adds it at the end and moves the index to version 2.
    void append(const TransformerInfo& transformer);

    //! Version 2 with minimal product version 10.2.0.
    void switchTo_v2();
    //! switchTo_v2() when used; an index never goes back to version 1.
    void setDecodersUsed(bool used);

    std::vector<TransformerInfo> transformers() const;
    //! The transformer entries whose purpose lies within the given one, in stored order.
    std::vector<TransformerInfo> transformersFor(const ContentPurpose& purpose) const;

    //! Reader entries only; transformers are not counted.
    std::size_t size() const { return m_readers.size(); }
    bool empty() const { return m_readers.empty(); }
    //! RTE::VerificationFailed "Invalid reader index" for an index >= size().
    ReaderInfo readerAt(std::size_t index) const;
    void removeReaderAt(std::size_t index);

    //! Removes every reader and transformer entry that belongs to frames within `frames`
    //! (which must be associated to frames) and moves the frames behind them down, so that
    //! the frame positions stay 0, 1, ... without a gap; entries of the entire image or of
    //! all images stay as they are. Returns the file prefixes of the removed entries.
    //! RTE::VerificationFailed, index unchanged, when `frames` names no frames or an entry
    //! covers frames both inside and outside of them.
    std::vector<QString> removeFrames(const ContentPurpose& frames);

    //! Set by a recording from the moment it saves its index until its first image is
    //! stored: while it is set, streams the index lists may not have been made yet. A
    //! recording that stored an image saves its index without it, so a stream file missing
    //! from an index without it is missing indeed, never a stream not made yet.
    void setStreamsBeingMade(bool beingMade) { m_streamsBeingMade = beingMade; }
    bool streamsBeingMade() const { return m_streamsBeingMade; }

    void markAsRepaired(const QString& details);
    bool hasBeenRepaired() const { return m_repaired; }
    QString repairDetails() const { return m_repairDetails; }

    std::uint32_t version() const { return m_version; }
    //! Versions 0, 1 and 2.
    bool versionSupported() const { return m_version < 3; }
    QVersionNumber minZentuVersion() const { return m_minZentuVersion; }

    //! Same object, or equal reader lists and repaired flags; transformers, versions and
    //! repair details are not compared.
    bool operator==(const StreamSetIndex& other) const;
    bool operator!=(const StreamSetIndex& other) const { return !(*this == other); }

    //! Writes the XML form. RTE::FileWriteError for a device that is not writable or a
    //! failed write.
    void save(QIODevice& device) const;
    //! Replaces the file through the checked safe write; RTE::FileWriteError when it
    //! cannot be written (the file that was there then stays as it was).
    void save(const QString& path) const;

    //! Reads the XML form; a failing load gives no partial index. RTE::VerificationFailed
    //! for a device that is not readable, an XML error or an invalid entry.
    static StreamSetIndex load(QIODevice& device);
    //! RTE::FileOpenError when the file cannot be opened.
    static StreamSetIndex load(const QString& path);

    //! The product version from which on sets of index version 2 are readable: 10.2.0.
    static QVersionNumber version2MinimalProductVersion();

private:
    std::vector<ReaderInfo> m_readers;
    bool m_repaired = false;
    bool m_streamsBeingMade = false;
    QString m_repairDetails;
    std::vector<TransformerInfo> m_transformers;
    std::uint32_t m_version = 1;
    QVersionNumber m_minZentuVersion;
};

//! The index file name of "StreamSet.xml" when that file exists in the folder, else that of
//! "ReaderConfiguration.xml" (whether or not it exists): folder + "/" + name.
WEXBASE_EXPORT QString getStreamSetConfigurationName(const QString& setFolder);
//! Whether either index file exists in the folder.
WEXBASE_EXPORT bool isStreamSet(const QString& setFolder);
//! The check every file prefix of an index passes: not empty, and joined to the set folder
//! it names files inside that folder without widening a file-name pattern.
WEXBASE_EXPORT bool isValidStreamFilePrefix(const QString& prefix);
} // namespace SetApi
