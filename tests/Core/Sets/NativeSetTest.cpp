// The native set object: its ".set" file, the parameters and when they are written, the
// type identifier and title it answers, and creation over an existing folder.

#include "SetFileTestSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::readBytes;
using SetTest::writeBytes;

namespace
{
// Joins the name to a folder from makeTempFolder and creates nothing itself. A test that needs the
// set folder, or something standing where the ".set" file goes, has to make it first.
QString newSetPath(const QString& name = QStringLiteral("Cam1"))
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + name;
}

//! The ".set" text the writer gives for the eleven parameters with these values.
QByteArray setFileText(const QString& setFile, int type, const QString& time, const QString& title,
                       const QByteArray& extraLines = {})
{
    // The tests compare this text byte for byte, so the order of the parameters, the blank line
    // and the path in the first line all count. Pass the path exactly as GetFullName gives it. The
    // title goes in unescaped, which suits plain titles such as Cam1. Lines in extraLines follow
    // the eleven parameters, where AddParameter puts new ones.
    return "// set file <" + setFile.toUtf8() +
           "> created by Zentu\n"
           "\n"
           "#GROUP Sets\n"
           "SetType = " +
           QByteArray::number(type) +
           ";\n"
           "SetGroups = \"\";\n"
           "SetTime = \"" +
           time.toUtf8() +
           "\";\n"
           "SetComments = \"\";\n"
           "SetStart = 1;\n"
           "SetInc = 1;\n"
           "SetEnd = 0;\n"
           "SetSourceSet = \"\";\n"
           "SetTitle = \"" +
           title.toUtf8() +
           "\";\n"
           "SetViewCallback = \"\";\n"
           "SetLoadCallback = \"\";\n" +
           extraLines;
}

// Uses EXPECT rather than ASSERT because the ASSERT macros return without a value and need a void
// function. A missing parameter is therefore reported by name and the test goes on.
QString parameterText(const C_Set& set, const std::string& name)
{
    QString value;
    EXPECT_TRUE(set.GetParameter(name, value)) << name;
    return value;
}

int parameterInt(const C_Set& set, const std::string& name)
{
    // No test here expects -1, so a value that was not filled in also fails the caller's
    // comparison.
    int value = -1;
    EXPECT_TRUE(set.GetParameter(name, value)) << name;
    return value;
}

TEST(NativeSet, CreationWritesTheElevenParametersOnce)
{
    // "SetTime" holds whole seconds, so a set created at 12:00:00.7 stores 12:00:00, which is
    // earlier than the clock read just before. Going back one second makes the lower bound
    // 11:59:59.7 and the comparison holds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString path = newSetPath();
    // The path is given with ".set" here and without it in other tests. Both name the same set:
    // GetPath answers without the ending and GetFullName with it.
    const C_Set set(path + QStringLiteral(".set"), QStringLiteral("Cam1"), I_Set::SET_TYPE_IMAGE);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetPath(), path);
    EXPECT_EQ(set.GetFullName(), path + QStringLiteral(".set"));
    EXPECT_TRUE(QFileInfo(path).isDir());

    // "SetTime" is ISO 8601 with the offset from UTC, and the time of the creation.
    const QString time = parameterText(set, "SetTime");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
                    .match(time)
                    .hasMatch())
        << time.toStdString();
    // Qt::ISODate reads the offset too, and QDateTime compares instants, so the two checks below
    // hold in whatever time zone the test runs.
    const QDateTime stored = QDateTime::fromString(time, Qt::ISODate);
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, QDateTime::currentDateTime().addSecs(1));

    // The time cannot be known in advance, so it is taken from the set and put into the expected
    // text. The type 256 is 0x100, the number written for SET_TYPE_IMAGE.
    EXPECT_EQ(readBytes(set.GetFullName()).toStdString(),
              setFileText(set.GetFullName(), 256, time, QStringLiteral("Cam1")).toStdString());

    // What was written reads back as the same set.
    const C_Set reopened(path);
    EXPECT_EQ(reopened.GetSetType(), I_Set::SET_TYPE_IMAGE);
    EXPECT_EQ(reopened.GetTitle(), QStringLiteral("Cam1"));
    EXPECT_EQ(parameterText(reopened, "SetTime"), time);
    EXPECT_EQ(reopened.GetTypeIdentifier(), SetApi::SET_TYPE_ID_IMAGE);
}

TEST(NativeSet, CreationOverAFolderRemovesItsBufferFilesOnly)
{
    const QString path = newSetPath();
    // Creates the set folder along with "sub", so the constructor below meets a folder that
    // already exists.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/sub")));
    for (const char* name : {"B00001.im7", "B00002_Left.vc7", "AnalogData.im7", "README", "old.set"})
        ASSERT_TRUE(writeBytes(path + QLatin1Char('/') + QLatin1String(name), "x"));

    // Creating a set empties the folder of old buffers: the two numbered files and
    // "AnalogData.im7" go. Files of other names and the subfolder stay, even a ".set" file that
    // lies inside the folder.
    const C_Set set(path, QStringLiteral("New"), I_Set::SET_TYPE_VECTOR);
    EXPECT_EQ(set.getSize(), 0u);
    // AllEntries lists folders as well, so a removed "sub" would be noticed. Sorting by name puts
    // the capital R of README before the lower-case names. The set's own ".set" file lies beside
    // the folder and so is not in this list.
    QStringList left = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("README"), QStringLiteral("old.set"), QStringLiteral("sub")}));
    EXPECT_EQ(C_Set(path).GetTypeIdentifier(), SetApi::SET_TYPE_ID_VECTOR);
}

TEST(NativeSet, OpeningWithoutSetFileGivesTheDefaults)
{
    const QString path = newSetPath(QStringLiteral("Run5"));
    // The constructor with a path alone opens and does not create. It accepts a path where neither
    // folder nor ".set" file exists, and the set still counts as open.
    const C_Set set(path);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetSetType(), 0u);
    EXPECT_EQ(set.GetTypeIdentifier(), SetApi::SET_TYPE_ID_IMAGE);
    // readTypeIdentifier gives the stored "SetIdentifier" text, which is missing here, while
    // GetTypeIdentifier works out an answer and falls back to the image type.
    EXPECT_EQ(set.readTypeIdentifier(), QString());
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Run5"));
    EXPECT_EQ(parameterInt(set, "SetStart"), 1);
    EXPECT_TRUE(set.supportsRemoveItem());
    // Nothing is written by opening.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".set")));
    EXPECT_FALSE(QFile::exists(path));
}

// One ".set" file to be written and the answer GetTypeIdentifier must give for it.
struct TypeIdentifierCase
{
    // Written to the file as a decimal number, so 0x1100 becomes 4352. The largest case,
    // 0x8000000, still fits in an int.
    int type;
    QString identifier; // empty: no "SetIdentifier" line
    QString expected;
};

// The answer comes from the type number and the stored name together. Recording, folder and
// calibration types win over a name: 0x4000 stays a folder even when the name says trash can. For
// 0x100, 0x8000 and 0 a known name decides, and without one the answer is an image set. 0x8000000
// has an answer of its own, but "ParticleField" overrides it. In 0x22000 the properties bit 0x2000
// goes before the calibration bit 0x20000. Names are matched with their case, so "particlefield"
// is unknown.
TEST(NativeSet, TypeIdentifierRules)
{
    // clang-format off
    const TypeIdentifierCase cases[] = {
        {0x1100,    {},                                  SetApi::SET_TYPE_ID_RECORDING},
        {0x1000,    QStringLiteral("ParticleField"),     SetApi::SET_TYPE_ID_RECORDING},
        {0x300,     {},                                  SetApi::SET_TYPE_ID_VECTOR},
        {0x200,     {},                                  SetApi::SET_TYPE_ID_VECTOR},
        {0x400,     {},                                  SetApi::SET_TYPE_ID_PLOT},
        {0x400,     QStringLiteral("SET_TYPE_ID_XY_PLOT"), SetApi::SET_TYPE_ID_PLOT},
        {0x100,     QStringLiteral("SET_TYPE_ID_XY_PLOT"), SetApi::SET_TYPE_ID_XY_PLOT},
        {0x4000,    {},                                  SetApi::SET_TYPE_ID_FOLDER},
        {0x4000,    QStringLiteral("SET_TYPE_ID_TRASHCAN"), SetApi::SET_TYPE_ID_FOLDER},
        {0x8000,    QStringLiteral("SET_TYPE_ID_TRASHCAN"), SetApi::SET_TYPE_ID_TRASHCAN},
        {0x8000,    {},                                  SetApi::SET_TYPE_ID_IMAGE},
        {0x2000,    {},                                  SetApi::SET_TYPE_ID_PROPERTIES},
        {0x22000,   {},                                  SetApi::SET_TYPE_ID_PROPERTIES},
        {0x20000,   {},                                  SetApi::SET_TYPE_ID_CALIBRATION},
        {0x20000,   QStringLiteral("ParticleField"),     SetApi::SET_TYPE_ID_CALIBRATION},
        {0,         QStringLiteral("ParticleField"),     SetApi::SET_TYPE_ID_PARTICLE_FIELD},
        {0,         QStringLiteral("particlefield"),     SetApi::SET_TYPE_ID_IMAGE},
        {0x8000000, {},                                  SetApi::SET_TYPE_ID_VAPOREQ},
        {0x8000000, QStringLiteral("ParticleField"),     SetApi::SET_TYPE_ID_PARTICLE_FIELD},
        {0,         QStringLiteral("Anything"),          SetApi::SET_TYPE_ID_IMAGE},
        {0,         {},                                  SetApi::SET_TYPE_ID_IMAGE},
        {0x100,     {},                                  SetApi::SET_TYPE_ID_IMAGE},
    };
    // clang-format on
    const QString folder = TestSupport::makeTempFolder();
    // Numbers the sets S1, S2 and so on, so that each case has a file of its own and none reads
    // the file of another.
    int n = 0;
    for (const TypeIdentifierCase& c : cases)
    {
        const QString path = folder + QStringLiteral("/S%1").arg(++n);
        // Just the group line and the type are written, so each case also shows that a file
        // without the other parameters, or the comment line at its top, can be read.
        QByteArray text = "#GROUP Sets\nSetType = " + QByteArray::number(c.type) + ";\n";
        if (!c.identifier.isEmpty())
            text += "SetIdentifier = \"" + c.identifier.toUtf8() + "\";\n";
        ASSERT_TRUE(writeBytes(path + QStringLiteral(".set"), text));
        const C_Set set(path);
        EXPECT_EQ(set.GetSetType(), static_cast<std::uint32_t>(c.type));
        // The stored name comes back unchanged even where the type overrules it in the next check.
        EXPECT_EQ(set.readTypeIdentifier(), c.identifier);
        EXPECT_EQ(set.GetTypeIdentifier(), c.expected)
            << "type " << c.type << ", identifier " << c.identifier.toStdString();
    }
}

TEST(NativeSet, WriteOnSet)
{
    const QString path = newSetPath();
    C_Set set(path, QStringLiteral("Cam1"), I_Set::SET_TYPE_IMAGE);
    const QString setFile = set.GetFullName();
    // Later writes must keep this creation time. It goes into each expected text below, so a
    // setter that renewed it would fail the comparison.
    const QString time = parameterText(set, "SetTime");

    // Each change is written at once: the file, emptied in place, is written whole again (a
    // file removed would be the set removed, which the object no longer writes into).
    const auto emptied = [](const QString& file) {
        // The local QFile closes when the lambda returns, so the file exists with no bytes in it
        // before the setter under test runs. Whatever is found in it afterwards was written by
        // that setter.
        QFile emptying(file);
        return emptying.open(QIODevice::WriteOnly | QIODevice::Truncate);
    };
    ASSERT_TRUE(emptied(setFile));
    // The arguments count from 0 and the parameters from 1: first 0 is stored as SetStart 1, last
    // 9 as SetEnd 10, and the step 2 is stored as it is.
    set.SetSourceMapping(0, 2, 9);
    // The three mapping lines are the sole difference from the text at creation, so this also
    // checks that the other parameters come through the rewrite unchanged.
    EXPECT_EQ(readBytes(setFile).toStdString(),
              setFileText(setFile, 256, time, QStringLiteral("Cam1"))
                  .replace("SetStart = 1;\nSetInc = 1;\nSetEnd = 0;", "SetStart = 1;\nSetInc = 2;\nSetEnd = 10;")
                  .toStdString());
    EXPECT_EQ(set.GetSourceIndex(3), 6u); // 1 + 3 * 2 - 1

    // Setting a value it already has writes too.
    ASSERT_TRUE(emptied(setFile));
    set.SetTitle(QStringLiteral("Cam1"));
    EXPECT_FALSE(readBytes(setFile).isEmpty());

    // A name the store does not hold, or another kind, changes and writes nothing.
    ASSERT_TRUE(emptied(setFile));
    // "SetIdentifier" is not one of the eleven parameters, and SetParameter does not add a name.
    // The next two calls use names that exist with a value of the other kind: a number for a text,
    // and the text "5" for a number, which is not converted.
    EXPECT_FALSE(set.SetParameter("SetIdentifier", QStringLiteral("X")));
    EXPECT_FALSE(set.SetParameter("SetTitle", 5));
    EXPECT_FALSE(set.SetParameter("SetType", QStringLiteral("5")));
    EXPECT_TRUE(readBytes(setFile).isEmpty());
    EXPECT_EQ(set.readTypeIdentifier(), QString());

    // AddParameter adds at the end and writes.
    set.AddParameter("SetIdentifier", QStringLiteral("SET_TYPE_ID_XY_PLOT"));
    // The mapping set earlier is still in force. SetStart is 1 in both texts, so the replacement
    // begins at SetInc.
    EXPECT_EQ(readBytes(setFile).toStdString(),
              setFileText(setFile, 256, time, QStringLiteral("Cam1"), "SetIdentifier = \"SET_TYPE_ID_XY_PLOT\";\n")
                  .replace("SetInc = 1;\nSetEnd = 0;", "SetInc = 2;\nSetEnd = 10;")
                  .toStdString());
    // The same name was refused above. It is accepted now because AddParameter has put it into the
    // store.
    EXPECT_TRUE(set.SetParameter("SetIdentifier", QStringLiteral("Other")));
    EXPECT_TRUE(readBytes(setFile).endsWith("SetIdentifier = \"Other\";\n"));

    // The other setters, as a reader sees the file.
    set.SetGroups("g\xe4");
    set.SetComment("line1\nline2");
    set.SetSourceName(QStringLiteral("/data/source"));
    set.SetType(I_Set::SET_TYPE_RECORDING);
    // The time is normalised to UTC: 09:30 at offset +01:00 reads back as 08:30:00Z below.
    set.SetTime("2026-12-14T09:30:00+01:00");
    EXPECT_TRUE(set.SetParameter("SetEnd", 4));
    // The first set is still open here, so these values must have reached the file through the
    // setters and not through closing.
    const C_Set reread(path);
    EXPECT_EQ(parameterText(reread, "SetGroups"), QStringLiteral("g\u00e4"));
    EXPECT_EQ(parameterText(reread, "SetComments"), QStringLiteral("line1\nline2"));
    EXPECT_EQ(parameterText(reread, "SetSourceSet"), QStringLiteral("/data/source"));
    EXPECT_EQ(reread.GetSetType(), I_Set::SET_TYPE_RECORDING);
    // The recording type decides the answer although the file still holds the name "Other", which
    // is checked at the end.
    EXPECT_EQ(reread.GetTypeIdentifier(), SetApi::SET_TYPE_ID_RECORDING);
    EXPECT_EQ(parameterText(reread, "SetTime"), QStringLiteral("2026-12-14T08:30:00Z"));
    EXPECT_EQ(parameterInt(reread, "SetEnd"), 4);
    EXPECT_EQ(parameterText(reread, "SetIdentifier"), QStringLiteral("Other"));
}

TEST(NativeSet, TitleFallsBackToTheFolderNameAndIsCached)
{
    const QString path = newSetPath(QStringLiteral("Run5"));
    // An empty title counts as no title, and the folder name takes its place. The set folder
    // itself is not created in this test.
    ASSERT_TRUE(writeBytes(path + QStringLiteral(".set"), "#GROUP Sets\nSetTitle = \"\";\n"));
    // A temporary set is used because an object keeps the title it first gave. The file rewritten
    // below has to be read by a new object.
    EXPECT_EQ(C_Set(path).GetTitle(), QStringLiteral("Run5"));

    ASSERT_TRUE(writeBytes(path + QStringLiteral(".set"), "#GROUP Sets\nSetTitle = \"Left camera\";\n"));
    C_Set set(path);
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Left camera"));
    // The parameter changes; the title asked for before stays.
    EXPECT_TRUE(set.SetParameter("SetTitle", QStringLiteral("Other")));
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Left camera"));
    // Unlike SetParameter, SetTitle replaces the kept title as well as the parameter, so the
    // object and the file agree again.
    set.SetTitle(QStringLiteral("Right camera"));
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Right camera"));
    EXPECT_EQ(C_Set(path).GetTitle(), QStringLiteral("Right camera"));
}

TEST(NativeSet, StorageSettingsAreKept)
{
    // Opening writes no ".set" file, so if one of the four settings below wrote, the file would
    // appear and the last check would fail.
    C_Set set(newSetPath());
    EXPECT_TRUE(set.SetPackTypeWord(BufferApi::BufferPackType_t(2)));
    EXPECT_TRUE(set.SetPackTypeFloat(BufferApi::BufferPackType_t(0)));
    EXPECT_TRUE(set.EnablePlaneWiseIM7StorageForWord());
    EXPECT_TRUE(set.EnablePlaneWiseIM7StorageForFloat());
    // Nothing of it is a parameter of the ".set" file.
    EXPECT_FALSE(QFile::exists(set.GetFullName()));
}

TEST(NativeSet, FailedWriteStaysPending)
{
    const QString path = newSetPath();
    // A folder where the ".set" file should be makes every write fail.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
    C_Set set(path);
    // The write behind this call fails without an exception. The new title stays in the object and
    // waits for a later write.
    set.SetTitle(QStringLiteral("Kept"));
    // Asked twice, because a failed attempt must not clear the pending state. Otherwise the second
    // call would answer true with nothing on disk.
    EXPECT_FALSE(set.WriteSetFile());
    EXPECT_FALSE(set.WriteSetFile());

    // Clears the way for the file. QDir::rmdir removes empty folders only, so it would also fail
    // if something had been put inside.
    ASSERT_TRUE(QDir().rmdir(path + QStringLiteral(".set")));
    EXPECT_TRUE(set.WriteSetFile());
    EXPECT_EQ(C_Set(path).GetTitle(), QStringLiteral("Kept"));
    // Nothing pending any more.
    ASSERT_TRUE(QFile::remove(path + QStringLiteral(".set")));
    // With nothing pending the call answers true and does not write, so true does not mean that
    // the file exists.
    EXPECT_TRUE(set.WriteSetFile());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".set")));
}

TEST(NativeSet, ChangesPendingAfterAFailedWriteAreWrittenOnClose)
{
    const QString path = newSetPath();
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
    {
        // The inner block sets the lifetime of the set: the file is read after the destructor has
        // run.
        C_Set set(path);
        set.SetTitle(QStringLiteral("First"));
        // The obstacle goes after the first change has failed to be written and before the second
        // is made. Both must be in the file in the end, so the earlier change may not be lost.
        ASSERT_TRUE(QDir().rmdir(path + QStringLiteral(".set")));
        set.SetComment("second");
    } // the destructor closes the set
    const C_Set reread(path);
    EXPECT_EQ(reread.GetTitle(), QStringLiteral("First"));
    EXPECT_EQ(parameterText(reread, "SetComments"), QStringLiteral("second"));
}

TEST(NativeSet, CreationFailsWhenTheSetFileCannotBeWritten)
{
    const QString path = newSetPath();
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
    // Creation reports a file that cannot be written by throwing, whereas the setters of a set
    // that is already open keep the change pending.
    const auto message = TestSupport::thrownMessage<RTE::FileIOError>(
        [&] { C_Set set(path, QStringLiteral("Cam1"), I_Set::SET_TYPE_IMAGE); });
    ASSERT_TRUE(message.has_value());
    // The message names the file with its ".set" ending although the constructor was given the
    // path without it.
    EXPECT_EQ(*message, QStringLiteral("Could not write the set file '%1.set'").arg(path));
    // The folder in the way is left as it was and is not removed to make room.
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".set")).isDir());
}

TEST(NativeSet, CloseOfAnUntouchedEmptySetKeepsItsType)
{
    const QString path = newSetPath();
    {
        C_Set set(path, QStringLiteral("Cam1"), I_Set::SET_TYPE_IMAGE);
        // Closing can be repeated: twice here and once more in the destructor. IsOpen stays true
        // after it, so it cannot tell whether Close was called.
        set.Close();
        set.Close();
        EXPECT_TRUE(set.IsOpen());
    }
    // Closing a set without buffers must not reset the type that creation stored.
    EXPECT_EQ(C_Set(path).GetSetType(), I_Set::SET_TYPE_IMAGE);
}

TEST(NativeSet, FactoryCreatesEachNativeType)
{
    // What the factory is asked for, the type number it must store, and what the set answers when
    // opened again.
    struct CreateCase
    {
        QString identifier;
        std::uint32_t type;
        // Differs from the identifier where the type cannot tell two kinds apart: an RGB set is
        // stored as 0x100 with no name of its own, so it answers as an image set.
        QString answers;
    };
    // clang-format off
    const CreateCase cases[] = {
        {SetApi::SET_TYPE_ID_RECORDING,   0x1100,  SetApi::SET_TYPE_ID_RECORDING},
        {SetApi::SET_TYPE_ID_IMAGE,       0x100,   SetApi::SET_TYPE_ID_IMAGE},
        {SetApi::SET_TYPE_ID_RGB,         0x100,   SetApi::SET_TYPE_ID_IMAGE},
        {SetApi::SET_TYPE_ID_VECTOR,      0x200,   SetApi::SET_TYPE_ID_VECTOR},
        {SetApi::SET_TYPE_ID_PLOT,        0x400,   SetApi::SET_TYPE_ID_PLOT},
        {SetApi::SET_TYPE_ID_FOLDER,      0x4000,  SetApi::SET_TYPE_ID_FOLDER},
        {SetApi::SET_TYPE_ID_TRASHCAN,    0x8000,  SetApi::SET_TYPE_ID_TRASHCAN},
        {SetApi::SET_TYPE_ID_CALIBRATION, 0x20000, SetApi::SET_TYPE_ID_CALIBRATION},
        {SetApi::SET_TYPE_ID_PROPERTIES,  0x2000,  SetApi::SET_TYPE_ID_PROPERTIES},
    };
    // clang-format on
    const QString folder = TestSupport::makeTempFolder();
    for (const CreateCase& c : cases)
    {
        // The identifier serves as folder name, which gives the title expected below and the file
        // names read after the loop.
        const QString path = folder + QLatin1Char('/') + c.identifier;
        const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, c.identifier, false);
        ASSERT_TRUE(set->IsOpen()) << c.identifier.toStdString();
        // Checks the concrete class, since the factory hands out other classes too, such as the
        // adapter for strain plots.
        EXPECT_NE(dynamic_cast<const C_Set*>(set.get()), nullptr);
        EXPECT_EQ(set->GetSetType(), c.type);
        // The factory gives no title; the folder name stands in.
        EXPECT_EQ(set->GetTitle(), c.identifier);

        // Opened through the factory it is a native set of the same type.
        const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(path, false);
        ASSERT_TRUE(opened->IsOpen());
        EXPECT_NE(dynamic_cast<const C_Set*>(opened.get()), nullptr);
        EXPECT_EQ(opened->GetSetType(), c.type);
        EXPECT_EQ(opened->GetTypeIdentifier(), c.answers) << c.identifier.toStdString();
    }
    // The trash can names itself after the eleven parameters.
    const QByteArray trashCan = readBytes(folder + QStringLiteral("/SET_TYPE_ID_TRASHCAN.set"));
    // Type 0x8000 alone would answer as an image set, so the trash can needs its name in the file.
    // A folder is known by 0x4000 alone and stores no name.
    EXPECT_TRUE(trashCan.endsWith("SetLoadCallback = \"\";\nSetIdentifier = \"SET_TYPE_ID_TRASHCAN\";\n"))
        << trashCan.toStdString();
    EXPECT_FALSE(readBytes(folder + QStringLiteral("/SET_TYPE_ID_FOLDER.set")).contains("SetIdentifier"));

    // The default identifier creates with a type only.
    const QString typed = folder + QStringLiteral("/typed");
    // This call passes the type separately, which is what makes the default identifier usable.
    // Create has no type to go by and gives a set that is not open, as the last check shows.
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().CreateWithDepricatedSetType(
        SET_IDENTIFIER_DEFAULT, typed, I_Set::SET_TYPE_CALIBRATION, false, false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_EQ(C_Set(typed).GetSetType(), I_Set::SET_TYPE_CALIBRATION);
    EXPECT_FALSE(C_SetFactory::Instance().Create(typed, SET_IDENTIFIER_DEFAULT, false)->IsOpen());
}

TEST(NativeSet, FactoryGivesANullSetWhenTheSetFileCannotBeWritten)
{
    const QString path = newSetPath();
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    // The factory turns the failed creation into a set object that is not open, so callers must
    // ask IsOpen instead of testing the pointer.
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->IsOpen());
    EXPECT_EQ(set->GetTypeIdentifier(), QStringLiteral("NullSet"));
}

TEST(NativeSet, StrainPlotSets)
{
    const QString path = newSetPath(QStringLiteral("Strain"));
    {
        const std::shared_ptr<I_Set> created =
            C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_STRAIN_PLOT, false);
        ASSERT_TRUE(created->IsOpen());
        // The object that creation returns answers as a plain plot set. The strain plot identifier
        // appears when the set is opened through the factory.
        EXPECT_EQ(created->GetTypeIdentifier(), SetApi::SET_TYPE_ID_PLOT);
    }
    // Creation puts a single file into the folder, the settings file. It alone marks the strain
    // plot, as the ".set" file carries just the plot type.
    EXPECT_EQ(QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{SetApi::STRAIN_PLOT_SETTINGS_V2_XML});
    const QByteArray setFile = readBytes(path + QStringLiteral(".set"));
    // 1024 is 0x400, the plot type. The leading line break makes the match start at the beginning
    // of a line.
    EXPECT_TRUE(setFile.contains("\nSetType = 1024;\n"));
    EXPECT_FALSE(setFile.contains("SetIdentifier"));

    // Opened through the factory the settings file makes it a strain plot.
    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(opened->IsOpen());
    EXPECT_NE(dynamic_cast<const SetApi::ViewCallbackSetAdapter*>(opened.get()), nullptr);
    EXPECT_EQ(opened->GetTypeIdentifier(), SetApi::SET_TYPE_ID_STRAIN_PLOT);
    // The settings file lies in the set folder but does not count as a buffer.
    EXPECT_EQ(opened->getSize(), 0u);
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("Strain"));
    EXPECT_EQ(opened->GetSetType(), I_Set::SET_TYPE_PLOT);
    // As a plain native set it is a plot set.
    EXPECT_EQ(C_Set(path).GetTypeIdentifier(), SetApi::SET_TYPE_ID_PLOT);

    // Creating one with a type is refused, whatever the type, and writes nothing.
    const QString refused = newSetPath(QStringLiteral("Refused"));
    // The plot type would fit a strain plot and the image type would not, yet both are refused.
    for (const I_Set::E_SetType type : {I_Set::SET_TYPE_PLOT, I_Set::SET_TYPE_IMAGE})
    {
        EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>(
                      [&] { SetApi::CreateStrainPlotWithSetType(refused, QStringLiteral("T"), type); }),
                  QStringLiteral("Could not create strain plot with factory"));
        // The direct function throws, while the factory answers the same request with a set that
        // is not open. Both use the same path, so the checks after the loop cover both ways.
        EXPECT_FALSE(C_SetFactory::Instance()
                         .CreateWithDepricatedSetType(SetApi::SET_TYPE_ID_STRAIN_PLOT, refused, type, false, false)
                         ->IsOpen());
    }
    EXPECT_FALSE(QFile::exists(refused));
    EXPECT_FALSE(QFile::exists(refused + QStringLiteral(".set")));
}

TEST(NativeSet, SetOpenedWithATypeIdentifier)
{
    const QString path = newSetPath(QStringLiteral("Run5"));
    {
        C_Set set(path, QStringLiteral("Left"), I_Set::SET_TYPE_VECTOR);
        // "SetViewCallback" already exists as an empty parameter. Adding it again must make the
        // new value the one that is read back through the adapter.
        set.AddParameter("SetViewCallback", QStringLiteral("View"));
    }
    const std::unique_ptr<SetApi::ViewCallbackSetAdapter> adapter =
        SetApi::OpenSetWithTypeIdentifier(path + QStringLiteral(".set"), QStringLiteral("SomeView"));
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->IsOpen());
    EXPECT_EQ(adapter->GetPath(), path);
    // The adapter answers with the identifier it was opened with, even one that is not a known
    // type, while the type number still comes from the file.
    EXPECT_EQ(adapter->GetTypeIdentifier(), QStringLiteral("SomeView"));
    EXPECT_EQ(adapter->GetSetType(), I_Set::SET_TYPE_VECTOR);
    EXPECT_EQ(adapter->GetTitle(), QStringLiteral("Left"));
    QString view;
    EXPECT_TRUE(adapter->viewParameters().GetValue("SetViewCallback", view));
    EXPECT_EQ(view, QStringLiteral("View"));
    // Its changes go to the ".set" file as a native set's do.
    adapter->SetTitle(QStringLiteral("Right"));
    // A new native set reads the title while the adapter is still alive, so the change was written
    // at once and not on closing.
    EXPECT_EQ(C_Set(path).GetTitle(), QStringLiteral("Right"));
}
} // namespace
