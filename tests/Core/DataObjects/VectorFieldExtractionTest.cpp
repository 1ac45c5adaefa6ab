/*
 * Tests cutting single planes out of a vector volume into fields of their own. CalibratedVolume
 * gives each axis its own extent, grid and scale, so a cut that mixes up two axes shows in the
 * numbers. Two tests mark single points, for example as disabled, and follow them through the cut,
 * which must also turn its position along the lost axis into the offset of its z scale. The others
 * check that indexes past the end are refused and that writing to a cut does not reach what a
 * viewed volume refers to.
 */
#include "Core/DataObjects/VectorFieldExtraction.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Utils/LinearScale.h"

#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using VectorTestSupport::Fill;
using VectorTestSupport::Pattern;
using VectorTestSupport::Vec;
using VectorTestSupport::ViewedVolume;

namespace
{
Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

//! A 10 × 6 × 3 volume with grids 2, 4, 5, distinct scales, attributes and a scalar field.
VectorVolume CalibratedVolume(unsigned int choices)
{
    VectorVolume volume(10, 6, 3, 2, 4, 5, true, choices);
    Fill(volume, 1.0f);
    volume.SetScaleX(scale(0.1, 1, "mm", "x"));
    volume.SetScaleY(scale(0.2, 2, "cm", "y"));
    volume.SetScaleZ(scale(0.5, 10, "m", "z"));
    volume.SetScaleI(scale(3, 0, "m/s", "v"));
    volume.GetAttributes().setValue("Key", 1);
    // Each plane needs a scalar field of its own, or the checks that a cut has none would prove
    // nothing.
    for (unsigned int z = 0; z < 3; ++z)
        volume.getPlane(z).GetScalarFields().Add(QStringLiteral("peak"), float(z));
    return volume;
}
} // namespace

TEST(VectorFieldExtraction, IndexesOutsideTheVolumeAreRefused)
{
    const VectorVolume volume(4, 3, 2, 8, 8, 1, false, 1);
    struct Case
    {
        std::function<void()> cut;
        QString message;
    };
    // Each index equals the extent of its axis (depth 2, height 3, width 4), so it is the first
    // one out of range. The message names the axis that the cut removes.
    for (const Case& c : {Case{[&] { ExtractXYPlane(volume, 2); }, "z plane index"},
                          Case{[&] { ExtractXZPlane(volume, 3); }, "y plane index"},
                          Case{[&] { ExtractYZPlane(volume, 4); }, "x plane index"}})
        EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>(c.cut), c.message);
}

TEST(VectorFieldExtraction, XYPlaneIsAnOwningCopyWithoutScalarFields)
{
    VectorVolume volume = CalibratedVolume(4);
    // Grid z becomes 4 instead of 5, so plane 2 lies at 2 * 4 = 8 and its z offset is 0.5 * 8 + 10
    // = 14; for plane 1 it is 0.5 * 4 + 10 = 12.
    volume.SetGrid(2, 4, 4);
    volume.SetEnabled(3, 2, 2, false);
    const VectorField cut = ExtractXYPlane(volume, 2);
    EXPECT_EQ(cut.GetWidth(), 10u);
    EXPECT_EQ(cut.GetHeight(), 6u);
    EXPECT_EQ(cut.GetChoicesCount(), 4u);
    EXPECT_TRUE(cut.GetScalarFields().empty());
    EXPECT_TRUE(cut.GetAttributes().contains("Key"));
    EXPECT_EQ(cut.GetScaleX(), volume.GetScaleX());
    EXPECT_EQ(cut.GetScaleZ(), scale(0.5, 0.5 * 8 + 10, "m", "z"));
    EXPECT_EQ(cut.GetVectorAtChoice(7, 5, 3), Pattern(7, 5, 2, 3, 1.0f));
    EXPECT_EQ(cut.GetActiveChoice(7, 5), volume.GetActiveChoice(7, 5, 2));
    EXPECT_FALSE(cut.IsEnabled(3, 2));
    EXPECT_EQ(ExtractXYPlane(volume, 1).GetScaleZ().getOffset(), 0.5 * 4 + 10);
    // The position goes into the scale of the cut alone: after two cuts the volume still has its
    // offset of 10.
    EXPECT_EQ(volume.GetScaleZ().getOffset(), 10.0);
}

TEST(VectorFieldExtraction, XZAndYZPlanesExchangeAxes)
{
    struct Case
    {
        const char* name;
        std::function<VectorField(const VectorVolume&)> cut;
        unsigned int width, height, gridX, gridY;
        //! The volume point of result point (i, j).
        std::function<VectorVolume::Position(unsigned int, unsigned int)> source;
        Hn::LinearScale scaleX, scaleY, scaleZ;
    };
    // Both cuts put the volume's z on the result's y axis, hence height 3, grid 5 and the "m"
    // scale in each. The lost axis becomes the z scale, shifted to the plane: y 4 with grid 4 is
    // 16, so 0.2 * 16 + 2 = 5.2 cm; x 7 with grid 2 is 14, so 0.1 * 14 + 1 = 2.4 mm.
    const std::vector<Case> cases = {
        {"xz at y 4", [](const VectorVolume& v) { return ExtractXZPlane(v, 4); }, 10, 3, 2, 5,
         [](unsigned int i, unsigned int j) { return VectorVolume::Position(i, 4, j); }, scale(0.1, 1, "mm", "x"),
         scale(0.5, 10, "m", "z"), scale(0.2, 0.2 * 16 + 2, "cm", "y")},
        {"yz at x 7", [](const VectorVolume& v) { return ExtractYZPlane(v, 7); }, 6, 3, 4, 5,
         [](unsigned int i, unsigned int j) { return VectorVolume::Position(7, i, j); }, scale(0.2, 2, "cm", "y"),
         scale(0.5, 10, "m", "z"), scale(0.1, 0.1 * 14 + 1, "mm", "x")},
    };
    for (const unsigned int choices : {1u, 4u})
        for (const Case& c : cases)
        {
            VectorVolume volume = CalibratedVolume(choices);
            // The marks are chosen in result coordinates and mapped back: result (1, 2) is volume
            // point (1, 4, 2) for the xz cut and (7, 1, 2) for the yz cut.
            const VectorVolume::Position disabled = c.source(1, 2);
            const VectorVolume::Position invalid = c.source(2, 1);
            const VectorVolume::Position flagged = c.source(0, 0);
            // A disabled point that still holds a vector in its memory.
            volume.getPlane(disabled.z).GetEnabledRawPointer()[disabled.y * 10 + disabled.x] = false;
            volume.SetMaskValid(invalid, false);
            volume.SetVectorWithProcessingFlag(flagged, 2, Vec(9, 9, 9));

            const VectorField cut = c.cut(volume);
            ASSERT_EQ(cut.GetWidth(), c.width) << c.name;
            ASSERT_EQ(cut.GetHeight(), c.height) << c.name;
            EXPECT_EQ(cut.GetGridX(), c.gridX) << c.name;
            EXPECT_EQ(cut.GetGridY(), c.gridY) << c.name;
            EXPECT_EQ(cut.GetChoicesCount(), choices) << c.name;
            EXPECT_EQ(cut.GetScaleX(), c.scaleX) << c.name;
            EXPECT_EQ(cut.GetScaleY(), c.scaleY) << c.name;
            EXPECT_EQ(cut.GetScaleZ(), c.scaleZ) << c.name;
            EXPECT_EQ(cut.GetScaleI(), scale(3, 0, "m/s", "v")) << c.name;
            EXPECT_TRUE(cut.GetAttributes().contains("Key")) << c.name;
            EXPECT_TRUE(cut.GetScalarFields().empty()) << c.name;
            for (unsigned int j = 0; j < c.height; ++j)
                for (unsigned int i = 0; i < c.width; ++i)
                {
                    const VectorVolume::Position p = c.source(i, j);
                    const bool isDisabled = i == 1 && j == 2;
                    EXPECT_EQ(cut.IsEnabled(i, j), !isDisabled) << c.name << " " << i << "," << j;
                    EXPECT_EQ(cut.IsMaskValid(i, j), !(i == 2 && j == 1)) << c.name << " " << i << "," << j;
                    // With one choice a disabled point arrives as a zero vector, whatever its
                    // memory held in the volume. With four choices the comparison below runs for
                    // it too, so its vectors must be carried over.
                    if (isDisabled && choices == 1)
                    {
                        EXPECT_EQ(cut.GetVector(i, j), Vec(0, 0, 0)) << c.name;
                        continue;
                    }
                    for (unsigned int k = 0; k < choices; ++k)
                        EXPECT_EQ(cut.GetVectorAtChoice(i, j, k), volume.GetVectorAtChoice(p, k))
                            << c.name << " " << i << "," << j << " choice " << k;
                    if (!isDisabled)
                    {
                        EXPECT_EQ(cut.GetActiveChoice(i, j), volume.GetActiveChoice(p)) << c.name;
                    }
                }
            // A processing flag arrives as the last choice.
            EXPECT_EQ(cut.GetActiveChoice(0, 0), choices - 1) << c.name;
            // The flag itself is not carried over: the point becomes an ordinary one with active
            // choice 0 of one or 3 of four, and that choice holds the flagged vector.
            EXPECT_EQ(cut.GetProcessingFlag(0, 0), NoProcessingFlag) << c.name;
            EXPECT_EQ(cut.GetVector(0, 0), Vec(9, 9, 9)) << c.name;
        }
}

TEST(VectorFieldExtraction, ChangingACutLeavesAViewedVolumeAlone)
{
    ViewedVolume viewed(4, 3, 2, 1);
    Fill(*viewed.volume, 2.0f);
    const std::vector<float> before = viewed.components;
    // Elements of an initializer list are const, so the loop takes each cut by value to be able to
    // write to it.
    for (VectorField cut :
         {ExtractXYPlane(*viewed.volume, 1), ExtractXZPlane(*viewed.volume, 2), ExtractYZPlane(*viewed.volume, 3)})
    {
        cut.SetVector(0, 0, Vec(-7, -7, -7));
        cut.SetScaleX(scale(9, 9, "km", "x"));
        cut.GetAttributes().setValue("Cut", 1);
        EXPECT_TRUE(cut.HasOwnerShip());
    }
    EXPECT_EQ(viewed.components, before);
    EXPECT_EQ(*viewed.scaleX, Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_FALSE(viewed.frameAttributes->contains("Cut"));
}
