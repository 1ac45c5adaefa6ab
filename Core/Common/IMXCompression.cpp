#include "Core/Common/IMXCompression.h"

#include <boost/endian/conversion.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
using boost::endian::load_little_u16;
using boost::endian::store_little_u16;

constexpr unsigned char WholeValueCode = 0x80;
constexpr unsigned char GroupCode = 0x7F;
constexpr unsigned char NibbleRunCode = 0x81;
constexpr unsigned char RunEndNibble = 0x08;
constexpr unsigned MinimumRun = 7; // shortest run of small differences packed into nibbles
constexpr unsigned LargestGroup = 255;
constexpr int LargestSmall = 7;  // small differences: -7..7
constexpr int LargestByte = 126; // one-byte differences: -126..126

//! Writes the code stream in one pass. Finished runs are rewritten in place
//! at the end of the output: one-byte differences into a nibble run, whole
//! values into a counted group; both forms are never longer than what they
//! replace, so no second buffer is needed.
class ImxWriter
{
public:
    explicit ImxWriter(unsigned char* destination) : m_begin(destination), m_out(destination) {}

    unsigned long size() const { return static_cast<unsigned long>(m_out - m_begin); }

    //! The bytes at the end of the output that a later line may still rewrite: the whole
    //! values that wait for a group (between lines no run is open).
    std::size_t open() const { return 3u * m_wholeCount + m_smallCount; }

    //! Moves the open bytes to `begin`, where the output continues.
    void rebase(unsigned char* begin)
    {
        const std::size_t kept = open();
        std::memmove(begin, m_out - kept, kept);
        m_begin = begin;
        m_out = begin + kept;
    }

    //! Appends one line of columns (>= 1) words. A line-independent line starts
    //! with its first word whole and groups whole values pending at its end;
    //! otherwise the previous word, the pending whole values and the run carry over.
    void encodeLine(const unsigned char* words, unsigned long columns, bool independent)
    {
        unsigned long i = 0;
        if (independent)
        {
            m_wholeCount = 0;
            m_smallCount = 0;
            m_previous = load_little_u16(words);
            writeWhole(static_cast<std::uint16_t>(m_previous));
            if (columns == 1)
                return;
            i = 1;
        }
        for (; i + 1 < columns; ++i)
        {
            const int value = load_little_u16(words + 2 * i);
            const int difference = value - m_previous;
            if (difference >= -LargestSmall && difference <= LargestSmall)
            {
                ++m_smallCount;
                writeByte(difference);
            }
            else
            {
                endRun();
                writeDifferenceOrWhole(difference, value);
            }
            m_previous = value;
        }
        // The last word of a line never joins a run of small differences.
        const int value = load_little_u16(words + 2 * (columns - 1));
        endRun();
        if (writeDifferenceOrWhole(value - m_previous, value) && independent && m_wholeCount > 0)
            groupPendingWholes();
        m_previous = value;
    }

private:
    void endRun()
    {
        if (m_smallCount >= MinimumRun)
            packRun();
        m_smallCount = 0;
    }

    //! Writes the difference as one byte when it fits, else the value whole; true for whole.
    bool writeDifferenceOrWhole(int difference, int value)
    {
        if (difference >= -LargestByte && difference <= LargestByte)
        {
            writeByte(difference);
            return false;
        }
        writeWhole(static_cast<std::uint16_t>(value));
        return true;
    }

    void writeByte(int difference)
    {
        if (m_wholeCount >= 3)
            groupPendingWholes();
        *m_out++ = static_cast<unsigned char>(difference);
        m_wholeCount = 0;
    }

    void writeWhole(std::uint16_t value)
    {
        m_out[0] = WholeValueCode;
        store_little_u16(m_out + 1, value);
        m_out += 3;
        if (++m_wholeCount == LargestGroup)
            groupPendingWholes();
    }

    //! Rewrites the last m_wholeCount entries (0x80, value) as 0x7F, count, values.
    void groupPendingWholes()
    {
        unsigned char* start = m_out - 3u * m_wholeCount;
        // Entry i's value moves from 3 i + 1 to 2 i + 2: never ahead of an entry still to be read.
        for (unsigned i = 0; i < m_wholeCount; ++i)
        {
            const unsigned char low = start[3u * i + 1u];
            const unsigned char high = start[3u * i + 2u];
            start[2u * i + 2u] = low;
            start[2u * i + 3u] = high;
        }
        start[0] = GroupCode;
        start[1] = static_cast<unsigned char>(m_wholeCount);
        m_out = start + 2u + 2u * m_wholeCount;
        m_wholeCount = 0;
    }

    //! Rewrites the last k one-byte differences (k = the run, made odd by leaving its
    //! first difference a byte) as 0x81 and nibble pairs, the last one ended by 1000.
    void packRun()
    {
        const unsigned count = (m_smallCount & 1u) ? m_smallCount : m_smallCount - 1u;
        unsigned char* start = m_out - count;
        const unsigned pairs = (count - 1u) / 2u;
        // Byte j + 1 is written from bytes 2 j and 2 j + 1, which are read first.
        for (unsigned j = 0; j < pairs; ++j)
            start[j + 1u] = static_cast<unsigned char>((start[2u * j] << 4) | (start[2u * j + 1u] & 0x0Fu));
        start[pairs + 1u] = static_cast<unsigned char>((start[count - 1u] << 4) | RunEndNibble);
        start[0] = NibbleRunCode;
        m_out = start + 2u + pairs;
    }

    unsigned char* m_begin;
    unsigned char* m_out;
    int m_previous = 0;
    unsigned m_wholeCount = 0; // whole-value entries that end the output
    unsigned m_smallCount = 0; // one-byte small differences that end the output
};

//! Checks shared by both encoders; true when the caller should return result.
bool refuseShape(unsigned long columns, unsigned long rows, unsigned long& size, int& result)
{
    if (columns == 0 || rows == 0)
    {
        result = RTE::C_IMX::ColumnsOrRowsMissing;
        return true;
    }
    // Settings are widened from signed integers: a negative one encodes nothing.
    if (static_cast<long>(columns) < 0 || static_cast<long>(rows) < 0)
    {
        size = 0;
        result = RTE::C_IMX::Success;
        return true;
    }
    return false;
}

int storeImx(const unsigned char* source, unsigned long columns, unsigned long rows, unsigned char* destination,
             unsigned long& size, bool independentLines)
{
    int result = RTE::C_IMX::Success;
    if (refuseShape(columns, rows, size, result))
        return result;
    ImxWriter writer(destination);
    for (unsigned long r = 0; r < rows; ++r)
        writer.encodeLine(source + 2u * columns * r, columns, independentLines);
    size = writer.size();
    return RTE::C_IMX::Success;
}

inline int signedHighNibble(unsigned byte)
{
    return static_cast<signed char>(byte) >> 4;
}

inline int signedLowNibble(unsigned byte)
{
    return static_cast<signed char>(static_cast<unsigned char>(byte << 4)) >> 4;
}

//! Decodes from `in` into [out, outEnd) and leaves both pointers after what was done.
//! The state carries the last word, a counted group or a nibble run cut by the end of
//! the output, and the words of the block still to come (a group reaching past the
//! block's last word is cut there). Unless `last`, a code is begun only while its
//! longest form is in the input (NeedInput otherwise); at the end of the last input a
//! missing byte gives StreamTruncated.
int decodeImxPiece(RTE::C_ImxDecoderState& s, const unsigned char*& in, const unsigned char* inEnd, bool last,
                   unsigned char*& out, unsigned char* outEnd)
{
    using RTE::C_IMX;
    unsigned char* const outStart = out;
    const bool blockEndsHere = s.wordsLeft == static_cast<unsigned long>(outEnd - out) / 2u;
    const std::ptrdiff_t reserve = last ? 0 : RTE::C_ImxDecoderState::LongestCode;
    std::uint16_t current = s.current;
    int result = C_IMX::Success;

    const auto produce = [&out, &current](int difference) {
        current = static_cast<std::uint16_t>(current + difference);
        store_little_u16(out, current);
        out += 2;
    };
    //! The rest of a nibble run: true when it ended (or the block did), false when the
    //! output or the input stopped it.
    const auto continueRun = [&]() {
        if (s.pendingLow != RTE::C_ImxDecoderState::NoNibble)
        {
            if (out == outEnd)
                return false;
            produce(s.pendingLow);
            s.pendingLow = RTE::C_ImxDecoderState::NoNibble;
            if (out == outEnd && blockEndsHere)
                return true;
        }
        for (;;)
        {
            if (out == outEnd)
                return false;
            if (in == inEnd)
            {
                if (last)
                    result = C_IMX::StreamTruncated;
                else
                    result = C_IMX::NeedInput;
                return false;
            }
            const unsigned pair = *in++;
            produce(signedHighNibble(pair));
            if ((out == outEnd && blockEndsHere) || (pair & 0x0Fu) == RunEndNibble)
                return true;
            if (out == outEnd)
            {
                s.pendingLow = signedLowNibble(pair);
                return false;
            }
            produce(signedLowNibble(pair));
            if (out == outEnd && blockEndsHere)
                return true;
        }
    };
    //! The rest of a counted group whose bytes are all in the input.
    const auto continueGroup = [&]() {
        const unsigned long taken = std::min<unsigned long>(s.groupLeft, static_cast<unsigned long>(outEnd - out) / 2u);
        if (taken == 0)
            return;
        std::memcpy(out, in, 2u * taken);
        current = load_little_u16(in + 2u * (taken - 1u));
        in += 2u * taken;
        out += 2u * taken;
        s.groupLeft -= taken;
    };

    if (s.groupLeft != 0)
        continueGroup();
    if (s.inRun && s.groupLeft == 0)
        s.inRun = !continueRun();

    while (out != outEnd && result == C_IMX::Success && s.groupLeft == 0 && !s.inRun)
    {
        if (inEnd - in <= reserve)
        {
            result = last ? C_IMX::StreamTruncated : C_IMX::NeedInput;
            break;
        }
        const unsigned code = *in++;
        if (code == WholeValueCode)
        {
            if (inEnd - in < 2)
            {
                result = C_IMX::StreamTruncated;
                break;
            }
            current = load_little_u16(in);
            in += 2;
            store_little_u16(out, current);
            out += 2;
        }
        else if (code == GroupCode)
        {
            if (in == inEnd)
            {
                result = C_IMX::StreamTruncated;
                break;
            }
            const unsigned stored = *in++;
            const unsigned long count = stored == 0 ? 256u : stored; // 0 stands for 256
            // A group reaching past the block's last word is cut there.
            const unsigned long wordsLeft = s.wordsLeft - static_cast<unsigned long>(out - outStart) / 2u;
            const unsigned long taken = std::min(count, wordsLeft);
            if (static_cast<unsigned long>(inEnd - in) / 2u < taken)
            {
                result = C_IMX::StreamTruncated;
                break;
            }
            s.groupLeft = taken;
            continueGroup();
        }
        else if (code == NibbleRunCode)
            s.inRun = !continueRun();
        else
            produce(static_cast<signed char>(code));
    }
    s.current = current;
    s.wordsLeft -= static_cast<unsigned long>(out - outStart) / 2u;
    return result;
}

//! Decodes `words` words from source in one piece. Never reads past source + sourceSize
//! nor writes past destination + 2 words; reports the bytes read and written.
int decodeImx(const unsigned char* source, unsigned long sourceSize, unsigned char* destination, unsigned long words,
              unsigned long& consumed, unsigned long& written)
{
    RTE::C_ImxDecoderState state;
    state.wordsLeft = words;
    const unsigned char* in = source;
    unsigned char* out = destination;
    const int result = decodeImxPiece(state, in, source + sourceSize, true, out, destination + 2u * words);
    consumed = static_cast<unsigned long>(in - source);
    written = static_cast<unsigned long>(out - destination);
    return result;
}
} // namespace

namespace RTE
{
struct C_ImxLineEncoder::ImxWriterHolder
{
    explicit ImxWriterHolder(unsigned char* begin) : writer(begin) {}
    ImxWriter writer;
};

int StoreImxOld(const unsigned char* source, unsigned long columns, unsigned long rows, unsigned char* destination,
                unsigned long& size)
{
    return storeImx(source, columns, rows, destination, size, false);
}

int StoreImxOldMultiThread(const unsigned char* source, unsigned long columns, unsigned long rows,
                           unsigned char* destination, unsigned long& size)
{
    // Each line is encoded straight after the previous one: the stream is the
    // concatenation of the lines' own encodings.
    return storeImx(source, columns, rows, destination, size, true);
}

C_IMX::C_IMX() = default;
C_IMX::~C_IMX() = default;

unsigned long C_IMX::GetCompressionSizeLimit(unsigned long size)
{
    // (3 n) / 2 == n + n / 2
    if (size > std::numeric_limits<unsigned long>::max() - size / 2u)
        return 0;
    return size + size / 2u;
}

void C_IMX::SetParameters(ParameterMap& parameters)
{
    const auto take = [&parameters]<typename T>(const char* key, T& setting) {
        if (const auto it = parameters.find(key); it != parameters.end())
            if (const T* value = std::get_if<T>(&it->second))
                setting = *value;
    };
    take("Rows", m_rows);
    take("Columns", m_columns);
    take("Parallel", m_parallel);
    take("ParallelAuto", m_parallelAuto);
}

ParameterMap C_IMX::GetParameters() const
{
    return ParameterMap{{"Size", m_size}};
}

int C_IMX::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                    unsigned long& destinationSize)
{
    if (!destination)
        return NoDestination;
    const unsigned long words = sourceSize / 2u;
    const unsigned long columns = m_columns != 0 ? static_cast<unsigned long>(static_cast<long>(m_columns)) : words;
    unsigned long rows = static_cast<unsigned long>(static_cast<long>(m_rows));
    if (m_rows == 0)
        rows = columns != 0 ? words / columns : 0;
    const bool independentLines = m_parallelAuto ? rows >= 64 : m_parallel;

    // Refuse a block that holds fewer than rows x columns words (as "Rows" above 1
    // with "Columns" 0 asks for): the encoder would read past it.
    if (static_cast<long>(columns) > 0 && static_cast<long>(rows) > 0 && rows > words / columns)
    {
        destinationSize = 0;
        return SourceTooShort;
    }
    return independentLines ? StoreImxOldMultiThread(source, columns, rows, destination, destinationSize)
                            : StoreImxOld(source, columns, rows, destination, destinationSize);
}

int C_IMX::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                      unsigned long& destinationSize)
{
    if (!destination)
        return NoDestination;
    if (m_columns < 1)
        return ColumnsMissing;
    destinationSize = 0;
    m_size = 0;
    const long rows = m_rows == 0 ? 1 : m_rows;
    if (rows < 0)
        return Success;
    const unsigned long words = static_cast<unsigned long>(rows) * static_cast<unsigned long>(m_columns);
    return decodeImx(source, sourceSize, destination, words, m_size, destinationSize);
}

C_ImxLineEncoder::C_ImxLineEncoder(unsigned long columns, bool independentLines, Sink sink)
    : m_columns(columns), m_independentLines(independentLines), m_sink(std::move(sink)),
      m_out(std::max<std::size_t>(std::size_t(1) << 20, 6u * columns + 3u * LargestGroup)),
      m_writer(std::make_unique<ImxWriterHolder>(m_out.data()))
{
}

C_ImxLineEncoder::~C_ImxLineEncoder() = default;

void C_ImxLineEncoder::AddLines(const unsigned char* words, unsigned long lines)
{
    ImxWriter& writer = m_writer->writer;
    for (unsigned long r = 0; r < lines; ++r)
    {
        // A line adds at most 3 bytes per word.
        if (m_out.size() - writer.size() < 3u * m_columns)
        {
            const std::size_t settled = writer.size() - writer.open();
            m_sink(m_out.data(), settled);
            writer.rebase(m_out.data());
        }
        writer.encodeLine(words + 2u * m_columns * r, m_columns, m_independentLines);
    }
}

void C_ImxLineEncoder::Finish()
{
    m_sink(m_out.data(), m_writer->writer.size());
}

int DecodeImxPiece(C_ImxDecoderState& state, const unsigned char*& in, const unsigned char* inEnd, bool last,
                   unsigned char*& out, unsigned char* outEnd)
{
    return decodeImxPiece(state, in, inEnd, last, out, outEnd);
}

std::string C_IMX::GetErrorMessage(int code)
{
    switch (code)
    {
    case NoDestination:
        return "No destination memory defined.";
    case ColumnsMissing:
        return "Number of columns missing.";
    case ColumnsOrRowsMissing:
        return "Number of columns or number of rows missing.";
    case SourceTooShort:
        return "Source data too short for the number of rows and columns.";
    case StreamTruncated:
        return "Compressed data ends before all words are decoded.";
    case NeedInput:
        return "More compressed data needed.";
    default:
        return "No error";
    }
}
} // namespace RTE
