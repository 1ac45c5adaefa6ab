// The files of one recording, stream by stream: a 16-bit camera stream written twice
// (uncompressed and LZ4, both split into several frame-data files), a mask stream and a
// float scalar-field stream, the frame scales, the preferred units of the images and two
// AD traces with a snippet per image. Every stream is read back through the reader
// plug-in that its writer names (family and type, from the plug-in factory), except the
// preferred units, which have a reader of their own; one line per stream says whether it
// came back as written.
//
// Usage: recording_streams [folder]   (the files go to a temporary folder unless one is given)

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/TraceList.h"

#include "Core/Common/PreferredUnits.h"
#include "Core/Common/UnmanagedMemory.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace
{
constexpr unsigned int Width = 320;
constexpr unsigned int Height = 240;
constexpr unsigned int Images = 4;
constexpr unsigned int CameraFrames = 2; // frames per image of the camera streams
// 320 * 240 = 76800 pixels. The byte sizes given to the writers are this number times the size of
// one pixel.
constexpr unsigned int Pixels = Width * Height;

// Counts streams, not frames: each stream function calls verdict() once, after all of its checks.
int differences = 0;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

const char* verdict(bool same)
{
    if (!same)
        ++differences;
    return same ? "same" : "DIFFERENT";
}

//! A smooth camera frame with some noise, different for every frame.
std::vector<std::uint16_t> cameraFrame(unsigned int frame)
{
    std::vector<std::uint16_t> pixels(Pixels);
    // The noise depends only on the frame number, so the check can generate the expected frame
    // again instead of keeping it. The arithmetic is unsigned and wraps around by definition.
    std::uint32_t state = 12345u + frame * 2654435761u;
    for (unsigned int i = 0; i < Pixels; ++i)
    {
        state = state * 1103515245u + 12345u;
        const unsigned int x = i % Width;
        const unsigned int y = i / Width;
        // The pattern stays below 4096 and the noise adds at most 15, so the largest value is 4110
        // and fits 16 bits. Pixel (10, 2) of frame 0 is 130 + 14 = 144 plus noise. The noise comes
        // from the upper half of the state because the low bits of such a generator repeat
        // quickly.
        pixels[i] = static_cast<std::uint16_t>((x * 13 + y * 7 + frame * 301) % 4096 + ((state >> 16) & 0x0F));
    }
    return pixels;
}

unsigned int frameDataFiles(const QString& prefix)
{
    // File numbers start at 1, and counting stops at the first number that has no file.
    unsigned int count = 0;
    while (QFileInfo::exists(SetApi::ImageWriter::GetFilenameForFrameData(prefix, count + 1)))
        ++count;
    return count;
}

template <typename Interface, typename Writer>
std::unique_ptr<Interface> readerFor(const Writer& writer)
{
    // The writer names its own reader, so the callers only choose the interface, which cannot be
    // deduced and must be given explicitly. They test the result for null; without a reader their
    // result stays false and the stream counts as different.
    return SetApi::createRecordingReader<Interface>(writer.GetCorrespondingReaderType().toStdString(),
                                                    writer.GetCorrespondingReaderName().toStdString());
}

void camera(const QString& folder, const QString& name, const QString& codec)
{
    const QString prefix = folder + QStringLiteral("/") + name;
    // One frame takes 76800 * 2 = 153600 bytes, so the split size set below is 460800 bytes, while
    // the eight frames together need 1228800.
    SetApi::ImageWriter writer(Width, Height, CameraFrames, SetApi::ImageWriter::e16Bit, codec);
    // About three frames per file: the stream is split into several frame-data files.
    writer.SetSplitFileSize(3ull * Pixels * 2);
    writer.Open(prefix);
    for (unsigned int frame = 0; frame < Images * CameraFrames; ++frame)
    {
        // A named vector, because UnmanagedMemory is given just a pointer and a byte count; the
        // pixels have to stay alive during AppendFrame().
        std::vector<std::uint16_t> pixels = cameraFrame(frame);
        writer.AppendFrame(RTE::UnmanagedMemory(pixels.data(), Pixels * 2));
    }
    // Closed before the reader opens the same prefix, so that the reader finds finished files.
    writer.Close();

    bool same = false;
    auto reader = readerFor<SetApi::I_ImageFrameReader>(writer);
    if (reader)
    {
        reader->Open(prefix);
        // The size checks come before any frame is loaded: LoadFrame() gets a bare pointer to a
        // buffer of Width * Height pixels, and the loops below do not run if the dimensions
        // differ.
        same = reader->GetImageCount() == Images && reader->GetFramesPerImageCount() == CameraFrames &&
               reader->GetFrameWidth() == Width && reader->GetFrameHeight() == Height && reader->IsDataConsistent();
        std::vector<std::uint16_t> pixels(Pixels);
        for (unsigned int image = 0; same && image < Images; ++image)
            for (unsigned int frame = 0; same && frame < CameraFrames; ++frame)
            {
                // Frames were appended as one flat sequence and are addressed here by image and
                // frame: image 3, frame 1 is the frame generated with number 3 * 2 + 1 = 7.
                reader->LoadFrame(image, frame, pixels.data());
                same = pixels == cameraFrame(image * CameraFrames + frame);
            }
    }
    out() << "  camera stream " << name << " (16 bit, " << (codec.isEmpty() ? QStringLiteral("uncompressed") : codec)
          << ", " << frameDataFiles(prefix) << " frame-data files): " << Images << " images of " << CameraFrames
          << " frames " << Width << " x " << Height << ", " << verdict(same) << '\n';
}

std::vector<std::uint8_t> maskFrame(unsigned int image)
{
    std::vector<std::uint8_t> mask(Pixels);
    for (unsigned int i = 0; i < Pixels; ++i)
    {
        // Converted to int before subtracting, since unsigned arithmetic would wrap around for
        // pixels left of or above the centre.
        const int dx = static_cast<int>(i % Width) - 160;
        const int dy = static_cast<int>(i / Width) - 120;
        // A disc around (160, 120) whose radius grows from 60 to 90, so every image has a
        // different mask. The border is excluded: in image 0 a pixel 59 to the right gives 3481 <
        // 3600 and is set, one 60 to the right gives 3600 and is not.
        mask[i] = dx * dx + dy * dy < static_cast<int>((60 + 10 * image) * (60 + 10 * image)) ? 1 : 0;
    }
    return mask;
}

void mask(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/Mask");
    SetApi::MaskWriter writer(Width, Height, 1);
    writer.Open(prefix);
    for (unsigned int image = 0; image < Images; ++image)
    {
        std::vector<std::uint8_t> bytes = maskFrame(image);
        // Masks are handed over as one byte per pixel, so the pixel count is also the byte count.
        writer.AppendFrame(RTE::UnmanagedMemory(bytes.data(), Pixels));
    }
    writer.Close();

    bool same = false;
    auto reader = readerFor<SetApi::I_ImageFrameReader>(writer);
    if (reader)
    {
        reader->Open(prefix);
        same = reader->GetImageCount() == Images && reader->IsBoolData();
        // A plain bool array, because std::vector<bool> packs its elements and has no bool pointer
        // to give to LoadFrame().
        auto values = std::make_unique<bool[]>(Pixels);
        for (unsigned int image = 0; same && image < Images; ++image)
        {
            reader->LoadFrame(image, 0, values.get());
            const std::vector<std::uint8_t> expected = maskFrame(image);
            for (unsigned int i = 0; same && i < Pixels; ++i)
                same = values[i] == (expected[i] != 0);
        }
    }
    out() << "  mask stream: " << Images << " masks " << Width << " x " << Height << ", " << verdict(same) << '\n';
}

std::vector<float> vorticity(unsigned int image)
{
    std::vector<float> values(Pixels);
    // Computed in float throughout, so a second call gives the same numbers and the check can
    // compare without a tolerance. Pixel (100, 50) of image 1 is about 1 - 1 + 0.5 = 0.5.
    for (unsigned int i = 0; i < Pixels; ++i)
        values[i] = static_cast<float>(i % Width) * 0.01f - static_cast<float>(i / Width) * 0.02f + image * 0.5f;
    return values;
}

void scalarField(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/Scalar");
    // The scale travels beside the data: the floats are appended as computed, and the scale is
    // compared on its own after reading.
    const Hn::LinearScale scale(0.001, -1, QStringLiteral("1/s"), QStringLiteral("Vorticity"));
    SetApi::ScalarFieldWriter writer(Width, Height, 1, SetApi::ImageWriter::eFloat, QStringLiteral("Vorticity"), scale);
    writer.Open(prefix);
    for (unsigned int image = 0; image < Images; ++image)
    {
        std::vector<float> values = vorticity(image);
        writer.AppendFrame(RTE::UnmanagedMemory(values.data(), Pixels * 4));
    }
    writer.Close();

    bool same = false;
    auto reader = readerFor<SetApi::I_ScalarFieldReader>(writer);
    if (reader)
    {
        reader->Open(prefix);
        const Hn::LinearScale& back = reader->GetIntensityScale();
        // Name, factor, offset and unit must all survive exactly. IsFloatData() is tested before
        // loading because the target buffer below holds floats.
        same = reader->GetImageCount() == Images && reader->IsFloatData() &&
               reader->GetNameOfScalarField() == QStringLiteral("Vorticity") && back.getFactor() == scale.getFactor() &&
               back.getOffset() == scale.getOffset() && back.getUnit() == scale.getUnit();
        std::vector<float> values(Pixels);
        for (unsigned int image = 0; same && image < Images; ++image)
        {
            reader->LoadFrame(image, 0, values.data());
            same = values == vorticity(image);
        }
    }
    out() << "  scalar-field stream \"Vorticity\" (float, " << scale.getUnit() << "): " << Images << " fields, "
          << verdict(same) << '\n';
}

bool sameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    // Includes the description, unlike the scale check of the scalar field, which leaves it out.
    return a.getFactor() == b.getFactor() && a.getOffset() == b.getOffset() && a.getUnit() == b.getUnit() &&
           a.getDescription() == b.getDescription();
}

void scales(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/Scales");
    const Hn::LinearScale x(0.0125, -2, QStringLiteral("mm"), QStringLiteral("X"));
    // The negative factor makes Y fall with the row number: row 0 is at 1.5 mm and row 120 at 0.
    const Hn::LinearScale y(-0.0125, 1.5, QStringLiteral("mm"), QStringLiteral("Y"));
    const Hn::LinearScale i(1, 0, QStringLiteral("counts"), QStringLiteral("Intensity"));
    // Twice the factor and twice the offset of the first X scale, so column 160 stays at 0 mm in
    // both while the other columns move. Mixing up the two ranges would therefore be noticed.
    const Hn::LinearScale later(0.025, -4, QStringLiteral("mm"), QStringLiteral("X"));
    SetApi::C_ScaleWriter writer(prefix);
    // Both ends of a range are included: images 0 and 1 here, 2 and 3 in the next call, leaving no
    // image without scales.
    writer.WriteScalesForRangeOfImages(x, y, i, 0, 1);
    writer.WriteScalesForRangeOfImages(later, y, i, 2, Images - 1);
    writer.Close();

    bool same = false;
    auto reader = readerFor<SetApi::I_ScaleReader>(writer);
    if (reader)
    {
        reader->Open(prefix);
        same = true;
        for (unsigned int image = 0; same && image < Images; ++image)
        {
            // Declared inside the loop, so a scale that is not filled in cannot pass with the
            // values of the previous image.
            Hn::LinearScale bx, by, bz, bi;
            // The reader's order is x, y, z, intensity, while the writer takes no z scale; the
            // check expects z to come back uniform.
            reader->ReadScales(image, bx, by, bz, bi);
            same = sameScale(bx, image < 2 ? x : later) && sameScale(by, y) && sameScale(bi, i) && bz.isUniform();
        }
    }
    out() << "  frame scales: images 0-1 and 2-" << Images - 1 << ", " << verdict(same) << '\n';
}

void units(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/Units");
    RTE::PreferredUnits lengths(QStringLiteral("mm"), QStringLiteral("mm"));
    // The factors lead to the base unit mm: 1 m is 1000 mm, and 1 um in the next line is 0.001 mm.
    lengths.AppendTargetUnit(RTE::Unit(QStringLiteral("m"), QStringLiteral("m"), 1000, 0, 1));
    lengths.AppendTargetUnit(RTE::Unit(QStringLiteral("um"), QStringLiteral("um"), 0.001, 0, 2));
    lengths.SetFilter({QStringLiteral("m")});
    lengths.setPreferredUnitId(QStringLiteral("m"));
    {
        // The inner block ends the writer's life before the reader opens the same prefix.
        SetApi::PreferredUnitsWriter writer(prefix);
        writer.open();
        writer.append(lengths);
        // Takes up index 1 without units, so the next entry gets index 2. Entries are read by
        // index and must stay in step with the images.
        writer.appendEmpty();
        writer.append(lengths);
        writer.close();
    }
    SetApi::PreferredUnitsReader reader(prefix);
    reader.open();
    bool same = true;
    for (unsigned int index : {0u, 2u})
    {
        const RTE::PreferredUnits& back = reader.read(index);
        same = same && back.getPreferredUnitId() == QStringLiteral("m") && back.GetTargetUnits(true).size() == 2 &&
               back.GetFilter() == lengths.GetFilter() && back.GetBaseUnit().id == QStringLiteral("mm");
    }
    // Reading the empty entry has to throw. The exception is caught here so that it does not end
    // the program; if read(1) returns normally, gap stays false and the stream counts as
    // different.
    bool gap = false;
    try
    {
        reader.read(1);
    }
    catch (const std::exception&)
    {
        gap = true;
    }
    out() << "  preferred units: entries 0 and 2 (none for 1), " << verdict(same && gap) << '\n';
}

void traces(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/ADC0");
    // 10000 samples at 1e-05 s span 0.1 s and divide evenly into four snippets of 2500.
    const unsigned long samples = 10000;
    const Hn::LinearScale time(1e-05, 0, QStringLiteral("s"), QStringLiteral("Time"));
    // The factor is 10 / 65536, so the 16-bit range covers -5 V up to just below 5 V, and raw
    // 32768 is 0 V.
    const Hn::LinearScale volts(0.000152587890625, -5, QStringLiteral("V"), QStringLiteral("Voltage"));
    std::vector<unsigned short> raw(samples);
    // A square wave that switches every 250 samples between 12768 and 52768, about -3.05 V and
    // 3.05 V, with a small ramp of 0 to 96 on top. The maximum, 52864, fits 16 bits.
    for (unsigned long k = 0; k < samples; ++k)
        raw[k] = static_cast<unsigned short>(32768 + 20000 * ((k / 250) % 2 ? 1 : -1) + k % 97);
    DataObjects::Trace position(QStringLiteral("Position"));
    // 2500 pairs at four times the sample spacing cover the same 0.1 s. The values climb from 0 to
    // 99.75 and start again every 400 pairs.
    for (unsigned long k = 0; k < samples / 4; ++k)
        position.append(k * 4e-05, 0.25 * static_cast<double>(k % 400));

    SetApi::TraceWriter writer(prefix);
    writer.SetTraceMetaData(1, QStringLiteral("Pressure channel 1"), time, volts);
    writer.SetTraceMetaData(2, QStringLiteral("Position"), time,
                            Hn::LinearScale(1, 0, QStringLiteral("mm"), QString()));
    // Raw counts are written without applying the scale, which was given with the meta data; the
    // second trace is written as pairs of time and value instead.
    writer.Write(1, samples, raw.data());
    writer.Write(2, position);
    // Both snippet ends are included: image 3 gets samples 7500 to 9999, the last one of the
    // trace.
    for (unsigned int image = 0; image < Images; ++image)
        writer.DefineImageSnippet(image, {image * 2500ul, image * 2500ul + 2499});
    // Called last, after the names, scales, traces and snippets have been handed to the writer.
    writer.WriteMetaData();

    bool same = false;
    auto reader = readerFor<SetApi::I_TraceReader>(writer);
    if (reader)
    {
        reader->Open(prefix);
        // The traces were written as numbers 1 and 2 but are read by position, starting at 0.
        const auto pressure = reader->GetTrace(0);
        const auto back = reader->GetTrace(1);
        // The pointers are tested before they are used, and the size before the loop below indexes
        // the samples.
        same = reader->GetTraceCount() == 2 && pressure && back && pressure->size() == samples &&
               back->constData() == position.constData();
        // QPointF's == allows a tiny tolerance, so this is not a bit-by-bit comparison of the
        // scaled values.
        for (unsigned long k = 0; same && k < samples; ++k)
            same = pressure->at(k) == QPointF(time.getScaled(k), volts.getScaled(raw[k]));
        // Each image carries its snippet of both traces as device data.
        for (unsigned int image = 0; same && image < Images; ++image)
        {
            // A new container per image; a shared one would collect the snippets of earlier images
            // and break the count of 2 below.
            DataObjects::AttributesContainer attributes;
            DataObjects::DataObjectAttributeSink sink(attributes);
            reader->AddSnippetsToImage(image, sink);
            const RTE::DeviceDataT<double> snippet =
                DataObjects::GetDeviceDataByName(attributes, QStringLiteral("Pressure channel 1"));
            // The length is checked before the samples are indexed. Two entries are expected
            // because both traces add a snippet, though only the pressure values are compared.
            same =
                DataObjects::GetNumberOfDevData(attributes) == 2 && snippet.size() == 2500 && snippet.getChannel() == 0;
            // The expected value goes through float before it is compared. With this scale that
            // loses nothing, as the results are multiples of 1/32768 small enough for a float;
            // another factor could round. For image 1 the first sample is raw[2500] = 12843, about
            // -3.04 V.
            for (unsigned int k = 0; same && k < 2500; ++k)
                same = snippet.getTraceData()[k] ==
                       static_cast<double>(static_cast<float>(volts.getScaled(raw[image * 2500 + k])));
        }
    }
    out() << "  AD traces: \"Pressure channel 1\" (" << samples << " raw samples) and \"Position\" (" << position.size()
          << " pairs), a snippet per image, " << verdict(same) << '\n';
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    try
    {
        out() << "Recording streams in " << folder << '\n';
        camera(folder, QStringLiteral("Camera"), QString());
        // A different name from the first camera stream, so both sets of files can lie in one
        // folder.
        camera(folder, QStringLiteral("CameraLZ4"), QStringLiteral("LZ4"));
        mask(folder);
        scalarField(folder);
        scales(folder);
        units(folder);
        traces(folder);
        out() << "Every stream read back equals what was written: " << (differences == 0 ? "yes" : "no") << '\n';
        out().flush();
        // An exception skips the remaining streams and gives 1 too, so 0 means that all the
        // streams ran and matched.
        return differences == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        out().flush();
        std::fprintf(stderr, "recording_streams: %s\n", e.what());
        return 1;
    }
}
