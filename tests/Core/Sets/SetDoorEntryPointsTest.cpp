// The calls that reached sets around the set door: the stream-set creates, the trash can's
// listing and emptying, free names and the conversions each pass it under their own entry
// point; and the trash can's emptying removes each set whole behind its door.

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/StoredMultiSetSupport.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace
{
using SetApi::I_Set;
using SetApi::SetEntryPoint;

//! A stream set of one buffer at the path.
void writeStreamSet(const QString& path)
{
    // The writer is a local, so it is destroyed when this helper returns. Callers that open the
    // set afterwards therefore read it with no writer still on it.
    SetApi::ImageBufferStreamWriterSet writer(path, I_Set::SET_TYPE_IMAGE);
    writer.AppendBuffer(MultiSetTests::sampleBuffer(7).get());
}

//! A native set in the trash folder whose move into it a kill stopped: its folder moved
//! into its staging folder by a journal that was never ended.
void leaveStagedSet(const QString& trash, const QString& name)
{
    // This is the set's path without the ".set" ending, the form that the set calls here take.
    const QString set = trash + QLatin1Char('/') + name;
    MultiSetTests::writeNativeSet(set, 2);
    // The set is taken out of the factory's cache and closed first, so that the factory does not
    // hold it open while its folder is moved away underneath.
    SetApi::C_SetFactory::Instance().RemoveFromCacheAndClose(set);
    // The door must be made before the journal, which is built on it. As locals go in reverse
    // order, the journal is also destroyed first, while its door still exists.
    SetApi::SetDoor door(SetEntryPoint::TrashPut, {set}, SetApi::SetAccess::Change);
    SetApi::SetJournal journal(door);
    // The rename is the last call on the journal. No finishing step follows, so the function
    // returns with the set half moved, which is the state the trash can has to deal with.
    journal.rename(set, journal.scratch(QStringLiteral("moved")));
}

// One row of the table. The test runs `setup`, reads the pass count of `entry`, then runs `call`,
// so passes made while laying out files don't count towards the result.
struct Case
{
    const char* what;
    SetEntryPoint entry;
    //! Lays out what the call needs below the folder.
    std::function<void(const QString&)> setup;
    //! The call; its result must hold.
    std::function<bool(const QString&)> call;
};

// The lambdas capture nothing, so a row's setup and call share only what lies on disk in the
// folder given to both. A new row must keep to that and use paths below its folder.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"a recording's configuration creates the set", SetEntryPoint::CreateStreamSet, [](const QString&) {},
         [](const QString& folder) {
             SetApi::StreamSetConfiguration configuration;
             configuration.createRecordingSet(folder + QStringLiteral("/Rec"), QString(), QString(), QString());
             return QFileInfo::exists(folder + QStringLiteral("/Rec.set"));
         }},
        {"the stream writer creates the set", SetEntryPoint::CreateStreamSet, [](const QString&) {},
         [](const QString& folder) {
             // The writer is still alive when the file is looked for and no buffer has been
             // appended, so the parameter file has to be there as soon as the constructor returns.
             SetApi::BufferStreamWriter writer(folder + QStringLiteral("/Rec"), I_Set::SET_TYPE_IMAGE,
                                               BufferApi::BufferPackType_t(0));
             return QFileInfo::exists(folder + QStringLiteral("/Rec.set"));
         }},
        {"the writing set creates the set", SetEntryPoint::CreateStreamSet, [](const QString&) {},
         [](const QString& folder) {
             writeStreamSet(folder + QStringLiteral("/Rec"));
             // The size of 1 is the single buffer that writeStreamSet appended.
             return SetApi::C_SetFactory::Instance().Open(folder + QStringLiteral("/Rec"), false)->getSize() == 1;
         }},
        {"the trash can's listing settles a set a kill left staged", SetEntryPoint::TrashList,
         [](const QString& folder) { leaveStagedSet(folder + QStringLiteral("/Trash"), QStringLiteral("Run")); },
         [](const QString& folder) {
             SetApi::SetTrashCan can(folder + QStringLiteral("/Trash"), QString(), false, false);
             // The list must be exactly the path the set had before leaveStagedSet moved its
             // folder: one entry, without ".set", and none for the staging folder.
             return can.getSetsInTrashCan() == QList<QString>{folder + QStringLiteral("/Trash/Run")};
         }},
        {"emptying the trash can", SetEntryPoint::TrashEmpty,
         [](const QString& folder) { MultiSetTests::writeNativeSet(folder + QStringLiteral("/Trash/Run"), 2); },
         [](const QString& folder) {
             // The last argument is false, so the emptying is not done in the background and the
             // folder can be read right after empty() returns.
             SetApi::SetTrashCan can(folder + QStringLiteral("/Trash"), QString(), false, false);
             can.empty();
             return SetTest::folderTree(folder + QStringLiteral("/Trash")).empty();
         }},
        {"a host application's callback set created", SetEntryPoint::CreateViewCallback, [](const QString&) {},
         [](const QString& folder) {
             SetApi::CreateViewCallbackSet(folder + QStringLiteral("/Hosted"), QString(), QStringLiteral("HostView"),
                                           QStringLiteral("V"), QStringLiteral("L"))
                 ->Close();
             return QFileInfo::exists(folder + QStringLiteral("/Hosted.set"));
         }},
        {"a particle field stored as a set", SetEntryPoint::CreateParticleField, [](const QString&) {},
         [](const QString& folder) {
             SetApi::C_ParticleFieldSet::Store(folder + QStringLiteral("/Particles"),
                                               DataObjects::ParticleField(7, 2, 1), 0);
             return QFileInfo::exists(folder + QStringLiteral("/Particles.set"));
         }},
        {"attributes added to a particle-field set", SetEntryPoint::ParticleFieldAttributes,
         [](const QString& folder) {
             SetApi::C_ParticleFieldSet::Store(folder + QStringLiteral("/Particles"),
                                               DataObjects::ParticleField(7, 2, 1), 0);
         },
         [](const QString& folder) {
             // An empty container is enough, since the row is about the door being passed. The set
             // itself was already stored by the setup.
             DataObjects::AttributesContainer attributes;
             SetApi::C_ParticleFieldSet::AppendGlobalAttributes(folder + QStringLiteral("/Particles"), attributes);
             return QFileInfo::exists(folder + QStringLiteral("/Particles.set"));
         }},
        {"a free name", SetEntryPoint::MakeUniqueSetName,
         [](const QString& folder) { MultiSetTests::writeNativeSet(folder + QStringLiteral("/Run"), 1); },
         [](const QString& folder) {
             // The setup has taken the name "Run", so the name returned must be the first numbered
             // one, "Run_01".
             return SetApi::MakeUniqueSetName(folder + QStringLiteral("/Run"), false) ==
                    folder + QStringLiteral("/Run_01");
         }},
        {"a multi set into single sets", SetEntryPoint::ConvertMultiSetToSingleSets,
         [](const QString& folder) {
             std::unique_ptr<SetApi::MultiSet> multi =
                 SetApi::MultiSet::Create(folder + QStringLiteral("/Loop"), QString(), I_Set::SET_TYPE_IMAGE);
             MultiSetTests::addNativeSubSet(*multi, QStringLiteral("Sub1"), 1);
             // Closing here lets the call open the multi set afresh from its path.
             multi->Close();
         },
         [](const QString& folder) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Open(folder + QStringLiteral("/Loop"));
             // One set must come back for the one sub set, "Sub1", that the setup added.
             return SetApi::ConvertMultiSetToSingleSets(*multi, QString(), folder + QStringLiteral("/Single"),
                                                        QString(), I_Set::SET_TYPE_IMAGE)
                        .size() == 1;
         }},
        {"a stream set into a native set", SetEntryPoint::ConvertStreamSetToNativeSet,
         [](const QString& folder) { writeStreamSet(folder + QStringLiteral("/Rec")); },
         [](const QString& folder) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             // The conversion hands a failure back through this pointer, so the row holds only if
             // it is still null afterwards.
             std::exception_ptr error;
             // The conversion is given one path and no separate target, so its result is opened
             // under the source's own name, again with one buffer.
             SetApi::ConvertStreamSetToNativeSet(folder + QStringLiteral("/Rec"), SetApi::CompressionOptions(), control,
                                                 feedback, error);
             return !error &&
                    SetApi::C_SetFactory::Instance().Open(folder + QStringLiteral("/Rec"), false)->getSize() == 1;
         }},
    };
    return table;
}

TEST(SetDoorEntryPoints, EachCallPassesTheDoorUnderItsOwnEntryPoint)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.what);
        const QString folder = TestSupport::makeTempFolder();
        c.setup(folder);
        // The count is read after the setup and compared as a difference, because it carries over
        // between rows: three rows share CreateStreamSet, so a later one starts above zero.
        const quint64 before = SetApi::SetDoorPasses(c.entry);
        EXPECT_TRUE(c.call(folder));
        // Greater is enough, as one call may pass the door more than once.
        EXPECT_GT(SetApi::SetDoorPasses(c.entry), before) << SetApi::SetEntryPointName(c.entry);
    }
}

TEST(SetDoorEntryPoints, EmptyingTheTrashCanRemovesEverySetAndWhatBelongsToNone)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString trash = folder + QStringLiteral("/Trash");
    const QString kept = folder + QStringLiteral("/Kept");
    MultiSetTests::writeNativeSet(kept, 1);
    // Taken before anything is put in the trash, this tree is what must remain outside it after
    // both rounds.
    const SetTest::Tree keptBefore = SetTest::folderTree(folder);
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "in the background" : "in the call");
        {
            // The inner scope destroys the trash can before the checks below, which rely on a
            // background emptying being finished by then.
            SetApi::SetTrashCan can(trash, QString(), false, background);
            MultiSetTests::writeNativeSet(trash + QStringLiteral("/Run"), 2);
            MultiSetTests::writeFile(trash + QStringLiteral("/Run.originalSetName"), "/elsewhere/Run");
            MultiSetTests::writeFile(trash + QStringLiteral("/Run.hidden"), "hidden");
            MultiSetTests::writeFile(trash + QStringLiteral("/notes.txt"), "a file of nobody's set");
            // A user's folder named like a staging folder, and a user's file at a lock's name.
            MultiSetTests::writeFile(trash + QStringLiteral("/.Other.writing/mine.txt"), "mine");
            MultiSetTests::writeFile(trash + QStringLiteral("/.Lone.writing.lock"), "not a lock");
            leaveStagedSet(trash, QStringLiteral("Staged"));
            // The link leads to a set outside the trash. Emptying must remove the link and not
            // follow it, which the comparison with `keptBefore` would show.
            ASSERT_TRUE(QFile::link(kept, trash + QStringLiteral("/Linked")));
            can.empty();
        }
        // Only the contents go; the trash folder itself has to stay.
        EXPECT_TRUE(QFileInfo(trash).isDir());
        EXPECT_TREE(SetTest::Tree{}, SetTest::folderTree(trash));
        SetTest::Tree now = SetTest::folderTree(folder);
        // Entries of the trash are dropped so that the rest can be compared, names and bytes, with
        // the tree taken at the start.
        std::erase_if(now, [](const auto& entry) { return entry.first.startsWith(QStringLiteral("Trash")); });
        EXPECT_TREE(keptBefore, now);
    }
}
} // namespace
