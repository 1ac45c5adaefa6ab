#pragma once

// Writer of AD trace streams: the metadata file P + "-meta.xml" with the name and scales
// of every trace and the sample range of every image, and one data file P + "-" + key +
// ".trc" per trace, of raw 16-bit samples or of (x, y) pairs of doubles.

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"

#include "Core/Common/Range.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>

namespace DataObjects
{
class I_Trace;
}

namespace SetApi
{
class WEXBASE_EXPORT TraceWriter : public I_RecordingWriter
{
public:
    //! Stores the prefix; creates no file.
    explicit TraceWriter(const QString& pathPrefix = QString());
    //! Writes nothing: every file is complete when the call that wrote it returns.
    ~TraceWriter() override;

    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    //! RTE::VerificationFailed when the key has metadata already.
    void SetTraceMetaData(unsigned int deviceDataKey, const QString& name, const Hn::LinearScale& xScale,
                          const Hn::LinearScale& yScale);
    //! RTE::VerificationFailed when the image has a snippet already. Stored as given.
    void DefineImageSnippet(unsigned int imageIndex, RTE::RangeT<unsigned long> sampleRange);

    // Each data file is replaced as a whole or not at all: "Open file error for write-only
    // mode for <path>" when it cannot be created, "Writing trace to file '<path>' failed:
    // <reason>" when any byte of it cannot be written; both RTE::FileVerificationFailed
    // naming the file, with the system's error number.
    //! The trace's points as pairs of doubles (content type 2).
    void Write(unsigned int deviceDataKey, const DataObjects::I_Trace& trace);
    //! Raw 16-bit samples (content type 1), written in one block.
    void Write(unsigned int deviceDataKey, unsigned long sampleCount, const unsigned short* samples);
    //! Replaces the metadata file by the traces' metadata and the snippets; may be called
    //! again. RTE::FileVerificationFailed naming the file, with the system's error number,
    //! when it cannot be created or written ("Writing metadata to file '<path>' failed:
    //! <reason>").
    void WriteMetaData();

    QString pathPrefix() const { return m_pathPrefix; }

private:
    QString m_pathPrefix;
    std::map<unsigned int, Private::TraceMetaData> m_traceMetaData;
    std::map<unsigned int, RTE::RangeT<unsigned long>> m_imageSnippets;
};
} // namespace SetApi
