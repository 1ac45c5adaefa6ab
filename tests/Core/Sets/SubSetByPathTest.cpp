// A listed sub set of a multi set changes only through its multi set: every factory call
// that removes, moves, renames, copies over or creates a set by path refuses it, leaves
// the tree as it was and the multi set listing only sub sets that are there; a set in the
// multi set's folder that the list does not name is an ordinary set to the same calls, and
// the multi set's own changes of its sub sets still pass. Beside them: the targets a
// multi-set conversion refuses, and what CreateWithTypeOrThrow makes or throws per type.

#include "FolderTree.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using SetTest::difference;
using SetTest::folderTree;
using TestSupport::thrownMessage;

// The type constant for calls that take an I_Set type value; calls that take a type identifier get
// SetApi::SET_TYPE_ID_IMAGE instead.
constexpr auto imageType = I_Set::SET_TYPE_IMAGE;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

// Builds a 2 x 2 single-frame buffer of 16-bit words and writes only its first pixel. The callers
// pass different values (1 for the sub sets, 2 for Loose, 3 for src), so the image data tells the
// sets of a layout apart.
std::unique_ptr<BufferApi::I_Buffer> image(int value)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    frame->SetPixelInt32(0, 0, 0, value);
    return buffer;
}

//! A native image set of one buffer at the path.
void nativeSet(const QString& path, int value)
{
    const auto set = C_Set::Create(path, QString(), imageType);
    // The temporary buffer lives until the end of this statement and is then freed, so the append
    // has to be finished with the pointer when it returns.
    set->AppendBuffer(image(value).get());
    set->Close();
}

//! D holds the multi set m listing Sub1 and Sub2, the set m/Loose in m's folder that m does
//! not list, a native set src, and an empty folder "into".
struct Layout
{
    // Members are initialised in the order they are declared: m is built from d, and listed and
    // unlisted from m. Moving d or m further down would build the other paths from strings that
    // are not set yet.
    QString d = TestSupport::makeTempFolder();
    QString m = d + QStringLiteral("/m");
    QString listed = m + QStringLiteral("/Sub1");
    QString unlisted = m + QStringLiteral("/Loose");
    QString source = d + QStringLiteral("/src");
    QString into = d + QStringLiteral("/into");

    // The multi set comes first, then the sub sets inside its folder, each written before it is
    // listed. The multi set is closed before the ordinary sets are added, so its list is finished
    // when the tests open it again by path.
    Layout()
    {
        const std::shared_ptr<MultiSet> multiSet = F().CreateMultiSet(m, imageType);
        for (const QString& name : {QStringLiteral("Sub1"), QStringLiteral("Sub2")})
        {
            // Sub sets are written by C_Set directly and reach the list through AppendSubSet,
            // which gets the bare name and not the path.
            nativeSet(m + QLatin1Char('/') + name, 1);
            multiSet->AppendSubSet(name, {});
        }
        multiSet->Close();
        // Stored in the same folder as Sub1 and Sub2 but never given to AppendSubSet. That is the
        // one thing that makes it an ordinary set to the factory calls.
        nativeSet(unlisted, 2);
        nativeSet(source, 3);
        // The folder has to be there before the row "Move(list, folder)" names it as its target.
        QDir().mkpath(into);
    }

    //! The sub sets m lists, each with whether it opens.
    std::vector<std::pair<QString, bool>> listing() const
    {
        std::vector<std::pair<QString, bool>> entries;
        // Opens the multi set anew by its path at each call instead of using an object a test
        // holds. A test that changes the multi set therefore closes its own object before it asks
        // for the listing.
        const auto multiSet = MultiSet::Open(m);
        for (unsigned int i = 0; i < multiSet->GetSubSetCount(); ++i)
        {
            const QString name = multiSet->GetSubSetName(i);
            // The name is cut down to its part below m, so m/Sub1 is reported as "Sub1" and the
            // expected lists need no temp path. The flag shows whether the listed set can really
            // be opened, so an entry whose files are gone gives false.
            entries.emplace_back(QDir(m).relativeFilePath(name), F().Open(name, false)->IsOpen());
        }
        return entries;
    }
};

//! One factory call on a set path: true when the call did what it was asked.
using Call = std::function<bool(const Layout&, const QString& path)>;

// The name is what SCOPED_TRACE prints, so a failure in the shared loops tells which factory call
// it belongs to.
struct CallRow
{
    const char* name;
    Call call;
};

// Both stand at namespace scope, so the lambdas of the call table can use them without a capture.
RTE::DummyActivityControl control;
RTE::ActivityFeedback feedback;

//! Whether the call threw RTE::InvalidArgumentError naming the multi set (a refusal), false
//! when it returned.
template <typename F>
bool succeeds(const Layout& layout, F&& f)
{
    const std::optional<QString> message = thrownMessage<RTE::InvalidArgumentError>(f);
    if (message)
    {
        // EXPECT does not end the function, so a wrong message is reported and the refusal is
        // still returned as false for the test to judge.
        EXPECT_TRUE(message->contains(layout.m)) << message->toStdString();
        return false;
    }
    return true;
}

// One table serves both tests below, which expect opposite answers from the same rows. A row must
// return true for an ordinary set and false for a listed sub set, and may change or destroy the
// set, because each row runs on a layout of its own. A factory call added here is covered by both
// tests.
const std::vector<CallRow>& callsOnAPath()
{
    static const std::vector<CallRow> rows{
        {"Remove(path)", [](const Layout&, const QString& p) { return F().Remove(p); }},
        {"Remove(path, errorText)",
         [](const Layout& l, const QString& p) {
             QString errorText;
             const bool removed = F().Remove(p, errorText);
             if (!removed)
             {
                 // The text is checked only when the call refuses; for an ordinary set the row
                 // just hands on the result.
                 EXPECT_TRUE(errorText.contains(l.m)) << errorText.toStdString();
             }
             return removed;
         }},
        // The trash can answers by bool: a refusal is false (the reason in the set log).
        {"SetTrashCan::put(path)",
         [](const Layout&, const QString& p) {
             // The trash folder is made in another temp folder and not below the layout's D, so it
             // cannot show up when the tree of D is compared before and after.
             SetApi::SetTrashCan can(TestSupport::makeTempFolder() + QStringLiteral("/Trash"), QString(), false, false);
             return can.put(p);
         }},
        {"SetTrashCan::put(list)",
         [](const Layout&, const QString& p) {
             SetApi::SetTrashCan can(TestSupport::makeTempFolder() + QStringLiteral("/Trash"), QString(), false, false);
             return can.put(QList<QString>{p});
         }},
        {"Remove(path, control, feedback, no trash can)",
         [](const Layout&, const QString& p) { return F().Remove(p, control, feedback, nullptr); }},
        {"Remove(list, control, feedback, no trash can)",
         [](const Layout&, const QString& p) { return F().Remove(QList<QString>{p}, control, feedback, nullptr); }},
        {"Move(path, target)",
         [](const Layout& l, const QString& p) { return F().Move(p, l.d + QStringLiteral("/moved"), true); }},
        {"Move(path, target, control, feedback)",
         [](const Layout& l, const QString& p) {
             // The target lies in D, beside m, so anything a refused move left there would show in
             // the tree comparison.
             return F().Move(p, l.d + QStringLiteral("/moved"), control, feedback, true);
         }},
        {"Move(list, folder)",
         [](const Layout& l, const QString& p) { return F().Move(QList<QString>{p}, l.into, control, feedback, true); }},
        {"Move(set, path)", [](const Layout& l, const QString& p) { return F().Move(l.source, p, true); }},
        {"Rename(path)", [](const Layout&, const QString& p) { return F().Rename(p, QStringLiteral("Renamed")); }},
        {"Copy(set, path, replace)",
         [](const Layout& l, const QString& p) {
             // From here on several rows use the path as the target and src as the source: the set
             // at risk is the one being written over. The last argument is all that differs
             // between the replace row and the merge row.
             const bool copied = F().Copy(l.source, p, true, true);
             if (!copied)
             {
                 // A refused copy must also leave 2 as the last copy result, here and in the merge
                 // row. It is read straight after the copy, before another call to the shared
                 // factory.
                 EXPECT_EQ(F().getLastCopyResult(), 2);
             }
             return copied;
         }},
        {"Copy(set, path, merge)",
         [](const Layout& l, const QString& p) {
             const bool copied = F().Copy(l.source, p, true, false);
             if (!copied)
             {
                 EXPECT_EQ(F().getLastCopyResult(), 2);
             }
             return copied;
         }},
        {"CopyMultiSet(set, path)", [](const Layout& l, const QString& p) { return F().CopyMultiSet(l.source, p); }},
        {"Create(path)",
         [](const Layout&, const QString& p) { return F().Create(p, SetApi::SET_TYPE_ID_IMAGE, false)->IsOpen(); }},
        {"CreateWithDepricatedSetType(path)",
         [](const Layout&, const QString& p) {
             return F().CreateWithDepricatedSetType(QString(), p, imageType, false, false)->IsOpen();
         }},
        {"CreateOrThrow(path)",
         [](const Layout& l, const QString& p) {
             // The lambda closes the set it made, so no set is left open when the test reads the
             // listing. Its result is not needed: coming back without an exception counts as
             // success.
             return succeeds(l, [&] { F().CreateOrThrow(p, SetApi::SET_TYPE_ID_IMAGE, false)->Close(); });
         }},
        {"CreateWithTypeOrThrow(path)",
         [](const Layout& l, const QString& p) {
             return succeeds(l, [&] { F().CreateWithTypeOrThrow(QString(), p, imageType, false)->Close(); });
         }},
    };
    return rows;
}

// The sub sets in the order the Layout appended them. The vectors are compared element by element,
// so a changed order fails as well as a missing entry.
const std::vector<std::pair<QString, bool>> wholeListing{{QStringLiteral("Sub1"), true},
                                                         {QStringLiteral("Sub2"), true}};

// A refusal is checked in three ways: the call answers false, the folder tree of D is the same as
// before, and the multi set still lists both sub sets and can open them.
TEST(SubSetByPath, EveryFactoryCallRefusesAListedSubSetAndChangesNothing)
{
    for (const CallRow& row : callsOnAPath())
    {
        SCOPED_TRACE(row.name);
        // A new layout for each row, so a call that wrongly went through cannot spoil the rows
        // after it.
        const Layout layout;
        const SetTest::Tree before = folderTree(layout.d);

        EXPECT_FALSE(row.call(layout, layout.listed));

        // The trees are compared before listing() opens the multi set and its sub sets, so nothing
        // that opening them does can enter the comparison.
        EXPECT_EQ(difference(before, folderTree(layout.d)), "");
        EXPECT_EQ(layout.listing(), wholeListing);
    }
}

// The counterpart of the test above: same calls, same folder, but the set is not in the list. It
// shows that the refusal depends on the list and not on where the set lies. The tree is not
// compared, since these calls are meant to change it.
TEST(SubSetByPath, ASetInTheMultiSetFolderThatItDoesNotListIsAnOrdinarySet)
{
    for (const CallRow& row : callsOnAPath())
    {
        SCOPED_TRACE(row.name);
        const Layout layout;

        EXPECT_TRUE(row.call(layout, layout.unlisted));

        // The multi set lists what it listed, all there.
        EXPECT_EQ(layout.listing(), wholeListing);
    }
}

// Each block makes one change through the MultiSet object on a fresh layout and closes it, then
// reads the result back by path.
TEST(SubSetByPath, TheMultiSetsOwnChangesOfItsSubSetsStillPass)
{
    {
        const Layout layout;
        auto multiSet = MultiSet::Open(layout.m);
        // The same kind of removal, without a trash can, is refused when the factory is given the
        // path of Sub1. Here the multi set gets the name and can update its list together with the
        // files.
        EXPECT_TRUE(multiSet->RemoveSubSet(QStringLiteral("Sub1"), control, feedback, nullptr));
        multiSet->Close();
        EXPECT_FALSE(QFileInfo::exists(layout.listed + QStringLiteral(".set")));
        EXPECT_EQ(layout.listing(), (std::vector<std::pair<QString, bool>>{{QStringLiteral("Sub2"), true}}));
    }
    {
        // Through a trash can: the multi set's own put of its sub set passes.
        const Layout layout;
        const auto can = std::make_shared<SetApi::SetTrashCan>(
            TestSupport::makeTempFolder() + QStringLiteral("/Trash"), QString(), false, false);
        auto multiSet = MultiSet::Open(layout.m);
        EXPECT_TRUE(multiSet->RemoveSubSet(QStringLiteral("Sub1"), control, feedback, can));
        multiSet->Close();
        EXPECT_FALSE(QFileInfo::exists(layout.listed + QStringLiteral(".set")));
        // The test keeps its own pointer to the trash can to count its content: one set in it
        // shows that Sub1 was put there and not just deleted.
        EXPECT_EQ(can->getSetsInTrashCan().size(), 1);
        EXPECT_EQ(layout.listing(), (std::vector<std::pair<QString, bool>>{{QStringLiteral("Sub2"), true}}));
    }
    {
        const Layout layout;
        auto multiSet = MultiSet::Open(layout.m);
        multiSet->RenameSubSet(QStringLiteral("Sub1"), QStringLiteral("First"));
        multiSet->Close();
        // First takes the place of Sub1 at the front of the list. The flag true needs a set that
        // opens under the new name, so renaming the list entry alone would not pass.
        EXPECT_EQ(layout.listing(),
                  (std::vector<std::pair<QString, bool>>{{QStringLiteral("First"), true}, {QStringLiteral("Sub2"), true}}));
    }
    {
        const Layout layout;
        const std::shared_ptr<MultiSet> other = F().CreateMultiSet(layout.d + QStringLiteral("/n"), imageType);
        auto multiSet = MultiSet::Open(layout.m);
        EXPECT_TRUE(multiSet->MoveSubSetsToMultiSet({QStringLiteral("Sub1")}, other, control, feedback));
        multiSet->Close();
        // Counted on the object that took part in the move, while the source is read back by path
        // after closing.
        EXPECT_EQ(other->GetSubSetCount(), 1u);
        EXPECT_EQ(layout.listing(), (std::vector<std::pair<QString, bool>>{{QStringLiteral("Sub2"), true}}));
    }
}

TEST(SubSetByPath, AConversionTargetInsideASetsFolderIsRefusedWithNothingWritten)
{
    struct Row
    {
        const char* name;
        QString target; // relative to D
    };
    // In each row a folder above the target belongs to a set: m for the first two, src for the
    // third, and m with Sub2 for the last, where the target lies two levels down.
    const std::vector<Row> rows{
        {"a listed sub set of the multi set", QStringLiteral("m/Sub1")},
        {"a new name in the multi set's folder", QStringLiteral("m/Fresh")},
        {"a new name in a native set's folder", QStringLiteral("src/y")},
        {"a name deeper inside a set's folder", QStringLiteral("m/Sub2/deep")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Layout layout;
        // Gives the row "m/Sub2/deep" a real parent folder. It is made before the snapshot, so it
        // is in both trees and does not count as a change.
        QDir().mkpath(layout.m + QStringLiteral("/Sub2"));
        const SetTest::Tree before = folderTree(layout.d);
        auto multiSet = MultiSet::Open(layout.m);
        const QString target = layout.d + QLatin1Char('/') + row.target;

        const std::optional<QString> message = thrownMessage<RTE::InvalidArgumentError>(
            [&] { SetApi::ConvertMultiSetToSingleSets(*multiSet, QString(), target, QString(), imageType); });

        // ASSERT and not EXPECT, because the lines below read the message and must not run without
        // one.
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(target)) << message->toStdString();
        EXPECT_TRUE(message->contains(QStringLiteral("inside the folder of the set"))) << message->toStdString();
        multiSet->Close();
        EXPECT_EQ(difference(before, folderTree(layout.d)), "");
        EXPECT_EQ(layout.listing(), wholeListing);
    }

    // A target beside the sets is made as before.
    const Layout layout;
    auto multiSet = MultiSet::Open(layout.m);
    const QString target = layout.d + QStringLiteral("/plain");
    // The multi set lists two sub sets, yet the result holds one path, the target itself.
    EXPECT_EQ(SetApi::ConvertMultiSetToSingleSets(*multiSet, QString(), target, QString(), imageType),
              std::vector<QString>{target});
}

// Each identifier is tried twice, at a new name and over a native image set, and the row tells for
// both whether a set is made or which words the exception must hold.
TEST(SubSetByPath, CreateWithTypeOrThrowMakesAnOpenSetOrThrowsWhy)
{
    struct Row
    {
        QString identifier;
        const char* reason;         // at a new name; empty: an open set is made
        const char* reasonOverNative; // over a native image set
    };
    // Shared by the four types that throw in both situations.
    const char* alone = "created by its identifier alone";
    const std::vector<Row> rows{
        {QString(), "", ""},
        {SET_IDENTIFIER_DEFAULT, "", ""},
        // A multi set writes only its own files: it is not made over a set of another kind.
        {SET_IDENTIFIER_MULTISET, "", "another kind of set is stored there"},
        {SetApi::SET_TYPE_ID_POD_VECTOR, "", ""},
        {SetApi::SET_TYPE_ID_VECTOR, alone, alone},
        {SetApi::SET_TYPE_ID_IMAGE, alone, alone},
        {SetApi::SET_TYPE_ID_RECORDING, alone, alone},
        {SetApi::SET_TYPE_ID_PARTICLE_FIELD, alone, alone},
        {QStringLiteral("NoSuchSetType"), "no set type is registered", "no set type is registered"},
    };
    // One folder serves all rows here, so each round has to clear its path at the end.
    const QString d = TestSupport::makeTempFolder();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.identifier.toStdString());
        for (const bool overNative : {false, true})
        {
            SCOPED_TRACE(overNative ? "over a native set" : "at a new name");
            const QString path = d + (overNative ? QStringLiteral("/existing") : QStringLiteral("/new"));
            // Made again for each row, because the round before removed the set at this path.
            if (overNative)
                nativeSet(path, 1);
            const char* reason = overNative ? row.reasonOverNative : row.reason;
            // Taken after the native set is written, so a refusal must leave that set as it was
            // too.
            const SetTest::Tree before = folderTree(d);
            std::shared_ptr<I_Set> made;
            // The type argument is the same in every round; only the identifier and the path vary.
            const std::optional<QString> message = thrownMessage<RTE::InvalidArgumentError>(
                [&] { made = F().CreateWithTypeOrThrow(row.identifier, path, I_Set::SET_TYPE_VECTOR, false); });
            // Looks at the first character, since comparing the pointers would not tell whether
            // the text is empty.
            if (*reason == '\0')
            {
                // The streamed part is evaluated only when the assertion fails, and then there is
                // a message to read.
                ASSERT_FALSE(message.has_value()) << message->toStdString();
                ASSERT_TRUE(made);
                EXPECT_TRUE(made->IsOpen());
                made->Close();
            }
            else
            {
                ASSERT_TRUE(message.has_value());
                EXPECT_TRUE(message->contains(reason)) << message->toStdString();
                EXPECT_TRUE(message->contains(path)) << message->toStdString();
                EXPECT_EQ(difference(before, folderTree(d)), "");
            }
            // Clears the path for the next row. The result is ignored, because after a refusal at
            // a new name there is no set to remove.
            F().Remove(path);
        }
    }
}
} // namespace
