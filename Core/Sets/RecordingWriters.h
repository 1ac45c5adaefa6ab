#pragma once

// The recording writers of a buffer stream writer: one small writer per stream of the set,
// each owning the stream writer that produces the stream's files and reporting to the
// stream-set configuration which reader reads them back.

#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"

#include "Core/DataObjects/RecordedFrame.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <vector>

namespace BufferApi
{
class I_AttributeBase;
class I_Buffer;
class I_Frame;
} // namespace BufferApi

namespace DataObjects
{
class Attributes;
}

namespace SetApi::Private
{
//! An ims image stream; also the target of the encoded frames of recorded images.
class WEXBASE_EXPORT GeneralImageWriter : public I_RecordingWriter, public DataObjects::RecordedFrameWriter
{
public:
    GeneralImageWriter(unsigned int width, unsigned int height, ImageWriter::E_BitsPerPixel kind,
                       const QString& compressorName);
    ~GeneralImageWriter() override;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    //! Appends the block as the next frame of the stream.
    void write(const RTE::MemoryBlock& frame) override;

    ImageWriter& writer() { return m_writer; }
    const QString& destination() const { return m_destination; }

private:
    ImageWriter m_writer;
    QString m_destination;
};

//! An ims mask stream.
class WEXBASE_EXPORT MaskWriter : public I_RecordingWriter
{
public:
    MaskWriter(unsigned int width, unsigned int height);
    ~MaskWriter() override;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    SetApi::MaskWriter& writer() { return m_writer; }
    const QString& destination() const { return m_destination; }

private:
    SetApi::MaskWriter m_writer;
    QString m_destination;
};

//! An ims stream of one typed scalar or scalar field.
class WEXBASE_EXPORT ScalarFieldWriter : public I_RecordingWriter
{
public:
    ScalarFieldWriter(unsigned int width, unsigned int height, ImageWriter::E_BitsPerPixel kind, const QString& name,
                      const Hn::LinearScale& intensityScale, const QString& compressorName);
    ~ScalarFieldWriter() override;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    SetApi::ScalarFieldWriter& writer() { return m_writer; }
    const QString& destination() const { return m_destination; }

private:
    SetApi::ScalarFieldWriter m_writer;
    QString m_destination;
};

//! The frame-scale file of one frame position.
class WEXBASE_EXPORT ScaleRecordingWriter : public I_RecordingWriter
{
public:
    ScaleRecordingWriter();
    ~ScaleRecordingWriter() override;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    C_ScaleWriter& writer() { return m_writer; }

private:
    C_ScaleWriter m_writer;
};

//! The attribute stream of one frame position or of the whole image. The stream is opened
//! by the first Write, so that a stream that never receives one leaves no file.
class WEXBASE_EXPORT AttributeRecordingWriter : public I_RecordingWriter
{
public:
    AttributeRecordingWriter();
    //! Closes the stream; a failure of that last write is not reported from here.
    ~AttributeRecordingWriter() override;

    void SetDestination(const QString& pathPrefix) override;
    QString GetCorrespondingReaderType() const override;
    QString GetCorrespondingReaderName() const override;
    QString GetFormatDescription() const override;
    bool usesDecoders() const override;
    bool writesTraces() const override;

    //! The buffer's own attributes (system attributes on).
    void Write(const BufferApi::I_Buffer* buffer);
    //! The frame's attributes (system attributes off).
    void Write(const BufferApi::I_Frame* frame);
    //! One image record from buffer-model attributes; "SourceFileExp", "SourceFileFix",
    //! "_Comment", "SourceSet" and "SourceSetIndex" are left out.
    void Write(const std::vector<BufferApi::I_AttributeBase*>& attributes, bool systemAttributes);
    //! One image record from data-object attributes, every name included.
    void Write(const DataObjects::Attributes& attributes, bool systemAttributes);

    //! Hands the records written so far to the system.
    void flush();
    //! Ends the stream (its closing table); the failure of a write is reported.
    void close();

private:
    void openWhenNeeded(bool systemAttributes);

    bool m_notYetOpened = true;
    AttributeWriter m_writer;
    QString m_destination;
};
} // namespace SetApi::Private
