// Recordings kept in the camera makers' own files: a small Vision Research cine file
// (packed 12-bit images with tagged blocks of exposure times and time stamps) and a Photron
// MRAW recording (12-bit frames in a raw file of its own folder, described by a second
// metadata file) are written byte by byte from their layouts, with the metadata files that
// tie them to a stream prefix. Both are then read through the frame-reader plug-ins
// "CINE" and "MRAW", as a stream set reads them: the number of images, the frames per
// image and the frame size are compared with the recording's, and every frame with the
// values written. One line per recording, then the verdict; the exit code is 1 when
// anything differs.
//
// Usage: outside_recordings [folder]   (the files go into folder/OutsideRecordings; default:
// a temporary folder that is removed at the end)

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr unsigned Width = 64, Height = 48;
constexpr std::size_t Pixels = std::size_t(Width) * Height;

struct Bytes
{
    std::vector<std::uint8_t> data;
    void u16(std::uint16_t v) { append(&v, 2); }
    void u32(std::uint32_t v) { append(&v, 4); }
    void i32(std::int32_t v) { append(&v, 4); }
    void i64(std::int64_t v) { append(&v, 8); }
    void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    void append(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data.insert(data.end(), b, b + n); // little-endian host
    }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(data.data() + at, &v, 4); }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

//! The 12-bit value of pixel i of image k.
std::uint16_t pixel(unsigned k, std::size_t i)
{
    return std::uint16_t((i * 13 + k * 401) % 4096);
}

//! Pairs of 12-bit values in three bytes, most significant bits first.
std::vector<std::uint8_t> pack12(unsigned k)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < Pixels; i += 2)
    {
        const unsigned a = pixel(k, i), b = pixel(k, i + 1);
        out.push_back(std::uint8_t(a >> 4));
        out.push_back(std::uint8_t(((a & 0xF) << 4) | (b >> 8)));
        out.push_back(std::uint8_t(b & 0xFF));
    }
    return out;
}

//! A cine file of `images` packed 12-bit images, black 0, white 4096, 12 bits.
void writeCine(const QString& path, unsigned images)
{
    Bytes f;
    const std::size_t packed = Pixels * 3 / 2;
    // File header (44 bytes); the offsets are filled in below.
    f.u16(0x4943), f.u16(44), f.u16(0), f.u16(1);
    f.i32(0), f.u32(images), f.i32(0), f.u32(images), f.u32(44), f.u32(84), f.u32(0), f.zeros(8);
    // Bitmap header (40 bytes): packed 12-bit pixels.
    f.u32(40), f.i32(Width), f.i32(Height), f.u16(1), f.u16(16), f.u32(1024), f.u32(std::uint32_t(packed));
    f.zeros(16);
    // Setup block behind its mark, then tagged blocks at "Off Setup" + "Setup Length".
    f.append("ST", 2);
    const std::size_t setup = f.data.size();
    f.zeros(6974);
    std::uint16_t setupLength = 2 + 6974;
    std::memcpy(f.data.data() + setup, &setupLength, 2);
    std::uint32_t bits = 12, white = 4096;
    std::memcpy(f.data.data() + setup + 754, &bits, 4);
    std::memcpy(f.data.data() + setup + 5594, &white, 4);
    f.i32(std::int32_t(8 + 4 * images)), f.u16(1003), f.u16(0);
    for (unsigned k = 0; k < images; ++k)
        f.u32(4294967u * (k + 1)); // (k + 1) ms
    f.i32(std::int32_t(8 + 8 * images)), f.u16(1002), f.u16(0);
    for (unsigned k = 0; k < images; ++k)
        f.u32(0), f.u32(1000 + k);
    f.i32(8), f.u16(999), f.u16(0);
    // Offset table and image records.
    f.put32(32, std::uint32_t(f.data.size()));
    const std::size_t table = f.data.size();
    f.zeros(8 * images);
    for (unsigned k = 0; k < images; ++k)
    {
        const std::int64_t at = std::int64_t(f.data.size());
        std::memcpy(f.data.data() + table + 8 * k, &at, 8);
        f.u32(8), f.u32(std::uint32_t(packed));
        const auto pixels = pack12(k);
        f.append(pixels.data(), pixels.size());
    }
    writeFile(path, f.data);
}

QByteArray cineMetaData(unsigned frameCount, const QString& list)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CineMetaData>\n    <Version>2</Version>\n"
                          "    <RawDataPath>.</RawDataPath>\n    <FrameCount>%1</FrameCount>\n"
                          "    <ImageIndexList>%2</ImageIndexList>\n</CineMetaData>\n")
        .arg(frameCount)
        .arg(list)
        .toUtf8();
}

QByteArray mrawMetaData(const QString& rawPath, unsigned images, unsigned start)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MrawMetaData>\n    <Version>1</Version>\n"
                          "    <RawDataPath>%1</RawDataPath>\n    <FramesPerImage>2</FramesPerImage>\n"
                          "    <BitsPerPixel>12</BitsPerPixel>\n    <ImageWidth>%2</ImageWidth>\n"
                          "    <ImageHeight>%3</ImageHeight>\n    <ImageCount>%4</ImageCount>\n"
                          "    <StartImage>%5</StartImage>\n</MrawMetaData>\n")
        .arg(rawPath)
        .arg(Width)
        .arg(Height)
        .arg(images)
        .arg(start)
        .toUtf8();
}

//! Reads every frame through the plug-in; the recording holds `images` images of
//! `framesPerImage` frames, and `expected(image, frame, i)` gives pixel i.
template <typename Expected>
bool check(const char* type, const QString& prefix, unsigned images, unsigned framesPerImage, Expected expected)
{
    auto reader =
        SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>(SetApi::RecordingFamily::FrameReader, type);
    if (!reader)
        throw std::runtime_error(std::string("no frame reader for ") + type);
    reader->Open(prefix);
    const bool layout = reader->GetImageCount() == images && reader->GetFramesPerImageCount() == framesPerImage &&
                        reader->GetFrameWidth() == Width && reader->GetFrameHeight() == Height;
    std::vector<unsigned short> frame(std::size_t(reader->GetFrameWidth()) * reader->GetFrameHeight());
    std::size_t wrong = 0;
    for (unsigned i = 0; i < reader->GetImageCount(); ++i)
        for (unsigned f = 0; f < reader->GetFramesPerImageCount(); ++f)
        {
            reader->LoadFrame(i, f, frame.data());
            for (std::size_t p = 0; p < frame.size(); ++p)
                wrong += frame[p] != expected(i, f, p);
        }
    const QList<QFileInfo> external = reader->GetExternalDataFiles();
    std::printf("%-4s %-28s %u images x %u frames of %u x %u (written: %u x %u of %u x %u), external file %s: %s\n",
                type, qPrintable(QDir(prefix).dirName()), reader->GetImageCount(), reader->GetFramesPerImageCount(),
                reader->GetFrameWidth(), reader->GetFrameHeight(), images, framesPerImage, Width, Height,
                external.isEmpty() ? "none" : qPrintable(external.front().fileName()),
                !layout ? "LAYOUT DIFFERS" : wrong == 0 ? "every frame as written" : "FRAMES DIFFER");
    return layout && wrong == 0;
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir temporary;
    const QString root =
        (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + QStringLiteral("/OutsideRecordings");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/set"));
    QDir().mkpath(root + QStringLiteral("/disk"));
    try
    {
        // Cine: six stored images; the recording's images start at cine images 0 and 3,
        // two frames each (white 4096 over 12 bits keeps the values).
        writeCine(root + QStringLiteral("/set/Camera1.cine"), 6);
        writeFile(root + QStringLiteral("/set/Camera1.xml"), cineMetaData(2, QStringLiteral("0;3;")));
        const unsigned firsts[] = {0, 3};
        const bool cineGood = check("CINE", root + QStringLiteral("/set/Camera1"), 2, 2,
                                    [&](unsigned i, unsigned f, std::size_t p) { return pixel(firsts[i] + f, p); });

        // MRAW: a raw file of 8 images (start 100) on another disk; the recording is
        // images 102 to 104.
        std::vector<std::uint8_t> raw;
        for (unsigned k = 0; k < 16; ++k)
        {
            const auto frame = pack12(k);
            raw.insert(raw.end(), frame.begin(), frame.end());
        }
        writeFile(root + QStringLiteral("/disk/Camera2.mraw"), raw);
        writeFile(root + QStringLiteral("/disk/Camera2.xml"), mrawMetaData(QStringLiteral("."), 8, 100));
        writeFile(root + QStringLiteral("/set/Camera2.xml"), mrawMetaData(QStringLiteral("../disk"), 3, 102));
        const bool mrawGood = check("MRAW", root + QStringLiteral("/set/Camera2"), 3, 2,
                                    [](unsigned i, unsigned f, std::size_t p) { return pixel((i + 2) * 2 + f, p); });
        const bool ok = cineGood && mrawGood;
        std::printf("Both recordings read through their plug-ins as written: %s\n", ok ? "yes" : "no");
        return ok ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "outside_recordings: %s\n", error.what());
        return 1;
    }
}
