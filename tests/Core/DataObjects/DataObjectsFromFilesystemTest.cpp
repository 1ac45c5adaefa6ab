// Image and vector buffers imported from buffer files: the values of the file, the
// conversion errors for files of the other kind, and unknown file types.

#include "Core/DataObjects/DataObjectsFromFilesystem.h"
#include "Core/DataObjects/TypedImport.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "VectorTestSupport.h"

#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"

#include <gtest/gtest.h>

#include <functional>

using namespace BufferApi;
using namespace IM7Test;
using TestSupport::thrownMessage;

namespace
{
// Writes the buffer and hands back the path, so the call can stand inside an import call. The
// ending of the name matters, because the file type is taken from it on reading. Names are reused
// between tests, so each test writes its file before it reads it.
QString exportFile(const I_Buffer& buffer, int packType, const QString& name)
{
    const QString path = tempPath(name);
    ExportBuffer(&buffer, path, {{"PackType", packType}});
    return path;
}

TEST(DataObjectsFromFilesystem, ImageBufferHoldsThePixelsAndMasksOfTheFile)
{
    BufferPtr source = makeImageBuffer(DT_WORD, 5, 3, 2, 2, 4);
    // Only frame 1 gets a mask. The file therefore holds one frame with a mask and one without,
    // and both have to come back correctly.
    SampleBuffers::setMask(source->GetFrame(1), 8);
    const std::unique_ptr<DataObjects::ImageBufferVariant> buffer =
        DataObjects::ImportImageBuffer(exportFile(*source, 2, QStringLiteral("images.im7")));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetDataType(), DT_WORD);
    ASSERT_EQ(buffer->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        ASSERT_EQ(buffer->getFrame(f).GetDepth(), 2u);
        for (unsigned int z = 0; z < 2; ++z)
        {
            // The data type was asserted above; this cast checks that the plane really is of the
            // matching class, and throws if it is not.
            const auto& image =
                dynamic_cast<const DataObjects::Image<unsigned short>&>(buffer->getFrame(f).getPlane(z));
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 5; ++x)
                {
                    EXPECT_EQ(image.GetPixel(x, y), source->GetFrame(f)->GetComponentPixel(0, x, y, z));
                    // Frame 0 has no mask and must be valid everywhere. The test on f comes first,
                    // so the mask of that frame is never asked for.
                    EXPECT_EQ(image.GetMask().IsValid(x, y), f == 0 || source->GetFrame(f)->GetMask(x, y, z));
                }
        }
    }
}

TEST(DataObjectsFromFilesystem, VectorBufferIsACopyOfTheFilesVectors)
{
    const BufferPtr source = SampleBuffers::makeVectors(false, 4, true, 2, 8, false);
    const DataObjects::VectorBuffer vectors =
        DataObjects::ImportVectorBuffer(exportFile(*source, 2, QStringLiteral("vectors.vc7")));
    // Made from the buffer in memory, not from the file, so the comparison covers writing and
    // reading together. source has to stay alive as long as this object is used.
    const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*source));
    ASSERT_EQ(vectors.getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < expected.getFrame(f).GetDepth(); ++z)
        {
            const DataObjects::VectorField& a = expected.getFrame(f).getPlane(z);
            const DataObjects::VectorField& b = vectors.getFrame(f).getPlane(z);
            ASSERT_EQ(b.GetChoicesCount(), 4u);
            for (unsigned int y = 0; y < a.GetSize().height; ++y)
                for (unsigned int x = 0; x < a.GetSize().width; ++x)
                {
                    // The enabled state is compared for all vectors, as is the content of all four
                    // choices below. Only the active choice is limited to enabled vectors.
                    EXPECT_EQ(b.IsEnabled(x, y), a.IsEnabled(x, y));
                    // The file keeps no choice for disabled vectors.
                    if (a.IsEnabled(x, y))
                    {
                        EXPECT_EQ(b.GetActiveChoice(x, y), a.GetActiveChoice(x, y));
                    }
                    for (unsigned int c = 0; c < 4; ++c)
                        EXPECT_EQ(b.GetVectorAtChoice(x, y, c), a.GetVectorAtChoice(x, y, c));
                }
        }
}

// Covers a wrong frame kind in both directions, colour frames, which the image import refuses with
// a message of their own, and a file type that no reader handles. The complete messages are
// compared, so each refusal has to come from the right check.
TEST(DataObjectsFromFilesystem, FilesOfTheOtherKindAndUnknownTypesAreRefused)
{
    const QString images = exportFile(*makeImageBuffer(DT_FLOAT, 4, 2, 1, 1), 0, QStringLiteral("images.im7"));
    const QString rgb = exportFile(*makeImageBuffer(DT_RGB, 4, 2, 1, 1), 0, QStringLiteral("colours.im7"));
    const QString vectors =
        exportFile(*SampleBuffers::makeVectors(true, 1, false, 1, 8, false), 0, QStringLiteral("vectors.vc7"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportVectorBuffer(images); }),
              QStringLiteral("Buffer contains no vector-frame(s)"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(vectors); }),
              QStringLiteral("Frame of buffer is not from type image!"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(rgb); }),
              QStringLiteral("RGB ImageBuffer is not supported."));
    const QString unknown = tempPath(QStringLiteral("data.xyz"));
    // The content plays no part in the expected message, which names the type after the file
    // ending, in capitals.
    writeFile(unknown, Bytes(300, 0));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(unknown); }),
              QStringLiteral("Can't read files of type 'XYZ'"));
}

// Pixels as doubles and validity of one plane, whatever the pixel type.
struct PlaneValues
{
    unsigned int width = 0;
    unsigned int height = 0;
    // Stored row by row, so pixel (x, y) is entry y * width + x. In a 5 × 3 plane, pixel (2, 1) is
    // entry 7.
    std::vector<double> pixels;
    // Left empty when validity is not part of the comparison. Since equality covers this field
    // too, both sides have to leave it out together.
    std::vector<bool> valid;
    bool operator==(const PlaneValues&) const = default;
};

// Prints a plane in a form such as "5x3: 12 7! 30", where the exclamation mark stands for an
// invalid pixel. Without validity data no marks are printed, and the empty test has to come first
// to avoid reading past the end.
std::ostream& operator<<(std::ostream& out, const PlaneValues& plane)
{
    out << plane.width << "x" << plane.height << ":";
    for (std::size_t i = 0; i < plane.pixels.size(); ++i)
        out << " " << plane.pixels[i] << (plane.valid.empty() || plane.valid[i] ? "" : "!");
    return out;
}

// Converting to double first lets one comparison serve all pixel types used here: the integers of
// up to 32 bits and the floats are represented exactly.
PlaneValues valuesOf(const DataObjects::ImageVariant& image)
{
    const DataObjects::Image<double> copy = DataObjects::CreateImageCopyOfType<double>(image, true);
    PlaneValues plane{copy.GetWidth(), copy.GetHeight(), {}, {}};
    for (unsigned int y = 0; y < copy.GetHeight(); ++y)
        for (unsigned int x = 0; x < copy.GetWidth(); ++x)
        {
            plane.pixels.push_back(copy(x, y));
            plane.valid.push_back(copy.GetMask().IsValid(x, y));
        }
    return plane;
}

//! Pixels only: pixel data carries no mask.
PlaneValues valuesOf(const DataObjects::ImageDataVariant& data)
{
    const DataObjects::ImageData<double> copy = DataObjects::CreateImageDataCopyOfType<double>(data, true);
    // The empty validity list matches what the buffer overload gives for withMask = false, so the
    // two can be compared directly.
    PlaneValues plane{copy.GetWidth(), copy.GetHeight(), {}, {}};
    for (unsigned int y = 0; y < copy.GetHeight(); ++y)
        for (unsigned int x = 0; x < copy.GetWidth(); ++x)
            plane.pixels.push_back(copy(x, y));
    return plane;
}

// The expected side of the comparisons, read directly from a frame in memory without the import
// code under test. Pass withMask = false when comparing with pixel data.
PlaneValues valuesOf(const I_Buffer& buffer, unsigned int f, unsigned int z, bool withMask = true)
{
    const I_Frame* frame = buffer.GetFrame(f);
    PlaneValues plane{frame->GetSizeX(), frame->GetSizeY(), {}, {}};
    for (unsigned int y = 0; y < plane.height; ++y)
        for (unsigned int x = 0; x < plane.width; ++x)
        {
            plane.pixels.push_back(frame->GetComponentPixel(0, x, y, z));
            // A frame without a mask counts as valid everywhere, the same as an imported image
            // without invalid pixels. HasMask() is asked first, so GetMask() is not called on such
            // a frame.
            if (withMask)
                plane.valid.push_back(!frame->HasMask() || frame->GetMask(x, y, z));
        }
    return plane;
}

// One entry per plane in plane order. Comparing two such lists also compares the depths, since
// lists of different length are unequal.
std::vector<PlaneValues> valuesOf(const DataObjects::ImageVolumeVariant& volume)
{
    std::vector<PlaneValues> planes;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        planes.push_back(valuesOf(volume.getPlane(z)));
    return planes;
}

// Without a plane number, the whole frame is taken, masks included. This is the counterpart of the
// volume overload above.
std::vector<PlaneValues> valuesOf(const I_Buffer& buffer, unsigned int f)
{
    std::vector<PlaneValues> planes;
    for (unsigned int z = 0; z < buffer.GetFrame(f)->GetSizeZ(); ++z)
        planes.push_back(valuesOf(buffer, f, z));
    return planes;
}

//! Three frames of 5 × 3 × 2 16-bit pixels, frame 1 with a mask.
struct WordFile
{
    // The mask is set inside the initialiser so that the buffer is complete before the file is
    // written. Members are initialised in the order of their declaration, so source has to stay
    // above path, whose initialiser exports it.
    BufferPtr source = [] {
        BufferPtr buffer = makeImageBuffer(DT_WORD, 5, 3, 2, 3, 11);
        SampleBuffers::setMask(buffer->GetFrame(1), 3);
        return buffer;
    }();
    QString path = exportFile(*source, 2, QStringLiteral("words.im7"));
};

// Asks for each frame and plane on its own, so an entry that ignored one of its numbers would
// return the wrong pixels. The file's 16-bit type has to be kept, as no other type is asked for.
TEST(DataObjectsFromFilesystem, UntypedImageEntriesGiveTheFramesAndPlanesAsked)
{
    const WordFile file;
    for (unsigned int f = 0; f < 3; ++f)
    {
        for (unsigned int z = 0; z < 2; ++z)
        {
            SCOPED_TRACE(testing::Message() << "frame " << f << " plane " << z);
            const std::unique_ptr<DataObjects::ImageVariant> image = DataObjects::ImportImage(file.path, f, z);
            EXPECT_EQ(image->GetDataType(), DT_WORD);
            EXPECT_EQ(valuesOf(*image), valuesOf(*file.source, f, z));
            const std::unique_ptr<DataObjects::ImageDataVariant> data = DataObjects::ImportImageData(file.path, f, z);
            EXPECT_EQ(data->GetDataType(), DT_WORD);
            // Pixel data has no mask, so the expected values leave validity out as well. Frame 1,
            // the one with a mask, has to give its plain pixels here.
            EXPECT_EQ(valuesOf(*data), valuesOf(*file.source, f, z, false));
        }
        const std::unique_ptr<DataObjects::ImageVolumeVariant> volume = DataObjects::ImportImageVolume(file.path, f);
        EXPECT_EQ(valuesOf(*volume), valuesOf(*file.source, f)) << "frame " << f;
    }

    // One image per frame, each of the frame's first plane.
    const std::vector<std::unique_ptr<DataObjects::ImageVariant>> images = DataObjects::ImportImages(file.path);
    ASSERT_EQ(images.size(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
        EXPECT_EQ(valuesOf(*images[f]), valuesOf(*file.source, f, 0)) << "frame " << f;
}

// Runs the four typed entries for one pixel type. The single image and the volume come from frame
// 1, so its mask has to survive the conversion, and the plane numbers are not 0, so a lost
// argument shows. The type name goes into the trace because all pixel types share these lines.
template <typename T>
void expectTypedImportsOf(const WordFile& file)
{
    SCOPED_TRACE(typeid(T).name());
    const DataObjects::Image<T> image = DataObjects::ImportImageT<T>(file.path, 1, 1);
    EXPECT_EQ(valuesOf(image), valuesOf(*file.source, 1, 1));
    const DataObjects::ImageData<T> data = DataObjects::ImportImageDataT<T>(file.path, 2, 1);
    EXPECT_EQ(valuesOf(data), valuesOf(*file.source, 2, 1, false));
    const DataObjects::ImageVolume<T> volume = DataObjects::ImportImageVolumeT<T>(file.path, 1);
    EXPECT_EQ(valuesOf(volume), valuesOf(*file.source, 1));
    const DataObjects::ImageBuffer<T> buffer = DataObjects::ImportImageBufferT<T>(file.path);
    ASSERT_EQ(buffer.getFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
        EXPECT_EQ(valuesOf(buffer.getFrame(f)), valuesOf(*file.source, f)) << "frame " << f;
}

// The 16-bit values fit every pixel type but unsigned char, which saturates them.
TEST(DataObjectsFromFilesystem, TypedEntriesGiveThePixelTypeAskedWithTheFilesValues)
{
    const WordFile file;
    // This type is the file's own, so the entry can keep the imported object. The types after it
    // need a conversion, yet have to give the same values.
    expectTypedImportsOf<unsigned short>(file);
    expectTypedImportsOf<float>(file);
    expectTypedImportsOf<double>(file);
    expectTypedImportsOf<int>(file);
    expectTypedImportsOf<unsigned int>(file);

    const DataObjects::Image<unsigned char> bytes = DataObjects::ImportImageT<unsigned char>(file.path, 0, 0);
    const PlaneValues words = valuesOf(*file.source, 0, 0);
    const PlaneValues narrowed = valuesOf(bytes);
    ASSERT_EQ(narrowed.pixels.size(), words.pixels.size());
    // Values above 255 have to stop at 255: a pixel of 300 is expected as 255, whereas cutting off
    // the upper bits would give 44. Smaller values stay as they are.
    for (std::size_t i = 0; i < words.pixels.size(); ++i)
        EXPECT_EQ(narrowed.pixels[i], std::min(words.pixels[i], 255.0)) << i;
}

// The typed entries keep an imported object of the pixel type asked (its pixel memory
// moves into the result) and convert any other.
template <typename Concrete, typename Untyped, typename Convert>
void expectMovedOrConverted(std::unique_ptr<Untyped> same, std::unique_ptr<Untyped> other, Convert convert,
                            const void* sameMemory, const void* otherMemory)
{
    // Finds the first plane's memory for an image, a volume or a buffer. The branches that do not
    // fit are dropped at compile time, which works because Concrete is a template parameter; in
    // ordinary code the missing methods would not compile.
    const auto pixelsOf = [](const Concrete& object) -> const void* {
        if constexpr (requires { object.GetRawPointer(); })
            return object.GetRawPointer();
        else if constexpr (requires { object.getPlane(0); })
            return object.getPlane(0).GetRawPointer();
        else
            return object.getFrame(0).getPlane(0).GetRawPointer();
    };
    int conversions = 0;
    // Wraps the conversion to count its calls. The count shows whether a conversion took place at
    // all, which the values of the result could not tell.
    const auto counted = [&](const Untyped& untyped) {
        ++conversions;
        return convert(untyped);
    };
    // With a matching type the result has to own the very memory of the source, and the conversion
    // must not have been called.
    const Concrete moved = DataObjects::Private::movedOrConverted<Concrete>(std::move(same), counted);
    EXPECT_EQ(pixelsOf(moved), sameMemory);
    EXPECT_EQ(conversions, 0);
    const Concrete converted = DataObjects::Private::movedOrConverted<Concrete>(std::move(other), counted);
    // The conversion reads its source while that still exists, so the new pixels have to be at
    // another address.
    EXPECT_NE(pixelsOf(converted), otherMemory);
    EXPECT_EQ(conversions, 1);
}

TEST(DataObjectsFromFilesystem, TypedResultsMoveAMatchingObjectAndConvertOthers)
{
    {
        auto same = std::make_unique<DataObjects::Image<unsigned short>>(4, 3, 7, true);
        auto other = std::make_unique<DataObjects::Image<float>>(4, 3, 2.5f, true);
        // The addresses are taken while the pointers still own their objects; after the moves
        // below both pointers are empty.
        const void* sameMemory = same->GetRawPointer();
        const void* otherMemory = other->GetRawPointer();
        expectMovedOrConverted<DataObjects::Image<unsigned short>, DataObjects::ImageVariant>(
            std::move(same), std::move(other),
            [](const DataObjects::ImageVariant& i) {
                return DataObjects::CreateImageCopyOfType<unsigned short>(i, true);
            },
            sameMemory, otherMemory);
    }
    {
        auto same = std::make_unique<DataObjects::ImageData<float>>(4, 3, 1.0f);
        auto other = std::make_unique<DataObjects::ImageData<int>>(4, 3, 2);
        const void* sameMemory = same->GetRawPointer();
        const void* otherMemory = other->GetRawPointer();
        expectMovedOrConverted<DataObjects::ImageData<float>, DataObjects::ImageDataVariant>(
            std::move(same), std::move(other),
            [](const DataObjects::ImageDataVariant& d) {
                return DataObjects::CreateImageDataCopyOfType<float>(d, true);
            },
            sameMemory, otherMemory);
    }
    {
        // The same rule for a whole buffer of two frames, where the first plane of frame 0 stands
        // for the rest.
        auto same = std::make_unique<DataObjects::ImageBuffer<double>>(4, 3, 1, 2, 0.5, true);
        auto other = std::make_unique<DataObjects::ImageBuffer<unsigned char>>(4, 3, 1, 2, 9, true);
        const void* sameMemory = same->getFrame(0).getPlane(0).GetRawPointer();
        const void* otherMemory = other->getFrame(0).getPlane(0).GetRawPointer();
        expectMovedOrConverted<DataObjects::ImageBuffer<double>, DataObjects::ImageBufferVariant>(
            std::move(same), std::move(other),
            [](const DataObjects::ImageBufferVariant& b) {
                return DataObjects::CreateImageBufferCopyOfType<double>(b);
            },
            sameMemory, otherMemory);
    }
}

//! Everything of a vector field per point: every choice's vector, the active choice of
//! enabled points, the enabled flag and the mask.
std::vector<float> snapshot(const DataObjects::VectorField& field)
{
    // A flat list keeps the comparison to a single equality. With four choices a point takes 4 * 3
    // + 2 = 14 values, so a difference at index 30 belongs to the third point of the first row.
    std::vector<float> values;
    for (unsigned int y = 0; y < field.GetSize().height; ++y)
        for (unsigned int x = 0; x < field.GetSize().width; ++x)
        {
            for (unsigned int c = 0; c < field.GetChoicesCount(); ++c)
            {
                const auto v = field.GetVectorAtChoice(x, y, c);
                values.insert(values.end(), {v.x, v.y, v.z});
            }
            // A disabled point gives -1, which no choice number can be, so it differs from an
            // enabled point with choice 0. Its active choice is not asked for, as the file does
            // not keep it.
            values.push_back(field.IsEnabled(x, y) ? float(field.GetActiveChoice(x, y)) : -1.0f);
            values.push_back(field.GetMask().IsValid(x, y) ? 1.0f : 0.0f);
        }
    return values;
}

TEST(DataObjectsFromFilesystem, VectorEntriesCopyTheFramesAndPlanesAsked)
{
    const BufferPtr source = SampleBuffers::makeVectors(true, 4, false, 2, 8, false);
    const QString path = exportFile(*source, 2, QStringLiteral("vectors.vc7"));
    // What the file holds, through the buffer reader.
    const BufferPtr read(ImportBuffer(path, {}));
    // Shares the planes of read, so read must stay alive until the last comparison.
    const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*read));

    for (unsigned int f = 0; f < 2; ++f)
    {
        for (unsigned int z = 0; z < 2; ++z)
            EXPECT_EQ(snapshot(DataObjects::ImportVectorField(path, f, z)), snapshot(expected.getFrame(f).getPlane(z)))
                << "frame " << f << " plane " << z;
        // Compares the volume as a whole, after its planes were checked one by one above.
        EXPECT_EQ(VectorTestSupport::Snapshot(DataObjects::ImportVectorVolume(path, f)),
                  VectorTestSupport::Snapshot(expected.getFrame(f)))
            << "frame " << f;
    }
    const std::vector<std::unique_ptr<DataObjects::VectorField>> fields = DataObjects::ImportVectorFields(path);
    // One field per frame although the frames have more planes: the list takes the first plane of
    // each.
    ASSERT_EQ(fields.size(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        EXPECT_EQ(snapshot(*fields[f]), snapshot(expected.getFrame(f).getPlane(0))) << "frame " << f;
}

TEST(DataObjectsFromFilesystem, EntriesRefuseFramesTheyCannotRead)
{
    // The number 3 used below equals the frame count of this file and is therefore the first
    // invalid one. It is refused with the same message as a frame that is not an image.
    const WordFile words;
    const QString colours = exportFile(*makeImageBuffer(DT_RGB, 4, 2, 1, 1), 0, QStringLiteral("colours.im7"));
    struct Case
    {
        const char* name;
        // The imports are stored and run later, inside the loop. They refer to words and colours
        // by reference, which is fine because both outlive the list.
        std::function<void()> import;
        QString message;
    };
    const std::vector<Case> cases = {
        {"ImageAtFrameCount", [&] { DataObjects::ImportImage(words.path, 3, 0); },
         QStringLiteral("Frame type is not an image.")},
        {"TypedImageAtFrameCount", [&] { DataObjects::ImportImageT<float>(words.path, 3, 0); },
         QStringLiteral("Frame type is not an image.")},
        {"VectorFieldsOfImages", [&] { DataObjects::ImportVectorFields(words.path); },
         QStringLiteral("Frame type is not VECTOR")},
        {"VectorFieldOfImages", [&] { DataObjects::ImportVectorField(words.path, 0, 0); },
         QStringLiteral("Frame type is not VECTOR")},
        {"ImageOfColours", [&] { DataObjects::ImportImage(colours, 0, 0); },
         QStringLiteral("RGB image is not supported.")},
        {"ImagesOfColours", [&] { DataObjects::ImportImages(colours); }, QStringLiteral("RGB image is not supported.")},
    };
    // Checks the complete message, and the name of the case tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage<RTE::Exception>(c.import), c.message) << c.name;
}

//! A host file type "NOF" whose files read as buffers without frames (the own writers
//! refuse such buffers).
class FramelessFileType : public I_Buffer2File
{
public:
    FileParameters GetExportParameters() const override { return {}; }
    void Export(const I_Buffer*, FILE*, FileParameters&) override {}
    I_Buffer* GetFileInformation(FILE*, const QString&, unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                                 bool) override
    {
        // Nothing is read from the file: whatever it contains, the answer is a new buffer without
        // frames. Import() does the same.
        return CreateBuffer();
    }
    FileParameters GetImportParameters() const override { return {}; }
    I_Buffer* Import(FILE*, FileParameters&) override { return CreateBuffer(); }
};

// Hands itself to its base class as a template argument. The base supplies the registration
// functions, while this class adds the type name and the description.
class FramelessFilePlugin : public C_Buffer2FilePlugin<FramelessFilePlugin, FramelessFileType>
{
public:
    // Corresponds to the ending of "empty.nof", the file that the test below writes.
    static constexpr const char* PluginType = "NOF";
    static constexpr const char* PluginDescription = "Files without frames";
};

TEST(DataObjectsFromFilesystem, FileWithoutFramesGivesNoImagesAndNoImageBuffer)
{
    // Registers on construction and unregisters on destruction, so the type is removed again even
    // if an exception leaves the test early. Otherwise it would stay known to the tests that run
    // afterwards in the same process.
    struct Registration
    {
        Registration() { FramelessFilePlugin::pluginRegister(); }
        ~Registration() { FramelessFilePlugin::pluginUnregister(); }
    } registration;
    const QString path = tempPath(QStringLiteral("empty.nof"));
    writeFile(path, Bytes(16, 0));
    // The two list entries answer a file without frames with an empty list, while the image buffer
    // entry throws. A caller that has to cope with such files must handle both ways.
    EXPECT_TRUE(DataObjects::ImportImages(path).empty());
    EXPECT_TRUE(DataObjects::ImportVectorFields(path).empty());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(path); }),
              QStringLiteral("Given buffer has no frames"));
}

} // namespace
