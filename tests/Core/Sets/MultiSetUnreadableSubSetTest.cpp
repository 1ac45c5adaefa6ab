// Every call of the multi-set interfaces, met with a multi set one of whose sub sets belongs
// to another account and cannot be read: the first, the middle or the last of three. Each row
// names the call's declared form: a call that reports by bool, by code or by a value answers
// in that form with the reason in the set log; a call that throws gives an error of the
// library's hierarchy that names the unreadable sub set and why. Where the call refuses, the
// folder tree is byte for byte as it was.
//
// Run as root (as CI does), the folder belongs to the unprivileged account, the unreadable
// sub set to root (mode 0700 and 0600), and the calls run in a child that dropped to the
// unprivileged account. Run as an ordinary user, the unreadable entries have mode 0 and the
// calls run in the test process.

#include "FolderTree.h"
#include "NumberedLoop.h"
#include "StoredMultiSetSupport.h"
#include "UnreadableSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/MultiSetFacade.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetTypeNames.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// The one set type used here: Target is created with it, ConvertMultiSetToSingleSets receives it,
// and the GetSetType row tests for its bit.
constexpr auto image = I_Set::SET_TYPE_IMAGE;

using NumberedLoop::firstPixel;
using NumberedLoop::sizes;

//! In a fresh folder:
//!   Loop      multi set listing S0, S1, S2 (sizes above, no stored counts); sub set
//!             `unreadable` belongs to another account
//!   Loop/New  a readable native set inside Loop that the list does not name
//!   Target    an empty multi set
class Fixture : public UnreadableSets::ForeignFolder
{
public:
    // Everything that has to be written goes in first; the unreadable sub set is cut off last,
    // because the folder cannot be filled in after that. `position` must hold its value before the
    // body runs, since unreadablePath() is built from it.
    explicit Fixture(unsigned int unreadable) : position(unreadable)
    {
        NumberedLoop::make(loop(), QStringLiteral("Loop"));
        MultiSetTests::writeNativeSet(loop() + "/New", 1);
        MultiSet::Create(target(), QStringLiteral("Target"), image)->Close();
        handOver();
        // A sub set is a folder with a .set file of the same name beside it, and both are made
        // foreign. For position 1 these are Loop/S1 and Loop/S1.set.
        for (const QString& entry : {unreadablePath(), unreadablePath() + ".set"})
            makeForeign(entry);
    }

    static QString subSetName(unsigned int k) { return NumberedLoop::subSetName(k); }

    // Index of the unreadable sub set in `sizes`, 0 to 2. Being const it rules out assigning one
    // fixture to another, so checkRows replaces a fixture by destroying it and building the next.
    const unsigned int position;
    QString loop() const { return root + "/Loop"; }
    QString target() const { return root + "/Target"; }
    QString unreadableName() const { return subSetName(position); }
    QString unreadablePath() const { return loop() + "/" + unreadableName(); }
    //! A readable sub set: the one after the unreadable one, cyclically.
    QString readableName() const { return subSetName((position + 1) % sizes.size()); }

    std::shared_ptr<MultiSet> open(const QString& path) const { return UnreadableSets::openMultiSet(path); }
    std::shared_ptr<MultiSet> loopSet() const { return open(loop()); }

    QString list(const QString& path) const { return UnreadableSets::subSetListOf(path); }

    //! What a read of the call gives: "E" for an error of the hierarchy that names the
    //! unreadable sub set and the reason, "not thrown" when nothing was thrown, else the
    //! error's text.
    QString thrown(const std::function<void()>& call) const
    {
        // The handler for the library's hierarchy stands first, so an RTE::Exception is judged by
        // its text and only other standard exceptions reach the second handler. Anything not
        // derived from either passes through.
        try
        {
            call();
        }
        catch (const RTE::Exception& error)
        {
            // Both parts are required: the full path, so that naming only the multi set does not
            // count, and the C library's own text for EACCES, so that the wording of the system
            // message is not fixed here. An error that lacks either comes back with its whole
            // text, which then shows in the failed comparison.
            const QString text = error.message();
            return text.contains(unreadablePath()) && text.contains(QString::fromLocal8Bit(std::strerror(EACCES)))
                       ? QStringLiteral("E")
                       : QStringLiteral("unclear: ") + text;
        }
        catch (const std::exception& error)
        {
            return QStringLiteral("not of the hierarchy: ") + QString::fromLocal8Bit(error.what());
        }
        return QStringLiteral("not thrown");
    }

    //! Runs the function as the unprivileged account (as root) or in this process: its
    //! answer ("escaped: " and the text where it threw), then one line per entry of the set
    //! log.
    QStringList run(const std::function<QString()>& function) const
    {
        return ForeignFolder::run([&function]() -> QString {
                   try
                   {
                       return function();
                   }
                   catch (const std::exception& error)
                   {
                       return QStringLiteral("escaped: ") + QString::fromLocal8Bit(error.what());
                   }
               })
            .split('\n');
    }
};

//! The total of the sub sets other than the unreadable one.
unsigned int readableTotal(unsigned int position)
{
    // For position 1 this gives sizes[0] + sizes[2].
    unsigned int total = 0;
    for (unsigned int k = 0; k < sizes.size(); ++k)
        if (k != position)
            total += sizes[k];
    return total;
}

//! The first multi-set index that lies at or after the unreadable sub set.
unsigned int firstUnplaced(unsigned int position)
{
    // An item's multi-set index is the sum of the sizes before its sub set plus its place in it.
    // The size of an unreadable sub set is unknown, so no index from its start onwards can be
    // assigned. Position 0 gives 0, so no item can be placed; position 2 gives sizes[0] +
    // sizes[1].
    unsigned int offset = 0;
    for (unsigned int k = 0; k < position; ++k)
        offset += sizes[k];
    return offset;
}

//! Per multi-set index 0 ... total (one past the last item): the first pixel where the item
//! can be placed, "E" where it lies at or after the unreadable sub set.
QString expectedItems(unsigned int position)
{
    // Item j of sub set k has the first pixel 100 * k + j, so item 1 of S2 is 201. `index` counts
    // on across the sub sets, and the comparison with firstUnplaced() turns every item from the
    // unreadable sub set onwards into "E", readable sub sets behind it included.
    QStringList items;
    unsigned int index = 0;
    for (unsigned int k = 0; k < sizes.size(); ++k)
        for (unsigned int j = 0; j < sizes[k]; ++j, ++index)
            items.append(index < firstUnplaced(position) ? QString::number(100 * k + j) : QStringLiteral("E"));
    // The index one past the last item is refused in the same way, because without the unreadable
    // size nobody can tell that it is past the end.
    items.append(QStringLiteral("E"));
    return items.join(",");
}

//! Each index 0 ... total asked through the call, which gives the item's first pixel or "ok".
QString itemsThrough(const Fixture& f, const std::function<QString(const MultiSet&, unsigned int)>& read)
{
    // One open set answers all the indices, so a refusal at one index must not spoil the answers
    // to the next. The set is opened outside thrown(): should opening fail, the row's answer
    // becomes "escaped: " and the text, not a list of items.
    const std::shared_ptr<MultiSet> set = f.loopSet();
    QStringList items;
    unsigned int total = 0;
    // The sizes come from the test's own table and include the unreadable sub set, whose size the
    // set itself cannot tell.
    for (unsigned int size : sizes)
        total += size;
    // The bound is inclusive, to match the extra entry at the end of expectedItems().
    for (unsigned int index = 0; index <= total; ++index)
    {
        QString item;
        // Each index has its own thrown(), so the loop goes on after an error. `item` is used only
        // when the read returned; otherwise the error's short form takes its place.
        const QString error = f.thrown([&] { item = read(*set, index); });
        items.append(error == QLatin1String("not thrown") ? item : error);
    }
    return items.join(",");
}

//! The answers "ok" per index: placed items read, the others are refused as above.
QString expectedOk(unsigned int position)
{
    // Only entries made up wholly of digits are replaced, so "0,1,E,E" becomes "ok,ok,E,E". This
    // suits calls whose result carries no number to compare.
    return expectedItems(position).split(',').replaceInStrings(QRegularExpression("^\\d+$"), "ok").join(",");
}

using UnreadableSets::yesNo;

// How a call reports. checkRows tells only Throws from the others: Bool, Code and Value all
// require the reason in the set log and differ just in the trace text.
enum class Form
{
    Bool,
    Code,
    Value,
    Throws,
};

const char* formName(Form form)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when Form grows.
    switch (form)
    {
    case Form::Bool:
        return "bool";
    case Form::Code:
        return "code";
    case Form::Value:
        return "value";
    case Form::Throws:
        return "throws";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// One call with its expected answer. `ask` goes through Fixture::run() and so meets the folder as
// the unprivileged account, while `expected` is evaluated directly in the test process and should
// be worked out from the fixture's names and sizes, without opening a set.
struct Row
{
    const char* call;
    Form form;
    // The answer has to fit on one line, because run() takes the lines after the first for the set
    // log.
    std::function<QString(const Fixture&)> ask;
    std::function<QString(const Fixture&)> expected;
    //! Whether the call meets the unreadable sub set (and must name it in the log when it
    //! does not throw).
    std::function<bool(unsigned int position)> meetsIt;
    //! Whether the call may change the folder; every other call leaves it byte for byte.
    bool changes = false;
};

// For rows of the form Throws the predicate is not evaluated, since the error itself has to name
// the sub set; there `always` merely documents the call.
bool always(unsigned int)
{
    return true;
}

// Drops the demand for a log entry; it does not demand that the log be empty.
bool never(unsigned int)
{
    return false;
}

//! Calls that ask only the first readable sub set meet the unreadable one when it is first.
bool whenFirst(unsigned int position)
{
    return position == 0;
}

// Runs every row against each of the three positions. Rows that leave the folder alone share one
// fixture, which is sound because the tree is compared after each of them. The comparison does not
// stop the test, so after a row that did alter the folder, failures of later rows may be mere
// consequences.
void checkRows(const std::vector<Row>& rows)
{
    for (unsigned int position = 0; position < sizes.size(); ++position)
    {
        SCOPED_TRACE("unreadable sub set S" + std::to_string(position));
        // Held in an optional so that it can be rebuilt in the middle of the loop, after a row
        // that changes the folder.
        std::optional<Fixture> f;
        f.emplace(position);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.call) + " (" + formName(row.form) + ")");
            // Covers the whole root, not just Loop, so anything written to Target or to a new
            // folder beside them is noticed too.
            const SetTest::Tree before = SetTest::folderTree(f->root);
            const QStringList lines = f->run([&] { return row.ask(*f); });
            // The answers are compared as std::string so that a mismatch is printed readably.
            // value(0) gives an empty string instead of reading out of range if there is no line.
            EXPECT_EQ(lines.value(0).toStdString(), row.expected(*f).toStdString());
            // Rows that throw are left out because their "E" already proves that the error carried
            // the path and the reason.
            if (row.form != Form::Throws && row.meetsIt(position))
            {
                // The set log names the unreadable sub set and why it could not be read.
                const QStringList log = lines.mid(1);
                EXPECT_TRUE(UnreadableSets::logNamesUnreadable(log, f->unreadablePath()))
                    << "log:\n"
                    << log.join("\n").toStdString();
            }
            if (row.changes)
            {
                // The next row must not see what this one changed, so the folder is built anew for
                // the same position. The `continue` skips the tree comparison, which a permitted
                // change would fail.
                f.reset();
                f.emplace(position);
                continue;
            }
            // This also holds for the rows that throw: a refused call must not leave anything half
            // done.
            EXPECT_TREE(before, SetTest::folderTree(f->root));
        }
    }
}

// The rows that go through itemsThrough() ask by multi-set index and lose everything from the
// unreadable sub set onwards. The rows that ask by sub set lose only the unreadable one, as they
// do not depend on its size.
TEST(MultiSetUnreadableSubSet, ReadsPlaceTheItemsBeforeItAndNameItForTheOthers)
{
    const std::vector<Row> rows = {
        {"LoadBuffer", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 // The pixel tells sub set and item apart, so an item read from the wrong place
                 // shows up as a wrong number even though nothing was thrown.
                 return QString::number(firstPixel(set.LoadBuffer(index).get()));
             });
         },
         [](const Fixture& f) { return expectedItems(f.position); }, always},
        {"load", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 // A null result without an error gives "none", which matches neither "ok" nor "E"
                 // and fails the row.
                 return set.load(index) ? QStringLiteral("ok") : QStringLiteral("none");
             });
         },
         [](const Fixture& f) { return expectedOk(f.position); }, always},
        {"loadPlane", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 return set.loadPlane(index, 0, 0) ? QStringLiteral("ok") : QStringLiteral("none");
             });
         },
         [](const Fixture& f) { return expectedOk(f.position); }, always},
        {"GetBufferStructureInformation", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 // The result is dropped; the row only asks whether the call can place the index.
                 set.GetBufferStructureInformation(index);
                 return QStringLiteral("ok");
             });
         },
         [](const Fixture& f) { return expectedOk(f.position); }, always},
        {"GetAttributes", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 set.GetAttributes(index);
                 return QStringLiteral("ok");
             });
         },
         [](const Fixture& f) { return expectedOk(f.position); }, always},
        {"getSubSetAndItemIndex", Form::Throws,
         [](const Fixture& f) {
             return itemsThrough(f, [](const MultiSet& set, unsigned int index) {
                 const auto [subSet, item] = set.getSubSetAndItemIndex(index);
                 // Rebuilds the pixel number from the answer itself: a sub set path ending in S2
                 // with item 1 gives 100 * 2 + 1 = 201. The row can thus share expectedItems()
                 // with LoadBuffer without reading a buffer.
                 return QString::number(100 * QFileInfo(subSet->GetPath()).fileName().mid(1).toUInt() + item);
             });
         },
         [](const Fixture& f) { return expectedItems(f.position); }, always},
        {"GetSubSetAt and its items", Form::Throws,
         [](const Fixture& f) {
             const std::shared_ptr<MultiSet> set = f.loopSet();
             QStringList items;
             for (unsigned int k = 0; k < sizes.size(); ++k)
             {
                 QStringList pixels;
                 // Opening the sub set and reading its items share one thrown(), so an error at
                 // either point turns the whole sub set into a single "E" and drops the pixels
                 // gathered before it.
                 const QString error = f.thrown([&] {
                     const std::shared_ptr<I_Set> subSet = set->GetSubSetAt(k);
                     for (unsigned int j = 0; j < subSet->getSize(); ++j)
                         pixels.append(QString::number(firstPixel(subSet->LoadBuffer(j).get())));
                 });
                 items.append(error == QLatin1String("not thrown") ? pixels.join(" ") : error);
             }
             return items.join(",");
         },
         [](const Fixture& f) {
             // Only the entry at `position` is "E". With S1 unreadable, S0 and S2 still give all
             // their pixels, although the items of S2 have no multi-set index in that state.
             QStringList items;
             for (unsigned int k = 0; k < sizes.size(); ++k)
             {
                 QStringList pixels;
                 for (unsigned int j = 0; j < sizes[k]; ++j)
                     pixels.append(QString::number(100 * k + j));
                 items.append(k == f.position ? QStringLiteral("E") : pixels.join(" "));
             }
             return items.join(",");
         },
         always},
        {"getSubSetAt", Form::Throws,
         [](const Fixture& f) { return f.thrown([&] { f.loopSet()->getSubSetAt(f.position); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"GetGlobalAndFrameAttributes of each sub set's first item", Form::Value,
         [](const Fixture& f) {
             const std::shared_ptr<I_Set> set = f.loopSet();
             QStringList answers;
             // The function answers by value, so not even the unreadable sub set may make it
             // throw; its reason is looked for in the log instead. A separate thrown() for each
             // sub set shows which one broke the rule.
             for (unsigned int k = 0; k < sizes.size(); ++k)
                 answers.append(f.thrown([&] { SetApi::GetGlobalAndFrameAttributes(set, SetApi::SetIndex(0, k)); }));
             return answers.join(",");
         },
         [](const Fixture&) { return QStringLiteral("not thrown,not thrown,not thrown"); }, always},
        {"GetExternalDataFiles of the sub set", Form::Throws,
         [](const Fixture& f) { return f.thrown([&] { f.loopSet()->GetExternalDataFiles(f.unreadableName()); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"GetScanInfo", Form::Throws, [](const Fixture& f) { return f.thrown([&] { f.loopSet()->GetScanInfo(); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"GetParameterTree", Form::Throws,
         [](const Fixture& f) {
             std::shared_ptr<RTE::Parameter::C_Tree> tree;
             const QString error = f.thrown([&] { tree = f.loopSet()->GetParameterTree(); });
             // Keeps three outcomes apart: an error, a tree, and a null pointer returned without
             // an error.
             return error == QLatin1String("not thrown") ? QString(tree ? "tree" : "none") : error;
         },
         // The tree is sub set 0's; a native set has none.
         [](const Fixture& f) { return f.position == 0 ? QStringLiteral("E") : QStringLiteral("none"); }, whenFirst},
        {"MultiSetFacade of the sub set", Form::Throws,
         [](const Fixture& f) { return f.thrown([&] { SetApi::MultiSetFacade facade(f.unreadablePath()); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"MultiSetFacade of a readable sub set", Form::Value,
         [](const Fixture& f) {
             // The facade is built on the sub set's path, and the size expected is that sub set's
             // own, not the largest in Loop. With S2 unreadable the readable one is S0, so
             // sizes[0] is expected. An error here is not caught by thrown() and would show as
             // "escaped: ".
             const SetApi::MultiSetFacade facade(f.loop() + "/" + f.readableName());
             return QString::number(facade.getMaxSetSize());
         },
         [](const Fixture& f) { return QString::number(sizes[(f.position + 1) % sizes.size()]); }, never},
    };
    checkRows(rows);
}

// No row here sets `changes`, so checkRows compares the tree after each call. A total worked out
// without the unreadable sub set would be noticed if it were written to the folder as a stored
// count.
TEST(MultiSetUnreadableSubSet, QueriesAnswerFromTheReadableSubSetsAndStoreNothing)
{
    const std::vector<Row> rows = {
        {"isEmpty", Form::Bool, [](const Fixture& f) { return yesNo(f.loopSet()->isEmpty()); },
         [](const Fixture&) { return QStringLiteral("false"); }, whenFirst},
        {"getSize", Form::Value, [](const Fixture& f) { return QString::number(f.loopSet()->getSize()); },
         [](const Fixture& f) { return QString::number(readableTotal(f.position)); }, always},
        {"GetInfo", Form::Value,
         [](const Fixture& f) {
             // `first` and `last` start at 1 while 0 is expected for both, so a parameter the call
             // leaves unset fails the row.
             unsigned int count = 0;
             unsigned int first = 1;
             unsigned int last = 1;
             f.loopSet()->GetInfo(count, first, last);
             return QStringLiteral("%1 %2 %3").arg(count).arg(first).arg(last);
         },
         [](const Fixture& f) { return QStringLiteral("%1 0 0").arg(readableTotal(f.position)); }, always},
        {"getMaxSetSize", Form::Value, [](const Fixture& f) { return QString::number(f.loopSet()->getMaxSetSize()); },
         [](const Fixture& f) {
             // With S1 unreadable this is the larger of sizes[0] and sizes[2].
             unsigned int largest = 0;
             for (unsigned int k = 0; k < sizes.size(); ++k)
                 if (k != f.position)
                     largest = std::max(largest, sizes[k]);
             return QString::number(largest);
         },
         always},
        {"determineTotalSubSetInfo", Form::Bool,
         [](const Fixture& f) { return yesNo(f.loopSet()->determineTotalSubSetInfo()); },
         [](const Fixture&) { return QStringLiteral("false"); }, always},
        {"updateSize", Form::Value,
         [](const Fixture& f) {
             // The set is held in a variable because the effect of updateSize() is read back from
             // the same object.
             const std::shared_ptr<MultiSet> set = f.loopSet();
             set->updateSize();
             return QString::number(set->getSize());
         },
         [](const Fixture& f) { return QString::number(readableTotal(f.position)); }, always},
        {"hasTraces", Form::Bool, [](const Fixture& f) { return yesNo(f.loopSet()->hasTraces()); },
         [](const Fixture&) { return QStringLiteral("false"); }, whenFirst},
        {"supportsRemoveItem", Form::Bool, [](const Fixture& f) { return yesNo(f.loopSet()->supportsRemoveItem()); },
         [](const Fixture&) { return QStringLiteral("true"); }, whenFirst},
        {"GetTypeIdentifier", Form::Value, [](const Fixture& f) { return f.loopSet()->GetTypeIdentifier(); },
         [](const Fixture&) { return QStringLiteral("SET_TYPE_ID_IMAGE"); }, whenFirst},
        {"GetSetType", Form::Value, [](const Fixture& f) { return yesNo((f.loopSet()->GetSetType() & image) != 0); },
         [](const Fixture&) { return QStringLiteral("true"); }, whenFirst},
        {"GetTypeNameOfSet", Form::Value, [](const Fixture& f) { return SetApi::GetTypeNameOfSet(f.loop()); },
         [](const Fixture&) { return QStringLiteral("Image multi set"); }, whenFirst},
        {"GetSubSetTitlesWithExternalData", Form::Value,
         [](const Fixture& f) { return f.loopSet()->GetSubSetTitlesWithExternalData(QList<QString>{}).join(","); },
         // A sub set that cannot be read may use any files: it counts, under its list name.
         [](const Fixture&) { return QStringLiteral("S0,S1,S2"); }, always},
        {"GroupSubSetsByExternalData", Form::Value,
         [](const Fixture& f) {
             // Each group is written as its number of files, a colon and its sub set names. The
             // unreadable sub set has to stay in the one group without files, together with the
             // two readable ones.
             QStringList groups;
             for (const auto& [files, names] : f.loopSet()->GroupSubSetsByExternalData({"S0", "S1", "S2"}))
                 groups.append(QString::number(files.size()) + ":" + names.join(" "));
             return groups.join(",");
         },
         [](const Fixture&) { return QStringLiteral("0:S0 S1 S2"); }, always},
        {"isMultiSet", Form::Bool, [](const Fixture& f) { return yesNo(SetApi::isMultiSet(f.loop())); },
         [](const Fixture&) { return QStringLiteral("true"); }, never},
        {"isPartOfMultiSet of the sub set", Form::Bool,
         [](const Fixture& f) { return yesNo(SetApi::isPartOfMultiSet(f.unreadablePath())); },
         [](const Fixture&) { return QStringLiteral("false"); }, always},
        {"IsSetPartOfAnyMultiSet of a readable sub set", Form::Bool,
         [](const Fixture& f) {
             // The question starts from a readable sub set and has to be answered with true
             // although a neighbour in the same list cannot be read.
             return yesNo(SetApi::IsSetPartOfAnyMultiSet(
                 C_SetFactory::Instance().Open(f.loop() + "/" + f.readableName(), false)));
         },
         [](const Fixture&) { return QStringLiteral("true"); }, never},
        {"GetMultiSetFromSubSet of a readable sub set", Form::Value,
         [](const Fixture& f) {
             return QFileInfo(SetApi::GetMultiSetFromSubSet(
                                  C_SetFactory::Instance().Open(f.loop() + "/" + f.readableName(), false))
                                  ->GetPath())
                 .fileName();
         },
         [](const Fixture&) { return QStringLiteral("Loop"); }, never},
        {"the list: count, names, index, contains, labels, free title", Form::Value,
         [](const Fixture& f) {
             // These answers come from the list and the labels, so they have to be complete
             // although one sub set is unreadable. The names go to SortSubSets out of order, so
             // that a call that merely returned its input would fail.
             const std::shared_ptr<MultiSet> set = f.loopSet();
             const auto sub = C_SetFactory::Instance().Open(f.loop() + "/" + f.readableName(), false);
             // QFileInfo keeps the last part of the path, so the row holds whether the call gives
             // a bare name or a full path.
             return QStringList{QString::number(set->GetSubSetCount()),
                                QFileInfo(set->GetSubSetName(f.position)).fileName(),
                                QFileInfo(set->getSubSetName(f.position)).fileName(),
                                QString::number(set->GetSubSetIndex(sub)),
                                yesNo(set->Contains(f.unreadableName())),
                                set->SortSubSets({"S2", "S0", "S1"}).join(" "),
                                set->GetLabelForSet(),
                                set->GetLabelForSubSets(),
                                SetApi::GetLabelForSubSets(set),
                                set->CreateUniqueSubSetTitle(f.unreadableName()),
                                set->GetTitle()}
                 .join(",");
         },
         [](const Fixture& f) {
             // In the order of the calls above. With S0 unreadable the readable sub set is S1, and
             // the whole answer reads "3,S0,S0,1,true,S0 S1 S2,Image,Cycle,Cycle,S0_01,Loop".
             return QStringList{"3",
                                f.unreadableName(),
                                f.unreadableName(),
                                QString::number((f.position + 1) % sizes.size()),
                                "true",
                                "S0 S1 S2",
                                "Image",
                                "Cycle",
                                "Cycle",
                                f.unreadableName() + "_01",
                                "Loop"}
                 .join(",");
         },
         never},
        {"copyToChildren", Form::Value,
         [](const Fixture& f) {
             // The call gives no result, so the row passes when it returns without throwing, names
             // the unreadable sub set in the log and leaves the folder as it was, the readable sub
             // sets included.
             auto tree = std::make_shared<RTE::Parameter::C_Tree>();
             auto camera = RTE::Parameter::CreateCategory("Camera", "Camera", QString());
             camera->AddChild(RTE::Parameter::CreateInteger("Gain", 3));
             tree->AddChild(camera);
             f.loopSet()->copyToChildren(tree);
             return QStringLiteral("done");
         },
         [](const Fixture&) { return QStringLiteral("done"); }, always},
        {"Close", Form::Value,
         [](const Fixture& f) {
             const std::shared_ptr<MultiSet> set = f.loopSet();
             // Makes the set meet the unreadable sub set before it is closed; the getSize row
             // above shows that this call logs it.
             set->getSize();
             set->Close();
             return yesNo(set->IsOpen());
         },
         [](const Fixture&) { return QStringLiteral("false"); }, always},
    };
    checkRows(rows);
}

// All of these are refused for every position. removeItemRange(0, 0) fails even when S2 is the
// unreadable one and item 0 lies well before it. As no row sets `changes`, the tree comparison
// proves that nothing was touched before the refusal.
TEST(MultiSetUnreadableSubSet, ChangesFindItBeforeTheyChangeAnything)
{
    const std::vector<Row> rows = {
        {"removeItemRange", Form::Throws,
         [](const Fixture& f) { return f.thrown([&] { f.loopSet()->removeItemRange(0, 0); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"removeItem", Form::Throws, [](const Fixture& f) { return f.thrown([&] { f.loopSet()->removeItem(1); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"RemoveSubSet of the sub set", Form::Bool,
         [](const Fixture& f) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             // This call reports by bool, so an exception would show as "escaped: " and fail the
             // row; the reason has to be in the log.
             return yesNo(f.loopSet()->RemoveSubSet(f.unreadableName(), control, feedback, nullptr));
         },
         [](const Fixture&) { return QStringLiteral("false"); }, always},
        {"RenameSubSet of the sub set", Form::Throws,
         [](const Fixture& f) { return f.thrown([&] { f.loopSet()->RenameSubSet(f.unreadableName(), "Renamed"); }); },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
        {"ConvertMultiSetToSingleSets", Form::Throws,
         [](const Fixture& f) {
             return f.thrown([&] {
                 // The output folder lies below the fixture's root, so a Single folder begun
                 // before the refusal would appear in the tree comparison.
                 SetApi::ConvertMultiSetToSingleSets(*f.loopSet(), f.loop(), f.root + "/Single", QString(), image);
             });
         },
         [](const Fixture&) { return QStringLiteral("E"); }, always},
    };
    checkRows(rows);
}

// Each row here may change the folder, so checkRows builds a new fixture after it and compares no
// tree. The answers therefore carry the sub set lists as they stand after the call.
TEST(MultiSetUnreadableSubSet, ChangesOfTheListAndOfTheOtherSubSetsGoOnWithoutIt)
{
    const std::vector<Row> rows = {
        {"CopySubSetsToMultiSet", Form::Bool,
         [](const Fixture& f) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool copied =
                 f.loopSet()->CopySubSetsToMultiSet({"S0", "S1", "S2"}, f.open(f.target()), control, feedback, true);
             // The lists are read in the same run as the call, after it returned: first the
             // source's, then the target's, separated by a bar.
             return yesNo(copied) + " " + f.list(f.loop()) + "|" + f.list(f.target());
         },
         [](const Fixture& f) {
             // False reports that not everything was copied, yet the readable sub sets do arrive,
             // with the source's title in front. With S1 unreadable the answer is "false
             // S0,S1,S2|Loop_S0,Loop_S2", the source list being unchanged.
             QStringList copied;
             for (unsigned int k = 0; k < sizes.size(); ++k)
                 if (k != f.position)
                     copied.append("Loop_" + Fixture::subSetName(k));
             return "false S0,S1,S2|" + copied.join(",");
         },
         always, true},
        {"MoveSubSetsToMultiSet", Form::Bool,
         [](const Fixture& f) {
             RTE::ActivityControl control;
             RTE::ActivityFeedback feedback;
             const bool moved =
                 f.loopSet()->MoveSubSetsToMultiSet({"S0", "S1", "S2"}, f.open(f.target()), control, feedback);
             return yesNo(moved) + " " + f.list(f.loop()) + "|" + f.list(f.target());
         },
         [](const Fixture& f) {
             // Unlike the copy, a move takes the readable sub sets out of the source list. With S1
             // unreadable the answer is "false S1|Loop_S0,Loop_S2".
             QStringList moved;
             for (unsigned int k = 0; k < sizes.size(); ++k)
                 if (k != f.position)
                     moved.append("Loop_" + Fixture::subSetName(k));
             return "false " + f.unreadableName() + "|" + moved.join(",");
         },
         always, true},
        {"AppendSubSet", Form::Value,
         [](const Fixture& f) {
             // New is the readable set inside Loop that the list did not name; it has to be added
             // at the end, with the unreadable entry keeping its place.
             f.loopSet()->AppendSubSet("New", {});
             return f.list(f.loop());
         },
         [](const Fixture&) { return QStringLiteral("S0,S1,S2,New"); }, whenFirst, true},
        {"ChangePathInConfiguration", Form::Bool,
         [](const Fixture& f) {
             // This edits only the list entry: the call succeeds although the fixture has no set
             // called Other, and it need not read the sub set it renames in the list.
             const bool changed = f.loopSet()->ChangePathInConfiguration(f.unreadableName(), "Other");
             return yesNo(changed) + " " + f.list(f.loop());
         },
         [](const Fixture& f) {
             QStringList names = {"S0", "S1", "S2"};
             // The entry is replaced in place, so with S2 unreadable the answer is "true
             // S0,S1,Other". The cast is there because the list's index type is signed.
             names[static_cast<int>(f.position)] = "Other";
             return "true " + names.join(",");
         },
         never, true},
    };
    checkRows(rows);
}
} // namespace
