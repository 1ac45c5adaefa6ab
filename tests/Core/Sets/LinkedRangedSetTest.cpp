// The linked-range set: a set of its own name and folder whose buffers are an index range of
// another set. What it writes (the .set file), what it reads (the linked set's data at the
// mapped index, through every reading operation), what it refuses, and how it treats the
// linked set that the factory's cache shares with other holders: it never closes it for
// them, never changes how it writes, and a chain of links that leads back to itself fails
// instead of recursing.

#include "DerivedSetsSupport.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/LinkedRangedSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using DerivedSetsTest::Content;
using DerivedSetsTest::describeReads;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::LinkedRangedSet;

namespace
{
// The parameters run actual first, expected second, while the helper below takes the expected text
// first. Swapping the arguments in a call still compares the same texts but labels them the wrong
// way round in the failure message.
void expectSameReads(const std::string& actual, const std::string& expected)
{
    DataObjectDescription::expectSameDescription(expected, actual, "reads");
}

// A file that can't be opened gives an empty array, the same result as an empty file, so a test
// that must tell the two apart has to check for existence itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, which lets a test write the same .set file again for its next row.
// The file is closed when the function returns, so a set can be opened from it right after. A
// failed ASSERT leaves just this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

//! The message of the exception of the given type thrown by the call; a failure when none is thrown.
template <typename E>
QString messageOf(const std::function<void()>& call)
{
    // The handler for E has to stand before the one for std::exception, or an E derived from the
    // latter would be reported as the wrong type. Types derived from E match too, so
    // messageOf<RTE::Exception> accepts its subclasses. What is no std::exception passes through
    // to the test framework. After a failure the null string returned also makes the caller's
    // comparison with a real message fail.
    try
    {
        call();
    }
    catch (const E& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "another exception: " << e.what();
        return QString();
    }
    ADD_FAILURE() << "no exception";
    return QString();
}

//! A linked set in memory that counts what is asked of it. Its index axis maps a value v
//! to index floor(v).
class ProbeSet : public SetTests::BareSet
{
public:
    // In size(size) the outer name is the member and the inner one the parameter. The default of
    // 30 leaves room beyond the highest linked index, 20, that the ranges over a probe use.
    explicit ProbeSet(const QString& path, unsigned int size = 30) : BareSet(path), size(size) {}

    bool isEmpty() const override { return size == 0; }
    unsigned int getSize() const override { return size; }
    QString GetTypeIdentifier() const override { return SetApi::SET_TYPE_ID_IMAGE; }
    E_SetType GetSetType() const override { return SET_TYPE_IMAGE; }
    QString GetBufferTitle(unsigned int index) const override { return QStringLiteral("B%1").arg(index); }
    unsigned int GetSourceIndex(unsigned int index) const override { return index; }
    void Close() override
    {
        // Counts every call, also one on a set already closed, so a test that expects one close
        // notices a second.
        ++closes;
        // The counter belongs to the test and must outlive this set, because it is written through
        // the pointer even when the close comes from the owner's destructor.
        if (closesSeenOutside != nullptr)
            ++*closesSeenOutside;
        BareSet::Close();
    }
    // The comma counts the call and then answers false. A linked-range set is expected to answer
    // true here, so a call passed on to the probe would show in the result as well as in the
    // count.
    bool WriteSetFile() override { return ++writes, false; }
    // The four storage calls answer true, the opposite of what a linked-range set is expected to
    // answer, so forwarding one of them can't go unnoticed. They share one counter, since the test
    // wants it to stay at zero.
    bool SetPackTypeWord(BufferApi::BufferPackType_t) override { return ++storageChanges, true; }
    bool SetPackTypeFloat(BufferApi::BufferPackType_t) override { return ++storageChanges, true; }
    bool EnablePlaneWiseIM7StorageForWord() override { return ++storageChanges, true; }
    bool EnablePlaneWiseIM7StorageForFloat() override { return ++storageChanges, true; }
    // Ten times the index, so the value shows which linked index was asked: index 1 of the range
    // 10 to 20 by 5 is linked index 15 and must give 150.
    double mapToValue(unsigned int index, const SetApi::RangeUnits&) const override { return index * 10.0; }
    unsigned int mapToIndex(double value, const SetApi::RangeUnits&) const override
    {
        // The cast drops the fraction, which equals floor for values from zero up; a negative
        // value does not fit the type and must not be passed. The result is not limited to the
        // size: 1000.0 gives index 1000 in a set of 30, which leaves the limiting to the set under
        // test.
        return static_cast<unsigned int>(value);
    }

    unsigned int size;
    int closes = 0;
    //! Counts the closes where the test can see them after the set ended.
    int* closesSeenOutside = nullptr;
    int writes = 0;
    int storageChanges = 0;
};

class LinkedRangedSetTest : public testing::Test
{
protected:
    // Every test gets its own folder, which is why the tests can all use short names such as A and
    // B.
    void SetUp() override { m_folder = TestSupport::makeTempFolder(); }
    void TearDown() override
    {
        // The factory is one instance for the whole process. Without this, sets opened with the
        // cache on could outlive their test, and the next test would start with the cache enabled.
        C_SetFactory::Instance().ClearCache();
        C_SetFactory::Instance().EnableCache(false);
    }

    QString m_folder;
};

//! A native image set of 21 buffers, made once for the tests that read through ranges.
class LinkedRangedSetReads : public testing::Test
{
protected:
    // Runs once for this suite and once more for the parametrized suite derived from it, each time
    // putting a new folder and set into the shared statics. The 21 buffers have indices 0 to 20,
    // so a range that ends at 20 reaches the last one. Tests must leave the set unchanged, as
    // later ones compare against it.
    static void SetUpTestSuite()
    {
        s_folder = TestSupport::makeTempFolder();
        s_native = DerivedSetsTest::nativeSet(s_folder + "/A", Content::Images, 21);
    }
    // Gives the set up at the end of the suite instead of leaving it to the destruction of statics
    // at process exit.
    static void TearDownTestSuite() { s_native.reset(); }

    static QString s_folder;
    static std::shared_ptr<SetApi::C_Set> s_native;
};

QString LinkedRangedSetReads::s_folder;
std::shared_ptr<SetApi::C_Set> LinkedRangedSetReads::s_native;
} // namespace

// Compares the written file as a whole, so a changed order, a missing line or another default
// fails here. It then reads the file back twice: as plain parameters and through the factory.
TEST_F(LinkedRangedSetTest, CreationWritesTheSetFileAndAnEmptyFolder)
{
    QDir().mkpath(m_folder + "/data");
    const std::shared_ptr<I_Set> linked = DerivedSetsTest::nativeSet(m_folder + "/data/A", Content::Images, 1);
    // The second of slack lets a time written in whole seconds pass: a set made at 12:00:05.7 may
    // be stored as 12:00:05, which lies before the call but not before 12:00:04.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const std::unique_ptr<LinkedRangedSet> set = LinkedRangedSet::create(
        m_folder + "/data/B", QStringLiteral("Part \"one\""), linked, RTE::IndexRange(10, 20, 5));

    const QString setFile = m_folder + "/data/B.set";
    QString text = QString::fromUtf8(readFile(setFile));
    // The creation time is the one value that changes from run to run.
    const QRegularExpression timeLine(QStringLiteral("\nSetTime = \"([^\"]*)\";\n"));
    const QRegularExpressionMatch time = timeLine.match(text);
    ASSERT_TRUE(time.hasMatch()) << text.toStdString();
    const QDateTime written = QDateTime::fromString(time.captured(1), Qt::ISODate);
    EXPECT_TRUE(written.isValid()) << time.captured(1).toStdString();
    EXPECT_GE(written, before);
    EXPECT_LE(written, QDateTime::currentDateTime().addSecs(1));
    // The match includes the line breaks on both sides, so the replacement has to bring them back;
    // otherwise the neighbouring lines would run together and the comparison below would fail.
    text.replace(time.capturedStart(), time.capturedLength(), QStringLiteral("\nSetTime = \"<time>\";\n"));

    // The range as the text of a settings document, escaped as every text value is.
    Storage::SettingsStringBasedDocument rangeDocument;
    // The expected range text comes from the same serializer the range itself offers. The test
    // therefore checks how the text is embedded and escaped, not the layout of the serialized
    // range.
    RTE::IndexRange(10, 20, 5).SerializeTo(rangeDocument);
    const QString rangeText = rangeDocument.GetContent();
    // Guards the test itself: a range text without quotes and line breaks would come through
    // unescaped just as well, and the comparison would prove nothing about escaping.
    EXPECT_TRUE(rangeText.contains('"') && rangeText.contains('\n')) << "the escapes are exercised";

    // The linked path is relative to the set's own folder, not to the folder that holds its .set
    // file: from data/B, "../A.set" leads to data/A.set, although both .set files lie side by
    // side.
    const QString expected = "// set file <" + setFile +
                             "> created by Zentu\n"
                             "\n"
                             "#GROUP Sets\n"
                             "SetType = 256;\n"
                             "SetGroups = \"\";\n"
                             "SetTime = \"<time>\";\n"
                             "SetComments = \"\";\n"
                             "SetStart = 1;\n"
                             "SetInc = 1;\n"
                             "SetEnd = 0;\n"
                             "SetSourceSet = \"\";\n"
                             "SetTitle = \"Part \\\"one\\\"\";\n"
                             "SetViewCallback = \"\";\n"
                             "SetLoadCallback = \"\";\n"
                             "SetIdentifier = \"" +
                             linked->GetTypeIdentifier() +
                             "\";\n"
                             "SetLinkedPath = \"../A.set\";\n"
                             "SetLinkedRange = \"" +
                             SetApi::ConvertToFileString(rangeText) + "\";\n";
    EXPECT_EQ(text.toStdString(), expected.toStdString());

    // Read back: the same values, the range text unescaped into the same range.
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(setFile, parameters));
    QString value;
    EXPECT_TRUE(parameters.GetValue("SetLinkedPath", value));
    EXPECT_EQ(value, QStringLiteral("../A.set"));
    EXPECT_TRUE(parameters.GetValue("SetLinkedRange", value));
    EXPECT_EQ(value, rangeText);
    // Starts from a range that differs from the expected one in all three values, so a
    // deserialization that leaves some of them untouched is noticed.
    RTE::IndexRange readRange(1, 1, 7);
    readRange.DeserializeFrom(Storage::SettingsStringBasedDocument(value));
    EXPECT_EQ(readRange, RTE::IndexRange(10, 20, 5));
    EXPECT_TRUE(parameters.GetValue("SetTitle", value));
    EXPECT_EQ(value, QStringLiteral("Part \"one\""));

    EXPECT_TRUE(QFileInfo(m_folder + "/data/B").isDir());
    EXPECT_TRUE(QDir(m_folder + "/data/B").isEmpty());
    EXPECT_EQ(set->GetPath(), m_folder + "/data/B");
    EXPECT_EQ(set->GetTitle(), QStringLiteral("Part \"one\""));
    // The range includes its end: 10, 15 and 20 make three buffers.
    EXPECT_EQ(set->getSize(), 3u);

    // The factory opens the file as a linked-range set with the same range.
    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(m_folder + "/data/B", false);
    // The plain pointer borrows from the shared pointer above, which has to stay alive while it is
    // used. A null result means the factory chose another class for the file.
    const auto* reopened = dynamic_cast<const LinkedRangedSet*>(opened.get());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->IsOpen());
    EXPECT_EQ(reopened->getRange(), RTE::IndexRange(10, 20, 5));
    EXPECT_EQ(reopened->GetPath(), m_folder + "/data/B");
    EXPECT_EQ(reopened->GetTitle(), QStringLiteral("Part \"one\""));
}

// A null pointer and a closed set are refused with the same message. The check has to come before
// the first write, so that a refused creation leaves neither the .set file nor the folder behind.
TEST_F(LinkedRangedSetTest, CreationOverAMissingOrClosedSetWritesNothing)
{
    auto closed = std::make_shared<ProbeSet>(m_folder + "/A");
    closed->Close();
    for (const std::shared_ptr<I_Set>& linked : {std::shared_ptr<I_Set>(), std::shared_ptr<I_Set>(closed)})
    {
        EXPECT_EQ(messageOf<RTE::VerificationFailed>(
                      [&] { LinkedRangedSet::create(m_folder + "/B", "B", linked, RTE::IndexRange(0, 1, 1)); }),
                  QStringLiteral("Linked set doesn't exist or is closed."));
        EXPECT_FALSE(QFileInfo::exists(m_folder + "/B.set"));
        EXPECT_FALSE(QFileInfo::exists(m_folder + "/B"));
    }
}

// The set path is given without its ending; the message names the file with ".set" added. A
// missing file of the set itself throws, whereas a missing linked set gives a closed set.
TEST_F(LinkedRangedSetTest, OpeningWithoutASetFileFails)
{
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { LinkedRangedSet::open(m_folder + "/Missing"); }),
              QStringLiteral("Could not open set file for reading: '%1/Missing.set'").arg(m_folder));
}

// One row of the range table: the range given to the set and what the set must report for it.
struct RangeCase
{
    const char* name;
    RTE::IndexRange range;
    //! The linked index of each index of the set, in order.
    std::vector<unsigned int> mapped;
    bool empty;
    // The last index from GetInfo, which is the size minus one in unsigned arithmetic: 2 for three
    // buffers, but 4294967295 for an empty range. Callers must look at the count before they use
    // it.
    unsigned int infoLast;
};

// Lets the test framework print a row by its name instead of its raw bytes. It is found by
// argument type, so it has to stay in the same namespace as RangeCase.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the parameter interface alone because the other base already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class LinkedRangedSetRanges : public LinkedRangedSetReads, public testing::WithParamInterface<RangeCase>
{
};

// For a positive increment, index i stands for start + i * increment: with 10 to 20 by 5, index 1
// reads linked buffer 15. An increment of zero drops start and end and shows the whole linked set.
TEST_P(LinkedRangedSetRanges, ReadTheLinkedSetAtTheMappedIndex)
{
    const RangeCase& c = GetParam();
    const QString path = TestSupport::makeTempFolder() + "/Part";
    // The empty title makes the set fall back to the last part of its path, hence the title "Part"
    // expected below.
    std::unique_ptr<LinkedRangedSet> set = LinkedRangedSet::create(path, QString(), s_native, c.range);
    std::unique_ptr<LinkedRangedSet> reopened = LinkedRangedSet::open(path);

    // The same checks run on the set just created and on the one read back from its file, so a
    // value kept in memory but not written is noticed.
    for (const LinkedRangedSet* view : {set.get(), reopened.get()})
    {
        ASSERT_EQ(view->getSize(), c.mapped.size());
        EXPECT_EQ(view->isEmpty(), c.empty);
        // Values that no row expects, so an output that GetInfo leaves unset fails the checks.
        unsigned int count = 99, first = 99, last = 99;
        view->GetInfo(count, first, last);
        EXPECT_EQ(count, c.mapped.size());
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(last, c.infoLast);
        EXPECT_EQ(view->GetTitle(), QStringLiteral("Part"));
        EXPECT_EQ(view->GetPath(), path);
        EXPECT_EQ(view->GetTypeIdentifier(), s_native->GetTypeIdentifier());
        EXPECT_EQ(view->GetSetType(), s_native->GetSetType());
        for (unsigned int i = 0; i < c.mapped.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << c.name << " index " << i);
            expectSameReads(describeReads(*view, i, true), describeReads(*s_native, c.mapped[i], true));
            EXPECT_EQ(view->GetSourceIndex(i), c.mapped[i]);
            EXPECT_EQ(view->getSourceIndex(static_cast<unsigned long>(i)), c.mapped[i]);
            EXPECT_EQ(view->GetBufferTitle(i), s_native->GetBufferTitle(c.mapped[i]));
            EXPECT_EQ(view->mapIndex(i), c.mapped[i]);
        }
    }
}

// clang-format off
const RangeCase rangeCases[] = {
    {"Every5thFrom10To20", RTE::IndexRange(10, 20, 5), {10, 15, 20}, false, 2},
    {"EndBeforeStart",     RTE::IndexRange(20, 10, 1), {},           true,  4294967295u},
    {"SingleBuffer",       RTE::IndexRange(7, 7, 3),   {7},          false, 0},
    {"IncrementZeroShowsAll", RTE::IndexRange(10, 20, 0),
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, false, 20},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LinkedRangedSetRanges, testing::ValuesIn(rangeCases),
                         [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// Reading past the range gives null pointers, empty values or NaN, not an exception, and this also
// holds for the overloads that take an unsigned long.
TEST_F(LinkedRangedSetReads, AnIndexOutsideTheRangeGivesEmptyResults)
{
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(TestSupport::makeTempFolder() + "/Part", "Part", s_native, RTE::IndexRange(10, 20, 5));
    const SetApi::RangeUnits time(SetApi::RangeUnitsIdentifiers::Time, "time", "us", "us");
    // 3 is the first index past the end. The largest one tests for overflow: in 32 bits, 10 + 5 *
    // 4294967295 wraps round to 5, an existing buffer of the linked set, so the index must be
    // checked before it is mapped.
    for (const unsigned int index : {3u, 4u, 1000u, 4294967295u})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(set->LoadBuffer(index), nullptr);
        EXPECT_EQ(set->load(index), nullptr);
        EXPECT_EQ(set->load(static_cast<unsigned long>(index)), nullptr);
        EXPECT_EQ(set->loadPlane(index, 0u, 0u), nullptr);
        EXPECT_EQ(set->loadPlane(static_cast<unsigned long>(index), 0ul, 0ul), nullptr);
        const DataObjects::GlobalAndFrameAttributes attributes = set->GetAttributes(index);
        EXPECT_TRUE(attributes.globalAttributes.isEmpty());
        EXPECT_TRUE(attributes.frameAttributes.empty());
        EXPECT_TRUE(attributes.frameScalesX.empty());
        EXPECT_EQ(DerivedSetsTest::describeStructure(set->GetBufferStructureInformation(index)),
                  DerivedSetsTest::describeStructure({}));
        EXPECT_EQ(set->GetBufferTitle(index), QString());
        // Zero is also a valid source index, so this result can't tell a caller that the index was
        // outside; the empty result of mapIndex can.
        EXPECT_EQ(set->GetSourceIndex(index), 0u);
        // NaN is not equal even to itself, so a comparison with EXPECT_EQ would not work here.
        EXPECT_TRUE(std::isnan(set->mapToValue(index, time)));
        EXPECT_FALSE(set->mapIndex(index).has_value());
    }
}

TEST_F(LinkedRangedSetReads, WideIndicesAreRefusedNotCut)
{
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(TestSupport::makeTempFolder() + "/Part", "Part", s_native, RTE::IndexRange(0, 20, 0));
    // Cut to 32 bits this would be 5, an index the set has because the increment of zero shows all
    // 21 buffers. A silent cut would thus return the wrong buffer, so the call must throw. The
    // shift needs a 64-bit unsigned long.
    const unsigned long wide = (1ul << 32) + 5;
    EXPECT_THROW(set->load(wide), RTE::OutOfRangeError);
    EXPECT_THROW(set->loadPlane(wide, 0ul, 0ul), RTE::OutOfRangeError);
    EXPECT_THROW(set->getAttributes(wide), RTE::OutOfRangeError);
    EXPECT_THROW(set->getBufferStructureInformation(wide), RTE::OutOfRangeError);
    EXPECT_THROW(set->getSourceIndex(wide), RTE::OutOfRangeError);
}

TEST_F(LinkedRangedSetReads, VectorSetsReadTheSameData)
{
    for (const Content content : {Content::Vectors2C, Content::Vectors3C})
    {
        const QString folder = TestSupport::makeTempFolder();
        const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(folder + "/V", content, 6);
        // 1 to 5 by 2 maps the indices 0, 1 and 2 to the linked buffers 1, 3 and 5, which is the 1
        // + 2 * i used below.
        const std::unique_ptr<LinkedRangedSet> set =
            LinkedRangedSet::create(folder + "/Part", "Part", native, RTE::IndexRange(1, 5, 2));
        ASSERT_EQ(set->getSize(), 3u);
        for (unsigned int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message()
                         << (content == Content::Vectors3C ? "three" : "two") << " components, index " << i);
            expectSameReads(describeReads(*set, i, false), describeReads(*native, 1 + 2 * i, false));
        }
        EXPECT_EQ(set->GetSetType(), I_Set::SET_TYPE_VECTOR);
    }
}

TEST_F(LinkedRangedSetTest, EveryChangeIsRefusedAndTheLinkedSetStaysAsItWas)
{
    const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/A", Content::Images, 3);
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(m_folder + "/B", "B", native, RTE::IndexRange(0, 2, 1));
    const std::unique_ptr<BufferApi::I_Buffer> buffer = DerivedSetsTest::imageBuffer(9);
    // A real object and a real buffer are passed in, so the refusals below can't stem from a bad
    // argument.
    const std::unique_ptr<DataObjects::Variant> object = native->load(0u);
    // Buffer 1 is the target of the stores and removals below, so its description is the one to
    // compare afterwards.
    const std::string before = describeReads(*native, 1, true);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"StoreBuffer", [&] { set->StoreBuffer(buffer.get(), 1u); }},
        {"AppendBuffer", [&] { set->AppendBuffer(buffer.get()); }},
        {"store", [&] { set->store(*object, 1u); }},
        {"store wide", [&] { set->store(*object, 1ul); }},
        {"append", [&] { set->append(*object); }},
        {"removeItem", [&] { set->removeItem(1); }},
        {"removeItemRange", [&] { set->removeItemRange(0, 1); }},
        {"SetSourceMapping", [&] { set->SetSourceMapping(1, 1, 2); }},
        {"SetSourceName", [&] { set->SetSourceName("/elsewhere"); }},
    };
    // Asks for the base exception type and the exact text: whatever the operation, the caller gets
    // the same message. The changes run one after another on the same set, so a refusal must not
    // depend on the ones before it.
    for (const auto& [name, change] : changes)
        EXPECT_EQ(messageOf<RTE::Exception>(change), QStringLiteral("Can't modify the linked set.")) << name;
    EXPECT_FALSE(set->supportsRemoveItem());
    EXPECT_EQ(native->getSize(), 3u);
    EXPECT_EQ(describeReads(*native, 1, true), before);
    EXPECT_EQ(native->GetSourceSet(), set->GetSourceSet());
}

// Writing the set file reports success yet leaves its bytes as they are, while the storage
// settings report false. None of these calls may reach the linked set, as other holders may share
// it.
TEST_F(LinkedRangedSetTest, StorageSettingsAndSetFileWritesStayOffTheLinkedSet)
{
    const auto linked = std::make_shared<ProbeSet>(m_folder + "/A");
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(m_folder + "/B", "B", linked, RTE::IndexRange(0, 4, 1));
    const QByteArray setFile = readFile(m_folder + "/B.set");

    EXPECT_TRUE(set->WriteSetFile());
    EXPECT_FALSE(set->SetPackTypeWord(BufferApi::BufferPackType_t(2)));
    EXPECT_FALSE(set->SetPackTypeFloat(BufferApi::BufferPackType_t(20)));
    EXPECT_FALSE(set->EnablePlaneWiseIM7StorageForWord());
    EXPECT_FALSE(set->EnablePlaneWiseIM7StorageForFloat());
    EXPECT_EQ(linked->writes, 0);
    EXPECT_EQ(linked->storageChanges, 0);
    EXPECT_EQ(readFile(m_folder + "/B.set"), setFile);
}

TEST_F(LinkedRangedSetTest, MapToIndexMapsBackIntoTheRange)
{
    const auto linked = std::make_shared<ProbeSet>(m_folder + "/A");
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(m_folder + "/B", "B", linked, RTE::IndexRange(10, 20, 5));
    const SetApi::RangeUnits time(SetApi::RangeUnitsIdentifiers::Time, "time", "us", "us");
    // The probe places value v at linked index floor(v).
    const std::vector<std::pair<double, unsigned int>> cases = {
        {10.0, 0},
        {15.0, 1},
        {17.0, 1},
        {20.0, 2},
        // Before the range: the first index, not a wrapped one; beyond it: the last.
        {0.0, 0},
        {9.0, 0},
        {21.0, 2},
        {1000.0, 2}};
    // The linked index is turned back by taking off the start, dividing by the increment and
    // rounding down, then kept within 0 to 2: 17 gives 7 / 5 = 1, and 1000 gives 198, limited to
    // 2. For 9 the unsigned difference 9 - 10 would wrap to a huge number and end up at the last
    // index instead of the first.
    for (const auto& [value, index] : cases)
        EXPECT_EQ(set->mapToIndex(value, time), index) << value;
    EXPECT_EQ(set->mapToValue(1, time), 150.0);

    // With an increment of zero the start must not be taken off: 17 stays 17 and index 3 stays
    // linked index 3, although the range starts at 10.
    const std::unique_ptr<LinkedRangedSet> whole =
        LinkedRangedSet::create(m_folder + "/C", "C", linked, RTE::IndexRange(10, 20, 0));
    EXPECT_EQ(whole->mapToIndex(17.0, time), 17u);
    EXPECT_EQ(whole->mapToValue(3, time), 30.0);
}

// Works because the link is stored as a relative path; an absolute one would still point into the
// old folder after the rename. The inner block ends first, so its set objects are gone before the
// folder moves.
TEST_F(LinkedRangedSetTest, SetsMovedTogetherStayLinked)
{
    QDir().mkpath(m_folder + "/data");
    {
        const std::shared_ptr<SetApi::C_Set> native =
            DerivedSetsTest::nativeSet(m_folder + "/data/Run1", Content::Images, 4);
        LinkedRangedSet::create(m_folder + "/data/Run1Part", "Part", native, RTE::IndexRange(1, 3, 2));
        SetApi::C_DataSetParameter parameters;
        ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(m_folder + "/data/Run1Part.set", parameters));
        QString linkedPath;
        parameters.GetValue("SetLinkedPath", linkedPath);
        EXPECT_EQ(linkedPath, QStringLiteral("../Run1.set"));
    }
    ASSERT_TRUE(QDir().rename(m_folder + "/data", m_folder + "/moved"));

    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(m_folder + "/moved/Run1Part", false);
    ASSERT_TRUE(set->IsOpen());
    ASSERT_EQ(set->getSize(), 2u);
    // Opens the linked set directly as the reference, without going through the link. Index 1 of
    // the range 1 to 3 by 2 is its buffer 3.
    const std::unique_ptr<SetApi::C_Set> native = SetApi::C_Set::Open(m_folder + "/moved/Run1");
    expectSameReads(describeReads(*set, 1, true), describeReads(*native, 3, true));
}

TEST_F(LinkedRangedSetTest, AMissingLinkedSetGivesAClosedSet)
{
    {
        const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/A", Content::Images, 2);
        LinkedRangedSet::create(m_folder + "/B", "B", native, RTE::IndexRange(0, 1, 1));
    }
    // Removes the .set file alone; the folder with the buffers stays. That is enough for the link
    // to count as missing, and the set still knows its own path.
    ASSERT_TRUE(QFile::remove(m_folder + "/A.set"));
    const std::unique_ptr<LinkedRangedSet> set = LinkedRangedSet::open(m_folder + "/B");
    EXPECT_FALSE(set->IsOpen());
    EXPECT_EQ(set->GetPath(), m_folder + "/B");
}

// A range that is absent, empty, cut off or of another class falls back to 0 to 0 by 1, which is
// one buffer. The set stays open in each of these cases instead of failing.
TEST_F(LinkedRangedSetTest, AMissingOrUnreadableRangeShowsBufferZero)
{
    const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/A", Content::Images, 3);
    const QByteArray head = "#GROUP Sets\nSetIdentifier = \"SET_TYPE_ID_IMAGE\";\nSetLinkedPath = \"../A.set\";\n";
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"missing", head},
        {"empty", head + "SetLinkedRange = \"\";\n"},
        {"broken XML", head + "SetLinkedRange = \"<root class=\\\"IndexRange\\\"><Start\";\n"},
        {"another class", head + "SetLinkedRange = \"<?xml version=\\\"1.0\\\"?>\\n<root class=\\\"Other\\\"/>\";\n"},
    };
    for (const auto& [name, content] : files)
    {
        SCOPED_TRACE(name);
        // Each row overwrites the same file. No folder B is made, so opening has to work from the
        // .set file alone.
        writeFile(m_folder + "/B.set", content);
        const std::unique_ptr<LinkedRangedSet> set = LinkedRangedSet::open(m_folder + "/B");
        EXPECT_TRUE(set->IsOpen());
        EXPECT_EQ(set->getRange(), RTE::IndexRange(0, 0, 1));
        ASSERT_EQ(set->getSize(), 1u);
        expectSameReads(describeReads(*set, 0, true), describeReads(*native, 0, true));
        EXPECT_EQ(set->LoadBuffer(1), nullptr);
    }
}

// Creation leaves the folder of the set empty, so the one file found there afterwards is the
// settings file. The linked set must not see the settings, or two ranges over one set would share
// them.
TEST_F(LinkedRangedSetTest, SideSettingsLiveInItsOwnFolder)
{
    const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/A", Content::Images, 1);
    const std::unique_ptr<LinkedRangedSet> set =
        LinkedRangedSet::create(m_folder + "/B", "B", native, RTE::IndexRange(0, 0, 1));
    Storage::SettingsDocument settings;
    settings.Set(QStringLiteral("Answer"), 42u);
    set->writeSettings(SetApi::SettingsApplication, settings, QStringLiteral("Probe"), false);

    EXPECT_TRUE(set->hasSettings(SetApi::SettingsApplication, QStringLiteral("Probe")));
    EXPECT_FALSE(native->hasSettings(SetApi::SettingsApplication, QStringLiteral("Probe")));
    EXPECT_EQ(QDir(m_folder + "/B").entryList(QDir::Files).size(), 1);
    const std::unique_ptr<Storage::SettingsDocument> read =
        set->readSettings(SetApi::SettingsApplication, QStringLiteral("Probe"));
    ASSERT_NE(read, nullptr);
    // The fallback of 0 differs from the stored 42, so a lost value can't pass for the right one.
    EXPECT_EQ(read->Get(QStringLiteral("Answer"), 0u), 42u);
}

// Whether a close reaches the linked set depends on who else holds it. Both ways of ending are
// checked, an explicit Close() and the destructor.
TEST_F(LinkedRangedSetTest, OnlyTheLastOwnerClosesTheLinkedSet)
{
    // A linked set held by someone else stays open when the linked-range set closes or ends.
    const auto shared = std::make_shared<ProbeSet>(m_folder + "/A");
    {
        std::unique_ptr<LinkedRangedSet> set =
            LinkedRangedSet::create(m_folder + "/B", "B", shared, RTE::IndexRange(0, 4, 1));
        set->Close();
        EXPECT_FALSE(set->IsOpen());
        EXPECT_EQ(set->LoadBuffer(0), nullptr);
        // The size comes from the range, not from the linked set, so it outlasts the close: 0 to 4
        // by 1 still counts five, though loading gives null.
        EXPECT_EQ(set->getSize(), 5u) << "the range stays";
    }
    LinkedRangedSet::create(m_folder + "/C", "C", shared, RTE::IndexRange(0, 4, 1)).reset();
    EXPECT_TRUE(shared->IsOpen());
    EXPECT_EQ(shared->closes, 0);

    // A linked set held by this set alone is closed with it.
    for (const bool destroy : {false, true})
    {
        // Declared before the sets, so it is destroyed after them and stays valid for a close that
        // happens as the loop body ends.
        int closes = 0;
        auto alone = std::make_shared<ProbeSet>(m_folder + "/D");
        alone->closesSeenOutside = &closes;
        // The move gives up the test's own hold. With a plain copy two owners would remain, and
        // the linked set would rightly stay open.
        std::unique_ptr<LinkedRangedSet> owner =
            LinkedRangedSet::create(m_folder + "/E", "E", std::move(alone), RTE::IndexRange(0, 4, 1));
        if (destroy)
            owner.reset();
        else
            owner->Close();
        EXPECT_EQ(closes, 1) << (destroy ? "destroyed" : "closed");
    }
}

TEST_F(LinkedRangedSetTest, TheFactoryCacheKeepsTheSharedLinkedSetOpen)
{
    {
        // The block ends the sets used for writing the files, so the factory below opens its own
        // from disk.
        const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/A", Content::Images, 3);
        LinkedRangedSet::create(m_folder + "/B", "B", native, RTE::IndexRange(0, 2, 1));
        LinkedRangedSet::create(m_folder + "/C", "C", native, RTE::IndexRange(1, 2, 1));
    }
    C_SetFactory& factory = C_SetFactory::Instance();
    factory.EnableCache(true);
    const std::shared_ptr<I_Set> linked = factory.Open(m_folder + "/A", true);
    std::shared_ptr<I_Set> b = factory.Open(m_folder + "/B", true);
    std::shared_ptr<I_Set> c = factory.Open(m_folder + "/C", true);
    ASSERT_TRUE(b->IsOpen());
    ASSERT_TRUE(c->IsOpen());
    // Drops B from the cache before it is closed and released, so that B really ends here while A
    // and C live on. If B closed the linked set as it ended, both checks on IsOpen() below would
    // fail.
    factory.RemoveFromCache(*b);
    b->Close();
    b.reset();
    EXPECT_TRUE(linked->IsOpen());
    EXPECT_TRUE(c->IsOpen());
    // C starts at 1, so its index 0 is buffer 1 of the linked set.
    expectSameReads(describeReads(*c, 0, true), describeReads(*linked, 1, true));
}

TEST_F(LinkedRangedSetTest, LinksLeadingBackToASetBeingOpenedFail)
{
    // B links to itself; C and D link to each other.
    const QByteArray range = "SetLinkedRange = \"\";\n";
    writeFile(m_folder + "/B.set", "#GROUP Sets\nSetLinkedPath = \"../B.set\";\n" + range);
    writeFile(m_folder + "/C.set", "#GROUP Sets\nSetLinkedPath = \"../D.set\";\n" + range);
    writeFile(m_folder + "/D.set", "#GROUP Sets\nSetLinkedPath = \"../C.set\";\n" + range);

    // The message names the set at which the chain closes: C leads to D and D back to C, so it is
    // C, the set first asked for.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { LinkedRangedSet::open(m_folder + "/B"); }),
              QStringLiteral("Linked set path '%1/B' forms a cycle.").arg(m_folder));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { LinkedRangedSet::open(m_folder + "/C"); }),
              QStringLiteral("Linked set path '%1/C' forms a cycle.").arg(m_folder));
    // Through the factory the same loop is no exception: the caller gets a closed set of the null
    // type. This must hold with and without the cache.
    for (const bool cache : {false, true})
    {
        C_SetFactory::Instance().EnableCache(cache);
        for (const char* name : {"B", "C", "D"})
        {
            const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(m_folder + "/" + name, cache);
            EXPECT_FALSE(set->IsOpen()) << name;
            EXPECT_EQ(set->GetTypeIdentifier(), SetApi::SET_TYPE_ID_NULL) << name;
        }
    }
}

TEST_F(LinkedRangedSetTest, ChainsDeeperThanTheLimitFail)
{
    // One buffer is enough: the links below carry no range, so every level shows just buffer 0 of
    // the level under it.
    const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(m_folder + "/L0", Content::Images, 1);
    // L(n) links to L(n - 1); L0 is the native set.
    const auto makeChain = [&](unsigned int length) {
        // Writes the levels from 1 up, so a longer chain rewrites the shorter one with the same
        // content and adds one file at the top.
        for (unsigned int n = 1; n <= length; ++n)
            writeFile(m_folder + QStringLiteral("/L%1.set").arg(n),
                      QStringLiteral("#GROUP Sets\nSetLinkedPath = \"../L%1.set\";\n").arg(n - 1).toUtf8());
    };
    // A chain with exactly MaxLinkDepth links must still open and read the native data; one link
    // more must fail. The two cases fix the limit from both sides.
    makeChain(LinkedRangedSet::MaxLinkDepth);
    const std::unique_ptr<LinkedRangedSet> deepest =
        LinkedRangedSet::open(m_folder + QStringLiteral("/L%1").arg(LinkedRangedSet::MaxLinkDepth));
    EXPECT_TRUE(deepest->IsOpen());
    expectSameReads(describeReads(*deepest, 0, true), describeReads(*native, 0, true));

    makeChain(LinkedRangedSet::MaxLinkDepth + 1);
    // Opened directly the chain that is too deep throws; through the factory it gives a set that
    // is not open, as with the loops above.
    EXPECT_THROW(LinkedRangedSet::open(m_folder + QStringLiteral("/L%1").arg(LinkedRangedSet::MaxLinkDepth + 1)),
                 RTE::VerificationFailed);
    EXPECT_FALSE(C_SetFactory::Instance()
                     .Open(m_folder + QStringLiteral("/L%1").arg(LinkedRangedSet::MaxLinkDepth + 1), false)
                     ->IsOpen());
    // The failure leaves nothing behind on this thread: the chain of the limit opens again.
    EXPECT_TRUE(LinkedRangedSet::open(m_folder + QStringLiteral("/L%1").arg(LinkedRangedSet::MaxLinkDepth))->IsOpen());
}
