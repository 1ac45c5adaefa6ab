#pragma once

// The metadata file beside the prefix of a cine stream: where the cine file lies, how
// many frames make one image and which cine image starts each image of the recording.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <cstdint>

class QIODevice;
class QXmlStreamReader;

namespace SetApi
{
class WEXBASE_EXPORT CineMetaData
{
public:
    std::uint32_t version = 2;
    //! Frames per image.
    std::uint32_t frameCount = 0;
    //! Folder of the cine file, relative to the folder of the stream prefix.
    QString rawDataPath = QStringLiteral(".");
    //! For each image, the cine image number of its first frame.
    QList<std::int32_t> imageIndexList;

    std::uint32_t imageCount() const { return std::uint32_t(imageIndexList.size()); }

    //! Replaces the file through the checked safe write; throws RTE::Exception
    //! "Error writing metadata for cine file: <reason>" when it cannot.
    void store(const QString& path) const;
    //! Writes through the device; throws the same error when the device cannot be opened,
    //! written, flushed or closed. A file left short is removed; a QSaveFile is committed,
    //! so that it keeps the old file when the write failed.
    void store(QIODevice& device) const;
    //! Throws RTE::Exception "No metadata available for cine reader!" when the file cannot
    //! be opened; fields whose element is missing keep their values.
    void load(const QString& path);
    void load(QIODevice& device);

    //! "0;5;10;" for the list 0, 5, 10.
    QString indexMapToString() const;
    //! Throws RTE::VerificationFailed naming the first part that is no 32-bit integer,
    //! with the entries before it left in the list.
    static void indexMapFromString(const QString& text, QList<std::int32_t>& list);

    static void tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint32_t& value);
    static void tryReadString(QXmlStreamReader& reader, const QString& name, QString& text);
    static void tryReadMap(QXmlStreamReader& reader, const QString& name, QList<std::int32_t>& list);
};
} // namespace SetApi
