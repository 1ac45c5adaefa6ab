/*
 * Checks the buffer attributes through their public interface: what the factory builds for a given
 * type number and parameter record, how attributes that hold a plane copy and replace it, and what
 * counts as equal. The factory tests go through one helper that turns the factory's raw result
 * into an owning pointer, while the later tests construct the attribute classes directly. The
 * factory is a process-wide singleton, so a creator registered in one test stays visible to the
 * others until it is unregistered.
 */
#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace BufferApi;

namespace
{
// Takes a plain int so that tests can also ask for numbers outside the known types, such as 0 and
// 10. The result may be null, and the caller owns it.
std::unique_ptr<I_AttributeBase> create(int type, const C_AttributeBaseParam& param)
{
    return std::unique_ptr<I_AttributeBase>(
        C_AttributeFactory::GetInstance()->CreateAttribute(E_AttributeType(type), param));
}

TEST(AttributeFactory, MakesEveryKindWithItsStartValue)
{
    const C_AttributeBaseParam param("A");
    for (int type = 1; type <= 9; ++type)
    {
        auto attribute = create(type, param);
        ASSERT_NE(attribute, nullptr) << type;
        EXPECT_EQ(attribute->GetAttributeType(), type);
        EXPECT_EQ(attribute->GetAttributeName(), "A");
    }
    // The numbers just outside 1 to 9 give null, not an exception.
    EXPECT_EQ(create(0, param), nullptr);
    EXPECT_EQ(create(10, param), nullptr);

    // The casts are to references, so an attribute of the wrong class throws std::bad_cast and
    // fails the test instead of yielding a null pointer.
    EXPECT_EQ(dynamic_cast<I_Attribute<double>&>(*create(1, param)).GetValue(), 0.0);
    EXPECT_TRUE(dynamic_cast<I_Attribute<QString>&>(*create(4, param)).GetValue().isNull());
    auto scale = create(8, param);
    EXPECT_EQ(dynamic_cast<I_AttributeScale&>(*scale).GetScale(), Hn::LinearScale(1, 0, QString(), QString()));
    EXPECT_EQ(scale->GetDataPointer(), nullptr);
    auto plane = create(7, param);
    EXPECT_EQ(dynamic_cast<I_AttributePlane&>(*plane).GetPlane(), nullptr);
    EXPECT_EQ(plane->GetDataPointer(), nullptr);
    auto volume = create(9, param);
    auto& v = dynamic_cast<I_AttributeVolume&>(*volume);
    EXPECT_EQ(v.GetSizeZ(), 1u);
    EXPECT_EQ(v.GetSizeF(), 1u);
    EXPECT_EQ(v.GetPlane(), nullptr);
}

TEST(AttributeFactory, ValuesOnlyFromARecordOfTheSameType)
{
    // The float 2.5 is not converted: a record of another value type leaves the attribute at its
    // start value 0.0.
    auto fromFloat = create(AT_DOUBLE, C_AttributeParam<float>("F", 2.5f));
    EXPECT_EQ(dynamic_cast<I_Attribute<double>&>(*fromFloat).GetValue(), 0.0);
    auto fromDouble = create(AT_DOUBLE, C_AttributeParam<double>("D", 2.5));
    EXPECT_EQ(dynamic_cast<I_Attribute<double>&>(*fromDouble).GetValue(), 2.5);
    auto text = create(AT_STRING, C_AttributeParam<QString>("T", QStringLiteral("x")));
    EXPECT_EQ(dynamic_cast<I_Attribute<QString>&>(*text).GetValue(), QStringLiteral("x"));
    EXPECT_EQ(*static_cast<QString*>(text->GetDataPointer()), QStringLiteral("x"));

    // A scale ignores plane sizes.
    auto scale = create(AT_SCALE, C_AttributePlaneParam("S", 4, 3, DT_FLOAT));
    EXPECT_EQ(dynamic_cast<I_AttributeScale&>(*scale).GetScale().getFactor(), 1.0);
}

TEST(AttributeFactory, PlanesAndVolumesFromPlaneRecords)
{
    auto plane = create(AT_PLANE, C_AttributePlaneParam("P", 5, 1, DT_INT32));
    I_PlaneBase* p = dynamic_cast<I_AttributePlane&>(*plane).GetPlane();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSizeX(), 5u);
    EXPECT_EQ(p->GetDataType(), DT_INT32);
    // For a plane attribute the generic data pointer is the pixel memory of its plane, not the
    // address of the plane object.
    EXPECT_EQ(plane->GetDataPointer(), p->GetDataPointer());

    auto volume = create(AT_VOLUME, C_AttributePlaneParam("V", 4, 3, DT_FLOAT, 2, 5));
    auto& v = dynamic_cast<I_AttributeVolume&>(*volume);
    EXPECT_EQ(v.GetSizeZ(), 2u);
    EXPECT_EQ(v.GetSizeF(), 5u);
    ASSERT_NE(v.GetPlane(), nullptr);
    EXPECT_EQ(v.GetPlane()->GetSizeX(), 4u);
    // The slices and frames of a volume are stacked as rows of a single plane: 3 rows x 2 slices x
    // 5 frames = 30, with the width left at 4.
    EXPECT_EQ(v.GetPlane()->GetSizeY(), 30u);
    EXPECT_EQ(v.GetPlane()->GetDataType(), DT_FLOAT);

    // No plane for a data type without planes.
    auto noPlane = create(AT_PLANE, C_AttributePlaneParam("N", 2, 2, DT_UNKNOWN));
    EXPECT_EQ(dynamic_cast<I_AttributePlane&>(*noPlane).GetPlane(), nullptr);
}

TEST(AttributeVolume, RowCountsBeyond32BitsAreRefused)
{
    // 65536 × 65536 × 1 rows wrap to 0 in 32 bits; 2^20 × 2^12 × 2^0 is exactly 2^32.
    const struct
    {
        // The third case wraps to 4294967295 in 32 bits, which looks like a valid row count, so
        // looking for a zero result would not catch it. The fourth, 2 x 2147483648, is 2^32 again.
        unsigned y, z, f;
    } cases[] = {
        {65536, 65536, 1}, {1u << 20, 1u << 12, 1}, {4294967295u, 4294967295u, 4294967295u}, {2, 2147483648u, 1}};
    for (const auto& c : cases)
    {
        EXPECT_THROW(create(AT_VOLUME, C_AttributePlaneParam("V", 1, c.y, DT_BYTE, c.z, c.f)),
                     RTE::InvalidArgumentError)
            << c.y << " " << c.z << " " << c.f;
    }
    // Zero rows make the whole product 0, so this is accepted although 65536 x 65536 slices and
    // frames alone reach 2^32. A range check must not reject on a partial product.
    auto empty = create(AT_VOLUME, C_AttributePlaneParam("V", 1, 0, DT_BYTE, 65536, 65536));
    EXPECT_EQ(dynamic_cast<I_AttributeVolume&>(*empty).GetPlane()->GetSizeY(), 0u);
}


I_AttributeBase* makeNothing(const C_AttributeBaseParam&)
{
    return nullptr;
}

TEST(AttributeFactory, KeepsTheFirstCreatorUntilUnregistered)
{
    C_AttributeFactory* factory = C_AttributeFactory::GetInstance();
    // The number is already taken, so registration is refused. The non-null result on the next
    // line shows that makeNothing did not replace the earlier creator.
    EXPECT_FALSE(factory->Register(AT_STRING, &makeNothing));
    EXPECT_NE(create(AT_STRING, C_AttributeBaseParam("T")), nullptr);
    const E_AttributeType spare = E_AttributeType(77);
    EXPECT_TRUE(factory->Register(spare, &makeNothing));
    EXPECT_EQ(create(spare, C_AttributeBaseParam("T")), nullptr);
    // Removes the entry from the shared factory again; a second removal finds nothing and reports
    // false.
    EXPECT_TRUE(factory->UnregisterObject(spare));
    EXPECT_FALSE(factory->UnregisterObject(spare));
}

TEST(AttributePlane, CopiesOwnTheirPlane)
{
    auto source = std::make_unique<C_AttributePlane>("P", DT_DOUBLE, 2, 2);
    source->GetPlane()->SetPixelDouble(1, 1, 3.5);
    std::unique_ptr<I_AttributeBase> copy(source->CopyAttribute());
    auto& copied = dynamic_cast<C_AttributePlane&>(*copy);
    copied.GetPlane()->SetPixelDouble(1, 1, 7);
    EXPECT_EQ(source->GetPlane()->GetPixelDouble(1, 1), 3.5);
    // Equality ignores pixel values: (1, 1) holds 7 in the copy and 3.5 in the source.
    EXPECT_TRUE(copied == *source);
    // Destroying the source first shows that the copy does not depend on the source's plane.
    source.reset();
    EXPECT_EQ(copied.GetPlane()->GetPixelDouble(1, 1), 7.0);

    C_AttributePlane withoutPlane("P");
    EXPECT_FALSE(withoutPlane == copied);
    withoutPlane = copied;
    EXPECT_TRUE(withoutPlane == copied);
    EXPECT_NE(withoutPlane.GetPlane(), copied.GetPlane());
}

TEST(AttributePlane, SettingTheHeldPlaneKeepsIt)
{
    C_AttributePlane attribute("P", DT_WORD, 3, 1);
    I_PlaneBase* plane = attribute.GetPlane();
    plane->SetPixelDouble(2, 0, 9);
    // Passing in the plane already held must not free it, or the attribute would keep a dangling
    // pointer.
    attribute.SetPlane(plane);
    ASSERT_EQ(attribute.GetPlane(), plane);
    EXPECT_EQ(attribute.GetPlane()->GetPixelDouble(2, 0), 9.0);

    C_AttributeVolume volume("V", DT_WORD, 3, 1, 1, 1);
    volume.SetPlane(volume.GetPlane());
    ASSERT_NE(volume.GetPlane(), nullptr);
    volume.GetPlane()->SetPixelDouble(0, 0, 1);

    attribute.SetPlane(CreatePlane(DT_FLOAT, 4, 4));
    EXPECT_EQ(attribute.GetPlane()->GetDataType(), DT_FLOAT);
    attribute.SetPlane(nullptr);
    EXPECT_EQ(attribute.GetPlane(), nullptr);
}

TEST(Attribute, EqualityOfEachKind)
{
    C_Attribute<int> a("X");
    C_Attribute<int> b("X");
    b.SetValue(5);
    // Values do not count: b was set to 5 and a was left alone, yet they are equal until the name
    // differs.
    EXPECT_TRUE(a == b);
    b.SetAttributeName("Y");
    EXPECT_TRUE(a != b);

    C_AttributeScale s1("S", Hn::LinearScale(2, 1, QStringLiteral("mm"), QString()));
    C_AttributeScale s2("S");
    // Unlike plain values, the scale itself is compared.
    EXPECT_FALSE(s1 == s2);
    s2 = s1;
    EXPECT_TRUE(s1 == s2);

    C_AttributeVolume v1("V", DT_BYTE, 2, 2, 2, 1);
    C_AttributeVolume v2(v1);
    EXPECT_TRUE(v1 == v2);
    v2.SetScaleZ(Hn::LinearScale(3, 0, QString(), QString()));
    EXPECT_FALSE(v1 == v2);
    // Both volumes stack to 4 rows (2 x 2 x 1 and 2 x 1 x 2), so the planes match in size and the
    // split into slices and frames has to make the difference.
    C_AttributeVolume v3("V", DT_BYTE, 2, 2, 1, 2);
    EXPECT_FALSE(v1 == v3);
}

TEST(CompareAttributeMaps, KeysAndNamesNotValues)
{
    C_Attribute<double> a1("A"), b1("B"), a2("A"), b2("B");
    a1.SetValue(1);
    a2.SetValue(2);
    C_AttributeScale bScale("B");
    std::map<std::string, I_AttributeBase*> first{{"A", &a1}, {"B", &b1}};
    // Under "B" one map holds a double and the other a scale, and the maps still match, so the
    // attribute's kind is not compared either.
    std::map<std::string, I_AttributeBase*> second{{"A", &a2}, {"B", &bScale}};
    EXPECT_TRUE(CompareAttributeMaps(first, second));
    std::map<std::string, I_AttributeBase*> one{{"A", &a1}};
    EXPECT_FALSE(CompareAttributeMaps(first, one));
    std::map<std::string, I_AttributeBase*> otherKey{{"A", &a2}, {"C", &b2}};
    EXPECT_FALSE(CompareAttributeMaps(first, otherKey));
    // The keys agree here, but the attribute stored under "B" is named "A", which is enough to
    // make the maps differ.
    std::map<std::string, I_AttributeBase*> otherName{{"A", &a2}, {"B", &a1}};
    EXPECT_FALSE(CompareAttributeMaps(first, otherName));
}
} // namespace
