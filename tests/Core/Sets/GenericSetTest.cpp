// Generic sets (a ".set" file beside an empty folder, for identifiers without a class of
// their own) and the POD sets built on them: what creation writes, what opening reads,
// what the factory makes of their identifiers, and that a failed creation leaves no set
// behind.

#include "VirtualSetSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/PODSets.h"

#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::GenericSet;
using SetApi::I_Set;

namespace
{
// Returns the same empty array for a file that cannot be opened and for one without content.
// Callers therefore have to check what they find in it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces the content of an existing file. The folder must exist already, as nothing is created
// on the way, and a failed ASSERT leaves this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

//! The parameter lines of a ".set" file ("Name = value;"), in file order.
QStringList parameterLines(const QString& setFile)
{
    QStringList lines;
    // Anchored at both ends, so lines of another form are skipped instead of being cut down. A
    // missing file yields an empty list.
    static const QRegularExpression parameter(QStringLiteral("^\\w+ = .*;$"));
    for (const QByteArray& line : readFile(setFile).split('\n'))
        if (parameter.match(QString::fromUtf8(line)).hasMatch())
            lines << QString::fromUtf8(line);
    return lines;
}

// Names without their path, hidden ones included, so that leftovers of that kind are seen too.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // This sort distinguishes letter case and puts capitals first: "Other.SET" comes before
    // "notes.txt". Expected lists have to be written in that order.
    names.sort();
    return names;
}

class GenericSetTest : public testing::Test
{
protected:
    // The factory is one object for the whole process, so a cache switched on by one test would
    // still be on in the next. GoogleTest runs TearDown after a failed assertion as well.
    void TearDown() override { factory.EnableCache(false); }

    QString folder = TestSupport::makeTempFolder();
    C_SetFactory& factory = C_SetFactory::Instance();
};

TEST_F(GenericSetTest, CreatingWritesTheSetFileBesideAnEmptyFolder)
{
    const QString path = folder + QStringLiteral("/Raman/View1");
    // The path is given with the ".set" ending here, while GetPath below returns it without; other
    // tests pass it bare. The folder "Raman" above it does not exist yet and is made along the
    // way.
    const std::unique_ptr<GenericSet> set =
        SetApi::CreateGenericSet(path + QStringLiteral(".set"), QStringLiteral("T"), QStringLiteral("RamanDBView"));
    // A name that preparing would change is refused as every create refuses it.
    EXPECT_THROW(
        SetApi::CreateGenericSet(path + QStringLiteral("2.set "), QStringLiteral("T"), QStringLiteral("RamanDBView")),
        RTE::InvalidArgumentError);
    // The refused call must fail before it makes a folder.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("2")));
    EXPECT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetPath(), path);
    EXPECT_EQ(set->GetTypeIdentifier(), QStringLiteral("RamanDBView"));
    EXPECT_EQ(set->GetTitle(), QStringLiteral("T"));
    EXPECT_EQ(set->GetSetType(), I_Set::SET_TYPE_NONE);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(entries(path).isEmpty());

    // The eleven defaults in their order, then the identifier; only the time is the
    // creation's own.
    const QStringList lines = parameterLines(path + QStringLiteral(".set"));
    // Ends the test if the count is off, because lines[2] is used next.
    ASSERT_EQ(lines.size(), 12);
    const QRegularExpressionMatch time = QRegularExpression(QStringLiteral("^SetTime = \"(.*)\";$")).match(lines[2]);
    ASSERT_TRUE(time.hasMatch()) << lines[2].toStdString();
    const QDateTime created = QDateTime::fromString(time.captured(1), Qt::ISODate);
    EXPECT_TRUE(created.isValid()) << time.captured(1).toStdString();
    // The absolute difference allows two minutes in either direction, which leaves room for a slow
    // run without accepting a wrong date.
    EXPECT_LT(std::abs(created.secsTo(QDateTime::currentDateTime())), 120);
    // The time line is put in as it was read, since its value was checked above. The comparison is
    // then exact for the other lines and for their order.
    QStringList expected = {QStringLiteral("SetType = 0;"),
                            QStringLiteral("SetGroups = \"\";"),
                            lines[2],
                            QStringLiteral("SetComments = \"\";"),
                            QStringLiteral("SetStart = 1;"),
                            QStringLiteral("SetInc = 1;"),
                            QStringLiteral("SetEnd = 0;"),
                            QStringLiteral("SetSourceSet = \"\";"),
                            QStringLiteral("SetTitle = \"T\";"),
                            QStringLiteral("SetViewCallback = \"\";"),
                            QStringLiteral("SetLoadCallback = \"\";"),
                            QStringLiteral("SetIdentifier = \"RamanDBView\";")};
    EXPECT_EQ(lines, expected);

    // Opened again: the same identity; Close changes nothing.
    const std::unique_ptr<GenericSet> opened = SetApi::OpenGenericSet(path);
    EXPECT_TRUE(opened->IsOpen());
    EXPECT_EQ(opened->GetTypeIdentifier(), QStringLiteral("RamanDBView"));
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("T"));
    opened->Close();
    EXPECT_TRUE(opened->IsOpen());
    EXPECT_EQ(opened->getSize(), 0u);
}

// A generic set writes no data files of its own: creating one in a folder that holds no
// set keeps every file there, and only side settings of an earlier set of the folder go.
TEST_F(GenericSetTest, CreatingOverAnExistingFolderKeepsFilesNotOfItsType)
{
    // The folder of a set (a user's folder with files that is no set is refused).
    const QString path = folder + QStringLiteral("/View1");
    // The returned set is dropped at once; what counts is the ".set" file it leaves beside the
    // folder, which makes the second creation acceptable.
    SetApi::CreateGenericSet(path, QStringLiteral("old"), SetApi::SET_TYPE_ID_OTF);
    // The subfolder has to be there first, because writeFile does not create it for
    // "Inner/B00002.im7".
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Inner")));
    for (const char* name : {"B00001.im7", "notes.txt", "Other.SET", "Inner/B00002.im7"})
        writeFile(path + QLatin1Char('/') + QLatin1String(name), "data");
    SetApi::CreateGenericSet(path, QString(), SetApi::SET_TYPE_ID_OTF);
    // Even a buffer file and a name ending in ".SET" survive, and the folder list has no new
    // entry, as the set file lies beside the folder and not in it.
    EXPECT_EQ(entries(path), (QStringList{QStringLiteral("B00001.im7"), QStringLiteral("Inner"),
                                          QStringLiteral("Other.SET"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(entries(path + QStringLiteral("/Inner")), QStringList{QStringLiteral("B00002.im7")});

    // Without a title the set is named by its folder.
    const std::unique_ptr<GenericSet> opened = SetApi::OpenGenericSet(path);
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("View1"));
    EXPECT_EQ(opened->GetTypeIdentifier(), SetApi::SET_TYPE_ID_OTF);
}

TEST_F(GenericSetTest, OpeningWithoutSetFileGivesAClosedSet)
{
    const QString path = folder + QStringLiteral("/Missing.x");
    // The folder exists, so what is lacking is just the "Missing.x.set" beside it.
    ASSERT_TRUE(QDir().mkpath(path));
    const std::unique_ptr<GenericSet> set = SetApi::OpenGenericSet(path);
    EXPECT_FALSE(set->IsOpen());
    EXPECT_EQ(set->GetPath(), path);
    EXPECT_TRUE(set->GetTypeIdentifier().isEmpty());
    // The title falls back to the full folder name; ".x" is not cut off as if it were a file
    // extension.
    EXPECT_EQ(set->GetTitle(), QStringLiteral("Missing.x"));
    // A set that was not opened at all has no path either, whereas the failed opening above keeps
    // the path it was asked for.
    const GenericSet fresh;
    EXPECT_FALSE(fresh.IsOpen());
    EXPECT_TRUE(fresh.GetPath().isEmpty());
}

TEST_F(GenericSetTest, AFailedCreationRemovesWhatItMade)
{
    // A folder in the place of the ".set" file makes writing it fail.
    struct Case
    {
        const char* name;
        // Also the expected state afterwards: a folder that was there before must stay, one made
        // by the failed creation must be gone.
        bool folderExisted;
    };
    for (const Case& c : {Case{"New/Deeper/View", false}, Case{"Existing", true}})
    {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        // Makes the parents "New/Deeper" too, so in the first case "View" is the one folder that a
        // creation could add.
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
        if (c.folderExisted)
        {
            ASSERT_TRUE(QDir().mkpath(path));
            writeFile(path + QStringLiteral("/keep.txt"), "x");
        }
        GenericSet set;
        // The same failure is tried in three ways: on a set object, through the free function and
        // through the factory. Each attempt starts from what the one before left, so leftovers
        // would also disturb the later ones.
        EXPECT_THROW(set.CreateSet(path, QStringLiteral("T"), SetApi::SET_TYPE_ID_RAMAN_DBVIEW), RTE::Exception)
            << c.name;
        EXPECT_FALSE(set.IsOpen()) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.folderExisted) << c.name;
        EXPECT_THROW(SetApi::CreateGenericSet(path, QStringLiteral("T"), SetApi::SET_TYPE_ID_RAMAN_DBVIEW),
                     RTE::Exception);
        // The factory reports the failure by returning a set that is not open, where the two calls
        // above throw.
        EXPECT_FALSE(factory.Create(path, SetApi::SET_TYPE_ID_RAMAN_DBVIEW, false)->IsOpen()) << c.name;
    }
    // What blocked the ".set" file is not this call's to remove.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/New/Deeper/View")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/New/Deeper/View.set")));
}

TEST_F(GenericSetTest, TheFactoryCreatesAndOpensTheGenericIdentifiers)
{
    // The identifier serves as folder name as well. The factory takes no title, so the set is
    // titled by its folder, which is why the title is compared with the identifier.
    for (const QString& identifier :
         {SetApi::SET_TYPE_ID_OTF, SetApi::SET_TYPE_ID_VOLUME_SELF_CALIBRATION_RESULT,
          SetApi::SET_TYPE_ID_RAMAN_PROCVIEW, SetApi::SET_TYPE_ID_RAMAN_DBVIEW, SetApi::SET_TYPE_ID_OBJECT3D_FOLDER})
    {
        const QString path = folder + QLatin1Char('/') + identifier;
        const std::shared_ptr<I_Set> created = factory.Create(path, identifier, false);
        ASSERT_TRUE(created->IsOpen()) << identifier.toStdString();
        EXPECT_NE(dynamic_cast<const GenericSet*>(created.get()), nullptr);
        EXPECT_EQ(created->GetTypeIdentifier(), identifier);
        EXPECT_EQ(created->GetTitle(), identifier);
        // Opening gets the path but no identifier, so the type has to be found from what creation
        // left on disk.
        const std::shared_ptr<I_Set> opened = factory.Open(path, false);
        ASSERT_TRUE(opened->IsOpen()) << identifier.toStdString();
        EXPECT_NE(dynamic_cast<const GenericSet*>(opened.get()), nullptr);
        EXPECT_EQ(opened->GetTypeIdentifier(), identifier);
        EXPECT_EQ(opened->GetPath(), path);
    }
}

TEST_F(GenericSetTest, PODSetsAreCreatedAndOpenedAsTheirClass)
{
    struct Case
    {
        QString identifier;
        // A class cannot be stored in a table, so each case brings a function that does the
        // dynamic_cast for its own class.
        std::function<bool(const I_Set&)> isClass;
    };
    const std::vector<Case> cases = {
        {SetApi::SET_TYPE_ID_POD_IMAGE,
         [](const I_Set& set) { return dynamic_cast<const SetApi::PODImageSet*>(&set) != nullptr; }},
        {SetApi::SET_TYPE_ID_POD_VECTOR,
         [](const I_Set& set) { return dynamic_cast<const SetApi::PODVectorSet*>(&set) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        const std::string label = c.identifier.toStdString();
        const QString path = folder + QStringLiteral("/") + c.identifier;
        const std::shared_ptr<I_Set> created = factory.Create(path, c.identifier, false);
        ASSERT_TRUE(created->IsOpen()) << label;
        EXPECT_TRUE(c.isClass(*created)) << label;
        // The identifier must be in the file, for the factory to choose the right class when it
        // opens the path just below.
        EXPECT_TRUE(parameterLines(path + QStringLiteral(".set"))
                        .contains(QStringLiteral("SetIdentifier = \"%1\";").arg(c.identifier)))
            << label;
        const std::shared_ptr<I_Set> opened = factory.Open(path, false);
        EXPECT_TRUE(c.isClass(*opened)) << label;
        EXPECT_EQ(opened->GetTypeIdentifier(), c.identifier);
        EXPECT_EQ(opened->GetSetType(), I_Set::SET_TYPE_NONE);

        // With a set type: the same set, the type ignored.
        const QString typed = path + QStringLiteral("Typed");
        // SET_TYPE_VECTOR is passed for the image class too. The file is still expected to say
        // "SetType = 0;", and the class follows from the identifier.
        const std::shared_ptr<I_Set> createdWithType =
            factory.CreateWithDepricatedSetType(c.identifier, typed, I_Set::SET_TYPE_VECTOR, false, false);
        ASSERT_TRUE(createdWithType->IsOpen()) << label;
        EXPECT_TRUE(c.isClass(*createdWithType)) << label;
        EXPECT_TRUE(parameterLines(typed + QStringLiteral(".set")).contains(QStringLiteral("SetType = 0;"))) << label;
    }

    // The class answers its own identifier whatever the file holds.
    const QString other = folder + QStringLiteral("/Other");
    SetApi::CreateGenericSet(other, QString(), QStringLiteral("Something"));
    SetApi::PODVectorSet set;
    set.OpenSet(other);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetTypeIdentifier(), SetApi::SET_TYPE_ID_POD_VECTOR);
}

TEST_F(GenericSetTest, PODSetSizeIsThatOfItsSpatialEigenmodes)
{
    using namespace VirtualSetTests;
    const QString path = folder + QStringLiteral("/Run/POD");
    const std::shared_ptr<I_Set> pod = factory.Create(path, SetApi::SET_TYPE_ID_POD_IMAGE, false);
    ASSERT_TRUE(pod->IsOpen());
    // Buffer files of its own folder do not count.
    nativeSet(path + QStringLiteral("/Other"), Content::WordImages, 2, I_Set::SET_TYPE_IMAGE);
    // Copies the two buffers' ".im7" files up into the set's own folder, where a count by folder
    // content would find them.
    for (const QString& name : entries(path + QStringLiteral("/Other")))
    {
        if (name.endsWith(QStringLiteral(".im7")))
        {
            ASSERT_TRUE(QFile::copy(path + QStringLiteral("/Other/") + name, path + QLatin1Char('/') + name));
        }
    }
    // Still 0, although matching buffer files now lie both in the folder itself and in "Other".
    EXPECT_TRUE(pod->isEmpty());
    EXPECT_EQ(pod->getSize(), 0u);

    // The subfolder name has to be spelled exactly like this. It is filled after the set was
    // created, so the 12 expected next shows that the same object finds the new size without being
    // opened again.
    nativeSet(path + QStringLiteral("/spatial eigenmodes"), Content::WordImages, 12, I_Set::SET_TYPE_IMAGE);
    EXPECT_FALSE(pod->isEmpty());
    EXPECT_EQ(pod->getSize(), 12u);
    // Through the cache as well.
    factory.EnableCache(true);
    // First the set object from before the cache was switched on, then one that is opened through
    // the cache; both must give the same 12. TearDown switches the cache off again.
    EXPECT_EQ(pod->getSize(), 12u);
    EXPECT_EQ(factory.Open(path, true)->getSize(), 12u);
}

TEST_F(GenericSetTest, PODSourceSetIsTheFolderAbove)
{
    const std::shared_ptr<I_Set> pod =
        factory.Create(folder + QStringLiteral("/F/POD"), SetApi::SET_TYPE_ID_POD_VECTOR, false);
    ASSERT_TRUE(pod->IsOpen());
    // For ".../F/POD" the source is ".../F". The expected path is made absolute through QDir, so
    // both sides are written in the same form.
    EXPECT_EQ(pod->GetSourceSet(), QDir(folder + QStringLiteral("/F")).absolutePath());
    // Above a folder that does not exist the set names itself.
    SetApi::PODImageSet nowhere;
    // Neither "none" nor "POD" exists. Opening does not throw in that case, and the set can still
    // be asked for its source.
    nowhere.OpenSet(folder + QStringLiteral("/none/POD"));
    EXPECT_EQ(nowhere.GetSourceSet(), QDir(folder + QStringLiteral("/none/POD")).absolutePath());
}
} // namespace
