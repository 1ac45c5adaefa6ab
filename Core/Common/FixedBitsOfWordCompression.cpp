/*
 * Packs lines of 16-bit little-endian words into 8-bit or 12-bit values and unpacks them again.
 * Compress and Decompress both pass through startTransfer, derive the line length and row count
 * from the settings, and refuse a source that is too short before they write to the destination.
 * The free functions then walk the data line by line. packedLineBytes is the common measure of a
 * packed line, so it has to change together with the pack and unpack loops. Settings made through
 * SetParameters stay in force for later calls.
 */
#include "Core/Common/FixedBitsOfWordCompression.h"

#include <boost/endian/conversion.hpp>

#include <cstring>

namespace
{
using boost::endian::load_little_u16;
using boost::endian::store_little_u16;

//! The right shift of a start bit; a start outside 0..15 shifts every bit of a word out.
unsigned effectiveShift(int start)
{
    // A shift by 16 already clears a 16-bit word held in an unsigned, while a negative count would
    // be undefined behaviour.
    return (start < 0 || start > 16) ? 16u : static_cast<unsigned>(start);
}

//! Cuts a shifted word to the low Bits bits, wrapping or saturating.
template <unsigned Bits, bool Wrap>
struct Window
{
    static constexpr unsigned Largest = (1u << Bits) - 1u;
    unsigned shift;

    unsigned operator()(unsigned word) const
    {
        // Largest serves both as the mask and as the ceiling. With 8 bits and shift 4, the word
        // 0x1234 becomes 0x123, which wraps to 0x23 but saturates to 0xFF.
        const unsigned shifted = word >> shift;
        if constexpr (Wrap)
            return shifted & Largest;
        else
            return shifted < Largest ? shifted : Largest;
    }
};

//! Bytes of one packed line of length words.
unsigned long packedLineBytes(int bits, unsigned long length)
{
    // A line of 6 words takes 6 bytes at 8 bits, 6 + 2 * 2 = 10 bytes at 12 bits and 12 bytes at
    // 16 bits.
    switch (bits)
    {
    case 8:
        return length + (length & 1u);
    case 12:
        return 6u * (length / 4u) + 2u * (length % 4u);
    default:
        return 2u * length;
    }
}

template <bool Wrap>
void pack8(const unsigned char* source, unsigned long length, unsigned long rows, unsigned shift,
           unsigned char* destination)
{
    const Window<8, Wrap> window{shift};
    for (unsigned long r = 0; r < rows; ++r)
    {
        // Both pointers run on from line to line, because the unpacked words have no gap between
        // lines.
        for (unsigned long i = 0; i < length; ++i, source += 2)
            *destination++ = static_cast<unsigned char>(window(load_little_u16(source)));
        // The pad keeps each packed line at an even number of bytes, which is the stride unpack8
        // steps by.
        if (length & 1u)
            *destination++ = 0;
    }
}

template <bool Wrap>
void pack12(const unsigned char* source, unsigned long length, unsigned long rows, unsigned shift,
            unsigned char* destination)
{
    const Window<12, Wrap> window{shift};
    const unsigned long groups = length / 4u;
    const unsigned long tail = length % 4u;
    for (unsigned long r = 0; r < rows; ++r)
    {
        for (unsigned long g = 0; g < groups; ++g, source += 8, destination += 6)
        {
            const unsigned t0 = window(load_little_u16(source));
            const unsigned t1 = window(load_little_u16(source + 2));
            const unsigned t2 = window(load_little_u16(source + 4));
            const unsigned t3 = window(load_little_u16(source + 6));
            // Two values share three bytes, low bits first, and the casts drop the bits that
            // belong to the neighbouring byte. The values 0x123 and 0x456 become 0x23, 0x61, 0x45:
            // the middle byte holds the high digit of the first value and the low digit of the
            // second.
            destination[0] = static_cast<unsigned char>(t0);
            destination[1] = static_cast<unsigned char>((t0 >> 8) | (t1 << 4));
            destination[2] = static_cast<unsigned char>(t1 >> 4);
            destination[3] = static_cast<unsigned char>(t2);
            destination[4] = static_cast<unsigned char>((t2 >> 8) | (t3 << 4));
            destination[5] = static_cast<unsigned char>(t3 >> 4);
        }
        // The last words of a line are stored whole, shifted but not cut.
        for (unsigned long i = 0; i < tail; ++i, source += 2, destination += 2)
            store_little_u16(destination, static_cast<std::uint16_t>(unsigned{load_little_u16(source)} >> shift));
    }
}

void unpack8(const unsigned char* source, unsigned long length, unsigned long rows, unsigned char* destination)
{
    const unsigned long stride = length + (length & 1u);
    for (unsigned long r = 0; r < rows; ++r)
    {
        // Each line is addressed from its stride instead of by a running pointer, so the pad byte
        // is stepped over without being read.
        const unsigned char* line = source + r * stride;
        for (unsigned long i = 0; i < length; ++i, destination += 2)
            store_little_u16(destination, line[i]);
    }
}

void unpack12(const unsigned char* source, unsigned long length, unsigned long rows, unsigned char* destination)
{
    const unsigned long groups = length / 4u;
    const unsigned long tail = length % 4u;
    for (unsigned long r = 0; r < rows; ++r)
    {
        for (unsigned long g = 0; g < groups; ++g, source += 6, destination += 8)
        {
            // Reverses the layout of pack12: from 0x23, 0x61, 0x45 the low half of the middle byte
            // completes 0x123 and its high half starts 0x456.
            store_little_u16(destination, static_cast<std::uint16_t>(source[0] | ((source[1] & 0x0Fu) << 8)));
            store_little_u16(destination + 2, static_cast<std::uint16_t>((source[1] >> 4) | (source[2] << 4)));
            store_little_u16(destination + 4, static_cast<std::uint16_t>(source[3] | ((source[4] & 0x0Fu) << 8)));
            store_little_u16(destination + 6, static_cast<std::uint16_t>((source[4] >> 4) | (source[5] << 4)));
        }
        // The tail words were stored whole, so they are copied as bytes and may hold more than 12
        // bits.
        std::memcpy(destination, source, 2u * tail);
        source += 2u * tail;
        destination += 2u * tail;
    }
}

bool isPacking(int bits)
{
    return bits == 8 || bits == 12 || bits == 16;
}
} // namespace

namespace RTE
{
C_FixedBitsOfWord::C_FixedBitsOfWord() = default;
C_FixedBitsOfWord::~C_FixedBitsOfWord() = default;

unsigned long C_FixedBitsOfWord::GetCompressionSizeLimit(unsigned long size)
{
    const unsigned long length = m_columns > 0 ? static_cast<unsigned long>(m_columns) : size / 2u;
    unsigned long lineBytes = 0;
    if (m_bits == 8)
        lineBytes = packedLineBytes(8, length);
    else if (m_bits == 12)
        lineBytes = ((length + 3u) / 4u) * 6u; // also covers the whole-word tail of a line
    else
        lineBytes = 2u * length;
    // Without Columns the whole block counts as one line, and Compress refuses more than one row
    // in that case, so Rows plays no part here.
    const unsigned long rows = m_columns > 0 ? static_cast<unsigned long>(m_rows) : 1u;
    return rows * lineBytes;
}

void C_FixedBitsOfWord::SetParameters(ParameterMap& parameters)
{
    // Gives null both for a missing key and for a value that is not an int, so that such a setting
    // keeps its present value.
    const auto intValue = [&parameters](const char* key) -> const int* {
        const auto it = parameters.find(key);
        return it == parameters.end() ? nullptr : std::get_if<int>(&it->second);
    };
    if (const int* bits = intValue("FixedBits"))
        m_bits = *bits;
    if (const int* start = intValue("FixedStart"))
        m_start = *start;
    if (const auto it = parameters.find("FixedWrapping"); it != parameters.end())
        if (const bool* wrapping = std::get_if<bool>(&it->second))
            m_wrapping = *wrapping;
    // The clamping here and for Rows lets the transfers cast both to unsigned, and lets Decompress
    // subtract 1 from the row count without wrapping round.
    if (const int* columns = intValue("Columns"))
        m_columns = *columns < 0 ? 0 : *columns;
    if (const int* rows = intValue("Rows"))
        m_rows = *rows < 1 ? 1 : *rows;
}

ParameterMap C_FixedBitsOfWord::GetParameters() const
{
    return ParameterMap{{"FixedBits", m_bits},
                        {"FixedStart", m_start},
                        {"FixedWrapping", m_wrapping},
                        {"Columns", m_columns},
                        {"Rows", m_rows}};
}

int C_FixedBitsOfWord::startTransfer(const unsigned char* destination, unsigned long& destinationSize) const
{
    // Reset first, so that each early return reports zero bytes written.
    destinationSize = 0;
    if (!destination)
        return NoDestination;
    return isPacking(m_bits) ? Proceed : Success; // other bit counts transfer nothing
}

int C_FixedBitsOfWord::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                                unsigned long& destinationSize)
{
    if (const int result = startTransfer(destination, destinationSize); result != Proceed)
        return result;

    const unsigned long words = sourceSize / 2u;
    const unsigned long length = m_columns > 0 ? static_cast<unsigned long>(m_columns) : words;
    const unsigned long rows = static_cast<unsigned long>(m_rows);
    // Dividing avoids a product of rows and length that could overflow. A source of 10 bytes holds
    // 5 words, so with 2 columns 2 rows pass and 3 are refused.
    if (length != 0 && rows > words / length)
        return SourceTooShort;

    const unsigned shift = effectiveShift(m_start);
    // The default case stands for 16 bits alone, since startTransfer has already returned for the
    // unsupported counts.
    switch (m_bits)
    {
    case 8:
        m_wrapping ? pack8<true>(source, length, rows, shift, destination)
                   : pack8<false>(source, length, rows, shift, destination);
        break;
    case 12:
        m_wrapping ? pack12<true>(source, length, rows, shift, destination)
                   : pack12<false>(source, length, rows, shift, destination);
        break;
    default:
        // An empty block may come with a null source, which memcpy must not be given even for zero
        // bytes.
        if (length != 0)
            std::memcpy(destination, source, 2u * length * rows);
        break;
    }
    destinationSize = rows * packedLineBytes(m_bits, length);
    return Success;
}

int C_FixedBitsOfWord::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                                  unsigned long& destinationSize)
{
    if (const int result = startTransfer(destination, destinationSize); result != Proceed)
        return result;

    unsigned long length = 0;
    // Without Columns the line length follows from the packed size. For 12 bits, 10 bytes give (3
    // * 4 + 1) / 2 = 6 words: four packed in 6 bytes and two whole ones in 4.
    if (m_columns > 0)
        length = static_cast<unsigned long>(m_columns);
    else if (m_bits == 12)
        length = ((sourceSize / 3u) * 4u + ((sourceSize % 3u) * 4u) / 3u) / 2u; // ((4 n) div 3) div 2 without overflow
    else if (m_bits == 8)
        length = sourceSize;
    else
        length = sourceSize / 2u;
    const unsigned long rows = static_cast<unsigned long>(m_rows);

    if (length != 0)
    {
        // Lines follow each other; the pad byte of an odd 8-bit line is skipped, not read,
        // so the last line needs no pad.
        const unsigned long lineBytes = packedLineBytes(m_bits, length);
        const unsigned long lastLineBytes = m_bits == 8 ? length : lineBytes;
        // The first test keeps the subtraction from wrapping round, and the division avoids an
        // overflowing product. Two 8-bit lines of 3 words need 4 + 3 = 7 bytes: with 7, (7 - 3) /
        // 4 = 1 further line fits, with 6 none does.
        if (lastLineBytes > sourceSize || rows - 1u > (sourceSize - lastLineBytes) / lineBytes)
            return SourceTooShort;
    }

    switch (m_bits)
    {
    case 8:
        unpack8(source, length, rows, destination);
        break;
    case 12:
        unpack12(source, length, rows, destination);
        break;
    default:
        if (length != 0)
            std::memcpy(destination, source, 2u * length * rows);
        break;
    }
    // Each value fills a whole word again, whatever the packed width was.
    destinationSize = 2u * length * rows;
    return Success;
}

std::string C_FixedBitsOfWord::GetErrorMessage(int code)
{
    switch (code)
    {
    case NoDestination:
        return "No destination memory defined.";
    case SourceTooShort:
        return "Source data too short for the number of rows and columns.";
    default:
        return "No error";
    }
}
} // namespace RTE
