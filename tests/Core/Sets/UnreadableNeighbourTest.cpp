// The calls that report by bool, by code or by an empty result, met with a set of another
// account that cannot be read beside the sets they act on. Every row asks the call once about
// a readable set and once about the unreadable one: the first answers as it would without
// the unreadable neighbour, the second answers in the call's own form (false, no source, a
// closed set, "?"), the set log names the unreadable set with the reason, and nothing throws.
//
// Run as root (as CI does), the folder belongs to the unprivileged account, the unreadable
// entries to root (mode 0700 and 0600), and the calls run in a child that dropped to the
// unprivileged account. Run as an ordinary user, the unreadable entries have mode 0 and the
// calls run in the test process.

#include "StoredMultiSetSupport.h"
#include "UnreadableSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTypeNames.h"
#include "Core/Sets/SourceSetTools.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/DataObjects/AttributesContainer.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;

constexpr auto image = I_Set::SET_TYPE_IMAGE;

//! A folder with readable sets and sets of another account that cannot be read:
//!   Readable      native image set (2 buffers)
//!   Foreign       native image set, unreadable (folder and ".set")
//!   FromReadable  vector set whose source is Readable
//!   FromForeign   vector set whose source is Foreign
//!   Loop          multi set listing F (unreadable) and A (readable, 2 buffers)
//!   Hollow        multi set listing F (unreadable, 1 buffer) and E (readable, no buffers)
//!   Plain         multi set listing B (readable)
//!   Target        empty multi set
//!   Outer         multi set whose ".set" is unreadable, listing the readable sub set S
//!   Loop/New, Plain/New  readable native sets inside the multi sets that no list names yet
class Neighbourhood : public UnreadableSets::ForeignFolder
{
public:
    Neighbourhood()
    {
        MultiSetTests::writeNativeSet(readable(), 2);
        MultiSetTests::writeNativeSet(foreign(), 2);
        makeVectors(fromReadable(), readable());
        makeVectors(fromForeign(), foreign());
        {
            const auto created = MultiSet::Create(loop(), QStringLiteral("Loop"), image);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("F"), 1);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("A"), 2);
            // The counts a later call would otherwise take from the stored list.
            created->Close();
        }
        UnreadableSets::stripStoredCounts(loop());
        {
            const auto created = MultiSet::Create(hollow(), QStringLiteral("Hollow"), image);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("F"), 1);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("E"), 0);
            created->Close();
        }
        UnreadableSets::stripStoredCounts(hollow());
        {
            const auto created = MultiSet::Create(plain(), QStringLiteral("Plain"), image);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("B"), 3);
        }
        MultiSet::Create(target(), QStringLiteral("Target"), image)->Close();
        {
            const auto created = MultiSet::Create(outer(), QStringLiteral("Outer"), image);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("S"), 1);
        }
        MultiSetTests::writeNativeSet(loop() + "/New", 1);
        MultiSetTests::writeNativeSet(plain() + "/New", 1);

        handOver();
        for (const QString& entry : {foreign(), foreign() + ".set", loop() + "/F", loop() + "/F.set", hollow() + "/F",
                                     hollow() + "/F.set", outer() + ".set"})
            makeForeign(entry);
    }

    QString readable() const { return root + "/Readable"; }
    QString foreign() const { return root + "/Foreign"; }
    QString fromReadable() const { return root + "/FromReadable"; }
    QString fromForeign() const { return root + "/FromForeign"; }
    QString loop() const { return root + "/Loop"; }
    QString hollow() const { return root + "/Hollow"; }
    QString plain() const { return root + "/Plain"; }
    QString target() const { return root + "/Target"; }
    QString outer() const { return root + "/Outer"; }

    //! The path relative to the folder, for answers that do not depend on where it is.
    QString relative(const QString& path) const
    {
        return path.startsWith(root + "/") ? path.mid(root.size() + 1) : path;
    }

private:
    static void makeVectors(const QString& path, const QString& source)
    {
        std::unique_ptr<SetApi::C_Set> set =
            SetApi::C_Set::Create(path, QFileInfo(path).fileName(), I_Set::SET_TYPE_VECTOR);
        set->SetSourceName(source);
        set->SetSourceMapping(1, 1, 1000);
        set->Close();
    }
};

using UnreadableSets::openMultiSet;
using UnreadableSets::yesNo;

QString listOf(const QString& path)
{
    return UnreadableSets::subSetListOf(path);
}

QString names(const Neighbourhood& n, const QList<QString>& paths)
{
    QStringList relative;
    for (const QString& path : paths)
        relative.append(n.relative(path));
    return relative.join(",");
}

QString described(const Neighbourhood& n, const std::optional<SetApi::SetFileDesc>& desc)
{
    return desc ? QStringLiteral("%1 #%2").arg(n.relative(desc->path)).arg(desc->index) : QStringLiteral("none");
}

QString described(const Neighbourhood& n, const std::shared_ptr<I_Set>& set)
{
    if (!set)
        return "null";
    const QString state = set->IsOpen() ? "open" : "closed";
    return set->GetPath().isEmpty() ? state : n.relative(set->GetPath()) + " " + state;
}

struct Row
{
    const char* call;
    //! The call about a readable set and its answer.
    std::function<QString(const Neighbourhood&)> aboutReadable;
    const char* readableAnswer;
    //! The call about (or beside) the unreadable set and its answer.
    std::function<QString(const Neighbourhood&)> aboutUnreadable;
    const char* unreadableAnswer;
    //! The unreadable entry the set log must name.
    std::function<QString(const Neighbourhood&)> logged;
};

QString foreignOf(const Neighbourhood& n)
{
    return n.foreign();
}

//! Each row about the readable set and about the unreadable one; calls that change the
//! folder get a fresh one for each call.
void checkRows(const std::vector<Row>& rows, bool callsChangeTheFolder)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.call);
        std::optional<Neighbourhood> n;
        n.emplace();
        const QStringList aboutReadable = n->run([&] { return row.aboutReadable(*n); }).split('\n');
        EXPECT_EQ(aboutReadable.value(0), QString::fromUtf8(row.readableAnswer));
        if (callsChangeTheFolder)
        {
            n.reset();
            n.emplace();
        }
        const QStringList lines = n->run([&] { return row.aboutUnreadable(*n); }).split('\n');
        EXPECT_EQ(lines.value(0), QString::fromUtf8(row.unreadableAnswer));
        // The set log names the unreadable entry and why it could not be read.
        const QStringList log = lines.mid(1);
        EXPECT_TRUE(UnreadableSets::logNamesUnreadable(log, row.logged(*n))) << "log:\n"
                                                                             << log.join("\n").toStdString();
    }
}

TEST(UnreadableNeighbour, FactoryListingAndSourceCallsAnswerInTheirFormAndLogTheReason)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    const std::vector<Row> rows = {
        {"allVisible",
         [&](const Neighbourhood& n) {
             return yesNo(factory.allVisible({n.readable(), n.loop()}));
         },
         "true",
         [&](const Neighbourhood& n) {
             return yesNo(factory.allVisible({n.readable(), n.foreign()}));
         },
         "false", foreignOf},
        {"isMultiSet", [](const Neighbourhood& n) { return yesNo(SetApi::isMultiSet(n.loop())); }, "true",
         [](const Neighbourhood& n) { return yesNo(SetApi::isMultiSet(n.foreign())); }, "false", foreignOf},
        {"isPartOfMultiSet", [](const Neighbourhood& n) { return yesNo(SetApi::isPartOfMultiSet(n.loop() + "/A")); },
         "true", [](const Neighbourhood& n) { return yesNo(SetApi::isPartOfMultiSet(n.loop() + "/F")); }, "false",
         [](const Neighbourhood& n) { return n.loop() + "/F"; }},
        {"IsSetPartOfAnyMultiSet",
         [&](const Neighbourhood& n) {
             return yesNo(SetApi::IsSetPartOfAnyMultiSet(factory.Open(n.loop() + "/A", false)));
         },
         "true",
         [&](const Neighbourhood& n) {
             return yesNo(SetApi::IsSetPartOfAnyMultiSet(factory.Open(n.outer() + "/S", false)));
         },
         "false", [](const Neighbourhood& n) { return n.outer(); }},
        {"GetTypeNameOfSet", [](const Neighbourhood& n) { return SetApi::GetTypeNameOfSet(n.readable()); }, "Image",
         [](const Neighbourhood& n) { return SetApi::GetTypeNameOfSet(n.foreign()); }, "?", foreignOf},
        {"GetSourceFile",
         [](const Neighbourhood& n) { return described(n, SetApi::GetSourceFile(n.fromReadable(), 1, image)); },
         "Readable #2",
         [](const Neighbourhood& n) { return described(n, SetApi::GetSourceFile(n.fromForeign(), 1, image)); }, "none",
         foreignOf},
        {"GetSourceFile from the unreadable set",
         [](const Neighbourhood& n) { return described(n, SetApi::GetSourceFile(n.fromReadable(), 0, image)); },
         "Readable #1",
         [](const Neighbourhood& n) { return described(n, SetApi::GetSourceFile(n.foreign(), 0, image)); }, "none",
         foreignOf},
        {"DetectSourceFile",
         [](const Neighbourhood& n) {
             return described(n, SetApi::DetectSourceFile(n.fromReadable() + "/B00002.im7", image));
         },
         "Readable #2",
         [](const Neighbourhood& n) {
             return described(n, SetApi::DetectSourceFile(n.fromForeign() + "/B00002.im7", image));
         },
         "none", foreignOf},
        {"GetSourceSet of a set",
         [&](const Neighbourhood& n) {
             return described(n, SetApi::GetSourceSet(*factory.Open(n.fromReadable(), false), image));
         },
         "Readable open",
         [&](const Neighbourhood& n) {
             return described(n, SetApi::GetSourceSet(*factory.Open(n.fromForeign(), false), image));
         },
         "closed", foreignOf},
        {"GetSourceSet of attributes",
         [](const Neighbourhood& n) {
             DataObjects::AttributesContainer attributes;
             SetApi::AssignSourceSetAttributes(attributes, SetApi::SetFileDesc(n.readable(), 1));
             const SetApi::SetFileDesc desc = SetApi::GetSourceSet(attributes);
             return desc.IsValid() ? described(n, desc) : QStringLiteral("none");
         },
         "Readable #1",
         [](const Neighbourhood& n) {
             DataObjects::AttributesContainer attributes;
             SetApi::AssignSourceSetAttributes(attributes, SetApi::SetFileDesc(n.foreign(), 1));
             const SetApi::SetFileDesc desc = SetApi::GetSourceSet(attributes);
             return desc.IsValid() ? described(n, desc) : QStringLiteral("none");
         },
         "none", foreignOf},
        {"GetSetsFromPath",
         [](const Neighbourhood& n) {
             for (const std::shared_ptr<I_Set>& set : SetApi::GetSetsFromPath(n.root, false))
                 if (set->GetPath() == n.readable())
                     return described(n, set);
             return QStringLiteral("not listed");
         },
         "Readable open",
         [](const Neighbourhood& n) {
             for (const std::shared_ptr<I_Set>& set : SetApi::GetSetsFromPath(n.root, false))
                 if (set->GetPath() == n.foreign())
                     return described(n, set);
             return QStringLiteral("not listed");
         },
         "Foreign closed", foreignOf},
        {"GetSetNamesFromPath of a folder whose parameter file cannot be read",
         [](const Neighbourhood& n) { return names(n, SetApi::GetSetNamesFromPath(n.plain(), false)); },
         "Plain/B,Plain/New",
         [](const Neighbourhood& n) { return names(n, SetApi::GetSetNamesFromPath(n.outer(), false)); }, "Outer/S",
         [](const Neighbourhood& n) { return n.outer(); }},
        {"GetSetNamesFromPath without sub sets of a folder whose parameter file cannot be read",
         [](const Neighbourhood& n) { return names(n, SetApi::GetSetNamesFromPath(n.plain(), true)); }, "Plain/New",
         [](const Neighbourhood& n) { return names(n, SetApi::GetSetNamesFromPath(n.outer(), true)); }, "Outer/S",
         [](const Neighbourhood& n) { return n.outer(); }},
        {"GetSetNamesFromPath of a folder that cannot be read",
         [](const Neighbourhood& n) { return names(n, SetApi::GetSetNamesFromPath(n.loop(), true)); }, "Loop/New",
         [](const Neighbourhood& n) { return "[" + names(n, SetApi::GetSetNamesFromPath(n.foreign(), false)) + "]"; },
         "[]", foreignOf},
        {"GetSetsFromPath of a folder whose parameter file cannot be read",
         [](const Neighbourhood& n) {
             QStringList sets;
             for (const std::shared_ptr<I_Set>& set : SetApi::GetSetsFromPath(n.plain(), false))
                 sets.append(described(n, set));
             return sets.join(",");
         },
         "Plain/B open,Plain/New open",
         [](const Neighbourhood& n) {
             QStringList sets;
             for (const std::shared_ptr<I_Set>& set : SetApi::GetSetsFromPath(n.outer(), false))
                 sets.append(described(n, set));
             return sets.join(",");
         },
         "Outer/S open", [](const Neighbourhood& n) { return n.outer(); }},
        {"GetSourceSet one step up",
         [&](const Neighbourhood& n) {
             return described(n, SetApi::GetSourceSet(factory.Open(n.fromReadable(), false)));
         },
         "Readable open",
         [&](const Neighbourhood& n) {
             return described(n, SetApi::GetSourceSet(factory.Open(n.fromForeign(), false)));
         },
         "closed", foreignOf},
    };
    checkRows(rows, false);
}

TEST(UnreadableNeighbour, MultiSetCallsAnswerInTheirFormAndLogTheReason)
{
    const std::vector<Row> rows = {
        {"RemoveSubSet",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool removed = openMultiSet(n.loop())->RemoveSubSet("A", control, feedback, nullptr);
             return yesNo(removed) + " " + listOf(n.loop()) + (QFileInfo::exists(n.loop() + "/A.set") ? " A" : "");
         },
         "true F",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool removed = openMultiSet(n.loop())->RemoveSubSet("F", control, feedback, nullptr);
             return yesNo(removed) + " " + listOf(n.loop()) + (QFileInfo::exists(n.loop() + "/F.set") ? " F" : "");
         },
         "false F,A F", [](const Neighbourhood& n) { return n.loop() + "/F"; }},
        {"determineTotalSubSetInfo",
         [](const Neighbourhood& n) { return yesNo(openMultiSet(n.plain())->determineTotalSubSetInfo()); }, "true",
         [](const Neighbourhood& n) { return yesNo(openMultiSet(n.loop())->determineTotalSubSetInfo()); }, "false",
         [](const Neighbourhood& n) { return n.loop() + "/F"; }},
        {"MoveSubSetsToMultiSet",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool moved =
                 openMultiSet(n.plain())->MoveSubSetsToMultiSet({"B"}, openMultiSet(n.target()), control, feedback);
             return yesNo(moved) + " " + listOf(n.plain()) + "|" + listOf(n.target());
         },
         "true |Plain_B",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool moved =
                 openMultiSet(n.loop())->MoveSubSetsToMultiSet({"F", "A"}, openMultiSet(n.target()), control, feedback);
             return yesNo(moved) + " " + listOf(n.loop()) + "|" + listOf(n.target());
         },
         "false F|Loop_A", [](const Neighbourhood& n) { return n.loop() + "/F"; }},
        {"CopySubSetsToMultiSet",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool copied = openMultiSet(n.plain())->CopySubSetsToMultiSet({"B"}, openMultiSet(n.target()),
                                                                                control, feedback, true);
             return yesNo(copied) + " " + listOf(n.plain()) + "|" + listOf(n.target());
         },
         "true B|Plain_B",
         [](const Neighbourhood& n) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool copied = openMultiSet(n.loop())->CopySubSetsToMultiSet({"F", "A"}, openMultiSet(n.target()),
                                                                               control, feedback, true);
             return yesNo(copied) + " " + listOf(n.loop()) + "|" + listOf(n.target());
         },
         "false F,A|Loop_A", [](const Neighbourhood& n) { return n.loop() + "/F"; }},
        {"AppendSubSet beside an unreadable first sub set",
         [](const Neighbourhood& n) {
             openMultiSet(n.plain())->AppendSubSet("New", {});
             return listOf(n.plain());
         },
         "B,New",
         [](const Neighbourhood& n) {
             const std::shared_ptr<MultiSet> set = openMultiSet(n.loop());
             set->AppendSubSet("New", {});
             return listOf(n.loop()) + " " + QString::number(set->GetSubSetCount());
         },
         "F,A,New 3", [](const Neighbourhood& n) { return n.loop() + "/F"; }},
    };
    checkRows(rows, true);
}
//! A call asked about a whole multi set, with its answer about Plain (all sub sets readable),
//! about Loop (an unreadable first sub set before a readable one with 2 buffers) and about
//! Hollow (an unreadable first sub set before an empty readable one).
struct WholeSetRow
{
    const char* call;
    std::function<QString(const QString& multiSet)> ask;
    const char* plainAnswer;
    const char* loopAnswer;
    const char* hollowAnswer;
};

TEST(UnreadableNeighbour, MultiSetWithAnUnreadableSubSetAnswersFromTheOthersAndStoresNoCount)
{
    const std::vector<WholeSetRow> rows = {
        {"isEmpty", [](const QString& path) { return yesNo(openMultiSet(path)->isEmpty()); }, "false", "false", "true"},
        {"getSize", [](const QString& path) { return QString::number(openMultiSet(path)->getSize()); }, "3", "2", "0"},
        {"getSize twice",
         [](const QString& path) {
             const std::shared_ptr<MultiSet> set = openMultiSet(path);
             set->getSize();
             return QString::number(set->getSize());
         },
         "3", "2", "0"},
        {"getMaxSetSize", [](const QString& path) { return QString::number(openMultiSet(path)->getMaxSetSize()); }, "3",
         "2", "0"},
        {"hasTraces", [](const QString& path) { return yesNo(openMultiSet(path)->hasTraces()); }, "false", "false",
         "false"},
        {"supportsRemoveItem", [](const QString& path) { return yesNo(openMultiSet(path)->supportsRemoveItem()); },
         "true", "true", "true"},
        {"GetTypeIdentifier", [](const QString& path) { return openMultiSet(path)->GetTypeIdentifier(); },
         "SET_TYPE_ID_IMAGE", "SET_TYPE_ID_IMAGE", "SET_TYPE_ID_IMAGE"},
        {"GetSetType holds the type of the sub sets",
         [](const QString& path) { return yesNo((openMultiSet(path)->GetSetType() & image) != 0); }, "true", "true",
         "true"},
        {"GetTypeNameOfSet of the path", [](const QString& path) { return SetApi::GetTypeNameOfSet(path); },
         "Image multi set", "Image multi set", "Image multi set"},
        {"GetTypeNameOfSet of the set",
         [](const QString& path) { return SetApi::GetTypeNameOfSet(C_SetFactory::Instance().Open(path, false)); },
         "Image multi set", "Image multi set", "Image multi set"},
        {"determineTotalSubSetInfo",
         [](const QString& path) { return yesNo(openMultiSet(path)->determineTotalSubSetInfo()); }, "true", "false",
         "false"},
        {"updateSize",
         [](const QString& path) {
             const std::shared_ptr<MultiSet> set = openMultiSet(path);
             set->updateSize();
             return QString::number(set->getSize());
         },
         "3", "2", "0"},
    };
    for (const WholeSetRow& row : rows)
    {
        SCOPED_TRACE(row.call);
        Neighbourhood n;
        const auto ask = [&](const QString& path) {
            return n.run([&]() -> QString {
                try
                {
                    return row.ask(path);
                }
                catch (const std::exception& error)
                {
                    return QStringLiteral("throws: ") + QString::fromLocal8Bit(error.what());
                }
            });
        };
        EXPECT_EQ(ask(n.plain()).split('\n').value(0).toStdString(), row.plainAnswer);
        for (const auto& [path, answer] :
             {std::pair{n.loop(), row.loopAnswer}, std::pair{n.hollow(), row.hollowAnswer}})
        {
            SCOPED_TRACE(n.relative(path).toStdString());
            // No count that leaves the unreadable sub set out may be stored in the list.
            const QString list = path + "/RecLoopData.xml";
            const QByteArray before = MultiSetTests::readFile(list);
            ASSERT_FALSE(before.isEmpty());
            const QStringList lines = ask(path).split('\n');
            EXPECT_EQ(lines.value(0).toStdString(), answer);
            EXPECT_EQ(MultiSetTests::readFile(list).toStdString(), before.toStdString());
            // The set log names the unreadable sub set and why it could not be read.
            const QStringList log = lines.mid(1);
            EXPECT_TRUE(UnreadableSets::logNamesUnreadable(log, path + "/F")) << "log:\n"
                                                                              << log.join("\n").toStdString();
        }
    }
}
} // namespace
