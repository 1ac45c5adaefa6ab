// Write-read round trips of vector buffers: the six vector formats, with and without
// plane table, over the pack types that vector data take.

#include "IM7TestSupport.h"

#include "Core/Buffer/FrameVectorInterface.h"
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
struct VectorKind
{
    const char* name;
    bool threeComponents;
    int choices;
    bool peakRatio;
    int format;
};

const VectorKind Kinds[] = {
    {"2c4", false, 4, false, 1}, {"2c1", false, 1, false, 2}, {"2c4peak", false, 4, true, 3},
    {"3c1", true, 1, false, 4},  {"3c4peak", true, 4, true, 5}, {"3c4", true, 4, false, 6},
};

constexpr unsigned int SizeX = 5, SizeY = 3, SizeZ = 2, Frames = 3;

float valueAt(unsigned int f, unsigned int z, unsigned int i, int c, int axis)
{
    return float(patternByte(((f * SizeZ + z) * 64 + i) * 16 + unsigned(c * 3 + axis), 5)) / 4.0f - 20.0f;
}

Hn::LinearScale peakRatioScale(unsigned int f)
{
    return Hn::LinearScale(0.5 + f, 0.0, QStringLiteral("ratio"), QStringLiteral("peak %1").arg(f));
}

BufferPtr makeVectorBuffer(const VectorKind& kind, unsigned int gridY)
{
    BufferPtr buffer(CreateBuffer());
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_FrameVector* frame = nullptr;
        if (kind.threeComponents)
            frame = buffer->CreateFrameVector3C(SizeX, SizeY, SizeZ, kind.choices, DT_FLOAT, 4, gridY, 4);
        else
            frame = buffer->CreateFrameVector2C(SizeX, SizeY, SizeZ, kind.choices, DT_FLOAT, 4, gridY, 4);
        if (kind.peakRatio)
            frame->SetComponentScale(frame->AddComponent("TS:Peak ratio", DT_FLOAT, {}), peakRatioScale(f));
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            for (unsigned int y = 0, i = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x, ++i)
                {
                    for (int c = 0; c < kind.choices; ++c)
                        access.SetVector(x, y, valueAt(f, z, i, c, 0), valueAt(f, z, i, c, 1), valueAt(f, z, i, c, 2),
                                         c);
                    // Every fourth point disabled; active choices cycle.
                    access.SetEnabled(x, y, (i + f) % 4 != 0);
                    access.SetVectorActive(x, y, int(i + z) % kind.choices);
                    if (kind.peakRatio)
                        access.SetPeakRatio(x, y, 1.5f + float(i));
                }
        }
    }
    return buffer;
}

using VectorCase = std::tuple<VectorKind, int, bool>;

class VC7RoundTrip : public ::testing::TestWithParam<VectorCase>
{
};

TEST_P(VC7RoundTrip, ReadsBackTheVectorsAndTheirStates)
{
    const auto [kind, packType, planeTable] = GetParam();
    const BufferPtr buffer = makeVectorBuffer(kind, planeTable ? 4 : 2);
    const Bytes file = exportToBytes(buffer.get(), packType, planeTable, QStringLiteral("data.vc7"));
    EXPECT_EQ(u16At(file, 4), kind.format);
    const int resolved = packType == 2 || packType == 20 || packType == 4098 ? (packType == 20 ? 20 : 2) : 0;
    EXPECT_EQ(u16At(file, 2), resolved);
    EXPECT_EQ(u16At(file, 26), 4);
    EXPECT_EQ(u16At(file, 28), planeTable ? 5 : 7);
    EXPECT_EQ(u16At(file, 32), planeTable ? 0 : 2);
    EXPECT_EQ(u16At(file, 34), planeTable ? 0 : 4);
    EXPECT_EQ(u16At(file, 36), kind.choices == 1 && !planeTable ? 1 : 0);

    const BufferPtr read = importBytes(file, false, QStringLiteral("data.vc7"));
    ASSERT_EQ(read->GetFrameCount(), Frames);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        auto* source = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        auto* target = dynamic_cast<I_FrameVector*>(read->GetFrame(f));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(dynamic_cast<I_FrameVector3C*>(target) != nullptr, kind.threeComponents);
        EXPECT_EQ(target->GetChoices(), unsigned(kind.choices));
        EXPECT_EQ(target->GetVectorGridX(), 4u);
        EXPECT_EQ(target->GetVectorGridY(), planeTable ? 4u : 2u);
        EXPECT_EQ(target->GetVectorGridZ(), 4u);
        EXPECT_EQ(target->GetComponentIndex("TS:Peak ratio") >= 0, kind.peakRatio);
        if (kind.peakRatio)
            EXPECT_EQ(target->GetComponentScale(target->GetComponentIndex("TS:Peak ratio")), peakRatioScale(f));
        EXPECT_LT(target->GetComponentIndex("TS:isValid"), 0);
        EXPECT_LT(source->GetComponentIndex("TS:isValid"), 0);
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            C_VectorPlaneAccess in(source, z), out(target, z);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                {
                    SCOPED_TRACE(testing::Message() << "frame " << f << " slice " << z << " at " << x << "," << y);
                    for (int c = 0; c < kind.choices; ++c)
                    {
                        float u0, v0, w0 = 0, u1, v1, w1 = 0;
                        in.GetVector(x, y, u0, v0, w0, c);
                        out.GetVector(x, y, u1, v1, w1, c);
                        ASSERT_EQ(u1, u0);
                        ASSERT_EQ(v1, v0);
                        ASSERT_EQ(w1, w0);
                    }
                    // One-choice files without plane table keep the enabled flags in the
                    // typed scalar "TS:isValid", which is gone once they are set.
                    ASSERT_EQ(out.IsEnabled(x, y), in.IsEnabled(x, y));
                    // The selector of four-choice blocks stores no choice for disabled points.
                    const bool selectorOnly = kind.choices == 4 && !planeTable;
                    ASSERT_EQ(out.GetVectorActive(x, y),
                              selectorOnly && !in.IsEnabled(x, y) ? 0 : in.GetVectorActive(x, y));
                    if (kind.peakRatio)
                    {
                        ASSERT_EQ(out.GetPeakRatio(x, y), in.GetPeakRatio(x, y));
                    }
                }
        }
    }
}

std::string vectorCaseName(const ::testing::TestParamInfo<VectorCase>& info)
{
    const auto& [kind, pack, planeTable] = info.param;
    return std::string(kind.name) + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : "_block");
}

INSTANTIATE_TEST_SUITE_P(Formats, VC7RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::Values(0, 1, 2, 7, 19, 20, 4098),
                                            ::testing::Bool()),
                         vectorCaseName);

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
    const Case cases[] = {
        {"GridSizes", {{false, 1, DT_FLOAT, 4}, {false, 1, DT_FLOAT, 2}},
         QStringLiteral("Can't export vector fields in VC7 with different grid sizes in the frames.")},
        {"Choices", {{false, 1, DT_FLOAT, 4}, {false, 4, DT_FLOAT, 4}},
         QStringLiteral("Can't export vector fields in VC7 with different number of choices.")},
        {"TwoChoices", {{false, 2, DT_FLOAT, 4}},
         QStringLiteral("Can't export vector fields in VC7 with other than 1 or 4 choices.")},
        {"MixedComponents", {{false, 1, DT_FLOAT, 4}, {true, 1, DT_FLOAT, 4}},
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
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        EXPECT_EQ(std::ftell(stream), 0L) << c.name;
        std::fclose(stream);
    }
}

TEST(VC7Writer, OptionalComponentsMayHaveLongNamesInPlaneTableMode)
{
    BufferPtr buffer = makeVectorBuffer(Kinds[1], 4);
    for (unsigned int f = 0; f < Frames; ++f)
        buffer->GetFrame(f)->AddComponent("TS:x", DT_FLOAT, {});
    // Optional components are not plane-wise: a long name is fine there.
    for (unsigned int f = 0; f < Frames; ++f)
        buffer->GetFrame(f)->SetComponentName(buffer->GetFrame(f)->GetComponentIndex("TS:x"),
                                              "TS:a rather long name");
    EXPECT_NO_THROW(exportToBytes(buffer.get(), 0, true, QStringLiteral("long.vc7")));
}

TEST(VC7Reader, SelectorValuesGiveStateAndActiveChoice)
{
    // A four-choice file: the selector plane 0 holds 0.4 (disabled), 1.0 (choice 0),
    // 4.0 (choice 3), 2.7 (choice 1), then values beyond the choices and NaN.
    BufferPtr buffer(CreateBuffer());
    buffer->CreateFrameVector2C(6, 1, 1, 4, DT_FLOAT, 1, 1, 1);
    Bytes file = exportToBytes(buffer.get(), 0, false, QStringLiteral("selector.vc7"));
    const float selectors[6] = {0.4f, 1.0f, 4.0f, 2.7f, 1e30f, std::nanf("")};
    std::memcpy(file.data() + 256, selectors, sizeof selectors);
    const BufferPtr read = importBytes(file, false, QStringLiteral("selector.vc7"));
    C_VectorPlaneAccess access(dynamic_cast<I_FrameVector*>(read->GetFrame(0)), 0);
    const bool enabled[6] = {false, true, true, true, true, false};
    const int active[6] = {0, 0, 3, 1, 3, 0};
    for (unsigned int x = 0; x < 6; ++x)
    {
        EXPECT_EQ(access.IsEnabled(x, 0), enabled[x]) << x;
        EXPECT_EQ(access.GetVectorActive(x, 0), active[x]) << x;
    }
}

TEST(VC7Reader, OneChoiceFilesEnableThePointsWithAVector)
{
    // Without "TS:isValid" flags, a point is enabled exactly when U or V is not 0 (NaN counts).
    BufferPtr buffer(CreateBuffer());
    I_FrameVector2C* frame = buffer->CreateFrameVector2C(4, 1, 1, 1, DT_FLOAT, 1, 1, 1);
    frame->SetVector(1, 0, 0, 0.0, 2.0, 0);
    frame->SetVector(2, 0, 0, std::nan(""), 0.0, 0);
    frame->SetVector(3, 0, 0, -1.0, 0.0, 0);
    Bytes file = exportToBytes(buffer.get(), 0, false, QStringLiteral("plain.vc7"));
    putU16(file, 36, 0);
    const BufferPtr read = importBytes(file, false, QStringLiteral("plain.vc7"));
    C_VectorPlaneAccess access(dynamic_cast<I_FrameVector*>(read->GetFrame(0)), 0);
    EXPECT_FALSE(access.IsEnabled(0, 0));
    EXPECT_TRUE(access.IsEnabled(1, 0));
    EXPECT_TRUE(access.IsEnabled(2, 0));
    EXPECT_TRUE(access.IsEnabled(3, 0));
}

TEST(VC7Layout, PlaneTableRecordsNameEachComponent)
{
    const BufferPtr buffer = makeVectorBuffer(Kinds[0], 4);
    const Bytes file = exportToBytes(buffer.get(), 0, true, QStringLiteral("planes.vc7"));
    const std::uint64_t table = offsetEntry(file, 1);
    // Four choices: U0 V0 U1 V1 U2 V2 U3 V3, ACTIVE_CHOICE, ENABLED in the frame's order.
    const auto* frame = buffer->GetFrame(0);
    std::vector<std::string> names;
    for (int i = 0; i < frame->GetComponentCount(); ++i)
        if (BufferIM7::IsComponentForPlaneWiseVector(*dynamic_cast<const I_FrameVector*>(frame), i))
            names.push_back(frame->GetComponentName(i));
    ASSERT_EQ(names.size(), 10u);
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        const std::uint64_t position = u64At(file, table + 8 * k);
        const std::string name(reinterpret_cast<const char*>(file.data() + position + 2));
        EXPECT_EQ(name, names[k]);
        const int type = frame->GetComponentType(frame->GetComponentIndex(names[k]));
        EXPECT_EQ(u16At(file, position), type);
        const std::uint64_t next = k + 1 < names.size() ? u64At(file, table + 8 * (k + 1)) : u64At(file, table + 8 * 10);
        EXPECT_EQ(next - position, 16 + GetDataTypeSize(E_DataType(type)) * SizeX * SizeY);
    }
    const std::string activeChoice(reinterpret_cast<const char*>(file.data() + u64At(file, table + 8 * 8) + 2), 13);
    EXPECT_EQ(activeChoice, "ACTIVE_CHOICE");
    EXPECT_EQ(file.at(u64At(file, table + 8 * 8) + 15), 0);
}
} // namespace

namespace
{
TEST(VC7Writer, EnabledFlagsTravelWithoutTouchingTheCallersOwnValidComponent)
{
    const BufferPtr buffer = makeVectorBuffer(Kinds[1], 4);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const int own = frame->AddComponent("TS:isValid", DT_WORD, {});
        for (unsigned int z = 0; z < SizeZ; ++z)
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                    frame->GetComponentPlane(own, z)->SetPixelInt32(x, y, 7);
    }
    const BufferPtr read = importBytes(exportToBytes(buffer.get(), 2, false, QStringLiteral("own.vc7")),
                                       false, QStringLiteral("own.vc7"));
    for (unsigned int f = 0; f < Frames; ++f)
    {
        // The caller's component keeps its values; the file's flags are the enabled flags.
        const I_Frame* frame = buffer->GetFrame(f);
        const int own = frame->GetComponentIndex("TS:isValid");
        ASSERT_GE(own, 0);
        EXPECT_EQ(frame->GetComponentPlane(own, 1)->GetPixelInt32(4, 2), 7);
        auto* source = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        auto* target = dynamic_cast<I_FrameVector*>(read->GetFrame(f));
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            C_VectorPlaneAccess in(source, z), out(target, z);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x)
                    ASSERT_EQ(out.IsEnabled(x, y), in.IsEnabled(x, y)) << f << " " << z << " " << x << "," << y;
        }
    }
}
} // namespace
