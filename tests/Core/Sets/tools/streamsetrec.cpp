// Test tool for the kill and full-disk tests of stream-set recordings: records
// deterministic images (StreamSetRecording.h) into a new stream set and reports every
// finished store on standard output, so that a test can kill it at a known point or let it
// run into a file-size limit, then repair the set and read it back.
//
//   streamsetrec --mode sync|async|raw --folder SET [--seed N] [--images N] [--size WxH]
//                [--frames N] [--max-pending N] [--decoded] [--file-size-limit BYTES]
//                [--kill-between-tables N] [--kill-making-streams N]
//
//   sync   buffers (masks and one typed scalar per frame) through BufferStreamWriter::Store
//   async  recorded camera images through StreamSetWriter (store, then close); the queue is
//          bounded by --max-pending (default 4) so that reports keep pace with the disk;
//          --decoded stores them decoded instead of as recorded
//   raw    recorded camera images through BufferStreamWriter::Store
//
// Output: "created" once the writer (and with it the set) exists, "stored N" after the
// store of image N returned (for async: after it was queued; at the end "written N" with
// the number of images the writer wrote), then "done" and exit code 0, or "failed: MESSAGE" and exit code 2 when a
// store threw or the asynchronous writer reports an error. Bad options: exit code 1. With
// --file-size-limit, RLIMIT_FSIZE is set and SIGXFSZ ignored, so that writes beyond the
// limit fail as on a full disk. With --kill-between-tables, the process kills itself while
// storing image N, after the masks and scalar fields of that image were appended and before
// its frames are (sync mode). With --kill-making-streams, the process kills itself while the
// first image lays out the streams: at 0 right after the index is saved, at N once N stream
// files are made (image, mask and scalar-field streams, then frame scales).

#include "Core/Sets/tools/StreamSetRecordingImages.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/StreamSetWriter.h"

#include "Core/Common/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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
    std::optional<unsigned int> killBetweenTables;
    std::optional<unsigned int> killMakingStreams;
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
        else if (option == "--kill-between-tables")
        {
            unsigned int image = 0;
            ok = parseNumber(value, image);
            options.killBetweenTables = image;
        }
        else if (option == "--kill-making-streams")
        {
            unsigned int made = 0;
            ok = parseNumber(value, made);
            options.killMakingStreams = made;
        }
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

std::vector<QSize> frameSizes(const Options& options)
{
    return std::vector<QSize>(options.frames, QSize(static_cast<int>(options.width), static_cast<int>(options.height)));
}

const auto recordingSet =
    SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

void reportStored(unsigned int image)
{
    say("stored " + QByteArray::number(image));
}

//! The writer exists, and with it the set folder and its set file; no image is stored yet.
void reportCreated()
{
    say("created");
}

//! Returns the error text of the asynchronous writer, empty when there was none.
QString record(const Options& options)
{
    switch (options.mode)
    {
    case Mode::Sync:
    {
        SetApi::BufferStreamWriter writer(options.folder, recordingSet, BufferApi::BufferPackType_t(0));
        reportCreated();
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.Store(makeBuffer(options.seed, image, frameSizes(options)).get());
            reportStored(image);
        }
        return QString();
    }
    case Mode::Raw:
    {
        SetApi::BufferStreamWriter writer(options.folder, recordingSet, BufferApi::BufferPackType_t(0));
        reportCreated();
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.Store(*makeRecordedImage(options.seed, image, frameSizes(options)));
            reportStored(image);
        }
        return QString();
    }
    case Mode::Async:
    {
        SetApi::StreamSetWriter writer(options.folder, BufferApi::BufferPackType_t(0));
        writer.setMaxPendingImages(options.maxPending);
        writer.setCompressed(!options.decoded);
        reportCreated();
        for (unsigned int image = 0; image < options.images; ++image)
        {
            writer.store(makeRecordedImage(options.seed, image, frameSizes(options)));
            reportStored(image);
        }
        writer.close();
        say("written " + QByteArray::number(static_cast<qulonglong>(writer.writtenImages())));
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
            "[--frames N] [--max-pending N] [--decoded] [--file-size-limit BYTES] [--kill-between-tables N] "
            "[--kill-making-streams N]");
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
    if (options.killBetweenTables)
        SetApi::BufferStreamWriter::setBetweenTablesHook([image = *options.killBetweenTables](std::uint64_t stored) {
            if (stored == image)
                std::raise(SIGKILL);
        });
    if (options.killMakingStreams)
        SetApi::BufferStreamWriter::setStreamMadeHook([made = *options.killMakingStreams](unsigned int count) {
            if (count == made)
                std::raise(SIGKILL);
        });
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
