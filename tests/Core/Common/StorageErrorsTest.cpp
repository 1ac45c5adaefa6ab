/*
 * Checks the exception classes for stored settings: the message each one builds, the fields it
 * carries and its place below RTE::Exception. Messages are composed in the constructor from the
 * text and the setting name, and stay as they were when a field is changed later. Handlers can
 * therefore catch a base class and still read the full message.
 */
#include "Core/Common/StorageErrors.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One row of the message table; the label names the failing row in the test output.
struct MessageCase
{
    const char* label;
    // Returning RTE::Exception by value slices the derived object, so the comparison also proves
    // that the message is held in the base part.
    std::function<RTE::Exception()> make;
    QString expected;
};

TEST(StorageErrors, Messages)
{
    // Percent markers in the text or the name must come out unchanged: "n%1" is not taken as a
    // placeholder. Errors that get no setting name still print the suffix with an empty name,
    // while scope and file errors have no such suffix.
    const MessageCase cases[] = {
        {"storage", [] { return Storage::StorageError("Plain text"); }, "Plain text"},
        {"settings", [] { return Storage::SettingsError("Something failed.", "Gain"); },
         "Something failed. (Setting name: 'Gain')"},
        {"settings-markers", [] { return Storage::SettingsError("keeps %2 and %1", "n%1"); },
         "keeps %2 and %1 (Setting name: 'n%1')"},
        {"name", [] { return Storage::InvalidSettingsName("9lives"); },
         "Invalid settings name error. (Setting name: '9lives')"},
        {"missing", [] { return Storage::NotExistingSetting("Item", true, 3); },
         "Not existing setting error. (Setting name: 'Item')"},
        {"class", [] { return Storage::SettingHasWrongClass("Gain", "double", "int32"); },
         "Setting has wrong class. (Setting name: 'Gain')"},
        {"version", [] { return Storage::InvalidVersion("point2D", 7); },
         "Invalid/unsupported version (Setting name: '')"},
        {"value", [] { return Storage::InvalidValue("point2D", "X"); },
         "Found invalid/unsupported value in point2D.X (Setting name: '')"},
        {"context", [] { return Storage::InvalidScopeOrContext("Unknown Scope."); }, "Unknown Scope."},
        {"file", [] { return Storage::StorageFileError("Cannot write", "a.xml"); }, "Cannot write (File: a.xml)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.make().message(), c.expected) << c.label;
}

TEST(StorageErrors, FieldsChangeWithoutTouchingTheMessage)
{
    Storage::NotExistingSetting missing("Item", true, 3);
    EXPECT_EQ(missing.GetName(), "Item");
    EXPECT_TRUE(missing.IsCollection());
    EXPECT_EQ(missing.GetCollectionIndex(), 3u);
    // Renaming changes what GetName() returns, but the message keeps 'Item' because it was built
    // at construction.
    missing.SetName("Other");
    EXPECT_EQ(missing.GetName(), "Other");
    EXPECT_EQ(missing.message(), "Not existing setting error. (Setting name: 'Item')");

    Storage::SettingHasWrongClass wrong("Gain", "double", "int32");
    EXPECT_EQ(wrong.GetExpectedClass(), "double");
    EXPECT_EQ(wrong.GetActualClass(), "int32");
    wrong.SetActualClass("bool");
    wrong.SetExpectedClass("float");
    EXPECT_EQ(wrong.GetActualClass(), "bool");
    EXPECT_EQ(wrong.GetExpectedClass(), "float");
    EXPECT_EQ(wrong.message(), "Setting has wrong class. (Setting name: 'Gain')");

    const Storage::InvalidVersion version("point2D", 7);
    EXPECT_EQ(version.className(), "point2D");
    EXPECT_EQ(version.version(), 7u);
    const Storage::InvalidValue value("point2D", "X");
    EXPECT_EQ(value.className(), "point2D");
    EXPECT_EQ(value.key(), "X");
    EXPECT_EQ(Storage::StorageFileError("Cannot write", "a.xml").GetFileName(), "a.xml");
}

TEST(StorageErrors, CaughtThroughTheRootKeepsLocationAndKind)
{
    try
    {
        // Throwing through the macro is what records the source file and line checked below.
        RTE_THROW(Storage::NotExistingSetting, QStringLiteral("Item"), false, 0u);
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), "Not existing setting error. (Setting name: 'Item')");
        EXPECT_TRUE(e.sourceFile().endsWith("StorageErrorsTest.cpp")) << e.sourceFile().toStdString();
        EXPECT_GT(e.sourceLine(), 0u);
        // Catching by reference keeps the dynamic type, so both intermediate bases can still be
        // found by a cast.
        EXPECT_NE(dynamic_cast<const Storage::SettingsError*>(&e), nullptr);
        EXPECT_NE(dynamic_cast<const Storage::StorageError*>(&e), nullptr);
        // Leaves before the FAIL below, which is reached only if nothing was thrown.
        return;
    }
    FAIL() << "nothing thrown";
}
} // namespace
