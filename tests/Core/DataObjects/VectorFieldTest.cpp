// Vector fields: defaults, the choice rules, views on borrowed flag arrays, copies and
// moves, sharing, scaled positions and position checks.

#include "Core/DataObjects/VectorField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"
#include "Utils/QtPrinters.h"

#include "SizeComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using V = Math::Vector3T<float>;
using P = Math::Point2T<unsigned int>;
using S = Math::Size2T<unsigned int>;

namespace
{
//! The vector that choice c holds at (x, y) in the fixtures below.
V seeded(unsigned int c, unsigned int x, unsigned int y)
{
    // The x part is c + 1 and so never zero, which tells a seeded vector from a cleared one, and
    // it differs between choices. The y part encodes the position, unique while y stays below 10.
    // Choice 2 at (1, 1) gives (3, 11, -102).
    return V(float(c + 1), float(10 * x + y), float(-100 - int(c)));
}

//! A 3C field whose every choice holds seeded vectors.
VectorField seededField(unsigned int width, unsigned int height, unsigned int choices)
{
    // The two ones are the grid and true asks for a Vz component, so the z part of the seeded
    // vectors has a place to go.
    VectorField field(width, height, 1, 1, true, choices);
    // Writing through the data object of each choice bypasses the field's own setters, so the
    // active choices and enabled flags keep their defaults: choice 0 and enabled at each point.
    for (unsigned int c = 0; c < choices; ++c)
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
                field.GetVectorFieldData(c).SetVector(x, y, seeded(c, x, y));
    return field;
}

//! The memory a frame lends to a view: component planes, flags, mask, the shared objects.
struct FrameMemory
{
    // Width and height differ on purpose of the index checks: point (x, y) lies at y * 3 + x, so
    // (2, 1) is element 5 and a mix-up of the axes would hit another element.
    static constexpr unsigned int width = 3;
    static constexpr unsigned int height = 2;
    static constexpr unsigned int count = width * height;
    unsigned int choices;
    // Three planes per choice in the order Vx, Vy, Vz: component k of choice c is planes[3 * c +
    // k]. With two choices, planes[3] is Vx and planes[5] is Vz of the second one.
    std::vector<std::vector<float>> planes;
    // Bytes instead of std::vector<bool>, which packs its elements into bits and so cannot lend
    // out a bool array. All points start enabled.
    std::vector<unsigned char> enabled = std::vector<unsigned char>(count, 1);
    std::vector<int> active = std::vector<int>(count, 0);
    std::vector<unsigned char> maskBytes = std::vector<unsigned char>(count, 1);
    // The data objects in this list work on the memory of planes, so the inner vectors must not be
    // resized once the constructor has filled the list.
    VectorField::ChoiceList list;
    std::shared_ptr<Mask> mask;
    // Factors, units and descriptions differ from the defaults of a sized field, so a test can
    // tell whether a scale was taken over or left at its default.
    std::shared_ptr<Hn::LinearScale> scaleX = std::make_shared<Hn::LinearScale>(2.0, 0.0, "mm", "x");
    std::shared_ptr<Hn::LinearScale> scaleY = std::make_shared<Hn::LinearScale>(2.0, 0.0, "mm", "y");
    std::shared_ptr<Hn::LinearScale> scaleZ = std::make_shared<Hn::LinearScale>(1.0, 0.0, "mm", "z");
    std::shared_ptr<Hn::LinearScale> scaleI = std::make_shared<Hn::LinearScale>(0.5, 0.0, "m/s", "velocity");
    std::shared_ptr<Attributes> attributes = std::make_shared<AttributesContainer>();
    std::shared_ptr<ScalarFields> scalarFields = std::make_shared<ScalarFields>(S(width, height));

    // The outer vector gets its final size here, before any plane address is handed out.
    explicit FrameMemory(unsigned int choiceCount) : choices(choiceCount), planes(3 * choiceCount)
    {
        for (unsigned int c = 0; c < choices; ++c)
        {
            // Each plane holds one constant, 100 * c + 10 * k: Vz of choice 1 is filled with 120,
            // which shows at once which plane a value came from.
            for (unsigned int k = 0; k < 3; ++k)
                planes[3 * c + k].assign(count, float(100 * c + 10 * k));
            // The addresses are taken after assign, because assign allocates the storage of a
            // plane. A pointer fetched earlier would not point to it.
            list.push_back(std::make_shared<VectorFieldData>(S(width, height), 16, 16, planes[3 * c].data(),
                                                             planes[3 * c + 1].data(), planes[3 * c + 2].data()));
        }
        // The mask works directly on maskBytes, so a change made through it shows up in the vector
        // and the other way round.
        mask = std::make_shared<Mask>(reinterpret_cast<bool*>(maskBytes.data()), width, height, false);
    }
    // The view sees the flag bytes as bool without a copy. The pointer stays good as long as the
    // vector keeps its storage.
    bool* enabledFlags() { return reinterpret_cast<bool*>(enabled.data()); }
    VectorField view()
    {
        // The flags, active choices and planes are borrowed through raw pointers, while mask,
        // scales, attributes and scalar fields are shared. The FrameMemory therefore has to
        // outlive the view, which is why the tests declare it first.
        return VectorField(list, enabledFlags(), active.data(), mask, scaleX, scaleY, scaleZ, scaleI, attributes,
                           scalarFields);
    }
};
} // namespace

TEST(VectorField, SizedFieldDefaults)
{
    // A 4 x 3 field with grid 16 x 8, two components and four choices. All these numbers but the
    // choice count and the width differ, so swapped arguments would mostly be noticed.
    const VectorField field(S(4, 3), 16, 8, false, 4);
    EXPECT_EQ(field.GetChoicesCount(), 4u);
    EXPECT_EQ(field.GetSize(), S(4, 3));
    // The raw size counts points, 4 * 3 = 12, and is not multiplied by the four choices.
    EXPECT_EQ(field.GetRawSize(), 12u);
    EXPECT_EQ(field.GetGridX(), 16u);
    EXPECT_EQ(field.GetGridY(), 8u);
    EXPECT_FALSE(field.HasVz());
    EXPECT_TRUE(field.HasOwnerShip());
    for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 4; ++x)
        {
            EXPECT_TRUE(field.IsEnabled(x, y));
            EXPECT_EQ(field.GetActiveChoice(x, y), 0u);
            // The field has no Vz plane, yet a vector is still read with three parts, the last one
            // being 0.
            EXPECT_EQ(field.GetVector(x, y), V(0, 0, 0));
            EXPECT_TRUE(field.IsMaskValid(x, y));
        }
    EXPECT_EQ(field.GetMask().GetSize(), S(4, 3));

    // The table holds references to the field's own scales, so the field must live as long as the
    // table. The intensity scale is the one without a description.
    const struct
    {
        const Hn::LinearScale& scale;
        const char* description;
    } scales[] = {
        {field.GetScaleX(), "x"}, {field.GetScaleY(), "y"}, {field.GetScaleZ(), "z"}, {field.GetScaleI(), ""}};
    for (const auto& s : scales)
    {
        EXPECT_EQ(s.scale.getFactor(), 1.0) << s.description;
        EXPECT_EQ(s.scale.getOffset(), 0.0) << s.description;
        EXPECT_EQ(s.scale.getUnit(), "pixel") << s.description;
        EXPECT_EQ(s.scale.getDescription(), s.description);
    }
    EXPECT_TRUE(field.GetAttributes().isEmpty());
    EXPECT_TRUE(field.GetScalarFields().empty());
    EXPECT_EQ(field.GetScalarFields().GetSizeOfScalarFields(), S(4, 3));

    // Zero choices are refused at construction, since the clamping to the last choice, tested
    // below, needs at least one.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorField(4, 3, 1, 1, true, 0); }),
              "Invalid number of choices");
}

TEST(VectorField, ChoiceRules)
{
    // Every case starts from a 2 x 2 3C field whose choices hold seeded vectors, acts on point
    // (1, 1) and reads it back through the public accessors.
    const V v(7, 8, 9);
    // One integer per point stores both the active choice and the processing flag. The rows pin
    // down how it is read: 4 gives flag 1 and 5 gives flag 2, whatever the number of choices,
    // other values give flag 0, and a value that is no valid choice index reads as the last
    // choice.
    const struct
    {
        const char* name;
        unsigned int choices;
        // std::function gives the lambdas one common type, whether they capture v or nothing.
        std::function<void(VectorField&)> act;
        // Kept apart from the active choice because they can differ: in a field of four choices,
        // stored 5 reads as choice 3 with flag 2.
        int stored;          // the raw active-choice value
        unsigned int active; // GetActiveChoice
        int flag;            // GetProcessingFlag
        bool enabled;
        V vector;             // GetVector
        // An index equal to the number of choices matches no pass of the loop below, so it stands
        // for "v was written nowhere": 4 for four choices, 1 for one.
        unsigned int written; // the choice expected to hold v, or choices when none does
    } cases[] = {
        {"SetVectorAtChoice clamps 7 to the last choice", 4, [&](VectorField& f) { f.SetVectorAtChoice(1, 1, 7, v); },
         3, 3, 0, true, v, 3},
        {"SetVectorAtChoice 2", 4, [&](VectorField& f) { f.SetVectorAtChoice(P(1, 1), 2, v); }, 2, 2, 0, true, v, 2},
        {"SetActiveChoice clamps 9", 4, [](VectorField& f) { f.SetActiveChoice(1, 1, 9); }, 3, 3, 0, true,
         seeded(3, 1, 1), 4},
        {"SetActiveChoice in one choice", 1, [](VectorField& f) { f.SetActiveChoice(1, 1, 2); }, 0, 0, 0, true,
         seeded(0, 1, 1), 1},
        {"processing flag 1", 4, [&](VectorField& f) { f.SetVectorWithProcessingFlag(1, 1, 1, v); }, 4, 3, 1, true, v,
         3},
        {"processing flag 2", 4, [&](VectorField& f) { f.SetVectorWithProcessingFlag(P(1, 1), 2, v); }, 5, 3, 2, true,
         v, 3},
        {"processing flag 3 reads as 2", 4, [&](VectorField& f) { f.SetVectorWithProcessingFlag(1, 1, 3, v); }, 5, 3, 2,
         true, v, 3},
        {"processing flag 0 is SetVector", 4,
         [&](VectorField& f) {
             // Choice 1 is made active first to show that flag 0 writes to the current choice.
             // Flags 1 and 2 write to the last choice instead, whatever was active.
             f.SetActiveChoice(1, 1, 1);
             f.SetVectorWithProcessingFlag(1, 1, 0, v);
         },
         1, 1, 0, true, v, 1},
        {"flag on a one-choice field", 1, [](VectorField& f) { f.SetProcessingFlag(1, 1, 1); }, 4, 0, 1, true,
         seeded(0, 1, 1), 1},
        {"flag 2 on a one-choice field", 1, [](VectorField& f) { f.SetProcessingFlag(P(1, 1), 2); }, 5, 0, 2, true,
         seeded(0, 1, 1), 1},
        {"flag 3 changes nothing", 1, [](VectorField& f) { f.SetProcessingFlag(1, 1, 3); }, 0, 0, 0, true,
         seeded(0, 1, 1), 1},
        {"SetActiveChoice clears a flag", 4,
         [](VectorField& f) {
             // The flag is stored as 5 in the same integer that holds the choice, so the next call
             // overwrites it with 1 and the flag reads 0 again.
             f.SetProcessingFlag(1, 1, 2);
             f.SetActiveChoice(1, 1, 1);
         },
         1, 1, 0, true, seeded(1, 1, 1), 4},
        {"stored -1 reads as the last choice", 4, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = -1; }, -1, 3,
         0, true, seeded(3, 1, 1), 4},
        {"stored -1 in one choice", 1, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = -1; }, -1, 0, 0, true,
         seeded(0, 1, 1), 1},
        {"stored 4 reads as the last choice", 4, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = 4; }, 4, 3, 1,
         true, seeded(3, 1, 1), 4},
        {"stored 5 in two choices", 2, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = 5; }, 5, 1, 2, true,
         seeded(1, 1, 1), 2},
        {"stored 1000", 4, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = 1000; }, 1000, 3, 0, true,
         seeded(3, 1, 1), 4},
        {"stored 2", 4, [](VectorField& f) { f.GetActiveChoiceRawPointer()[3] = 2; }, 2, 2, 0, true, seeded(2, 1, 1),
         4},
        {"SetVector writes the current choice", 4,
         [&](VectorField& f) {
             // Stored 5 in four choices means current choice 3, so v lands there. The 5 itself
             // must survive the write, otherwise the processing flag 2 would be lost.
             f.GetActiveChoiceRawPointer()[3] = 5;
             f.SetVector(1, 1, v);
         },
         5, 3, 2, true, v, 3},
        {"disabling one choice zeroes the vector", 1, [](VectorField& f) { f.SetEnabled(1, 1, false); }, 0, 0, 0, false,
         V(0, 0, 0), 1},
        {"disabling several choices keeps them, active 0", 4,
         [](VectorField& f) {
             // Disabling resets the stored choice from 2 to 0 but leaves the vectors alone, so the
             // point then reads the seeded vector of choice 0, (1, 11, -100), although it is
             // disabled.
             f.SetActiveChoice(1, 1, 2);
             f.SetEnabled(P(1, 1), false);
         },
         0, 0, 0, false, seeded(0, 1, 1), 4},
        {"enabling does not bring the choice back", 4,
         [](VectorField& f) {
             // The stored 2 is overwritten with 0 on disabling and remembered nowhere else, so
             // enabling again has nothing to restore.
             f.SetActiveChoice(1, 1, 2);
             f.SetEnabled(1, 1, false);
             f.SetEnabled(1, 1, true);
         },
         0, 0, 0, true, seeded(0, 1, 1), 4},
        {"SetVector enables", 1,
         [&](VectorField& f) {
             // Disabling zeroes the only vector and clears the flag. The following write has to
             // undo both, so a caller need not enable the point first.
             f.SetEnabled(1, 1, false);
             f.SetVector(P(1, 1), v);
         },
         0, 0, 0, true, v, 0},
        {"SetVectorAtChoice enables", 4,
         [&](VectorField& f) {
             // After the disabling the stored choice is 0. The write sets the flag again and also
             // makes its own choice, 1, the active one.
             f.SetEnabled(1, 1, false);
             f.SetVectorAtChoice(1, 1, 1, v);
         },
         1, 1, 0, true, v, 1},
        {"the multi-choice half alone leaves the flag", 4,
         [](VectorField& f) {
             // This half resets the stored choice from 3 to 0 and touches neither the vectors nor
             // the enabled flag. A caller using it alone has to clear the flag itself.
             f.SetActiveChoice(1, 1, 3);
             f.SetEnabled_SpecialHandlingForMultiChoice(1, 1, false);
         },
         0, 0, 0, true, seeded(0, 1, 1), 4},
        {"both halves do nothing when enabling", 4,
         [](VectorField& f) {
             // With true as the new state neither half may act: the stored 3 and the vectors stay
             // as they were.
             f.SetActiveChoice(1, 1, 3);
             f.SetEnabled_SpecialHandlingForMultiChoice(1, 1, true);
             f.SetEnabled_SpecialHandlingForSingleChoice(1, 1, true);
         },
         3, 3, 0, true, seeded(3, 1, 1), 4},
        {"the single-choice half alone zeroes choice 0", 1,
         [](VectorField& f) { f.SetEnabled_SpecialHandlingForSingleChoice(1, 1, false); }, 0, 0, 0, true, V(0, 0, 0),
         1},
    };
    for (const auto& c : cases)
    {
        // The actions change the field, so each case gets a new one.
        VectorField field = seededField(2, 2, c.choices);
        c.act(field);
        // Element 3 is point (1, 1) in a field of width 2: 1 * 2 + 1. The raw value is compared as
        // well, because several stored values read alike: 3, 4, 5, 1000 and -1 all give choice 3
        // of four.
        EXPECT_EQ(field.GetActiveChoiceRawPointer()[3], c.stored) << c.name;
        EXPECT_EQ(field.GetActiveChoice(1, 1), c.active) << c.name;
        // The overloads taking a point must agree with those taking two coordinates.
        EXPECT_EQ(field.GetActiveChoice(P(1, 1)), c.active) << c.name;
        EXPECT_EQ(field.GetProcessingFlag(1, 1), c.flag) << c.name;
        EXPECT_EQ(field.IsEnabled(1, 1), c.enabled) << c.name;
        EXPECT_EQ(field.GetVector(1, 1), c.vector) << c.name;
        EXPECT_EQ(field(P(1, 1)), c.vector) << c.name;
        for (unsigned int choice = 0; choice < c.choices; ++choice)
        {
            // For a written choice the vector must be v in that choice itself, not just as seen
            // through the active choice.
            if (choice == c.written)
            {
                EXPECT_EQ(field.GetVectorAtChoice(1, 1, choice), v) << c.name << ", choice " << choice;
            }
            else if (c.choices > 1)
            {
                // The other choices must still hold their seeds, which catches a write to the
                // wrong plane. One-choice fields are left out, because disabling may zero their
                // only vector, and the GetVector check above already covers it.
                EXPECT_EQ(field.GetVectorAtChoice(1, 1, choice), seeded(choice, 1, 1))
                    << c.name << ", choice " << choice;
            }
        }
        // The neighbours are untouched.
        EXPECT_EQ(field.GetVector(0, 1), seeded(0, 0, 1)) << c.name;
        // Point (1, 0) shares the column with the changed point, and (0, 1) above shares the row,
        // so an offset mistake in either direction is likely to show.
        EXPECT_TRUE(field.IsEnabled(1, 0)) << c.name;
    }
}

TEST(VectorField, ChoiceIndicesOfReadersAreClampedAndWholeChoicesChecked)
{
    const VectorField one = seededField(2, 2, 1);
    // Reading a single vector clamps the index: 2 becomes 0 in a field of one choice, and 9
    // becomes 3 in the field of four below.
    EXPECT_EQ(one.GetVectorAtChoice(1, 0, 2), seeded(0, 1, 0));
    // The call without an argument works on one-choice fields and returns the very same object,
    // not a copy. With more choices it throws, as the table below shows.
    EXPECT_EQ(&one.GetVectorFieldData(), &one.GetVectorFieldData(tChoice::First));

    VectorField four = seededField(2, 2, 4);
    EXPECT_EQ(four.GetVectorAtChoice(P(0, 1), 9), seeded(3, 0, 1));
    EXPECT_EQ(four.GetVectorFieldData(tChoice::Third).GetVector(1, 1), seeded(2, 1, 1));
    // Equal addresses show that both ways lead to the same plane, so a write through one is
    // visible through the other.
    EXPECT_EQ(four.GetRawPointer(tVectorComponent::Vx, 3),
              four.GetVectorFieldData(3u).GetRawPointer(tVectorComponent::Vx));
    // Element 3 is (1, 1) at width 2, and Vz of the second choice there is -100 - 1 = -101.
    EXPECT_EQ(four.GetRawPointer(tVectorComponent::Vz, tChoice::Second)[3], seeded(1, 1, 1).z);

    // Access to a whole choice does not clamp as the readers of single vectors do: an index past
    // the end throws. For four choices, 4 is the first bad index.
    const struct
    {
        // std::as_const picks the const overloads, which must make the same checks as the others.
        std::function<void()> call;
        const char* message;
    } failures[] = {
        {[&] { four.GetVectorFieldData(); }, "Vector field has more than one choice."},
        {[&] { std::as_const(four).GetVectorFieldData(); }, "Vector field has more than one choice."},
        {[&] { four.GetVectorFieldData(4u); }, "Choice 4 out of range."},
        {[&] { std::as_const(four).GetVectorFieldData(17u); }, "Choice 17 out of range."},
        {[&] { one.GetVectorFieldData(tChoice::Second); }, "Choice 1 out of range."},
        {[&] { four.GetRawPointer(tVectorComponent::Vx, 4); }, "Invalid choice."},
    };
    for (const auto& f : failures)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(f.call), f.message);
    // The value 3 is none of the components, and the choice 0 is valid, so the failure can come
    // from the component alone. It is caught as RTE::Exception here, unlike the bad choices above.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { four.GetRawPointer(static_cast<tVectorComponent>(3), 0); }),
              "Invalid component type");
}

TEST(VectorField, ViewWritesThroughAndValidatesItsParts)
{
    FrameMemory memory(2);
    VectorField view = memory.view();
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(view.GetGridX(), 16u);
    // Comparing addresses rather than values proves that the view uses the frame's arrays and not
    // equal copies.
    EXPECT_EQ(view.GetEnabledRawPointer(), memory.enabledFlags());
    EXPECT_EQ(view.GetActiveChoiceRawPointer(), memory.active.data());
    EXPECT_EQ(view.GetScaleXShared(), memory.scaleX);
    EXPECT_EQ(&view.GetAttributes(), memory.attributes.get());
    EXPECT_EQ(&view.GetScalarFields(), memory.scalarFields.get());

    // Point (2, 1) is element 1 * 3 + 2 = 5, and the planes of choice 1 start at index 3. The 1
    // therefore arrives in planes[3][5] and the 3 in planes[5][5], and the active choice of
    // element 5 becomes 1.
    view.SetVectorAtChoice(2, 1, 1, V(1, 2, 3));
    EXPECT_EQ(memory.planes[3][5], 1.0f);
    EXPECT_EQ(memory.planes[5][5], 3.0f);
    EXPECT_EQ(memory.active[5], 1);
    // Point (0, 1) is element 3 of the flags, and (1, 0) below is element 1 of the mask.
    view.SetEnabled(0, 1, false);
    EXPECT_EQ(memory.enabled[3], 0);
    view.SetMaskValid(1, 0, false);
    EXPECT_EQ(memory.maskBytes[1], 0);
    // The new values are assigned into the shared scale object. Were the pointer replaced instead,
    // the frame would still see the factor 2.
    view.SetScaleX(Hn::LinearScale(3.0, 1.0, "m", "x"));
    EXPECT_EQ(memory.scaleX->getFactor(), 3.0);

    // Frame memory may hold other values than 0 and 1 in its flags: they count as enabled.
    memory.enabled[4] = 7;
    // Element 4 is point (1, 1). Its flag byte of 7 has to pass as true, both alone and combined
    // with the mask.
    EXPECT_TRUE(view.IsEnabled(1, 1));
    EXPECT_TRUE(view.IsMaskValidAndEnabled(1, 1));
    // The mask byte is cleared in the frame memory and not through the view, so the view must read
    // it afresh. The flag stays set, yet the combined answer turns false.
    memory.maskBytes[4] = 0;
    EXPECT_FALSE(view.IsMaskValidAndEnabled(1, 1));

    // A copy owns everything: changes stay away from the frame memory.
    VectorField copy(view);
    // The source is a view, so owning its data shows that the copy made new arrays instead of
    // taking over the borrowed pointers.
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_EQ(copy.GetChoicesCount(), 2u);
    EXPECT_EQ(copy.GetGridX(), 16u);
    EXPECT_EQ(copy.GetVector(2, 1), V(1, 2, 3));
    EXPECT_FALSE(copy.IsEnabled(0, 1));
    EXPECT_FALSE(copy.IsMaskValid(1, 0));
    EXPECT_EQ(copy.GetScaleI().getUnit(), "m/s");
    // Each write below undoes one of the earlier changes, in the copy alone. If anything were
    // still shared, the checks on the frame memory would find the undone value.
    copy.SetVector(2, 1, V(0, 0, 0));
    copy.SetEnabled(0, 1, true);
    copy.SetMaskValid(1, 0, true);
    copy.SetScaleX(Hn::LinearScale());
    EXPECT_EQ(memory.planes[3][5], 1.0f);
    EXPECT_EQ(memory.enabled[3], 0);
    EXPECT_EQ(memory.maskBytes[1], 0);
    EXPECT_EQ(memory.scaleX->getFactor(), 3.0);

    // A one-choice field around borrowed planes stays a view of them.
    VectorField around(VectorFieldData(S(3, 2), 4, 4, memory.planes[0].data(), memory.planes[1].data(), nullptr));
    // Ownership here speaks of the field's own parts, not of the planes: writes still go into the
    // borrowed planes, so these must outlive the field. The null Vz pointer makes it a 2C field.
    EXPECT_TRUE(around.HasOwnerShip());
    EXPECT_FALSE(around.HasVz());
    // There is no Vz plane to take the 7, so the frame memory receives the first two parts.
    around.SetVector(0, 0, V(5, 6, 7));
    EXPECT_EQ(memory.planes[0][0], 5.0f);
    EXPECT_EQ(memory.planes[1][0], 6.0f);
}

TEST(VectorField, ViewConstructionRefusesBrokenParts)
{
    using Break = std::function<void(FrameMemory&, bool*&, int*&)>;
    const struct
    {
        const char* name;
        // The two array pointers are passed by reference, so a case can null them without touching
        // the vectors they point into. The shared parts are reset in the memory itself.
        Break breakIt;
        const char* message;
    } cases[] = {
        {"enabled and mask null: the first check wins",
         [](FrameMemory& m, bool*& enabled, int*&) {
             // Two parts are broken at once, and the message shows that the enabled flags are
             // checked before the mask.
             enabled = nullptr;
             m.mask.reset();
         },
         "Enabled field is not valid."},
        {"active choice", [](FrameMemory&, bool*&, int*& active) { active = nullptr; }, "Active choice is not valid."},
        {"mask", [](FrameMemory& m, bool*&, int*&) { m.mask.reset(); }, "Mask is not valid."},
        {"scale x", [](FrameMemory& m, bool*&, int*&) { m.scaleX.reset(); }, "ScaleX is not valid."},
        {"scale y", [](FrameMemory& m, bool*&, int*&) { m.scaleY.reset(); }, "ScaleY is not valid."},
        {"scale z", [](FrameMemory& m, bool*&, int*&) { m.scaleZ.reset(); }, "ScaleZ is not valid."},
        {"scale i", [](FrameMemory& m, bool*&, int*&) { m.scaleI.reset(); }, "ScaleI is not valid."},
        {"attributes", [](FrameMemory& m, bool*&, int*&) { m.attributes.reset(); }, "Attributes are not valid."},
        {"scalar fields", [](FrameMemory& m, bool*&, int*&) { m.scalarFields.reset(); },
         "Scalar fields are not valid."},
        {"no choices", [](FrameMemory& m, bool*&, int*&) { m.list.clear(); }, "No vector fields."},
        {"a null choice", [](FrameMemory& m, bool*&, int*&) { m.list[1].reset(); }, "No vector fields."},
        {"sizes",
         [](FrameMemory& m, bool*&, int*&) { m.list[1] = std::make_shared<VectorFieldData>(3, 1, 16, 16, true, true); },
         "Vector fields have different sizes."},
        {"sizes before grids",
         [](FrameMemory& m, bool*&, int*&) {
             // The first choice gets another grid and the second another size. The message names
             // the sizes, so a caller learns of the more basic mismatch first.
             m.list[0]->SetGrid(8, 16);
             m.list[1] = std::make_shared<VectorFieldData>(2, 2, 16, 16, true, true);
         },
         "Vector fields have different sizes."},
        {"grid x", [](FrameMemory& m, bool*&, int*&) { m.list[1]->SetGrid(8, 16); },
         "Vector fields have different grids."},
        {"grid y", [](FrameMemory& m, bool*&, int*&) { m.list[0]->SetGrid(16, 8); },
         "Vector fields have different grids."},
        {"has Vz",
         [](FrameMemory& m, bool*&, int*&) {
             // Size and grid match the other choice, so the missing Vz is the single difference
             // and the checks before it pass.
             m.list[1] = std::make_shared<VectorFieldData>(3, 2, 16, 16, false, true);
         },
         "Vector fields have different HasVz-states: some are 2C others are 3C."},
        {"scalar field size",
         [](FrameMemory& m, bool*&, int*&) { m.scalarFields = std::make_shared<ScalarFields>(S(2, 3)); },
         "Sizes of scalar fields is different to vector field size."},
        // The mask is read with the field's width: one of another size would be read beside its memory.
        {"mask size", [](FrameMemory& m, bool*&, int*&) { m.mask = std::make_shared<Mask>(2, 3, true); },
         "Mask has invalid size."},
        {"mask of one row", [](FrameMemory& m, bool*&, int*&) { m.mask = std::make_shared<Mask>(3, 1, true); },
         "Mask has invalid size."},
    };
    for (const auto& c : cases)
    {
        // Each case breaks its own fresh memory, which is otherwise complete, so one fault cannot
        // hide behind that of an earlier case.
        FrameMemory memory(2);
        bool* enabled = memory.enabledFlags();
        int* active = memory.active.data();
        c.breakIt(memory, enabled, active);
        // The constructor is called directly, since view() fetches the array pointers itself and
        // would ignore the nulled ones.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                      VectorField(memory.list, enabled, active, memory.mask, memory.scaleX, memory.scaleY,
                                  memory.scaleZ, memory.scaleI, memory.attributes, memory.scalarFields);
                  }),
                  c.message)
            << c.name;
    }
}

TEST(VectorField, CopyAssignmentCopiesValuesAndKeepsTheGrid)
{
    // Size, number of choices and Vz match the frame memory used below. Copy assignment demands
    // all three, as the next test shows.
    VectorField source = seededField(3, 2, 2);
    // The view's grid is 16 x 16, so this grid tells apart whether an assignment left the target's
    // grid alone and whether a copy construction took it along.
    source.SetGrid(8, 4);
    source.SetEnabled(0, 0, false);
    // Flag 1 writes to the last choice, here index 1, and stores 4 at element 5. The checks below
    // look for the 4 in active[5] and for the vector in planes[3][5].
    source.SetVectorWithProcessingFlag(2, 1, 1, V(1, 1, 1));
    source.SetMaskValid(1, 1, false);
    source.SetScaleI(Hn::LinearScale(2.0, 1.0, "m/s", "velocity"));
    source.GetAttributes().setValue("CameraName", std::string("Camera 2"));
    source.GetScalarFields().Add("peak", 3.0f);

    FrameMemory memory(2);
    // An entry the source lacks: it must be gone afterwards, because attributes are replaced and
    // not merged.
    memory.attributes->setValue("Old", 1);
    VectorField view = memory.view();
    view = source;
    // The assignment copies values into the borrowed memory and does not swap in new arrays.
    // Otherwise the frame would miss the new data.
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(view.GetGridX(), 16u);
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(view.IsEnabled(x, y), source.IsEnabled(x, y));
            EXPECT_EQ(view.IsMaskValid(x, y), source.IsMaskValid(x, y));
            for (unsigned int c = 0; c < 2; ++c)
                EXPECT_EQ(view.GetVectorAtChoice(x, y, c), source.GetVectorAtChoice(x, y, c));
        }
    // The raw value arrives as it is. Copying the clamped choice 1 instead would lose the
    // processing flag.
    EXPECT_EQ(memory.active[5], 4);
    EXPECT_EQ(memory.enabled[0], 0);
    EXPECT_EQ(memory.maskBytes[4], 0);
    EXPECT_EQ(memory.planes[3][5], 1.0f);
    // The frame's own scale object now has the new values, so whoever else holds that pointer sees
    // them too.
    EXPECT_EQ(*memory.scaleI, source.GetScaleI());
    EXPECT_FALSE(memory.attributes->contains("Old"));
    EXPECT_EQ(memory.attributes->attributeValue("CameraName").value<std::string>(), "Camera 2");
    EXPECT_TRUE(memory.scalarFields->Contains("peak"));

    // Copy construction takes the grid along.
    const VectorField copy(source);
    EXPECT_EQ(copy.GetGridX(), 8u);
    EXPECT_EQ(copy.GetGridY(), 4u);
    EXPECT_EQ(copy.GetActiveChoiceRawPointer()[5], 4);
    EXPECT_EQ(copy.GetScaleI(), source.GetScaleI());
    // The scales are equal but separate objects, so changing the scale of the copy leaves the
    // source alone.
    EXPECT_NE(copy.GetScaleIShared(), source.GetScaleIShared());
    EXPECT_TRUE(copy.GetScalarFields().Contains("peak"));

    // A field given its own attributes keeps them.
    view.SetAttributes(view.GetAttributes());
    // Source and target are the same object here. Clearing the target before reading the source
    // would empty it.
    EXPECT_TRUE(memory.attributes->contains("CameraName"));
}

TEST(VectorField, CopiesOfAnotherStructureChangeNothing)
{
    const struct
    {
        const char* name;
        VectorField source;
        const char* message;
    } cases[] = {
        {"choices", VectorField(3, 2, 1, 1, true, 3), "Different number of choices."},
        {"width", VectorField(2, 2, 1, 1, true, 2), "Source and destination have different sizes."},
        {"height", VectorField(3, 3, 1, 1, false, 2), "Source and destination have different sizes."},
        {"components", VectorField(3, 2, 1, 1, false, 2),
         "Source and destination have different number of vector "
         "components."},
    };
    // The case "height" differs in its components too, yet the message names the sizes, so these
    // are compared first.
    for (const auto& c : cases)
    {
        // The table is const, so the case works on a copy it can fill with marks.
        VectorField source = c.source;
        // Scalar fields, attributes and a disabled point are marks that would show up in the
        // target if any part were copied before the structure is checked.
        source.GetScalarFields().Add("peak", 3.0f);
        source.GetAttributes().setValue("Source", 1);
        source.SetEnabled(0, 0, false);
        VectorField target = seededField(3, 2, 2);
        target.GetAttributes().setValue("Target", 1);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target = source; }), c.message) << c.name;
        // DeepCopyFrom has to refuse with the same message and, like the assignment, leave the
        // target whole.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target.DeepCopyFrom(source); }), c.message) << c.name;
        EXPECT_EQ(target.GetVector(1, 1), seeded(0, 1, 1)) << c.name;
        EXPECT_TRUE(target.IsEnabled(0, 0)) << c.name;
        EXPECT_TRUE(target.GetAttributes().contains("Target")) << c.name;
        EXPECT_FALSE(target.GetAttributes().contains("Source")) << c.name;
        EXPECT_TRUE(target.GetScalarFields().empty()) << c.name;
    }
}

TEST(VectorField, MovesCopyIntoViewsOfTheSameSizeAndExchangeOtherwise)
{
    FrameMemory memory(1);
    VectorField view = memory.view();
    VectorField source = seededField(3, 2, 1);
    source.SetEnabled(1, 0, false);
    // Size, choices and components match, so the move copies the values into the frame memory and
    // the view stays a view. The source keeps its vectors, as the read below shows.
    view = std::move(source);
    EXPECT_FALSE(view.HasOwnerShip());
    // Element 4 is point (1, 1) at width 3. Its Vx was filled with 0 and must now be 1.
    EXPECT_EQ(memory.planes[0][4], seeded(0, 1, 1).x);
    EXPECT_EQ(memory.enabled[1], 0);
    EXPECT_EQ(source.GetVector(1, 1), seeded(0, 1, 1));

    VectorField other = seededField(4, 4, 2);
    // A 4 x 4 field with two choices does not fit into the frame's arrays, so the two fields
    // exchange their contents instead. From here on, writes to view no longer reach the frame.
    view = std::move(other);
    EXPECT_TRUE(view.HasOwnerShip());
    EXPECT_EQ(view.GetSize(), S(4, 4));
    EXPECT_EQ(view.GetChoicesCount(), 2u);
    EXPECT_FALSE(other.HasOwnerShip());
    // The moved-from field now holds the borrowed arrays and depends on the frame memory, which
    // therefore has to outlive it as well.
    EXPECT_EQ(other.GetEnabledRawPointer(), memory.enabledFlags());
    EXPECT_EQ(other.GetSize(), S(3, 2));

    VectorField owner = seededField(3, 2, 1);
    VectorField replacement = seededField(5, 1, 3);
    // The address is noted before the move, to prove afterwards that the planes changed hands
    // without being copied.
    const float* planes = replacement.GetRawPointer(tVectorComponent::Vy, 2);
    owner = std::move(replacement);
    EXPECT_EQ(owner.GetChoicesCount(), 3u);
    EXPECT_EQ(owner.GetRawPointer(tVectorComponent::Vy, 2), planes);
    // The moved-from field is not empty: it received the old 3 x 2 contents of the target.
    EXPECT_EQ(replacement.GetSize(), S(3, 2));

    VectorField moved(std::move(owner));
    EXPECT_EQ(moved.GetChoicesCount(), 3u);
    // Move construction hands the planes on as well, so pointers fetched from the old owner now
    // belong to the new one.
    EXPECT_EQ(moved.GetRawPointer(tVectorComponent::Vy, 2), planes);
}

TEST(VectorField, SharedObjectsAreChangedInPlace)
{
    // Two planes of a volume share scales and attributes.
    VectorField first(2, 2, 1, 1, true, 1);
    VectorField second(2, 2, 1, 1, true, 1);
    // After this call both fields point to the same four scale objects, so a setter on either one
    // changes both.
    second.SetSharedScales(first.GetScaleXShared(), first.GetScaleYShared(), first.GetScaleZShared(),
                           first.GetScaleIShared());
    auto store = first.GetAttributesSPtr();
    // The exchange leaves store with the former attributes of second and gives second the object
    // that first uses. Both containers are empty at this point, so the comparison of addresses
    // below is the real proof of sharing.
    second.SwapAttributes(store);
    EXPECT_EQ(store->isEmpty(), true);
    EXPECT_EQ(&second.GetAttributes(), &first.GetAttributes());

    second.SetScaleX(Hn::LinearScale(0.1, 0.0, "mm", "x"));
    // The scale was set on second. It reaches first because setters assign into the shared object
    // and keep the pointer.
    EXPECT_EQ(first.GetScaleX().getFactor(), 0.1);
    EXPECT_EQ(first.GetScaleX().getUnit(), "mm");
    AttributesContainer attributes;
    attributes.setValue("CorrelationMode", 2);
    second.SetAttributes(attributes);
    EXPECT_TRUE(first.GetAttributes().contains("CorrelationMode"));

    // A scale lent by a frame keeps its change callback.
    int calls = 0;
    // Assigning new values must neither drop the callback nor take over that of the temporary
    // scale, and it has to report the change exactly once.
    first.GetScaleY().setChangedCallback([&](const Hn::LinearScale&) { ++calls; });
    second.SetScaleY(Hn::LinearScale(2.0, 0.0, "mm", "y"));
    EXPECT_EQ(calls, 1);

    // The grid set on the field must also reach the data object of its choice.
    second.SetGrid(4, 8);
    EXPECT_EQ(second.GetVectorFieldData().GetGridX(), 4u);
    // A position maps to the middle of its grid cell: 1 * 4 + 4 / 2 = 6 and 1 * 8 + 8 / 2 = 12.
    EXPECT_EQ(second.GetPixelPos(1, 1), P(6, 12));
    EXPECT_EQ(second.GetArrayOffset(P(1, 1)), 3u);
}

TEST(VectorField, ScaledPositions)
{
    const struct
    {
        const char* unitX;
        const char* unitY;
        Math::Point2T<double> expected;
    } cases[] = {
        {"mm", "mm", Math::Point2T<double>(2, 4)},
        {"", "", Math::Point2T<double>(2, 4)},
    };
    for (const auto& c : cases)
    {
        // With these scales, 10 becomes 10 * 0.1 + 1 = 2 in x and 10 * 0.2 + 2 = 4 in y. Units
        // have to be equal but may be empty.
        VectorField field(2, 2, 1, 1, false, 1);
        field.SetScaleX(Hn::LinearScale(0.1, 1.0, c.unitX, "x"));
        field.SetScaleY(Hn::LinearScale(0.2, 2.0, c.unitY, "y"));
        EXPECT_EQ(field.GetScaled(Math::Point2T<double>(10, 10)), c.expected);
        // Whatever the number type of the raw position, the result is in double, so integer input
        // does not cut off the scaled value.
        EXPECT_EQ(field.GetScaled(Math::Point2T<float>(10, 10)), c.expected);
        EXPECT_EQ(field.GetScaled(Math::Point2T<int>(10, 10)), c.expected);
        EXPECT_EQ(field.GetScaled(Math::Point2T<unsigned int>(10, 10)), c.expected);
    }
    VectorField field(2, 2, 1, 1, false, 1);
    field.SetScaleX(Hn::LinearScale(1.0, 0.0, "mm", "x"));
    // The units differ in case alone, which is enough to refuse: they are compared as exact text.
    field.SetScaleY(Hn::LinearScale(1.0, 0.0, "MM", "y"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.GetScaled(Math::Point2T<int>(1, 1)); }),
              "X/Y-scales have different units.");
    // Negative raw positions stay negative.
    field.SetScaleY(Hn::LinearScale(1.0, 0.0, "mm", "y"));
    // A detour through an unsigned type would turn -3 into a huge positive number.
    EXPECT_EQ(field.GetScaled(Math::Point2T<int>(-3, 2)), Math::Point2T<double>(-3, 2));
}

namespace
{
struct PositionCheck
{
    // This also becomes part of the test's name, so it has to be unique and made of letters and
    // digits, as googletest requires.
    const char* name;
    std::function<void()> access;
    // A regular expression searched for in the error output of the dying process, which is why the
    // parentheses are escaped.
    const char* expected;
};

// googletest finds this function through the namespace of its argument, so it has to stay beside
// the struct. It makes a failure show the case's name instead of raw bytes.
void PrintTo(const PositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

// googletest runs suites whose names end in DeathTest before the others, so the suffix has a
// purpose and should stay.
class VectorFieldDeathTest : public testing::TestWithParam<PositionCheck>
{
};

VectorField& probe(unsigned int choices)
{
    // Built on first use and then shared by the cases. Both fields are 3 x 2, so x = 3 and y = 2
    // are the first positions outside. Any argument other than 1 selects the field with four
    // choices.
    static VectorField one(3, 2, 1, 1, true, 1);
    static VectorField four(3, 2, 1, 1, true, 4);
    return choices == 1 ? one : four;
}
} // namespace

TEST_P(VectorFieldDeathTest, EndsTheProcess)
{
    // This style starts the test program anew for the child process instead of merely forking it,
    // which is slower but holds up when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The access runs in the child process, so its end does not stop the remaining cases.
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// Each position breaks one bound and keeps the other, so the expected text can name the exact
// condition. GetVector appears twice because the failing check depends on the choices: with one
// choice it compares with m_size, with four it compares with GetWidth().
INSTANTIATE_TEST_SUITE_P(
    Positions, VectorFieldDeathTest,
    testing::Values(
        PositionCheck{"GetActiveChoice", [] { probe(4).GetActiveChoice(3, 0); },
                      "GetActiveChoice: 'x < GetWidth\\(\\)'"},
        PositionCheck{"SetActiveChoice", [] { probe(4).SetActiveChoice(0, 2, 1); },
                      "SetActiveChoice: 'y < GetHeight\\(\\)'"},
        PositionCheck{"IsEnabled", [] { probe(1).IsEnabled(P(0, 2)); }, "IsEnabled: 'y < GetHeight\\(\\)'"},
        PositionCheck{"SetEnabled", [] { probe(4).SetEnabled(3, 0, false); }, "'x < GetWidth\\(\\)'"},
        PositionCheck{"GetVectorOneChoice", [] { probe(1).GetVector(0, 2); }, "'y < m_size.Height'"},
        PositionCheck{"GetVectorFourChoices", [] { probe(4).GetVector(3, 0); }, "'x < GetWidth\\(\\)'"},
        PositionCheck{"SetVectorAtChoice", [] { probe(4).SetVectorAtChoice(3, 1, 2, V(1, 1, 1)); },
                      "'x < m_size.Width'"},
        PositionCheck{"IsMaskValid", [] { probe(1).IsMaskValid(3, 0); }, "IsValid: 'x < m_size.Width'"},
        PositionCheck{"SetMaskValid", [] { probe(1).SetMaskValid(0, 2, true); }, "SetValid: 'y < m_size.Height'"},
        PositionCheck{"GetProcessingFlag", [] { probe(4).GetProcessingFlag(0, 2); }, "'y < GetHeight\\(\\)'"}),
    [](const testing::TestParamInfo<PositionCheck>& info) { return std::string(info.param.name); });
