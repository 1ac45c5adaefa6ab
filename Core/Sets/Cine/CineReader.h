#pragma once

// Reading Vision Research cine files: the file header, the bitmap header, the setup block
// with its tagged blocks of time stamps and exposure times, the image offsets and the
// images with their pixel packings. Nothing here writes cine files.
//
// The files come from outside: every count, offset and size taken from a file is checked
// against the file's length before anything is allocated or read, and a file that does
// not hold what its headers promise fails with RTE::VerificationFailed.

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace SetApi::Cine
{
//! No "ST" mark within the search range of the setup block. An RTE error, so that a
//! damaged cine file marks its stream instead of failing the whole set.
class WEXBASE_EXPORT exceptionMarkNotFound : public RTE::VerificationFailed
{
public:
    exceptionMarkNotFound();
    ~exceptionMarkNotFound() override;
    const char* what() const noexcept override;
};

//! The 44-byte header at the start of the file.
struct WEXBASE_EXPORT FileHeader
{
    std::uint16_t type = 0;
    std::uint16_t headerSize = 0;
    std::uint16_t compression = 0;
    std::uint16_t version = 0;
    std::int32_t firstMovieImage = 0;
    std::uint32_t totalImageCount = 0;
    std::int32_t firstImageNo = 0;
    std::uint32_t imageCount = 0;
    std::uint32_t offImageHeader = 0;
    std::uint32_t offSetup = 0;
    std::uint32_t offImageOffsets = 0;
    std::array<std::uint8_t, 8> triggerTime{};

    //! Decodes the 44 bytes.
    static FileHeader fromBytes(const unsigned char* bytes);
};

//! The 40-byte bitmap header behind the file header.
struct WEXBASE_EXPORT BitmapHeader
{
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;

    static BitmapHeader fromBytes(const unsigned char* bytes);
    //! Values per image: width x height, three times that for 24 and 48 bits per pixel.
    //! Throws RTE::VerificationFailed for a negative width or height.
    std::uint64_t valueCount() const;
    bool isColour() const { return bitCount == 24 || bitCount == 48; }
    bool hasWordValues() const { return bitCount == 16 || bitCount == 48; }
};

class Setup;

//! Reads byte arrays at the current position of an open file.
class WEXBASE_EXPORT BitReader
{
public:
    explicit BitReader(QFile& file) : m_file(file) {}

    //! `count` bytes, zero-filled, then filled from the file (a short read leaves zeros).
    template <typename T>
    std::vector<T> readArray(std::size_t count);

    QFile& file() { return m_file; }

private:
    QFile& m_file;
};

template <>
WEXBASE_EXPORT std::vector<unsigned char> BitReader::readArray<unsigned char>(std::size_t count);

//! The setup block found behind its "ST" mark, with the lists of its tagged blocks.
class WEXBASE_EXPORT Setup
{
public:
    Setup() = default;
    //! Reads the block of the open file (see load()).
    Setup(QFile& file, const FileHeader& header);

    //! Finds the mark from "Off Setup", reads the block behind it, then the tagged blocks.
    void load(QFile& file, const FileHeader& header);
    //! Finds the first "S","T" pair whose "S" lies within 4097 bytes of the reader's
    //! position and leaves the position behind the "T"; throws exceptionMarkNotFound.
    static void seekSTMark(BitReader& reader);
    //! Walks the tagged blocks from "Off Setup" + "Setup Length".
    void loadExposureTimes(QFile& file, const FileHeader& header);

    //! The block's bytes behind the mark (6974 of them once loaded).
    const QByteArray& bytes() const { return m_bytes; }

    std::uint16_t setupLength() const;
    std::uint16_t imageWidth() const;
    std::uint16_t imageHeight() const;
    std::uint32_t bitsPerPixel() const;
    std::int32_t blackLevel() const;
    std::int32_t whiteLevel() const;

    //! Seconds, one per image (tagged block 1003).
    const std::vector<float>& exposureTimes() const { return m_exposureTimes; }
    //! Seconds relative to the first image, one per image (tagged block 1002).
    const std::vector<double>& timeStamps() const { return m_timeStamps; }

private:
    template <typename T>
    T field(std::size_t position) const;

    QByteArray m_bytes;
    std::vector<float> m_exposureTimes;
    std::vector<double> m_timeStamps;
};

//! One image of the file: 8-bit or 16-bit values, row by row.
class WEXBASE_EXPORT Image
{
public:
    Image() = default;
    //! Reads the image record at the offset (see Loader::operator()).
    Image(QFile& file, std::int64_t offset, const BitmapHeader& bitmap, const Setup& setup);

    //! Reads the image record at the offset into this image, reusing its buffers.
    void load(QFile& file, std::int64_t offset, const BitmapHeader& bitmap);

    bool isWordImage() const { return m_words; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    const std::vector<std::uint16_t>& words() const { return m_wordValues; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::size_t valueCount() const { return m_words ? m_wordValues.size() : m_bytes.size(); }

private:
    bool m_words = false;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint16_t> m_wordValues;
    //! The stored bytes of a packed image, kept between loads.
    std::vector<std::uint8_t> m_packed;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};

//! An open cine file: its headers, setup block and image offsets; images on demand.
class WEXBASE_EXPORT Loader
{
public:
    //! Zeroed records; with a path, load(path).
    explicit Loader(const QString& path = QString());
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    //! Opens the file and reads headers, setup block and image offsets.
    void load(const QString& path);
    void loadCineHeader();
    void loadBitmapHeader();
    void loadOffsets();

    //! The image of that cine image number ("First Image No." is the first stored one).
    Image operator()(std::int64_t imageNumber);
    //! The same into an image whose buffers are reused from frame to frame.
    void read(std::int64_t imageNumber, Image& image);

    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    const FileHeader& fileHeader() const { return m_fileHeader; }
    const BitmapHeader& bitmapHeader() const { return m_bitmapHeader; }
    const Setup& setup() const { return m_setup; }
    const std::vector<std::int64_t>& imageOffsets() const { return m_offsets; }

private:
    QFile m_file;
    FileHeader m_fileHeader;
    BitmapHeader m_bitmapHeader;
    std::vector<std::int64_t> m_offsets;
    Setup m_setup;
};

//! Text dumps of the header records.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const FileHeader& header);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const BitmapHeader& header);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Setup& setup);
//! "index:<tab>text" and a line end when the text is not empty; nothing otherwise.
WEXBASE_EXPORT void printNE(std::ostream& stream, const std::string& text, int index);
} // namespace SetApi::Cine
