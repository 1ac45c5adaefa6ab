#pragma once

// Writers of ims streams: camera images, masks and scalar fields. A writer creates the
// table of contents, hands each appended frame to its frame-data file and records where
// the frame went. A table of contents on disk never lists a frame whose bytes have not
// been handed to the system before it.
//
// A frame's bytes are with the system when AppendFrame returns (the frame-data file writes
// unbuffered), and its entry is sure of a place in the table: the table grows by one flush
// interval of zero entries ahead of need, and entries are written into that room, so that
// a disk that fills up later still takes the entries of every frame appended before. The
// entries are written at every flush interval and by Close, whatever else failed; Close
// cuts the room not used. A zero entry at the end of a table is such room, never a frame.

#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace RTE
{
class MemoryBlock;
}

namespace SetApi
{
class ImageWriterFile;

class WEXBASE_EXPORT ImageWriter
{
public:
    //! Pixel kinds; any other value counts as 1 byte per pixel and writes 0 as bits per
    //! pixel, frame depth and data type.
    enum E_BitsPerPixel : int
    {
        e16Bit = 1,
        e8Bit = 2,
        eFloat = 3,
        eDouble = 4,
        eBool = 5,
    };

    //! Copies the process-wide writing strategy and fixes the compressor (the strategy's
    //! when the name is empty). Throws RTE::Exception for a name that is too long or that
    //! no compression plug-in serves.
    ImageWriter(unsigned int width, unsigned int height, unsigned int framesPerImage, E_BitsPerPixel kind,
                const QString& compressorName = QString());
    //! As above with a frame-data file of the caller's (a platform file, a test's).
    ImageWriter(unsigned int width, unsigned int height, unsigned int framesPerImage, E_BitsPerPixel kind,
                const QString& compressorName, std::unique_ptr<ImageWriterFile> frameDataFile);
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;
    //! Completes the files like Close(); never throws.
    virtual ~ImageWriter();

    //! Writes the table-of-contents header, opens frame-data file 1 and saves the decoder
    //! configuration. A failed Open leaves the writer closed, so it can be retried.
    virtual void Open(const QString& prefix);
    //! Closes the frame-data file, then writes the entries of every frame appended, cuts
    //! the table's unused room and closes it. Throws RTE::FileWriteError when the
    //! frame-data file cannot be closed or the table cannot be completed; the entries are
    //! written all the same.
    virtual void Close();

    //! Appends one frame. Throws RTE::VerificationFailed "Writer overflows harddisc
    //! capacity." when the table has no room for its entry (nothing is written then),
    //! RTE::Exception when the frame cannot be written, RTE::FileWriteError when a flush
    //! fails.
    void AppendFrame(const RTE::MemoryBlock& frame);

    //! Forgets the entries of the frames from number `frame` on (counted from 0 since
    //! Open) that the table does not list yet, so that no flush and no Close lists them:
    //! the frames of an image that could not be stored whole. Frames listed stay listed.
    void DiscardUnlistedFramesFrom(std::uint64_t frame);

    //! Maximum size of a frame-data file; only before Open.
    void SetSplitFileSize(unsigned long long size);
    //! The streams are flushed after every flushIndex-th frame; 0: after every frame.
    void SetFlushIndex(unsigned int flushIndex);

    unsigned int bytePerPixel() const;
    QString compressorName() const;
    QString fixedCompressor(const QString& name) const;

    QString GetCorrespondingReaderType() const;
    QString GetCorrespondingReaderName() const;
    QString GetFormatDescription() const;
    bool writesTraces() const { return false; }

    void setDecoderConfig(const DataObjects::FrameDecoder::DecoderConfiguration& configuration);
    //! A valid decoder configuration of minimal version 10.2.0 or later.
    bool usesDecoders() const;

    //! Replaces the process-wide strategy (a chunk size of 0 stored as 64 GiB, fewer than
    //! 2 compression threads as 1). A compression name beyond 32 characters throws
    //! RTE::InvalidArgumentError and changes nothing.
    static void setWritingStrategy(const ImageWritingStrategy& strategy);
    static ImageWritingStrategy writingStrategy();

    static QString GetFilenameForTOC(const QString& prefix);
    static QString GetFilenameForFrameData(const QString& prefix, unsigned int index);

protected:
    ImageWriterFile& frameDataFile() { return *m_frameData; }

private:
    //! Makes the table hold room for `count` entries, one flush interval more where the
    //! disk allows; throws RTE::VerificationFailed when not even `count` fit.
    void reserveTableRoom(std::uint64_t count);
    //! Writes the pending entries into their room; those written leave the list.
    void writePendingEntries();

    DataObjects::FrameDecoder::DecoderConfiguration m_decoderConfig;
    QString m_prefix;
    unsigned int m_width;
    unsigned int m_height;
    unsigned int m_framesPerImage;
    std::uint32_t m_frameCounter = 0;
    std::uint32_t m_flushIndex = 10;
    E_BitsPerPixel m_kind;
    QFile m_toc;
    //! Entries written to the table, and the entries the table file has room for.
    std::uint64_t m_tableEntries = 0;
    std::uint64_t m_tableRoom = 0;
    std::unique_ptr<ImageWriterFile> m_frameData;
    //! Entries of frames on disk that wait for the next flush to be written to the table.
    std::vector<FrameDescriptor> m_pendingEntries;
};

//! An ims stream of validity masks, never compressed.
class WEXBASE_EXPORT MaskWriter : public ImageWriter
{
public:
    MaskWriter(unsigned int width, unsigned int height, unsigned int framesPerImage);
    ~MaskWriter() override;

    QString GetCorrespondingReaderType() const;
    QString GetCorrespondingReaderName() const;
    QString GetFormatDescription() const;
    bool writesTraces() const { return false; }
};

//! An ims stream of one scalar field, with the header "<prefix>-0.sfn" naming the field
//! and its intensity scale.
class WEXBASE_EXPORT ScalarFieldWriter : public ImageWriter
{
public:
    //! An empty name throws RTE::VerificationFailed "Empty name of scalar field is not allowed".
    ScalarFieldWriter(unsigned int width, unsigned int height, unsigned int framesPerImage, E_BitsPerPixel kind,
                      const QString& name, const Hn::LinearScale& intensityScale,
                      const QString& compressorName = QString());
    ~ScalarFieldWriter() override;

    //! Replaces the header file through the checked safe write, then opens the ims files.
    void Open(const QString& prefix) override;
    void Close() override;

    QString GetCorrespondingReaderType() const;
    QString GetCorrespondingReaderName() const;
    QString GetFormatDescription() const;
    bool writesTraces() const { return false; }

    static QString GetFilenameForScalarFieldName(const QString& prefix);

private:
    QString m_name;
    Hn::LinearScale m_intensityScale;
};
} // namespace SetApi
