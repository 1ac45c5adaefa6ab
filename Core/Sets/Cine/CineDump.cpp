// Text dumps of the cine header records, one "label: value" line per field.

#include "Core/Sets/Cine/CineReader.h"
#include "Core/Sets/Cine/CineRecords.h"

#include <string>

namespace SetApi::Cine
{
using Records::readLE;

namespace
{
// Reads a fixed-size text field that may lack a terminating zero: it stops at the first zero byte
// or after size bytes. With size 4, the bytes "ab", 0, "x" give "ab", while "abcd" gives all four
// characters.
std::string textAt(const unsigned char* p, std::size_t size)
{
    std::size_t length = 0;
    while (length < size && p[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

// Prints one field of the setup block, with place and kind taken from its table entry. The caller
// must supply a block that reaches past the field's last byte, as nothing is checked here.
void dumpField(std::ostream& s, const Records::SetupField& f, const unsigned char* block)
{
    using Records::Kind;
    const unsigned char* p = block + f.position;
    s << f.label << ": ";
    // There is no default branch: a new Kind needs its own case, or its label is printed without a
    // value or line end.
    switch (f.kind)
    {
    case Kind::U8:
        // The cast makes the stream print a number: byte 65 appears as 65 here, but as the letter
        // A under Kind::Char.
        s << unsigned(p[0]) << '\n';
        break;
    case Kind::Char:
        s << char(p[0]) << '\n';
        break;
    case Kind::I16:
        s << readLE<std::int16_t>(p) << '\n';
        break;
    case Kind::U16:
        s << readLE<std::uint16_t>(p) << '\n';
        break;
    case Kind::I32:
        s << readLE<std::int32_t>(p) << '\n';
        break;
    case Kind::U32:
        s << readLE<std::uint32_t>(p) << '\n';
        break;
    case Kind::Float:
        s << readLE<float>(p) << '\n';
        break;
    case Kind::Text:
        s << textAt(p, f.size) << '\n';
        break;
    case Kind::TextList:
        s << '\n';
        // For a list, f.size is the length of one entry and f.count the number of entries.
        // Numbering starts at 1 and counts empty entries, so "a", "", "c" print under 1 and 3.
        for (std::size_t i = 0; i < f.count; ++i)
            printNE(s, textAt(p + i * f.size, f.size), int(i + 1));
        break;
    case Kind::I16List:
        s << '\n';
        for (std::size_t i = 0; i < f.count; ++i)
            s << '\t' << readLE<std::int16_t>(p + 2 * i) << '\n';
        break;
    case Kind::FloatList:
        s << '\n';
        for (std::size_t i = 0; i < f.count; ++i)
            s << '\t' << readLE<float>(p + 4 * i) << '\n';
        break;
    case Kind::FloatPairs:
        s << '\n';
        // A pair takes 8 bytes, two floats of 4 each: pair 2 is read at offsets 16 and 20 from the
        // field's start.
        for (std::size_t i = 0; i < f.count; ++i)
            s << "\t(" << readLE<float>(p + 8 * i) << ',' << readLE<float>(p + 8 * i + 4) << ")\n";
        break;
    }
}
} // namespace

// Empty text writes nothing at all, not even its index.
void printNE(std::ostream& stream, const std::string& text, int index)
{
    if (!text.empty())
        stream << index << ":\t" << text << '\n';
}

// Numbers follow the stream's current format flags, so a caller's std::hex would also change the
// integers here.
std::ostream& operator<<(std::ostream& s, const FileHeader& h)
{
    s << "HeaderSize: " << h.headerSize << '\n'
      << "Compression: " << h.compression << '\n'
      << "Version: " << h.version << '\n'
      << "First Movie Image: " << h.firstMovieImage << '\n'
      << "Total Image Count: " << h.totalImageCount << '\n'
      << "First Image No.: " << h.firstImageNo << '\n'
      << "Image Count: " << h.imageCount << '\n'
      << "Off Image Header: " << h.offImageHeader << '\n'
      << "Off Setup: " << h.offSetup << '\n'
      << "Off ImageOffsets: " << h.offImageOffsets << '\n';
    return s;
}

std::ostream& operator<<(std::ostream& s, const BitmapHeader& h)
{
    s << "Bitmap Size: " << h.size << '\n'
      << "Bitmap Width: " << h.width << '\n'
      << "Bitmap Height: " << h.height << '\n'
      << "Bitmap Planes: " << h.planes << '\n'
      << "Bitmap Bits/Pixel: " << h.bitCount << '\n'
      << "Bitmap Compression: " << h.compression << '\n'
      << "Bitmap Image Size (bytes): " << h.sizeImage << '\n'
      << "Bitmap X Pixels per Meter: " << h.xPelsPerMeter << '\n'
      << "Bitmap Y Pixels per Meter: " << h.yPelsPerMeter << '\n'
      << "Bitmap Colors Used: " << h.clrUsed << '\n'
      << "Bitmap Colors Important: " << h.clrImportant << '\n';
    return s;
}

std::ostream& operator<<(std::ostream& s, const Setup& setup)
{
    // A setup that was never loaded dumps as zeros.
    std::string block(Records::SetupSize, '\0');
    const QByteArray& bytes = setup.bytes();
    // Copies at most SetupSize bytes, so a longer record is cut and a shorter one keeps zeros at
    // its end. The table's fields can then be read without testing the record's length: with 100
    // bytes loaded, a field at position 100 prints as zero or empty text.
    std::copy_n(bytes.constData(), std::min<std::size_t>(bytes.size(), block.size()), block.begin());
    for (const Records::SetupField& field : Records::SetupFields)
        dumpField(s, field, reinterpret_cast<const unsigned char*>(block.data()));
    s << std::string(57, '-') << '\n';
    return s;
}
} // namespace SetApi::Cine
