#pragma once

#include "Core/Common/CompressionPlugin.h"
#include "Core/Common/WexbaseExport.h"

#include <string>

namespace RTE
{
//! Keeps a window of 8 or 12 bits of every 16-bit word: each word is shifted
//! right by "FixedStart" and then cut to "FixedBits" bits, wrapping
//! ("FixedWrapping" true) or saturating. "FixedBits" 16 copies the words, any
//! other value packs nothing. The block is "Rows" lines of "Columns" words
//! ("Columns" 0: the whole block is one line), each line packed by itself:
//! - 8 bits: one byte per word, an odd line padded with one zero byte;
//! - 12 bits: four words in 6 bytes (a 48-bit little-endian bit string), the
//!   last (line length mod 4) words of a line as whole words shifted by start;
//! - 16 bits: the words unchanged.
//! Decompression gives the window values back (not shifted back).
//!
//! A "FixedStart" outside 0..15 shifts every bit out (window value 0).
//! Both directions check that the source holds every line the settings ask
//! for and then write exactly those lines, so that a compression never writes
//! more than GetCompressionSizeLimit(sourceSize) bytes and a decompression
//! never reads past sourceSize; otherwise they write nothing and return
//! SourceTooShort ("Rows" above 1 with "Columns" 0 is such a case).
class WEXBASE_EXPORT C_FixedBitsOfWord : public C_CompressionPlugin<C_FixedBitsOfWord>
{
public:
    static constexpr const char* PluginType = "FixedBitsOfWord";
    static constexpr const char* PluginDescription = "Word to 8 or 12 bit compression";
    //! Unpacked bytes one packed byte gives at most: 8 bits of a word become the word.
    static constexpr unsigned long MaximalExpansion = 2;

    enum ResultCode : int
    {
        Success = 0,
        NoDestination = 1,
        SourceTooShort = 2,
    };

    C_FixedBitsOfWord();
    ~C_FixedBitsOfWord() override;

    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    void SetParameters(ParameterMap& parameters) override;
    ParameterMap GetParameters() const override;
    //! destinationSize is an output only.
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    //! destinationSize is an output only; the block written is Rows x L words.
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;

private:
    //! The start of both directions: destinationSize reset, a null destination refused;
    //! Proceed when the settings select a packing, else the result to return.
    static constexpr int Proceed = -1;
    int startTransfer(const unsigned char* destination, unsigned long& destinationSize) const;

    int m_bits = 8;
    int m_start = 0;
    bool m_wrapping = false;
    int m_columns = 0;
    int m_rows = 1;
};
} // namespace RTE
