// Typed scalars through ExportBuffer and ImportBuffer: frame-bound and global ones over
// pack types and both modes, their per-frame scales and Unicode texts, and the cases
// where the sections could put data on the wrong component.

#include "IM7TestSupport.h"
#include "SampleBuffers.h"

#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// The three axis lengths differ, so an export or import that swaps axes puts values at other
// positions. One typed scalar holds 5 * 3 * 2 = 30 values per frame and 90 over the three frames.
constexpr unsigned int SizeX = 5, SizeY = 3, SizeZ = 2, Frames = 3;

// A row's position in the table matters as well as its content: valueAt() shifts the values by the
// row index, and scaleOf() gives row 0 its special scales. Moving "Speed" away from row 0 would
// hand those scales to another type.
struct ScalarKind
{
    // Name without the "TS:" prefix. CreateTypedScalarInFrame() takes it as it is, while lookups
    // by GetComponentIndex() need the prefix added.
    const char* name;
    E_DataType type;
    E_DataType readType; // unsigned char and unsigned int come back as unsigned short
};

// In both modes: plane and frame-bound records hold unsigned char and unsigned int as
// unsigned 16-bit values.
const ScalarKind Scalars[] = {
    {"Speed", DT_DOUBLE, DT_DOUBLE}, {"Count", DT_INT32, DT_INT32}, {"Weight", DT_FLOAT, DT_FLOAT},
    {"Level", DT_WORD, DT_WORD},     {"Flag", DT_BYTE, DT_WORD},    {"Big", DT_UINT32, DT_WORD},
};

//! A value every type holds exactly (the unsigned ones up to 65535).
double valueAt(std::size_t kind, unsigned int f, unsigned int z, unsigned int y, unsigned int x)
{
    // Numbers the elements consecutively over x, y, z and frame, then shifts by 7 per table row,
    // so a value read from the wrong slice, frame or typed scalar differs in nearly all positions.
    // For kind 3, f 1, z 1, y 2, x 3: ((1 * 2 + 1) * 3 + 2) * 5 + 3 + 21 = 79, which the default
    // branch turns into 23700.
    const double base = double(((f * SizeZ + z) * SizeY + y) * SizeX + x + 7 * kind);
    switch (Scalars[kind].type)
    {
    case DT_DOUBLE:
        // Steps of 1/8 are exact in binary, so the test can compare with ASSERT_EQ instead of a
        // tolerance. The range is -3.0 to 8.125.
        return base * 0.125 - 3.0;
    case DT_FLOAT:
        return base * 0.5 + 0.25;
    case DT_INT32:
        // Runs from -33000 to 56000, which neither a signed nor an unsigned 16-bit type can hold
        // as a whole. Storing these ints as words would therefore show.
        return base * 1000.0 - 40000.0;
    case DT_BYTE:
        // With the present sizes base reaches only 117 here, so the modulo changes nothing. It
        // keeps the values within a byte if the sizes grow.
        return double(int(base) % 251);
    default:
        // Serves DT_WORD and DT_UINT32. The largest value is 124 * 300 = 37200 for "Big": below
        // the 65535 that the file can hold, but above 32767, so a signed reading would fail.
        return base * 300.0;
    }
}

// Used both to set the scales and to check them after reading, so the expected scale needs no
// second copy. For "Speed" in frame 2 it gives factor 3.0 and offset -1.0.
Hn::LinearScale scaleOf(std::size_t kind, unsigned int f)
{
    // "Speed" changes its scale per frame and carries text beyond Latin-1.
    if (kind == 0)
        return Hn::LinearScale(1.0 + f, -0.5 * f, QStringLiteral("m/s \u2192 %1").arg(f),
                               QStringLiteral("velocity \u03c9"));
    // Ignores the frame, so these typed scalars have one scale throughout the buffer, unlike
    // "Speed". The row index in the texts still tells them apart: "Count" has "u1" and "d1".
    return Hn::LinearScale(2.0, 1.0, QStringLiteral("u%1").arg(kind), QStringLiteral("d%1").arg(kind));
}

//! A 16-bit image buffer with the typed scalars, a mask on frame 1 and three global
//! typed scalars.
BufferPtr makeBuffer()
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, SizeX, SizeY, SizeZ, Frames, 5);
    // Frame 1 gets its mask first, so its components come in another order than frame 0's.
    buffer->GetFrame(1)->CreateMask();
    // A single masked pixel in the second slice. The round-trip test reads this same position in
    // all frames, so both places must change together.
    buffer->GetFrame(1)->SetMask(2, 1, 1, false);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        for (std::size_t k = 0; k < std::size(Scalars); ++k)
        {
            CreateTypedScalarInFrame(frame, Scalars[k].name, Scalars[k].type);
            // Looked up again for each frame and not reused: frame 1 already holds its mask at
            // this point, so the same name has another index there.
            const int c = frame->GetComponentIndex(std::string("TS:") + Scalars[k].name);
            frame->SetComponentScale(c, scaleOf(k, f));
            for (unsigned int z = 0; z < SizeZ; ++z)
                for (unsigned int y = 0; y < SizeY; ++y)
                    for (unsigned int x = 0; x < SizeX; ++x)
                        frame->GetComponentPlane(c, z)->SetPixelDouble(x, y, valueAt(k, f, z, y, x));
        }
    }

    // Sizes 4, 2, 1 and 3 make 24 values. The volume plane shows them as 4 columns and 2 * 1 * 3 =
    // 6 rows, which is where the loop limits below come from.
    C_TypedScalarGlobal calibration = CreateTypedScalarGlobal(buffer.get(), "Calibration", DT_DOUBLE, 4, 2, 1, 3);
    I_PlaneBase* volume = calibration.GetPlaneWithVolumeData();
    // Columns add at most 0.75 and rows add steps of 10, so all 24 values differ. The last one is
    // 3 * 0.25 + 5 * 10 = 50.75.
    for (unsigned int y = 0; y < 6; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            volume->SetPixelDouble(x, y, x * 0.25 + y * 10.0);
    calibration.SetScale(C_TypedScalarGlobal::ScaleX,
                         Hn::LinearScale(0.1, 2.0, QStringLiteral("mm"), QStringLiteral("x")));
    calibration.SetScale(C_TypedScalarGlobal::ScaleI,
                         Hn::LinearScale(3.0, 0.0, QStringLiteral("K"), QStringLiteral("T")));
    // Unsigned bytes and ints are stored as 16-bit words, element by element.
    C_TypedScalarGlobal bytes = CreateTypedScalarGlobal(buffer.get(), "Codes", DT_BYTE, 3, 1, 1, 1);
    // All three codes lie above 127, so reading them back as signed bytes would give negative
    // numbers.
    for (unsigned int x = 0; x < 3; ++x)
        bytes.GetPlaneWithVolumeData()->SetPixelInt32(x, 0, int(200 + 20 * x)); // 200, 220, 240
    // Starts at 65535, the largest value an unsigned 16-bit word holds, then 64535 and 63535. One
    // more than the first would make the writer refuse the buffer.
    C_TypedScalarGlobal counts = CreateTypedScalarGlobal(buffer.get(), "Counts", DT_UINT32, 3, 1, 1, 1);
    for (unsigned int x = 0; x < 3; ++x)
        counts.GetPlaneWithVolumeData()->SetPixelInt32(x, 0, int(65535 - 1000 * x));
    return buffer;
}

using TypedScalarCase = std::tuple<int, bool>;

// The parameter is the pack type and whether a plane table is written. The fixture holds no state;
// each case builds its own buffer.
class IM7TypedScalarRoundTrip : public ::testing::TestWithParam<TypedScalarCase>
{
};

// Writes the sample buffer to bytes, reads it back and compares against valueAt() and scaleOf(),
// or against the written buffer where no formula exists. The source buffer must therefore stay
// alive and unchanged until the end.
TEST_P(IM7TypedScalarRoundTrip, ValuesScalesAndGlobalsComeBack)
{
    const auto [packType, planeTable] = GetParam();
    const BufferPtr buffer = makeBuffer();
    const BufferPtr read = importBytes(exportToBytes(buffer.get(), packType, planeTable));
    // Fatal on a mismatch, because the loops below index the read buffer by Frames.
    ASSERT_EQ(read->GetFrameCount(), Frames);
    // The fixed-bits codes keep only a window of each pixel; typed scalars stay lossless.
    const bool lossyPixels = packType >= 3 && packType <= 18;
    // Among the instantiated pack types only 3 falls in the lossy range. Its image pixels are
    // skipped, but the typed scalars below are still compared exactly.
    if (!lossyPixels)
        expectSamePixels(*buffer, *read);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        const I_Frame* frame = read->GetFrame(f);
        // The mask travels in its own section, never as a typed scalar.
        EXPECT_LT(frame->GetComponentIndex("TS:MASK"), 0);
        EXPECT_EQ(frame->GetMask(2, 1, 1), f != 1);
        // The reference is taken from frame 1 for each read frame, since it is the only written
        // frame that has a mask component.
        EXPECT_EQ(
            frame->GetComponentScale(frame->GetComponentIndex(I_Frame::COMPONENT_MASK)),
            buffer->GetFrame(1)->GetComponentScale(buffer->GetFrame(1)->GetComponentIndex(I_Frame::COMPONENT_MASK)));
        for (std::size_t k = 0; k < std::size(Scalars); ++k)
        {
            SCOPED_TRACE(testing::Message() << "frame " << f << " typed scalar " << Scalars[k].name);
            const int c = frame->GetComponentIndex(std::string("TS:") + Scalars[k].name);
            // Stops here on a missing component, as the calls below would otherwise get a negative
            // index.
            ASSERT_GE(c, 0);
            // Compares with readType and not type: "Flag" and "Big" are expected as DT_WORD, the
            // other four unchanged.
            EXPECT_EQ(frame->GetComponentType(c), Scalars[k].readType);
            EXPECT_EQ(frame->GetComponentScale(c), scaleOf(k, f));
            // ASSERT_EQ ends the test at the first wrong element. EXPECT_EQ could report up to 30
            // per typed scalar and frame.
            for (unsigned int z = 0; z < SizeZ; ++z)
                for (unsigned int y = 0; y < SizeY; ++y)
                    for (unsigned int x = 0; x < SizeX; ++x)
                        ASSERT_EQ(frame->GetComponentPlane(c, z)->GetPixelDouble(x, y), valueAt(k, f, z, y, x));
        }
    }

    const C_TypedScalarGlobal calibration(read.get(), "Calibration");
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, sizeF = 0;
    // A false result means the sizes were not delivered, so the test stops before it compares them
    // or touches the volume plane.
    ASSERT_TRUE(calibration.GetSize(sizeX, sizeY, sizeZ, sizeF));
    EXPECT_EQ(std::vector<unsigned int>({sizeX, sizeY, sizeZ, sizeF}), std::vector<unsigned int>({4, 2, 1, 3}));
    for (unsigned int y = 0; y < 6; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            ASSERT_EQ(calibration.GetPlaneWithVolumeData()->GetPixelDouble(x, y), x * 0.25 + y * 10.0);
    const C_TypedScalarGlobal original(buffer.get(), "Calibration");
    EXPECT_EQ(calibration.GetScale(C_TypedScalarGlobal::ScaleX), original.GetScale(C_TypedScalarGlobal::ScaleX));
    EXPECT_EQ(calibration.GetScale(C_TypedScalarGlobal::ScaleI), original.GetScale(C_TypedScalarGlobal::ScaleI));
    const C_TypedScalarGlobal codes(read.get(), "Codes");
    ASSERT_TRUE(codes.GetSize(sizeX, sizeY, sizeZ, sizeF));
    for (unsigned int x = 0; x < 3; ++x)
        EXPECT_EQ(codes.GetPlaneWithVolumeData()->GetPixelInt32(x, 0), int(200 + 20 * x));
    const C_TypedScalarGlobal counts(read.get(), "Counts");
    ASSERT_TRUE(counts.GetSize(sizeX, sizeY, sizeZ, sizeF));
    EXPECT_EQ(sizeX, 3u);
    for (unsigned int x = 0; x < 3; ++x)
        EXPECT_EQ(counts.GetPlaneWithVolumeData()->GetPixelInt32(x, 0), int(65535 - 1000 * x));
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique.
// Pack type 4098 without a plane table becomes "pack4098_records".
std::string typedScalarCaseName(const ::testing::TestParamInfo<TypedScalarCase>& info)
{
    const auto& [pack, planeTable] = info.param;
    return "pack" + std::to_string(pack) + (planeTable ? "_planes" : "_records");
}

// Seven pack types times two modes give 14 cases. A new pack type between 3 and 18 also skips the
// pixel comparison in the test.
INSTANTIATE_TEST_SUITE_P(PackTypes, IM7TypedScalarRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 19, 20, 4098), ::testing::Bool()),
                         typedScalarCaseName);

TEST(IM7TypedScalarRoundTrip, FrameScalesLandOnTheirComponentWhenTheMaskComesAfterThem)
{
    // Frame 0 lists the image, "TS:Gain" and then its mask; the reader lists the image,
    // the mask and then the typed scalars.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 2, 1, 2, 3);
    for (unsigned int f = 0; f < 2; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        CreateTypedScalarInFrame(frame, "Gain", DT_FLOAT);
        // Factors 1.0 and 2.0 differ between the frames, so a scale that lands in the wrong frame
        // is noticed as well as one on the wrong component. The unit holds a character outside
        // Latin-1.
        frame->SetComponentScale(frame->GetComponentIndex("TS:Gain"),
                                 Hn::LinearScale(1.0 + f, 0.0, QStringLiteral("g\u2080"), QStringLiteral("gain")));
        frame->CreateMask();
    }
    // Guards the premise of the test. If the mask came first in the written frame, both sides
    // would list the components alike and scales assigned by position would pass unnoticed.
    ASSERT_LT(buffer->GetFrame(0)->GetComponentIndex("TS:Gain"),
              buffer->GetFrame(0)->GetComponentIndex(I_Frame::COMPONENT_MASK));
    const Hn::LinearScale maskScale =
        buffer->GetFrame(0)->GetComponentScale(buffer->GetFrame(0)->GetComponentIndex(I_Frame::COMPONENT_MASK));
    for (const bool planeTable : {false, true})
    {
        SCOPED_TRACE(planeTable ? "plane table" : "records");
        const BufferPtr read = importBytes(exportToBytes(buffer.get(), 2, planeTable));
        for (unsigned int f = 0; f < 2; ++f)
        {
            const I_Frame* frame = read->GetFrame(f);
            EXPECT_EQ(frame->GetComponentScale(frame->GetComponentIndex("TS:Gain")),
                      buffer->GetFrame(f)->GetComponentScale(buffer->GetFrame(f)->GetComponentIndex("TS:Gain")));
            EXPECT_EQ(frame->GetComponentScale(frame->GetComponentIndex(I_Frame::COMPONENT_MASK)), maskScale);
        }
    }
}

// The component holds 1.5 to 6.5 and the global -7 and -8, with different sizes too. A lookup that
// confuses the two kinds of one name therefore cannot return an expected value.
TEST(IM7TypedScalarRoundTrip, ComponentAndGlobalOfOneNameKeepTheirOwnValues)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 3, 2, 1, 1, 4);
    I_Frame* frame = buffer->GetFrame(0);
    CreateTypedScalarInFrame(frame, "Shared", DT_FLOAT);
    const int c = frame->GetComponentIndex("TS:Shared");
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
            frame->GetComponentPlane(c, 0)->SetPixelDouble(x, y, 1.5 + x + 3 * y);
    C_TypedScalarGlobal global = CreateTypedScalarGlobal(buffer.get(), "Shared", DT_FLOAT, 2, 1, 1, 1);
    global.GetPlaneWithVolumeData()->SetPixelDouble(0, 0, -7.0);
    global.GetPlaneWithVolumeData()->SetPixelDouble(1, 0, -8.0);

    const BufferPtr read = importBytes(exportToBytes(buffer.get(), 0, false));
    const I_Frame* readFrame = read->GetFrame(0);
    const int readComponent = readFrame->GetComponentIndex("TS:Shared");
    ASSERT_GE(readComponent, 0);
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
            EXPECT_EQ(readFrame->GetComponentPlane(readComponent, 0)->GetPixelDouble(x, y), 1.5 + x + 3 * y);
    const C_TypedScalarGlobal readGlobal(read.get(), "Shared");
    // The plane pointer is dereferenced on the next line, so a global that was not read must end
    // the test here.
    ASSERT_NE(readGlobal.GetPlaneWithVolumeData(), nullptr);
    EXPECT_EQ(readGlobal.GetPlaneWithVolumeData()->GetPixelDouble(1, 0), -8.0);
}

TEST(IM7TypedScalarRoundTrip, ZeroValueAttributeGoesWithEveryMaskForm)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2, 6);
    buffer->GetFrame(0)->CreateMask();
    buffer->GetFrame(0)->SetMask(1, 1, 0, false);
    C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero", QStringLiteral("0"));
    // Four exports of one buffer: unpacked and packed, each with and without a plane table. They
    // rely on the export leaving the buffer's mask and attribute in place for the next round.
    for (const int packType : {0, 2})
        for (const bool planeTable : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "pack " << packType << " plane table " << planeTable);
            const BufferPtr read = importBytes(exportToBytes(buffer.get(), packType, planeTable));
            EXPECT_TRUE(C_BufferAttributes(read.get()).GetString("DisplayReplaceByZero").isEmpty());
            EXPECT_FALSE(read->GetFrame(0)->GetMask(1, 1, 0));
            // An unmasked pixel is checked too; otherwise a mask that excludes all pixels would
            // pass.
            EXPECT_TRUE(read->GetFrame(0)->GetMask(0, 0, 0));
        }
}

TEST(IM7TypedScalarRoundTrip, FrameScalesFindTheirTypedScalarWhenTheZeroValueMakesMasks)
{
    // No mask section: the reader makes masks from "DisplayReplaceByZero" before it reads
    // the typed scalars, so "TS:Gain" comes after a mask that the writer did not count.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 3, 6);
    C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero", QStringLiteral("0"));
    // Shared by setup and check. The factor and the unit text both change with the frame: frame 2
    // has factor 3.0 and a unit ending in "2".
    const auto gainScale = [](unsigned int f) {
        return Hn::LinearScale(1.0 + f, -2.0, QStringLiteral("g\u2080 %1").arg(f), QStringLiteral("gain"));
    };
    for (unsigned int f = 0; f < 3; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        CreateTypedScalarInFrame(frame, "Gain", DT_FLOAT);
        frame->SetComponentScale(frame->GetComponentIndex("TS:Gain"), gainScale(f));
    }
    const BufferPtr read = importBytes(exportToBytes(buffer.get(), 0, false));
    for (unsigned int f = 0; f < 3; ++f)
    {
        const I_Frame* frame = read->GetFrame(f);
        // The case depends on this mask: without it the component indices would not shift and the
        // scale check below would prove little.
        ASSERT_TRUE(frame->HasMask()) << f;
        EXPECT_EQ(frame->GetComponentScale(frame->GetComponentIndex("TS:Gain")), gainScale(f)) << f;
        // Catches a scale that was applied by the writer's index and so ended on the mask, even if
        // the typed scalar received it as well.
        EXPECT_NE(frame->GetComponentScale(frame->GetComponentIndex(I_Frame::COMPONENT_MASK)), gainScale(f)) << f;
    }
}

//! Vector buffers of every format with two typed scalars whose scales change per frame
//! and carry units beyond Latin-1, with or without masks.
struct VectorTypedScalarCase
{
    const char* name;
    bool threeComponents;
    // The table uses 1 or 4. The test turns this into a flag with "choices == 4", so another count
    // would be taken for the single-choice form.
    int choices;
    bool peakRatio;
    bool masks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would print as raw bytes.
void PrintTo(const VectorTypedScalarCase& c, std::ostream* os)
{
    *os << c.name;
}

// clang-format off
const VectorTypedScalarCase VectorTypedScalarCases[] = {
    {"format1", false, 4, false, false}, {"format1_masks", false, 4, false, true},
    {"format2", false, 1, false, false}, {"format2_masks", false, 1, false, true},
    {"format3", false, 4, true, false},  {"format3_masks", false, 4, true, true},
    {"format4", true, 1, false, false},  {"format4_masks", true, 1, false, true},
    {"format5", true, 4, true, false},   {"format5_masks", true, 4, true, true},
    {"format6", true, 4, false, false},  {"format6_masks", true, 4, false, true},
};
// clang-format on

Hn::LinearScale vectorScalarScale(int k, unsigned int f)
{
    // The factor alone is not unique: k 0 in frame 1 and k 1 in frame 0 both give 1.5. Their
    // offsets, 0.25 and -1.0, and the numbers in the unit keep them apart.
    return Hn::LinearScale(0.5 + k + f, 0.25 * f - k, QStringLiteral("\u00b5m/s %1.%2").arg(k).arg(f),
                           QStringLiteral("\u03c9 %1").arg(f));
}

BufferPtr vectorsWithTypedScalars(const VectorTypedScalarCase& c)
{
    // release() gives up the helper's ownership so that BufferPtr can take over the same object.
    BufferPtr buffer(SampleBuffers::makeVectors(c.threeComponents, c.choices, c.peakRatio, 3, 8, true).release());
    for (unsigned int f = 0; f < 3; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        for (int k = 0; k < 2; ++k)
        {
            const std::string name = k == 0 ? "Quality" : "Count";
            CreateTypedScalarInFrame(frame, name, k == 0 ? DT_FLOAT : DT_INT32);
            const int component = frame->GetComponentIndex("TS:" + name);
            frame->SetComponentScale(component, vectorScalarScale(k, f));
            // Sets one element per slice to a value that names its origin: "Count" in frame 2,
            // slice 1 gets 10 + 2 + 1 = 13.
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
                frame->GetComponentPlane(component, z)->SetPixelDouble(1, 2, 10.0 * k + f + z);
        }
        // The mask is added after both typed scalars, so in the written frames it comes behind
        // them.
        if (c.masks)
        {
            frame->CreateMask();
            // The masked column moves with the frame: 0, 1 and 2. With three frames the modulo has
            // no effect; it limits the column to 0 to 4.
            frame->SetMask(f % 5, 1, 0, false);
        }
    }
    return buffer;
}

class VC7TypedScalarScales : public ::testing::TestWithParam<VectorTypedScalarCase>
{
};

// Checks both the position of the typed scalars in the read frames and the scales they carry,
// because a scale is only right if the index in the file and the index in the frame agree.
TEST_P(VC7TypedScalarScales, PerFrameScalesAndUnitsComeBackOnTheirTypedScalars)
{
    const VectorTypedScalarCase& c = GetParam();
    const BufferPtr buffer = vectorsWithTypedScalars(c);
    for (const bool planeTable : {false, true})
    {
        SCOPED_TRACE(planeTable ? "plane table" : "single block");
        const BufferPtr read = importBytes(exportToBytes(buffer.get(), 2, planeTable, QStringLiteral("data.vc7")),
                                           false, QStringLiteral("data.vc7"));
        ASSERT_EQ(read->GetFrameCount(), 3u);
        // The indices by which the files name typed scalars are those of the frames read.
        const unsigned int first = IM7Container::firstTypedScalarComponent(
            IM7Container::vectorFormatFor(c.threeComponents, c.choices == 4, c.peakRatio), c.masks);
        for (unsigned int f = 0; f < 3; ++f)
        {
            const I_Frame* frame = read->GetFrame(f);
            // "Quality" was created before "Count", so it is expected at the first typed scalar
            // index and "Count" directly after it, with or without masks.
            EXPECT_EQ(frame->GetComponentIndex("TS:Quality"), int(first)) << "frame " << f;
            EXPECT_EQ(frame->GetComponentIndex("TS:Count"), int(first) + 1) << "frame " << f;
            for (int k = 0; k < 2; ++k)
            {
                const int component = frame->GetComponentIndex(k == 0 ? "TS:Quality" : "TS:Count");
                ASSERT_GE(component, 0);
                EXPECT_EQ(frame->GetComponentScale(component), vectorScalarScale(k, f)) << "frame " << f << ", " << k;
                // Reads the second slice, so each vector format must have at least two. The
                // expected value is the setup formula with z = 1.
                EXPECT_EQ(frame->GetComponentPlane(component, 1)->GetPixelDouble(1, 2), 10.0 * k + f + 1);
            }
            if (c.peakRatio)
            {
                // This component comes with the sample vectors and gets no scale in this file, so
                // the written frame serves as the reference.
                EXPECT_EQ(
                    frame->GetComponentScale(frame->GetComponentIndex("TS:Peak ratio")),
                    buffer->GetFrame(f)->GetComponentScale(buffer->GetFrame(f)->GetComponentIndex("TS:Peak ratio")))
                    << "frame " << f;
            }
            // The frame's own components keep their scales.
            EXPECT_EQ(frame->GetComponentScale(0), buffer->GetFrame(f)->GetComponentScale(0)) << "frame " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VC7TypedScalarScales, ::testing::ValuesIn(VectorTypedScalarCases),
                         [](const ::testing::TestParamInfo<VectorTypedScalarCase>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
