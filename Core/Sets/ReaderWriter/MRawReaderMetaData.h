#pragma once

// The metadata file of an MRAW recording: geometry, pixel depth, image range and the
// folder of the headerless raw file. A raw file in a folder of its own has a second
// metadata file beside it that describes the raw file itself.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>

class QXmlStreamReader;

namespace SetApi
{
class WEXBASE_EXPORT MRawReaderMetaData
{
public:
    MRawReaderMetaData() { init(); }
    void init();

    //! Replaces the file through the checked safe write; throws RTE::Exception
    //! "Error writing metadata for MRAW file: <reason>" when it cannot.
    void store(const QString& path) const;
    //! Sets the defaults, then reads the file; throws RTE::Exception
    //! "No metadata available for MRAW reader" when it cannot be opened.
    void load(const QString& path);
    //! Bits per pixel, frames per image, image count, width and height all non-zero.
    bool isValid() const;

    std::uint32_t version;
    std::uint32_t framesPerImage;
    //! 8, 12, 24; any other value reads as 16.
    std::uint32_t bitsPerPixel;
    std::uint32_t imageWidth;
    std::uint32_t imageHeight;
    std::uint32_t imageCount;
    std::uint32_t startImage;
    QString rawDataPath;
};

//! When the reader's current element has that name, its text as base-10 unsigned number
//! (0 for text that is no number, negative, or above 4294967295).
WEXBASE_EXPORT void tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint32_t& value);
WEXBASE_EXPORT void tryReadUIntValue(QXmlStreamReader& reader, const QString& name, std::uint64_t& value);
//! When the reader's current element has that name, its text.
WEXBASE_EXPORT void tryReadString(QXmlStreamReader& reader, const QString& name, QString& text);
} // namespace SetApi
