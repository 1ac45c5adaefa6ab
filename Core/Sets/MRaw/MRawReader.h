#pragma once

// Reading Photron MRAW raw files: frames of one size back to back without a header, their
// geometry and pixel depth taken from the metadata file beside the stream prefix.

#include "Core/Sets/ReaderWriter/MRawReaderMetaData.h"

#include "Core/Common/WexbaseExport.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

namespace SetApi::MRAW
{
class WEXBASE_EXPORT Loader
{
public:
    //! Records at their defaults; with a prefix, load(prefix, QString()).
    explicit Loader(const QString& prefix = QString());
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    //! Reads the metadata (metaPath, or prefix + ".xml"), the raw file's own metadata when
    //! the raw data lies in another folder, and opens the raw file. Throws
    //! RTE::VerificationFailed for 24-bit frames and for a frame larger than the raw file.
    void load(const QString& prefix, const QString& metaPath);

    //! Writes width x height values of that frame. Throws RTE::VerificationFailed "Frame
    //! data missing in file or invalid frame index." for an image beyond the image count,
    //! a frame beyond the frames per image, or a frame beyond the end of the raw file.
    void loadFrame(std::uint32_t imageIndex, std::uint32_t frameIndex, std::uint16_t* destination);

    void load8BpbFrame(std::uint64_t frameNumber, std::uint16_t* destination);
    void load12BpbFrame(std::uint64_t frameNumber, std::uint16_t* destination);
    void load16BpbFrame(std::uint64_t frameNumber, std::uint16_t* destination);
    //! Refused: three bytes per pixel do not fit the one-value destination.
    void load24BpbFrame(std::uint64_t frameNumber, std::uint16_t* destination);

    std::uint32_t imageCount() const { return m_metaData.imageCount; }
    std::uint32_t frameWidth() const { return m_metaData.imageWidth; }
    std::uint32_t frameHeight() const { return m_metaData.imageHeight; }
    std::uint32_t frameFramesPerImage() const { return m_metaData.framesPerImage; }
    std::uint32_t bitsPerPixel() const { return m_metaData.bitsPerPixel; }
    std::uint32_t startImage() const { return m_metaData.startImage; }
    bool metaDataVersionSupported() const { return m_metaData.version == 1; }

    const MRawReaderMetaData& metaData() const { return m_metaData; }
    const MRawReaderMetaData& rawFileMetaData() const { return m_rawMetaData; }
    //! The raw file's path; empty before load().
    QString rawFilePath() const { return m_file.fileName(); }
    //! Bytes of one frame of the recording's layout (0 when it does not fit 64 bits).
    std::uint64_t frameByteSize() const;
    //! The raw frame number of that image and frame (no range check).
    std::uint64_t frameNumber(std::uint32_t imageIndex, std::uint32_t frameIndex) const;

private:
    //! Reads one frame into the destination bytes; throws when it lies beyond the file.
    void readFrame(std::uint64_t frameNumber, void* destination, std::uint64_t size);

    QFile m_file;
    MRawReaderMetaData m_metaData;
    MRawReaderMetaData m_rawMetaData;
    std::vector<std::uint8_t> m_frameBuffer;
};
} // namespace SetApi::MRAW
