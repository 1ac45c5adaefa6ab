#pragma once

#include "Core/Common/CompressionPlugin.h"
#include "Core/Common/WexbaseExport.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace RTE
{
//! Lossless difference coding of 16-bit words. Each word is stored as its
//! difference to the word before it: a nibble inside a run (0x81, two
//! differences of -7..7 per byte, ended by the low half 1000) when at least
//! seven such differences follow each other within a line, one byte
//! (-126..126) otherwise, or the whole value (0x80, value) beyond that; runs
//! of whole values become counted groups (0x7F, count, values). Words are
//! little-endian; the encoders write at most 3 bytes per word.
//!
//! Settings: "Rows", "Columns" (int), "Parallel", "ParallelAuto" (bool);
//! result "Size" (unsigned long): the source bytes the last Decompress read.
//!
//! Compress reads "Rows" x "Columns" words (derived from the block size when 0)
//! and refuses a block that holds fewer (SourceTooShort). Decompress writes
//! exactly "Rows" x "Columns" words and never reads past sourceSize: a stream
//! that ends too early gives StreamTruncated.
class WEXBASE_EXPORT C_IMX : public C_CompressionPlugin<C_IMX>
{
public:
    static constexpr const char* PluginType = "IMX";
    static constexpr const char* PluginDescription = "IMX memory compression";
    //! Unpacked bytes one packed byte gives at most: a byte of a nibble run holds two
    //! differences, two words.
    static constexpr unsigned long MaximalExpansion = 4;

    enum ResultCode : int
    {
        Success = 0,
        NoDestination = 1,
        ColumnsMissing = 2,
        ColumnsOrRowsMissing = 3,
        SourceTooShort = 4,
        StreamTruncated = 5,
        NeedInput = 6, //!< DecodeImxPiece: more input is needed to go on
    };

    C_IMX();
    ~C_IMX() override;

    //! (3 n) / 2; 0 for a block whose bound does not fit an unsigned long.
    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    void SetParameters(ParameterMap& parameters) override;
    ParameterMap GetParameters() const override;
    //! destinationSize is an output only; the caller provides GetCompressionSizeLimit(sourceSize) bytes.
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    //! destinationSize is an output only; the caller provides Rows x Columns words.
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;

private:
    int m_rows = 0;
    int m_columns = 0;
    bool m_parallel = false;
    bool m_parallelAuto = false;
    unsigned long m_size = 0;
};

//! The state of a block decoded in pieces by DecodeImxPiece: the last word, a counted
//! group or nibble run cut by the end of a piece, and the words still to come.
struct C_ImxDecoderState
{
    //! The longest code: a group of 256 whole values after its two bytes.
    static constexpr std::ptrdiff_t LongestCode = 2 + 2 * 256;
    static constexpr int NoNibble = 100;

    unsigned long wordsLeft = 0; //!< set to the block's rows x columns before the first piece
    unsigned long groupLeft = 0;
    bool inRun = false;
    int pendingLow = NoNibble;
    unsigned short current = 0;
};

//! Decodes the next words of a block from `in` into [out, outEnd), both pointers left
//! after what was done; the pieces together give what C_IMX::Decompress gives for the
//! whole block. Success when the output is full; NeedInput when the input ends before
//! (then the bytes from `in` on must be kept and more appended); with `last` set (no more
//! input exists) StreamTruncated instead. At most until the block's last word.
WEXBASE_EXPORT int DecodeImxPiece(C_ImxDecoderState& state, const unsigned char*& in, const unsigned char* inEnd,
                                  bool last, unsigned char*& out, unsigned char* outEnd);

//! Encodes a block line by line with the coder's state carried from one line to the
//! next: the bytes handed to the sink are, together, those of C_IMX::Compress for the
//! whole block, with lines packed independently when asked. Holds about a megabyte of
//! packed bytes (more for lines wider than 170,000 words).
class WEXBASE_EXPORT C_ImxLineEncoder
{
public:
    using Sink = std::function<void(const unsigned char* bytes, std::size_t size)>;

    C_ImxLineEncoder(unsigned long columns, bool independentLines, Sink sink);
    ~C_ImxLineEncoder();
    C_ImxLineEncoder(const C_ImxLineEncoder&) = delete;
    C_ImxLineEncoder& operator=(const C_ImxLineEncoder&) = delete;

    //! Encodes `lines` lines of `columns` little-endian words each (columns >= 1).
    void AddLines(const unsigned char* words, unsigned long lines);
    //! Hands the rest of the packed bytes to the sink; the block then ends.
    void Finish();

private:
    struct ImxWriterHolder;
    unsigned long m_columns;
    bool m_independentLines;
    Sink m_sink;
    std::vector<unsigned char> m_out;
    std::unique_ptr<ImxWriterHolder> m_writer;
};

//! Encodes rows x columns words of source as one chain of differences through
//! all lines. Returns 3 (nothing written) when columns or rows is 0; when
//! either is not positive as a signed number writes nothing and sets size 0.
//! The source holds columns x rows words; destination at least 3 bytes per word.
WEXBASE_EXPORT int StoreImxOld(const unsigned char* source, unsigned long columns, unsigned long rows,
                               unsigned char* destination, unsigned long& size);

//! As StoreImxOld, but every line is encoded by itself (starting with its
//! first word whole), so that lines can be decoded independently.
WEXBASE_EXPORT int StoreImxOldMultiThread(const unsigned char* source, unsigned long columns, unsigned long rows,
                                          unsigned char* destination, unsigned long& size);
} // namespace RTE
