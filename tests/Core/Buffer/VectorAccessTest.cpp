/*
 * Checks that a vector written to a frame through one access path is read back the same through
 * the others: the frame's own interface, C_VectorHelper with x, y, z coordinates, and
 * C_VectorPlaneAccess and C_CompatibleVectorPlaneAccess, which are bound to one slice. What these
 * paths share is the frame's components, such as ACTIVE_CHOICE, ENABLED and the peak ratio. Two
 * numberings meet here: stored choices count from 0, while selection and state codes use 0 for the
 * active or disabled case and choice + 1 otherwise. The slice accesses look up their components
 * when they are constructed, so a test adds components first. Later tests cover points outside the
 * frame, frames that must be refused and binding through a buffer.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/CompatibleVectorPlaneAccess.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// The compatible access gives this one message for several causes: double values, a missing U0, a
// null frame, a buffer frame without vectors and a frame index past the end.
const QString notFloat = QStringLiteral("C_CompatibleVectorPlaneAccess requires float vector frames!");

// Both frame classes take the same arguments, so a test can loop over the component count and work
// on the common base. The tests rely on a new frame holding zero vectors with its points disabled.
std::unique_ptr<C_FrameVector> makeFrame(bool three, unsigned sizeX, unsigned sizeY, unsigned sizeZ, int choices,
                                         E_DataType type = DT_FLOAT)
{
    if (three)
        return std::make_unique<C_FrameVector3C>(sizeX, sizeY, sizeZ, type, choices);
    return std::make_unique<C_FrameVector2C>(sizeX, sizeY, sizeZ, type, choices);
}

//! The vector of a choice through the frame's own interface (w 0 on two-component frames).
std::vector<double> frameVector(const C_FrameVector& frame, unsigned x, unsigned y, unsigned z, unsigned choice)
{
    double u = 0, v = 0, w = 0;
    // The pointer cast yields null on a two-component frame and so picks the branch. The reference
    // cast in the other branch throws std::bad_cast if the frame has neither interface, so a wrong
    // frame cannot pass as a zero vector.
    if (const auto* three = dynamic_cast<const I_FrameVector3C*>(&frame))
        three->GetVector(x, y, z, u, v, w, choice);
    else
        dynamic_cast<const I_FrameVector2C&>(frame).GetVector(x, y, z, u, v, choice);
    return {u, v, w};
}

//! A vector frame whose components can be taken away, for frames the access must refuse.
template <typename Base>
class Damaged : public Base
{
public:
    // The frame has one slice, so cases using it bind slice 0 and fail because of the dropped
    // component, not because of the slice.
    Damaged(int choices) : Base(3, 2, 1, DT_FLOAT, choices) {}
    // The order matters: the index is looked up while the component is still there, and
    // FillComponentVariables runs after the removal so that it works on the reduced frame. Base is
    // a template parameter, hence the this-> on inherited members.
    void Drop(const std::string& name)
    {
        this->TakeComponent(C_Frame::GetComponentIndex(name));
        this->FillComponentVariables();
    }
};

// One row: what writing a selection code does on a frame of that many choices, and
// what every reader then finds (state code of reading the active choice).
struct SelectionCase
{
    int choices;
    // Kept as int and cast to E_VectorActive in the test, so that rows can hold codes beyond 6.
    int select;
    int slot;      //!< choice written, -1 for none
    int active;    //!< stored active choice afterwards
    bool enabled;  //!< enabled flag afterwards
    // Equals active + 1 on an enabled point, also when the row wrote no vector.
    int stateCode; //!< answer of reading the active choice (0: disabled)
};

// Row {4, 6, 3, 5, true, 6} reads: code 6 asks for 6 - 1 = 5, which is stored as the active
// choice, while the vector goes to the last choice, 3; reading answers 5 + 1 = 6. With one or two
// choices the stored value is limited too, so {2, 4, 1, 1, true, 2} stores 1. Codes 7 and 9 enable
// the point but write no vector and leave the active choice at 0.
const SelectionCase selectionCases[] = {
    // One choice: every choice code writes choice 0 and stores it as active.
    {1, 0, -1, 0, false, 0},
    {1, 1, 0, 0, true, 1},
    {1, 2, 0, 0, true, 1},
    {1, 3, 0, 0, true, 1},
    {1, 4, 0, 0, true, 1},
    {1, 5, 0, 0, true, 1},
    {1, 6, 0, 0, true, 1},
    {1, 7, -1, 0, true, 1},
    // Two choices: codes beyond choice 1 fall back to choice 1.
    {2, 2, 1, 1, true, 2},
    {2, 4, 1, 1, true, 2},
    {2, 6, 1, 1, true, 2},
    // Four choices: codes 5 and 6 write choice 3 with the processing marks 4 and 5.
    {4, 0, -1, 0, false, 0},
    {4, 1, 0, 0, true, 1},
    {4, 2, 1, 1, true, 2},
    {4, 3, 2, 2, true, 3},
    {4, 4, 3, 3, true, 4},
    {4, 5, 3, 4, true, 5},
    {4, 6, 3, 5, true, 6},
    {4, 9, -1, 0, true, 1},
};

// The two writers that take a selection code. The raw slice access is missing here because it
// takes a choice index counted from 0.
enum class Writer
{
    Helper,
    Compatible,
};

// For each row, both writers and both frame kinds get a fresh frame, one write, and then a
// comparison of what the four reading paths find at the written point.
TEST(VectorAccess, SelectionCodesThroughEveryPath)
{
    // The last column and row of the 3 x 2 x 2 frame, in the second slice: swapped coordinates
    // would leave the frame, and slice 0 stays free to show a write that went to the wrong slice.
    const unsigned x = 2, y = 1, z = 1;
    for (bool three : {false, true})
        for (Writer writer : {Writer::Helper, Writer::Compatible})
            for (const SelectionCase& c : selectionCases)
            {
                SCOPED_TRACE(testing::Message() << (three ? "3C" : "2C") << " writer "
                                                << (writer == Writer::Helper ? "helper" : "compatible") << " choices "
                                                << c.choices << " select " << c.select);
                auto frame = makeFrame(three, 3, 2, 2, c.choices);
                const auto select = static_cast<E_VectorActive>(c.select);
                if (writer == Writer::Helper)
                    C_VectorHelper(frame.get()).SetVector(x, y, z, 1.5, -2.5, 3.5, select);
                else
                    C_CompatibleVectorPlaneAccess(frame.get(), z).SetVector3D(x, y, 1.5f, -2.5f, 3.5f, select);

                // These values are exact in float as well as double, so results from both kinds of
                // path can be compared with ==.
                const std::vector<double> written{1.5, -2.5, three ? 3.5 : 0.0};
                const std::vector<double> zero{0, 0, 0};
                // The frame's own interface.
                EXPECT_EQ(frame->IsVectorEnabled(x, y, z), c.enabled);
                EXPECT_EQ(frame->GetActiveChoice(x, y, z), c.active);
                for (int k = 0; k < c.choices; ++k)
                    EXPECT_EQ(frameVector(*frame, x, y, z, k), k == c.slot ? written : zero) << "choice " << k;
                // Codes 7 and 9 need the slot condition: the point is enabled and answers state
                // code 1, yet its vector is still zero.
                const std::vector<double> readActive = c.stateCode > 0 && c.slot >= 0 ? written : zero;

                // Checked helper.
                const C_VectorHelper helper(frame.get());
                // Starting from 9 shows that the outputs are overwritten even when the answer is
                // 0, instead of keeping what the caller had in them.
                double u = 9, v = 9, w = 9;
                EXPECT_EQ(helper.GetVector(x, y, z, u, v, w, VECTOR_ACTIVE), c.stateCode);
                EXPECT_EQ((std::vector<double>{u, v, w}), readActive);
                EXPECT_EQ(helper.GetVectorActive(x, y, z), c.stateCode);

                // Compatible access.
                C_CompatibleVectorPlaneAccess compatible(frame.get(), z);
                float fu = 9, fv = 9, fw = 9;
                EXPECT_EQ(compatible.GetVector3D(x, y, fu, fv, fw, VECTOR_ACTIVE), c.stateCode);
                EXPECT_EQ((std::vector<double>{fu, fv, fw}), readActive);

                // Raw per-slice access.
                C_VectorPlaneAccess raw(frame.get(), z);
                EXPECT_EQ(raw.GetVectorActive(x, y), c.active);
                EXPECT_EQ(raw.IsEnabled(x, y), c.enabled);
                for (int k = 0; k < c.choices; ++k)
                {
                    // The raw access leaves w alone on two-component frames, so the zero expected
                    // for w there is the one set here.
                    fw = 0;
                    raw.GetVector(x, y, fu, fv, fw, k);
                    EXPECT_EQ((std::vector<double>{fu, fv, fw}), k == c.slot ? written : zero) << "choice " << k;
                }
                // The other slice is untouched.
                EXPECT_FALSE(frame->IsVectorEnabled(x, y, 0));
                // Rows without a written choice look at choice 0, since -1 would turn into a huge
                // index as an unsigned argument.
                EXPECT_EQ(frameVector(*frame, x, y, 0, c.slot < 0 ? 0 : c.slot), zero);
            }
}

// Runs through the choice counts 1 to 4, the range the slice accesses support, and writes each
// choice in turn. The raw access stores k, and the coded readers must answer k + 1, so choice 3
// comes back as 4.
TEST(VectorAccess, RawWritesReadBackThroughEveryPath)
{
    for (bool three : {false, true})
        for (int choices : {1, 2, 3, 4})
            for (int k = 0; k < choices; ++k)
            {
                SCOPED_TRACE(testing::Message() << (three ? "3C" : "2C") << " choices " << choices << " choice " << k);
                auto frame = makeFrame(three, 4, 3, 2, choices);
                // Added before an access object is made, because the raw access looks for the peak
                // ratio on construction.
                frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
                {
                    // The writing access is gone before the first read, so the values are found in
                    // the frame itself and not in the object that wrote them.
                    C_VectorPlaneAccess raw(frame.get(), 1);
                    EXPECT_EQ(raw.GetChoices(), choices);
                    EXPECT_EQ(raw.HasW(), three);
                    // u depends on the choice, 1 + k, so a write that lands in another choice
                    // gives a different number.
                    raw.SetVector(3, 2, 1.0f + k, 2.0f, 3.0f, k);
                    // The raw access needs separate calls for the vector, the active choice and
                    // the enabled flag, where SetVector of the helper derives them from one code.
                    raw.SetVectorActive(3, 2, k);
                    raw.SetEnabled(3, 2, true);
                    raw.SetPeakRatio(3, 2, 0.25f);
                }
                const std::vector<double> written{1.0 + k, 2.0, three ? 3.0 : 0.0};
                EXPECT_EQ(frameVector(*frame, 3, 2, 1, k), written);
                EXPECT_EQ(frame->GetActiveChoice(3, 2, 1), k);
                EXPECT_TRUE(frame->IsVectorEnabled(3, 2, 1));

                const C_VectorHelper helper(frame.get());
                double u = 0, v = 0, w = 0;
                EXPECT_EQ(helper.GetVector(3, 2, 1, u, v, w, VECTOR_ACTIVE), k + 1);
                EXPECT_EQ((std::vector<double>{u, v, w}), written);
                EXPECT_EQ(helper.GetVector(3, 2, 1, u, v, w, static_cast<E_VectorActive>(k + 1)), k + 1);
                EXPECT_EQ(u, 1.0 + k);
                EXPECT_EQ(helper.GetPeakRatio(3, 2, 1), 0.25);

                float fu = 0, fv = 0, fw = 0;
                C_CompatibleVectorPlaneAccess compatible(frame.get(), 1);
                EXPECT_EQ(compatible.GetVector3D(3, 2, fu, fv, fw, VECTOR_ACTIVE), k + 1);
                EXPECT_EQ((std::vector<double>{fu, fv, fw}), written);
                EXPECT_EQ(C_VectorPlaneAccess(frame.get(), 1).GetPeakRatio(3, 2), 0.25);
                // The ratio was written to slice 1, so slice 0 must still hold zero.
                EXPECT_EQ(C_VectorPlaneAccess(frame.get(), 0).GetPeakRatio(3, 2), 0.0);
            }
}

TEST(VectorAccess, ReadingTheActiveChoiceOfEveryStoredValue)
{
    // Whatever "ACTIVE_CHOICE" holds: a negative value reads nothing, one the frame has reads
    // that choice, a larger one the last choice; the code is the stored value + 1 (INT_MAX
    // stays INT_MAX). A disabled point reads nothing. The frame's own operations and the
    // slice access agree.
    for (int choices : {1, 3, 4})
        for (int stored : {INT_MIN, -2, -1, 0, 1, 2, 3, 4, 5, 1000, INT_MAX})
            for (bool enabled : {true, false})
            {
                SCOPED_TRACE(testing::Message()
                             << "choices " << choices << " stored " << stored << (enabled ? " enabled" : " disabled"));
                C_FrameVector3C frame(3, 2, 1, DT_FLOAT, choices);
                // Choice k holds 10 + k, 20 + k, 30 + k, so the result tells which choice was
                // read.
                for (int k = 0; k < choices; ++k)
                    frame.SetVector(2, 1, 0, 10.0 + k, 20.0 + k, 30.0 + k, unsigned(k));
                // The frame's own setter stores the number as given, which brings in values that
                // the coded writers do not produce, such as negative ones.
                frame.SetActiveChoice(2, 1, 0, stored);
                frame.SetVectorEnabled(2, 1, 0, enabled);

                const bool reads = enabled && stored >= 0;
                // With 3 choices and a stored 1000 the slot is min(1000, 2) = 2, the vector 12,
                // 22, 32 and the code 1001. For a negative stored value the slot is negative too,
                // but then it goes unused because nothing is read.
                const int slot = std::min(stored, choices - 1);
                // INT_MAX is handled apart because INT_MAX + 1 would overflow a signed int.
                const int code = !reads ? 0 : stored == INT_MAX ? INT_MAX : stored + 1;
                const std::vector<double> expected =
                    reads ? std::vector<double>{10.0 + slot, 20.0 + slot, 30.0 + slot} : std::vector<double>{0, 0, 0};

                double u = 9, v = 9, w = 9;
                EXPECT_EQ(C_VectorHelper(&frame).GetVector(2, 1, 0, u, v, w, VECTOR_ACTIVE), code);
                EXPECT_EQ((std::vector<double>{u, v, w}), expected);
                float fu = 9, fv = 9, fw = 9;
                C_CompatibleVectorPlaneAccess access(&frame, 0);
                EXPECT_EQ(access.GetVector3D(2, 1, fu, fv, fw, VECTOR_ACTIVE), code);
                EXPECT_EQ((std::vector<double>{fu, fv, fw}), expected);
                // Points next to it, disabled, read nothing.
                EXPECT_EQ(access.GetVector3D(1, 1, fu, fv, fw, VECTOR_ACTIVE), 0);
            }
}

TEST(VectorAccess, HelperSelectionsOnFewChoices)
{
    // Reading with a code whose choice the frame lacks finds nothing, also where writing fell back.
    C_FrameVector2C one(2, 2, 1, DT_FLOAT, 1);
    C_VectorHelper helper(&one);
    // The frame has one choice, so this write falls back to choice 0, while reading with the same
    // code below does not fall back and answers 0.
    helper.SetVector(1, 1, 0, 1, 2, 0, VECTOR_CHOICE_2);
    double u = 9, v = 9, w = 9;
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, VECTOR_CHOICE_2), 0);
    EXPECT_EQ(u + v + w, 0.0);
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, VECTOR_CHOICE_0), 1);
    // Packing the components into one number checks both and their order: 1 and 2 give 12, swapped
    // they would give 21.
    EXPECT_EQ(u * 10 + v, 12.0);

    // Code 0 only disables; the vector stays for the choice codes.
    helper.SetVectorActive(1, 1, 0, VECTOR_ACTIVE);
    EXPECT_EQ(helper.GetVectorActive(1, 1, 0), 0);
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, VECTOR_ACTIVE), 0);
    EXPECT_EQ(u + v + w, 0.0);
    // A choice code reads its choice whatever the enabled flag says, so the vector is still found
    // on the disabled point.
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, VECTOR_CHOICE_0), 1);
    // A state code on a disabled point leaves it disabled.
    helper.SetVectorActive(1, 1, 0, VECTOR_CHOICE_0);
    EXPECT_EQ(helper.GetVectorActive(1, 1, 0), 0);
    // Unlike SetVectorActive, SetVector without a code enables the point again.
    helper.SetVector(1, 1, 0, 5, 6, 7);
    EXPECT_EQ(helper.GetVectorActive(1, 1, 0), 1);

    // Outside the frame and beyond code 6 nothing is read; a code beyond 6 only enables.
    EXPECT_EQ(helper.GetVector(2, 0, 0, u, v, w, VECTOR_CHOICE_0), 0);
    EXPECT_EQ(helper.GetVector(0, 0, 1, u, v, w, VECTOR_CHOICE_0), 0);
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, static_cast<E_VectorActive>(7)), 0);
    EXPECT_EQ(u + v + w, 0.0);
    // Nothing of the 3, 3, 3 may arrive: the point becomes enabled, but its active choice and its
    // vector stay 0.
    helper.SetVector(0, 0, 0, 3, 3, 3, static_cast<E_VectorActive>(7));
    EXPECT_TRUE(one.IsVectorEnabled(0, 0, 0));
    EXPECT_EQ(one.GetActiveChoice(0, 0, 0), 0);
    one.GetVector(0, 0, 0, u, v, 0);
    EXPECT_EQ(u + v, 0.0);
    // These two calls lie outside the 2 x 2 x 1 frame and just have to return; no value is
    // compared afterwards.
    helper.SetVector(2, 2, 0, 3, 3, 3, VECTOR_CHOICE_0);
    helper.SetVectorActive(5, 5, 5, VECTOR_CHOICE_1);

    // The compatible access reads choice codes without looking at the flag.
    C_FrameVector3C four(2, 2, 1, DT_FLOAT, 4);
    C_CompatibleVectorPlaneAccess compatible(&four, 0);
    compatible.SetVector3D(0, 1, 1, 2, 3, VECTOR_CHOICE_3);
    // Code 0 clears the flag and ignores the zeros passed with it, which is why 1, 2, 3 can still
    // be read below.
    compatible.SetVector3D(0, 1, 0, 0, 0, VECTOR_ACTIVE);
    float fu = 0, fv = 0, fw = 0;
    EXPECT_EQ(compatible.GetVector3D(0, 1, fu, fv, fw, VECTOR_ACTIVE), 0);
    // On a four-choice frame this mark code reads choice 3, and the answer is that choice's code,
    // 3 + 1 = 4.
    EXPECT_EQ(compatible.GetVector3D(0, 1, fu, fv, fw, VECTOR_MARK_2), 4);
    EXPECT_EQ(fu * 100 + fv * 10 + fw, 123.0f);
    EXPECT_EQ(compatible.GetVector3D(0, 1, fu, fv, fw, static_cast<E_VectorActive>(7)), 0);
}

TEST(VectorAccess, HelperMaskPeakRatioAndGrid)
{
    C_FrameVector2C frame(3, 2, 2, DT_FLOAT, 2);
    C_VectorHelper without(&frame);
    // Without the mask and peak ratio components the setters do nothing, and the getters answer
    // with defaults: true for the mask, 0 for the ratio.
    without.SetMask(1, 1, 1, false);
    without.SetPeakRatio(1, 1, 1, 2.0);
    EXPECT_TRUE(without.GetMask(1, 1, 1));
    EXPECT_EQ(without.GetPeakRatio(1, 1, 1), 0.0);
    without.SetGrid(4);
    EXPECT_EQ(without.GetGrid(), 4u);
    // SetGrid sets one value for the y and z grid as well: 4 * 10 + 4 = 44.
    EXPECT_EQ(frame.GetVectorGridY() * 10 + frame.GetVectorGridZ(), 44u);

    frame.CreateMask();
    frame.AddComponent("TS:Peak ratio", DT_FLOAT, {});
    // Components added later are seen by helpers made later only.
    EXPECT_TRUE(without.GetMask(1, 1, 1));
    C_VectorHelper with(&frame);
    with.SetMask(1, 1, 1, false);
    with.SetPeakRatio(1, 1, 1, 2.0);
    EXPECT_FALSE(with.GetMask(1, 1, 1));
    EXPECT_FALSE(frame.GetMask(1, 1, 1));
    EXPECT_TRUE(with.GetMask(1, 1, 0));
    // Once a mask exists, points outside the frame count as masked out, although a helper without
    // a mask answers true.
    EXPECT_FALSE(with.GetMask(3, 0, 0));
    EXPECT_FALSE(with.GetMask(0, 0, 2));
    EXPECT_EQ(with.GetPeakRatio(1, 1, 1), 2.0);
    EXPECT_EQ(with.GetPeakRatio(3, 1, 1), 0.0);

    // A null frame is refused on construction, before a coordinate is looked at.
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { C_VectorHelper(nullptr); }),
              QStringLiteral("The vector frame must not be NULL."));
}

TEST(VectorAccess, CompatibleMask)
{
    C_FrameVector2C frame(3, 2, 1, DT_FLOAT, 1);
    C_CompatibleVectorPlaneAccess withoutMask(&frame, 0);
    withoutMask.Mask_SetPixel(1, 1, false);
    EXPECT_TRUE(withoutMask.Mask_GetPixel(1, 1));
    // Without a mask the answer is true even for a point outside the slice; with one, the same
    // kind of point gives false further down.
    EXPECT_TRUE(withoutMask.Mask_GetPixel(-1, 7));

    frame.CreateMask();
    C_CompatibleVectorPlaneAccess access(&frame, 0);
    access.Mask_SetPixel(2, 1, false);
    // Columns 3 and -1 lie just right and left of the 3 wide slice. Both writes must be dropped
    // without an error.
    access.Mask_SetPixel(3, 0, false);
    access.Mask_SetPixel(-1, 0, false);
    EXPECT_FALSE(frame.GetMask(2, 1, 0));
    EXPECT_FALSE(access.Mask_GetPixel(2, 1));
    EXPECT_TRUE(access.Mask_GetPixel(0, 0));
    EXPECT_FALSE(access.Mask_GetPixel(-1, 0));
    EXPECT_FALSE(access.Mask_GetPixel(3, 0));
    EXPECT_FALSE(access.Mask_GetPixel(0, 2));
}

// Tries points outside the slice first, then choices the frame lacks, and at the end sweeps the
// whole frame to show that none of these writes reached it.
TEST(VectorAccess, PointsAndChoicesOutsideTheSliceAreNeverTouched)
{
    // Reads outside give zeros, writes outside change nothing (and touch no memory outside).
    for (bool three : {false, true})
        for (int choices : {1, 2, 3})
        {
            SCOPED_TRACE(testing::Message() << (three ? "3C" : "2C") << " choices " << choices);
            auto frame = makeFrame(three, 3, 2, 1, choices);
            frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
            frame->CreateMask();
            C_VectorPlaneAccess raw(frame.get(), 0);
            C_CompatibleVectorPlaneAccess compatible(frame.get(), 0);
            // {3, 0} and {0, 2} leave the 3 x 2 slice by one step in a single direction. x and y
            // need separate checks: counted row by row, {3, 0} has index 3, which is the valid
            // point {0, 1}. UINT_MAX catches arithmetic that wraps, since UINT_MAX + 1 is 0.
            const struct
            {
                unsigned x, y;
            } outside[] = {
                {3, 0}, {0, 2}, {3, 2}, {100000, 100000}, {UINT_MAX, 0}, {0, UINT_MAX}, {UINT_MAX, UINT_MAX}};
            for (const auto& p : outside)
            {
                raw.SetVector(p.x, p.y, 7, 7, 7, 0);
                raw.SetVectorActive(p.x, p.y, 7);
                raw.SetEnabled(p.x, p.y, true);
                raw.SetPeakRatio(p.x, p.y, 7);
                compatible.SetVector3D(p.x, p.y, 7, 7, 7, VECTOR_CHOICE_0);
                float u = 1, v = 1, w = 1;
                raw.GetVector(p.x, p.y, u, v, w, 0);
                EXPECT_EQ(u + v, 0.0f);
                // The raw access zeroes w on three-component frames and leaves the caller's 1 on
                // two-component ones. The compatible access below clears w on both.
                EXPECT_EQ(w, three ? 0.0f : 1.0f);
                EXPECT_EQ(raw.GetVectorActive(p.x, p.y), 0);
                EXPECT_FALSE(raw.IsEnabled(p.x, p.y));
                EXPECT_EQ(raw.GetPeakRatio(p.x, p.y), 0.0);
                EXPECT_EQ(compatible.GetVector3D(p.x, p.y, u, v, w, VECTOR_CHOICE_0), 0);
                EXPECT_EQ(u + v + w, 0.0f);
            }
            // The frames stop at 3 choices so that 3 and 4 are beyond the last one in each pass.
            // With 2 choices the loop tries 2, 3, 4 and -1.
            for (int choice : {choices, 3, 4, -1})
            {
                raw.SetVector(1, 1, 7, 7, 7, choice);
                // w starts at 0 because a two-component frame does not set it.
                float u = 1, v = 1, w = 0;
                raw.GetVector(1, 1, u, v, w, choice);
                EXPECT_EQ(u + v + w, 0.0f) << choice;
            }
            // Points inside the slice must look as they did in the new frame: a stray 7 would show
            // up as a vector or active choice, and a stray true as an enabled point.
            for (unsigned y = 0; y < 2; ++y)
                for (unsigned x = 0; x < 3; ++x)
                {
                    EXPECT_FALSE(frame->IsVectorEnabled(x, y, 0));
                    EXPECT_EQ(frame->GetActiveChoice(x, y, 0), 0);
                    EXPECT_TRUE(frame->GetMask(x, y, 0));
                    for (int k = 0; k < choices; ++k)
                        EXPECT_EQ(frameVector(*frame, x, y, 0, k), (std::vector<double>{0, 0, 0}));
                }
        }
}

TEST(VectorAccess, TwoComponentFramesIgnoreComponentsNamedW)
{
    // W0 of a two-component frame is an optional component, not the third vector component.
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 2);
    // One component per choice is added, here W0 and W1.
    frame.AddVectorComponent("W", DT_FLOAT);
    C_VectorPlaneAccess raw(&frame, 0);
    EXPECT_FALSE(raw.HasW());
    raw.SetVector(1, 1, 1, 2, 3, 0);
    // The 5 must survive the read, since a two-component frame has no w to deliver.
    float u = 0, v = 0, w = 5;
    raw.GetVector(1, 1, u, v, w, 0);
    EXPECT_EQ(w, 5.0f);
    EXPECT_EQ(frame.GetComponentPixel(frame.GetComponentIndex("W0"), 1, 1, 0), 0.0);
    // The compatible access writes choice 1 here, so W1 is the component that a stray w would
    // reach.
    C_CompatibleVectorPlaneAccess(&frame, 0).SetVector3D(1, 1, 1, 2, 3, VECTOR_CHOICE_1);
    EXPECT_EQ(frame.GetComponentPixel(frame.GetComponentIndex("W1"), 1, 1, 0), 0.0);
}

TEST(VectorAccess, FramesThePlaneAccessCannotServeAreRefused)
{
    using Make = std::function<std::unique_ptr<I_FrameVector>()>;
    // Common ending of the messages about a wrong type or size. The plane and component names are
    // put in front of it in the table.
    const QString typeOrSize = QStringLiteral("does not hold values of the type and size the vector frame needs.");
    const QString five = QStringLiteral(
        "Vector frames with 5 choices cannot be accessed plane by plane; at most 4 choices are supported.");
    const struct
    {
        const char* what;
        Make make;
        // Slice to bind. Slice 2 of a two-slice frame is the first one past the end.
        unsigned z;
        QString raw;                       //!< message of C_VectorPlaneAccess
        // An empty optional compares equal to the result of a call that threw nothing.
        std::optional<QString> compatible; //!< message of C_CompatibleVectorPlaneAccess, none: served
    } cases[] = {
        {"five choices", [] { return std::make_unique<C_FrameVector2C>(2, 2, 1, DT_FLOAT, 5); }, 0, five, five},
        {"no ENABLED",
         [] {
             auto frame = std::make_unique<Damaged<C_FrameVector2C>>(1);
             frame->Drop("ENABLED");
             return frame;
         },
         0, QStringLiteral("The vector frame has no component ENABLED."),
         QStringLiteral("The vector frame has no component ENABLED.")},
        {"no V1",
         [] {
             // Two choices are needed for V1 to exist before it is dropped.
             auto frame = std::make_unique<Damaged<C_FrameVector2C>>(2);
             frame->Drop("V1");
             return frame;
         },
         0, QStringLiteral("The vector frame has no component V1."),
         QStringLiteral("The vector frame has no component V1.")},
        {"no U0",
         [] {
             // The two accesses differ here: the raw one names the missing component, while the
             // compatible one reports it through its float requirement. A missing V1 gets the same
             // message from both.
             auto frame = std::make_unique<Damaged<C_FrameVector3C>>(2);
             frame->Drop("U0");
             return frame;
         },
         0, QStringLiteral("The vector frame has no component U0."), notFloat},
        {"no W1",
         [] {
             auto frame = std::make_unique<Damaged<C_FrameVector3C>>(2);
             frame->Drop("W1");
             return frame;
         },
         0, QStringLiteral("The vector frame has no component W1."),
         QStringLiteral("The vector frame has no component W1.")},
        {"slice past the end", [] { return std::make_unique<C_FrameVector2C>(2, 2, 2, DT_FLOAT, 1); }, 2,
         QStringLiteral("No active choice of plane 2 found"), QStringLiteral("No active choice of plane 2 found")},
        {"double values", [] { return std::make_unique<C_FrameVector2C>(2, 2, 1, DT_DOUBLE, 1); }, 0,
         QStringLiteral("Plane 0 of component U0 ") + typeOrSize, notFloat},
        {"released plane",
         [] {
             auto frame = std::make_unique<C_FrameVector2C>(2, 2, 1, DT_FLOAT, 1);
             // The plane hands over its values, so they are freed here; the plane itself stays in
             // the component, but without data.
             delete[] static_cast<float*>(
                 frame->GetComponentPlane(frame->GetComponentIndex("V0"), 0)->ReleaseDataPointer());
             return frame;
         },
         0, QStringLiteral("Plane 0 of component V0 ") + typeOrSize,
         QStringLiteral("Plane 0 of component V0 ") + typeOrSize},
        {"foreign plane size",
         [] {
             auto frame = std::make_unique<C_FrameVector2C>(2, 2, 1, DT_FLOAT, 1);
             auto* enabled = frame->GetComponentClass("ENABLED");
             enabled->RemoveAllPlanes();
             // One plane is still present, but it is 1 x 1 where the frame is 2 x 2.
             enabled->AddPlane(new C_Plane<unsigned char>(1, 1));
             return frame;
         },
         0, QStringLiteral("Plane 0 of component ENABLED ") + typeOrSize,
         QStringLiteral("Plane 0 of component ENABLED ") + typeOrSize},
        {"peak ratio without the plane",
         [] {
             auto frame = std::make_unique<C_FrameVector2C>(2, 2, 2, DT_FLOAT, 1);
             frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
             auto* peak = frame->GetComponentClass("TS:Peak ratio");
             peak->RemoveAllPlanes();
             // The frame has two slices and the peak ratio now a single plane, so binding slice 1
             // finds its vectors but no ratio.
             peak->AddPlane(new C_Plane<float>(2, 2));
             return frame;
         },
         1, QStringLiteral("No peak ratio component of plane 1 found"),
         QStringLiteral("No peak ratio component of plane 1 found")},
        {"double peak ratio",
         [] {
             auto frame = std::make_unique<C_FrameVector2C>(2, 2, 1, DT_FLOAT, 1);
             // The raw access refuses a peak ratio in double, while the compatible access still
             // binds the frame.
             frame->AddComponent("TS:Peak ratio", DT_DOUBLE, {});
             return frame;
         },
         0, QStringLiteral("Plane 0 of component TS:Peak ratio ") + typeOrSize, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<I_FrameVector> frame = c.make();
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_VectorPlaneAccess(frame.get(), c.z); }), c.raw);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_CompatibleVectorPlaneAccess(frame.get(), c.z); }),
                  c.compatible);
    }
    // The messages of missing planes are verification failures.
    C_FrameVector2C frame(2, 2, 1, DT_FLOAT, 1);
    // Asks for the more specific exception type, where the table above accepts RTE::Exception.
    EXPECT_TRUE(thrownMessage<RTE::VerificationFailed>([&] { C_VectorPlaneAccess(&frame, 1); }).has_value());
    // The checked helper serves frames of any choice count.
    C_FrameVector2C six(2, 2, 1, DT_FLOAT, 6);
    C_VectorHelper helper(&six);
    // With six choices, choice 3 is an ordinary one: it is written as such and answers 3 + 1 = 4.
    helper.SetVector(1, 1, 0, 4, 5, 0, VECTOR_CHOICE_3);
    double u = 0, v = 0, w = 0;
    EXPECT_EQ(helper.GetVector(1, 1, 0, u, v, w, VECTOR_ACTIVE), 4);
    EXPECT_EQ(u * 10 + v, 45.0);
}

TEST(VectorAccess, BindingFramesOfABuffer)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    I_FrameVector3C* vectors = buffer->CreateFrameVector3C(3, 3, 2, 1, DT_FLOAT, 1, 0, 0);
    buffer->CreateFrameImage(3, 3, 1, DT_FLOAT);
    buffer->CreateFrameVector2C(3, 3, 1, 1, DT_DOUBLE, 1, 0, 0);
    // The vector lies in slice 1 at the last point, so reading 1, 2, 3 below shows that both the
    // frame index and the slice number arrived.
    vectors->SetVector(2, 2, 1, 1, 2, 3, 0);

    float u = 0, v = 0, w = 0;
    C_VectorPlaneAccess(buffer.get(), 0, 1).GetVector(2, 2, u, v, w, 0);
    EXPECT_EQ(u * 100 + v * 10 + w, 123.0f);
    C_CompatibleVectorPlaneAccess(buffer.get(), 0, 1).GetVector3D(2, 2, u, v, w, VECTOR_CHOICE_0);
    EXPECT_EQ(u * 100 + v * 10 + w, 123.0f);

    // Index 1 is the image, 2 the vector frame with double values and 3 is past the last frame;
    // the compatible access has one message for them.
    for (unsigned index : {1u, 2u, 3u})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_CompatibleVectorPlaneAccess(buffer.get(), index, 0); }),
                  notFloat)
            << index;
    // Index 2 is left out because it is a vector frame, so this message does not apply to it.
    for (unsigned index : {1u, 3u})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_VectorPlaneAccess(buffer.get(), index, 0); }),
                  QStringLiteral("Frame %1 of the buffer is no vector frame.").arg(index));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_CompatibleVectorPlaneAccess(nullptr, 0, 0); }),
              QStringLiteral("Buffer must not be NULL."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_VectorPlaneAccess(nullptr, 0, 0); }),
              QStringLiteral("Buffer must not be NULL."));
    EXPECT_EQ(
        thrownMessage<RTE::Exception>([&] { C_CompatibleVectorPlaneAccess(static_cast<I_FrameVector*>(nullptr), 0); }),
        notFloat);

    // Init binds again, here to the other slice.
    C_VectorPlaneAccess access(vectors, 0);
    access.GetVector(2, 2, u, v, w, 0);
    EXPECT_EQ(u, 0.0f);
    // The same object and point now give 1 instead of 0, so Init replaces the earlier binding.
    access.Init(vectors, 1);
    access.GetVector(2, 2, u, v, w, 0);
    EXPECT_EQ(u, 1.0f);
}
} // namespace
