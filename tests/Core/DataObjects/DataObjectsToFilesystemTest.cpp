// Data objects exported as buffer files: every entry read back with its import entry, the
// default extensions and kept extensions, the folder made on the way, masks and scalar
// fields as images, and the pack type and plane table of every exported file.

#include "Core/DataObjects/DataObjectsToFilesystem.h"

#include "Core/DataObjects/DataObjectsFromFilesystem.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace BufferApi;
using IM7Test::BufferPtr;
using TestSupport::thrownMessage;

namespace
{
// Scale factor, offset, unit and description all differ from what a new scale would plausibly
// hold, so an export that lost the scale shows up in the GetScaleI comparison of the scalar field
// test.
const Hn::LinearScale Intensity(0.5, -3.0, QStringLiteral("counts"), QStringLiteral("light"));

//! A fresh folder that does not exist yet, below a temporary folder.
QString missingFolder()
{
    // Only the last level is missing: makeTempFolder supplies the parent, and the export under
    // test has to create "out" itself.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/out");
    EXPECT_FALSE(QFileInfo::exists(folder));
    return folder;
}

//! The file read back by the buffer reader, 8-bit frames kept as they are.
BufferPtr readBack(const QString& path)
{
    // The mask and unsigned char tests rely on this switch: with bytes widened to words, the
    // frames would no longer be DT_BYTE and the pixels could not be read through a uint8_t
    // pointer.
    return BufferPtr(ImportBuffer(path, {{"ConvertByteToWord", false}}));
}

//! Every exported file: zlib-compressed planes and no plane table, as its header says.
void expectExportHeader(const QString& path)
{
    // The header is checked twice, first in the raw bytes and then through the attributes the
    // reader sets, so an error in the reader cannot hide one in the writer.
    const IM7Test::Bytes bytes = IM7Test::readFile(path);
    // Guards the fixed-offset reads below. A failed ASSERT returns from this helper only; the
    // calling test goes on.
    ASSERT_GE(bytes.size(), 256u);
    EXPECT_EQ(IM7Test::u16At(bytes, 0), 0u) << "file type (1 in plane-table mode)";
    EXPECT_EQ(IM7Test::u16At(bytes, 2), 2u) << "pack type";
    const BufferPtr buffer = readBack(path);
    const C_BufferAttributes attributes(buffer.get());
    EXPECT_EQ(attributes.GetString(Attr::headerPackType), QStringLiteral("2")) << path.toStdString();
    EXPECT_EQ(attributes.GetString(Attr::headerFrameTable), QString()) << path.toStdString();
}

// Builds an image whose pixels and mask follow from position and seed, so a shifted, transposed or
// swapped plane no longer matches. The same arguments give the same image.
template <typename T>
DataObjects::Image<T> patternImage(unsigned int width, unsigned int height, int seed)
{
    DataObjects::Image<T> image(width, height, true);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // The remainder keeps the number below 200 before the cast, so it fits each pixel type
            // used here. The division happens in T: with seed 2, pixel (1, 0) is 9 / 2, which is
            // 4.5 for float but 4 for an integer type.
            image(x, y) = static_cast<T>((x * 7 + y * 13 + unsigned(seed)) % 200) / static_cast<T>(2);
            // Every third diagonal is invalid. With seed 1 these are the pixels with x + y = 2, 5
            // and so on, so even small images hold both valid and invalid pixels.
            image.GetMask().SetValid(x, y, (x + y + unsigned(seed)) % 3 != 0);
        }
    image.SetScaleI(Intensity);
    return image;
}

//! Pixels as doubles and validity of an image, whatever its pixel type.
std::vector<double> valuesOf(const DataObjects::ImageVariant& image)
{
    // Double represents every value of the pixel types used here exactly, so the lists can be
    // compared with == and no tolerance.
    const DataObjects::Image<double> copy = DataObjects::CreateImageCopyOfType<double>(image, true);
    std::vector<double> values;
    // Each pixel adds two numbers, its value and then 1 or 0 for its validity. Values below
    // invalid mask elements are therefore compared as well.
    for (unsigned int y = 0; y < copy.GetHeight(); ++y)
        for (unsigned int x = 0; x < copy.GetWidth(); ++x)
            values.insert(values.end(), {copy(x, y), copy.GetMask().IsValid(x, y) ? 1.0 : 0.0});
    // The closing width tells shapes apart: a 2 × 3 and a 3 × 2 image with equal pixels in
    // sequence would otherwise give the same list.
    values.push_back(copy.GetWidth());
    return values;
}

// Image data carries no mask, so the list holds one number per pixel and the closing width.
std::vector<double> valuesOf(const DataObjects::ImageDataVariant& data)
{
    const DataObjects::ImageData<double> copy = DataObjects::CreateImageDataCopyOfType<double>(data, true);
    // Takes the pixels as one contiguous block of width times height elements, without gaps
    // between rows.
    std::vector<double> values(copy.GetRawPointer(), copy.GetRawPointer() + copy.GetWidth() * copy.GetHeight());
    values.push_back(copy.GetWidth());
    return values;
}

// Joins the lists of the planes in z order; each plane brings its own width, so planes of another
// size or in another order give another list.
std::vector<double> valuesOf(const DataObjects::ImageVolumeVariant& volume)
{
    std::vector<double> values;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        const std::vector<double> plane = valuesOf(volume.getPlane(z));
        values.insert(values.end(), plane.begin(), plane.end());
    }
    return values;
}

// Joins the lists of the frames in frame order, each frame being listed as a volume.
std::vector<double> valuesOf(const DataObjects::ImageBufferVariant& buffer)
{
    std::vector<double> values;
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const std::vector<double> frame = valuesOf(buffer.getFrame(f));
        values.insert(values.end(), frame.begin(), frame.end());
    }
    return values;
}

//! Every choice's vector, the active choice of enabled points, the enabled flag and the mask.
std::vector<float> valuesOf(const DataObjects::VectorField& field)
{
    // With four choices a grid point adds 3 × 4 + 2 = 14 numbers, so a 5 × 3 field gives 210. The
    // comparison is exact, and a NaN component would never compare equal to itself.
    std::vector<float> values;
    for (unsigned int y = 0; y < field.GetSize().height; ++y)
        for (unsigned int x = 0; x < field.GetSize().width; ++x)
        {
            for (unsigned int c = 0; c < field.GetChoicesCount(); ++c)
            {
                const auto v = field.GetVectorAtChoice(x, y, c);
                values.insert(values.end(), {v.x, v.y, v.z});
            }
            // Choices count from 0, so -1 cannot be confused with an active choice. The choice of
            // a disabled point is not asked for and not compared.
            values.push_back(field.IsEnabled(x, y) ? float(field.GetActiveChoice(x, y)) : -1.0f);
            values.push_back(field.GetMask().IsValid(x, y) ? 1.0f : 0.0f);
        }
    return values;
}

std::vector<float> valuesOf(const DataObjects::VectorVolume& volume)
{
    std::vector<float> values;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        const std::vector<float> plane = valuesOf(volume.getPlane(z));
        values.insert(values.end(), plane.begin(), plane.end());
    }
    return values;
}

std::vector<float> valuesOf(const DataObjects::VectorBuffer& buffer)
{
    std::vector<float> values;
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const std::vector<float> frame = valuesOf(buffer.getFrame(f));
        values.insert(values.end(), frame.begin(), frame.end());
    }
    return values;
}

//! One entry: writes its object to the path and tells whether the file at the extended
//! path reads back as that object.
struct RoundTrip
{
    const char* name;
    // Includes the dot. The tests append it to a bare name to get the path they expect the export
    // to have written.
    const char* extension;
    // Accepts a path with or without extension, since completing the name is part of what is
    // tested.
    std::function<void(const QString&)> write;
    // Needs the full path with its extension. It reports differences through EXPECT, so the
    // remaining checks still run.
    std::function<void(const QString&)> expectReadBack;
};

// The image objects are held by shared pointers that the closures copy, so they live as long as
// the entries. The vector objects are held by plain pointers into the argument, so it must outlive
// the returned list.
std::vector<RoundTrip> roundTrips(const DataObjects::VectorBuffer& vectors)
{
    auto image = std::make_shared<DataObjects::Image<unsigned short>>(patternImage<unsigned short>(5, 3, 1));
    auto data = std::make_shared<DataObjects::Image<float>>(patternImage<float>(4, 2, 2));
    // The two planes differ in pixels and mask: at (0, 0) seed 3 gives 3 / 2 = 1 and an invalid
    // element, seed 4 gives 4 / 2 = 2 and a valid one. Swapped planes would be noticed.
    auto volume = std::make_shared<DataObjects::ImageVolume<int>>(
        std::vector<DataObjects::Image<int>>{patternImage<int>(3, 3, 3), patternImage<int>(3, 3, 4)});
    auto images = std::make_shared<DataObjects::ImageBuffer<double>>(3, 2, 2, 2, 1.5, true);
    // One invalid element in frame 1 and one odd pixel in frame 0, both in plane 1, make the two
    // frames differ from each other and the planes differ within each frame.
    images->getFrame(1).getPlane(1).GetMask().SetValid(2, 1, false);
    images->getFrame(0).getPlane(1)(0, 0) = -7.25;
    // The vector objects stay with the caller.
    const DataObjects::VectorBuffer* vectorBuffer = &vectors;
    // The volume is frame 1 and the field below is plane 1 of frame 0, so an export that took the
    // first part of the buffer instead of the object given would fail.
    const DataObjects::VectorVolume* vectorVolume = &vectors.getFrame(1);
    const DataObjects::VectorField* vectorField = &vectors.getFrame(0).getPlane(1);
    return {
        {"Image", ".im7", [=](const QString& path) { DataObjects::ExportImage(*image, path); },
         [=](const QString& path) { EXPECT_EQ(valuesOf(*DataObjects::ImportImage(path, 0, 0)), valuesOf(*image)); }},
        {"ImageData", ".im7", [=](const QString& path) { DataObjects::ExportImageData(data->GetImageData(), path); },
         [=](const QString& path) {
             // The source image has a mask, but only its pixel data is exported, so only pixel
             // data is compared.
             EXPECT_EQ(valuesOf(*DataObjects::ImportImageData(path, 0, 0)), valuesOf(data->GetImageData()));
         }},
        {"ImageVolume", ".im7", [=](const QString& path) { DataObjects::ExportImageVolume(*volume, path); },
         [=](const QString& path) {
             EXPECT_EQ(valuesOf(*DataObjects::ImportImageVolume(path, 0)), valuesOf(*volume));
         }},
        {"ImageBuffer", ".im7", [=](const QString& path) { DataObjects::ExportImageBuffer(*images, path); },
         [=](const QString& path) { EXPECT_EQ(valuesOf(*DataObjects::ImportImageBuffer(path)), valuesOf(*images)); }},
        {"VectorField", ".vc7", [=](const QString& path) { DataObjects::ExportVectorField(*vectorField, path); },
         [=](const QString& path) {
             // The field was plane 1 in its buffer, yet it is the only content of the file and is
             // read from frame 0, plane 0.
             EXPECT_EQ(valuesOf(DataObjects::ImportVectorField(path, 0, 0)), valuesOf(*vectorField));
         }},
        {"VectorVolume", ".vc7", [=](const QString& path) { DataObjects::ExportVectorVolume(*vectorVolume, path); },
         [=](const QString& path) {
             // Likewise frame 1 of the buffer is frame 0 of its file.
             EXPECT_EQ(valuesOf(DataObjects::ImportVectorVolume(path, 0)), valuesOf(*vectorVolume));
         }},
        {"VectorBuffer", ".vc7", [=](const QString& path) { DataObjects::ExportVectorBuffer(*vectorBuffer, path); },
         [=](const QString& path) {
             EXPECT_EQ(valuesOf(DataObjects::ImportVectorBuffer(path)), valuesOf(*vectorBuffer));
         }},
    };
}

//! Two frames of 5 × 3 × 2 three-component vectors with four choices.
DataObjects::VectorBuffer sampleVectors()
{
    const BufferPtr source = SampleBuffers::makeVectors(true, 4, false, 2, 8, false);
    // A copy: the view shares the planes of the source, which goes here.
    const DataObjects::VectorBuffer view = DataObjects::GetVectorBufferFromBuffer(*source);
    return DataObjects::VectorBuffer(view);
}

TEST(DataObjectsToFilesystem, EveryEntryWritesAFileThatReadsBackAsTheObject)
{
    // Has to be a named variable: the entries point into it, and before C++23 a temporary inside
    // the range expression would be gone before the first pass.
    const DataObjects::VectorBuffer vectors = sampleVectors();
    for (const RoundTrip& entry : roundTrips(vectors))
    {
        SCOPED_TRACE(entry.name);
        // Without extension: the default one is appended and the missing folder made.
        const QString folder = missingFolder();
        entry.write(folder + QStringLiteral("/a"));
        const QString written = folder + QStringLiteral("/a") + QLatin1String(entry.extension);
        ASSERT_TRUE(QFileInfo(written).isFile());
        // Exactly one file, so neither an extensionless "a" nor a helper file is left. This must
        // come before "b" and "c." are written into the same folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(written).fileName()});
        entry.expectReadBack(written);
        expectExportHeader(written);

        // With the extension already there it stays as it is.
        const QString named = folder + QStringLiteral("/b") + QLatin1String(entry.extension);
        // The folder exists by now, so this also shows that an existing folder is accepted.
        entry.write(named);
        entry.expectReadBack(named);
        // A name ending in a dot has no extension yet.
        entry.write(folder + QStringLiteral("/c."));
        // The extension is appended with its own dot, so "c." becomes "c..im7" or "c..vc7".
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/c.") + QLatin1String(entry.extension)).isFile());
    }
}

TEST(DataObjectsToFilesystem, RefusedTargetsAndFolders)
{
    const DataObjects::Image<float> image = patternImage<float>(2, 2, 0);
    // An extension that no file type writes is kept, and the file layer refuses it; the
    // folder made on the way stays.
    const QString folder = missingFolder();
    // The part after the dot counts as the extension, and the message gives it in upper case.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ExportImage(image, folder + QStringLiteral("/a.b")); }),
              QStringLiteral("Can't write files of type 'B'"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a.b")));

    // A folder below a regular file cannot be made.
    const QString blocker = TestSupport::makeTempFolder() + QStringLiteral("/file");
    // Four bytes are enough to recognise the file at the end of the test, where its size shows
    // that no export replaced it.
    IM7Test::writeFile(blocker, IM7Test::Bytes(4, 1));
    const QString below = blocker + QStringLiteral("/sub/a");
    // The message names the folder that was to be made, "file/sub", and not the target
    // "file/sub/a".
    const QString notMade = QStringLiteral("Failed to create directory for export: the folder '%1' can't be made "
                                           "(Not a directory)")
                                .arg(blocker + QStringLiteral("/sub"));
    const DataObjects::VectorBuffer vectors = sampleVectors();
    for (const RoundTrip& entry : roundTrips(vectors))
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { entry.write(below); }), notMade) << entry.name;
    const DataObjects::ScalarField<float> field(2, 2, Intensity);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { DataObjects::ExportMask(image.GetMask(), below); }),
              notMade);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { DataObjects::ExportScalarField(field, below); }), notMade);
    EXPECT_EQ(QFileInfo(blocker).size(), 4);
}

// Every export whose folder can't be made names that folder and carries the system's reason:
// a file where the folder would be (EEXIST) or where a folder above it would be (ENOTDIR).
TEST(DataObjectsToFilesystem, AFolderThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    const DataObjects::Image<float> image = patternImage<float>(2, 2, 0);
    const DataObjects::ScalarField<float> field(2, 2, Intensity);
    const DataObjects::VectorBuffer vectors = sampleVectors();
    std::vector<std::pair<std::string, std::function<void(const QString&)>>> exports;
    for (const RoundTrip& entry : roundTrips(vectors))
        exports.emplace_back(entry.name, entry.write);
    // The closures refer to the local image and field, which are declared before the list and so
    // outlive it.
    exports.emplace_back("mask", [&](const QString& path) { DataObjects::ExportMask(image.GetMask(), path); });
    exports.emplace_back("scalar field", [&](const QString& path) { DataObjects::ExportScalarField(field, path); });

    struct Place
    {
        const char* name;
        const char* below; //!< the target below the file "file" of a fresh folder
        const char* folder; //!< the folder that can't be made, below that folder
        int code;
        const char* reason;
    };
    // Seven object exports plus mask and scalar field run against both places, 18 cases in all.
    // For the target "/file/a" the folder is "/file", which exists but is no folder; for
    // "/file/sub/a" the lookup already stops at "/file".
    const Place places[] = {
        {"a file at the folder", "/file/a", "/file", EEXIST, "File exists"},
        {"a file above the folder", "/file/sub/a", "/file/sub", ENOTDIR, "Not a directory"},
    };
    for (const Place& place : places)
    {
        for (const auto& [name, write] : exports)
        {
            SCOPED_TRACE(std::string(place.name) + " / " + name);
            // A new root for each case keeps one export from influencing the next.
            const QString root = TestSupport::makeTempFolder();
            IM7Test::writeFile(root + QStringLiteral("/file"), IM7Test::Bytes(4, 1));
            const QString folder = root + QString::fromLatin1(place.folder);
            try
            {
                write(root + QString::fromLatin1(place.below));
                // Reached only when the export returns normally; the failure is recorded and the
                // loop goes on to the next case.
                ADD_FAILURE() << "nothing thrown";
            }
            catch (const RTE::FileVerificationFailed& error)
            {
                EXPECT_EQ(error.fileName(), folder);
                EXPECT_EQ(error.systemError(), place.code);
                EXPECT_EQ(error.message(),
                          QStringLiteral("Failed to create directory for export: the folder '%1' can't be made (%2)")
                              .arg(folder, QString::fromLatin1(place.reason)));
            }
            catch (const std::exception& error)
            {
                // Any other standard exception fails this case alone. Without this handler it
                // would leave the test and skip the remaining cases.
                ADD_FAILURE() << "another error: " << error.what();
            }
            EXPECT_EQ(QFileInfo(root + QStringLiteral("/file")).size(), 4);
        }
    }
}

TEST(DataObjectsToFilesystem, MaskBecomesAnEightBitImageOfFullAndEmptyPixels)
{
    DataObjects::Mask mask(3, 2, false);
    // Two rows of three. The pattern is not symmetric, so mixed-up rows and columns would show:
    // index 4 is column 1, row 1 and valid, index 2 is column 2, row 0 and invalid.
    const std::vector<bool> valid = {true, false, false, true, true, false};
    for (unsigned int i = 0; i < 6; ++i)
        mask.SetValid(i % 3, i / 3, valid[i]);

    const QString folder = missingFolder();
    DataObjects::ExportMask(mask, folder + QStringLiteral("/mask"));
    const QString path = folder + QStringLiteral("/mask.im7");
    expectExportHeader(path);
    const BufferPtr buffer = readBack(path);
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(0));
    // The cast gives null for a frame that is not an image, so the test has to stop here before
    // the pointer is used.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDataType(), DT_BYTE);
    ASSERT_EQ(frame->GetSizeX(), 3u);
    ASSERT_EQ(frame->GetSizeY(), 2u);
    const auto* pixels = static_cast<const std::uint8_t*>(frame->GetRawPointer(0));
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i], valid[i] ? 255 : 0) << i;
}

TEST(DataObjectsToFilesystem, MaskOverLentFlagsWritesEveryValidElementAsFullPixel)
{
    // Flags lent by a frame may hold any byte for a valid element.
    unsigned char bytes[] = {0, 1, 2, 255, 0, 128};
    const DataObjects::Mask mask(reinterpret_cast<bool*>(bytes), 3, 2, false);
    const QString folder = missingFolder();
    DataObjects::ExportMask(mask, folder + QStringLiteral("/lent"));
    const BufferPtr buffer = readBack(folder + QStringLiteral("/lent.im7"));
    auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    const auto* pixels = static_cast<const std::uint8_t*>(frame->GetRawPointer(0));
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i], bytes[i] != 0 ? 255 : 0) << i;
}

template <typename T>
void expectScalarFieldAsImage(const QString& folder)
{
    // The same checks run for several element types, so the trace is what tells which one failed.
    SCOPED_TRACE(typeid(T).name());
    DataObjects::ImageData<T> values(4, 2);
    // Gives 1, 4, 7 up to 22, which every element type used holds exactly, unsigned char included.
    for (unsigned int i = 0; i < 8; ++i)
        values.GetRawPointer()[i] = static_cast<T>(i * 3 + 1);
    const DataObjects::ScalarField<T> field(values, Intensity);
    // The number of the data type goes into the name, so the types can share one folder without
    // overwriting each other's file.
    const QString name = QStringLiteral("/field%1").arg(BufferApi::GetDataType<T>());
    DataObjects::ExportScalarField(field, folder + name);
    const QString path = folder + name + QStringLiteral(".im7");
    expectExportHeader(path);

    const BufferPtr buffer = readBack(path);
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    const auto* frame = dynamic_cast<const I_FrameImage*>(buffer->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDataType(), BufferApi::GetDataType<T>());
    ASSERT_EQ(frame->GetSizeX(), 4u);
    ASSERT_EQ(frame->GetSizeY(), 2u);
    for (unsigned int i = 0; i < 8; ++i)
    {
        // The stored pixels are compared without the intensity scale: index 5 is pixel (1, 1) and
        // must read 5 × 3 + 1 = 16. The scale is checked on its own below.
        EXPECT_EQ(frame->GetPixelDouble(i % 4, i / 4, 0), double(values.GetRawPointer()[i])) << i;
        EXPECT_TRUE(frame->GetMask(i % 4, i / 4, 0)) << i;
    }
    EXPECT_EQ(frame->GetScaleI(), Intensity);
    // The other scales are those of a new image.
    const DataObjects::Image<T> fresh(1, 1, true);
    // A scalar field is given only an intensity scale here, so the expected X and Y scales are
    // taken from a new image instead of being spelled out.
    EXPECT_EQ(frame->GetScaleX(), fresh.GetScaleX());
    EXPECT_EQ(frame->GetScaleY(), fresh.GetScaleY());
}

TEST(DataObjectsToFilesystem, ScalarFieldsBecomeImagesWithAllValidMasksAndTheirIntensityScale)
{
    const QString folder = missingFolder();
    expectScalarFieldAsImage<float>(folder);
    expectScalarFieldAsImage<double>(folder);
    expectScalarFieldAsImage<unsigned char>(folder);
    expectScalarFieldAsImage<unsigned short>(folder);
    expectScalarFieldAsImage<int>(folder);

    // Image files hold no unsigned 32-bit pixels: the file layer refuses the image.
    const DataObjects::ScalarField<unsigned int> field(2, 2, Intensity);
    // The unsigned type passes the choice of element type and fails only on writing, hence a
    // message other than the one for an unknown field type in the last test.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { DataObjects::ExportScalarField(field, folder + QStringLiteral("/unsigned")); }),
              QStringLiteral("Can't export this data type to IM7."));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/unsigned.im7")));
}

//! A field that names an element type outside the six.
class ColourField : public DataObjects::ScalarField<float>
{
public:
    ColourField() : ScalarField<float>(2, 2, Intensity) {}
    // The elements stay float and only the reported type changes, which is enough to reach the
    // refusal, as the export goes by this answer.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_RGB; }
};

TEST(DataObjectsToFilesystem, ScalarFieldOfAnotherElementTypeIsRefused)
{
    const QString folder = missingFolder();
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { DataObjects::ExportScalarField(ColourField(), folder + QStringLiteral("/field")); }),
              QStringLiteral("Unsupported scalar field type"));
    // Holds whether or not the folder was made before the refusal, because a missing folder lists
    // no files either.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}
} // namespace
