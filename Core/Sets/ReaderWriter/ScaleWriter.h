#pragma once

// Writer of frame-scale files: prefix + ".scales", an XML list of the X, Y, Z and
// intensity scales of a recording's images, for all images at once or per range of
// image indices.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

class QXmlStreamWriter;

namespace Hn
{
class LinearScale;
}

namespace RTE
{
class SafeFileWriter;
}

namespace SetApi
{
class WEXBASE_EXPORT C_ScaleWriter
{
public:
    explicit C_ScaleWriter(const QString& destinationPrefix = QString());
    //! Completes a file still open like Close(); a failure then leaves the file that was
    //! there before untouched and is not reported from here.
    ~C_ScaleWriter();

    C_ScaleWriter(const C_ScaleWriter&) = delete;
    C_ScaleWriter& operator=(const C_ScaleWriter&) = delete;

    void SetDestination(const QString& destinationPrefix);

    //! Writes a complete file with one "Scales" element that holds for every image.
    void WriteScalesForAllImages(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                                 const Hn::LinearScale& intensity);
    //! Appends one "Scales" element for the images first to last; the file stays open for
    //! further ranges until Close().
    void WriteScalesForRangeOfImages(const Hn::LinearScale& x, const Hn::LinearScale& y,
                                     const Hn::LinearScale& intensity, unsigned int first, unsigned int last);
    //! Completes and replaces the file when one is open; nothing otherwise. The file is
    //! replaced only when everything was written: RTE::FileVerificationFailed "Writing
    //! scales to file '<path>' failed: <reason>" otherwise, naming the file and carrying the
    //! system's error number, with the file that was there before untouched.
    void Close();

    static QString GetCorrespondingReaderType();
    static QString GetCorrespondingReaderName();
    static QString GetFormatDescription();

private:
    void openFile();
    void closeFile();
    void dropFile() noexcept;

    QString m_prefix;
    std::unique_ptr<RTE::SafeFileWriter> m_file;
    std::unique_ptr<QXmlStreamWriter> m_writer;
    bool m_finished = false;
};
} // namespace SetApi
