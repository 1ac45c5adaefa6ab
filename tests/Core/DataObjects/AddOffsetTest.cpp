/*
 * Checks the processing step that adds a fixed offset to 16-bit pixels: its arithmetic, its
 * constants, the attribute it updates, and the side file that keeps the offset between runs. The
 * side file is named by a prefix plus "-offset.xml"; store refuses to overwrite it, and load
 * checks the class name and the offset but accepts other versions. Failures are tested for what
 * they leave behind: an existing file, the offset of the step and the folder must all stay as they
 * were.
 */
#include "Core/DataObjects/AddOffset.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include "FrameSideFileTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <climits>

using namespace DataObjects;
using namespace FrameSteps;

TEST(AddOffset, PixelsAreLimitedToSixteenBits)
{
    // Results are limited to 0..65535 instead of wrapping: 65500 + 100 = 65600 becomes 65535, and
    // 50 - 100 becomes 0. The case 65535 - 65534 = 1 shows that a large negative offset does not
    // simply clear the frame.
    const struct
    {
        int offset;
        std::vector<std::uint16_t> in;
        std::vector<std::uint16_t> out;
    } cases[] = {
        {100, {0, 65500, 65535}, {100, 65535, 65535}},
        {-100, {0, 50, 1000}, {0, 0, 900}},
        {0, {0, 1, 65535}, {0, 1, 65535}},
        {65535, {0, 1}, {65535, 65535}},
        {-65535, {65535, 0}, {0, 0}},
        {-65534, {65535}, {1}},
        {65536, {0}, {65535}},
        {-65536, {65535}, {0}},
        // Offsets near the int limits: the sum must not wrap.
        {INT_MAX, {0, 1, 65535}, {65535, 65535, 65535}},
        {INT_MAX - 100, {200, 65535}, {65535, 65535}},
        {INT_MIN, {0, 65535}, {0, 0}},
        {INT_MIN + 1, {65535}, {0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // One row with as many columns as there are input values.
        FrameData frame = frameOf(int(c.in.size()), 1, c.in);
        // Taken before the frame is moved away, to prove below that the result uses the same
        // memory and no copy was made.
        const std::uint16_t* const storage = frame.data();
        const AddOffset step(c.offset);
        const FrameData result = step.transformed(std::move(frame));
        EXPECT_EQ(pixelsOf(result), c.out);
        EXPECT_EQ(result.data(), storage) << "in place";
        // The overload for a size tells that the step does not change the dimensions of a frame.
        EXPECT_EQ(step.transformed(QSize(7, 3)), QSize(7, 3));
    }
    // A frame without pixels is accepted and comes back empty.
    EXPECT_TRUE(AddOffset(5).transformed(FrameData(QSize(0, 0))).empty());
}

TEST(AddOffset, ConstantsAndUpdate)
{
    const AddOffset step(0);
    EXPECT_EQ(step.id(), "add-offset");
    EXPECT_EQ(step.label(), "Add fixed pixel offset");
    EXPECT_EQ(step.category(), FrameTransformer::Offset);
    EXPECT_EQ(step.minimalZentuVersion(), QVersionNumber(10, 2, 0));

    AttributesContainer attributes;
    // The step does not create the attribute itself; it has to exist before update is called.
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { step.update(attributes); }), "Attribute FrameProcessing does not exist");
    attributes.setValue("FrameProcessing", QStringLiteral("0"));
    step.update(attributes);
    EXPECT_EQ(textOf(attributes, "FrameProcessing"), "128") << "also for offset 0";

    const auto clone = AddOffset(-42).clone();
    // The cast to a reference throws std::bad_cast if the clone has another type, so the test
    // cannot pass with a wrong object.
    EXPECT_EQ(dynamic_cast<const AddOffset&>(*clone).offset(), -42);
}

TEST(AddOffset, StoreAndLoadTheSideFile)
{
    const QString folder = TestSupport::makeTempFolder();
    // Includes both limits of int, so the file must hold the full range even though smaller
    // offsets already saturate the pixels.
    for (const int offset : {0, -100, 12345, INT_MIN, INT_MAX})
    {
        // Each offset needs its own prefix because store does not overwrite an existing file.
        const QString prefix = folder + QStringLiteral("/run%1").arg(offset);
        AddOffset(offset).store(prefix);
        const QString path = prefix + "-offset.xml";
        ASSERT_TRUE(QFileInfo::exists(path));

        // The file is opened independently of AddOffset::load, which checks the layout on disk and
        // not just that store and load agree with each other.
        const Storage::SettingsDocument document(path, Storage::LoadOnly);
        EXPECT_EQ(document.GetClass(), "AddOffset");
        EXPECT_EQ(document.GetVersion(), 1u);
        ASSERT_TRUE(document.Contains("offset"));
        EXPECT_EQ(document.GetChild("offset", false, 0)->GetClass(), "int32");
        EXPECT_EQ(document.Get<int>("offset", 0), offset);

        // 7 is none of the stored offsets, so a load that does nothing would be noticed.
        AddOffset loaded(7);
        loaded.load(prefix);
        EXPECT_EQ(loaded.offset(), offset);
    }
}

TEST(AddOffset, SideFileFailures)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString prefix = folder + "/taken";
    QFile existing(prefix + "-offset.xml");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    // Closing writes the content out before store looks at the file, and lets the same object be
    // opened for reading later.
    existing.close();
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { AddOffset(3).store(prefix); }),
              "File for offset adjustment already exists: " + prefix + "-offset.xml");
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep me");

    // Writes a side file with a chosen class name, with or without an offset, and returns the
    // prefix that load expects, without "-offset.xml". Version 7 differs from the version 1 that
    // store writes.
    const auto writeDocument = [&](const QString& name, const QString& className, bool withOffset) {
        Storage::SettingsDocument document(folder + "/" + name + "-offset.xml", Storage::NoSync);
        document.SetClass(className);
        document.SetVersion(7);
        if (withOffset)
            document.Set("offset", 9);
        EXPECT_TRUE(document.Save());
        return folder + "/" + name;
    };
    const struct
    {
        QString prefix;
        QString message;
    } cases[] = {
        {folder + "/missing", "No file for offset adjustment found: " + folder + "/missing-offset.xml"},
        {writeDocument("binner", "Binner", true), "Offset configuration file has wrong class name."},
        {writeDocument("empty", "AddOffset", false), "No offset value found in configuration file."},
    };
    for (const auto& c : cases)
    {
        // A new step for each case, with an offset that differs from the 9 in the files, so a
        // value taken over before the failure would show.
        AddOffset step(-5);
        EXPECT_EQ(messageOf<RTE::LogicError>([&] { step.load(c.prefix); }), c.message);
        EXPECT_EQ(step.offset(), -5) << "a failed load keeps the offset";
    }
    // Another version is read all the same.
    AddOffset other(0);
    other.load(writeDocument("version7", "AddOffset", true));
    EXPECT_EQ(other.offset(), 9);
}

TEST(AddOffset, FailedStoreIsReportedAndLeavesNoFile)
{
    // The prefix lies below a regular file, so no file can be created there and the store has to
    // fail.
    const QString prefix = prefixBelowAFile();
    ASSERT_FALSE(prefix.isEmpty());
    EXPECT_THROW(AddOffset(3).store(prefix), RTE::FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(prefix + "-offset.xml"));
    // Two levels up from the prefix: the first is the file that stands in the place of a folder,
    // the second is the folder containing it.
    const QString folder = QFileInfo(QFileInfo(prefix).path()).path();
    // Listing everything also reveals temporary files that a failed store might leave under
    // another name.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"not-a-folder"});
}
