// Test tool for the independent check of the IM7/VC7 reader and writer (im7check.py).
//
//   im7tool write DIR   writes a set of IM7/VC7 files with ExportBuffer and DIR/manifest.json,
//                       which describes, for every file, the buffer it was written from
//   im7tool store DIR   writes data objects with the set layer's writer (StoreBufferLibFile)
//                       and DIR/manifest.json alike, each entry with "writer" set to
//                       "StoreBufferLibFile" and the buffer that the object converts into
//   im7tool read FILE   imports the file with ImportBuffer and prints the same description
//   im7tool load FILE   loads the file with the set layer's reader (LoadBufferLibFile) into an
//                       image, RGB or vector buffer, turns that into a buffer again and prints
//                       its description as read does (frames whose masks are all valid show
//                       none, as a file without mask blocks reads)
//   im7tool legacy DIR  writes legacy IMX, IMG and VEC files and DIR/manifest.json alike
//   im7tool bitmap FILE reads a Windows bitmap and prints {"modes": [...]}, the description
//                       of the buffer that each colour mode 0 to 3 gives
//   im7tool overlay DIR writes DIR/overlay.im7 with "Overlay" records on buffer and frame
//                       attributes and DIR/manifest.json with the records' arguments
//   im7tool frames DIR  stores the reference images of the four frame corrections as their
//                       side files and writes DIR/manifest.json alike, each entry with the
//                       buffer that the reference image converts into; the pixels follow
//                       the formulas named in the entry, so that the check can recompute them
//
// The description lists every frame with its sizes, scales, attributes, mask and the values
// of every component (z, y, x order), and the buffer's attributes (texts, planes, volumes).

#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"
#include "Buffer2File.IM7/BufferImportExport.h"

#include "../SampleBuffers.h"
#include "OverlayFiles.h"
#include "support/BufferDescription.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/DataObjectToBuffer.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/DataObjects/ScmosDarkImageSubtraction.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Utils/LinearScale.h"

#include <QFile>
#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace BufferApi;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;
using TestSupport::describeBuffer;
using TestSupport::quoted;

// ------------------------------------------------------------------------------------------
// The buffers that are written

using namespace SampleBuffers;

//! The sample attributes, with an array of frame 2.
void addAttributes(I_Buffer* buffer)
{
    SampleBuffers::addAttributes(buffer, QString::fromUtf8("Kommentar \xC3\x9F"));
    if (buffer->GetFrameCount() > 2)
        fillPlane(buffer->GetFrame(2)->CreateAttributePlane("Spots", 2, 3, DT_FLOAT)->GetPlane(), 0.5, -0.75);
}

//! Frame-bound typed scalars (float with per-frame scales and a unit beyond Latin-1, int)
//! and, unless planesOnly, a global one.
void addTypedScalars(I_Buffer* buffer, bool planesOnly)
{
    C_TypedScalarFrame speed = CreateTypedScalarFrameBound(buffer, "Speed", DT_FLOAT);
    C_TypedScalarFrame count = CreateTypedScalarFrameBound(buffer, "Count", DT_INT32);
    speed.SetLinearScale(0.5, 1.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("speed"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const int s = frame->GetComponentIndex("TS:Speed");
        const int c = frame->GetComponentIndex("TS:Count");
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            fillPlane(frame->GetComponentPlane(s, z), f * 10.0 + z - 0.25, 0.5);
            fillPlane(frame->GetComponentPlane(c, z), -5.0 * f - z, 3.0);
        }
        if (f == 1)
            frame->SetComponentScale(
                s, Hn::LinearScale(2.0, 0.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("fast")));
    }
    if (planesOnly)
        return;
    C_TypedScalarGlobal calib = CreateTypedScalarGlobal(buffer, "Calib", DT_INT32, 3, 2, 1, 2);
    fillPlane(calib.GetPlaneWithVolumeData(), 100, -7);
    calib.SetScale(C_TypedScalarGlobal::ScaleX, Hn::LinearScale(0.25, 1.0, QStringLiteral("px"), QStringLiteral("x")));
    calib.SetScale(C_TypedScalarGlobal::ScaleI, Hn::LinearScale(3.0, -1.0, QStringLiteral("K"), QStringLiteral("T")));
}

//! Vector frames whose 3-component kinds have another y grid than x and z grid.
BufferPtr makeVectors(bool threeComponents, int choices, bool peakRatio, unsigned int frames)
{
    return SampleBuffers::makeVectors(threeComponents, choices, peakRatio, frames, threeComponents ? 4 : 8, false);
}

struct Entry
{
    std::string file;
    int packType;
    bool planeTable;
};

//! Ends the manifest's list of files and writes it as DIR/manifest.json: 0, or 2 when it
//! cannot be written.
int writeManifest(const QString& folder, std::string manifest)
{
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    manifest += "]}\n";
    file.write(manifest.data(), qint64(manifest.size()));
    return 0;
}

int writeFiles(const QString& folder)
{
    std::string manifest = "{\"files\":[";
    int written = 0;
    auto save = [&](const I_Buffer& buffer, const Entry& entry) {
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(entry.file);
        const std::string description = describeBuffer(buffer); // before the save: the writer may touch the buffer
        ExportBuffer(&buffer, path, {{"PackType", entry.packType}, {"PlaneTable", entry.planeTable}});
        manifest += std::string(written++ ? "," : "") + "{\"file\":" + quoted(entry.file) +
                    ",\"packType\":" + std::to_string(entry.packType) +
                    ",\"planeTable\":" + (entry.planeTable ? "true" : "false") + ",\"buffer\":" + description + "}";
    };

    // 16-bit images: 3 frames of 7 x 5 pixels and 2 slices, masks on frames 0 and 2.
    BufferPtr words = makeImages(DT_WORD, 7, 5, 2, 3, 1);
    setMask(words->GetFrame(0), 3);
    setMask(words->GetFrame(2), 4);
    addAttributes(words.get());
    for (const int pack : {0, 1, 2, 4, 16, 19, 20})
        for (const bool planeTable : {false, true})
            save(*words,
                 {"u16_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".im7", pack, planeTable});
    // A single 16-bit frame of an odd width without mask or extra attributes.
    BufferPtr single = makeImages(DT_WORD, 13, 4, 1, 1, 5);
    for (const int pack : {1, 3, 14})
        save(*single, {"u16_single_pack" + std::to_string(pack) + ".im7", pack, false});

    // Float images with typed scalars.
    BufferPtr floats = makeImages(DT_FLOAT, 6, 4, 2, 2, 2);
    addAttributes(floats.get());
    addTypedScalars(floats.get(), false);
    setMask(floats->GetFrame(1), 6);
    for (const int pack : {0, 2, 20})
        save(*floats, {"float_ts_pack" + std::to_string(pack) + ".im7", pack, false});
    BufferPtr floatPlanes = makeImages(DT_FLOAT, 6, 4, 2, 2, 8);
    addTypedScalars(floatPlanes.get(), true);
    for (const int pack : {0, 2})
        save(*floatPlanes, {"float_ts_pack" + std::to_string(pack) + "_planes.im7", pack, true});

    // Byte images.
    BufferPtr bytes = makeImages(DT_BYTE, 9, 3, 1, 2, 3);
    setMask(bytes->GetFrame(1), 5);
    for (const int pack : {0, 2})
        save(*bytes, {"u8_pack" + std::to_string(pack) + ".im7", pack, false});

    // Vector buffers: two components with one choice, three components with four
    // choices and peak ratio, two components with four choices.
    BufferPtr vectors2 = makeVectors(false, 1, false, 3);
    setMask(vectors2->GetFrame(1), 9);
    for (const int pack : {0, 2, 20})
        for (const bool planeTable : {false, true})
            save(*vectors2,
                 {"v2c1_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".vc7", pack, planeTable});
    BufferPtr vectors5 = makeVectors(true, 4, true, 2);
    for (const int pack : {0, 20})
        save(*vectors5, {"v3c4peak_pack" + std::to_string(pack) + ".vc7", pack, false});
    BufferPtr vectors1 = makeVectors(false, 4, false, 2);
    for (const bool planeTable : {false, true})
        save(*vectors1, {std::string("v2c4_pack2") + (planeTable ? "_planes" : "") + ".vc7", 2, planeTable});

    return writeManifest(folder, manifest);
}

//! Adds unsigned char "Flag" and unsigned int "Bits" fields (types that only data objects
//! carry) to every plane of the image buffer.
void addNarrowFields(DataObjects::ImageBufferVariant& images)
{
    for (unsigned int f = 0; f < images.getFrameCount(); ++f)
        for (unsigned int z = 0; z < images.getFrame(f).GetDepth(); ++z)
        {
            DataObjects::ScalarFields& fields = images.getFrame(f).getPlane(z).GetScalarFields();
            auto flags = fields.AddT<unsigned char>(QStringLiteral("Flag"));
            auto bits = fields.AddT<unsigned int>(QStringLiteral("Bits"));
            for (unsigned int y = 0, i = 0; y < flags->GetHeight(); ++y)
                for (unsigned int x = 0; x < flags->GetWidth(); ++x, ++i)
                {
                    flags->SetPixel(x, y, static_cast<unsigned char>(3 * f + z + i));
                    bits->SetPixel(x, y, 100000u * f + 7u * i + z);
                }
        }
}

int storeFiles(const QString& folder)
{
    std::string manifest = "{\"files\":[";
    int written = 0;
    auto save = [&](const DataObjects::Variant& object, const Entry& entry) {
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(entry.file);
        const BufferPtr buffer = DataObjects::createBufferFromVariant(object);
        if (!buffer)
            throw std::runtime_error("no buffer form of " + object.getTypeIdentifier().toStdString());
        SetApi::StoreBufferLibFile writer(path);
        writer.setPackType(static_cast<BufferPackType_t>(entry.packType));
        writer.setPlaneWiseStorage(entry.planeTable);
        if (!writer.store(object))
            throw std::runtime_error(entry.file + ": " + writer.error().message.toStdString());
        manifest += std::string(written++ ? "," : "") + "{\"file\":" + quoted(entry.file) +
                    ",\"writer\":\"StoreBufferLibFile\",\"packType\":" + std::to_string(entry.packType) +
                    ",\"planeTable\":" + (entry.planeTable ? "true" : "false") +
                    ",\"buffer\":" + describeBuffer(*buffer) + "}";
    };

    // 16-bit images: 3 frames of 7 x 5 pixels and 2 slices, masks on frames 0 and 2.
    BufferPtr words = makeImages(DT_WORD, 7, 5, 2, 3, 1);
    setMask(words->GetFrame(0), 3);
    setMask(words->GetFrame(2), 4);
    addAttributes(words.get());
    const auto wordImages = DataObjects::GetImageBuffer(std::as_const(*words));
    for (const int pack : {0, 1, 2, 4, 16, 19, 20})
        for (const bool planeTable : {false, true})
            save(*wordImages,
                 {"u16_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".im7", pack, planeTable});

    // Float images with frame-bound typed scalars, and in single blocks fields of unsigned
    // char and unsigned int (which plane records do not take).
    BufferPtr floats = makeImages(DT_FLOAT, 6, 4, 2, 2, 2);
    addAttributes(floats.get());
    addTypedScalars(floats.get(), true);
    setMask(floats->GetFrame(1), 6);
    const std::unique_ptr<DataObjects::ImageBufferVariant> floatPlanes =
        DataObjects::GetImageBuffer(std::as_const(*floats))->CreateCopy();
    const std::unique_ptr<DataObjects::ImageBufferVariant> floatImages = floatPlanes->CreateCopy();
    addNarrowFields(*floatImages);
    for (const int pack : {0, 2, 19, 20})
        for (const bool planeTable : {false, true})
            save(planeTable ? *floatPlanes : *floatImages,
                 {"float_ts_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".im7", pack, planeTable});

    // Byte and int images.
    BufferPtr bytes = makeImages(DT_BYTE, 9, 3, 1, 2, 3);
    setMask(bytes->GetFrame(1), 5);
    for (const int pack : {0, 2})
        save(*DataObjects::GetImageBuffer(std::as_const(*bytes)),
             {"u8_pack" + std::to_string(pack) + ".im7", pack, false});
    BufferPtr ints = makeImages(DT_INT32, 5, 3, 1, 2, 4);
    for (const int pack : {0, 2})
        save(*DataObjects::GetImageBuffer(std::as_const(*ints)),
             {"int_pack" + std::to_string(pack) + ".im7", pack, false});
    // RGB images; the conversion to a buffer gives every frame "CameraMaxIntensity" 255,
    // which the object holds as well.
    BufferPtr colours = makeImages(DT_RGB, 4, 3, 1, 2, 5);
    addAttributes(colours.get());
    DataObjects::RGBImageBuffer rgb = DataObjects::createRGBImageBufferFromBuffer(*colours);
    for (unsigned int f = 0; f < rgb.getFrameCount(); ++f)
        rgb.getFrame(f).GetAttributes().setAttribute(
            {"CameraMaxIntensity", DataObjects::AttributeValue(QStringLiteral("255"))});
    for (const int pack : {0, 2})
        save(rgb, {"rgb_pack" + std::to_string(pack) + ".im7", pack, false});

    // Vector buffers: two components with one choice, three components with one choice
    // (another y grid), two and three components with four choices.
    BufferPtr vectors2 = makeVectors(false, 1, false, 3);
    setMask(vectors2->GetFrame(1), 9);
    for (const int pack : {0, 2, 20})
        for (const bool planeTable : {false, true})
            save(DataObjects::GetVectorBufferFromBuffer(std::as_const(*vectors2)),
                 {"v2c1_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".vc7", pack, planeTable});
    BufferPtr vectors4 = makeVectors(true, 1, false, 2);
    save(DataObjects::GetVectorBufferFromBuffer(std::as_const(*vectors4)), {"v3c1_pack0.vc7", 0, false});
    BufferPtr vectors1 = makeVectors(false, 4, false, 2);
    for (const bool planeTable : {false, true})
        save(DataObjects::GetVectorBufferFromBuffer(std::as_const(*vectors1)),
             {std::string("v2c4_pack2") + (planeTable ? "_planes" : "") + ".vc7", 2, planeTable});
    BufferPtr vectors6 = makeVectors(true, 4, false, 2);
    for (const int pack : {0, 20})
        for (const bool planeTable : {false, true})
            save(DataObjects::GetVectorBufferFromBuffer(std::as_const(*vectors6)),
                 {"v3c4_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") + ".vc7", pack, planeTable});

    return writeManifest(folder, manifest);
}

int writeLegacyFiles(const QString& folder)
{
    std::string manifest = "{\"files\":[";
    int written = 0;
    auto save = [&](const I_Buffer& buffer, const std::string& file, bool img) {
        const std::string description = describeBuffer(buffer);
        ExportBuffer(&buffer, folder + QLatin1Char('/') + QString::fromStdString(file), {{"IMG", img}});
        manifest += std::string(written++ ? "," : "") + "{\"file\":" + quoted(file) +
                    ",\"img\":" + (img ? "true" : "false") + ",\"buffer\":" + description + "}";
    };
    BufferPtr words = makeImages(DT_WORD, 7, 5, 2, 3, 1);
    C_BufferAttributes attributes(words.get());
    attributes.SetString("_Comment", QString::fromUtf8("Str\xC3\xB6mung, run 7"));
    attributes.SetString("_Date", QStringLiteral("02.01.24"));
    attributes.SetString("_Time", QStringLiteral("12:34:56"));
    words->GetFrame(0)->SetScaleX(Hn::LinearScale(0.5, -3.0, QStringLiteral("mm"), QStringLiteral("position x")));
    save(*words, "u16.imx", false);
    save(*words, "u16.img", true);
    save(*makeImages(DT_WORD, 30001, 2, 1, 2, 2), "u16_wide.imx", false);
    save(*makeImages(DT_BYTE, 9, 3, 1, 2, 3), "u8.img", false);
    save(*makeImages(DT_FLOAT, 6, 4, 2, 2, 2), "float.imx", false);
    save(*makeImages(DT_INT32, 5, 3, 1, 2, 4), "int.imx", false);
    save(*makeImages(DT_RGB, 4, 3, 1, 2, 5), "rgb.imx", false);
    save(*makeVectors(false, 1, false, 3), "v2c1.vec", false);
    save(*SampleBuffers::makeVectors(true, 4, true, 2, 8, false), "v3c4peak.vec", false);
    save(*makeVectors(false, 4, false, 2), "v2c4.vec", false);

    return writeManifest(folder, manifest);
}

int readBitmap(const QString& path)
{
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (file == nullptr)
        return 2;
    tagBITMAPINFOHEADER* bitmap = nullptr;
    try
    {
        bitmap = B2FIOHelpers::ReadBMPtoMem(file);
    }
    catch (...)
    {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    std::unique_ptr<tagBITMAPINFOHEADER, void (*)(void*)> block(bitmap, std::free);
    std::string out = "{\"modes\":[";
    for (int mode = 0; mode < 4; ++mode)
    {
        const BufferPtr buffer(
            B2FIOHelpers::CreateBufferFromBitmap(block.get(), static_cast<B2FIOHelpers::RgbColorMode_t>(mode)));
        out += (mode ? "," : "") + describeBuffer(*buffer);
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int readFile(const QString& path)
{
    const BufferPtr buffer(ImportBuffer(path, {{"ConvertByteToWord", false}}));
    const std::string description = describeBuffer(*buffer) + "\n";
    std::fwrite(description.data(), 1, description.size(), stdout);
    return 0;
}

//! The data object turned into a buffer by the conversions of the data-object model.
BufferPtr bufferOf(const DataObjects::Variant& object)
{
    if (const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        return DataObjects::CreateBufferFromImageBuffer(*images, true);
    if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        return DataObjects::createRGB32BufferFromRGBImageBuffer(*rgb);
    if (const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(&object))
        return DataObjects::CreateBufferFromVectorBuffer(*vectors, true);
    throw std::runtime_error("the reader gave an object of type " + object.getTypeIdentifier().toStdString());
}

int loadFile(const QString& path)
{
    SetApi::LoadBufferLibFile reader(path, false, false);
    if (!reader.isValid())
        throw std::runtime_error("refused: " + reader.error().toStdString());
    const std::unique_ptr<DataObjects::Variant> object = reader.load({});
    if (!object)
        throw std::runtime_error("the reader gave nothing");
    const BufferPtr buffer = bufferOf(*object);
    // Data objects always have masks; a mask without an invalid element is none.
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        if (!frame->HasMask())
            continue;
        bool anyInvalid = false;
        for (unsigned int z = 0; z < frame->GetSizeZ() && !anyInvalid; ++z)
            for (unsigned int y = 0; y < frame->GetSizeY() && !anyInvalid; ++y)
                for (unsigned int x = 0; x < frame->GetSizeX() && !anyInvalid; ++x)
                    anyInvalid = !frame->GetMask(x, y, z);
        if (!anyInvalid)
            frame->DeleteMask();
    }
    const std::string description = describeBuffer(*buffer) + "\n";
    std::fwrite(description.data(), 1, description.size(), stdout);
    return 0;
}
} // namespace

//! The reference images of the dark, background, white and sCMOS dark corrections stored
//! by the transformers themselves. Word pixel (x, y) of entry k is (37 x + 101 y + 1000 k)
//! mod 65536, float pixel (x - 2 y) / 4 + k.
int writeFrameSideFiles(const QString& folder)
{
    constexpr int width = 8;
    constexpr int height = 6;
    std::string manifest = "{\"files\":[";
    int written = 0;
    auto words = [&](int k) {
        auto frame = std::make_shared<DataObjects::FrameData>(QSize(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data()[y * width + x] = static_cast<std::uint16_t>((37 * x + 101 * y + 1000 * k) % 65536);
        return frame;
    };
    auto floats = [&](int k) {
        auto frame = std::make_shared<DataObjects::FloatFrame>(QSize(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data()[y * width + x] = float(x - 2 * y) / 4.0f + float(k);
        return frame;
    };
    auto add = [&](const DataObjects::FrameTransformer& transformer, const std::string& file, int k,
                   const char* formula, const BufferPtr& buffer) {
        transformer.store(folder + QStringLiteral("/side") + QString::number(k));
        manifest += std::string(written++ ? "," : "") + "{\"file\":" + quoted(file) +
                    ",\"packType\":2,\"planeTable\":false,\"formula\":" + quoted(std::string(formula)) +
                    ",\"k\":" + std::to_string(k) + ",\"size\":[" + std::to_string(width) + "," +
                    std::to_string(height) + "],\"buffer\":" + describeBuffer(*buffer) + "}";
    };
    auto wordBuffer = [](const DataObjects::FrameData& frame) {
        return DataObjects::CreateBufferFromImageDataT(DataObjects::ImageData<unsigned short>(
            frame.data(), unsigned(frame.width()), unsigned(frame.height()), false));
    };

    const auto dark = words(1);
    add(DataObjects::DarkImageSubtraction(dark), "side1-dark.im7", 1, "word", wordBuffer(*dark));
    const auto background = words(2);
    add(DataObjects::BackgroundSubtraction(background), "side2-bgnd.im7", 2, "word", wordBuffer(*background));
    const auto white = floats(3);
    add(DataObjects::WhiteImageCorrection(white), "side3-white.im7", 3, "float",
        DataObjects::CreateBufferFromImageDataT(
            DataObjects::ImageData<float>(white->data(), unsigned(width), unsigned(height), false)));
    const auto scmos = words(4);
    add(DataObjects::ScmosDarkImageSubtraction(scmos), "side4-scmos-1.im7", 4, "word", wordBuffer(*scmos));
    return writeManifest(folder, manifest);
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: im7tool write DIR | im7tool store DIR | im7tool read FILE | im7tool load FILE | "
                             "im7tool legacy DIR | "
                             "im7tool bitmap FILE | im7tool overlay DIR | im7tool frames DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    try
    {
        if (mode == "write")
            return writeFiles(path);
        if (mode == "store")
            return storeFiles(path);
        if (mode == "read")
            return readFile(path);
        if (mode == "load")
            return loadFile(path);
        if (mode == "legacy")
            return writeLegacyFiles(path);
        if (mode == "bitmap")
            return readBitmap(path);
        if (mode == "overlay")
            return Im7Tool::writeOverlayFile(path);
        if (mode == "frames")
            return writeFrameSideFiles(path);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
