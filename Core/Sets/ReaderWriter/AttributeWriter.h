#pragma once

// Writer of attribute streams: a file prefix + ".attr" that holds the attributes of the
// images of a recording, image after image, with an offset table at the end so that a
// reader can jump to any image.

#include "Core/Common/AttributesSink.h"
#include "Core/Common/WexbaseExport.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT AttributeWriter : public RTE::I_AttributesSink
{
public:
    AttributeWriter();
    //! Closes the stream; a failure of that last write is not reported from here.
    ~AttributeWriter() override;

    AttributeWriter(const AttributeWriter&) = delete;
    AttributeWriter& operator=(const AttributeWriter&) = delete;

    //! The system attributes are written at the start of every image begun afterwards.
    void EnableSystemAttributes();
    //! Creates prefix + ".attr" (truncating), writes the header and begins image 0. A
    //! stream still open is closed first.
    void Open(const QString& prefix);
    //! Ends the current image and begins the next.
    void NextImage();
    //! Hands everything written so far to the system; harmless when the file is not open.
    //! A failure throws RTE::VerificationFailed "Writing to file '<path>' failed: <reason>".
    void flush();
    //! Writes the closing item, the image table and the image count and closes the file;
    //! harmless when the file is not open. Every write of the stream is checked: a failed
    //! one throws RTE::VerificationFailed "Writing to file '<path>' failed: <reason>" (here
    //! after the file has been closed).
    void Close();
    //! Closes the file without finishing it: neither the closing item, the image table and
    //! the image count nor what is still buffered is written (for a writer whose file is no
    //! longer its set's). Harmless when the file is not open; never throws.
    void discard() noexcept;

    void Add(const QString& name, const QString& value) override;
    void AddArray(const QString& name, unsigned long count, const unsigned short* values) override;
    void AddArray(const QString& name, unsigned long count, const int* values) override;
    void AddArray(const QString& name, unsigned long count, const float* values) override;
    void AddArray(const QString& name, unsigned long count, const double* values) override;

    static QString GetCorrespondingReaderType();
    static QString GetCorrespondingReaderName();
    static QString GetFormatDescription();
    static bool usesDecoders();
    static bool writesTraces();

private:
    void writeItem(std::uint32_t type, const QString& name, std::uint64_t byteLength, const void* data);
    void writeArray(std::uint32_t type, const QString& name, unsigned long count, std::size_t elementSize,
                    const void* values);
    void writeSystemAttributes();

    QFile m_file;
    std::vector<uint64_t> m_imageOffsets;
    uint32_t m_version = 1;
    bool m_systemAttributes = false;
};
} // namespace SetApi
