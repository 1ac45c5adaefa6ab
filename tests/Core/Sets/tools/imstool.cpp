// Test tool for the independent check of recording stream files (imscheck.py).
//
//   imstool write DIR                 writes ims streams below DIR through the library's
//                                     writers (16 and 8 bits, float, double, masks, a scalar
//                                     field, a decoder stream; uncompressed and compressed;
//                                     split frame-data files) and DIR/manifest.json, which
//                                     lists for every stream its prefix, reader family and
//                                     type, pixel kind, codec, size, frames per image, split
//                                     size, decoder id, scalar-field name and scale, and every
//                                     appended frame block in hexadecimal
//   imstool read PREFIX FAMILY TYPE [PREFIX FAMILY TYPE ...]
//                                     for each stream: creates the reader plug-in of that
//                                     family and type, opens the stream and prints one line of
//                                     JSON with what it reports and every frame (every plane of
//                                     volume frames) it loads, as the hexadecimal bytes of the
//                                     loaded pixels (16-bit words, floats, doubles or one byte
//                                     per mask pixel); an RTE exception is printed as
//                                     {"error": text}
//   imstool write-traces DIR          writes an AD trace stream DIR/ADC0 through the trace
//                                     writer (a trace of raw samples, one of pairs, snippets
//                                     of four images) and DIR/traces.json with what was written
//   imstool read-traces PREFIX FAMILY TYPE IMAGES [PREFIX FAMILY TYPE IMAGES ...]
//                                     for each stream: opens the trace reader plug-in of that
//                                     family and type and prints one line of JSON with every
//                                     trace (name, axis texts, points) and, for the images 0 to
//                                     IMAGES - 1, the channel and values of every trace's
//                                     device data; an RTE exception is printed as {"error": text}

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/TraceList.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

#include "Utils/LinearScale.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using SetApi::ImageWriter;

// One row of the table in write. The flags mask and scalarField select the writer class, with mask
// tested first; decoder is looked at separately. The field frames counts all appended frames, not
// images: 6 frames at 2 per image make 3 images.
struct StreamSpec
{
    const char* name;
    ImageWriter::E_BitsPerPixel kind;
    // Passed to the writer as it stands, except for masks, whose writer is constructed without a
    // codec.
    const char* codec;
    unsigned int width;
    unsigned int height;
    unsigned int framesPerImage;
    unsigned int frames;
    unsigned long long split; // 0: the writer's default
    bool decoder;
    bool scalarField;
    bool mask;
};

//! Frame bytes that differ from frame to frame and compress a little.
std::vector<std::uint8_t> frameBlock(const StreamSpec& spec, unsigned int frame)
{
    const std::size_t pixels = std::size_t(spec.width) * spec.height;
    std::vector<std::uint8_t> bytes;
    // The generator restarts for each frame from the frame number and the width, so a block
    // depends on its arguments alone: frame 0 of width 8 starts from 977 + 8 = 985. Unsigned
    // arithmetic wraps at 32 bits, which the generator relies on.
    std::uint32_t state = 977u * (frame + 1) + spec.width;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // Only the upper half of the state is handed out, so each draw lies in 0 to 65535.
        return state >> 16;
    };
    switch (spec.kind)
    {
    case ImageWriter::e16Bit:
        for (std::size_t i = 0; i < pixels; ++i)
        {
            // A ramp that wraps at 1024 plus noise of 0 to 7. Pixel 2 of frame 1 has the ramp
            // value 26 + 101 = 127 and ends up between 127 and 134. The largest possible sum is
            // 1023 + 7 = 1030, so the cast to 16 bits loses nothing.
            const std::uint16_t value = static_cast<std::uint16_t>(((i * 13 + frame * 101) & 0x3FF) + (next() & 7));
            // The low byte goes first whatever the byte order of the machine; the float and double
            // cases below copy the machine's own representation instead.
            bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        break;
    case ImageWriter::e8Bit:
        for (std::size_t i = 0; i < pixels; ++i)
            bytes.push_back(static_cast<std::uint8_t>(next()));
        break;
    case ImageWriter::eFloat:
        for (std::size_t i = 0; i < pixels; ++i)
        {
            // The draws become multiples of 1/8 between -100 and 149.875, shifted up by the frame
            // number. A draw of 1234 in frame 0 gives 154.25 - 100 = 54.25. Such values are exact
            // in a float, so no rounding enters the expected bytes.
            const float value = static_cast<float>(next() % 2000) / 8.0f - 100.0f + static_cast<float>(frame);
            std::uint8_t raw[4];
            std::memcpy(raw, &value, 4);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        break;
    case ImageWriter::eDouble:
        for (std::size_t i = 0; i < pixels; ++i)
        {
            // ldexp divides the draw by 128, again without rounding. The frame number is converted
            // to double before the subtraction, so small draws go negative instead of wrapping: a
            // draw of 64 in frame 2 gives 0.5 - 2 = -1.5.
            const double value = std::ldexp(static_cast<double>(next()), -7) - frame;
            std::uint8_t raw[8];
            std::memcpy(raw, &value, 8);
            bytes.insert(bytes.end(), raw, raw + 8);
        }
        break;
    // Masks (eBool) end up here with one byte per pixel, holding 0 or 1 only, the same size that
    // read uses for a bool pixel.
    default:
        for (std::size_t i = 0; i < pixels; ++i)
            bytes.push_back(static_cast<std::uint8_t>(next() & 1));
        break;
    }
    return bytes;
}

QString hex(const void* data, std::size_t size)
{
    // fromRawData wraps the memory without copying it, and toHex makes a new array at once. The
    // data therefore has to live only until this function returns, which lets callers reuse their
    // buffer. Each byte becomes two digits, so 80 bytes give 160 characters.
    return QString::fromLatin1(
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size)).toHex());
}

// Writes each stream completely before it adds the entry to the manifest, and writes the manifest
// after the last stream. An RTE exception from a writer goes up to main and leaves no new
// manifest; a manifest that can't be opened gives exit code 1.
int write(const QString& folder)
{
    // Column order is that of StreamSpec. The frame counts are whole multiples of the frames per
    // image, so no stream ends within an image. The name serves as the stream prefix below the
    // folder and, for the scalar field, also as the name of the field.
    const StreamSpec specs[] = {
        {"Camera16", ImageWriter::e16Bit, "", 8, 6, 2, 6, 250, false, false, false},
        {"Camera16LZ4", ImageWriter::e16Bit, "LZ4", 8, 6, 1, 5, 0, false, false, false},
        {"Camera16Zlib", ImageWriter::e16Bit, "Zlib", 10, 4, 3, 6, 200, false, false, false},
        {"Camera8", ImageWriter::e8Bit, "LZ4", 7, 5, 2, 4, 80, false, false, false},
        {"Float", ImageWriter::eFloat, "Zlib", 5, 4, 1, 3, 0, false, false, false},
        {"Double", ImageWriter::eDouble, "", 3, 3, 2, 4, 150, false, false, false},
        {"Mask", ImageWriter::eBool, "", 9, 3, 1, 3, 0, false, false, true},
        {"Vorticity", ImageWriter::eFloat, "", 4, 4, 1, 2, 0, false, true, false},
        {"Decoded", ImageWriter::e16Bit, "LZ4", 6, 2, 2, 4, 0, true, false, false},
    };
    QJsonArray streams;
    for (const StreamSpec& spec : specs)
    {
        const QString prefix = folder + QLatin1Char('/') + QString::fromLatin1(spec.name);
        const Hn::LinearScale scale(0.25, -1.5, QStringLiteral("1/s"), QStringLiteral("vorticity"));
        std::unique_ptr<ImageWriter> writer;
        QString family;
        QString type;
        if (spec.mask)
        {
            // Family and type are asked for before the move, because mask is null afterwards. The
            // same order is needed for the scalar field below.
            auto mask = std::make_unique<SetApi::MaskWriter>(spec.width, spec.height, spec.framesPerImage);
            family = mask->GetCorrespondingReaderType();
            type = mask->GetCorrespondingReaderName();
            writer = std::move(mask);
        }
        else if (spec.scalarField)
        {
            // The scalar-field writer needs the name and the scale at construction, and both go
            // into the manifest entry later so that a checker can compare them.
            auto field = std::make_unique<SetApi::ScalarFieldWriter>(spec.width, spec.height, spec.framesPerImage,
                                                                     spec.kind, QString::fromLatin1(spec.name), scale,
                                                                     QString::fromLatin1(spec.codec));
            family = field->GetCorrespondingReaderType();
            type = field->GetCorrespondingReaderName();
            writer = std::move(field);
        }
        else
        {
            writer = std::make_unique<ImageWriter>(spec.width, spec.height, spec.framesPerImage, spec.kind,
                                                   QString::fromLatin1(spec.codec));
            family = writer->GetCorrespondingReaderType();
            type = writer->GetCorrespondingReaderName();
        }
        QString decoderId;
        if (spec.decoder)
        {
            // create returns a wrapper around a pointer to the decoder, hence the double
            // dereference. The manifest takes the id from the decoder object itself; for streams
            // without a decoder it stays an empty string.
            auto decoder = DataObjects::FrameDecoder::frameDecoders().create(QStringLiteral("raw-16-bit"));
            writer->setDecoderConfig(DataObjects::FrameDecoder::DecoderConfiguration(**decoder));
            decoderId = (*decoder)->id();
        }
        // A split of 0 means that the setter isn't called at all, so the writer keeps its own
        // value. The manifest still records the 0.
        if (spec.split != 0)
            writer->SetSplitFileSize(spec.split);
        writer->SetFlushIndex(3);
        // Decoder, split size and flush index are all set before Open; frames follow in stream
        // order, and Close ends the stream before its manifest entry is built.
        writer->Open(prefix);
        QJsonArray frames;
        for (unsigned int frame = 0; frame < spec.frames; ++frame)
        {
            std::vector<std::uint8_t> block = frameBlock(spec, frame);
            // The writer and the manifest get the same block, so the manifest holds the pixels as
            // they were before any codec. The block stays alive until the end of the iteration.
            writer->AppendFrame(RTE::UnmanagedMemory(block.data(), static_cast<unsigned long>(block.size())));
            frames.append(hex(block.data(), block.size()));
        }
        writer->Close();
        // QJsonValue has no constructors for unsigned types, hence the casts; split goes through
        // double, which is exact up to 2^53. The kind is the plain number of the enum, and the
        // codec is the name that the writer reports, not the one in the table.
        QJsonObject entry{{"prefix", prefix},
                          {"family", family},
                          {"type", type},
                          {"kind", static_cast<int>(spec.kind)},
                          {"codec", writer->compressorName()},
                          {"width", static_cast<int>(spec.width)},
                          {"height", static_cast<int>(spec.height)},
                          {"framesPerImage", static_cast<int>(spec.framesPerImage)},
                          {"split", static_cast<double>(spec.split)},
                          {"decoder", decoderId},
                          {"frames", frames}};
        if (spec.scalarField)
        {
            entry.insert("scalarName", QString::fromLatin1(spec.name));
            entry.insert("scale", QJsonObject{{"factor", scale.getFactor()},
                                              {"offset", scale.getOffset()},
                                              {"unit", scale.getUnit()},
                                              {"description", scale.getDescription()}});
        }
        streams.append(entry);
    }
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return 1;
    manifest.write(QJsonDocument(QJsonObject{{"streams", streams}}).toJson());
    return 0;
}

// Collects everything in one object and prints it at the very end. If Open or a load throws an RTE
// exception, nothing has been printed yet, and main can print the error as the single line for
// this stream.
int read(const QString& prefix, const std::string& family, const std::string& type)
{
    auto reader = SetApi::createRecordingReader<SetApi::I_ImageFrameReader>(family, type);
    if (!reader)
    {
        // A missing plug-in is reported as a result line like any other error, so the caller still
        // finds one line per stream.
        std::printf("%s\n",
                    QJsonDocument(QJsonObject{{"error", "no reader"}}).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    reader->Open(prefix);
    QJsonObject out{{"validVersion", reader->IsValidVersion()},
                    {"imageCount", static_cast<int>(reader->GetImageCount())},
                    {"framesPerImage", static_cast<int>(reader->GetFramesPerImageCount())},
                    {"width", static_cast<int>(reader->GetFrameWidth())},
                    {"height", static_cast<int>(reader->GetFrameHeight())},
                    {"depth", static_cast<int>(reader->GetFrameDepth())},
                    {"word", reader->IsWordData()},
                    {"float", reader->IsFloatData()},
                    {"double", reader->IsDoubleData()},
                    {"bool", reader->IsBoolData()},
                    {"consistent", reader->IsDataConsistent()}};
    // Only readers that also implement the scalar-field interface add these two keys; for others
    // they are absent, not empty.
    if (auto* field = dynamic_cast<SetApi::I_ScalarFieldReader*>(reader.get()))
    {
        const Hn::LinearScale& scale = field->GetIntensityScale();
        out.insert("scalarName", field->GetNameOfScalarField());
        out.insert("scale", QJsonObject{{"factor", scale.getFactor()},
                                        {"offset", scale.getOffset()},
                                        {"unit", scale.getUnit()},
                                        {"description", scale.getDescription()}});
    }
    const std::size_t pixels = std::size_t(reader->GetFrameWidth()) * reader->GetFrameHeight();
    // The tests for double, float and bool come in the same order here and in load, with 16-bit
    // words as the remaining case. Both must agree, or the loaded pixels wouldn't fit the buffer
    // or its hexadecimal text.
    const std::size_t bytesPerPixel = reader->IsDoubleData()  ? 8
                                      : reader->IsFloatData() ? 4
                                      : reader->IsBoolData()  ? 1
                                                              : 2;
    // The buffer holds a single plane and is reused for every load. The extra byte keeps it from
    // being empty, so data() points to real storage even for a frame without pixels; it never
    // appears in the output.
    std::vector<std::uint8_t> buffer(pixels * bytesPerPixel + 1);
    // A negative plane asks for the whole frame, any other value for that one plane. The pointer
    // type picks the overload of the reader, so each cast must match the pixel kind that the
    // reader reports.
    auto load = [&](unsigned int image, unsigned int frame, int plane) {
        void* memory = buffer.data();
        if (plane < 0)
        {
            if (reader->IsDoubleData())
                reader->LoadFrame(image, frame, static_cast<double*>(memory));
            else if (reader->IsFloatData())
                reader->LoadFrame(image, frame, static_cast<float*>(memory));
            else if (reader->IsBoolData())
                reader->LoadFrame(image, frame, static_cast<bool*>(memory));
            else
                reader->LoadFrame(image, frame, static_cast<unsigned short*>(memory));
        }
        else
        {
            // LoadPlane takes the plane before the frame: image, plane, frame. All three are
            // unsigned, so the compiler wouldn't notice a swap.
            const auto p = static_cast<unsigned int>(plane);
            if (reader->IsDoubleData())
                reader->LoadPlane(image, p, frame, static_cast<double*>(memory));
            else if (reader->IsFloatData())
                reader->LoadPlane(image, p, frame, static_cast<float*>(memory));
            else if (reader->IsBoolData())
                reader->LoadPlane(image, p, frame, static_cast<bool*>(memory));
            else
                reader->LoadPlane(image, p, frame, static_cast<unsigned short*>(memory));
        }
        return hex(buffer.data(), pixels * bytesPerPixel);
    };
    QJsonArray images;
    for (unsigned int image = 0; image < reader->GetImageCount(); ++image)
    {
        QJsonArray frames;
        for (unsigned int frame = 0; frame < reader->GetFramesPerImageCount(); ++frame)
        {
            // The depth decides the shape of the output: with depth 1 a frame is one string,
            // otherwise an array with one string per plane. Volume frames have to go plane by
            // plane because the buffer has room for width * height pixels only.
            if (reader->GetFrameDepth() == 1)
                frames.append(load(image, frame, -1));
            else
            {
                QJsonArray planes;
                for (unsigned int plane = 0; plane < reader->GetFrameDepth(); ++plane)
                    planes.append(load(image, frame, static_cast<int>(plane)));
                frames.append(planes);
            }
        }
        images.append(frames);
    }
    out.insert("images", images);
    // The compact form contains no line breaks, which keeps the output at one line per stream. The
    // temporary byte array lives until printf has returned.
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
// ---------------------------------------------------------------------------------
// AD trace streams
// ---------------------------------------------------------------------------------
QJsonObject scaleObject(const Hn::LinearScale& scale)
{
    // The keys are the same as those of the scale entries that write and read build themselves, so
    // one comparison serves image and trace streams.
    return QJsonObject{{"factor", scale.getFactor()},
                       {"offset", scale.getOffset()},
                       {"unit", scale.getUnit()},
                       {"description", scale.getDescription()}};
}

// Describes both traces first, then writes their data, then the snippets, and calls WriteMetaData
// last. The expected values are gathered alongside in JSON arrays, so a change to a written value
// has to be made in the manifest part as well.
int writeTraces(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/ADC0");
    SetApi::TraceWriter writer(prefix);
    const Hn::LinearScale time(0.001, 0.5, QStringLiteral("s"), QStringLiteral("Time"));
    const Hn::LinearScale volts(0.00015, -5, QStringLiteral("V"), QStringLiteral("Voltage"));
    const Hn::LinearScale distance(1e-05, 1e+13, QStringLiteral("mm"), QStringLiteral("Distance"));
    // A default-constructed scale for the values of the second trace; the manifest records
    // whatever factor, offset and texts it reports.
    const Hn::LinearScale none;

    std::vector<unsigned short> samples(300);
    QJsonArray sampleValues;
    for (unsigned int k = 0; k < samples.size(); ++k)
    {
        // The product wraps at 32 bits and its upper 16 bits are kept, which spreads the samples
        // over the whole word range: k = 0, 1, 2 give 0, 40503, 15470.
        samples[k] = static_cast<unsigned short>((k * 2654435761u) >> 16);
        sampleValues.append(static_cast<int>(samples[k]));
    }
    // The manifest expects "Position", the name passed to SetTraceMetaData, and not the name given
    // to this object.
    DataObjects::Trace position(QStringLiteral("ignored"));
    QJsonArray pairs;
    for (int k = 0; k < 40; ++k)
    {
        // For k = 5 this appends x = 1.25 and y = (25 % 17) * 1.5 - 3 = 9. All coordinates are
        // multiples of 1/4, which a double holds exactly. The next line repeats both expressions
        // and must stay equal to them.
        position.append(k * 0.25, ((k * k) % 17) * 1.5 - 3);
        pairs.append(QJsonArray{k * 0.25, ((k * k) % 17) * 1.5 - 3});
    }
    // The number links the description of a trace to its data in Write. Key 7 comes before key 3
    // in both pairs of calls and in the manifest, so the order isn't the numerical one.
    writer.SetTraceMetaData(7, QStringLiteral("Pressure channel 2"), time, volts);
    writer.SetTraceMetaData(3, QStringLiteral("Position"), distance, none);
    // The two overloads give the two kinds of trace: bare samples here, x-y pairs in the next
    // call. The manifest tells them apart by content 1 and 2.
    writer.Write(7, static_cast<unsigned long>(samples.size()), samples.data());
    writer.Write(3, position);
    // Each row holds an image number and the two numbers of its snippet. Besides a plain range
    // there is one with the second number below the first (150, 100), one reaching beyond the 300
    // samples (400) and one with equal numbers (10, 10). Images 3 and 4 get no snippet.
    const unsigned long snippets[][3] = {{0, 0, 99}, {1, 150, 100}, {2, 290, 400}, {5, 10, 10}};
    QJsonArray snippetList;
    for (const auto& snippet : snippets)
    {
        writer.DefineImageSnippet(static_cast<unsigned int>(snippet[0]), {snippet[1], snippet[2]});
        snippetList.append(QJsonArray{static_cast<double>(snippet[0]), static_cast<double>(snippet[1]),
                                      static_cast<double>(snippet[2])});
    }
    writer.WriteMetaData();

    // Samples are listed as the raw integers handed to the writer, without the voltage scale
    // applied, and the scales stand next to them.
    const QJsonArray traces{
        QJsonObject{{"key", 7},
                    {"name", QStringLiteral("Pressure channel 2")},
                    {"content", 1},
                    {"samples", sampleValues},
                    {"x", scaleObject(time)},
                    {"y", scaleObject(volts)}},
        QJsonObject{{"key", 3},
                    {"name", QStringLiteral("Position")},
                    {"content", 2},
                    {"pairs", pairs},
                    {"x", scaleObject(distance)},
                    {"y", scaleObject(none)}},
    };
    QFile manifest(folder + QStringLiteral("/traces.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return 1;
    // Family and type come from the writer, so that a checker can pass them straight on to
    // read-traces.
    manifest.write(QJsonDocument(QJsonObject{{"prefix", prefix},
                                             {"family", writer.GetCorrespondingReaderType()},
                                             {"type", writer.GetCorrespondingReaderName()},
                                             {"traces", traces},
                                             {"snippets", snippetList}})
                       .toJson());
    return 0;
}

// The number of images comes from the caller and not from the reader, so images without snippets
// can be asked for too: with 7, the stream of writeTraces is also queried for images 3, 4 and 6.
// As in read, output happens only at the end, so an exception leaves no partial line.
void readTraces(const QString& prefix, const std::string& family, const std::string& type, unsigned int images)
{
    auto reader = SetApi::createRecordingReader<SetApi::I_TraceReader>(family, type);
    if (!reader)
    {
        std::printf("%s\n",
                    QJsonDocument(QJsonObject{{"error", "no reader"}}).toJson(QJsonDocument::Compact).constData());
        return;
    }
    reader->Open(prefix);
    QJsonArray traces;
    for (unsigned int i = 0; i < reader->GetTraceCount(); ++i)
    {
        // Traces are fetched by position, from 0 to the count less one, not by the keys that the
        // writer used.
        const std::shared_ptr<DataObjects::Trace> trace = reader->GetTrace(i);
        QJsonArray points;
        for (const QPointF& point : trace->constData())
            points.append(QJsonArray{point.x(), point.y()});
        traces.append(QJsonObject{{"name", trace->name()},
                                  {"xUnit", trace->xScaleProperties().unit},
                                  {"xDescription", trace->xScaleProperties().description},
                                  {"yUnit", trace->yScaleProperties().unit},
                                  {"yDescription", trace->yScaleProperties().description},
                                  {"points", points}});
    }
    QJsonArray perImage;
    for (unsigned int image = 0; image < images; ++image)
    {
        // A new container for each image keeps the device data of one image out of the next. The
        // sink is built on the container, through which the snippets added by the reader become
        // visible to GetAllDevData.
        DataObjects::AttributesContainer attributes;
        DataObjects::DataObjectAttributeSink sink(attributes);
        reader->AddSnippetsToImage(image, sink);
        QJsonObject devices;
        for (const RTE::DeviceDataT<double>& entry : DataObjects::GetAllDevData(attributes))
        {
            QJsonArray values;
            for (double value : entry.getTraceData())
                values.append(value);
            // Devices are keyed by name, and insert replaces an existing key, so of several
            // entries with the same name the last one is kept. An image without device data gives
            // an empty object, which keeps the array index equal to the image number.
            devices.insert(entry.getName(),
                           QJsonObject{{"channel", static_cast<double>(entry.getChannel())}, {"values", values}});
        }
        perImage.append(devices);
    }
    std::printf("%s\n", QJsonDocument(QJsonObject{{"count", static_cast<int>(reader->GetTraceCount())},
                                                  {"traces", traces},
                                                  {"images", perImage}})
                            .toJson(QJsonDocument::Compact)
                            .constData());
}
} // namespace

// Exit codes: 0 when the command ran, 1 for wrong usage or a manifest that can't be opened, 2 for
// an RTE exception while writing. Failures of single streams in the two read commands show only in
// the output, and the exit code remains 0.
int main(int argc, char** argv)
{
    try
    {
        if (argc == 3 && std::strcmp(argv[1], "write") == 0)
            return write(QString::fromLocal8Bit(argv[2]));
        if (argc == 3 && std::strcmp(argv[1], "write-traces") == 0)
            return writeTraces(QString::fromLocal8Bit(argv[2]));
        // Streams come in groups of four arguments after the command: argc is 6 for one stream and
        // 10 for two. An incomplete group fails the test and ends at the usage text.
        if (argc >= 6 && (argc - 2) % 4 == 0 && std::strcmp(argv[1], "read-traces") == 0)
        {
            for (int i = 2; i < argc; i += 4)
            {
                // The inner try limits a failure to its own stream, so the loop goes on with the
                // next one and the output lines stay in the order of the arguments.
                try
                {
                    readTraces(QString::fromLocal8Bit(argv[i]), argv[i + 1], argv[i + 2],
                               static_cast<unsigned int>(std::strtoul(argv[i + 3], nullptr, 10)));
                }
                catch (const RTE::Exception& e)
                {
                    std::printf(
                        "%s\n",
                        QJsonDocument(QJsonObject{{"error", e.message()}}).toJson(QJsonDocument::Compact).constData());
                }
                // Flushing after each stream gets the finished lines out even if a later stream
                // ends the process.
                std::fflush(stdout);
            }
            return 0;
        }
        // Groups of three here, since read takes the image count from the reader: argc is 5 for
        // one stream and 8 for two.
        if (argc >= 5 && (argc - 2) % 3 == 0 && std::strcmp(argv[1], "read") == 0)
        {
            for (int i = 2; i < argc; i += 3)
            {
                try
                {
                    read(QString::fromLocal8Bit(argv[i]), argv[i + 1], argv[i + 2]);
                }
                catch (const RTE::Exception& e)
                {
                    std::printf(
                        "%s\n",
                        QJsonDocument(QJsonObject{{"error", e.message()}}).toJson(QJsonDocument::Compact).constData());
                }
                std::fflush(stdout);
            }
            return 0;
        }
    }
    catch (const RTE::Exception& e)
    {
        // Reached by the two write commands, whose exceptions aren't caught further in. The
        // message goes to stderr, as stdout is kept for result lines.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // Any unknown command or wrong number of arguments falls through to here.
    std::fprintf(stderr,
                 "usage: imstool write DIR | imstool read PREFIX FAMILY TYPE [...] | imstool write-traces DIR | "
                 "imstool read-traces PREFIX FAMILY TYPE IMAGES [...]\n");
    return 1;
}
