/*
 * Tests reducing fields, volumes and buffers of several choices to one choice, where the vector
 * kept is the one a point currently gives. Disabled points come out as zero vectors, while invalid
 * points do so only in CreateSimpleVectorField, and only if there was more than one choice. Input
 * that already has one choice is copied as it is. Volumes and buffers also have a moving form,
 * which takes its argument over when everything in it has one choice and otherwise leaves it
 * untouched, so the tests go on reading objects after std::move to tell the two apart.
 */
#include "Core/DataObjects/VectorFieldReduction.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using VectorTestSupport::Fill;
using VectorTestSupport::Pattern;
using VectorTestSupport::Snapshot;
using VectorTestSupport::Vec;

namespace
{
using Size3 = Math::Size3T<unsigned int>;

//! A 4 × 4 field of four choices: (1, 1) has active choice 2, (0, 0) is enabled but
//! invalid in the mask, (2, 3) is disabled, (3, 0) carries processing flag 1 (its vector
//! is the last choice's).
VectorField MultiChoiceField()
{
    VectorField field(4, 4, 8, 16, true, 4);
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            for (unsigned int c = 0; c < 4; ++c)
                field.SetVectorAtChoice(x, y, c, Pattern(x, y, 0, c));
    // Writing every choice left the last one active everywhere; give the points choice 1.
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            field.SetActiveChoice(x, y, 1);
    // Has to follow the loop above, which would put choice 1 back at (1, 1). The same goes for the
    // flag at (3, 0), because a processing flag is kept in the same element as the active choice.
    field.SetActiveChoice(1, 1, 2);
    field.SetMaskValid(0, 0, false);
    field.SetEnabled(2, 3, false);
    field.SetProcessingFlag(3, 0, 1);
    field.SetScaleX(Hn::LinearScale(0.5, 1, "mm", "x"));
    field.SetScaleI(Hn::LinearScale(2, 0, "m/s", "v"));
    field.GetAttributes().setValue("Key", 7);
    field.GetScalarFields().Add(QStringLiteral("peak"), 3.0f);
    return field;
}
} // namespace

TEST(VectorFieldReduction, MultiChoiceFieldsKeepTheCurrentVectorOfEachPoint)
{
    const VectorField field = MultiChoiceField();
    //! The vector a reduction gives at (x, y): the current choice's, none at the disabled
    //! point, and none at the invalid point unless the reduction ignores the mask.
    const auto expected = [](unsigned int x, unsigned int y, bool ignoresMask) {
        // At (0, 0) the result depends on the reduction: zero where the mask counts, the vector of
        // choice 1 where it is ignored. (2, 3) is zero for both.
        if ((x == 2 && y == 3) || (x == 0 && y == 0 && !ignoresMask))
            return Vec(0, 0, 0);
        // A processing flag makes the last choice current, so (3, 0) gives choice 3; (1, 1) gives
        // choice 2 and the other points choice 1.
        const unsigned int current = (x == 1 && y == 1) ? 2 : (x == 3 && y == 0) ? 3 : 1;
        return Pattern(x, y, 0, current);
    };
    struct Case
    {
        const char* name;
        std::function<VectorField(const VectorField&)> reduce;
        bool ignoresMask;
    };
    const std::vector<Case> cases = {
        {"CreateSimpleVectorField", [](const VectorField& f) { return CreateSimpleVectorField(f); }, false},
        {"createSingleChoiceFromMultiChoice", [](const VectorField& f) { return createSingleChoiceFromMultiChoice(f); },
         true},
    };
    for (const Case& c : cases)
    {
        const VectorField reduced = c.reduce(field);
        ASSERT_EQ(reduced.GetChoicesCount(), 1u) << c.name;
        EXPECT_TRUE(reduced.HasOwnerShip()) << c.name;
        EXPECT_EQ(reduced.GetGridY(), 16u) << c.name;
        for (unsigned int y = 0; y < 4; ++y)
            for (unsigned int x = 0; x < 4; ++x)
            {
                EXPECT_EQ(reduced.GetVector(x, y), expected(x, y, c.ignoresMask)) << c.name << " " << x << "," << y;
                EXPECT_EQ(reduced.IsEnabled(x, y), !(x == 2 && y == 3)) << c.name << " " << x << "," << y;
                // Both reductions carry the mask over, so the one that ignores it for the vector
                // at (0, 0) still returns that point as invalid.
                EXPECT_EQ(reduced.IsMaskValid(x, y), !(x == 0 && y == 0)) << c.name << " " << x << "," << y;
                // Read from memory, because GetActiveChoice reports a choice even where a flag
                // code is stored. The element must be plain 0, also at (3, 0), where the source
                // holds a flag.
                EXPECT_EQ(reduced.GetActiveChoiceRawPointer()[y * 4 + x], 0) << c.name << " " << x << "," << y;
            }
        EXPECT_EQ(reduced.GetScaleX(), field.GetScaleX()) << c.name;
        EXPECT_EQ(reduced.GetScaleI(), field.GetScaleI()) << c.name;
        EXPECT_EQ(reduced.GetAttributes().attributeValue("Key").value<int>(), 7) << c.name;
        EXPECT_TRUE(reduced.GetScalarFields().Contains(QStringLiteral("peak"))) << c.name;
    }

    // The data form gives the same vectors as createSingleChoiceFromMultiChoice: (0, 0) keeps its
    // vector and only the disabled point is zero.
    const VectorFieldData data = createSingleChoiceDataFromMultiChoice(field);
    EXPECT_TRUE(data.HasOwnerShip());
    EXPECT_TRUE(data.HasVz());
    EXPECT_EQ(data.GetGridX(), 8u);
    EXPECT_EQ(data.GetGridY(), 16u);
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            EXPECT_EQ(data.GetVector(x, y), expected(x, y, true)) << x << "," << y;
}

TEST(VectorFieldReduction, OneChoiceFieldsAreCopiedWhole)
{
    VectorField field(4, 4, 8, 8, false, 1);
    field.SetVectorWithProcessingFlag(2, 3, 1, Vec(5, 6, 0));
    field.SetEnabled(1, 0, false);
    field.SetMaskValid(3, 3, false);
    // Setting a vector leaves the mask as it is, so (3, 3) stays invalid yet holds a vector. From
    // four choices CreateSimpleVectorField would give zero there; from one the vector must
    // survive.
    field.SetVector(3, 3, Vec(1, 1, 0));
    for (const VectorField& reduced : {CreateSimpleVectorField(field), createSingleChoiceFromMultiChoice(field)})
    {
        // Unlike in a reduction from several choices, the flag survives here.
        EXPECT_EQ(reduced.GetProcessingFlag(2, 3), ProcessingFlag1);
        EXPECT_EQ(reduced.GetVector(2, 3), Vec(5, 6, 0));
        EXPECT_FALSE(reduced.IsEnabled(1, 0));
        EXPECT_EQ(reduced.GetVector(3, 3), Vec(1, 1, 0)); // a plain copy keeps invalid points
        EXPECT_FALSE(reduced.IsMaskValid(3, 3));
        EXPECT_TRUE(reduced.HasOwnerShip());
    }
    EXPECT_EQ(createSingleChoiceDataFromMultiChoice(field).GetVector(3, 3), Vec(1, 1, 0));
}

TEST(VectorFieldReduction, VolumesPlaneByPlane)
{
    VectorVolume volume(3, 2, 2, 8, 8, 6, true, 4);
    Fill(volume, 1.0f);
    volume.SetEnabled(2, 1, 1, false);
    volume.SetMaskValid(0, 1, 1, false);
    volume.SetScaleZ(Hn::LinearScale(3, 2, "mm", "z"));
    volume.GetAttributes().setValue("Key", 1);
    volume.getPlane(1).GetScalarFields().Add(QStringLiteral("s"), 1.0f);
    volume.getPlane(0).GetScalarFields().Add(QStringLiteral("s"), 0.0f);
    const std::vector<float> before = Snapshot(volume);

    // std::move only offers the volume. With four choices the function builds a new one, and the
    // loop below depends on that, since it reads the expected vectors from volume afterwards.
    VectorVolume reduced = createSingleChoiceFromMultiChoice(std::move(volume)); // not taken: four choices
    EXPECT_EQ(Snapshot(volume), before);
    ASSERT_EQ(reduced.GetChoicesCount(), 1u);
    EXPECT_EQ(reduced.GetGridZ(), 6u);
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 3; ++x)
            {
                const bool disabled = x == 2 && y == 1 && z == 1;
                // Only the disabled point is zeroed; (0, 1, 1) is invalid in the mask but keeps
                // its vector, as in the field form.
                EXPECT_EQ(reduced.GetVector(x, y, z), disabled ? Vec(0, 0, 0) : volume.GetVector(x, y, z));
                EXPECT_EQ(reduced.IsEnabled(x, y, z), !disabled);
                EXPECT_EQ(reduced.IsMaskValid(x, y, z), !(x == 0 && y == 1 && z == 1));
            }
    EXPECT_EQ(reduced.GetScaleZ(), Hn::LinearScale(3, 2, "mm", "z"));
    // Planes carry the z scale of the volume unchanged: plane 1 keeps offset 2 and is not shifted
    // to its position, which would give 3 * 6 + 2 = 20.
    EXPECT_EQ(reduced.getPlane(1).GetScaleZ(), Hn::LinearScale(3, 2, "mm", "z"));
    EXPECT_TRUE(reduced.getPlane(1).GetAttributes().contains("Key"));
    EXPECT_EQ(reduced.getPlane(1).GetScalarFields().Get(QStringLiteral("s"))->GetDataType(), BufferApi::DT_FLOAT);

    // A one-choice volume: the const form copies, the moving form takes it over.
    VectorVolume single(reduced);
    const VectorVolume copied = createSingleChoiceFromMultiChoice(std::as_const(single));
    EXPECT_EQ(Snapshot(copied), Snapshot(reduced));
    // Noted before the move: finding the same address in the result shows that the planes
    // themselves changed hands and were not copied.
    const VectorField* const plane = &single.getPlane(0);
    const VectorVolume taken = createSingleChoiceFromMultiChoice(std::move(single));
    EXPECT_EQ(&taken.getPlane(0), plane);
    EXPECT_EQ(single.GetDepth(), 0u);
}

TEST(VectorFieldReduction, BuffersFrameByFrame)
{
    const auto multi = [](float seed) {
        auto volume = std::make_shared<VectorVolume>(3, 2, 2, 8, 8, 4, true, 4);
        Fill(*volume, seed);
        return volume;
    };
    VectorBuffer buffer({multi(1), multi(2), multi(3)}, AttributesContainer());
    buffer.GetGlobalAttributes().setValue("Global", 1);
    const VectorBuffer reduced = createSingleChoiceFromMultiChoice(buffer);
    ASSERT_EQ(reduced.getFrameCount(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(reduced.getFrame(i).GetChoicesCount(), 1u);
        EXPECT_EQ(reduced.getFrame(i).GetVector(2, 1, 1), buffer.getFrame(i).GetVector(2, 1, 1));
    }
    EXPECT_TRUE(reduced.GetGlobalAttributes().contains("Global"));

    // Mixed choice counts: reduced frame by frame, the one-choice frame copied; the moving
    // form leaves such a buffer alone.
    auto single = std::make_shared<VectorVolume>(3, 2, 2, 8, 8, 4, true, 1);
    Fill(*single, 5.0f);
    // Both volumes have the same extents; what differs is the choice count, one and four.
    VectorBuffer mixed = VectorBuffer::CreateWithDifferentVolumeSizes({single, multi(4)}, nullptr);
    const VectorBuffer fromMixed = createSingleChoiceFromMultiChoice(std::move(mixed));
    // One frame of several choices is enough to keep the whole buffer from being taken over, so
    // both frames are still there.
    EXPECT_EQ(mixed.getFrameCount(), 2u);
    EXPECT_NE(fromMixed.getFrameSPtr(0), single);
    EXPECT_EQ(Snapshot(fromMixed.getFrame(0)), Snapshot(*single));
    EXPECT_EQ(fromMixed.getFrame(1).GetChoicesCount(), 1u);

    // One-choice frames only: taken over.
    VectorBuffer ones(single);
    const VectorBuffer taken = createSingleChoiceFromMultiChoice(std::move(ones));
    EXPECT_EQ(taken.getFrameSPtr(0), single);
    // Taking over empties the source, and the two calls below use it as their buffer without
    // frames.
    EXPECT_EQ(ones.getFrameCount(), 0u);

    // A buffer without frames (left by a move) cannot be reduced by copy, only moved on.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { createSingleChoiceFromMultiChoice(std::as_const(ones)); }),
              QStringLiteral("Size of VectorBuffer must be > 0"));
    const VectorBuffer movedOn = createSingleChoiceFromMultiChoice(std::move(ones));
    EXPECT_EQ(movedOn.getFrameCount(), 0u);
}
