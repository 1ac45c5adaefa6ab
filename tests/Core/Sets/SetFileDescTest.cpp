/*
 * Checks the two small value types that identify a set file and a position within a set. The
 * descriptor tests cover validity and exact comparison, the index tests cover writing to and
 * reading from a settings document, and the last test covers use of both through Qt's meta-type
 * system. Each test builds its own values, so they can run in any order.
 */
#include "Core/Sets/SetFileDesc.h"
#include "Core/Sets/SetIndex.h"

#include "Core/Common/SettingsDocument.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

using SetApi::SetFileDesc;
using SetApi::SetIndex;

TEST(SetFileDesc, ValidityAndEquality)
{
    EXPECT_FALSE(SetFileDesc().IsValid());
    // An index alone doesn't make a descriptor valid: the path decides, and index 0 is accepted
    // with one.
    EXPECT_FALSE(SetFileDesc(QString(), 7).IsValid());
    EXPECT_TRUE(SetFileDesc(QStringLiteral("/data/S"), 0).IsValid());

    const SetFileDesc a(QStringLiteral("/data/Run1"), 3);
    EXPECT_EQ(a, SetFileDesc(QStringLiteral("/data/Run1"), 3));
    EXPECT_NE(a, SetFileDesc(QStringLiteral("/data/run1"), 3));
    EXPECT_NE(a, SetFileDesc(QStringLiteral("/data/Run1"), 4));
    // The path is kept as given.
    EXPECT_EQ(SetFileDesc(QStringLiteral("/data//Run1/"), 1).path, QStringLiteral("/data//Run1/"));
}

TEST(SetIndex, SettingsRoundTripKeepsSixtyFourBitValues)
{
    Storage::SettingsStringBasedDocument doc;
    // Both values exceed 32 bits: cut to 32 bits, 4294967297 (2^32 + 1) would come back as 1.
    SetIndex(5000000000ul, 4294967297ul).SerializeTo(doc);
    const QString text = doc.ToString();
    const qsizetype first = text.indexOf(QStringLiteral("<SetIndex class=\"uint64\" value=\"5000000000\""));
    const qsizetype second = text.indexOf(QStringLiteral("<SubSetIndex class=\"uint64\" value=\"4294967297\""));
    EXPECT_GE(first, 0) << text.toStdString();
    // indexOf gives -1 for a missing text, so with first at 0 or more this also proves that the
    // second element was found.
    EXPECT_GT(second, first) << text.toStdString();

    SetIndex back(1, 1);
    back.DeserializeFrom(doc);
    EXPECT_EQ(back, SetIndex(5000000000ul, 4294967297ul));
}

TEST(SetIndex, MissingKeysReadAsZero)
{
    const Storage::SettingsStringBasedDocument empty(QStringLiteral("<root/>"));
    // Starts from nonzero values, so the zeros must come from the read.
    SetIndex index(8, 9);
    index.DeserializeFrom(empty);
    EXPECT_EQ(index, SetIndex(0, 0));

    const Storage::SettingsStringBasedDocument onlySubSet(
        QStringLiteral("<root><SubSetIndex class=\"uint64\" value=\"12\"/></root>"));
    // Set again because the read above left 0, which would hide a first value that was not reset.
    index = SetIndex(8, 9);
    index.DeserializeFrom(onlySubSet);
    EXPECT_EQ(index, SetIndex(0, 12));
}

TEST(SetIndex, BothTypesAreQtMetaTypesFromLoadOn)
{
    // fromName finds a type only once it is registered, so this lookup comes before fromValue,
    // which could register it by itself.
    EXPECT_TRUE(QMetaType::fromName("SetApi::SetFileDesc").isValid());
    EXPECT_TRUE(QMetaType::fromName("SetApi::SetIndex").isValid());
    // Equality reaches QVariant through the registered operators.
    EXPECT_EQ(QVariant::fromValue(SetIndex(1, 2)), QVariant::fromValue(SetIndex(1, 2)));
    EXPECT_NE(QVariant::fromValue(SetFileDesc(QStringLiteral("/a"), 1)),
              QVariant::fromValue(SetFileDesc(QStringLiteral("/a"), 2)));
}
