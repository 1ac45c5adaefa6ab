// Test tool for the kill and full-disk tests of stream-set recordings: records
// deterministic images (StreamSetRecording.h) into a new stream set and reports every
// finished store on standard output, so that a test can kill it at a known point or let it
// run into a file-size limit, then repair the set and read it back.
//
//   streamsetrec --mode sync|async|raw --folder SET [--seed N] [--images N] [--size WxH]
//                [--frames N] [--max-pending N] [--decoded] [--file-size-limit BYTES]
//
//   sync   buffers (masks and one typed scalar per frame) through BufferStreamWriter::Store
//   async  recorded camera images through StreamSetWriter (store, then close); the queue is
//          bounded by --max-pending (default 4) so that reports keep pace with the disk;
//          --decoded stores them decoded instead of as recorded
//   raw    recorded camera images through BufferStreamWriter::Store
//
// Output: "stored N" after the store of image N returned (for async: after it was queued),
// then "done" and exit code 0, or "failed: MESSAGE" and exit code 2 when a store threw or
// the asynchronous writer reports an error. Bad options: exit code 1. With
// --file-size-limit, RLIMIT_FSIZE is set and SIGXFSZ ignored, so that writes beyond the
// limit fail as on a full disk.

#include "Core/Sets/tools/StreamSetRecording.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/StreamSetWriter.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/RecordedFrame.h"
#include "Core/DataObjects/RecordedImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace StreamSetRecording;

struct Options
{
    Mode mode = Mode::Sync;
    QString folder;
    unsigned int seed = 1;
    unsigned int images = 100;
    unsigned int width = 32;
    unsigned int height = 24;
    unsigned int frames = 2;
    unsigned int maxPending = 4;
    bool decoded = false;
    unsigned long long fileSizeLimit = 0;
};

//! Unbuffered, so that a killed process has said exactly what it finished.
void say(const QByteArray& line)
{
    const QByteArray text = line + '\n';
    const char* data = text.constData();
    auto left = static_cast<std::size_t>(text.size());
    while (left > 0)
    {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0)
            _exit(3);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

template <typename Number>
bool parseNumber(const char* text, Number& value)
{
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc() && last == end;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    bool haveMode = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--decoded")
        {
            options.decoded = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--mode")
        {
            const std::optional<Mode> mode = modeNamed(QString::fromLatin1(value));
            ok = mode.has_value();
            if (ok)
                options.mode = *mode;
            haveMode = ok;
        }
        else if (option == "--folder")
            options.folder = QString::fromLocal8Bit(value);
        else if (option == "--seed")
            ok = parseNumber(value, options.seed);
        else if (option == "--images")
            ok = parseNumber(value, options.images);
        else if (option == "--frames")
            ok = parseNumber(value, options.frames) && options.frames >= 1 && options.frames <= 16;
        else if (option == "--max-pending")
            ok = parseNumber(value, options.maxPending);
        else if (option == "--file-size-limit")
            ok = parseNumber(value, options.fileSizeLimit) && options.fileSizeLimit > 0;
        else if (option == "--size")
        {
            const QStringList sides = QString::fromLatin1(value).split(QLatin1Char('x'));
            bool wide = false;
            bool high = false;
            if (sides.size() == 2)
            {
                options.width = sides[0].toUInt(&wide);
                options.height = sides[1].toUInt(&high);
            }
            ok = wide && high && options.width >= 1 && options.height >= 1 && options.width <= 4096 &&
                 options.height <= 4096;
        }
        else
            ok = false;
        if (!ok)
            return false;
    }
    return haveMode && !options.folder.isEmpty();
}

std::unique_ptr<BufferApi::I_Buffer> makeBuffer(const Options& options, unsigned int image)
{
    const unsigned int seed = options.seed;
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < options.frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(options.width, options.height, 1, BufferApi::DT_WORD);
        frame->CreateMask();
        BufferApi::CreateTypedScalarInFrame(frame, scalarName(), BufferApi::DT_FLOAT);
        const int scalar = frame->GetComponentIndex(std::string("TS:") + scalarName());
        for (unsigned int y = 0; y < options.height; ++y)
            for (unsigned int x = 0; x < options.width; ++x)
            {
                frame->SetComponentPixel(0, x, y, 0, rawPixel(seed, image, f, x, y));
                frame->SetMask(x, y, 0, maskValid(seed, image, f, x, y));
                frame->SetComponentPixel(scalar, x, y, 0, scalarValue(seed, image, f, x, y));
            }
        BufferApi::C_FrameAttributes(frame).SetString(frameAttributeName(), frameAttribute(seed, image, f));
    }
    BufferApi::C_BufferAttributes(buffer.get()).SetString(imageAttributeName(), imageAttribute(seed, image));
    return buffer;
}

std::shared_ptr<DataObjects::RecordedImage> makeRecordedImage(const Options& options, unsigned int image)
{
    const unsigned int seed = options.seed;
    const QSize size(static_cast<int>(options.width), static_cast<int>(options.height));
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> frames;
    for (unsigned int f = 0; f < options.frames; ++f)
    {
        auto data = std::make_unique<RTE::HeapMemory>(static_cast<unsigned long>(options.width) * options.height * 2);
        auto* bytes = static_cast<unsigned char*>(data->get());
        for (unsigned int y = 0; y < options.height; ++y)
            for (unsigned int x = 0; x < options.width; ++x)
            {
                // Raw 16-bit pixels, least significant byte first.
                const std::uint16_t value = rawPixel(seed, image, f, x, y);
                const std::size_t at = (static_cast<std::size_t>(y) * options.width + x) * 2;
                bytes[at] = static_cast<unsigned char>(value & 0xff);
                bytes[at + 1] = static_cast<unsigned char>(value >> 8);
            }
        auto frame = std::make_unique<DataObjects::RecordedFrame>(
            size, std::move(data), std::make_unique<DataObjects::FrameDecoder::Raw16>(),
            DataObjects::FrameTransformerChain().with(std::make_unique<DataObjects::AddOffset>(frameOffset(f))));
        frame->attributes().setAttribute(DataObjects::Attribute(frameAttributeName(), frameAttribute(seed, image, f)));
        frames.push_back(std::move(frame));
    }
    auto result = std::make_shared<DataObjects::RecordedImage>(std::move(frames));
    result->globalAttributes().setAttribute(DataObjects::Attribute(imageAttributeName(), imageAttribute(seed, image)));
    return result;
}

const auto recordingSet =
    SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

void reportStored(unsigned int image)
{
    say("stored " + QByteArray::number(image));
}

//! Returns the error text of the asynchronous writer, empty when there was none.
QString record(const Options& options)
{
    switch (options.mode)
    {
    case Mode::Sync:
    {
        SetApi::BufferStreamWriter writer(options.folder, recordingSet, BufferApi::BufferPackType_t(0));
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.Store(makeBuffer(options, image).get());
            reportStored(image);
        }
        return QString();
    }
    case Mode::Raw:
    {
        SetApi::BufferStreamWriter writer(options.folder, recordingSet, BufferApi::BufferPackType_t(0));
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.Store(*makeRecordedImage(options, image));
            reportStored(image);
        }
        return QString();
    }
    case Mode::Async:
    {
        SetApi::StreamSetWriter writer(options.folder, BufferApi::BufferPackType_t(0));
        writer.setMaxPendingImages(options.maxPending);
        writer.setCompressed(!options.decoded);
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.store(makeRecordedImage(options, image));
            reportStored(image);
        }
        writer.close();
        return writer.errorText();
    }
    }
    return QString();
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
    {
        say("usage: streamsetrec --mode sync|async|raw --folder SET [--seed N] [--images N] [--size WxH] "
            "[--frames N] [--max-pending N] [--decoded] [--file-size-limit BYTES]");
        return 1;
    }
    if (options.fileSizeLimit != 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        {
            say("cannot set the file-size limit");
            return 1;
        }
    }
    QString failure;
    try
    {
        failure = record(options);
    }
    catch (const RTE::Exception& e)
    {
        failure = e.message();
    }
    catch (const std::exception& e)
    {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty())
    {
        say("failed: " + failure.trimmed().replace(QLatin1Char('\n'), QLatin1String(" / ")).toUtf8());
        return 2;
    }
    say("done");
    return 0;
}
