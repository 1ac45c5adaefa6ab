// Files stored plane by plane and single planes through the data-object reader: image
// files of every pixel type and vector files of every format written with a plane table,
// their masks and typed scalars per plane, single planes of plane-table, unpacked and
// packed files, the mapping of vector plane records, and damaged plane tables.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/PlaneTables.h"
#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using namespace IM7Test;
using SetApi::LoadBufferLibFile;
using TestSupport::thrownMessage;

namespace
{
// Four different numbers, so that swapped axes or a mix-up of planes and frames show up as wrong
// sizes or values.
constexpr unsigned int SizeX = 6, SizeY = 4, SizeZ = 2, Frames = 3;

//! The pixel of an image of any pixel type, as double.
double pixel(const DataObjects::ImageVariant& image, unsigned int x, unsigned int y)
{
    // The visitor hands the lambda the image with its concrete pixel type. Double holds the values
    // of the 8, 16 and 32-bit integers and of float exactly, so the tests can compare with == and
    // need no tolerance.
    return DataObjects::visitImage([&](const auto& typed) { return double(typed.GetPixel(x, y)); }, image);
}

//! The element of a scalar field of any element type, as double.
double element(const DataObjects::ScalarFieldVariant& field, unsigned int x, unsigned int y)
{
    // Converts the whole field to doubles, with an all-valid mask of the same size, to read a
    // single element. That is affordable for the small planes here, but costly inside loops over
    // large ones.
    const DataObjects::Image<double> copy(field.GetData(),
                                          DataObjects::Mask(field.GetWidth(), field.GetHeight(), true));
    return copy.GetPixel(x, y);
}

//! The scale of the typed scalar "Speed" in frame f: one of its own per frame.
Hn::LinearScale speedScale(unsigned int f)
{
    // Frame 2, for example, gets 3.0, -1.0 and the unit "m/s 2", so a scale taken from the wrong
    // frame is noticed.
    return Hn::LinearScale(1.0 + f, -0.5 * f, QStringLiteral("m/s %1").arg(f), QStringLiteral("speed"));
}

//! The scale of the typed scalar "Count": unit and description beyond Latin-1, which the
//! plane records cannot hold.
Hn::LinearScale countScale()
{
    // The bytes are UTF-8 written as hex escapes. Such an escape runs on over any hex digit that
    // follows; here a blank, an "h" or the end of the literal stops it, which matters when the
    // texts are changed.
    return Hn::LinearScale(2.0, 1.0, QString::fromUtf8("counts \xCF\x89"),
                           QString::fromUtf8("Z\xC3\xA4hlung \xE2\x86\x92"));
}

//! Image frames of the type with masks on frames 0 and 2, the typed scalars "Speed"
//! (double, a scale per frame) and "Count" (int, units beyond Latin-1), a text attribute
//! per frame and a scale.
BufferPtr sourceImages(E_DataType type)
{
    BufferPtr buffer = makeImageBuffer(type, SizeX, SizeY, SizeZ, Frames, 11);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        // Frame 1 stays without a mask, so the written file mixes frames with and without one, and
        // readers have to report the pixels of frame 1 as valid.
        if (f != 1)
            SampleBuffers::setMask(frame, 3 + f);
        CreateTypedScalarInFrame(frame, "Speed", DT_DOUBLE);
        CreateTypedScalarInFrame(frame, "Count", DT_INT32);
        // The component carries the prefix "TS:" in front of the name under which the scalar was
        // created, and it has to exist before its index can be asked for.
        const int speed = frame->GetComponentIndex("TS:Speed");
        const int count = frame->GetComponentIndex("TS:Count");
        frame->SetComponentScale(speed, speedScale(f));
        frame->SetComponentScale(count, countScale());
        for (unsigned int z = 0; z < SizeZ; ++z)
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                {
                    // Multiples of 0.25 are exact in binary. Within a plane x + 10 * y is unique
                    // as x stays below 10; x = 5, y = 3, z = 1 in frame 2 gives 8.75 - 100 + 2 =
                    // -89.25.
                    frame->SetComponentPixel(speed, x, y, z, 0.25 * (x + 10 * y) - 100.0 * z + f);
                    // The casts to int come before the subtraction, as unsigned arithmetic would
                    // wrap: x = 1, y = 1, z = 1 in frame 2 is 1 - 21 = -20. Negative values also
                    // test the sign of the integer scalar.
                    frame->SetComponentPixel(count, x, y, z, double(int(x * y) - 7 * int(z + f)));
                }
        C_FrameAttributes(frame).SetString("Label", QStringLiteral("frame %1").arg(f));
        frame->SetScaleX(Hn::LinearScale(0.5 + f, 2.0, QStringLiteral("mm"), QStringLiteral("x")));
    }
    // The image test loads with another value for this attribute to show which one wins.
    C_BufferAttributes(buffer.get()).SetString("Experiment", QStringLiteral("tunnel"));
    return buffer;
}

// The two options decide how the file is laid out: how its blocks are packed, and whether its
// planes are stored one by one behind a table of their positions. The returned path is what the
// readers are opened with.
QString exportFile(const I_Buffer& buffer, int packType, bool planeTable, const QString& name)
{
    const QString path = tempPath(name);
    ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    return path;
}

//! Pixels, mask and typed scalars of an image equal plane z of the source frame.
void expectPlaneOfFrame(const DataObjects::ImageVariant& image, const I_Frame& frame, unsigned int z)
{
    // The sizes are compared first since the loops below index the image by the frame's size. A
    // failing ASSERT leaves this helper alone; the calling test goes on with its next plane.
    ASSERT_EQ(image.GetWidth(), frame.GetSizeX());
    ASSERT_EQ(image.GetHeight(), frame.GetSizeY());
    const int speed = frame.GetComponentIndex("TS:Speed");
    const int count = frame.GetComponentIndex("TS:Count");
    const DataObjects::ScalarFields& fields = image.GetScalarFields();
    ASSERT_TRUE(fields.Contains(QStringLiteral("Speed")));
    ASSERT_TRUE(fields.Contains(QStringLiteral("Count")));
    EXPECT_EQ(fields.Get(QStringLiteral("Speed"))->GetDataType(), DT_DOUBLE);
    EXPECT_EQ(fields.Get(QStringLiteral("Count"))->GetDataType(), DT_INT32);
    // A scale belongs to the scalar in its frame, not to a plane, so each plane of a frame must
    // carry the same one. For "Count" this includes the characters beyond Latin-1.
    EXPECT_EQ(fields.Get(QStringLiteral("Speed"))->GetScaleI(), frame.GetComponentScale(speed));
    EXPECT_EQ(fields.Get(QStringLiteral("Count"))->GetScaleI(), frame.GetComponentScale(count));
    for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
        for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
        {
            // Component 0 holds the pixels themselves; the typed scalars are reached through the
            // indices looked up above.
            ASSERT_EQ(pixel(image, x, y), frame.GetComponentPixel(0, x, y, z)) << x << "," << y << "," << z;
            // A frame without a mask counts as valid throughout, and the short circuit keeps
            // GetMask from being asked there.
            ASSERT_EQ(image.GetMask().IsValid(x, y), !frame.HasMask() || frame.GetMask(x, y, z));
            ASSERT_EQ(element(*fields.Get(QStringLiteral("Speed")), x, y), frame.GetComponentPixel(speed, x, y, z));
            ASSERT_EQ(element(*fields.Get(QStringLiteral("Count")), x, y), frame.GetComponentPixel(count, x, y, z));
        }
}

std::unique_ptr<DataObjects::ImageBufferVariant> asImageBuffer(std::unique_ptr<DataObjects::Variant> object)
{
    // Checks the type before ownership is touched: for null or another type the result is null,
    // and the parameter destroys whatever it holds.
    auto* buffer = dynamic_cast<DataObjects::ImageBufferVariant*>(object.get());
    if (buffer == nullptr)
        return nullptr;
    // The old owner lets go before the new one is returned, otherwise the buffer would be deleted
    // twice.
    object.release();
    return std::unique_ptr<DataObjects::ImageBufferVariant>(buffer);
}

// ---- The mapping of vector plane records ----

struct RecordCase
{
    const char* name;
    bool threeComponents;
    // Four choices put the plane of the choice codes in front, which moves all vector components
    // up by one.
    bool fourChoices;
    // Whether the group has a "P" record, which pushes the enabled flags one plane further.
    bool peakRecord;
    // Position of the record's plane within the group, or -1 for a record that is not taken.
    int plane;
};

// With n components, the letter of choice k lands on n * k plus its place in U, V, W, plus 1 if
// there are four choices. "W3" of three components is thus 1 + 3 * 3 + 2 = 12. The peak ratio
// follows the last component, and the enabled flags come there too or, with a peak record, one
// later. A choice or letter that the format lacks gives -1, such as "U4" or the "W0" of two
// components.
TEST(LoadBufferLibFilePlaneRecords, LettersMapToThePlanesOfTheGroup)
{
    // clang-format off
    const RecordCase cases[] = {
        // two components, one choice: U, V, then the enabled flags
        {"U0", false, false, false, 0}, {"V0", false, false, false, 1}, {"ENABLED", false, false, false, 2},
        {"W0", false, false, false, -1}, {"ACTIVE_CHOICE", false, false, false, -1}, {"U1", false, false, false, -1},
        {"P", false, false, false, 2}, {"ENABLED", false, false, true, 3},
        // two components, four choices: the choice codes first, the peak ratio behind V3
        {"ACTIVE_CHOICE", false, true, false, 0}, {"U0", false, true, false, 1}, {"V0", false, true, false, 2},
        {"U3", false, true, false, 7}, {"V3", false, true, false, 8}, {"P", false, true, true, 9},
        {"ENABLED", false, true, false, 9}, {"ENABLED", false, true, true, 10}, {"U4", false, true, false, -1},
        // three components
        {"U0", true, false, false, 0}, {"W0", true, false, false, 2}, {"ENABLED", true, false, false, 3},
        {"U0", true, true, false, 1}, {"W0", true, true, false, 3}, {"U3", true, true, false, 10},
        {"W3", true, true, false, 12}, {"P", true, true, true, 13}, {"ENABLED", true, true, true, 14},
        // names the reader does not take
        {"X0", true, true, false, -1}, {"TS:Peak ratio", false, true, false, -1}, {"", false, true, false, -1},
        {"Ux", false, true, false, -1}, {"U-1", false, true, false, -1},
    };
    // clang-format on
    for (const RecordCase& c : cases)
        EXPECT_EQ(PrivateBufferIM7::GetComponentIndex({std::int16_t(DT_FLOAT), c.name}, c.threeComponents,
                                                      c.fourChoices, c.peakRecord),
                  c.plane)
            << c.name << " three " << c.threeComponents << " four " << c.fourChoices << " peak " << c.peakRecord;
}

TEST(LoadBufferLibFilePlaneRecords, EachLetterTakesItsElementTypeOnly)
{
    struct TypeCase
    {
        const char* name;
        E_DataType type;
        bool taken;
    };
    // Enabled flags must be bytes, choice codes 32-bit integers, and components and the peak ratio
    // floats. The check needs the record alone, not the vector format, and an unknown letter fails
    // even with the type float.
    const TypeCase cases[] = {
        {"ENABLED", DT_BYTE, true},
        {"ENABLED", DT_FLOAT, false},
        {"ACTIVE_CHOICE", DT_INT32, true},
        {"ACTIVE_CHOICE", DT_FLOAT, false},
        {"U0", DT_FLOAT, true},
        {"V2", DT_DOUBLE, false},
        {"W1", DT_INT32, false},
        {"P", DT_FLOAT, true},
        {"P", DT_WORD, false},
        {"X", DT_FLOAT, false},
    };
    for (const TypeCase& c : cases)
        EXPECT_EQ(PrivateBufferIM7::HasElementTypeOfComponent({std::int16_t(c.type), c.name}), c.taken)
            << c.name << " " << c.type;
}

TEST(LoadBufferLibFilePlaneRecords, FramesLargerThanTheHeaderAreRefused)
{
    // The scratch file is left empty: the sizes come from the arguments, and nothing has to be
    // read from the file to judge them.
    TestSupport::ScratchFile file;
    IM7Container::FileReader reader(file);
    // The header says 6 × 4 × 2. Frame 1 is smaller and allowed, frame 2 is too wide with 7, frame
    // 3 too deep with 3, and frame 4 has no entry in the table.
    const PrivateBufferIM7::FrameSizeTable sizes = {{6, 4, 2}, {5, 4, 1}, {7, 4, 2}, {6, 4, 3}};
    const Math::Size3T<unsigned int> smaller = PrivateBufferIM7::FrameExtent(reader, 6, 4, 2, sizes, 1);
    EXPECT_EQ(smaller.width, 5u);
    EXPECT_EQ(smaller.depth, 1u);
    // An empty table means that the frames have no sizes of their own, so any frame index, here 9,
    // gets the header's size.
    const Math::Size3T<unsigned int> header = PrivateBufferIM7::FrameExtent(reader, 6, 4, 2, {}, 9);
    EXPECT_EQ(header.width, 6u);
    for (unsigned int frame : {2u, 3u, 4u})
        EXPECT_EQ(thrownMessage<IM7Container::DamagedFile>(
                      [&] { PrivateBufferIM7::FrameExtent(reader, 6, 4, 2, sizes, frame); }),
                  QString::fromLatin1(IM7Container::SizesExceedFile))
            << frame;
}

// ---- Image files with plane table ----

struct ImageCase
{
    E_DataType type;
    int packType;
    // Asks the reader to widen byte pixels to words; in the cases below it changes the type of
    // DT_BYTE files and leaves the others as they are.
    bool byteToWord;
    // The pixel type expected in memory, which differs from the stored one just for bytes loaded
    // as words.
    E_DataType loaded;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImageCase. Without it a failing case would be reported as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << "type " << int(c.type) << ", pack " << c.packType << (c.byteToWord ? ", bytes as words" : "")
        << ", loaded as " << int(c.loaded);
}

class LoadBufferLibFilePlaneImages : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P(LoadBufferLibFilePlaneImages, EveryPlaneWithMaskTypedScalarsAttributesAndScales)
{
    const ImageCase c = GetParam();
    // The source buffer stays in memory as the reference, so the file is compared with what was
    // written and not with a second reading.
    const BufferPtr source = sourceImages(c.type);
    const QString path = exportFile(*source, c.packType, true, QStringLiteral("planes.im7"));
    LoadBufferLibFile reader(path, false, c.byteToWord);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    // A plane table makes planes addressable whatever the pack type, as each plane is a block with
    // a position of its own.
    EXPECT_TRUE(reader.bufferStructureInformation().planeAddressable);

    // Attributes given to load are laid over those of the file: "Experiment" is stored as "tunnel"
    // and comes back as "replaced", while "Run" is not in the file and is added.
    const auto buffer = asImageBuffer(reader.load({{"Experiment", QStringLiteral("replaced")}, {"Run", "7"}}));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetDataType(), c.loaded);
    ASSERT_EQ(buffer->getFrameCount(), Frames);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        const I_Frame& frame = *source->GetFrame(f);
        const DataObjects::ImageVolumeVariant& volume = buffer->getFrame(f);
        // The depth is checked before the loop below asks for the planes.
        ASSERT_EQ(volume.GetDepth(), SizeZ);
        for (unsigned int z = 0; z < SizeZ; ++z)
            expectPlaneOfFrame(volume.getPlane(z), frame, z);
        EXPECT_EQ(volume.GetAttributes().attributeValue("Label").toString(), QStringLiteral("frame %1").arg(f));
        EXPECT_EQ(volume.GetScaleX(), frame.GetScaleX());
    }
    EXPECT_EQ(buffer->GetGlobalAttributes().attributeValue("Experiment").toString(), QStringLiteral("replaced"));
    EXPECT_EQ(buffer->GetGlobalAttributes().attributeValue("Run").toString(), QStringLiteral("7"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PixelTypesAndPackTypes, LoadBufferLibFilePlaneImages, ::testing::Values(
    ImageCase{DT_WORD, 0, true, DT_WORD},      ImageCase{DT_WORD, 1, true, DT_WORD},
    ImageCase{DT_WORD, 2, true, DT_WORD},      ImageCase{DT_WORD, 20, true, DT_WORD},
    ImageCase{DT_BYTE, 2, true, DT_WORD},      ImageCase{DT_BYTE, 20, false, DT_BYTE},
    ImageCase{DT_FLOAT, 2, true, DT_FLOAT},    ImageCase{DT_DOUBLE, 20, true, DT_DOUBLE},
    ImageCase{DT_INT32, 0, true, DT_INT32},    ImageCase{DT_INT32, 2, true, DT_INT32}));
// clang-format on

TEST(LoadBufferLibFilePlanes, ZeroValueAttributeMasksAPlaneTableFileWithoutMasks)
{
    // No mask is set on this source, so each invalid pixel found later must come from the
    // attribute.
    BufferPtr source = makeImageBuffer(DT_WORD, SizeX, SizeY, 1, 2, 5);
    const double zero = source->GetFrame(1)->GetComponentPixel(0, 2, 1, 0);
    // The default of six significant digits is enough, because a 16-bit pixel has five at most.
    C_BufferAttributes(source.get()).SetString("DisplayReplaceByZero", QString::number(zero));
    const QString path = exportFile(*source, 2, true, QStringLiteral("zero.im7"));
    LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid());
    const auto buffer = asImageBuffer(reader.load({}));
    ASSERT_NE(buffer, nullptr);
    // The single plane goes through a path of its own and has to apply the buffer's zero value as
    // well.
    const std::unique_ptr<DataObjects::ImageVariant> plane = reader.loadPlane(1, 0, false);
    ASSERT_NE(plane, nullptr);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int y = 0; y < SizeY; ++y)
            for (unsigned int x = 0; x < SizeX; ++x)
            {
                // Other pixels may share the chosen value by chance, in either frame. The
                // expectation is therefore computed for each pixel and not just for (2, 1).
                const bool valid = source->GetFrame(f)->GetComponentPixel(0, x, y, 0) != zero;
                EXPECT_EQ(buffer->getFrame(f).getPlane(0).GetMask().IsValid(x, y), valid) << f << "," << x << "," << y;
                if (f == 1)
                {
                    EXPECT_EQ(plane->GetMask().IsValid(x, y), valid);
                }
            }
    // Names the pixel the value was taken from, so that the test proves at least one pixel was
    // masked.
    EXPECT_FALSE(buffer->getFrame(1).getPlane(0).GetMask().IsValid(2, 1));
    EXPECT_FALSE(buffer->GetGlobalAttributes().contains("DisplayReplaceByZero"));
    // The attribute is used up on both paths; if it stayed, a later step could apply it to the
    // pixels again.
    EXPECT_FALSE(plane->GetAttributes().contains("DisplayReplaceByZero"));
}

// ---- Single planes ----

struct PlaneCase
{
    int packType;
    bool planeTable;
    // The answer expected from the reader. It also decides whether loadPlane reads the one plane
    // or copies it from the whole buffer.
    bool planeAddressable;
};

void PrintTo(const PlaneCase& c, std::ostream* os)
{
    *os << "pack " << c.packType << (c.planeTable ? ", plane table" : ", no plane table")
        << (c.planeAddressable ? ", plane addressable" : ", not plane addressable");
}

class LoadBufferLibFileSinglePlanes : public ::testing::TestWithParam<PlaneCase>
{
};

// Whichever way a plane is fetched, its pixels, mask, typed scalars, label and scale must be the
// same. The tags are the one difference that shows which way was taken.
TEST_P(LoadBufferLibFileSinglePlanes, EveryPlaneEqualsThatOfTheWholeBuffer)
{
    const PlaneCase c = GetParam();
    const BufferPtr source = sourceImages(DT_WORD);
    const QString path = exportFile(*source, c.packType, c.planeTable, QStringLiteral("single.im7"));
    LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    // Fatal on purpose: the checks of the tags below rely on this value.
    ASSERT_EQ(reader.bufferStructureInformation().planeAddressable, c.planeAddressable);
    const auto buffer = asImageBuffer(reader.load({}));
    ASSERT_NE(buffer, nullptr);
    for (unsigned int f = 0; f < Frames; ++f)
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            const std::unique_ptr<DataObjects::ImageVariant> image = reader.loadPlane(f, z, true);
            ASSERT_NE(image, nullptr) << f << "," << z;
            expectPlaneOfFrame(*image, *source->GetFrame(f), z);
            EXPECT_EQ(image->GetAttributes().attributeValue("Label").toString(), QStringLiteral("frame %1").arg(f));
            EXPECT_EQ(image->GetScaleX(), buffer->getFrame(f).GetScaleX());
            EXPECT_FALSE(image->GetAttributes().contains("DisplayReplaceByZero"));
            // Tags come with planes read on their own; a plane copied from the whole buffer has none.
            EXPECT_EQ(image->GetAttributes().contains("LoadPlane_Plane"), c.planeAddressable);
            if (c.planeAddressable)
            {
                // The tags hold the zero-based indices as decimal text, with plane and frame under
                // separate names.
                EXPECT_EQ(image->GetAttributes().attributeValue("LoadPlane_Plane").toString(), QString::number(z));
                EXPECT_EQ(image->GetAttributes().attributeValue("LoadPlane_Frame").toString(), QString::number(f));
            }
        }
    // The last argument asks for the tags. With false they are left out even where the file is
    // plane addressable.
    const std::unique_ptr<DataObjects::ImageVariant> untagged = reader.loadPlane(1, 1, false);
    ASSERT_NE(untagged, nullptr);
    EXPECT_FALSE(untagged->GetAttributes().contains("LoadPlane_Plane"));
    EXPECT_FALSE(untagged->GetAttributes().contains("LoadPlane_Frame"));
    // Requests outside the header's sizes give nothing.
    EXPECT_EQ(reader.loadPlane(Frames, 0, true), nullptr);
    // Frames and SizeZ are the first indices outside. loadPlane answers them with null, while the
    // two direct plane readers used in the tests below throw.
    EXPECT_EQ(reader.loadPlane(0, SizeZ, true), nullptr);
}

// With a table all four pack types are addressable. Without one, the unpacked file still is, since
// the place of a plane follows from its index and size, whereas the file of pack type 2 has to be
// unpacked as a whole.
INSTANTIATE_TEST_SUITE_P(PackTypesWithAndWithoutPlaneTable, LoadBufferLibFileSinglePlanes,
                         ::testing::Values(PlaneCase{0, true, true}, PlaneCase{2, true, true},
                                           PlaneCase{20, true, true}, PlaneCase{1, true, true},
                                           PlaneCase{0, false, true}, PlaneCase{2, false, false}));

TEST(LoadBufferLibFileSinglePlanes, UnpackedFileReadsOnePlaneWithItsMask)
{
    // Without typed scalars an unpacked file without plane table is read plane by plane.
    BufferPtr source = makeImageBuffer(DT_FLOAT, SizeX, SizeY, SizeZ, Frames, 23);
    // Every frame gets a mask here, so the loop below may ask GetMask directly, without the test
    // for a missing mask.
    for (unsigned int f = 0; f < Frames; ++f)
        SampleBuffers::setMask(source->GetFrame(f), 40 + f);
    const QString path = exportFile(*source, 0, false, QStringLiteral("unpacked.im7"));
    LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid());
    ASSERT_TRUE(reader.bufferStructureInformation().planeAddressable);
    for (unsigned int f = 0; f < Frames; ++f)
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            // Calls the reader of unpacked planes itself, so no fallback to the whole buffer can
            // hide a wrong position of the pixels or the mask.
            const std::unique_ptr<DataObjects::ImageVariant> image = reader.loadPlaneFromUncompressedData(f, z);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetDataType(), DT_FLOAT);
            const I_Frame& frame = *source->GetFrame(f);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                {
                    ASSERT_EQ(pixel(*image, x, y), frame.GetComponentPixel(0, x, y, z));
                    ASSERT_EQ(image->GetMask().IsValid(x, y), frame.GetMask(x, y, z)) << f << "," << z;
                }
            // The general entry point on the same file adds the tags, which shows that it too read
            // the plane on its own.
            const std::unique_ptr<DataObjects::ImageVariant> tagged = reader.loadPlane(f, z, true);
            ASSERT_NE(tagged, nullptr);
            EXPECT_EQ(tagged->GetAttributes().attributeValue("LoadPlane_Frame").toString(), QString::number(f));
        }
    // The plane index is verified before any position is computed from it, and the last valid one
    // is SizeZ - 1.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { reader.loadPlaneFromUncompressedData(0, SizeZ); }),
              QStringLiteral("Invalid plane index"));
}

TEST(LoadBufferLibFileSinglePlanes, PlaneTableReaderRefusesIndicesBeyondTheFrame)
{
    const BufferPtr source = sourceImages(DT_WORD);
    LoadBufferLibFile reader(exportFile(*source, 2, true, QStringLiteral("indices.im7")), false, true);
    ASSERT_TRUE(reader.isValid());
    // Each index is checked separately and named in the message. The other index is valid in both
    // calls, so the text shows which check refused.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { reader.loadPlaneFromFileWithPlaneTables(Frames, 0); }),
              QStringLiteral("Invalid frame index"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { reader.loadPlaneFromFileWithPlaneTables(0, SizeZ); }),
              QStringLiteral("Invalid plane index"));
    // Read on its own, a plane has neither scales nor attributes of its frame.
    const std::unique_ptr<DataObjects::ImageVariant> bare = reader.loadPlaneFromFileWithPlaneTables(2, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->GetAttributes().contains("Label"));
    // Pixels, mask and typed scalars are complete even so, including the scales of the typed
    // scalars, which belong to the scalar fields and not to the frame.
    expectPlaneOfFrame(*bare, *source->GetFrame(2), 1);
}

TEST(LoadBufferLibFileSinglePlanes, PlanesOfAProfileAreItsRows)
{
    // One unpacked frame of 200 x 100 words without version words is an old profile: read
    // with the legacy-profile flag it has a frame per row, plane by plane as a whole.
    const BufferPtr source = SampleBuffers::makeImages(DT_WORD, 200, 100, 1, 1, 12);
    // Exports a normal file first; the three writes below then turn its header into that of the
    // old layout, while the pixels stay untouched.
    Bytes file = readFile(exportFile(*source, 0, false, QStringLiteral("profile.im7")));
    // Clears the bit of value 4 in the 16-bit word at byte 28 and keeps the others, so 7 would
    // become 3. The mask makes the result an int, hence the cast back to 16 bits.
    putU16(file, 28, static_cast<std::uint16_t>(u16At(file, 28) & ~4));
    putU16(file, 38, 0);
    putU16(file, 40, 0);
    const QString path = tempPath(QStringLiteral("profile.im7"));
    writeFile(path, file);
    // The second argument is the legacy-profile flag; the other tests pass false.
    LoadBufferLibFile reader(path, true, true);
    ASSERT_TRUE(reader.isValid());
    // The 100 rows of the single stored frame are now 100 frames of one row each.
    ASSERT_EQ(reader.bufferStructureInformation().frameCount, 100u);
    // The first, second and last row are enough to show a wrong row stride or an offset by one.
    for (unsigned int row : {0u, 1u, 99u})
    {
        const std::unique_ptr<DataObjects::ImageVariant> plane = reader.loadPlane(row, 0, true);
        ASSERT_NE(plane, nullptr) << row;
        ASSERT_EQ(plane->GetWidth(), 200u);
        ASSERT_EQ(plane->GetHeight(), 1u);
        // Pixel x of frame `row` is pixel (x, row) of the stored image.
        for (unsigned int x = 0; x < 200; ++x)
            ASSERT_EQ(pixel(*plane, x, 0), source->GetFrame(0)->GetComponentPixel(0, x, row, 0)) << row << "," << x;
        // The description calls the planes addressable: they carry their tags.
        EXPECT_EQ(plane->GetAttributes().contains("LoadPlane_Frame"),
                  reader.bufferStructureInformation().planeAddressable);
    }
    // The limit is the number of frames after the rows were split, not the one frame that was
    // exported.
    EXPECT_EQ(reader.loadPlane(100, 0, true), nullptr);
}

TEST(LoadBufferLibFileSinglePlanes, VectorFilesAndRefusedFilesGiveNoPlane)
{
    const BufferPtr vectors = SampleBuffers::makeVectors(false, 1, false, 2, 8, false);
    // The vector file opens without error, so the null below comes from its content: loadPlane
    // returns images, and a vector plane is not one.
    LoadBufferLibFile vectorReader(exportFile(*vectors, 2, true, QStringLiteral("vectors.vc7")), false, true);
    ASSERT_TRUE(vectorReader.isValid());
    EXPECT_EQ(vectorReader.loadPlane(0, 0, true), nullptr);
    // Opening a file that does not exist does not throw. The reader is marked invalid and may
    // still be asked for a plane, which gives null.
    LoadBufferLibFile missing(tempPath(QStringLiteral("missing.im7")), false, true);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.loadPlane(0, 0, true), nullptr);
}

TEST(LoadBufferLibFileSinglePlanes, ExtractedPlaneOutlivesItsBuffer)
{
    DataObjects::ImageBuffer<float> buffer(3, 2, 2, 2, 0.0f, true);
    // The value sits in the last pixel of the last plane of the last frame, where a wrong index is
    // most likely to miss it.
    buffer.getFrame(1).getPlane(1)(2, 1) = 42.5f;
    buffer.getFrame(1).getPlane(1).SetMaskValid(0, 0, false);
    buffer.getFrame(1).getPlane(1).GetScalarFields().Add(QStringLiteral("Height"), 3.0f);
    // Moved to the heap so that the test can end the buffer's life while the plane is still in
    // use.
    auto owner = std::make_unique<DataObjects::ImageBuffer<float>>(std::move(buffer));
    const std::unique_ptr<DataObjects::ImageVariant> plane = SetApi::ExtractPlaneFromImageBufferVariant(*owner, 1, 1);
    // The buffer goes before the first look at the plane. Pixels, mask and scalar fields must have
    // been copied, since anything still pointing into the buffer would now be dangling.
    owner.reset();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(pixel(*plane, 2, 1), 42.5);
    EXPECT_EQ(pixel(*plane, 1, 1), 0.0);
    EXPECT_FALSE(plane->GetMask().IsValid(0, 0));
    // The field was added with one number for all pixels, so any element shows that it came along.
    EXPECT_EQ(element(*plane->GetScalarFields().Get(QStringLiteral("Height")), 1, 1), 3.0);
}

// ---- Vector files with plane table ----

struct VectorCase
{
    bool threeComponents;
    // 1 or 4: how many vectors are stored for each position. With 4, the active choice says which
    // of them counts.
    int choices;
    bool peakRatio;
};

void PrintTo(const VectorCase& c, std::ostream* os)
{
    *os << (c.threeComponents ? "3C" : "2C") << ", " << c.choices << " choices" << (c.peakRatio ? ", peak ratio" : "");
}

class LoadBufferLibFilePlaneVectors : public ::testing::TestWithParam<VectorCase>
{
};

//! The vector fields equal those of the source: every choice, enabled flags, active
//! choices and the peak ratio.
void expectSameVectors(const DataObjects::VectorBuffer& expected, const DataObjects::VectorBuffer& actual,
                       bool peakRatio)
{
    // Counts of frames, planes and choices are compared before they are used as indices into the
    // other buffer. The grid size is taken from the expected field.
    ASSERT_EQ(actual.getFrameCount(), expected.getFrameCount());
    for (unsigned int f = 0; f < expected.getFrameCount(); ++f)
    {
        ASSERT_EQ(actual.getFrame(f).GetDepth(), expected.getFrame(f).GetDepth());
        for (unsigned int z = 0; z < expected.getFrame(f).GetDepth(); ++z)
        {
            const DataObjects::VectorField& a = expected.getFrame(f).getPlane(z);
            const DataObjects::VectorField& b = actual.getFrame(f).getPlane(z);
            ASSERT_EQ(b.GetChoicesCount(), a.GetChoicesCount());
            for (unsigned int y = 0; y < a.GetSize().height; ++y)
                for (unsigned int x = 0; x < a.GetSize().width; ++x)
                {
                    ASSERT_EQ(b.IsEnabled(x, y), a.IsEnabled(x, y)) << f << "," << z << "," << x << "," << y;
                    // Disabled vectors too keep the choice and the values the file stores.
                    ASSERT_EQ(b.GetActiveChoice(x, y), a.GetActiveChoice(x, y));
                    for (unsigned int c = 0; c < a.GetChoicesCount(); ++c)
                        ASSERT_EQ(b.GetVectorAtChoice(x, y, c), a.GetVectorAtChoice(x, y, c)) << c;
                    // Without a peak ratio the field "Peak ratio" is not expected, so it must not
                    // be fetched.
                    if (peakRatio)
                    {
                        ASSERT_EQ(element(*b.GetScalarFields().Get(QStringLiteral("Peak ratio")), x, y),
                                  element(*a.GetScalarFields().Get(QStringLiteral("Peak ratio")), x, y));
                    }
                }
        }
    }
}

TEST_P(LoadBufferLibFilePlaneVectors, VectorsEnabledFlagsChoicesAndPeakRatioComeBack)
{
    const VectorCase c = GetParam();
    const BufferPtr source = SampleBuffers::makeVectors(c.threeComponents, c.choices, c.peakRatio, 2, 4, true);
    // Frame 0 stays without a mask, so the mask table has to be matched to the right frame.
    SampleBuffers::setMask(source->GetFrame(1), 9);
    // Runs the same source through unpacked and packed planes, with a new file and a new reader
    // each time.
    for (int packType : {0, 2})
    {
        LoadBufferLibFile reader(exportFile(*source, packType, true, QStringLiteral("vectors.vc7")), false, true);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        std::unique_ptr<DataObjects::Variant> object = reader.load({{"Run", "3"}});
        const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
        ASSERT_NE(vectors, nullptr);
        // The reference is converted straight from the buffer in memory and involves no file, so
        // an error in reading cannot appear on both sides.
        const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*source));
        expectSameVectors(expected, *vectors, c.peakRatio);
        // The grid of 4 was given to makeVectors above as its fifth argument and has to survive
        // the file.
        EXPECT_EQ(vectors->getFrame(0).getPlane(0).GetGridY(), 4u);
        for (unsigned int y = 0; y < source->GetFrame(1)->GetSizeY(); ++y)
            for (unsigned int x = 0; x < source->GetFrame(1)->GetSizeX(); ++x)
                EXPECT_EQ(vectors->getFrame(1).getPlane(1).GetMask().IsValid(x, y),
                          source->GetFrame(1)->GetMask(x, y, 1));
        if (c.peakRatio)
        {
            // The comparison above covers the values of the peak ratio but not its scale, so the
            // scale is checked here, in the second frame.
            EXPECT_EQ(vectors->getFrame(1).getPlane(0).GetScalarFields().Get(QStringLiteral("Peak ratio"))->GetScaleI(),
                      Hn::LinearScale(1.5, 0.0, QStringLiteral("ratio"), QStringLiteral("peak")));
        }
        EXPECT_EQ(vectors->GetGlobalAttributes().attributeValue("Run").toString(), QStringLiteral("3"));
    }
}

// The six vector formats: 1 to 6.
INSTANTIATE_TEST_SUITE_P(Formats, LoadBufferLibFilePlaneVectors,
                         ::testing::Values(VectorCase{false, 4, false}, VectorCase{false, 1, false},
                                           VectorCase{false, 4, true}, VectorCase{true, 1, false},
                                           VectorCase{true, 4, true}, VectorCase{true, 4, false}));

// ---- Damaged plane tables and records ----

//! Entry `index` of the plane table of a file's bytes, and the position of its record.
std::uint64_t planeEntry(const Bytes& file, std::uint64_t index)
{
    // Entry 1 of the file's offset table gives the position of the plane table, whose entries are
    // 8 bytes each. Index 3 is therefore read 24 bytes behind its start.
    return u64At(file, std::size_t(offsetEntry(file, 1) + 8 * index));
}

//! The first record of a plane-table vector file whose name is `name`.
std::uint64_t recordNamed(const Bytes& file, const std::string& name)
{
    // The loop has no end of its own, so callers must ask for a name that the file contains. Of
    // records with equal names the one listed first is found, which is the only one a test then
    // changes.
    for (std::uint64_t i = 0;; ++i)
    {
        const std::uint64_t at = planeEntry(file, i);
        // A record starts with its 16-bit element type. The name follows at byte 2 and ends with a
        // zero byte.
        if (std::string(reinterpret_cast<const char*>(&file.at(at + 2))) == name)
            return at;
    }
}

TEST(LoadBufferLibFileDamagedPlanes, EntriesPastTheEndOfTheFileAreRefused)
{
    const BufferPtr images = sourceImages(DT_WORD);
    const Bytes file = readFile(exportFile(*images, 2, true, QStringLiteral("damaged.im7")));
    // Entry (1, 1) of the plane table, of the mask table and of the typed-scalar table,
    // whose names and scales are read at open already.
    const std::pair<int, bool> tables[] = {{1, false}, {7, false}, {8, true}};
    // Pairs the index of a table in the file's offset table with the moment its damage is noticed:
    // true means when the file is opened, false when planes are loaded.
    for (const auto& [table, refusedAtOpen] : tables)
    {
        // A fresh copy each time, so that exactly one table is damaged.
        Bytes damaged = file;
        // The typed-scalar table has 4 bytes in front of its entries, which have to be stepped
        // over to hit an entry.
        const std::uint64_t at = offsetEntry(damaged, table) + (table == 8 ? 4 : 0);
        // With two planes per frame, frame 1 plane 1 is entry 1 * 2 + 1 = 3. The new position lies
        // 4096 bytes behind the last byte of the file.
        putU64(damaged, std::size_t(at + 8 * 3), damaged.size() + 4096);
        const QString path = tempPath(QStringLiteral("damaged%1.im7").arg(table));
        writeFile(path, damaged);
        LoadBufferLibFile reader(path, false, true);
        const QString outside = QString::fromLatin1(IM7Container::PositionOutsideFile);
        if (refusedAtOpen)
        {
            // Damage met while opening is kept in the reader and reported by isValid and error(),
            // not thrown, and there is nothing left to load.
            EXPECT_FALSE(reader.isValid());
            EXPECT_EQ(reader.error(), outside);
            continue;
        }
        ASSERT_TRUE(reader.isValid()) << table;
        EXPECT_EQ(thrownMessage<IM7Container::DamagedFile>([&] { reader.load({}); }), outside) << table;
        // Plane (0, 0) has an intact entry, yet it is refused as well: the table is checked as a
        // whole before a plane is read from it.
        EXPECT_EQ(thrownMessage<IM7Container::DamagedFile>([&] { reader.loadPlane(0, 0, false); }), outside) << table;
    }
}

TEST(LoadBufferLibFileDamagedPlanes, RecordsOfAnotherElementTypeAreRefused)
{
    const BufferPtr source = SampleBuffers::makeVectors(false, 4, false, 1, 8, false);
    const Bytes file = readFile(exportFile(*source, 0, true, QStringLiteral("typed.vc7")));
    // An enabled record that claims floats would write four times its plane; an active
    // choice of doubles eight times.
    const std::pair<const char*, E_DataType> retyped[] = {
        {"ENABLED", DT_FLOAT}, {"ACTIVE_CHOICE", DT_DOUBLE}, {"U1", DT_DOUBLE}};
    for (const auto& [name, type] : retyped)
    {
        Bytes damaged = file;
        // The element type is the first field of the record, so its position needs no offset. The
        // name and the stored pixels stay as they were.
        putU16(damaged, std::size_t(recordNamed(damaged, name)), std::uint16_t(type));
        const QString path = tempPath(QStringLiteral("retyped.vc7"));
        writeFile(path, damaged);
        LoadBufferLibFile reader(path, false, true);
        // The wrong type does not prevent opening, as the records of the planes are judged when
        // they are loaded.
        ASSERT_TRUE(reader.isValid());
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { reader.load({}); }),
                  QStringLiteral("Invalid plane wise vector component data type"))
            << name;
    }
}

TEST(LoadBufferLibFileDamagedPlanes, RecordsOfUnknownLettersAreSkipped)
{
    const BufferPtr source = SampleBuffers::makeVectors(false, 1, false, 1, 8, false);
    Bytes file = readFile(exportFile(*source, 0, true, QStringLiteral("letters.vc7")));
    // "U0" becomes "X0": nothing fills the U plane, and nothing overwrites another plane.
    file.at(std::size_t(recordNamed(file, "U0") + 2)) = 'X';
    const QString path = tempPath(QStringLiteral("letters.vc7"));
    writeFile(path, file);
    LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid());
    std::unique_ptr<DataObjects::Variant> object = reader.load({});
    const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
    ASSERT_NE(vectors, nullptr);
    const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*source));
    const DataObjects::VectorField& a = expected.getFrame(0).getPlane(0);
    const DataObjects::VectorField& b = vectors->getFrame(0).getPlane(0);
    for (unsigned int y = 0; y < a.GetSize().height; ++y)
        for (unsigned int x = 0; x < a.GetSize().width; ++x)
        {
            // Planes start out as zero, and the U plane keeps that since no record claims it. V
            // and the enabled flags must be unharmed, which shows that the skipped record did not
            // shift its neighbours.
            EXPECT_EQ(b.GetVectorAtChoice(x, y, 0).x, 0.0f);
            EXPECT_EQ(b.GetVectorAtChoice(x, y, 0).y, a.GetVectorAtChoice(x, y, 0).y);
            EXPECT_EQ(b.IsEnabled(x, y), a.IsEnabled(x, y));
        }
}

TEST(LoadBufferLibFileDamagedPlanes, EnabledFlagsBehindAPeakRatioRecordStayInTheGroup)
{
    // A format-3 file whose record "V3" is renamed "P": the peak ratio comes from it, and
    // the enabled flags go one plane further, beyond the records the table lists.
    const BufferPtr source = SampleBuffers::makeVectors(false, 4, true, 1, 8, false);
    Bytes file = readFile(exportFile(*source, 2, true, QStringLiteral("peak.vc7")));
    const std::uint64_t at = recordNamed(file, "V3");
    // The name is two characters long, so its second one has to become the terminating zero;
    // otherwise the record would be called "P3".
    file.at(std::size_t(at + 2)) = 'P';
    file.at(std::size_t(at + 3)) = 0;
    const QString path = tempPath(QStringLiteral("peak.vc7"));
    writeFile(path, file);
    LoadBufferLibFile reader(path, false, true);
    // The file now lists ten records: the choice codes, seven components, "P" and the enabled
    // flags. With a peak record the flags map to plane 10, although ten records alone would
    // suggest planes 0 to 9, so the memory of the group has to be larger than the number of
    // records.
    ASSERT_TRUE(reader.isValid());
    std::unique_ptr<DataObjects::Variant> object = reader.load({});
    const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(object.get());
    ASSERT_NE(vectors, nullptr);
    const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*source));
    for (unsigned int z = 0; z < expected.getFrame(0).GetDepth(); ++z)
    {
        const DataObjects::VectorField& a = expected.getFrame(0).getPlane(z);
        const DataObjects::VectorField& b = vectors->getFrame(0).getPlane(z);
        // The typed scalar "Peak ratio" of the file is read after the planes and wins.
        const auto& peak = *b.GetScalarFields().Get(QStringLiteral("Peak ratio"));
        for (unsigned int y = 0; y < a.GetSize().height; ++y)
            for (unsigned int x = 0; x < a.GetSize().width; ++x)
            {
                ASSERT_EQ(b.IsEnabled(x, y), a.IsEnabled(x, y)) << x << "," << y << "," << z;
                if (a.IsEnabled(x, y))
                {
                    ASSERT_EQ(b.GetActiveChoice(x, y), a.GetActiveChoice(x, y));
                }
                // Choice 1 is compared because its records are intact. Choice 3 lost its V
                // component to the renamed record and cannot equal the source.
                ASSERT_EQ(b.GetVectorAtChoice(x, y, 1), a.GetVectorAtChoice(x, y, 1));
                ASSERT_EQ(element(peak, x, y), element(*a.GetScalarFields().Get(QStringLiteral("Peak ratio")), x, y));
            }
    }
}

// ---- The position tables read directly ----

//! A file opened as the reader opens it: the header read and the layout checked.
struct OpenFile
{
    // Each initialiser uses the one before it: the reader needs the handle, the header is read
    // through the reader, and the layout needs both.
    explicit OpenFile(const QString& path)
        : handle(std::fopen(path.toLocal8Bit().constData(), "rb")), reader(handle),
          header(IM7Container::Header::read(reader)), layout(reader, header)
    {
        // The tests go on to use positions from the layout, so those are checked against the file
        // first.
        layout.checkSectionPositions(reader);
    }
    ~OpenFile() { std::fclose(handle); }
    // C++ initialises members in the order of their declaration, whatever the constructor lists,
    // so these four must keep this order.
    FILE* handle;
    IM7Container::FileReader reader;
    IM7Container::Header header;
    IM7Container::FileLayout layout;
};

TEST(LoadBufferLibFilePlaneTables, TypedScalarNamesAndScalesOfEveryFrame)
{
    const BufferPtr source = sourceImages(DT_WORD);
    OpenFile file(exportFile(*source, 2, true, QStringLiteral("names.im7")));
    // Both lists start with one entry for an extra plane, to show that the function appends and
    // leaves existing entries alone. They have to stay equally long, as a name and its scales
    // share an index.
    std::vector<QString> names{QStringLiteral("Extra plane")};
    std::vector<std::vector<Hn::LinearScale>> scales(1);
    PrivateBufferIM7::TypedScalar_ReadNamesAndScalesFromPlaneTable(
        file.reader, file.layout, file.layout.table().typedScalarPlanes, SizeZ, Frames, names, scales);
    // The extra plane plus the two typed scalars. A scalar is listed once, although it occurs in
    // all three frames.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], QStringLiteral("Extra plane"));
    // The writer's order of the frame's typed scalars.
    EXPECT_EQ(std::vector<QString>(names.begin() + 1, names.end()),
              (std::vector<QString>{QStringLiteral("Speed"), QStringLiteral("Count")}));
    ASSERT_EQ(scales.size(), 3u);
    ASSERT_EQ(scales[1].size(), Frames);
    // Scales are stored by scalar first and frame second, so scales[1][2] is "Speed" in frame 2.
    // Those of "Count" are not compared, as its texts do not fit the plane records.
    for (unsigned int f = 0; f < Frames; ++f)
        EXPECT_EQ(scales[1][f], speedScale(f)) << f;
    // Without table nothing is read.
    PrivateBufferIM7::TypedScalar_ReadNamesAndScalesFromPlaneTable(file.reader, file.layout, 0, SizeZ, Frames, names,
                                                                   scales);
    // A table position of 0 means that the file has none. The call then returns without adding or
    // removing names, so the lists of the first call stand.
    EXPECT_EQ(names.size(), 3u);
}

TEST(LoadBufferLibFilePlaneTables, TargetsOfAnotherSizeAreRefusedBeforeReading)
{
    const BufferPtr source = sourceImages(DT_WORD);
    OpenFile file(exportFile(*source, 0, true, QStringLiteral("sizes.im7")));
    // One column too narrow: a plane of 6 × 4 flags would not fit the 5 × 4 of this mask, so the
    // size has to be refused before the first flag is copied.
    DataObjects::Mask mask(SizeX - 1, SizeY, true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  PrivateBufferIM7::ReadMaskFromFileWithOffsetTable(file.reader, file.layout,
                                                                    file.layout.table().maskPlaneTable, SizeX, SizeY,
                                                                    SizeZ, Frames, {}, 0, 0, mask);
              }),
              QStringLiteral("Mask does not match the plane of the file."));
    // One row too many, to show that larger targets are refused just like smaller ones: the size
    // must match exactly.
    DataObjects::ScalarFields fields(SizeX, SizeY + 1);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  PrivateBufferIM7::ReadTypedScalarsFromFileWithOffsetTable(
                      file.reader, file.layout, file.layout.table().typedScalarPlanes, SizeX, SizeY, SizeZ, Frames, {},
                      0, 0, fields);
              }),
              QStringLiteral("Source scalar field has wrong size."));
    // The refusal comes before a field is added, so the caller's collection is unchanged.
    EXPECT_TRUE(fields.empty());
    // Of the right size, plane (2, 1) is read.
    DataObjects::Mask right(SizeX, SizeY, true);
    // Plane comes before frame in this call: 1, 2 means plane 1 of frame 2, as the comparison
    // below shows, while loadPlane takes the frame first. The empty braces stand for no frame
    // sizes, so the header's size holds.
    PrivateBufferIM7::ReadMaskFromFileWithOffsetTable(file.reader, file.layout, file.layout.table().maskPlaneTable,
                                                      SizeX, SizeY, SizeZ, Frames, {}, 1, 2, right);
    for (unsigned int y = 0; y < SizeY; ++y)
        for (unsigned int x = 0; x < SizeX; ++x)
            EXPECT_EQ(right.IsValid(x, y), source->GetFrame(2)->GetMask(x, y, 1));
}

TEST(LoadBufferLibFilePlaneTables, RGBImagesEqualThoseOfTheBufferReader)
{
    BufferPtr source = makeImageBuffer(DT_RGB, SizeX, SizeY, 1, 2, 31);
    // One frame with a mask and one without, so both cases are compared with the buffer reader.
    SampleBuffers::setMask(source->GetFrame(1), 5);
    const QString path = exportFile(*source, 2, true, QStringLiteral("colours.im7"));
    OpenFile file(path);
    const std::unique_ptr<DataObjects::RGBImageBuffer> images = PrivateBufferIM7::ReadRGBImageBufferWithPlaneTable(
        file.reader, file.layout, file.header, PrivateBufferIM7::FrameSizeTable());
    ASSERT_NE(images, nullptr);
    // The imported buffer lives until the end of this statement, so the RGB buffer made from it
    // has to hold pixels of its own for the comparisons that follow.
    const DataObjects::RGBImageBuffer expected =
        DataObjects::createRGBImageBufferFromBuffer(*BufferPtr(ImportBuffer(path, {})));
    ASSERT_EQ(images->getFrameCount(), expected.getFrameCount());
    for (unsigned int f = 0; f < expected.getFrameCount(); ++f)
    {
        // Compares all pixels of the frame at once; the masks are kept apart from them and follow
        // one by one.
        EXPECT_EQ(images->getFrame(f).GetPixels(), expected.getFrame(f).GetPixels()) << f;
        for (unsigned int y = 0; y < SizeY; ++y)
            for (unsigned int x = 0; x < SizeX; ++x)
                EXPECT_EQ(images->getFrame(f).GetMask().IsValid(x, y), expected.getFrame(f).GetMask().IsValid(x, y));
    }
    // At least one of the first three pixels must be invalid. If both readers dropped the mask
    // they would agree above, and this check would still fail.
    EXPECT_FALSE(images->getFrame(1).GetMask().IsValid(0, 0) && images->getFrame(1).GetMask().IsValid(1, 0) &&
                 images->getFrame(1).GetMask().IsValid(2, 0));

    // Two planes in one frame. The file itself is intact and opens, so the refusal comes from the
    // RGB reader, which takes one plane per frame.
    OpenFile deep(exportFile(*makeImageBuffer(DT_RGB, SizeX, SizeY, 2, 1, 3), 0, true, QStringLiteral("deep.im7")));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  PrivateBufferIM7::ReadRGBImageBufferWithPlaneTable(deep.reader, deep.layout, deep.header, {});
              }),
              QStringLiteral("Can't read multi plane RGB images into DataObjects yet."));
}
} // namespace
