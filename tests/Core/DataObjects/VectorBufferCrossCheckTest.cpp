// A vector buffer viewing a buffer against the buffer model's own vector access: on random
// frames every choice's vector and the raw enabled and active-choice values read the same
// through both, and what is written through the view reads back through the frames.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "VectorRoadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

using namespace DataObjects;
using namespace VectorRoadTests;
using BufferApi::I_FrameVector;

namespace
{
// Fills buffers of two frames with random content and compares two ways to the same points: the
// frames' own accessors and a VectorBuffer made from the buffer. randomBuffer writes through the
// frames, then expectSameAsFrames walks the points and choices and demands equal values. The first
// test does this for a view and a copy. The second writes through the view, checks the frame after
// each write, then changes one point through the frame and compares everything again. The view
// shares the buffer's memory, so the buffer has to outlive it.
struct CrossShape
{
    bool threeComponents;
    // Has to be at least 1, because the last choice is computed as choices - 1 in unsigned
    // arithmetic and 0 would wrap around.
    unsigned int choices;
    unsigned int depth;
};

// Lets GoogleTest print a shape as "3C, 4 choices, depth 3" in failure output. It is found by
// argument-dependent lookup and so has to stay in the namespace of CrossShape.
void PrintTo(const CrossShape& s, std::ostream* os)
{
    *os << (s.threeComponents ? "3C" : "2C") << ", " << s.choices << " choices, depth " << s.depth;
}

// The two sizes differ, so mixing up x and y leads to other points instead of passing unnoticed.
constexpr unsigned int Width = 7, Height = 5;

//! Active-choice values as files and older writers leave them: the choices, -1, the
//! processing-flag codes and values far beyond the choices.
const int storedActives[] = {0, 1, 2, 3, -1, 4, 5, 1000, -7};

//! Two frames of the shape with random vectors, enabled bytes, active-choice values and
//! mask.
BufferPtr randomBuffer(const CrossShape& s, std::mt19937& random)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    std::uniform_real_distribution<float> component(-100.0f, 100.0f);
    // The upper bound is inclusive, hence the - 1: nine stored values give indices 0 to 8.
    std::uniform_int_distribution<int> active(0, int(std::size(storedActives)) - 1);
    for (unsigned int f = 0; f < 2; ++f)
    {
        I_FrameVector* frame = nullptr;
        if (s.threeComponents)
            frame = buffer->CreateFrameVector3C(Width, Height, s.depth, int(s.choices), BufferApi::DT_FLOAT, 4, 4, 4);
        else
            frame = buffer->CreateFrameVector2C(Width, Height, s.depth, int(s.choices), BufferApi::DT_FLOAT, 4, 4, 4);
        // expectSameAsFrames compares the mask at each point, so both frames get one before the
        // loop fills it.
        frame->CreateMask();
        for (unsigned int z = 0; z < s.depth; ++z)
            for (unsigned int y = 0; y < Height; ++y)
                for (unsigned int x = 0; x < Width; ++x)
                {
                    // Three numbers are drawn for a 2C frame as well, so both kinds use up the
                    // generator at the same rate.
                    for (unsigned int c = 0; c < s.choices; ++c)
                        setFrameVector(*frame, x, y, z, c, {component(random), component(random), component(random)});
                    // Disables about one point in three, so the comparison meets both states.
                    frame->SetVectorEnabled(int(x), int(y), int(z), random() % 3 != 0);
                    frame->SetActiveChoice(int(x), int(y), int(z), storedActives[active(random)]);
                    frame->SetMask(x, y, z, random() % 4 != 0);
                }
    }
    return buffer;
}

// Widening float to double is exact, so the results can be compared with EXPECT_EQ and need no
// tolerance.
std::array<double, 3> asArray(const Math::Vector3T<float>& v)
{
    return {v.x, v.y, v.z};
}

//! The choice a reader of the frame takes for the stored value: clamped as unsigned.
unsigned int effectiveChoice(int stored, unsigned int choices)
{
    // With 4 choices a stored 2 stays 2, 1000 becomes 3, and -7 turns into 4294967289 and becomes
    // 3 as well. A signed minimum would keep -7 and give an index before the first choice.
    return std::min(static_cast<unsigned int>(stored), choices - 1);
}

//! Every point of every plane of the vector buffer against the frames of the buffer.
void expectSameAsFrames(const VectorBuffer& vectors, BufferApi::I_Buffer& buffer, const CrossShape& s)
{
    // ASSERT leaves only this function, which is why it returns void. Stopping here and at the
    // depth and choices below keeps the loops from asking the vector buffer for frames, planes or
    // choices it lacks.
    ASSERT_EQ(vectors.getFrameCount(), buffer.GetFrameCount());
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        auto& frame = dynamic_cast<I_FrameVector&>(*buffer.GetFrame(f));
        const VectorVolume& volume = vectors.getFrame(f);
        ASSERT_EQ(volume.GetDepth(), s.depth);
        ASSERT_EQ(volume.GetChoicesCount(), s.choices);
        EXPECT_EQ(volume.HasVz(), s.threeComponents);
        for (unsigned int z = 0; z < s.depth; ++z)
        {
            const VectorField& plane = volume.getPlane(z);
            for (unsigned int y = 0; y < Height; ++y)
                for (unsigned int x = 0; x < Width; ++x)
                {
                    SCOPED_TRACE(::testing::Message() << "frame " << f << " point " << x << "," << y << "," << z);
                    // The raw pointers are indexed with the plane's own offset for the point, so
                    // nothing here assumes how its rows are laid out.
                    const auto offset = plane.GetArrayOffset(x, y);
                    for (unsigned int c = 0; c < s.choices; ++c)
                        EXPECT_EQ(asArray(plane.GetVectorAtChoice(x, y, c)), frameVector(frame, x, y, z, c));
                    const int stored = frame.GetActiveChoice(int(x), int(y), int(z));
                    // The raw number has to match unclamped, including -7 and 1000. The clamped
                    // choice is checked separately below.
                    EXPECT_EQ(plane.GetActiveChoiceRawPointer()[offset], stored);
                    // Compared as zero or nonzero, since the raw value need not be exactly 1 for
                    // an enabled point.
                    EXPECT_EQ(plane.GetEnabledRawPointer()[offset] != 0, frame.IsVectorEnabled(int(x), int(y), int(z)));
                    EXPECT_EQ(plane.IsEnabled(x, y), frame.IsVectorEnabled(int(x), int(y), int(z)));
                    EXPECT_EQ(plane.IsMaskValid(x, y), frame.GetMask(x, y, z));
                    // For one choice, clamping would give 0 as well; the branch only states it
                    // outright.
                    const unsigned int current = s.choices == 1 ? 0 : effectiveChoice(stored, s.choices);
                    EXPECT_EQ(static_cast<unsigned int>(plane.GetActiveChoice(x, y)), current);
                    // This holds for disabled points too, so GetVector returns the stored
                    // components without regard to the enabled value.
                    EXPECT_EQ(asArray(plane.GetVector(x, y)), frameVector(frame, x, y, z, current));
                    EXPECT_EQ(asArray(volume.GetVector(x, y, z)), frameVector(frame, x, y, z, current));
                }
        }
    }
}

class VectorBufferCrossCheck : public ::testing::TestWithParam<CrossShape>
{
};

TEST_P(VectorBufferCrossCheck, ViewAndCopyReadWhatTheFramesHold)
{
    const CrossShape& s = GetParam();
    // The seed depends only on the shape, so a failing shape can be run again with the same data:
    // 3C with 4 choices and depth 3 gives 17 + 12 + 3 + 100 = 132. The distributions may still
    // give other numbers with another standard library.
    std::mt19937 random(17 + s.choices * 3 + s.depth + (s.threeComponents ? 100 : 0));
    const BufferPtr buffer = randomBuffer(s, random);
    {
        SCOPED_TRACE("view");
        // The view is a temporary that lasts until the end of this statement, so it is gone before
        // the copy is made.
        expectSameAsFrames(GetVectorBufferFromBuffer(*buffer), *buffer, s);
    }
    {
        SCOPED_TRACE("copy");
        // The empty deleter leaves ownership with the test's own pointer, which lives to the end
        // of the test.
        const auto copy =
            createVectorBufferFromBuffer(std::shared_ptr<const BufferApi::I_Buffer>(buffer.get(), [](auto*) {}));
        expectSameAsFrames(*copy, *buffer, s);
    }
}

TEST_P(VectorBufferCrossCheck, WritesThroughTheViewReadBackThroughTheFrames)
{
    const CrossShape& s = GetParam();
    std::mt19937 random(5 + s.choices + s.depth * 7 + (s.threeComponents ? 50 : 0));
    const BufferPtr buffer = randomBuffer(s, random);
    std::uniform_real_distribution<float> component(-50.0f, 50.0f);
    // For 2C the third component is 0, because the frame has no place for it and reads it back as
    // 0; a random value would fail the comparisons with v. The order in which the arguments are
    // drawn is unspecified, which does no harm as each check uses v itself.
    const auto randomVector = [&] {
        return Math::Vector3T<float>(component(random), component(random),
                                     s.threeComponents ? component(random) : 0.0f);
    };
    VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
    for (unsigned int f = 0; f < 2; ++f)
    {
        auto& frame = dynamic_cast<I_FrameVector&>(*buffer->GetFrame(f));
        VectorVolume& volume = view.getFrame(f);
        for (unsigned int z = 0; z < s.depth; ++z)
            for (unsigned int y = 0; y < Height; ++y)
                for (unsigned int x = 0; x < Width; ++x)
                {
                    SCOPED_TRACE(::testing::Message() << "frame " << f << " point " << x << "," << y << "," << z);
                    VectorField& plane = volume.getPlane(z);
                    const auto v = randomVector();
                    // Spreads five kinds of write over the points. A row has 7 points, so each row
                    // meets all five: in the first row of frame 0, x from 0 to 4 takes cases 0 to
                    // 4, then 5 and 6 take 0 and 1.
                    switch ((x + y + z + f) % 5)
                    {
                    case 0:
                    {
                        // A choice index beyond the choices lands in the last choice.
                        const unsigned int c = random() % (s.choices + 2);
                        // With 4 choices c runs from 0 to 5, and 4 and 5 both land in choice 3.
                        // The write also makes that choice active and enables the point, as the
                        // next checks demand.
                        const unsigned int stored = std::min(c, s.choices - 1);
                        plane.SetVectorAtChoice(x, y, c, v);
                        EXPECT_EQ(frameVector(frame, x, y, z, stored), asArray(v));
                        EXPECT_EQ(frame.GetActiveChoice(int(x), int(y), int(z)), int(stored));
                        EXPECT_TRUE(frame.IsVectorEnabled(int(x), int(y), int(z)));
                        break;
                    }
                    case 1:
                    {
                        // Flags 1 and 2 are stored as active-choice values 4 and 5. Both lie
                        // beyond the choices of the shapes used here, so readers clamp them to the
                        // last choice, which is where the vector has to go.
                        const int flag = 1 + int(random() % 2);
                        volume.SetVectorWithProcessingFlag(x, y, z, flag, v);
                        EXPECT_EQ(frameVector(frame, x, y, z, s.choices - 1), asArray(v));
                        EXPECT_EQ(frame.GetActiveChoice(int(x), int(y), int(z)), flag == 1 ? 4 : 5);
                        EXPECT_TRUE(frame.IsVectorEnabled(int(x), int(y), int(z)));
                        EXPECT_EQ(static_cast<int>(plane.GetProcessingFlag(x, y)), flag);
                        break;
                    }
                    case 2:
                    {
                        // Read before the point is disabled, to show afterwards that the vector of
                        // the last choice survived.
                        const auto kept = frameVector(frame, x, y, z, s.choices - 1);
                        plane.SetEnabled(x, y, false);
                        EXPECT_FALSE(frame.IsVectorEnabled(int(x), int(y), int(z)));
                        // Disabling has two effects by shape: a single choice has its vector set
                        // to zero, while with several choices the active one goes back to 0 and
                        // the last vector stays.
                        if (s.choices == 1)
                            EXPECT_EQ(frameVector(frame, x, y, z, 0), (std::array<double, 3>{0, 0, 0}));
                        else
                        {
                            EXPECT_EQ(frame.GetActiveChoice(int(x), int(y), int(z)), 0);
                            EXPECT_EQ(frameVector(frame, x, y, z, s.choices - 1), kept);
                        }
                        break;
                    }
                    case 3:
                    {
                        // With 4 choices c runs from 0 to 6. Unlike the frame's own setter, which
                        // keeps any number, the volume stores the clamped choice, so 6 arrives as
                        // 3.
                        const unsigned int c = random() % (s.choices + 3);
                        volume.SetActiveChoice(x, y, z, c);
                        EXPECT_EQ(frame.GetActiveChoice(int(x), int(y), int(z)), int(std::min(c, s.choices - 1)));
                        // SetVector writes into the choice that is active at that moment, so it
                        // has to follow SetActiveChoice.
                        volume.SetVector(x, y, z, v);
                        EXPECT_EQ(frameVector(frame, x, y, z, std::min(c, s.choices - 1)), asArray(v));
                        break;
                    }
                    default:
                    {
                        // The opposite of the current value is written, so a call without effect
                        // would be noticed.
                        const bool valid = !frame.GetMask(x, y, z);
                        plane.SetMaskValid(x, y, valid);
                        EXPECT_EQ(frame.GetMask(x, y, z), valid);
                        break;
                    }
                    }
                }
    }
    // And the other way: the frames changed by their own access, the view reads the change.
    auto& last = dynamic_cast<I_FrameVector&>(*buffer->GetFrame(1));
    // The values are exact in float, so they come back unchanged as double. The last choice is
    // filled and then made active below, since GetVector reads only the active one.
    setFrameVector(last, 2, 3, s.depth - 1, s.choices - 1, {1.5, -2.5, s.threeComponents ? 3.5 : 0.0});
    last.SetActiveChoice(2, 3, int(s.depth - 1), int(s.choices - 1));
    last.SetVectorEnabled(2, 3, int(s.depth - 1), true);
    EXPECT_EQ(asArray(view.getFrame(1).GetVector(2, 3, s.depth - 1)),
              (std::array<double, 3>{1.5, -2.5, s.threeComponents ? 3.5 : 0.0}));
    // Goes over both frames once more after all the writes, this time including the raw values and
    // each choice.
    expectSameAsFrames(view, *buffer, s);
}

// Gives all 8 combinations of 2C or 3C, 1 or 4 choices and depth 1 or 3.
std::vector<CrossShape> crossShapes()
{
    std::vector<CrossShape> shapes;
    for (const bool three : {false, true})
        for (const unsigned int choices : {1u, 4u})
            for (const unsigned int depth : {1u, 3u})
                shapes.push_back({three, choices, depth});
    return shapes;
}

// Builds names such as 3C_choices4_depth3. The three fields together tell the shapes apart, so a
// new field in CrossShape has to enter the name too if shapes differ only in it.
INSTANTIATE_TEST_SUITE_P(Frames, VectorBufferCrossCheck, ::testing::ValuesIn(crossShapes()), [](const auto& info) {
    return std::string(info.param.threeComponents ? "3C" : "2C") + "_choices" + std::to_string(info.param.choices) +
           "_depth" + std::to_string(info.param.depth);
});
} // namespace
