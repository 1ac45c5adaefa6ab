/*
 * Checks vector frames with two or three components per vector and several choices per point. Such
 * a frame is a list of named components: "U" and "V" per choice, the active choice, the enabled
 * flag, "W" per choice for three components, then optional ones that a caller adds. The tests
 * follow that list through creation, lookup, renaming, type changes, filling, copying and
 * assignment, and mostly read the result back through names or vectors. Many of them run the same
 * steps on both kinds of frame with the help of makeFrame, setVector and getVector.
 */
#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// The tests compare the complete message, so this text has to equal the thrown one letter for
// letter.
const QString typeChangeRefused = QStringLiteral("Changing of data type of this component now allowed.");

// Lists the names in index order, so a comparison with it checks the position of the components as
// well as their presence.
std::vector<std::string> names(const I_Frame& frame)
{
    std::vector<std::string> result;
    for (int i = 0; i < frame.GetComponentCount(); ++i)
        result.push_back(frame.GetComponentName(i));
    return result;
}

// The number of choices is passed on unchecked, because RefusedConstruction needs the constructors
// themselves to see 0 and -1.
std::unique_ptr<C_FrameVector> makeFrame(bool threeComponents, unsigned int sizeX, unsigned int sizeY,
                                         unsigned int sizeZ, int choices, E_DataType type = DT_FLOAT)
{
    if (threeComponents)
        return std::make_unique<C_FrameVector3C>(sizeX, sizeY, sizeZ, type, choices);
    return std::make_unique<C_FrameVector2C>(sizeX, sizeY, sizeZ, type, choices);
}

//! Writes a vector through the interface of the frame's kind.
void setVector(C_FrameVector& frame, unsigned x, unsigned y, unsigned z, double u, double v, double w, unsigned choice)
{
    // The pointer cast only probes for three components and gives null for a 2C frame, where w is
    // then dropped. The reference cast below throws std::bad_cast for a frame of neither kind, so
    // a wrong frame cannot pass unnoticed.
    if (auto* three = dynamic_cast<I_FrameVector3C*>(&frame))
        three->SetVector(x, y, z, u, v, w, choice);
    else
        dynamic_cast<I_FrameVector2C&>(frame).SetVector(x, y, z, u, v, choice);
}

// Returns three values for a 3C frame and two for a 2C frame, so the expected vectors must have
// the matching length.
std::vector<double> getVector(const C_FrameVector& frame, unsigned x, unsigned y, unsigned z, unsigned choice)
{
    // Not 0, since 0 is the expected reading for new points and for positions outside; an output
    // left unwritten would otherwise look correct there.
    double u = -1, v = -1, w = -1;
    if (const auto* three = dynamic_cast<const I_FrameVector3C*>(&frame))
    {
        three->GetVector(x, y, z, u, v, w, choice);
        return {u, v, w};
    }
    dynamic_cast<const I_FrameVector2C&>(frame).GetVector(x, y, z, u, v, choice);
    return {u, v};
}

TEST(FrameVector, FactoryBuildsTheComponentsOfEachType)
{
    const struct
    {
        const std::string& type;
        int choices;
        // The pairs of U and V come first, choice by choice, so component k of choice c has index
        // 2 * c + k. The W components follow only after "ENABLED": with two choices "W0" has index
        // 6 and "W1" index 7.
        std::vector<std::string> components;
    } cases[] = {
        {I_FrameVector2C::FT_VECTOR_2C, 1, {"U0", "V0", "ACTIVE_CHOICE", "ENABLED"}},
        {I_FrameVector2C::FT_VECTOR_2C, 2, {"U0", "V0", "U1", "V1", "ACTIVE_CHOICE", "ENABLED"}},
        {I_FrameVector2C::FT_VECTOR_2C, 3, {"U0", "V0", "U1", "V1", "U2", "V2", "ACTIVE_CHOICE", "ENABLED"}},
        {I_FrameVector3C::FT_VECTOR_3C, 2, {"U0", "V0", "U1", "V1", "ACTIVE_CHOICE", "ENABLED", "W0", "W1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type + " " + std::to_string(c.choices));
        // CreateFrame hands over a raw pointer, and the unique_ptr takes ownership of it at once,
        // so a failing ASSERT below does not leak the frame.
        std::unique_ptr<I_Frame> frame(
            C_FrameFactory::GetInstance()->CreateFrame(c.type, C_FrameVectorParam(4, 3, 2, {}, DT_FLOAT, c.choices)));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(names(*frame), c.components);
        auto& vector = dynamic_cast<C_FrameVector&>(*frame);
        EXPECT_EQ(vector.GetFrameType(), c.type);
        EXPECT_EQ(vector.GetChoices(), unsigned(c.choices));
        EXPECT_EQ(vector.GetDataType(), DT_FLOAT);
        // Packs the three grid steps into one number: each is 1 in a new frame, which gives 100 +
        // 10 + 1 = 111.
        EXPECT_EQ(vector.GetVectorGridX() * 100 + vector.GetVectorGridY() * 10 + vector.GetVectorGridZ(), 111u);
        EXPECT_FALSE(vector.HasMask());
        EXPECT_EQ(vector.GetComponentType(vector.GetComponentIndex("ACTIVE_CHOICE")), DT_INT32);
        EXPECT_EQ(vector.GetComponentType(vector.GetComponentIndex("ENABLED")), DT_BYTE);
        EXPECT_EQ(vector.GetScaleI(), Hn::LinearScale(1, 0, QStringLiteral("pixel"), QString()));
        for (int i = 0; i < vector.GetComponentCount(); ++i)
        {
            EXPECT_FALSE(vector.IsOptionalComponent(i)) << vector.GetComponentName(i);
            // One plane per z slice, for the state components as well as for the vector data.
            EXPECT_EQ(vector.GetComponent(i)->GetPlaneCount(), 2u);
        }
        for (unsigned z = 0; z < 2; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    EXPECT_FALSE(vector.IsVectorEnabled(x, y, z));
                    EXPECT_EQ(vector.GetActiveChoice(x, y, z), 0);
                    // A point exists although its vector is disabled: existence depends on the
                    // position and the active choice, not on the enabled flag.
                    EXPECT_TRUE(vector.Exists(x, y, z));
                    for (int k = 0; k < c.choices; ++k)
                        for (double value : getVector(vector, x, y, z, k))
                            EXPECT_EQ(value, 0.0);
                }
    }
}

TEST(FrameVector, RefusedConstruction)
{
    for (int choices : {0, -1})
        for (bool three : {false, true})
            EXPECT_EQ(thrownMessage<RTE::Exception>([&] { makeFrame(three, 2, 2, 1, choices); }),
                      QStringLiteral("Can not create a vector frame with less than one choice."));
    // A type without planes fails in the middle of building; nothing of the frame is left.
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { makeFrame(false, 2, 2, 1, 2, DT_UNKNOWN); }),
              QStringLiteral("Plane of of memory."));
    // Parameters of a class that does not fit the frame type give a null frame, not an exception,
    // so a caller of the factory has to test the result.
    auto* factory = C_FrameFactory::GetInstance();
    EXPECT_EQ(factory->CreateFrame(I_FrameVector2C::FT_VECTOR_2C, C_FrameBaseParam(2, 2, 1, {})), nullptr);
    EXPECT_EQ(factory->CreateFrame(I_FrameVector3C::FT_VECTOR_3C, C_FrameImageParam(2, 2, 1, {}, DT_FLOAT)), nullptr);
    // The factory is reached through GetInstance, not built by the test. The creator offered here
    // returns null, so it must not replace the registered one.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] {
                  factory->Register(I_FrameVector2C::FT_VECTOR_2C,
                                    [](const C_FrameBaseParam&) -> I_Frame* { return nullptr; });
              }),
              QStringLiteral("Frame type already registered."));

    // The last argument is the number of choices. The data type is not passed and comes out as
    // DT_FLOAT; the caller owns the frame.
    std::unique_ptr<I_FrameVector3C> created(CreateVectorFrame3C(10, 10, 1, 2));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetChoices(), 2u);
    EXPECT_EQ(created->GetDataType(), DT_FLOAT);
}

TEST(FrameVector, LookupsWithChoice)
{
    C_FrameVector2C frame(3, 3, 1, DT_FLOAT, 3);
    EXPECT_EQ(frame.GetComponentIndex("U"), frame.GetComponentIndex("U0"));
    EXPECT_EQ(frame.GetComponentIndex("U"), 0);
    // Without a choice the name means choice 0. With one, "V" and 2 lead to "V2" at index 2 * 2 +
    // 1 = 5, and the two state components follow the six data components, which puts "ENABLED" at
    // 7.
    EXPECT_EQ(frame.GetComponentIndex("V", 2), 5);
    EXPECT_EQ(frame.GetComponentIndex("ENABLED"), 7);
    EXPECT_EQ(frame.GetComponent("V", 1), frame.GetComponent(3));
    // A choice outside 0 to 2 gives null rather than the component of another choice.
    EXPECT_EQ(frame.GetComponent("U", 5), nullptr);
    EXPECT_EQ(frame.GetComponent("U", -1), nullptr);
    EXPECT_EQ(frame.GetComponentIndex("W"), -1);
    // "U" resolves to "U0", so the frame base refuses to add it.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.AddComponent("U", DT_FLOAT, {}); }),
              QStringLiteral("Component already exists."));
}

TEST(FrameVector, PerChoiceFamilies)
{
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 2);
    // Adds one component per choice and appends the index to the name, here "PEAK0" and "PEAK1".
    frame.AddVectorComponent("PEAK", DT_FLOAT);
    const std::vector<std::string> withPeak{"U0", "V0", "U1", "V1", "ACTIVE_CHOICE", "ENABLED", "PEAK0", "PEAK1"};
    EXPECT_EQ(names(frame), withPeak);
    EXPECT_TRUE(frame.IsOptionalComponent(6));
    // The family already exists, and asking for another data type makes no difference.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.AddVectorComponent("PEAK", DT_INT32); }),
              QStringLiteral("The vector component could not be created."));
    EXPECT_EQ(names(frame), withPeak);

    // A failure part-way takes back only what the call added.
    frame.AddComponent("CORR1", DT_WORD, {});
    // "CORR0" can still be added, but "CORR1" is taken. The call therefore has to remove its own
    // "CORR0" again and leave the older "CORR1" alone: 8 components plus that one make 9, and it
    // keeps index 8.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.AddVectorComponent("CORR", DT_FLOAT); }),
              QStringLiteral("The vector component could not be created."));
    EXPECT_EQ(frame.GetComponentCount(), 9);
    EXPECT_EQ(frame.GetComponentName(8), "CORR1");

    frame.DeleteVectorComponent("PEAK");
    EXPECT_EQ(names(frame), (std::vector<std::string>{"U0", "V0", "U1", "V1", "ACTIVE_CHOICE", "ENABLED", "CORR1"}));
    // A name without any matching component is ignored without an exception.
    frame.DeleteVectorComponent("NONE");
    // The components of the vector data match the pattern but stay.
    frame.DeleteVectorComponent("U");
    frame.DeleteVectorComponent("V");
    EXPECT_EQ(frame.GetComponentCount(), 7);
    EXPECT_EQ(frame.GetDataType(), DT_FLOAT);
}

TEST(FrameVector, PatternMatch)
{
    C_FrameVector2C frame(1, 1, 1, DT_FLOAT, 2);
    for (const char* name : {"P", "P7", "P12", "Px", "P01", "0", "W0"})
        frame.AddComponent(name, DT_BYTE, {});
    const struct
    {
        const char* name;
        const char* pattern;
        // A match is the pattern followed by a choice index and nothing else. With two choices the
        // index has one digit, which rules out "P12", but its value is not compared with the
        // number of choices, so "P7" matches. The empty pattern leaves the whole name as the
        // index, so "0" matches and "W0" does not.
        bool matches;
    } cases[] = {{"U0", "U", true},
                 {"U1", "U", true},
                 {"P", "P", false},
                 {"P7", "P", true},
                 {"P12", "P", false},
                 {"Px", "P", false},
                 {"P01", "P", false},
                 {"0", "", true},
                 {"W0", "U", false},
                 {"W0", "", false},
                 {"ENABLED", "ENABLED", false}};
    for (const auto& c : cases)
        EXPECT_EQ(frame.ComponentMatchesPattern(frame.GetComponentClass(c.name), c.pattern), c.matches)
            << c.name << " ~ " << c.pattern;

    // Twelve choices: indices up to two digits, never with a leading zero.
    C_FrameVector2C many(1, 1, 1, DT_FLOAT, 12);
    EXPECT_TRUE(many.ComponentMatchesPattern(many.GetComponentClass("U11"), "U"));
    EXPECT_TRUE(many.ComponentMatchesPattern(many.GetComponentClass("U3"), "U"));
    // Adds "PEAK0" to "PEAK11", so the removal has to recognise indices of one and of two digits.
    // What remains is 12 * 2 data components and the 2 state components, 26 in all.
    many.AddVectorComponent("PEAK", DT_FLOAT);
    many.DeleteVectorComponent("PEAK");
    EXPECT_EQ(many.GetComponentCount(), 26);
}

TEST(FrameVector, ComponentNames)
{
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 2);
    frame.AddVectorComponent("PEAK", DT_FLOAT);
    frame.AddComponent("TS:Peak ratio", DT_FLOAT, {});
    frame.AddComponent("V5", DT_FLOAT, {});

    // Components of the vector data keep their names, and an index past the end is ignored;
    // neither case throws.
    frame.SetComponentName(frame.GetComponentIndex("U0"), "X");
    frame.SetComponentName(99, "X");
    // Renaming one member renames its family. Each member keeps its own index digit and its
    // position, so "PEAK0" and "PEAK1" become "CORR0" and "CORR1". A name without an index, like
    // the one below, is replaced as a whole.
    frame.SetComponentName(frame.GetComponentIndex("PEAK1"), "CORR");
    frame.SetComponentName(frame.GetComponentIndex("TS:Peak ratio"), "TS:Ratio");
    // An optional member of the V family renames only optional members, never V0 and V1.
    frame.SetComponentName(frame.GetComponentIndex("V5"), "Q");
    EXPECT_EQ(names(frame), (std::vector<std::string>{"U0", "V0", "U1", "V1", "ACTIVE_CHOICE", "ENABLED", "CORR0",
                                                      "CORR1", "TS:Ratio", "Q5"}));
    // A name another component holds is refused, so lookups stay unambiguous.
    frame.SetComponentName(frame.GetComponentIndex("TS:Ratio"), "ENABLED");
    // "V" would turn the family into "V0" and "V1", which the vector data holds. The refusal
    // covers both members, so no half-renamed family is left.
    frame.SetComponentName(frame.GetComponentIndex("CORR0"), "V");
    EXPECT_EQ(frame.GetComponentName(8), "TS:Ratio");
    EXPECT_EQ(frame.GetComponentName(6), "CORR0");
    EXPECT_EQ(frame.GetComponentName(7), "CORR1");
}

TEST(FrameVector, DataTypesOfComponents)
{
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 2);
    frame.AddVectorComponent("PEAK", DT_FLOAT);
    frame.CreateMask();
    // The vector data, the two state components, the mask and an unknown name are refused with one
    // and the same message; only optional components may change their type.
    for (const char* name : {"U0", "V1", "ACTIVE_CHOICE", "ENABLED", "MASK", "NONE"})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.ChangeComponentsDataType(name, DT_DOUBLE, true); }),
                  typeChangeRefused)
            << name;
    // 2.5 is exact in float and in double, so the value can be compared for equality after the
    // conversion.
    frame.SetComponentPixel(frame.GetComponentIndex("PEAK0"), 1, 1, 0, 2.5);
    // Here the full name counts: only "PEAK0" changes, and the other member of the family stays
    // DT_FLOAT.
    frame.ChangeComponentsDataType("PEAK0", DT_DOUBLE, true);
    EXPECT_EQ(frame.GetComponentType(frame.GetComponentIndex("PEAK0")), DT_DOUBLE);
    EXPECT_EQ(frame.GetComponentType(frame.GetComponentIndex("PEAK1")), DT_FLOAT);
    EXPECT_EQ(frame.GetComponentPixel(frame.GetComponentIndex("PEAK0"), 1, 1, 0), 2.5);
}

TEST(FrameVector, PointStates)
{
    C_FrameVector2C frame(3, 2, 2, DT_FLOAT, 1);
    // The frame has a single choice, yet 3 is stored and read back: the active choice is not
    // checked against the number of choices.
    frame.SetActiveChoice(2, 1, 1, 3);
    frame.SetVectorEnabled(2, 1, 1, true);
    EXPECT_EQ(frame.GetActiveChoice(2, 1, 1), 3);
    EXPECT_TRUE(frame.IsVectorEnabled(2, 1, 1));
    EXPECT_FALSE(frame.IsVectorEnabled(2, 1, 0));

    const struct
    {
        // Each row leaves the frame along one axis only, by -1 or by the first index past the end,
        // so every bound is tested on its own.
        int x, y, z;
    } outside[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {3, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    for (const auto& p : outside)
    {
        // Writes outside are dropped without an exception, and the reads below give 0 and false.
        frame.SetActiveChoice(p.x, p.y, p.z, 7);
        frame.SetVectorEnabled(p.x, p.y, p.z, true);
        EXPECT_FALSE(frame.Exists(p.x, p.y, p.z));
        EXPECT_EQ(frame.GetActiveChoice(p.x, p.y, p.z), 0);
        EXPECT_FALSE(frame.IsVectorEnabled(p.x, p.y, p.z));
    }
    // A negative active choice marks the point as not existing; setting it back to 0 restores the
    // point.
    frame.SetActiveChoice(1, 1, 0, -1);
    EXPECT_FALSE(frame.Exists(1, 1, 0));
    frame.SetActiveChoice(1, 1, 0, 0);
    EXPECT_TRUE(frame.Exists(1, 1, 0));
    // The argument is the z slice, so the state set at (2, 1, 1) is found at pixel (2, 1) of plane
    // 1. Slices that the frame lacks give null.
    EXPECT_EQ(frame.GetComponentPlaneActiveChoice(1)->GetPixel(2, 1), 3);
    EXPECT_EQ(frame.GetComponentPlaneEnabled(1)->GetPixel(2, 1), 1);
    EXPECT_EQ(frame.GetComponentPlaneActiveChoice(2), nullptr);
    EXPECT_EQ(frame.GetComponentPlaneEnabled(-1), nullptr);
}

TEST(FrameVector, VectorsPerChoice)
{
    for (bool three : {false, true})
    {
        SCOPED_TRACE(three ? "3C" : "2C");
        auto frame = makeFrame(three, 4, 3, 2, 2);
        // Only this point, slice and choice may change. Writing a vector neither enables it nor
        // makes its choice the active one; callers have to set both themselves.
        setVector(*frame, 1, 2, 0, 3.5, -1.0, 7.0, 1);
        std::vector<double> expected{3.5, -1.0};
        if (three)
            expected.push_back(7.0);
        EXPECT_EQ(getVector(*frame, 1, 2, 0, 1), expected);
        EXPECT_EQ(getVector(*frame, 1, 2, 0, 0), std::vector<double>(expected.size(), 0.0));
        EXPECT_EQ(getVector(*frame, 1, 2, 1, 1), std::vector<double>(expected.size(), 0.0));
        EXPECT_FALSE(frame->IsVectorEnabled(1, 2, 0));
        EXPECT_EQ(frame->GetActiveChoice(1, 2, 0), 0);

        // Choices, slices and positions the frame does not have read zeros and take nothing.
        const struct
        {
            // One value per row lies just past the end: the choice, the slice, x, then y of a 4 x
            // 3 x 2 frame with two choices.
            unsigned x, y, z, choice;
        } outside[] = {{1, 2, 0, 2}, {1, 2, 2, 0}, {4, 0, 0, 0}, {0, 3, 0, 1}};
        for (const auto& p : outside)
        {
            setVector(*frame, p.x, p.y, p.z, 9, 9, 9, p.choice);
            EXPECT_EQ(getVector(*frame, p.x, p.y, p.z, p.choice), std::vector<double>(expected.size(), 0.0));
        }
        // The stored vector is read again to show that none of the refused writes of 9 landed on
        // it.
        EXPECT_EQ(getVector(*frame, 1, 2, 0, 1), expected);

        // Values beyond the float range are clamped as float planes clamp.
        setVector(*frame, 0, 0, 1, 1e300, -1e300, 1e300, 0);
        EXPECT_EQ(getVector(*frame, 0, 0, 1, 0)[0], double(FLT_MAX));
        EXPECT_EQ(getVector(*frame, 0, 0, 1, 0)[1], -double(FLT_MAX));
    }
}

TEST(FrameVector, Filling)
{
    for (bool three : {false, true})
    {
        SCOPED_TRACE(three ? "3C" : "2C");
        auto frame = makeFrame(three, 2, 2, 2, 2);
        for (unsigned z = 0; z < 2; ++z)
            for (unsigned k = 0; k < 2; ++k)
                setVector(*frame, 1, 1, z, 4, 5, 6, k);
        // Fills only choice 0, in all slices, and leaves the values of choice 1 as they are. It
        // also enables the vectors and sets the active choice to 0.
        frame->SetConstantValue(2.5);
        for (unsigned z = 0; z < 2; ++z)
        {
            EXPECT_EQ(getVector(*frame, 1, 1, z, 0),
                      (three ? std::vector<double>{2.5, 2.5, 2.5} : std::vector<double>{2.5, 2.5}));
            EXPECT_EQ(getVector(*frame, 1, 1, z, 1),
                      (three ? std::vector<double>{4, 5, 6} : std::vector<double>{4, 5}));
            EXPECT_TRUE(frame->IsVectorEnabled(0, 1, z));
            EXPECT_EQ(frame->GetActiveChoice(0, 1, z), 0);
        }
        // Moves one active choice away from 0 so that the reset by SetZero can be seen.
        frame->SetActiveChoice(0, 0, 1, 1);
        // Clears choice 0 as SetConstantValue fills it, but disables the vectors. Filling with 0.0
        // further down gives the same values and leaves them enabled, so the two calls are not
        // interchangeable.
        frame->SetZero();
        for (unsigned z = 0; z < 2; ++z)
        {
            EXPECT_EQ(getVector(*frame, 1, 1, z, 0), std::vector<double>(three ? 3 : 2, 0.0));
            EXPECT_EQ(getVector(*frame, 1, 1, z, 1)[0], 4.0);
            EXPECT_FALSE(frame->IsVectorEnabled(1, 1, z));
        }
        EXPECT_EQ(frame->GetActiveChoice(0, 0, 1), 0);
        frame->SetConstantValue(0.0);
        EXPECT_TRUE(frame->IsVectorEnabled(1, 1, 1));
        EXPECT_EQ(getVector(*frame, 1, 1, 1, 0)[0], 0.0);
    }
}

TEST(FrameVector, IntensityScale)
{
    for (bool three : {false, true})
    {
        auto frame = makeFrame(three, 2, 2, 1, 2);
        frame->AddVectorComponent("PEAK", DT_FLOAT);
        const Hn::LinearScale scale(2, 1, QStringLiteral("m/s"), QStringLiteral("velocity"));
        // The scale goes to the data components of all choices, and GetScaleI reads it back. State
        // components and optional ones keep their own scale.
        frame->SetScaleI(scale);
        EXPECT_EQ(frame->GetScaleI(), scale);
        for (int i = 0; i < frame->GetComponentCount(); ++i)
        {
            const std::string name = frame->GetComponentName(i);
            // The first letter is enough here because no other component of these frames begins
            // with U, V or W.
            const bool vector = name[0] == 'U' || name[0] == 'V' || name[0] == 'W';
            EXPECT_EQ(frame->GetComponentScale(i) == scale, vector) << name;
        }
    }
}

TEST(FrameVector, Equality)
{
    C_FrameVector2C a(3, 2, 1, DT_FLOAT, 2);
    C_FrameVector2C b(3, 2, 1, DT_FLOAT, 2);
    // Grid steps and stored vectors do not take part in the comparison; the frame kind, the number
    // of choices and the name do.
    b.SetVectorGridX(8);
    b.SetVector(0, 0, 0, 1, 2, 0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    C_FrameVector3C three(3, 2, 1, DT_FLOAT, 2);
    C_FrameVector3C otherThree(3, 2, 1, DT_FLOAT, 2);
    EXPECT_TRUE(three == otherThree);
    // The casts compare through the frame interface, once from each side, so that neither kind
    // accepts the other.
    EXPECT_FALSE(a == static_cast<const I_Frame&>(three));
    EXPECT_FALSE(three == static_cast<const I_Frame&>(a));
    EXPECT_TRUE(a != C_FrameVector2C(3, 2, 1, DT_FLOAT, 3));
    b.SetName("other");
    EXPECT_TRUE(a != b);
}

TEST(FrameVector, Copies)
{
    for (bool three : {false, true})
    {
        SCOPED_TRACE(three ? "3C" : "2C");
        // The three sizes differ, so swapped axes would show. The data is written at (3, 2, 1),
        // the last point of the frame, which a copy that stops early would miss.
        auto frame = makeFrame(three, 4, 3, 2, 2);
        frame->SetName("velocity");
        frame->SetVectorGridX(16);
        frame->SetVectorGridY(8);
        frame->SetVectorGridZ(4);
        frame->SetScaleX(Hn::LinearScale(0.5, 3, QStringLiteral("mm"), QStringLiteral("X")));
        frame->SetScaleI(Hn::LinearScale(2, 0, QStringLiteral("m/s"), QString()));
        frame->SetAttribute("Info", AT_DOUBLE);
        // A copy without data makes its mask before it adds the optional components.
        frame->CreateMask();
        frame->SetMask(1, 1, 1, false);
        frame->AddVectorComponent("PEAK", DT_FLOAT);
        frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
        setVector(*frame, 3, 2, 1, 1, 2, 3, 1);
        frame->SetActiveChoice(3, 2, 1, 1);
        frame->SetVectorEnabled(3, 2, 1, true);
        frame->SetComponentPixel(frame->GetComponentIndex("PEAK1"), 3, 2, 1, 9);

        // With data, the states, the mask and the optional components are copied too. CopyFrame
        // returns a raw pointer that the caller has to own.
        std::unique_ptr<I_Frame> full(frame->CopyFrame(true));
        auto& copy = dynamic_cast<C_FrameVector&>(*full);
        EXPECT_TRUE(copy == *frame);
        EXPECT_EQ(copy.GetFrameType(), frame->GetFrameType());
        EXPECT_EQ(getVector(copy, 3, 2, 1, 1), getVector(*frame, 3, 2, 1, 1));
        EXPECT_EQ(copy.GetActiveChoice(3, 2, 1), 1);
        EXPECT_TRUE(copy.IsVectorEnabled(3, 2, 1));
        EXPECT_FALSE(copy.GetMask(1, 1, 1));
        EXPECT_EQ(copy.GetVectorGridY(), 8u);
        EXPECT_EQ(copy.GetComponentPixel(copy.GetComponentIndex("PEAK1"), 3, 2, 1), 9.0);
        // The copy's own lists: its data components are its own.
        copy.SetScaleI(Hn::LinearScale(1, 0, QString(), QString()));
        EXPECT_EQ(frame->GetScaleI(), Hn::LinearScale(2, 0, QStringLiteral("m/s"), QString()));

        // Without data, the structure stays: names, scales, grid, attributes and the split into
        // vector data and optional components. The values are back to those of a new frame, so the
        // mask reads true even at the point masked above.
        std::unique_ptr<I_Frame> empty(frame->CopyFrame(false));
        auto& structure = dynamic_cast<C_FrameVector&>(*empty);
        EXPECT_EQ(names(structure), names(*frame));
        EXPECT_TRUE(structure == *frame);
        EXPECT_EQ(structure.GetName(), "velocity");
        EXPECT_EQ(structure.GetScaleX(), frame->GetScaleX());
        EXPECT_EQ(structure.GetChoices(), 2u);
        EXPECT_EQ(structure.GetVectorGridX() * 100 + structure.GetVectorGridY() * 10 + structure.GetVectorGridZ(),
                  16u * 100 + 80 + 4);
        EXPECT_NE(structure.GetAttribute("Info"), nullptr);
        EXPECT_TRUE(structure.GetMask(1, 1, 1));
        EXPECT_EQ(getVector(structure, 3, 2, 1, 1), std::vector<double>(three ? 3 : 2, 0.0));
        EXPECT_FALSE(structure.IsVectorEnabled(3, 2, 1));
        EXPECT_EQ(structure.GetComponentPixel(structure.GetComponentIndex("PEAK1"), 3, 2, 1), 0.0);
        EXPECT_TRUE(structure.IsOptionalComponent(structure.GetComponentIndex("PEAK0")));
    }
}

TEST(FrameVector, AssignmentAndExtraction)
{
    C_FrameVector3C source(3, 3, 1, DT_FLOAT, 3);
    source.SetVector(2, 2, 0, 1, 2, 3, 2);
    source.SetVectorGridX(4);
    // Differs from the source in size and in choices, so the assignment has to rebuild the
    // components instead of only copying values.
    C_FrameVector3C target(1, 1, 1, DT_FLOAT, 1);
    target = source;
    EXPECT_EQ(target.GetChoices(), 3u);
    EXPECT_EQ(target.GetVectorGridX(), 4u);
    double u = 0, v = 0, w = 0;
    target.GetVector(2, 2, 0, u, v, w, 2);
    EXPECT_EQ(w, 3.0);
    const Hn::LinearScale scale(3, 0, QStringLiteral("mm"), QString());
    // After an assignment the target must reach its own components. If it still pointed to those
    // of the source, this scale would appear there as well.
    target.SetScaleI(scale);
    EXPECT_EQ(target.GetComponentScale(target.GetComponentIndex("W2")), scale);
    EXPECT_NE(source.GetComponentScale(source.GetComponentIndex("W2")), scale);
    EXPECT_FALSE(target.IsOptionalComponent(target.GetComponentIndex("W2")));

    // The bounds are inclusive, first and last for each axis. The box starts at (1, 1), so the
    // vector written at (2, 2) is found at (1, 1) of the result.
    std::unique_ptr<I_Frame> box(source.ExtractFrame(1, 2, 1, 2, 0, 0, false));
    auto* extracted = dynamic_cast<C_FrameVector3C*>(box.get());
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(extracted->GetChoices(), 3u);
    EXPECT_EQ(extracted->GetVectorGridX(), 4u);
    extracted->GetVector(1, 1, 0, u, v, w, 2);
    // Packs u, v and w into one number: 1 * 100 + 2 * 10 + 3 = 123.
    EXPECT_EQ(u * 100 + v * 10 + w, 123.0);
    EXPECT_EQ(names(*extracted), names(source));
}

TEST(FrameVector, OptionalComponentsNamedLikeVectorComponentsStayOptional)
{
    // Names that merely begin with U, V or W never join the vector data, not even after a copy.
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 2);
    frame.AddVectorComponent("Uncertainty", DT_DOUBLE);
    frame.AddComponent("Weight", DT_BYTE, {});
    std::unique_ptr<I_Frame> copy(frame.CopyFrame(true));
    auto& vector = dynamic_cast<C_FrameVector2C&>(*copy);
    for (const char* name : {"Uncertainty0", "Uncertainty1", "Weight"})
        EXPECT_TRUE(vector.IsOptionalComponent(vector.GetComponentIndex(name))) << name;
    EXPECT_EQ(vector.GetDataType(), DT_FLOAT);
    // Gives the two members of the family different data types before the family is removed by
    // name. Of 6 own and 3 optional components 7 are left.
    vector.ChangeComponentsDataType("Uncertainty1", DT_FLOAT, false);
    vector.DeleteVectorComponent("Uncertainty");
    EXPECT_EQ(vector.GetComponentCount(), 7);
    // Choice 1 must still reach its own components after the removal: 5 + 6 = 11.
    vector.SetVector(1, 1, 0, 5, 6, 1);
    double u = 0, v = 0;
    vector.GetVector(1, 1, 0, u, v, 1);
    EXPECT_EQ(u + v, 11.0);
}

TEST(FrameVector, ChoiceCountFollowsTheComponents)
{
    // A choice count the components cannot serve is refused instead of leaving empty entries.
    C_FrameVector2C small(2, 2, 1, DT_FLOAT, 1);
    const C_FrameVector2C large(2, 2, 1, DT_FLOAT, 4);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { small.CopyMembers(large); }),
              QStringLiteral("The vector frame has no components for 4 choices."));
    // The refusal has to come before anything is changed, so the frame keeps its one choice and
    // remains usable.
    EXPECT_EQ(small.GetChoices(), 1u);
    EXPECT_NE(small.GetVectorComponent(0, 0), nullptr);
    C_FrameVector2C grid(2, 2, 1, DT_FLOAT, 4);
    grid.SetVectorGridZ(5);
    C_FrameVector2C other(3, 3, 1, DT_FLOAT, 4);
    // The sizes differ but the choices agree, which is all that CopyMembers needs in order to take
    // over the grid.
    other.CopyMembers(grid);
    EXPECT_EQ(other.GetVectorGridZ(), 5u);
}

} // namespace
