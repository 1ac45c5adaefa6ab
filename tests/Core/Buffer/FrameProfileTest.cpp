/*
 * Exercises a frame that keeps one row of x values and a block of profiles, one row per profile,
 * through reads, writes, resizing, copying and creation by the factory. The tests build their own
 * frames and share only the fill helper and the factory instance. Components sit at fixed indices:
 * x values at 0, profiles at 1, then the mask and added components in the order they were
 * attached. The bare indices in the tests rely on that order, so swapping a CreateMask and an
 * AddComponent call would make them address the wrong component.
 */
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameProfile.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
//! Row p of the profiles holds 10 p + point; the x values are point / 2.
void fill(C_FrameProfile& frame)
{
    // In a frame with three profiles, point 3 gets x 1.5 and the profile values 3, 13 and 23.
    // Values stay distinct between rows as long as there are at most ten points.
    for (unsigned int point = 0; point < frame.GetSizeX(); ++point)
    {
        frame.SetXValue(int(point), point / 2.0);
        for (unsigned int p = 0; p < frame.GetSizeY(); ++p)
            frame.SetProfileValue(int(point), int(p), 10.0 * p + point);
    }
}

TEST(FrameProfile, LayoutOfXValuesAndProfiles)
{
    C_FrameProfile frame(5, 3, DT_DOUBLE);
    EXPECT_EQ(frame.GetFrameType(), "FT_PROFILE");
    EXPECT_EQ(frame.GetDataType(), DT_DOUBLE);
    EXPECT_EQ(frame.GetSizeX(), 5u);
    EXPECT_EQ(frame.GetSizeY(), 3u);
    EXPECT_EQ(frame.GetSizeZ(), 1u);
    ASSERT_EQ(frame.GetComponentCount(), 2);
    EXPECT_EQ(frame.GetComponentName(0), "XVALUES");
    EXPECT_EQ(frame.GetComponentName(1), "PROFILES");
    ASSERT_NE(frame.GetXValuesPlane(), nullptr);
    EXPECT_EQ(frame.GetXValuesPlane()->GetSizeX(), 5u);
    EXPECT_EQ(frame.GetXValuesPlane()->GetSizeY(), 1u);
    EXPECT_EQ(frame.GetProfilePlane()->GetSizeY(), 3u);
    EXPECT_EQ(frame.GetProfilePlane(), frame.GetComponentPlane(1, 0));
    EXPECT_FALSE(frame.IsOptionalComponent(0));
    EXPECT_FALSE(frame.IsOptionalComponent(1));

    // The arguments are point, x value, profile and profile value, so one call writes to both data
    // components.
    frame.SetValue(2, 1.5, 1, 7.0);
    EXPECT_EQ(frame.GetXValue(2), 1.5);
    EXPECT_EQ(frame.GetProfileValue(2, 1), 7.0);
    EXPECT_EQ(frame.GetProfilePlane()->GetPixelDouble(2, 1), 7.0) << "profile p is row p";
    double x = 0;
    double v = 0;
    frame.GetValue(2, x, 1, v);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(frame.GetProfileValues(2), (std::vector<double>{0, 7, 0})) << "one value per profile";

    // A list longer than the number of profiles is cut off. A shorter one leaves the remaining
    // rows alone, so {9} written over {1, 2, 3} gives {9, 2, 3}.
    frame.SetProfileValues(2, {1, 2, 3, 4, 5});
    EXPECT_EQ(frame.GetProfileValues(2), (std::vector<double>{1, 2, 3}));
    frame.SetProfileValues(2, {9});
    EXPECT_EQ(frame.GetProfileValues(2), (std::vector<double>{9, 2, 3}));
    frame.SetValues(4, -1.0, {6, 6});
    // The result has one entry per profile whatever the third argument says. The last entry is
    // still the 0 from creation, because only two values were written at point 4.
    EXPECT_EQ(frame.GetValues(4, x, 12345), (std::vector<double>{6, 6, 0}));
    EXPECT_EQ(x, -1.0);

    // Indices outside read 0 and write nothing; negative ones count as outside.
    EXPECT_EQ(frame.GetProfileValue(7, 0), 0.0);
    EXPECT_EQ(frame.GetProfileValue(0, 3), 0.0);
    EXPECT_EQ(frame.GetXValue(-1), 0.0);
    // These writes must not land in a neighbouring cell. A missing check for negative indices
    // could put them into memory before the row.
    frame.SetXValue(7, 1.0);
    frame.SetProfileValue(-1, 0, 5.0);
    frame.SetProfileValue(0, -1, 5.0);
    EXPECT_EQ(frame.GetProfileValues(-1), (std::vector<double>{0, 0, 0}));
    // The reference receives only the in-range writes, so comparing both frames point by point
    // exposes a stray write. At point 2 the 7 in row 1 is overwritten by the 2 of the following
    // list, while x stays 1.5.
    C_FrameProfile reference(5, 3, DT_DOUBLE);
    reference.SetValue(2, 1.5, 1, 7.0);
    reference.SetProfileValues(2, {9, 2, 3});
    reference.SetValues(4, -1.0, {6, 6});
    for (int point = 0; point < 5; ++point)
    {
        EXPECT_EQ(frame.GetXValue(point), reference.GetXValue(point));
        EXPECT_EQ(frame.GetProfileValues(point), reference.GetProfileValues(point));
    }

    C_FrameProfile words(3, 1, DT_WORD);
    // Conversion to the unsigned word type cuts 2.7 down to 2 and limits -4 to 0 instead of
    // wrapping it round.
    words.SetXValue(0, 2.7);
    words.SetXValue(1, -4);
    EXPECT_EQ(words.GetXValue(0), 2.0) << "x values take the frame's type";
    EXPECT_EQ(words.GetXValue(1), 0.0);
}

TEST(FrameProfile, ResizeKeepsRowsAndRefusesNoRows)
{
    C_FrameProfile frame(4, 3, DT_FLOAT);
    fill(frame);
    // The mask is created first and takes index 2, so the added component gets index 3.
    ASSERT_TRUE(frame.CreateMask());
    frame.SetMask(1, 2, 0, false);
    frame.AddComponent("TS:q", DT_INT32, {});
    frame.SetComponentPixel(3, 3, 2, 0, 42);

    // Growing by one row keeps the existing values and starts the new row at 0: point 3 goes from
    // {3, 13, 23} to {3, 13, 23, 0}. The mask and the added component have to grow too, or their
    // rows would no longer match the profiles.
    frame.AddProfile();
    EXPECT_EQ(frame.GetSizeY(), 4u);
    EXPECT_EQ(frame.GetProfileValues(3), (std::vector<double>{3, 13, 23, 0}));
    EXPECT_EQ(frame.GetXValue(3), 1.5);
    EXPECT_EQ(frame.GetXValuesPlane()->GetSizeY(), 1u) << "the x values stay one row";
    EXPECT_EQ(frame.GetComponentPlane(3, 0)->GetSizeY(), 4u);
    EXPECT_EQ(frame.GetComponentPixel(3, 3, 2, 0), 42.0);
    EXPECT_FALSE(frame.GetMask(1, 2, 0));

    // Shrinking drops rows from the end, here the third and fourth.
    frame.Resize(2u);
    EXPECT_EQ(frame.GetSizeY(), 2u);
    EXPECT_EQ(frame.GetProfileValues(3), (std::vector<double>{3, 13}));
    EXPECT_EQ(frame.GetProfilePlane()->GetSizeY(), 2u);
    EXPECT_EQ(frame.GetComponentPlane(2, 0)->GetSizeY(), 2u) << "the mask follows";

    // No rows: refused before the height or any plane changes.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.Resize(0u); }),
              QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    EXPECT_EQ(frame.GetSizeY(), 2u);
    EXPECT_EQ(frame.GetProfilePlane()->GetSizeY(), 2u);
    EXPECT_EQ(frame.GetProfileValues(3), (std::vector<double>{3, 13}));
    // A frame without points cannot gain a row either, and the failed call must leave the height
    // at 2.
    C_FrameProfile pointless(0, 2, DT_FLOAT);
    EXPECT_THROW(pointless.AddProfile(), RTE::Exception);
    EXPECT_EQ(pointless.GetSizeY(), 2u);
}

TEST(FrameProfile, ZeroConstantsScalesAndTypeChanges)
{
    C_FrameProfile frame(3, 2, DT_DOUBLE);
    fill(frame);
    ASSERT_TRUE(frame.CreateMask());
    frame.SetMask(0, 0, 0, false);
    frame.AddComponent("TS:q", DT_FLOAT, {});
    frame.SetComponentPixel(3, 1, 1, 0, 4.5);

    // Point 2 of profile 1 still holds 10 * 1 + 2 = 12 from fill.
    frame.SetConstantValue(4.0);
    EXPECT_EQ(frame.GetProfileValue(2, 1), 12.0) << "SetConstantValue does nothing";
    // Zeroing covers the x values and the profiles, but neither the mask nor the added component.
    frame.SetZero();
    EXPECT_EQ(frame.GetProfileValues(2), (std::vector<double>{0, 0}));
    EXPECT_EQ(frame.GetXValue(2), 0.0);
    EXPECT_FALSE(frame.GetMask(0, 0, 0));
    EXPECT_EQ(frame.GetComponentPixel(3, 1, 1, 0), 4.5);

    // The intensity scale cannot be set on this frame: it still reads factor 1, offset 0 and empty
    // texts.
    frame.SetScaleI(Hn::LinearScale(3, 1, QStringLiteral("V"), QString()));
    EXPECT_EQ(frame.GetScaleI(), Hn::LinearScale(1, 0, QString(), QString()));

    // An unknown name gets the same refusal as the built-in components, so the message does not
    // tell the two cases apart.
    for (const char* name : {"PROFILES", "XVALUES", "MASK", "NOPE"})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.ChangeComponentsDataType(name, DT_FLOAT, true); }),
                  QStringLiteral("Changing of data type of this component now allowed."))
            << name;
    // The stored 4.5 is carried over as 4. The frame's own data type describes the built-in data
    // and stays as it was.
    frame.ChangeComponentsDataType("TS:q", DT_INT32, true);
    EXPECT_EQ(frame.GetComponentType(3), DT_INT32);
    EXPECT_EQ(frame.GetComponentPixel(3, 1, 1, 0), 4.0);
    EXPECT_EQ(frame.GetDataType(), DT_DOUBLE);
}

TEST(FrameProfile, CopiesWithAndWithoutData)
{
    C_FrameProfile frame(4, 2, DT_FLOAT);
    fill(frame);
    frame.SetName("profiles");
    frame.SetScaleX(Hn::LinearScale(0.5, 1, QStringLiteral("mm"), QString()));
    // There is no mask in this frame, so the added component gets index 2.
    frame.AddComponent("TS:t", DT_INT32, {});
    frame.SetComponentPixel(2, 1, 1, 0, 9);
    frame.SetComponentScale(2, Hn::LinearScale(2, 0, QStringLiteral("K"), QString()));
    C_FrameAttributes(&frame).SetString("Note", QStringLiteral("kept"));

    // CopyFrame hands ownership to the caller. The cast to a reference throws if the copy is not a
    // profile frame, which fails the test.
    std::unique_ptr<I_Frame> full(frame.CopyFrame(true));
    auto& deep = dynamic_cast<C_FrameProfile&>(*full);
    EXPECT_TRUE(deep.operator==(frame));
    EXPECT_EQ(deep.GetProfileValues(3), frame.GetProfileValues(3));
    EXPECT_EQ(deep.GetXValue(3), 1.5);
    EXPECT_EQ(C_FrameAttributes(&deep).GetString("Note"), QStringLiteral("kept"));
    deep.SetProfileValue(0, 0, 99);
    EXPECT_EQ(frame.GetProfileValue(0, 0), 0.0) << "the copy has planes of its own";

    // Without data the copy keeps name, scales, types, sizes and the list of components, but its
    // values are 0 and the attributes are left out.
    std::unique_ptr<I_Frame> empty(frame.CopyFrame(false));
    auto& structure = dynamic_cast<C_FrameProfile&>(*empty);
    EXPECT_EQ(structure.GetName(), "profiles");
    EXPECT_EQ(structure.GetScaleX(), frame.GetScaleX());
    EXPECT_EQ(structure.GetDataType(), DT_FLOAT);
    EXPECT_EQ(structure.GetSizeY(), 2u);
    ASSERT_EQ(structure.GetComponentCount(), 3);
    EXPECT_EQ(structure.GetComponentName(2), "TS:t");
    EXPECT_EQ(structure.GetComponentType(2), DT_INT32);
    EXPECT_EQ(structure.GetComponentPixel(2, 1, 1, 0), 0.0);
    EXPECT_EQ(structure.GetProfileValue(3, 1), 0.0);
    EXPECT_TRUE(structure.GetAttributes().empty());

    // Size and data type agree with the profile frame, so the kind of frame alone must make them
    // unequal.
    C_FrameImage image(4, 2, 1, DT_FLOAT);
    EXPECT_TRUE(frame.operator!=(image));
    EXPECT_FALSE(frame.operator==(image));
}

TEST(FrameProfile, ComponentsAreFoundByExactName)
{
    C_FrameProfile frame(3, 2, DT_DOUBLE);
    fill(frame);
    // Both names begin with the name of a built-in component. A lookup by prefix could bind the
    // profile or x value access to them.
    frame.AddComponent("PROFILES_old", DT_DOUBLE, {});
    frame.AddComponent("XVALUES2", DT_DOUBLE, {});
    frame.SetComponentPixel(2, 0, 0, 0, -7);
    frame.FillComponentVariables();
    EXPECT_TRUE(frame.IsOptionalComponent(2));
    EXPECT_EQ(frame.GetProfileValue(1, 1), 11.0);
    EXPECT_EQ(frame.GetXValue(2), 1.0);
    // The copy must bind its accessors to its own components: a value set through the profile
    // access has to show up in component 1 of the copy.
    C_FrameProfile copy(frame);
    copy.SetProfileValue(0, 0, 5);
    EXPECT_EQ(copy.GetProfileValue(0, 0), 5.0);
    EXPECT_EQ(copy.GetComponentPixel(1, 0, 0, 0), 5.0);
    EXPECT_EQ(copy.GetComponentPixel(2, 0, 0, 0), -7.0) << "the optional component is left alone";

    // Without planes in its data components the frame answers neutrally.
    for (const char* name : {"PROFILES", "XVALUES"})
        dynamic_cast<C_Component*>(frame.GetComponent(std::string(name)))->RemoveAllPlanes();
    // The planes were removed behind the frame's back, so its plane lookup has to be renewed
    // before the accessors are used.
    frame.FillComponentVariables();
    EXPECT_EQ(frame.GetProfilePlane(), nullptr);
    EXPECT_EQ(frame.GetXValuesPlane(), nullptr);
    EXPECT_EQ(frame.GetProfileValue(1, 1), 0.0);
    EXPECT_EQ(frame.GetXValue(1), 0.0);
    EXPECT_TRUE(frame.GetProfileValues(1).empty());
    // Starting from 3 shows that GetValue writes 0 to both outputs instead of leaving them
    // untouched.
    double x = 3;
    double v = 3;
    frame.GetValue(1, x, 1, v);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(frame.GetValues(1, x, 0).empty());
    // With no planes to write to, these calls must simply return. AddProfile still raises the
    // height from 2 to 3 and resizes the planes of the added components.
    frame.SetValue(1, 2, 1, 3);
    frame.SetValues(1, 2, {3, 4});
    frame.SetProfileValues(1, {3, 4});
    frame.SetZero();
    frame.AddProfile();
    EXPECT_EQ(frame.GetSizeY(), 3u);
    EXPECT_EQ(frame.GetComponentPlane(2, 0)->GetSizeY(), 3u);
}

TEST(FrameProfile, MadeByTheFrameFactory)
{
    C_FrameFactory* factory = C_FrameFactory::GetInstance();
    // The caller owns the frame that the factory returns; the factory itself is a shared instance
    // and is not deleted.
    std::unique_ptr<I_Frame> frame(factory->CreateFrame("FT_PROFILE", C_FrameProfileParam(6, 2, 1, {}, DT_WORD)));
    auto* profile = dynamic_cast<C_FrameProfile*>(frame.get());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetSizeX(), 6u);
    EXPECT_EQ(profile->GetSizeY(), 2u);
    EXPECT_EQ(profile->GetDataType(), DT_WORD);
    // The record describing a frame has the same type that the factory accepts for it, so it can
    // serve to create a frame of the same shape. The caller owns it.
    std::unique_ptr<C_FrameBaseParam> record(profile->GetFrameBaseParam());
    const auto* profileRecord = dynamic_cast<C_FrameProfileParam*>(record.get());
    ASSERT_NE(profileRecord, nullptr);
    EXPECT_EQ(profileRecord->sizeX, 6u);
    EXPECT_EQ(profileRecord->sizeY, 2u);
    EXPECT_EQ(profileRecord->dataType, DT_WORD);

    EXPECT_EQ(factory->CreateFrame("FT_PROFILE", C_FrameImageParam(6, 2, 1, {}, DT_WORD)), nullptr)
        << "another record type is refused";
    // The name is already taken, as the creation above shows, so registering it again throws.
    EXPECT_THROW(factory->Register("FT_PROFILE", nullptr), RTE::Exception);
}
} // namespace
