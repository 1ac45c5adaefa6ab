// Write-read round trips of vector buffers: the six vector formats, with and without
// plane table, over the pack types that vector data take, at sizes from a few points to
// the vector field of a whole camera frame.

#include "IM7TestSupport.h"

#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// What makeVectorBuffer has to build for one vector format, and the format number that the file
// must then hold at byte 4.
struct VectorKind
{
    const char* name;
    bool threeComponents;
    int choices;
    bool peakRatio;
    int format;
};

// Tests further down pick entries by index: Kinds[0] for four choices and Kinds[1] for one choice,
// both with two components and no peak ratio. Changing the order changes what they test.
const VectorKind Kinds[] = {
    {"2c4", false, 4, false, 1}, {"2c1", false, 1, false, 2},   {"2c4peak", false, 4, true, 3},
    {"3c1", true, 1, false, 4},  {"3c4peak", true, 4, true, 5}, {"3c4", true, 4, false, 6},
};

//! The grid points, slices and frames of a vector buffer.
struct FieldSize
{
    const char* name;
    unsigned int sizeX, sizeY, sizeZ, frames;
};

// Small frames with slices, rows of 53 and 54 points and 8 x 8 points (the room of
// the plane records decides between them with pack type 0), and the vector field of a
// 1280 x 1024 camera frame at a grid of 4, past the 1 MiB chunks of the codecs.
const FieldSize Sizes[] = {
    {"5x3z2f3", 5, 3, 2, 3}, {"53x1", 53, 1, 1, 1},      {"54x1", 54, 1, 1, 1},
    {"8x8", 8, 8, 1, 1},     {"camera", 320, 256, 1, 2},
};
// The default size of makeVectorBuffer. The layout tests also use these constants for their loops
// and expected record sizes, so they must match the buffers built there.
constexpr unsigned int SizeX = 5, SizeY = 3, SizeZ = 2, Frames = 3;

// A value that depends only on its place, so that a swapped component, choice, slice or frame
// shows up. Each point owns 16 pattern indices, of which four choices of three axes use 0 to 11 (3
// * 3 + 2). A pattern value of 100 becomes 100 / 4 - 20 = 5.
float valueAt(unsigned int f, unsigned int z, unsigned int i, int c, int axis)
{
    return float(patternByte(((f * SizeZ + z) * 64 + i) * 16 + unsigned(c * 3 + axis), 5)) / 4.0f - 20.0f;
}

// The factor is 0.5, 1.5, 2.5 for frames 0, 1, 2 and the description carries the frame number, so
// a scale read into the wrong frame is noticed.
Hn::LinearScale peakRatioScale(unsigned int f)
{
    return Hn::LinearScale(0.5 + f, 0.0, QStringLiteral("ratio"), QStringLiteral("peak %1").arg(f));
}

// Builds the source buffer of the round trips. The grid is 4 in X and Z, and only gridY varies;
// the same arguments give the same buffer on each call.
BufferPtr makeVectorBuffer(const VectorKind& kind, unsigned int gridY,
                           const FieldSize& size = {"small", SizeX, SizeY, SizeZ, Frames})
{
    BufferPtr buffer(CreateBuffer());
    for (unsigned int f = 0; f < size.frames; ++f)
    {
        I_FrameVector* frame = nullptr;
        if (kind.threeComponents)
            frame =
                buffer->CreateFrameVector3C(size.sizeX, size.sizeY, size.sizeZ, kind.choices, DT_FLOAT, 4, gridY, 4);
        else
            frame =
                buffer->CreateFrameVector2C(size.sizeX, size.sizeY, size.sizeZ, kind.choices, DT_FLOAT, 4, gridY, 4);
        // The peak ratio is an added component, so it is created here, before the plane accesses
        // that fill it.
        if (kind.peakRatio)
            frame->SetComponentScale(frame->AddComponent("TS:Peak ratio", DT_FLOAT, {}), peakRatioScale(f));
        for (unsigned int z = 0; z < size.sizeZ; ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            // The index i counts through the whole plane and is not reset for each row; it starts
            // again at 0 in the next slice.
            for (unsigned int y = 0, i = 0; y < size.sizeY; ++y)
                for (unsigned int x = 0; x < size.sizeX; ++x, ++i)
                {
                    // The third value is passed for two-component frames as well; the reading side
                    // compares whatever GetVector gives for it.
                    for (int c = 0; c < kind.choices; ++c)
                        access.SetVector(x, y, valueAt(f, z, i, c, 0), valueAt(f, z, i, c, 1), valueAt(f, z, i, c, 2),
                                         c);
                    // Every fourth point disabled; active choices cycle.
                    access.SetEnabled(x, y, (i + f) % 4 != 0);
                    // Adding z shifts the choices against the disabled points. In frame 0, point 4
                    // is disabled in both slices, but its choice is 0 in slice 0 and 1 in slice 1.
                    // With one choice the result is 0 throughout.
                    access.SetVectorActive(x, y, int(i + z) % kind.choices);
                    // The remainder keeps the ratio at 4096.5 or less, where steps of one half are
                    // exact in a float, even in the camera field of 81920 points.
                    if (kind.peakRatio)
                        access.SetPeakRatio(x, y, 1.5f + float(i % 4096));
                }
        }
    }
    return buffer;
}

//! Test parameters print as their names, not as bytes.
void PrintTo(const VectorKind& kind, std::ostream* os)
{
    *os << kind.name;
}
// gtest finds these functions through the namespace of their argument, so they must stay in the
// same namespace as the types.
void PrintTo(const FieldSize& size, std::ostream* os)
{
    *os << size.name;
}

using VectorCase = std::tuple<VectorKind, int, bool, FieldSize>;

// The parameter holds kind, pack type, plane table and size in the order of VectorCase; the
// Combine call and the structured bindings depend on that order.
class VC7RoundTrip : public ::testing::TestWithParam<VectorCase>
{
};

// Exports a buffer, checks header words at fixed byte offsets, imports the bytes and compares each
// point with the source. Values are compared exactly, since all the pack types used here must keep
// them bit for bit.
TEST_P(VC7RoundTrip, ReadsBackTheVectorsAndTheirStates)
{
    const auto [kind, packType, planeTable, size] = GetParam();
    // The Y grid changes along with the plane table, so the suite covers one grid equal to X and
    // one that differs from it.
    const BufferPtr buffer = makeVectorBuffer(kind, planeTable ? 4 : 2, size);
    const Bytes file = exportToBytes(buffer.get(), packType, planeTable, QStringLiteral("data.vc7"));
    EXPECT_EQ(u16At(file, 4), kind.format);
    // The file holds the pack type really used: 20 stays 20, 2 and 4098 become 2, and 0, 1, 7 and
    // 19 become 0.
    const int resolved = packType == 2 || packType == 20 || packType == 4098 ? (packType == 20 ? 20 : 2) : 0;
    EXPECT_EQ(u16At(file, 2), resolved);
    EXPECT_EQ(u16At(file, 26), 4);
    EXPECT_EQ(u16At(file, 28), planeTable ? 5 : 7);
    EXPECT_EQ(u16At(file, 32), planeTable ? 0 : 2);
    EXPECT_EQ(u16At(file, 34), planeTable ? 0 : 4);
    // This word is 1 just for one-choice files without plane table, the ones that carry their
    // enabled flags as a typed scalar. OneChoiceFilesEnableThePointsWithAVector sets it to 0 to
    // get a file without flags.
    EXPECT_EQ(u16At(file, 36), kind.choices == 1 && !planeTable ? 1 : 0);

    const BufferPtr read = importBytes(file, false, QStringLiteral("data.vc7"));
    ASSERT_EQ(read->GetFrameCount(), size.frames);
    for (unsigned int f = 0; f < size.frames; ++f)
    {
        auto* source = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        auto* target = dynamic_cast<I_FrameVector*>(read->GetFrame(f));
        // The checks below dereference the pointer, so a frame that is no vector frame has to end
        // the test here.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(dynamic_cast<I_FrameVector3C*>(target) != nullptr, kind.threeComponents);
        EXPECT_EQ(target->GetChoices(), unsigned(kind.choices));
        EXPECT_EQ(target->GetVectorGridX(), 4u);
        EXPECT_EQ(target->GetVectorGridY(), planeTable ? 4u : 2u);
        EXPECT_EQ(target->GetVectorGridZ(), 4u);
        EXPECT_EQ(target->GetComponentIndex("TS:Peak ratio") >= 0, kind.peakRatio);
        if (kind.peakRatio)
        {
            EXPECT_EQ(target->GetComponentScale(target->GetComponentIndex("TS:Peak ratio")), peakRatioScale(f));
        }
        // The flags component must be gone after the import, and the export must not leave one
        // behind in the source buffer either.
        EXPECT_LT(target->GetComponentIndex("TS:isValid"), 0);
        EXPECT_LT(source->GetComponentIndex("TS:isValid"), 0);
        // The loops below run over the sizes of the parameter, so a frame of another size must
        // stop the test before they index it.
        ASSERT_EQ(target->GetSizeX(), size.sizeX);
        ASSERT_EQ(target->GetSizeY(), size.sizeY);
        ASSERT_EQ(target->GetSizeZ(), size.sizeZ);
        for (unsigned int z = 0; z < size.sizeZ; ++z)
        {
            C_VectorPlaneAccess in(source, z), out(target, z);
            for (unsigned int y = 0; y < size.sizeY; ++y)
                for (unsigned int x = 0; x < size.sizeX; ++x)
                {
                    // gtest evaluates the streamed message only when a check fails, so the text
                    // costs nothing for matching points. The checks in the loop are ASSERTs: one
                    // wrong camera field stops at its first point instead of reporting up to
                    // 81920.
                    const auto at = [&] {
                        return testing::Message() << "frame " << f << " slice " << z << " at " << x << "," << y;
                    };
                    for (int c = 0; c < kind.choices; ++c)
                    {
                        // The third component starts at 0 on both sides, so the comparison stays
                        // defined if GetVector leaves it alone for two-component frames.
                        float u0, v0, w0 = 0, u1, v1, w1 = 0;
                        in.GetVector(x, y, u0, v0, w0, c);
                        out.GetVector(x, y, u1, v1, w1, c);
                        ASSERT_EQ(u1, u0) << at();
                        ASSERT_EQ(v1, v0) << at();
                        ASSERT_EQ(w1, w0) << at();
                    }
                    // One-choice files without plane table keep the enabled flags in the
                    // typed scalar "TS:isValid", which is gone once they are set.
                    ASSERT_EQ(out.IsEnabled(x, y), in.IsEnabled(x, y)) << at();
                    // The selector of four-choice blocks stores no choice for disabled points.
                    const bool selectorOnly = kind.choices == 4 && !planeTable;
                    // In frame 0, slice 1, point 4 is disabled and was given choice 1. A
                    // four-choice file without plane table returns 0 for it, one with plane table
                    // returns the stored choice.
                    ASSERT_EQ(out.GetVectorActive(x, y),
                              selectorOnly && !in.IsEnabled(x, y) ? 0 : in.GetVectorActive(x, y))
                        << at();
                    if (kind.peakRatio)
                    {
                        ASSERT_EQ(out.GetPeakRatio(x, y), in.GetPeakRatio(x, y)) << at();
                    }
                }
        }
    }
}

// gtest needs unique names made of letters, digits and underscores, so each parameter adds its
// part, as in "2c4peak_pack20_planes_8x8".
std::string vectorCaseName(const ::testing::TestParamInfo<VectorCase>& info)
{
    const auto& [kind, pack, planeTable, size] = info.param;
    return std::string(kind.name) + "_pack" + std::to_string(pack) + (planeTable ? "_planes_" : "_block_") + size.name;
}

// Six kinds, seven pack types, with and without plane table, and five sizes make 420 tests. A new
// entry in Kinds or Sizes multiplies with all the others.
INSTANTIATE_TEST_SUITE_P(Formats, VC7RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::Values(0, 1, 2, 7, 19, 20, 4098),
                                            ::testing::Bool(), ::testing::ValuesIn(Sizes)),
                         vectorCaseName);

// Each case is a buffer that can be created but not saved as VC7. Save must throw the exact
// message given and leave the stream empty.
TEST(VC7Writer, RefusesBuffersTheFormatsCannotHold)
{
    struct FrameSpec
    {
        bool threeComponents;
        int choices;
        E_DataType type;
        unsigned int gridY;
    };
    struct Case
    {
        const char* name;
        std::vector<FrameSpec> frames;
        QString message;
    };
    // Apart from the named difference the frames of a case are alike, so that no other check can
    // answer first. In MixedComponents the message counts frames from 0: the second one is frame
    // 1.
    const Case cases[] = {
        {"GridSizes",
         {{false, 1, DT_FLOAT, 4}, {false, 1, DT_FLOAT, 2}},
         QStringLiteral("Can't export vector fields in VC7 with different grid sizes in the frames.")},
        {"Choices",
         {{false, 1, DT_FLOAT, 4}, {false, 4, DT_FLOAT, 4}},
         QStringLiteral("Can't export vector fields in VC7 with different number of choices.")},
        {"TwoChoices",
         {{false, 2, DT_FLOAT, 4}},
         QStringLiteral("Can't export vector fields in VC7 with other than 1 or 4 choices.")},
        {"MixedComponents",
         {{false, 1, DT_FLOAT, 4}, {true, 1, DT_FLOAT, 4}},
         QStringLiteral("Can't export frames that differ from the first frame in type, data type, size or components "
                        "to IM7 (frame 1).")},
        {"Doubles", {{false, 1, DT_DOUBLE, 4}}, QStringLiteral("Can't export this data type to IM7.")},
    };
    for (const Case& c : cases)
    {
        BufferPtr buffer(CreateBuffer());
        for (const FrameSpec& frame : c.frames)
        {
            if (frame.threeComponents)
                buffer->CreateFrameVector3C(3, 3, 1, frame.choices, frame.type, 4, frame.gridY, 4);
            else
                buffer->CreateFrameVector2C(3, 3, 1, frame.choices, frame.type, 4, frame.gridY, 4);
        }
        ASSERT_NE(buffer->GetFrame(0), nullptr) << c.name;
        FILE* stream = std::tmpfile();
        try
        {
            BufferIM7::Save(buffer.get(), stream, BUFFER_PACK_NONE, false);
            // ADD_FAILURE does not leave the function, so the position check and the closing of
            // the stream still run for this case.
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        // A position of 0 shows that the buffer was refused before its first byte was written.
        EXPECT_EQ(std::ftell(stream), 0L) << c.name;
        std::fclose(stream);
    }
}

TEST(VC7Writer, OptionalComponentsMayHaveLongNamesInPlaneTableMode)
{
    // One choice with plane table. The added component is created as "TS:x" and then found by that
    // name to be renamed.
    BufferPtr buffer = makeVectorBuffer(Kinds[1], 4);
    for (unsigned int f = 0; f < Frames; ++f)
        buffer->GetFrame(f)->AddComponent("TS:x", DT_FLOAT, {});
    // Optional components are not plane-wise: a long name is fine there.
    for (unsigned int f = 0; f < Frames; ++f)
        buffer->GetFrame(f)->SetComponentName(buffer->GetFrame(f)->GetComponentIndex("TS:x"), "TS:a rather long name");
    // A plane record has room for 13 characters and a zero, as PlaneTableRecordsNameEachComponent
    // shows. The new name has 21, so this passes only while optional components stay out of those
    // records.
    EXPECT_NO_THROW(exportToBytes(buffer.get(), 0, true, QStringLiteral("long.vc7")));
}

// Writes a four-choice file, replaces its selector values by hand and checks what the reader makes
// of each.
TEST(VC7Reader, SelectorValuesGiveStateAndActiveChoice)
{
    // A four-choice file: the selector plane 0 holds 0.4 (disabled), 1.0 (choice 0),
    // 4.0 (choice 3), 2.7 (choice 1), 5.0 and 6.0 (processing flags 1 and 2, stored as the
    // active-choice values 4 and 5), then values beyond the flags and NaN.
    constexpr unsigned int Points = 9;
    BufferPtr buffer(CreateBuffer());
    buffer->CreateFrameVector2C(Points, 1, 1, 4, DT_FLOAT, 1, 1, 1);
    Bytes file = exportToBytes(buffer.get(), 0, false, QStringLiteral("selector.vc7"));
    const float selectors[Points] = {0.4f, 1.0f, 4.0f, 2.7f, 5.0f, 6.0f, 7.0f, 1e30f, std::nanf("")};
    // Pack type 0 leaves the floats as plain bytes, so they can be overwritten in place. The
    // selector is the first plane and starts at byte 256.
    std::memcpy(file.data() + 256, selectors, sizeof selectors);
    const BufferPtr read = importBytes(file, false, QStringLiteral("selector.vc7"));
    C_VectorPlaneAccess access(dynamic_cast<I_FrameVector*>(read->GetFrame(0)), 0);
    // The value is cut to a whole number and lowered by one: 2.7 gives 2 and so choice 1, where
    // rounding would give 2. Results above 5 are held at 5, as for 7.0 and 1e30. Values below 1,
    // such as 0.4, and NaN mean disabled with choice 0.
    const bool enabled[Points] = {false, true, true, true, true, true, true, true, false};
    const int active[Points] = {0, 0, 3, 1, 4, 5, 5, 5, 0};
    for (unsigned int x = 0; x < Points; ++x)
    {
        EXPECT_EQ(access.IsEnabled(x, 0), enabled[x]) << x;
        EXPECT_EQ(access.GetVectorActive(x, 0), active[x]) << x;
    }
}

TEST(VC7Reader, OneChoiceFilesEnableThePointsWithAVector)
{
    // Without "TS:isValid" flags, a point is enabled exactly when U or V is not 0 (NaN counts).
    BufferPtr buffer(CreateBuffer());
    // Point 0 keeps its zero vector. The others have only V, a NaN in U and a negative U, so each
    // part of the rule decides one point alone.
    I_FrameVector2C* frame = buffer->CreateFrameVector2C(4, 1, 1, 1, DT_FLOAT, 1, 1, 1);
    frame->SetVector(1, 0, 0, 0.0, 2.0, 0);
    frame->SetVector(2, 0, 0, std::nan(""), 0.0, 0);
    frame->SetVector(3, 0, 0, -1.0, 0.0, 0);
    Bytes file = exportToBytes(buffer.get(), 0, false, QStringLiteral("plain.vc7"));
    // The export sets this word to 1 for a one-choice file without plane table. With 0 the reader
    // has to go by the vectors instead of the flags.
    putU16(file, 36, 0);
    const BufferPtr read = importBytes(file, false, QStringLiteral("plain.vc7"));
    C_VectorPlaneAccess access(dynamic_cast<I_FrameVector*>(read->GetFrame(0)), 0);
    EXPECT_FALSE(access.IsEnabled(0, 0));
    EXPECT_TRUE(access.IsEnabled(1, 0));
    EXPECT_TRUE(access.IsEnabled(2, 0));
    EXPECT_TRUE(access.IsEnabled(3, 0));
}

// Follows the plane table of an unpacked file and checks the record of each component in the first
// plane: data type, name and length.
TEST(VC7Layout, PlaneTableRecordsNameEachComponent)
{
    const BufferPtr buffer = makeVectorBuffer(Kinds[0], 4);
    const Bytes file = exportToBytes(buffer.get(), 0, true, QStringLiteral("planes.vc7"));
    // The table is a row of 64-bit file positions, 8 bytes apart, one for each plane record.
    const std::uint64_t table = offsetEntry(file, 1);
    // Four choices: U0 V0 U1 V1 U2 V2 U3 V3, ACTIVE_CHOICE, ENABLED in the frame's order.
    const auto* frame = buffer->GetFrame(0);
    std::vector<std::string> names;
    for (int i = 0; i < frame->GetComponentCount(); ++i)
        if (BufferIM7::IsComponentForPlaneWiseVector(*dynamic_cast<const I_FrameVector*>(frame), i))
            names.push_back(frame->GetComponentName(i));
    // Two components for each of four choices make 8, and the active choice and the enabled state
    // make 10.
    ASSERT_EQ(names.size(), 10u);
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        const std::uint64_t position = u64At(file, table + 8 * k);
        // The name starts after the two bytes of the data type and is read up to its zero, so a
        // missing zero would make the comparison fail.
        const std::string name(reinterpret_cast<const char*>(file.data() + position + 2));
        EXPECT_EQ(name, names[k]);
        const int type = frame->GetComponentType(frame->GetComponentIndex(names[k]));
        EXPECT_EQ(u16At(file, position), type);
        // For the last component, entry 10 of the table is the start of the next plane's first
        // record; the buffer has further slices and frames, so that entry exists.
        const std::uint64_t next =
            k + 1 < names.size() ? u64At(file, table + 8 * (k + 1)) : u64At(file, table + 8 * 10);
        // A record is 16 bytes of type and name followed by the values. A float plane of 5 x 3
        // points takes 16 + 4 * 15 = 76 bytes.
        EXPECT_EQ(next - position, 16 + GetDataTypeSize(E_DataType(type)) * SizeX * SizeY);
    }
    // ACTIVE_CHOICE follows the eight vector components, so it is entry 8. Its 13 letters fill
    // bytes 2 to 14 of the record, which leaves byte 15 for the zero checked below.
    const std::string activeChoice(reinterpret_cast<const char*>(file.data() + u64At(file, table + 8 * 8) + 2), 13);
    EXPECT_EQ(activeChoice, "ACTIVE_CHOICE");
    EXPECT_EQ(file.at(u64At(file, table + 8 * 8) + 15), 0);
}
} // namespace

namespace
{
// Finds three names in the bytes of the file and compares their positions: a frame component, the
// enabled flags, then a global typed scalar.
TEST(VC7Layout, EnabledFlagsRecordFollowsTheComponentsAndPrecedesTheGlobals)
{
    BufferPtr buffer = makeVectorBuffer(Kinds[1], 4);
    CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_FLOAT);
    CreateTypedScalarGlobal(buffer.get(), "Offsets", DT_FLOAT, 2, 1, 1, 1);
    for (const int pack : {0, 2})
    {
        const Bytes file = exportToBytes(buffer.get(), pack, false, QStringLiteral("order.vc7"));
        // The search starts at an entry of the offset table, entry 3 without packing and entry 4
        // with pack type 2, so that earlier bytes of the file cannot match.
        const std::string bytes(file.begin() + std::ptrdiff_t(offsetEntry(file, pack == 0 ? 3 : 4)), file.end());
        // The lengths take in the terminating zero, so a longer name that merely begins this way
        // is not found.
        const std::size_t speed = bytes.find(std::string("Speed", 6));
        const std::size_t valid = bytes.find(std::string("isValid", 8));
        const std::size_t offsets = bytes.find(std::string("Offsets", 8));
        // One check for a missing name is enough. npos is the largest value, so if "Speed" or
        // "isValid" is missing, one of the comparisons below fails.
        ASSERT_NE(offsets, std::string::npos) << pack;
        EXPECT_LT(speed, valid) << pack;
        EXPECT_LT(valid, offsets) << pack;
        // The caller's buffer holds no flags component, and the flags read back.
        EXPECT_LT(buffer->GetFrame(0)->GetComponentIndex("TS:isValid"), 0);
        const BufferPtr read = importBytes(file, false, QStringLiteral("order.vc7"));
        EXPECT_TRUE(HasTypedScalarGlobal(read.get(), "Offsets")) << pack;
        // Looks at the last row of the last slice of the last frame, where flags stored in the
        // wrong order would show. Its points 10 to 14 are disabled at both ends, as (10 + 2) % 4
        // and (14 + 2) % 4 are 0.
        C_VectorPlaneAccess in(dynamic_cast<I_FrameVector*>(buffer->GetFrame(2)), 1),
            out(dynamic_cast<I_FrameVector*>(read->GetFrame(2)), 1);
        for (unsigned int x = 0; x < SizeX; ++x)
            EXPECT_EQ(out.IsEnabled(x, 2), in.IsEnabled(x, 2)) << pack << " " << x;
    }
}

// The caller may already own a component with the name that the file uses for the enabled flags.
// The export must store the real flags and still leave that component as it was.
TEST(VC7Writer, EnabledFlagsTravelWithoutTouchingTheCallersOwnValidComponent)
{
    const BufferPtr buffer = makeVectorBuffer(Kinds[1], 4);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const int own = frame->AddComponent("TS:isValid", DT_WORD, {});
        // The value 7 can be told from a flag of 0 or 1, and it is the same at disabled points, so
        // a file that stored this component in place of the flags would read back wrongly.
        for (unsigned int z = 0; z < SizeZ; ++z)
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                    frame->GetComponentPlane(own, z)->SetPixelInt32(x, y, 7);
    }
    const BufferPtr read =
        importBytes(exportToBytes(buffer.get(), 2, false, QStringLiteral("own.vc7")), false, QStringLiteral("own.vc7"));
    for (unsigned int f = 0; f < Frames; ++f)
    {
        // The caller's component keeps its values; the file's flags are the enabled flags.
        const I_Frame* frame = buffer->GetFrame(f);
        const int own = frame->GetComponentIndex("TS:isValid");
        ASSERT_GE(own, 0);
        // Samples the last point of the last slice, where the 7 must have survived the export.
        EXPECT_EQ(frame->GetComponentPlane(own, 1)->GetPixelInt32(4, 2), 7);
        auto* source = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        auto* target = dynamic_cast<I_FrameVector*>(read->GetFrame(f));
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            // Point 0 of frame 0 is disabled in the source although the caller's component holds 7
            // there, so the check tells the two apart.
            C_VectorPlaneAccess in(source, z), out(target, z);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                    ASSERT_EQ(out.IsEnabled(x, y), in.IsEnabled(x, y)) << f << " " << z << " " << x << "," << y;
        }
    }
}
} // namespace
