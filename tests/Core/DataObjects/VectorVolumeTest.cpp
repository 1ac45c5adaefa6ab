/*
 * Checks a vector volume as a stack of planes that share one set of scale objects and one
 * attribute store. Two kinds of volume run through the tests: owning ones, built from sizes or a
 * plane list, and views, built through ViewedVolume, whose writes must land in the frame memory
 * behind them. Fill writes values that Pattern can recompute for a position, and Snapshot flattens
 * a volume so that two volumes, or one before and after a call, can be compared. Refusals are
 * checked by their exact message and, for assignments and arithmetic, by an unchanged target.
 * Positions outside the volume are tried last, in death tests, because they end the process.
 */
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using VectorTestSupport::Fill;
using VectorTestSupport::Pattern;
using VectorTestSupport::Snapshot;
using VectorTestSupport::Vec;
using VectorTestSupport::ViewedVolume;

namespace
{
using Size3 = Math::Size3T<unsigned int>;

// Unit and axis text are the same unless a unit is passed, so the scales built here differ only in
// factor and offset.
Hn::LinearScale scale(double factor, double offset, const QString& unit = QStringLiteral("mm"))
{
    return Hn::LinearScale(factor, offset, unit, QStringLiteral("axis"));
}

//! Every plane holds plane 0's four scale objects and its attribute store.
bool SharesOneSet(VectorVolume& volume)
{
    // The loop compares pointers and addresses, not values: planes with equal but separate scale
    // objects count as not sharing. A later change to one plane's scale would not reach the others
    // in that case.
    VectorField& first = volume.getPlane(0);
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        VectorField& plane = volume.getPlane(z);
        if (plane.GetScaleXShared() != first.GetScaleXShared() || plane.GetScaleYShared() != first.GetScaleYShared() ||
            plane.GetScaleZShared() != first.GetScaleZShared() || plane.GetScaleIShared() != first.GetScaleIShared() ||
            &plane.GetAttributes() != &first.GetAttributes())
            return false;
    }
    return true;
}

// Builds separate planes of 4 x 3 vectors with grid 8 x 8 and a Vz component. They are shared
// pointers, so a test keeps its hold on planes it has handed to a volume.
std::vector<std::shared_ptr<VectorField>> Fields(unsigned int count, unsigned int choices = 1)
{
    std::vector<std::shared_ptr<VectorField>> planes;
    for (unsigned int z = 0; z < count; ++z)
        planes.push_back(std::make_shared<VectorField>(4, 3, 8, 8, true, choices));
    return planes;
}
} // namespace

// Construction.

TEST(VectorVolumeConstruction, SizedFormsShareOneSetAndKeepGridZOnlyForSeveralPlanes)
{
    struct Case
    {
        unsigned int depth, requestedGridZ, gridZ;
    };
    // One plane turns the requested 7 into 1. With several planes a request of 0 is raised to 1,
    // while 5 and 1 are kept.
    for (const Case c : {Case{1, 7, 1}, Case{3, 0, 1}, Case{3, 5, 5}, Case{2, 1, 1}})
    {
        // The grid values 8 and 16 differ so that a swap of x and y would show in GetGridY below.
        VectorVolume volume(Size3(4, 3, c.depth), 8, 16, c.requestedGridZ, true, 2);
        EXPECT_EQ(volume.GetGridZ(), c.gridZ) << c.depth << " " << c.requestedGridZ;
        EXPECT_EQ(volume.GetDepth(), c.depth);
        EXPECT_EQ(volume.GetGridY(), 16u);
        EXPECT_EQ(volume.GetChoicesCount(), 2u);
        EXPECT_TRUE(volume.HasOwnerShip());
        EXPECT_TRUE(SharesOneSet(volume));
        EXPECT_TRUE(volume.GetAttributes().isEmpty());
    }
    // The rule for one plane also holds after construction: SetGridZ(5) leaves the grid at 1.
    VectorVolume single(4, 3, 1, 8, 8, 1, false, 1);
    single.SetGridZ(5);
    EXPECT_EQ(single.GetGridZ(), 1u);
    // Starts with grid z 3, so the 1 read back comes from the 0 passed to SetGrid and not from the
    // constructor. Grid x and y are read from plane 1 to show that they reach planes beyond the
    // first.
    VectorVolume several(4, 3, 2, 8, 8, 3, false, 1);
    several.SetGrid(2, 4, 0);
    EXPECT_EQ(several.GetGridZ(), 1u);
    EXPECT_EQ(several.getPlane(1).GetGridX(), 2u);
    EXPECT_EQ(several.getPlane(1).GetGridY(), 4u);

    // A volume without planes or without choices is refused by an exception, unlike a bad
    // position, which ends the process.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorVolume(Size3(4, 3, 0), 8, 8, 1, true, 1); }),
              QStringLiteral("VectorVolume must have at least one z-plane"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorVolume(Size3(4, 3, 2), 8, 8, 1, true, 0); }),
              QStringLiteral("Invalid number of choices"));
}

// A plane list must agree in scales, size, grids, choices, components and scalar field names. Each
// case spoils a valid list of three planes and names the message that must come out.
TEST(VectorVolumeConstruction, PlaneListIsCheckedInOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<std::shared_ptr<VectorField>>&)> spoil;
        QString message;
    };
    // The spoiled plane is plane 1 or, for the scalar names, plane 2, so comparing must go on to
    // the last plane. The z axis message speaks of the factor alone, since planes may differ in
    // their z offset.
    const std::vector<Case> cases = {
        {"empty", [](auto& planes) { planes.clear(); }, "VectorVolume must have at least one z-plane"},
        {"null", [](auto& planes) { planes[1].reset(); }, "z-plane is NULL"},
        {"x scale", [](auto& planes) { planes[1]->SetScaleX(scale(2, 0)); }, "x axis has different scaling."},
        {"y scale", [](auto& planes) { planes[1]->SetScaleY(scale(2, 0)); }, "y axis has different scaling."},
        {"z factor", [](auto& planes) { planes[1]->SetScaleZ(scale(2, 0)); }, "z axis has different scaling factor."},
        {"intensity", [](auto& planes) { planes[1]->SetScaleI(scale(2, 0)); }, "intensity has different scaling."},
        // Scales are compared before the size: the x scale wins over every later difference.
        {"x scale before size",
         [](auto& planes) {
             // This plane is wrong twice, with width 5 instead of 4 and x factor 2. Only the scale
             // message may appear, which fixes the order of the two checks.
             planes[1] = std::make_shared<VectorField>(5, 3, 8, 8, true, 1);
             planes[1]->SetScaleX(scale(2, 0));
         },
         "x axis has different scaling."},
        {"size", [](auto& planes) { planes[1] = std::make_shared<VectorField>(4, 4, 8, 8, true, 1); },
         "z-planes have different sizes."},
        {"grid x", [](auto& planes) { planes[1]->SetGrid(16, 8); }, "z-planes have different x-grids."},
        {"grid y", [](auto& planes) { planes[1]->SetGrid(8, 16); }, "z-planes have different y-grids."},
        {"choices", [](auto& planes) { planes[1] = std::make_shared<VectorField>(4, 3, 8, 8, true, 2); },
         "z-planes have different choices counts."},
        {"components", [](auto& planes) { planes[1] = std::make_shared<VectorField>(4, 3, 8, 8, false, 1); },
         "z-planes must have same HasVz-state."},
        {"scalar names", [](auto& planes) { planes[2]->GetScalarFields().Add(QStringLiteral("u")); },
         "scalar field names are different."},
    };
    for (const Case& c : cases)
    {
        // A fresh list for each case, since spoil changes the planes themselves and a reused list
        // would carry over earlier faults.
        auto planes = Fields(3);
        c.spoil(planes);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { VectorVolume volume(planes, 2); }), c.message) << c.name;
    }
}

TEST(VectorVolumeConstruction, PlaneListIsSharedAndTakesPlaneZeroScalesAndStore)
{
    auto planes = Fields(2, 4);
    // Equal z factors of 0.5 let the list pass. The offsets 1 and 9 then show whose scale is kept:
    // plane 1 must read offset 1 afterwards.
    planes[0]->SetScaleZ(scale(0.5, 1));
    planes[1]->SetScaleZ(scale(0.5, 9)); // only the offset differs
    // The names are added as b, a here and as a, b on plane 1. The list is still accepted, so the
    // comparison does not depend on the order of adding.
    planes[0]->GetScalarFields().Add(QStringLiteral("b"));
    planes[0]->GetScalarFields().Add(QStringLiteral("a"));
    planes[1]->GetScalarFields().Add(QStringLiteral("a"));
    planes[1]->GetScalarFields().Add(QStringLiteral("b"));
    // A different key on each plane tells apart taking over plane 0's store from merging the two:
    // Plane0 must be visible on plane 1, and Plane1 must be gone.
    planes[0]->GetAttributes().setValue("Plane0", 1);
    planes[1]->GetAttributes().setValue("Plane1", 1);

    // Grid z 0 becomes 1 here too, as in the sized constructors.
    VectorVolume volume(planes, 0);
    EXPECT_EQ(volume.GetGridZ(), 1u);
    EXPECT_TRUE(SharesOneSet(volume));
    EXPECT_EQ(volume.getPlane(1).GetScaleZ().getOffset(), 1.0);
    EXPECT_TRUE(volume.getPlane(1).GetAttributes().contains("Plane0"));
    EXPECT_FALSE(volume.GetAttributes().contains("Plane1"));

    // The caller's planes are the volume's.
    volume.SetVectorAtChoice(1, 2, 1, 3, Vec(1, 2, 3));
    // Read through the caller's own pointer: the volume has kept the planes it was given and not
    // copied them.
    EXPECT_EQ(planes[1]->GetVectorAtChoice(1, 2, 3), Vec(1, 2, 3));
    // Writing at choice 3 also made that choice the active one.
    EXPECT_EQ(planes[1]->GetActiveChoice(1, 2), 3u);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorVolume(std::shared_ptr<VectorField>()); }),
              QStringLiteral("Vector field is NULL"));
    // A field without Vz, so the third component written is 0 and reads back as 0.
    VectorField field(4, 3, 8, 8, false, 1);
    field.SetVector(3, 2, Vec(7, 8, 0));
    // The braces matter: with parentheses this line would declare a function with a parameter
    // named field. VectorField(field) makes a temporary, so field itself is not moved from.
    const VectorVolume moved{VectorField(field)};
    EXPECT_EQ(moved.GetDepth(), 1u);
    EXPECT_EQ(moved.GetVector(3, 2, 0), Vec(7, 8, 0));
}

// Shared parts, points and coordinates.

TEST(VectorVolumeSharedParts, ScalesAndAttributesAreTheVolumes)
{
    // Sharing works both ways: a scale set on the volume is read from plane 2, and one set on
    // plane 1 is read from the volume.
    VectorVolume volume(4, 3, 3, 8, 8, 2, false, 1);
    volume.SetScaleX(scale(0.25, 3));
    EXPECT_EQ(volume.getPlane(2).GetScaleX(), scale(0.25, 3));
    volume.getPlane(1).SetScaleI(scale(4, 0));
    EXPECT_EQ(volume.GetScaleI(), scale(4, 0));

    AttributesContainer given;
    given.setValue("Key", 5);
    // The key Old is there to show that SetAttributes replaces the content of the store and does
    // not add to it.
    volume.GetAttributes().setValue("Old", 1);
    volume.SetAttributes(given);
    for (unsigned int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(volume.getPlane(z).GetAttributes().attributeValue("Key").value<int>(), 5);
        EXPECT_FALSE(volume.getPlane(z).GetAttributes().contains("Old"));
    }
    // Source and target are the same store here. Clearing the target before reading the source
    // would lose Key.
    volume.SetAttributes(volume.GetAttributes()); // its own store keeps its attributes
    EXPECT_TRUE(volume.GetAttributes().contains("Key"));
}

TEST(VectorVolumePoints, ForwardToTheirPlaneAndReachViewedMemory)
{
    // Four columns, three rows, three planes and four choices, so one plane takes 12 entries in
    // the mask, enabled and active arrays.
    ViewedVolume viewed(4, 3, 3, 4);
    VectorVolume& volume = *viewed.volume;
    EXPECT_FALSE(volume.HasOwnerShip());
    // SetVector writes to the active choice, so choice 2 has to be selected first for the value to
    // land in Vx(1, 2, 2, 2).
    volume.SetActiveChoice(1, 2, 2, 2);
    volume.SetVector(1, 2, 2, Vec(5, 6, 7));
    EXPECT_EQ(viewed.Vx(1, 2, 2, 2), 5.0f);
    // The same column, row and choice one plane lower is still 0, so the write stayed within its
    // plane.
    EXPECT_EQ(viewed.Vx(1, 2, 1, 2), 0.0f);

    volume.SetVectorWithProcessingFlag(VectorVolume::Position(0, 0, 1), 1, Vec(1, 1, 1));
    // Index 12 is the first entry of plane 1. A vector with a processing flag is stored as 4, one
    // past the last choice index, while GetActiveChoice still answers with a real choice, 3.
    EXPECT_EQ(viewed.active[12], 4);
    EXPECT_EQ(volume.GetProcessingFlag(0, 0, 1), ProcessingFlag1);
    EXPECT_EQ(volume.GetActiveChoice(0, 0, 1), 3u);
    volume.SetMaskValid(3, 0, 2, false);
    // Plane 2, row 0, column 3: 2 * 12 + 3 = 27.
    EXPECT_EQ(viewed.mask[2 * 12 + 3], 0);
    EXPECT_FALSE(volume.IsMaskValidAndEnabled(3, 0, 2));
    volume.SetEnabled(2, 1, 0, false);
    // Plane 0, row 1, column 2: 1 * 4 + 2 = 6.
    EXPECT_EQ(viewed.enabled[6], 0);

    struct Case
    {
        unsigned int x, y, z;
        bool valid;
    };
    // The first position is the last valid one, and the next three each go one step too far on one
    // axis. The largest unsigned value would wrap to 0 in a check that adds 1 to z.
    for (const Case c : {Case{3, 2, 2, true}, Case{4, 0, 0, false}, Case{0, 3, 0, false}, Case{0, 0, 3, false},
                         Case{0, 0, 0xffffffffu, false}})
        EXPECT_EQ(volume.IsValidPosition(VectorVolume::Position(c.x, c.y, c.z)), c.valid) << c.x << c.y << c.z;
}

TEST(VectorVolumeCoordinates, GridPixelAndScaledPositions)
{
    VectorVolume volume(4, 3, 3, 8, 8, 4, true, 1);
    // A grid position maps to the middle of its cell: x 2 * 8 + 4 = 20, y 0 * 8 + 4 = 4, z 1 * 4 +
    // 2 = 6.
    EXPECT_EQ(volume.gridToPixel(2, 0, 1), VectorVolume::Position(20, 4, 6));
    // The way back is pixel / grid - 0.5, for example 20 / 8 - 0.5 = 2 and 6 / 4 - 0.5 = 1.
    EXPECT_EQ(volume.pixelToGrid(20.0, 4.0, 6.0), Math::Point3T<double>(2.0, 0.0, 1.0));
    // Pixel 0 lies half a cell before the middle of the first cell. The result must go below zero
    // although the input is unsigned.
    EXPECT_EQ(volume.pixelToGrid(Math::Point3T<unsigned int>(0, 0, 0)), Math::Point3T<double>(-0.5, -0.5, -0.5));
    EXPECT_EQ(volume.pixelToGrid(20.0f, 12.0f, 2.0f), Math::Point3T<double>(2.0, 1.0, 0.0));
    // Negative pixels are not clamped: -4 / 8 - 0.5 = -1.
    EXPECT_EQ(volume.pixelToGrid(-4, 4, 10), Math::Point3T<double>(-1.0, 0.0, 2.0));

    // The factors 0.5, 2 and 0.25 are exact in binary, so the results can be compared with == and
    // without a tolerance.
    volume.SetScaleX(scale(0.5, 1));
    volume.SetScaleY(scale(2, -1));
    volume.SetScaleZ(scale(0.25, 10));
    const Math::Point3T<double> scaled = volume.GetScaled(Math::Point3T<int>(4, 3, 8));
    // Factor times value plus offset: 4 * 0.5 + 1 = 3, 3 * 2 - 1 = 5, 8 * 0.25 + 10 = 12. The
    // vector grid plays no part in this.
    EXPECT_EQ(scaled, Math::Point3T<double>(3.0, 5.0, 12.0));
    EXPECT_EQ(volume.GetUnscaled(scaled), Math::Point3T<double>(4.0, 3.0, 8.0));
    EXPECT_EQ(volume.GetScaled(Math::Point3T<unsigned int>(2, 0, 0)), Math::Point3T<double>(2.0, -1.0, 10.0));
}

// Copies and assignment.

TEST(VectorVolumeCopy, CopyOfAViewOwnsItsMemory)
{
    ViewedVolume viewed(4, 3, 2, 4);
    Fill(*viewed.volume, 1.0f);
    viewed.volume->GetAttributes().setValue("Key", 1);
    // Set through the view, this lands in the scale object the frame holds, which is read again
    // further down as viewed.scaleX.
    viewed.volume->SetScaleX(scale(3, 0));

    // Copying turns a view into an owner: values, scales and attributes are duplicated, and the
    // planes of the copy share a new set among themselves.
    VectorVolume copy(*viewed.volume);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_TRUE(SharesOneSet(copy));
    EXPECT_EQ(Snapshot(copy), Snapshot(*viewed.volume));
    EXPECT_EQ(copy.GetGridZ(), 4u);
    EXPECT_EQ(copy.GetScaleX(), scale(3, 0));
    EXPECT_TRUE(copy.GetAttributes().contains("Key"));

    // Changes a value, a scale and an attribute of the copy. The three checks after it show that
    // none of them reaches the frame.
    copy.SetVectorAtChoice(0, 0, 1, 0, Vec(-9, -9, -9));
    copy.SetScaleX(scale(7, 0));
    copy.GetAttributes().setValue("Only", 2);
    EXPECT_NE(viewed.Vx(0, 0, 1, 0), -9.0f);
    EXPECT_EQ(*viewed.scaleX, scale(3, 0));
    EXPECT_FALSE(viewed.frameAttributes->contains("Only"));
}

TEST(VectorVolumeAssignment, CopyIntoAViewWritesValuesScalesAndAttributesIntoTheFrame)
{
    ViewedVolume viewed(4, 3, 2, 4);
    // Size, choices and components match the view, as assigning to a view requires. Grid z 9
    // differs from the view's 4, so its takeover can be seen.
    VectorVolume source(4, 3, 2, 8, 8, 9, true, 4);
    Fill(source, 2.0f);
    source.SetMaskValid(1, 1, 1, false);
    source.SetEnabled(2, 2, 0, false);
    source.SetScaleY(scale(6, 1));
    source.GetAttributes().setValue("Key", 3);
    source.getPlane(0).GetScalarFields().Add(QStringLiteral("s"), 2.5f);
    viewed.frameAttributes->setValue("Old", 1);

    *viewed.volume = source;
    EXPECT_EQ(Snapshot(*viewed.volume), Snapshot(source));
    EXPECT_EQ(viewed.Vx(3, 2, 1, 3), Pattern(3, 2, 1, 3, 2.0f).x);
    // Plane 1, row 1, column 1: 12 + 4 + 1 = 17, the position masked out in the source.
    EXPECT_EQ(viewed.mask[12 + 4 + 1], 0);
    // Read through the frame's own pointer: the assignment wrote into the existing scale object.
    // Putting a new object into the view would leave the frame with the old scale.
    EXPECT_EQ(*viewed.scaleY, scale(6, 1));
    EXPECT_EQ(viewed.frameAttributes->attributeValue("Key").value<int>(), 3);
    EXPECT_FALSE(viewed.frameAttributes->contains("Old"));
    EXPECT_TRUE(viewed.volume->getPlane(0).GetScalarFields().Contains(QStringLiteral("s")));
    EXPECT_EQ(viewed.volume->GetGridZ(), 9u);
    EXPECT_EQ(viewed.volume->GetGridX(), 8u);
    // Assigning from an owner does not make the view an owner; it stays tied to the frame memory.
    EXPECT_FALSE(viewed.volume->HasOwnerShip());
}

TEST(VectorVolumeAssignment, MoveIntoAViewWritesTheAttributesIntoTheFramesStore)
{
    // The view keeps the store it shares with its frame: the moved attributes must arrive
    // there, as the copy assignment's do.
    ViewedVolume viewed(4, 3, 2, 1);
    VectorVolume source(4, 3, 2, 8, 8, 6, true, 1);
    Fill(source, 3.0f);
    source.GetAttributes().setValue("Moved", 4);
    viewed.frameAttributes->setValue("Old", 1);

    *viewed.volume = std::move(source);
    EXPECT_EQ(viewed.frameAttributes->attributeValue("Moved").value<int>(), 4);
    EXPECT_FALSE(viewed.frameAttributes->contains("Old"));
    // Compares addresses: the view must still use the frame's store object, or later attribute
    // changes would no longer reach the frame.
    EXPECT_EQ(&viewed.volume->GetAttributes(), viewed.frameAttributes.get());
    EXPECT_TRUE(SharesOneSet(*viewed.volume));
    // The values were copied into the frame memory. Taking over the source's buffers would leave
    // the frame with its old vectors.
    EXPECT_EQ(viewed.Vx(2, 1, 1, 0), Pattern(2, 1, 1, 0, 3.0f).x);
    EXPECT_EQ(viewed.volume->GetGridZ(), 6u);
    // The source of a move into a view stays as it was.
    EXPECT_EQ(source.GetVector(2, 1, 1), Pattern(2, 1, 1, 0, 3.0f));
}

TEST(VectorVolumeAssignment, OwningTargetsTakeOtherShapes)
{
    // Target and source differ in size, depth, grids, components and choices. An owning target
    // accepts all of this, because it can replace its memory.
    VectorVolume target(4, 3, 2, 8, 8, 2, false, 1);
    VectorVolume source(5, 2, 3, 4, 4, 7, true, 2);
    Fill(source);
    source.GetAttributes().setValue("Key", 1);
    target = source;
    EXPECT_EQ(target.GetSize().width, 5u);
    EXPECT_EQ(target.GetDepth(), 3u);
    EXPECT_EQ(target.GetGridX(), 4u);
    EXPECT_EQ(target.GetGridZ(), 7u);
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    EXPECT_TRUE(SharesOneSet(target));
    // Separate stores with equal content, so a later change to one volume's attributes does not
    // show in the other.
    EXPECT_NE(&target.GetAttributes(), &source.GetAttributes());
    EXPECT_TRUE(target.GetAttributes().contains("Key"));

    VectorVolume moved(4, 3, 1, 8, 8, 1, false, 1);
    // A three-plane volume moves into a one-plane one. The result is compared with source below,
    // because target has been moved from.
    moved = std::move(target);
    EXPECT_EQ(moved.GetDepth(), 3u);
    EXPECT_EQ(moved.GetGridZ(), 7u);
    EXPECT_EQ(Snapshot(moved), Snapshot(source));
}

TEST(VectorVolumeAssignment, RefusedAssignmentsChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(VectorVolume&)> assign;
        QString message;
    };
    // The view has 4 x 3 vectors on 2 planes with 4 choices and Vz; each source breaks one of
    // these. The messages for copy and move differ in wording when the size is wrong, so they are
    // listed separately.
    const std::vector<Case> cases = {
        {"copy of another size",
         [](VectorVolume& t) {
             const VectorVolume source(4, 3, 3, 8, 8, 4, true, 4);
             t = source;
         },
         "Assignment of non owning vector volume with different size not possible"},
        {"move of another size",
         [](VectorVolume& t) {
             VectorVolume source(4, 2, 2, 8, 8, 4, true, 4);
             t = std::move(source);
         },
         "Assignment of non owning image volume with different size not possible"},
        {"copy with other choices",
         [](VectorVolume& t) {
             const VectorVolume source(4, 3, 2, 8, 8, 4, true, 2);
             t = source;
         },
         "Different number of choices."},
        {"move with other choices",
         [](VectorVolume& t) {
             VectorVolume source(4, 3, 2, 8, 8, 4, true, 1);
             t = std::move(source);
         },
         "Different number of choices."},
        {"copy with two components",
         [](VectorVolume& t) {
             const VectorVolume source(4, 3, 2, 8, 8, 4, false, 4);
             t = source;
         },
         "Source and destination have different number of vector components."},
    };
    for (const Case& c : cases)
    {
        ViewedVolume viewed(4, 3, 2, 4);
        Fill(*viewed.volume, 5.0f);
        viewed.frameAttributes->setValue("Kept", 1);
        // Taken after Fill and before the assignment. Equality afterwards shows that the checks
        // come before the first write, so a refusal leaves no half-written frame.
        const std::vector<float> before = Snapshot(*viewed.volume);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.assign(*viewed.volume); }), c.message) << c.name;
        EXPECT_EQ(Snapshot(*viewed.volume), before) << c.name;
        EXPECT_TRUE(viewed.frameAttributes->contains("Kept")) << c.name;
        EXPECT_EQ(viewed.volume->GetGridZ(), 4u) << c.name;
    }
}

// Arithmetic.

TEST(VectorVolumeArithmetic, PlaneByPlaneWithVolumesAndNumbers)
{
    VectorVolume a(3, 2, 2, 8, 8, 4, true, 1);
    VectorVolume b(3, 2, 2, 8, 8, 4, true, 1);
    Fill(a, 1.0f);
    Fill(b, 2.0f);
    // One position is disabled in b only, to show that one disabled operand is enough to disable
    // the result there.
    b.SetEnabled(1, 1, 1, false);
    // An owning copy, so the in-place operations further down cannot change it; it also serves as
    // the operand for half.
    const VectorVolume original(a);

    const VectorVolume sum = a + b;
    const VectorVolume difference = a - b;
    EXPECT_EQ(Snapshot(a), Snapshot(original)); // the free forms leave their operands
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 3; ++x)
            {
                // Expected values are recomputed from Pattern and not read from a and b, so a
                // changed operand could not hide a wrong sum.
                const Vec va = Pattern(x, y, z, 0, 1.0f);
                const Vec vb = Pattern(x, y, z, 0, 2.0f);
                if (x == 1 && y == 1 && z == 1)
                {
                    // The result is disabled here and its vector is zero, not the value of the one
                    // enabled operand.
                    EXPECT_FALSE(sum.IsEnabled(x, y, z));
                    EXPECT_EQ(sum.GetVector(x, y, z), Vec(0, 0, 0));
                    continue;
                }
                EXPECT_EQ(sum.GetVector(x, y, z), Vec(va.x + vb.x, va.y + vb.y, va.z + vb.z));
                EXPECT_EQ(difference.GetVector(x, y, z), Vec(va.x - vb.x, va.y - vb.y, va.z - vb.z));
            }

    a *= 2.0f;
    EXPECT_EQ(a.GetVector(2, 1, 1),
              Vec(2 * Pattern(2, 1, 1, 0, 1).x, 2 * Pattern(2, 1, 1, 0, 1).y, 2 * Pattern(2, 1, 1, 0, 1).z));
    // Division by zero gives a zero vector, not infinity or NaN.
    a /= 0.0f;
    EXPECT_EQ(a.GetVector(2, 1, 1), Vec(0, 0, 0));
    // A plain number is added to each component. All vectors are zero after the division, so 1.5
    // itself is expected.
    a += 1.5f;
    EXPECT_EQ(a.GetVector(0, 0, 0), Vec(1.5f, 1.5f, 1.5f));

    const VectorVolume half = original / 2.0;
    EXPECT_EQ(half.GetVector(2, 0, 1).x, Pattern(2, 0, 1, 0, 1).x / 2);
}

// Converting a double beyond the float range is undefined behaviour in C++, so ToFloatOrInfinity
// has to treat these values explicitly. The rest of the test shows the same results through the
// volume operators.
TEST(VectorVolumeArithmetic, FactorsBeyondFloatBecomeInfinity)
{
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        double value;
        float expected;
    };
    // The largest float is 2^128 - 2^104, so one step there is 2^104 and half a step 2^103. Adding
    // 2^102 rounds back down, while adding 2^103 is a tie that goes to infinity. At the small end,
    // 1e-50 becomes 0.
    for (const Case c : {Case{2.5, 2.5f}, Case{1e40, infinity}, Case{-1e40, -infinity}, Case{1e300, infinity},
                         Case{largest, float(largest)}, Case{-largest, -float(largest)},
                         // Above the largest float by less than half a step: rounds down to it.
                         Case{largest + std::ldexp(1.0, 102), float(largest)},
                         Case{largest + std::ldexp(1.0, 103), infinity}, Case{1e-50, 0.0f}})
        EXPECT_EQ(ToFloatOrInfinity(c.value), c.expected) << c.value;
    // NaN is not equal to itself, so it cannot stand in the table above and needs isnan.
    EXPECT_TRUE(std::isnan(ToFloatOrInfinity(std::nan(""))));

    // Built without Vz, so the third component is not calculated and stays 0. As a real component
    // it would be 0 times infinity, which is NaN.
    VectorVolume volume(2, 2, 2, 8, 8, 1, false, 1);
    volume.SetVector(1, 0, 1, Vec(1, -2, 0));
    const VectorVolume scaled = volume * 1e40;
    EXPECT_EQ(scaled.GetVector(1, 0, 1), Vec(infinity, -infinity, 0));
    EXPECT_TRUE(std::isnan((volume * std::nan("")).GetVector(1, 0, 1).x));
    // The divisor becomes infinity, so 1 turns into 0 and -2 into -0. Both zeros compare equal.
    EXPECT_EQ((volume / 1e40).GetVector(1, 0, 1), Vec(0, -0.0f, 0));
}

TEST(VectorVolumeArithmetic, WithImageVolumesPlaneByPlane)
{
    VectorVolume volume(3, 2, 2, 8, 8, 1, true, 2);
    Fill(volume, 1.0f);
    // Each voxel starts as 2, so products double and quotients halve, apart from the two positions
    // changed next.
    ImageVolume<unsigned short> image(Size3(3, 2, 3), 2, true); // the third plane is not used
    image.SetVoxel(1, 1, 1, 0);
    image.SetMaskValid(2, 0, 0, false);

    const VectorVolume product = volume * image;
    const VectorVolume quotient = volume / image;
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 3; ++x)
            {
                const Vec v = volume.GetVector(x, y, z);
                if (x == 2 && y == 0 && z == 0)
                {
                    // Where the image mask is invalid, the vector passes through unchanged.
                    EXPECT_EQ(product.GetVector(x, y, z), v);
                    continue;
                }
                if (x == 1 && y == 1 && z == 1)
                {
                    // A zero voxel gives a zero vector in both results: the quotient follows the
                    // same rule as division by the number 0.
                    EXPECT_EQ(product.GetVector(x, y, z), Vec(0, 0, 0));
                    EXPECT_EQ(quotient.GetVector(x, y, z), Vec(0, 0, 0));
                    continue;
                }
                EXPECT_EQ(product.GetVector(x, y, z), Vec(2 * v.x, 2 * v.y, 2 * v.z));
                EXPECT_EQ(quotient.GetVector(x, y, z), Vec(v.x / 2, v.y / 2, v.z / 2));
            }
    EXPECT_EQ(product.GetChoicesCount(), 2u);
}

TEST(VectorVolumeArithmetic, RefusedOperationsChangeNoPlane)
{
    struct Case
    {
        const char* name;
        std::function<void(VectorVolume&)> apply;
        QString message;
    };
    // Only the last plane of the other operand is spoiled. An operation that checked each plane
    // just before calculating it would already have changed planes 0 and 1 when it failed, and the
    // Snapshot comparison would show that.
    const auto otherLastPlane = [](std::function<void(VectorField&)> spoil) {
        auto other = std::make_shared<VectorVolume>(3, 2, 3, 8, 8, 4, true, 1);
        // Changing the plane directly goes around the volume, which sets its grid on all planes,
        // and so gives planes that disagree.
        spoil(other->getPlane(2));
        return other;
    };
    const std::vector<Case> cases = {
        {"depth", [](VectorVolume& v) { v += VectorVolume(3, 2, 2, 8, 8, 4, true, 1); },
         "Arithmetic operations on vector volumes don't allow different grid depths."},
        {"grid x of the last plane",
         [&](VectorVolume& v) { v -= *otherLastPlane([](VectorField& p) { p.SetGrid(16, 8); }); },
         "Arithmetic operations on vector fields don't allow vector fields with different grid sizes."},
        {"grid y of the last plane",
         [&](VectorVolume& v) { v += *otherLastPlane([](VectorField& p) { p.SetGrid(8, 16); }); },
         "Arithmetic operations on vector fields don't allow vector fields with different grid sizes in y."},
        {"image with fewer planes", [](VectorVolume& v) { v *= ImageVolume<float>(Size3(3, 2, 2), 2.0f, true); },
         "z-plane does not exist"},
        {"image of another size", [](VectorVolume& v) { v /= ImageVolume<int>(Size3(4, 2, 3), 2, true); },
         "The size of the image and this vector field aren't equal."},
    };
    for (const Case& c : cases)
    {
        VectorVolume volume(3, 2, 3, 8, 8, 4, true, 1);
        Fill(volume, 1.0f);
        // The operators work in place, so the volume itself is compared with its state before the
        // refused call.
        const std::vector<float> before = Snapshot(volume);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.apply(volume); }), c.message) << c.name;
        EXPECT_EQ(Snapshot(volume), before) << c.name;
    }
}

// Positions outside the volume end the process, as those outside an image volume do.
namespace
{
// One forbidden access: name is also the name of the test, access makes the call, and expected is
// a regular expression for the message, hence the escaped parentheses.
struct VectorPositionCheck
{
    const char* name;
    std::function<void()> access;
    const char* expected;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter by name;
// without it, the raw bytes of the struct would appear.
void PrintTo(const VectorPositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the suffix should stay
// if the class is renamed.
class VectorVolumeDeathTest : public testing::TestWithParam<VectorPositionCheck>
{
};

//! Four by three vectors on two planes.
VectorVolume& probe()
{
    // Built on the first call, so listing the parameters below creates no volume. The accesses run
    // in the child process and leave the parent's state alone.
    static VectorVolume volume(4, 3, 2, 8, 8, 4, true, 2);
    return volume;
}
// Gives the same volume as const, so that calls such as getPlane pick their const overloads.
const VectorVolume& constProbe()
{
    return probe();
}
} // namespace

TEST_P(VectorVolumeDeathTest, EndsTheProcess)
{
    // In this style the child process starts the program afresh and runs only this test, instead
    // of going on from a fork in which locks of other threads could be stuck.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child ends with an error and its error output contains a match for the
    // expected text.
    EXPECT_DEATH(GetParam().access(), std::string(GetParam().expected));
}

// The volume has planes 0 and 1, so z 2 is the first bad plane; 5 and the largest unsigned value
// lie further out. The last two entries use the valid plane 1 and go over in x (4) and y (3), so
// the check of the plane itself must fire. The messages quote the failed condition, so rewording a
// condition in the volume means changing its entry here. Names must be unique, as they become test
// names.
INSTANTIATE_TEST_SUITE_P(
    Positions, VectorVolumeDeathTest,
    testing::Values(
        VectorPositionCheck{"SetVector", [] { probe().SetVector(0, 0, 2, Vec(1, 2, 3)); },
                            "SetVector: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"SetVectorAtChoice", [] { probe().SetVectorAtChoice(0, 0, 2, 1, Vec(1, 2, 3)); },
                            "SetVectorAtChoice: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"SetVectorWithProcessingFlag",
                            [] { probe().SetVectorWithProcessingFlag(0, 0, 5, 1, Vec(1, 2, 3)); },
                            "SetVectorWithProcessingFlag: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"SetActiveChoice", [] { probe().SetActiveChoice(0, 0, 2, 1); },
                            "SetActiveChoice: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"GetVector", [] { constProbe().GetVector(VectorVolume::Position(0, 0, 2)); },
                            "GetVector: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"GetVectorAtChoice", [] { constProbe().GetVectorAtChoice(0, 0, 0xffffffffu, 0); },
                            "GetVectorAtChoice: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"GetActiveChoice", [] { constProbe().GetActiveChoice(0, 0, 2); },
                            "GetActiveChoice: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"GetProcessingFlag", [] { constProbe().GetProcessingFlag(0, 0, 2); },
                            "GetProcessingFlag: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"SetEnabled", [] { probe().SetEnabled(0, 0, 2, false); },
                            "SetEnabled: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"IsEnabled", [] { constProbe().IsEnabled(0, 0, 2); }, "IsEnabled: 'z < GetDepth\\(\\)'"},
        VectorPositionCheck{"IsMaskValid", [] { constProbe().IsMaskValid(0, 0, 2); },
                            "IsMaskValid: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"SetMaskValid", [] { probe().SetMaskValid(0, 0, 2, false); },
                            "SetMaskValid: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"IsMaskValidAndEnabled", [] { constProbe().IsMaskValidAndEnabled(0, 0, 2); },
                            "IsMaskValidAndEnabled: 'z < m_zPlanes.size\\(\\)'"},
        VectorPositionCheck{"getPlane", [] { constProbe().getPlane(2); }, "getPlane: 'z < GetDepth\\(\\)'"},
        VectorPositionCheck{"getPlaneSPtr", [] { constProbe().getPlaneSPtr(2); }, "getPlaneSPtr: 'z < GetDepth\\(\\)'"},
        VectorPositionCheck{"ColumnOfAPlane", [] { constProbe().GetVector(4, 0, 1); }, "'x < GetWidth\\(\\)'"},
        VectorPositionCheck{"RowOfAPlane", [] { probe().SetVector(0, 3, 1, Vec(1, 2, 3)); }, "'y < GetHeight\\(\\)'"}),
    [](const testing::TestParamInfo<VectorPositionCheck>& info) { return std::string(info.param.name); });
