/*
 * Tests a codec that packs 16-bit words as differences from the preceding word, or as whole values
 * where a difference does not fit, in a chained and a line-independent form. The encode and decode
 * helpers run the codec in one call with the settings applied first, while encodeLines and
 * decodeInPieces pass the same data through the incremental encoder and decoder. Fixed byte
 * strings pin the stream format in both directions. Generated images and pseudo-random streams
 * then check round trips, size limits, and that piecewise work ends exactly as one call does, also
 * for streams that stop too early.
 */
#include "Core/Common/IMXCompression.h"
#include "Core/Common/PluginFactory.h"

#include "Core/Common/WordImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using TestSupport::fromHex;
using TestSupport::toHex;
using WordImages::Bytes;
using WordImages::toBytes;
using WordImages::toWords;
using WordImages::Words;

enum class Form
{
    Chain,
    Independent
};

struct Encoded
{
    // Holds -1 until the codec has answered, so a result that was never stored cannot pass the
    // tests' check for 0.
    int result = -1;
    Bytes stream;
};

//! Compresses width x height words in the given form into a destination of
//! exactly GetCompressionSizeLimit bytes, as callers allocate it.
Encoded encode(const Words& words, int width, int height, Form form)
{
    RTE::C_IMX codec;
    RTE::ParameterMap settings{{"Columns", width}, {"Rows", height}, {"Parallel", form == Form::Independent}};
    codec.SetParameters(settings);
    const Bytes source = toBytes(words);
    Bytes destination(codec.GetCompressionSizeLimit(source.size()));
    // Purely an output: Compress succeeds with 0 here and is told no capacity. The destination
    // must therefore have its full limit size before the call.
    unsigned long size = 0;
    Encoded encoded;
    encoded.result = codec.Compress(source.data(), source.size(), destination.data(), size);
    // Keeps only the bytes written. A failed call leaves an empty stream, so the unused zeros of
    // the buffer cannot pass for output.
    destination.resize(encoded.result == 0 ? size : 0);
    encoded.stream = destination;
    return encoded;
}

struct Decoded
{
    int result = -1;
    Words words;
    unsigned long consumed = 0;
    unsigned long written = 0;
};

//! Decompresses the stream (held in a buffer of exactly its size) into exactly
//! width x height words.
Decoded decode(const Bytes& stream, int width, int height)
{
    RTE::C_IMX codec;
    // "Parallel" is not set for decoding. The codes in the stream say whether a word is a whole
    // value or a difference, so one decoder reads both forms.
    RTE::ParameterMap settings{{"Columns", width}, {"Rows", height}};
    codec.SetParameters(settings);
    // The buffer has no spare room, so a write past the last word leaves the allocation, where a
    // memory checker can notice it.
    Bytes destination(2ul * width * height);
    Decoded decoded;
    decoded.result = codec.Decompress(stream.data(), stream.size(), destination.data(), decoded.written);
    decoded.words = toWords(destination);
    // After Decompress, "Size" holds the compressed bytes consumed, while the out parameter counts
    // the bytes written: for nine equal words these are 7 and 18. std::get throws if the entry
    // holds a type other than unsigned long.
    decoded.consumed = std::get<unsigned long>(codec.GetParameters().at("Size"));
    return decoded;
}

// One row of the format table, used in both directions. The width times the height must equal the
// number of words, because decode sizes its buffer from the shape alone.
struct Example
{
    const char* label;
    Words words;
    int width;
    int height;
    Form form;
    const char* stream;
};

// To read the streams: 80 precedes one whole value, low byte first; 7F precedes a count and that
// many whole values; 81 opens a run of 4-bit differences, high half first, which a half of 8
// closes. The other bytes here are signed differences from the previous word, which counts as 0 at
// the start.
TEST(IMXCompression, RunsRampsAndLinesEncodeAndDecodeByteExact)
{
    // In "nine equal words", 05 lifts 0 to 5, seven zero halves after 81 repeat it, the half 8
    // closes the run and 00 gives the ninth word. In "two lines chain", 2C 01 is 0x012C = 300, and
    // F6, F9 and FD are -10, -7 and -3, giving 290, 283 and 280; the 283 is measured from the end
    // of the first line. The forms can differ within a line too: the 5000 after 1001 is 80 88 13
    // in the chain but 7F 01 88 13 in the other.
    const Example examples[] = {
        {"nine equal words", Words(9, 5), 9, 1, Form::Chain, "05 81 00 00 00 08 00"},
        {"ramp 1 to 10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 1, Form::Chain, "81 11 11 11 11 18 01"},
        {"1000 1001 5000 chain", {1000, 1001, 5000}, 3, 1, Form::Chain, "80 E8 03 01 80 88 13"},
        {"1000 1001 5000 lines", {1000, 1001, 5000}, 3, 1, Form::Independent, "80 E8 03 01 7F 01 88 13"},
        {"group of four chain",
         {1000, 5000, 9000, 13000, 13001},
         5,
         1,
         Form::Chain,
         "7F 04 E8 03 88 13 28 23 C8 32 01"},
        {"group of four lines",
         {1000, 5000, 9000, 13000, 13001},
         5,
         1,
         Form::Independent,
         "7F 04 E8 03 88 13 28 23 C8 32 01"},
        {"two one-word lines chain", {100, 200}, 1, 2, Form::Chain, "64 64"},
        {"two one-word lines", {100, 200}, 1, 2, Form::Independent, "80 64 00 80 C8 00"},
        {"two lines chain", {300, 290, 283, 280}, 2, 2, Form::Chain, "80 2C 01 F6 F9 FD"},
    };
    for (const Example& e : examples)
    {
        SCOPED_TRACE(e.label);
        const Encoded encoded = encode(e.words, e.width, e.height, e.form);
        ASSERT_EQ(encoded.result, 0);
        // The round trip through fromHex and toHex brings the table's text into the same spelling
        // as the actual bytes.
        EXPECT_EQ(toHex(encoded.stream), toHex(fromHex(e.stream)));

        // Decodes the table's bytes and not the encoder's output, so a mistake made alike in both
        // directions cannot cancel out.
        const Decoded decoded = decode(fromHex(e.stream), e.width, e.height);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.words, e.words);
        EXPECT_EQ(decoded.consumed, encoded.stream.size());
        EXPECT_EQ(decoded.written, 2 * e.words.size());
    }
}

TEST(IMXCompression, FreeFunctionsWriteTheSameStreams)
{
    const Bytes source = toBytes({1000, 1001, 5000});
    // Three words at the 3 bytes per word that callers reserve.
    Bytes destination(9);
    unsigned long size = 0;
    ASSERT_EQ(RTE::StoreImxOld(source.data(), 3, 1, destination.data(), size), 0);
    destination.resize(size);
    EXPECT_EQ(toHex(destination), "80 E8 03 01 80 88 13");

    // The buffer was cut to the 7 bytes of the first stream, but the next one needs 8, so it has
    // to grow back before the call.
    destination.assign(9, 0);
    ASSERT_EQ(RTE::StoreImxOldMultiThread(source.data(), 3, 1, destination.data(), size), 0);
    destination.resize(size);
    EXPECT_EQ(toHex(destination), "80 E8 03 01 7F 01 88 13");
}

TEST(IMXCompression, WholeValuesFormGroupsOfAtMost255)
{
    // 256 whole values, then a word one above the last: the first 255 become one
    // group, the 256th starts a new run that stays in the 3-byte form.
    Words words;
    // Neighbours differ by 29000, far beyond a one-byte difference, so these words all need the
    // whole-value form.
    for (int i = 0; i < 256; ++i)
        words.push_back(i % 2 ? 30000 : 1000);
    words.push_back(30001);
    Bytes expected = {0x7F, 0xFF};
    for (int i = 0; i < 255; ++i)
    {
        expected.push_back(words[i] & 0xFF);
        expected.push_back(words[i] >> 8);
    }
    // The 256th word is 30000 = 0x7530, stored as 30 75 behind the code 80. The closing 01 is the
    // step to 30001.
    for (std::uint8_t b : fromHex("80 30 75 01"))
        expected.push_back(b);

    const int width = static_cast<int>(words.size());
    const Encoded encoded = encode(words, width, 1, Form::Chain);
    ASSERT_EQ(encoded.result, 0);
    EXPECT_EQ(toHex(encoded.stream), toHex(expected));
    const Decoded decoded = decode(encoded.stream, width, 1);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.words, words);
}

// The stream is built by hand because the encoder closes its groups at 255. A count byte of 0 must
// not be read as an empty group, or the 512 value bytes behind it would be taken for codes.
TEST(IMXCompression, GroupCountZeroStandsFor256)
{
    Bytes stream = {0x7F, 0x00};
    Words expected;
    for (int i = 0; i < 256; ++i)
    {
        // The largest value is 255 * 251 = 64005, so the words stay distinct within 16 bits and a
        // shifted or repeated one shows up.
        expected.push_back(static_cast<std::uint16_t>(i * 251));
        stream.push_back(expected.back() & 0xFF);
        stream.push_back(expected.back() >> 8);
    }
    const Decoded decoded = decode(stream, 256, 1);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.words, expected);
    // Two bytes for the code and the count, plus 256 words of two bytes.
    EXPECT_EQ(decoded.consumed, 514u);
}

TEST(IMXCompression, DecoderStateCarriesOverLines)
{
    // A nibble run and a group that both cross the line boundary: the decoder does
    // not restart at a line; a group reaching past the last word is cut there.
    const Decoded run = decode(fromHex("81 12 30"), 2, 2);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.words, (Words{1, 3, 6, 6}));
    EXPECT_EQ(run.consumed, 3u);

    // The count announces five words but the block holds three, so 2 + 6 = 8 bytes are consumed
    // and the call still succeeds.
    const Decoded group = decode(fromHex("7F 05 01 00 02 00 03 00"), 1, 3);
    ASSERT_EQ(group.result, 0);
    EXPECT_EQ(group.words, (Words{1, 2, 3}));
    EXPECT_EQ(group.consumed, 8u);
}

TEST(IMXCompression, SettingsResultsAndErrorTexts)
{
    RTE::C_IMX codec;
    EXPECT_EQ(codec.GetPluginName(), "Halvoren.Compression");
    EXPECT_EQ(codec.GetPluginType(), "IMX");
    EXPECT_EQ(codec.GetPluginDescription(), "IMX memory compression");
    // One and a half times the byte count, rounded down: 7 * 3 / 2 = 10.
    EXPECT_EQ(codec.GetCompressionSizeLimit(7), 10u);
    EXPECT_EQ(codec.GetCompressionSizeLimit(0), 0u);

    const RTE::ParameterMap results = codec.GetParameters();
    // "Size" exists with the value 0 before the first call, so a reader need not test for the key.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<unsigned long>(results.at("Size")), 0u);

    const std::pair<int, const char*> texts[] = {
        {0, "No error"},
        {1, "No destination memory defined."},
        {2, "Number of columns missing."},
        {3, "Number of columns or number of rows missing."},
        {4, "Source data too short for the number of rows and columns."},
        {5, "Compressed data ends before all words are decoded."},
        {-1, "No error"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(codec.GetErrorMessage(code), text) << code;

    // A marker value: results 1, 2 and 3 leave the caller's size alone. Result 4 differs, as it
    // sets the size to 0.
    unsigned long size = 77;
    const Bytes data = {1, 2};
    // No columns are set yet, so getting 1 and not 2 from Decompress shows that the destination is
    // checked before the settings.
    EXPECT_EQ(codec.Compress(data.data(), data.size(), nullptr, size), 1);
    EXPECT_EQ(codec.Decompress(data.data(), data.size(), nullptr, size), 1);
    EXPECT_EQ(size, 77u);

    Bytes out(8);
    EXPECT_EQ(codec.Decompress(data.data(), data.size(), out.data(), size), 2); // no columns
    EXPECT_EQ(codec.Compress(data.data(), 0, out.data(), size), 3);             // empty block, nothing set
    EXPECT_EQ(size, 77u);
}

TEST(IMXCompression, DerivedShapesAndNegativeSettings)
{
    const Bytes source = toBytes({10, 20, 30, 40, 50, 60});
    Bytes destination(9);
    unsigned long size = 0;
    {
        RTE::C_IMX codec; // no settings: one line of the whole block; the odd byte is never read
        // Eleven bytes hold five complete words, 10 to 50. Each is 10 above its predecessor,
        // starting from 0, hence five times 0A.
        ASSERT_EQ(codec.Compress(source.data(), source.size() - 1, destination.data(), size), 0);
        EXPECT_EQ(toHex(destination.data(), size), "0A 0A 0A 0A 0A");
    }
    {
        RTE::C_IMX codec; // columns 2, rows derived: 2 lines, line-independent
        RTE::ParameterMap settings{{"Columns", 2}, {"Parallel", true}};
        codec.SetParameters(settings);
        // Eight bytes are four words, and two columns make that two lines. Each line opens with a
        // whole value, 10 and 30, followed by a step of 10.
        ASSERT_EQ(codec.Compress(source.data(), 8, destination.data(), size), 0);
        EXPECT_EQ(toHex(destination.data(), size), "80 0A 00 0A 80 1E 00 0A");
    }
    {
        RTE::C_IMX codec; // negative settings encode and decode nothing
        RTE::ParameterMap settings{{"Columns", -5}, {"Rows", 2}};
        codec.SetParameters(settings);
        // Starting from 99 shows that the codec itself writes the 0 when there is nothing to
        // encode.
        size = 99;
        EXPECT_EQ(codec.Compress(source.data(), source.size(), destination.data(), size), 0);
        EXPECT_EQ(size, 0u);
        settings = {{"Columns", 3}, {"Rows", -1}};
        codec.SetParameters(settings);
        size = 99;
        EXPECT_EQ(codec.Decompress(source.data(), source.size(), destination.data(), size), 0);
        EXPECT_EQ(size, 0u);
    }
}

TEST(IMXCompression, ParallelAutoChoosesTheFormByLineCount)
{
    // The two sides of the limit: 63 lines still give a chain, 64 lines give the independent form.
    for (int rows : {63, 64})
    {
        SCOPED_TRACE(rows);
        Words words;
        for (int i = 0; i < 2 * rows; ++i)
            words.push_back(static_cast<std::uint16_t>(i * 3));
        RTE::C_IMX codec;
        // "Parallel" is set to the opposite of the expected form in both rounds, so the test fails
        // unless "ParallelAuto" overrides it.
        RTE::ParameterMap settings{{"Columns", 2}, {"Rows", rows}, {"Parallel", rows == 63}, {"ParallelAuto", true}};
        codec.SetParameters(settings);
        const Bytes source = toBytes(words);
        Bytes destination(codec.GetCompressionSizeLimit(source.size()));
        unsigned long size = 0;
        ASSERT_EQ(codec.Compress(source.data(), source.size(), destination.data(), size), 0);
        destination.resize(size);
        EXPECT_EQ(destination, encode(words, 2, rows, rows >= 64 ? Form::Independent : Form::Chain).stream);
    }
}

TEST(IMXCompression, RoundTripsOfTestImagesInBothForms)
{
    for (const WordImages::Image& image : WordImages::testImages())
        for (Form form : {Form::Chain, Form::Independent})
        {
            SCOPED_TRACE(image.name + (form == Form::Chain ? " chain" : " lines"));
            const Encoded encoded = encode(image.pixels, image.width, image.height, form);
            ASSERT_EQ(encoded.result, 0);
            // Checks the 3 bytes per word that the size limit promises; a longer stream would
            // overrun a destination allocated from it.
            EXPECT_LE(encoded.stream.size(), 3 * image.pixels.size());

            const Decoded decoded = decode(encoded.stream, image.width, image.height);
            ASSERT_EQ(decoded.result, 0);
            EXPECT_EQ(decoded.words, image.pixels);
            EXPECT_EQ(decoded.consumed, encoded.stream.size());

            if (form == Form::Independent)
            {
                // The stream is the concatenation of the lines' own encodings.
                Bytes lines;
                for (int y = 0; y < image.height; ++y)
                {
                    const Words line(image.pixels.begin() + y * image.width,
                                     image.pixels.begin() + (y + 1) * image.width);
                    // A line encoded as a block of its own must give the same bytes as inside the
                    // image. This holds only if no state passes from one line to the next, which
                    // is what makes the lines independent.
                    const Bytes own = encode(line, image.width, 1, Form::Independent).stream;
                    lines.insert(lines.end(), own.begin(), own.end());
                }
                EXPECT_EQ(encoded.stream, lines);
            }
        }
}

TEST(IMXCompression, StreamsOfTheEncodersDecodeFromAZeroFilledReadBuffer)
{
    // Readers that do not know a stream's length read the size limit into a
    // zero-filled buffer and learn the length from "Size".
    const WordImages::Image image = WordImages::testImages().at(7);
    for (Form form : {Form::Chain, Form::Independent})
    {
        Bytes stream = encode(image.pixels, image.width, image.height, form).stream;
        const std::size_t length = stream.size();
        // The added zeros are themselves valid codes, each a difference of 0. The decoder must
        // therefore stop by the number of words and not by the end of the buffer, or "Size" would
        // come out larger than the stream.
        stream.resize(3 * image.pixels.size(), 0);
        const Decoded decoded = decode(stream, image.width, image.height);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.words, image.pixels);
        EXPECT_EQ(decoded.consumed, length);
    }
}

TEST(IMXCompression, TruncatedStreamsFailWithoutReadingPastTheSource)
{
    const WordImages::Image image = WordImages::testImages().at(9); // mixed steps: every kind of code
    for (Form form : {Form::Chain, Form::Independent})
    {
        const Bytes stream = encode(image.pixels, image.width, image.height, form).stream;
        // Begins with an empty source and ends one byte short of the full stream.
        for (std::size_t length = 0; length < stream.size(); ++length)
        {
            const Bytes prefix(stream.begin(), stream.begin() + length);
            const Decoded decoded = decode(prefix, image.width, image.height);
            ASSERT_EQ(decoded.result, 5) << length;
            EXPECT_LE(decoded.consumed, length);
            // Even the longest prefix must lack a word, so the encoder may not put any byte behind
            // the code of the last word.
            EXPECT_LT(decoded.written, 2 * image.pixels.size());
        }
    }
}

TEST(IMXCompression, GroupsOfOneLongerThanTheReservedBytesAreRefused)
{
    // 7F 01 vv vv per word needs 4 bytes per word where callers reserve 3.
    const int columns = 40;
    Bytes stream;
    // The 120 bytes reserved for 40 words hold 30 groups of 4 bytes. Decoding consumes them all,
    // writes 30 words or 60 bytes, and then reports the shortage as result 5.
    while (stream.size() + 4 <= 3u * columns)
        for (std::uint8_t b : {0x7F, 0x01, 0x34, 0x12})
            stream.push_back(b);
    RTE::C_IMX codec;
    RTE::ParameterMap settings{{"Columns", columns}};
    codec.SetParameters(settings);
    Bytes destination(2 * columns);
    unsigned long size = 0;
    const int result = codec.Decompress(stream.data(), stream.size(), destination.data(), size);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(codec.GetErrorMessage(result), "Compressed data ends before all words are decoded.");
    EXPECT_EQ(size, 2 * (stream.size() / 4));
    EXPECT_EQ(std::get<unsigned long>(codec.GetParameters().at("Size")), stream.size());
}

TEST(IMXCompression, RandomStreamsStayWithinBothBuffers)
{
    // With the same standard library the fixed seed produces the same streams on every run, so a
    // failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<int> dimension(1, 40);
    for (int round = 0; round < 2000; ++round)
    {
        Bytes stream(length(random));
        // Bias towards the code bytes so that groups and runs occur often.
        for (auto& b : stream)
        {
            const int pick = byte(random);
            // Of the 256 possible picks, 40 give 7F, 40 give 81 and 20 give 80. The other 156 draw
            // a fresh byte, which may be a code byte again.
            b = static_cast<std::uint8_t>(pick < 40 ? 0x7F : pick < 80 ? 0x81 : pick < 100 ? 0x80 : byte(random));
        }
        const int width = dimension(random);
        const int height = dimension(random) % 4 + 1;
        const Decoded decoded = decode(stream, width, height);
        // No byte sequence counts as malformed: the decoder either fills the block or runs out of
        // input.
        ASSERT_TRUE(decoded.result == 0 || decoded.result == 5) << decoded.result;
        EXPECT_LE(decoded.consumed, stream.size());
        // Both directions matter: success with words missing is wrong, and so is a failure after
        // the block is full.
        EXPECT_EQ(decoded.written == 2ul * width * height, decoded.result == 0);
    }
}

TEST(IMXCompression, BlocksSmallerThanRowsTimesColumnsAreRefused)
{
    const Bytes source = toBytes({1, 2, 3, 4});
    Bytes destination(64);
    // The source has four words, while 3 x 2 asks for six and 5 x 1 for five. With 0 columns and
    // three rows the codec does not derive a width but refuses as well.
    const std::pair<int, int> shapes[] = {{0, 3}, {3, 2}, {5, 1}}; // "Rows" above 1 with "Columns" 0 among them
    for (const auto& [columns, rows] : shapes)
        for (bool parallel : {false, true})
        {
            RTE::C_IMX codec;
            RTE::ParameterMap settings{{"Columns", columns}, {"Rows", rows}, {"Parallel", parallel}};
            codec.SetParameters(settings);
            unsigned long size = 99;
            EXPECT_EQ(codec.Compress(source.data(), source.size(), destination.data(), size), 4)
                << columns << " x " << rows;
            EXPECT_EQ(size, 0u);
        }
}

//! Encodes the block with the line encoder, handing it 1, 2, 3, ... lines at a time.
Bytes encodeLines(const Words& words, int width, int height, Form form)
{
    Bytes stream;
    // The encoder hands its output to the callback in chunks of its own choosing. Only their
    // concatenation is compared, so the chunk borders are free to change.
    RTE::C_ImxLineEncoder encoder(
        static_cast<unsigned long>(width), form == Form::Independent,
        [&stream](const unsigned char* bytes, std::size_t size) { stream.insert(stream.end(), bytes, bytes + size); });
    const Bytes source = toBytes(words);
    // The step adds the old batch to y before the batch grows, so no line is skipped: 12 lines go
    // in as 1, 2, 3, 4 and, cut by the minimum, 2.
    for (int y = 0, batch = 1; y < height; y += batch, ++batch)
        encoder.AddLines(source.data() + 2ul * width * y, static_cast<unsigned long>(std::min(batch, height - y)));
    // Must come before the stream is used. A group's count stands in front of its words, so the
    // encoder can still be holding whole values of a group that is not closed.
    encoder.Finish();
    return stream;
}

//! Decodes width x height words in pieces as a file reader does: the input arrives
//! `inputStep` bytes at a time behind the bytes not yet decoded, the output is asked
//! for in pieces of the given word counts in turn.
Decoded decodeInPieces(const Bytes& stream, int width, int height, std::size_t inputStep,
                       const std::vector<unsigned long>& outputWords)
{
    // One state has to serve the whole stream, since a run or group can be interrupted at the end
    // of any piece. The words left are those of the block and not of a piece, so that only the
    // block's end cuts a group.
    RTE::C_ImxDecoderState state;
    state.wordsLeft = static_cast<unsigned long>(width) * height;
    Bytes destination(2ul * width * height);
    Bytes input;
    // Room for one step plus undecoded bytes, to avoid reallocations. Correctness does not depend
    // on it, because the read pointer is set anew after each refill.
    input.reserve(inputStep + 1024);
    std::size_t fed = 0;
    std::size_t decodedInput = 0; // bytes of the stream before input[0]
    const unsigned char* next = input.data();
    Decoded decoded;
    decoded.result = 0;
    unsigned char* out = destination.data();
    // The break below leaves only the inner loop, so the result is tested here again to end the
    // decoding after an error.
    for (std::size_t piece = 0; out != destination.data() + destination.size() && decoded.result == 0; ++piece)
    {
        // The word counts are used in rotation, and the last piece is shortened to what the block
        // still needs.
        const unsigned long words = std::min<unsigned long>(outputWords[piece % outputWords.size()],
                                                            (destination.data() + destination.size() - out) / 2);
        unsigned char* const pieceEnd = out + 2 * words;
        while (out != pieceEnd)
        {
            // The call advances both the read and the write pointer. Once the last argument for
            // the input is true, a shortage must come back as an error: another NeedInput would
            // add no bytes and this loop would never end.
            const int result =
                RTE::DecodeImxPiece(state, next, input.data() + input.size(), fed == stream.size(), out, pieceEnd);
            if (result == RTE::C_IMX::NeedInput)
            {
                // Keep what was not decoded, append the next bytes of the stream.
                const std::size_t done = std::size_t(next - input.data());
                // With steps of 7 bytes of which 5 were decoded, this count grows by 5, the other
                // 2 bytes move to the front and 7 new ones follow them.
                decodedInput += done;
                input.erase(input.begin(), input.begin() + std::ptrdiff_t(done));
                const std::size_t step = std::min(inputStep, stream.size() - fed);
                input.insert(input.end(), stream.begin() + std::ptrdiff_t(fed),
                             stream.begin() + std::ptrdiff_t(fed + step));
                fed += step;
                // Erasing and inserting move the bytes, so the pointer must return to the front,
                // where the first undecoded byte now lies.
                next = input.data();
                continue;
            }
            if (result != 0)
            {
                decoded.result = result;
                break;
            }
        }
    }
    // The bytes already dropped from the buffer plus those decoded in its present content.
    decoded.consumed = static_cast<unsigned long>(decodedInput + std::size_t(next - input.data()));
    decoded.written = static_cast<unsigned long>(out - destination.data());
    decoded.words = toWords(destination);
    return decoded;
}

//! A block that exercises every code, pending whole values across lines and the
//! encoder's flushes: wide random lines, smooth stretches and single jumps.
WordImages::Image wideMixedImage()
{
    WordImages::Image image{"wide mixed", 5003, 240, {}};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> word(0, 65535);
    std::uniform_int_distribution<int> small(-6, 6);
    int value = 1000;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // The kind of data changes every 300 words and shifts by one kind from line to line,
            // so the kinds also meet across line ends.
            const int stretch = (x / 300 + y) % 3;
            // Kind 0 is random and, at 300 words, longer than a group of 255 can hold. Kind 1
            // moves by at most 6 per word. Kind 2 jumps every 50 words and otherwise alternates
            // between a step of 100 and none.
            value = stretch == 0   ? word(random)
                    : stretch == 1 ? std::clamp(value + small(random), 0, 65535)
                                   : (x % 50 == 0 ? word(random) : value + 100 * (x % 2));
            value = std::clamp(value, 0, 65535);
            image.pixels.push_back(static_cast<std::uint16_t>(value));
        }
    return image;
}

TEST(IMXCompressionPieces, LineEncoderWritesTheBytesOfOneCall)
{
    std::vector<WordImages::Image> images = WordImages::testImages();
    images.push_back(wideMixedImage());
    for (const WordImages::Image& image : images)
        for (Form form : {Form::Chain, Form::Independent})
        {
            SCOPED_TRACE(image.name + (form == Form::Chain ? " chain" : " lines"));
            const Encoded whole = encode(image.pixels, image.width, image.height, form);
            ASSERT_EQ(whole.result, 0);
            EXPECT_EQ(encodeLines(image.pixels, image.width, image.height, form), whole.stream);
        }
}

TEST(IMXCompressionPieces, DecodingInPiecesGivesWhatOneCallGives)
{
    std::vector<WordImages::Image> images = WordImages::testImages();
    images.push_back(wideMixedImage());
    struct Pieces
    {
        std::size_t inputStep;
        std::vector<unsigned long> outputWords;
    };
    // Steps of 1 byte split every longer code at each of its bytes. 515 bytes and 257 words lie
    // just above the largest group, which takes 514 bytes for 256 words. 5003 words are one line
    // of the wide block, and the last entry exceeds most needs in one go.
    const Pieces pieces[] = {{1, {1}}, {7, {3, 1, 250, 2}}, {515, {257, 1}}, {4096, {5003}}, {1 << 20, {100000}}};
    for (const WordImages::Image& image : images)
        for (Form form : {Form::Chain, Form::Independent})
        {
            const Bytes stream = encode(image.pixels, image.width, image.height, form).stream;
            const Decoded whole = decode(stream, image.width, image.height);
            ASSERT_EQ(whole.result, 0);
            for (const Pieces& p : pieces)
            {
                if (image.pixels.size() > 100000 && p.inputStep < 515)
                    continue; // the wide block in tiny pieces takes long; its codes are met by the others
                SCOPED_TRACE(image.name + (form == Form::Chain ? " chain" : " lines") + " input step " +
                             std::to_string(p.inputStep));
                const Decoded inPieces = decodeInPieces(stream, image.width, image.height, p.inputStep, p.outputWords);
                EXPECT_EQ(inPieces.result, 0);
                EXPECT_EQ(inPieces.words, image.pixels);
                EXPECT_EQ(inPieces.consumed, stream.size());
            }
        }
}

TEST(IMXCompressionPieces, DamagedStreamsEndAsInOneCall)
{
    // Random code streams (groups cut by the block's end, runs cut anywhere, truncation)
    // and truncated real ones: the same result, words and bytes read in pieces.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 900);
    std::uniform_int_distribution<int> dimension(1, 40);
    std::vector<std::tuple<Bytes, int, int>> cases;
    for (int round = 0; round < 600; ++round)
    {
        Bytes stream(length(random));
        for (auto& b : stream)
        {
            const int pick = byte(random);
            b = static_cast<std::uint8_t>(pick < 40 ? 0x7F : pick < 80 ? 0x81 : pick < 100 ? 0x80 : byte(random));
        }
        cases.emplace_back(stream, dimension(random), dimension(random) % 8 + 1);
    }
    const WordImages::Image image = WordImages::testImages().at(9);
    const Bytes real = encode(image.pixels, image.width, image.height, Form::Chain).stream;
    // Cuts three bytes apart, starting with an empty stream, keep the number of cases down.
    for (std::size_t cut = 0; cut < real.size(); cut += 3)
        cases.emplace_back(Bytes(real.begin(), real.begin() + std::ptrdiff_t(cut)), image.width, image.height);

    for (const auto& [stream, width, height] : cases)
    {
        const Decoded whole = decode(stream, width, height);
        // A step of 1 interrupts the decoder as often as possible, while 600 delivers many of
        // these streams, which have at most 900 random bytes, in a single refill.
        for (const std::size_t step : {std::size_t(1), std::size_t(600)})
        {
            const Decoded inPieces = decodeInPieces(stream, width, height, step, {1, 2, 5});
            ASSERT_EQ(inPieces.result, whole.result) << "step " << step << " size " << stream.size();
            ASSERT_EQ(inPieces.written, whole.written);
            ASSERT_EQ(inPieces.consumed, whole.consumed);
            // Both destinations start zero-filled, so the part behind the point of failure can be
            // compared as well.
            ASSERT_EQ(inPieces.words, whole.words);
        }
    }
}

TEST(IMXCompression, RegistersAndIsCreatedByTheFactory)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    // The factory is shared by the whole process. The test remembers an earlier registration and
    // removes the plugin at the end only if it was the one to add it.
    const bool wasRegistered = factory->Find("Halvoren.Compression", "IMX") != nullptr;
    RTE::C_IMX::pluginRegister();
    std::unique_ptr<RTE::I_Plugin> plugin = factory->CreatePluginObjectPtr("Halvoren.Compression", "IMX");
    EXPECT_NE(dynamic_cast<RTE::C_IMX*>(plugin.get()), nullptr);
    const auto types = factory->GetListOfPluginTypes("Halvoren.Compression");
    const auto descriptions = factory->GetListOfPluginDescriptions("Halvoren.Compression");
    // The position in the list of types serves as the index into the descriptions. If the type is
    // missing, it equals the number of types, and the check before the access stops the test.
    const auto at = std::find(types.begin(), types.end(), "IMX") - types.begin();
    ASSERT_LT(static_cast<std::size_t>(at), descriptions.size());
    EXPECT_EQ(descriptions[at], "IMX memory compression");
    if (!wasRegistered)
    {
        RTE::C_IMX::pluginUnregister();
        EXPECT_EQ(factory->Find("Halvoren.Compression", "IMX"), nullptr);
    }
}
} // namespace
