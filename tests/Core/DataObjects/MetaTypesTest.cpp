/*
 * Checks that the data types are known to Qt's meta type system by name without the tests
 * registering them. Each test first looks types up by their spelled names and then compares the
 * results with the types the compiler knows. At the end it sends a shared pointer through a
 * QVariant and expects the same object back.
 */
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/XYPlotList.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <memory>

using namespace DataObjects;

TEST(MetaTypes, RegisteredWhenTheLibraryIsLoaded)
{
    // Looked up by name before this test names any of the types itself.
    const QMetaType variant = QMetaType::fromName("std::shared_ptr<DataObjects::Variant>");
    // Pointers to const and to non-const objects are different meta types, so each needs its own
    // registration.
    const QMetaType constVariant = QMetaType::fromName("std::shared_ptr<const DataObjects::Variant>");
    const QMetaType image = QMetaType::fromName("DataObjects::ImageVariant::SPtr");
    const QMetaType profiles = QMetaType::fromName("DataObjects::ProfileDataList");
    const QMetaType attributes = QMetaType::fromName("DataObjects::GlobalAndFrameAttributes");
    // An alias name must lead to the type behind it, here unsigned int.
    const QMetaType uint32 = QMetaType::fromName("uint32_t");
    const QMetaType plotList = QMetaType::fromName("std::shared_ptr<DataObjects::XYPlotList>");
    const QMetaType constBuffer = QMetaType::fromName("std::shared_ptr<const DataObjects::ImageBufferVariant>");
    const QMetaType buffer = QMetaType::fromName("std::shared_ptr<DataObjects::ImageBufferVariant>");
    const QMetaType constBufferAlias = QMetaType::fromName("DataObjects::ImageBufferVariant::ConstSPtr");
    // The comparisons stay below all the lookups, because fromType names the types and the lookups
    // are meant to succeed without that.
    EXPECT_EQ(variant, QMetaType::fromType<std::shared_ptr<Variant>>());
    EXPECT_EQ(constVariant, QMetaType::fromType<std::shared_ptr<const Variant>>());
    EXPECT_EQ(image, QMetaType::fromType<std::shared_ptr<ImageVariant>>());
    EXPECT_EQ(profiles, QMetaType::fromType<ProfileDataList>());
    EXPECT_EQ(attributes, QMetaType::fromType<GlobalAndFrameAttributes>());
    EXPECT_EQ(uint32, QMetaType::fromType<unsigned int>());
    // An unknown name gives an invalid meta type, which this tells apart from a mere mismatch.
    EXPECT_TRUE(plotList.isValid());
    EXPECT_EQ(plotList, QMetaType::fromType<std::shared_ptr<XYPlotList>>());
    EXPECT_EQ(constBuffer, QMetaType::fromType<std::shared_ptr<const ImageBufferVariant>>());
    EXPECT_EQ(buffer, QMetaType::fromType<std::shared_ptr<ImageBufferVariant>>());
    EXPECT_EQ(constBufferAlias, QMetaType::fromType<ImageBufferVariant::ConstSPtr>());
    EXPECT_TRUE(buffer.isValid());
    EXPECT_TRUE(constBufferAlias.isValid());

    // An image travels through a QVariant under its shared pointer.
    auto typed = std::make_shared<Image<int>>(2, 2, 3, true);
    // The pointer is converted to the base type before it is stored, because value() below asks
    // for exactly that type. Equal addresses then show that the image itself was not copied.
    const QVariant value = QVariant::fromValue(std::shared_ptr<ImageVariant>(typed));
    EXPECT_EQ(value.value<std::shared_ptr<ImageVariant>>().get(), typed.get());
}

TEST(MetaTypes, VectorDataRegisteredWhenTheLibraryIsLoaded)
{
    // Looked up by name before a vector buffer is built in this test.
    const QMetaType field = QMetaType::fromName("DataObjects::VectorField::SPtr");
    const QMetaType constBufferAlias = QMetaType::fromName("DataObjects::VectorBuffer::ConstSPtr");
    const QMetaType constBuffer = QMetaType::fromName("std::shared_ptr<const DataObjects::VectorBuffer>");
    EXPECT_TRUE(field.isValid());
    EXPECT_EQ(field, QMetaType::fromType<std::shared_ptr<VectorField>>());
    EXPECT_TRUE(constBuffer.isValid());
    EXPECT_EQ(constBuffer, QMetaType::fromType<VectorBuffer::ConstSPtr>());
    // The alias and the spelled-out name have to end at one meta type, so either may be used in a
    // lookup.
    EXPECT_EQ(constBufferAlias, constBuffer);

    // A vector buffer travels through a QVariant under its shared pointer.
    const auto buffer = std::make_shared<const VectorBuffer>(Math::Size3T<unsigned int>(2, 2, 1), 1, 8, 8, 1, true, 1);
    // Stored as a pointer to const, the form in which it is read back.
    const QVariant value = QVariant::fromValue(VectorBuffer::ConstSPtr(buffer));
    EXPECT_EQ(value.value<VectorBuffer::ConstSPtr>().get(), buffer.get());
}
