/*
 * Tests C_Component, a named list of planes with a data type and a scale: construction for a
 * frame, index checks, inserting, removing and replacing planes, copying and comparing. The helper
 * Planes gives one-pixel planes a number each, so marks() returns the order of the list as a
 * vector and a whole edit is checked in one comparison. Several cases also pin down who owns a
 * plane after a call, above all after one that was refused.
 */
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

using namespace BufferApi;

namespace
{
//! A component of one-row byte planes whose single value tells them apart.
struct Planes
{
    C_Component component{"C", DT_BYTE};

    explicit Planes(std::initializer_list<int> marks)
    {
        // The component takes over the raw planes that marked() creates. The numbers must lie
        // between 0 and 255 to survive in a byte plane.
        for (int mark : marks)
            component.AddPlane(marked(mark));
    }
    static I_PlaneBase* marked(int mark)
    {
        I_PlaneBase* plane = CreatePlane(DT_BYTE, 1, 1);
        plane->SetPixelDouble(0, 0, mark);
        return plane;
    }
    std::vector<int> marks() const
    {
        std::vector<int> result;
        for (unsigned i = 0; i < component.GetPlaneCount(); ++i)
            result.push_back(component.GetPlane(i)->GetPixelInt32(0, 0));
        return result;
    }
};

TEST(Component, PlanesForAFrame)
{
    C_FrameImage frame(64, 32, 3, DT_BYTE);
    // Built for a frame, the component gets one plane per slice with the frame's width and height,
    // but with its own type, float, and not the frame's byte type.
    C_Component component("TS:Speed", DT_FLOAT, &frame, true, {});
    ASSERT_EQ(component.GetPlaneCount(), 3u);
    for (unsigned z = 0; z < 3; ++z)
    {
        EXPECT_EQ(component.GetPlane(z)->GetSizeX(), 64u);
        EXPECT_EQ(component.GetPlane(z)->GetSizeY(), 32u);
        EXPECT_EQ(component.GetPlane(z)->GetDataType(), DT_FLOAT);
    }
    // Reading past the last plane gives null; the changing calls throw instead.
    EXPECT_EQ(component.GetPlane(3), nullptr);
    EXPECT_EQ(component.GetScale(), Hn::LinearScale(1, 0, QStringLiteral("counts"), QString()));
    EXPECT_EQ(component.GetName(), "TS:Speed");

    // With false no planes are made, yet the default scale in counts is set all the same.
    C_Component withoutPlanes("X", DT_FLOAT, &frame, false, {});
    EXPECT_EQ(withoutPlanes.GetPlaneCount(), 0u);
    EXPECT_EQ(withoutPlanes.GetScale().getUnit(), QStringLiteral("counts"));
}

TEST(Component, ConstructionFailures)
{
    C_FrameImage frame(4, 4, 3, DT_BYTE);
    EXPECT_EQ(
        TestSupport::thrownMessage<RTE::VerificationFailed>([&] { C_Component("TS:", DT_BYTE, &frame, true, {}); }),
        QStringLiteral("Empty scalar field names (\"TS:\") are not allowed."));
    // The name check concerns the prefix "TS:" with nothing after it. "TS" without the colon
    // passes, and so does "TS:" in the constructor that takes no frame.
    EXPECT_NO_THROW(C_Component("TS", DT_BYTE, &frame, true, {}));
    EXPECT_NO_THROW(C_Component("TS:", DT_BYTE));
    // Each block fits one 4 × 4 byte plane, but the frame has three slices and just two blocks are
    // given.
    auto* a = new unsigned char[16]();
    auto* b = new unsigned char[16]();
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>([&] {
                  C_Component("M", DT_BYTE, &frame, true, {a, b});
              }),
              QStringLiteral("Not enough plane data memory defined for required number of planes"));
    // The failed constructor has not taken the blocks over, so they are freed here; had it done
    // so, this would free them twice.
    delete[] a;
    delete[] b;
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>([&] { C_Component("B", DT_UNKNOWN, &frame, true, {}); }),
              QStringLiteral("Plane of of memory."));
}

TEST(Component, IndexErrorsNameIndexBoundsLineAndClass)
{
    C_Component empty("C", DT_BYTE);
    std::unique_ptr<I_PlaneBase> plane(CreatePlane(DT_BYTE, 1, 1));
    // The upper bound is the plane count minus one and wraps to 4294967295 when there are none.
    // InsertPlane() thus can't put a first plane into an empty component; AddPlane() does that.
    const auto message = TestSupport::thrownMessage<RTE::Exception>([&] { empty.InsertPlane(0, plane.get()); });
    ASSERT_TRUE(message.has_value());
    const QRegularExpression form(QStringLiteral(
        "^Plane index was out of bounds\\. 0 out of bounds 0 - 4294967295 \\[line \\d+ in file C_Component\\]$"));
    EXPECT_TRUE(form.match(*message).hasMatch()) << message->toStdString();
    EXPECT_EQ(empty.GetPlaneCount(), 0u); // the plane stays the caller's

    Planes two({1, 2});
    const auto removal = TestSupport::thrownMessage<RTE::Exception>([&] { two.component.RemovePlane(5); });
    EXPECT_TRUE(removal->startsWith(QStringLiteral("Plane index was out of bounds. 5 out of bounds 0 - 1 [line ")));
    // With two planes index 2 is already too high, so inserting can't append either. The refused
    // plane still belongs to the unique_ptr above.
    EXPECT_THROW(two.component.InsertPlaneRange(2, 1, plane.get()), RTE::Exception);
    EXPECT_THROW(two.component.ReplacePlane(2, nullptr), RTE::Exception);
    EXPECT_EQ(two.marks(), (std::vector<int>{1, 2}));
}

TEST(Component, InsertingPlanes)
{
    Planes planes({1, 2});
    // The new plane goes in front of the one at index 1, and the call returns the index it
    // received.
    EXPECT_EQ(planes.component.InsertPlane(1, Planes::marked(7)), 1u);
    EXPECT_EQ(planes.marks(), (std::vector<int>{1, 7, 2}));

    Planes range({1, 2});
    I_PlaneBase* p = Planes::marked(5);
    p->SetDefaultValueBase(9);
    // The count of 3 includes the given plane, so two further planes are made, filled with the
    // default 9 set above.
    range.component.InsertPlaneRange(1, 3, p);
    // The given plane first, then new planes of its kind holding its default value.
    EXPECT_EQ(range.marks(), (std::vector<int>{1, 5, 9, 9, 2}));
    EXPECT_EQ(range.component.GetPlane(1), p);

    Planes zero({1, 2});
    // A count of zero still inserts the given plane, so it is never left without an owner.
    zero.component.InsertPlaneRange(0, 0, Planes::marked(3));
    EXPECT_EQ(zero.marks(), (std::vector<int>{3, 1, 2}));

    EXPECT_THROW(zero.component.AddPlane(nullptr), RTE::Exception);
    EXPECT_THROW(zero.component.InsertPlane(0, nullptr), RTE::Exception);
    EXPECT_EQ(zero.component.GetPlaneCount(), 3u);
}

TEST(Component, RemovingRanges)
{
    // The one-argument form removes from the index to the end. A negative start is treated as 0
    // with the count unchanged, so -2 and 2 remove the planes 0 and 1. A count that reaches too
    // far is cut at the end: 3 and 10 remove 3 and 4. A start behind the last plane or a count of
    // zero or less removes nothing.
    const struct
    {
        int first;
        int count; // -1000: the one-argument form
        std::vector<int> left;
    } cases[] = {
        {2, -1000, {0, 1}},      {-1, -1000, {}},    {7, -1000, {0, 1, 2, 3, 4}}, {0, -1000, {}},
        {3, 10, {0, 1, 2}},      {-2, 2, {2, 3, 4}}, {1, 0, {0, 1, 2, 3, 4}},     {1, -3, {0, 1, 2, 3, 4}},
        {5, 1, {0, 1, 2, 3, 4}}, {1, 2, {0, 3, 4}},
    };
    for (const auto& c : cases)
    {
        Planes planes({0, 1, 2, 3, 4});
        if (c.count == -1000)
            planes.component.RemovePlaneRange(c.first);
        else
            planes.component.RemovePlaneRange(c.first, c.count);
        EXPECT_EQ(planes.marks(), c.left) << c.first << ", " << c.count;
    }
}

TEST(Component, ReplacingPlanes)
{
    C_Component component("C", DT_WORD);
    component.AddPlane(CreatePlane(DT_WORD, 2, 2));
    const struct
    {
        E_DataType type;
        unsigned sizeX;
        const char* message;
    } cases[] = {{DT_WORD, 3, "Plane size is different."}, {DT_FLOAT, 2, "Plane type is different."}};
    for (const auto& c : cases)
        EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>([&] {
                      // A replacement must match in size and type: 3 × 2 fails against 2 × 2, and
                      // float fails against DT_WORD.
                      component.ReplacePlane(0, std::shared_ptr<I_PlaneBase>(CreatePlane(c.type, c.sizeX, 2)));
                  }),
                  QString::fromLatin1(c.message));
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>([&] { component.ReplacePlane(0, nullptr); }),
              QStringLiteral("New plane is invalid."));
    auto shared = std::shared_ptr<I_PlaneBase>(CreatePlane(DT_WORD, 2, 2));
    component.ReplacePlane(0, shared);
    EXPECT_EQ(component.GetPlane(0), shared.get());
    // The two owners are the test and the component: the plane itself is shared, not copied.
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(Component, CopiesAndEquality)
{
    Planes source({4, 6});
    source.component.GetPlane(1)->SetDefaultValueBase(2);
    source.component.SetScale(Hn::LinearScale(3, 1, QStringLiteral("m/s"), QStringLiteral("speed")));

    // A full copy takes the pixel values along. With false the planes have the same sizes but hold
    // their default values, 0 in the first and 2 in the second.
    std::unique_ptr<C_Component> full(source.component.CopyComponent(true));
    std::unique_ptr<C_Component> empty(source.component.CopyComponent(false));
    for (const C_Component* copy : {full.get(), empty.get()})
    {
        EXPECT_EQ(copy->GetName(), "C");
        EXPECT_EQ(copy->GetDataType(), DT_BYTE);
        EXPECT_EQ(copy->GetScale(), source.component.GetScale());
        // This holds for the copy without values too, so pixel contents play no part in the
        // comparison.
        EXPECT_TRUE(*copy == source.component);
    }
    EXPECT_EQ(full->GetPlane(1)->GetPixelInt32(0, 0), 6);
    EXPECT_EQ(empty->GetPlane(0)->GetPixelInt32(0, 0), 0);
    EXPECT_EQ(empty->GetPlane(1)->GetPixelInt32(0, 0), 2);
    // Writing to the copy must not reach the source, which would happen if they shared planes.
    full->GetPlane(0)->SetPixelDouble(0, 0, 99);
    EXPECT_EQ(source.marks(), (std::vector<int>{4, 6}));

    // The scale is not compared; name, type and plane sizes are.
    full->SetScale(Hn::LinearScale(1, 0, QString(), QString()));
    EXPECT_TRUE(*full == source.component);
    full->SetName("D");
    EXPECT_TRUE(*full != source.component);
    // Same name, type and number of planes as the source, but the second plane is 2 × 1 instead of
    // 1 × 1, which is enough to make them differ.
    C_Component other("C", DT_BYTE);
    other.AddPlane(CreatePlane(DT_BYTE, 1, 1));
    other.AddPlane(CreatePlane(DT_BYTE, 2, 1));
    EXPECT_FALSE(other == source.component);

    // Assignment appends copies of the other's planes.
    Planes three({7, 8, 9});
    three.component = source.component;
    EXPECT_EQ(three.marks(), (std::vector<int>{7, 8, 9, 4, 6}));
    // The scale is replaced by the other's, unlike the planes, which are added to those already
    // there.
    EXPECT_EQ(three.component.GetScale().getUnit(), QStringLiteral("m/s"));
}
} // namespace
