// Free tools of the set layer over the set interfaces: buffer copies between sets, titled
// appends, named parameters and processing marks, the processing history, the file names
// a buffer records, set identity and the set type identifiers of data objects.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/SetTypeIdentifierTools.h"
#include "Core/Sets/Tools.h"
#include "SetTestSupport.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FeatureFlags.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using SetApi::C_Set;
using SetApi::CopyParameterValueSpec;

// The tests rely on equal seeds giving equal pixels: a buffer stored from seed 12 is later checked
// against a newly made images(12), so no original has to be kept.
BufferPtr images(std::uint32_t seed, unsigned int frames = 1)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 5, 4, 2, frames, seed);
}

//! Whether two image buffers hold the same frames, sizes and pixels.
bool samePixels(const BufferApi::I_Buffer& a, const BufferApi::I_Buffer& b)
{
    // Frame counts are compared first because the loop runs over the frames of a and uses the same
    // index on b.
    if (a.GetFrameCount() != b.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
    {
        // A frame that is no image becomes null here and makes the buffers count as different,
        // even when both sides hold such a frame.
        const auto* fa = dynamic_cast<const BufferApi::I_FrameImage*>(a.GetFrame(f));
        const auto* fb = dynamic_cast<const BufferApi::I_FrameImage*>(b.GetFrame(f));
        // Sizes must agree before the pixel loops, which take their limits from fa and read fb at
        // the same coordinates.
        if (fa == nullptr || fb == nullptr || fa->GetSizeX() != fb->GetSizeX() || fa->GetSizeY() != fb->GetSizeY() ||
            fa->GetSizeZ() != fb->GetSizeZ())
            return false;
        // Pixels are compared exactly, with no tolerance, so this suits copies that must lose
        // nothing.
        for (unsigned int z = 0; z < fa->GetSizeZ(); ++z)
            for (unsigned int y = 0; y < fa->GetSizeY(); ++y)
                for (unsigned int x = 0; x < fa->GetSizeX(); ++x)
                    if (fa->GetPixelDouble(x, y, z) != fb->GetPixelDouble(x, y, z))
                        return false;
    }
    // Two buffers without frames get here too and count as the same.
    return true;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text instead of empty bytes, so it never passes
    // for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

//! A set in memory: buffers are made from their seed on every load; stores are recorded.
class MemorySet : public SetTests::BareSet
{
public:
    // Each instance hands the same path to its base class, so the path cannot tell two memory sets
    // apart. In the initialiser the inner "seeds" is the parameter, the outer one the member.
    explicit MemorySet(std::vector<std::uint32_t> seeds) : BareSet(QStringLiteral("/memory/set")), seeds(seeds) {}

    bool isEmpty() const override { return seeds.empty(); }
    // The size follows the seeds alone. Stores and appends go to separate records, so a set made
    // from no seeds stays empty however much is stored into it.
    unsigned int getSize() const override { return static_cast<unsigned int>(seeds.size()); }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        // The count goes up before the seed is looked up, so a load with an index out of range,
        // where at() throws, is counted as well.
        ++loads;
        return images(seeds.at(index));
    }
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override
    {
        // Only the frame count is kept, not the pointer, because callers pass temporary buffers
        // that are gone after the call. A second store at the same index replaces the first
        // record.
        stored[index] = buffer->GetFrameCount();
    }
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override { appended.push_back(buffer->GetFrameCount()); }

    std::vector<std::uint32_t> seeds;
    // Mutable because LoadBuffer is const and still has to count.
    mutable int loads = 0;
    std::map<unsigned int, unsigned int> stored;
    std::vector<unsigned int> appended;
};

//! A native set that reports itself closed.
class ClosedNativeSet : public C_Set
{
public:
    using C_Set::C_Set;
    // The object stays a C_Set by type and only its answer about being open changes, so a test can
    // tell a check of the state from a check of the type.
    bool IsOpen() const override { return false; }
};

class SetTools : public ::testing::Test
{
protected:
    // Seeds go to the indices 0, 1, 2 and so on, and the file number is the index plus one: with
    // {11, 12} the buffer of seed 12 has index 1 and lies in B00002.im7. The caller owns the
    // returned set, which has not been closed.
    std::unique_ptr<C_Set> create(const QString& name, std::vector<std::uint32_t> seeds = {})
    {
        auto set = C_Set::Create(m_root + QLatin1Char('/') + name, name, SetApi::I_Set::SET_TYPE_IMAGE);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            set->StoreBuffer(images(seeds[i]).get(), static_cast<unsigned int>(i));
        return set;
    }

    // GoogleTest builds a new fixture object for each test, so every test gets its own folder and
    // set names may repeat between tests.
    QString m_root = TestSupport::makeTempFolder();
};
} // namespace

TEST(FileNameParameters, ValuesAndNamesComeFromTheFileName)
{
    struct ValueCase
    {
        const char* fileName;
        const char* name;
        const char* value;
    };
    // A value ends at the next underscore or slash, otherwise at the end of the text, extension
    // included: B00001_dt=20_x=3.im7 gives 20 for dt and 3.im7 for x. A value that begins with an
    // underscore takes the whole rest instead, so dt=_x=3_y=1 gives _x=3_y=1. A missing name and
    // an empty value both give empty text, and letter case counts.
    const ValueCase values[] = {
        {"B00001_dt=20_x=3.im7", "dt", "20"},
        {"B00001_dt=20_x=3.im7", "x", "3.im7"},
        {"B00001_dt=20_x=3.im7", "y", ""},
        {"B00001_dt=_x=3", "dt", "_x=3"},
        {"B00001_dt=_x=3_y=1", "dt", "_x=3_y=1"},
        {"/data/Run/dt=40/B00001.im7", "dt", "40"},
        {"B00001_Dt=20", "dt", ""},
        // The name is taken literally: a dot is no wild card, brackets no pattern.
        {"B00001_a.b=7", "a.b", "7"},
        {"B00001_axb=7", "a.b", ""},
        {"B00001_[x=7", "[x", "7"},
        {"B00001_dt=", "dt", ""},
    };
    for (const ValueCase& c : values)
    {
        SCOPED_TRACE(std::string(c.fileName) + " " + c.name);
        // Qt treats a null and an empty QString as equal, so the rows with no value accept either.
        EXPECT_EQ(
            SetApi::ExtractParameterValueFromFilename(QString::fromLatin1(c.fileName), QString::fromLatin1(c.name)),
            QString::fromLatin1(c.value));
    }

    // The name is what follows the first underscore, up to an equals sign, and it counts without
    // one too: B00001_dt gives dt. Of several parameters only the first is reported, and no
    // underscore or nothing before the equals sign gives empty text.
    const std::pair<const char*, const char*> names[] = {
        {"B00001_dt=20", "dt"}, {"B00001", ""}, {"B00001_dt", "dt"}, {"B00001_dt=20_x=3", "dt"}, {"_=1", ""}};
    for (const auto& [fileName, name] : names)
    {
        SCOPED_TRACE(fileName);
        EXPECT_EQ(SetApi::ExtractParameterNameFromFilename(QString::fromLatin1(fileName)), QString::fromLatin1(name));
    }
}

TEST_F(SetTools, CopyBufferCopiesTheFileBetweenNativeSets)
{
    auto source = create(QStringLiteral("Source"), {11, 12});
    auto target = create(QStringLiteral("Target"));
    // Source index 1 is B00002.im7 and target index 4 becomes B00005.im7. The target is empty
    // before, so the copy must keep the index it was given and not close the gap.
    SetApi::CopyBuffer(*source, 1, *target, 4, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    EXPECT_EQ(contentOf(target->GetPath() + QStringLiteral("/B00005.im7")),
              contentOf(source->GetPath() + QStringLiteral("/B00002.im7")));
    // Equal bytes alone would also result if neither file could be read. Loading the copy and
    // comparing it with seed 12 proves that it is there and is the right buffer.
    EXPECT_TRUE(samePixels(*target->LoadBuffer(4), *images(12)));
}

TEST_F(SetTools, CopyBufferOfABufferOntoItselfKeepsIt)
{
    auto set = create(QStringLiteral("Self"), {1, 2, 3, 4});
    // The bytes are taken before the call, because source and target are one file: a copy that
    // cleared its target first would lose the source with it.
    const QByteArray before = contentOf(set->GetPath() + QStringLiteral("/B00004.im7"));
    SetApi::CopyBuffer(*set, 3, *set, 3, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    EXPECT_EQ(contentOf(set->GetPath() + QStringLiteral("/B00004.im7")), before);
    EXPECT_TRUE(samePixels(*set->LoadBuffer(3), *images(4)));
}

TEST_F(SetTools, CopyBufferLoadsAndStoresWhenASetKeepsNoFiles)
{
    MemorySet memory({7, 8, 9});
    auto target = create(QStringLiteral("FromMemory"));
    SetApi::CopyBuffer(memory, 2, *target, 0, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    // Index 2 is seed 9. A memory set has no file to copy, so the buffer must come through
    // LoadBuffer, and exactly once.
    EXPECT_EQ(memory.loads, 1);
    EXPECT_TRUE(samePixels(*target->LoadBuffer(0), *images(9)));

    // And the other way round.
    MemorySet sink({});
    // Index 6 lies far beyond the size of the sink, which is 0, and has to arrive unchanged at
    // StoreBuffer.
    SetApi::CopyBuffer(*target, 0, sink, 6, CopyParameterValueSpec(CopyParameterValueSpec::NoParameter, QString()));
    // This must stop the test on failure, since at(6) below would throw for a missing entry. The 1
    // expected there is the frame count of the copied buffer, not a number of stores.
    ASSERT_EQ(sink.stored.count(6u), 1u);
    EXPECT_EQ(sink.stored.at(6u), 1u);
}

TEST_F(SetTools, CopyBufferReportsAClosedSourceBeforeAClosedTarget)
{
    MemorySet source({1});
    MemorySet target({});
    const CopyParameterValueSpec spec(CopyParameterValueSpec::NoParameter, QString());
    struct Case
    {
        bool sourceOpen;
        bool targetOpen;
        const char* message;
    };
    // The row with both sets closed fixes the order of the checks: the message must name the
    // source. The other two rows show that each set is also checked alone.
    const Case cases[] = {{false, false, "Source set not valid"},
                          {false, true, "Source set not valid"},
                          {true, false, "Destination set not valid"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Both sets are made anew for each row, because closing them and their load and store
        // records would otherwise carry over to the next.
        MemorySet from({1});
        MemorySet to({});
        if (!c.sourceOpen)
            from.Close();
        if (!c.targetOpen)
            to.Close();
        EXPECT_EQ(
            TestSupport::thrownMessage<RTE::VerificationFailed>([&] { SetApi::CopyBuffer(from, 0, to, 0, spec); }),
            QString::fromLatin1(c.message));
        // The refusal has to come before any work: nothing loaded from the source, nothing stored
        // in the target.
        EXPECT_EQ(from.loads, 0);
        EXPECT_TRUE(to.stored.empty());
    }
}

TEST_F(SetTools, AppendBufferWithTitleStoresBehindTheHighestIndex)
{
    // Indices 0, 2 and 3 in use: the count (3) names a buffer that exists.
    auto set = create(QStringLiteral("Gaps"), {1});
    set->StoreBuffer(images(3).get(), 2);
    set->StoreBuffer(images(4).get(), 3);
    // Three buffers, but the highest index is 3. The next free index is therefore 4, and appending
    // at the count would overwrite B00004.im7.
    ASSERT_EQ(set->getSize(), 3u);
    const QByteArray before = contentOf(set->GetPath() + QStringLiteral("/B00004.im7"));
    SetApi::AppendBufferWithTitle(*set, images(6).get(), QStringLiteral("Left"));
    EXPECT_EQ(contentOf(set->GetPath() + QStringLiteral("/B00004.im7")), before);
    EXPECT_TRUE(QFileInfo::exists(set->GetPath() + QStringLiteral("/B00005_Left.im7")));
    EXPECT_TRUE(samePixels(*set->LoadBuffer(3), *images(4)));
    // The buffer is found by its index although the title is now part of its file name.
    EXPECT_TRUE(samePixels(*set->LoadBuffer(4), *images(6)));
    EXPECT_EQ(set->GetBufferTitle(4), QStringLiteral("Left"));

    // Without any buffer there is no highest index to go behind, and the first one gets index 0,
    // file B00001.
    auto empty = create(QStringLiteral("Empty"));
    SetApi::AppendBufferWithTitle(*empty, images(1).get(), QStringLiteral("First"));
    EXPECT_TRUE(QFileInfo::exists(empty->GetPath() + QStringLiteral("/B00001_First.im7")));

    // Other sets append and drop the title.
    MemorySet memory({1});
    // Three frames make this buffer recognisable, since the memory set records only frame counts.
    SetApi::AppendBufferWithTitle(memory, images(1, 3).get(), QStringLiteral("Dropped"));
    // The braces make a vector with the single element 3, not three elements, so this also checks
    // that just one append took place.
    EXPECT_EQ(memory.appended, std::vector<unsigned int>{3u});
}

TEST_F(SetTools, ParametersAndMarksOfNativeSetsAndDefaultsElsewhere)
{
    auto set = create(QStringLiteral("Marks"));
    // A new set has neither mark, and a missing mark reads as false.
    EXPECT_FALSE(SetApi::IsSuspicious(*set));
    EXPECT_FALSE(SetApi::IsCorrupt(*set));
    SetApi::MarkAsSuspicious(*set, true);
    SetApi::MarkAsCorrupt(*set, true);
    EXPECT_TRUE(SetApi::IsSuspicious(*set));
    EXPECT_TRUE(SetApi::IsCorrupt(*set));
    EXPECT_EQ(SetApi::GetIntParameter(*set, "SetIsSuspicious"), 1);

    // The marks are in the parameter file: a second object sees them.
    {
        // The second object reads the set by its path while the first one is still alive, so the
        // marks must have been written at once and not only when the set is closed.
        C_Set again(set->GetPath());
        EXPECT_TRUE(SetApi::IsSuspicious(again));
        EXPECT_TRUE(SetApi::IsCorrupt(again));
    }
    // The two marks are independent: clearing one must leave the other set.
    SetApi::MarkAsCorrupt(*set, false);
    EXPECT_FALSE(SetApi::IsCorrupt(*set));
    EXPECT_TRUE(SetApi::IsSuspicious(*set));

    struct MarkCase
    {
        int stored;
        bool marked;
    };
    // Any stored value above zero counts as marked, not just the 1 that marking writes; zero and
    // negative values do not.
    for (const MarkCase& c : {MarkCase{2, true}, MarkCase{1, true}, MarkCase{0, false}, MarkCase{-1, false}})
    {
        SCOPED_TRACE(c.stored);
        SetApi::SetIntParameter(*set, "SetIsSuspicious", c.stored);
        EXPECT_EQ(SetApi::IsSuspicious(*set), c.marked);
    }

    // Last processing: a negative end reads as 0, a negative start stays.
    set->AddIntParameter("SetStart");
    set->AddIntParameter("SetInc");
    set->AddIntParameter("SetEnd");
    // Start and end are given the same -5, so the different results, -5 and 0, come from the way
    // they are read.
    SetApi::SetIntParameter(*set, "SetStart", -5);
    SetApi::SetIntParameter(*set, "SetInc", 3);
    SetApi::SetIntParameter(*set, "SetEnd", -5);
    EXPECT_EQ(SetApi::GetStartIndexFromLastProcessing(*set), -5);
    EXPECT_EQ(SetApi::GetIncrementFromLastProcessing(*set), 3);
    EXPECT_EQ(SetApi::GetEndIndexFromLastProcessing(*set), 0);
    // A positive end comes back unchanged, which shows that only negative values are replaced.
    SetApi::SetIntParameter(*set, "SetEnd", 17);
    EXPECT_EQ(SetApi::GetEndIndexFromLastProcessing(*set), 17);

    // The multi-set range needs its start.
    set->AddIntParameter("SetSubSetEnd");
    SetApi::SetIntParameter(*set, "SetSubSetEnd", 9);
    // With only the end stored, the 9 is ignored and the whole range falls back to zeros.
    EXPECT_EQ(SetApi::getMultiSetRangeFromLastProcessing(*set), RTE::IndexRange(0, 0, 0));
    set->AddIntParameter("SetSubSetStart");
    set->AddIntParameter("SetSubSetInc");
    SetApi::SetIntParameter(*set, "SetSubSetStart", 2);
    SetApi::SetIntParameter(*set, "SetSubSetInc", 3);
    // IndexRange takes start, end and increment in that order, so the stored start 2, increment 3
    // and end 9 become (2, 9, 3).
    EXPECT_EQ(SetApi::getMultiSetRangeFromLastProcessing(*set), RTE::IndexRange(2, 9, 3));

    // Text parameters.
    SetApi::AddStringParameter(*set, "Operator", QStringLiteral("\u00e9mile"));
    EXPECT_EQ(SetApi::GetStringParameter(*set, "Operator"), QStringLiteral("\u00e9mile"));
    EXPECT_EQ(SetApi::SetStringParameter(*set, "Operator", QStringLiteral("Ida")), 0);
    EXPECT_EQ(SetApi::GetStringParameter(*set, "Operator"), QStringLiteral("Ida"));

    // A set that keeps no parameters: defaults, nothing taken.
    MemorySet memory({1});
    SetApi::MarkAsSuspicious(memory, true);
    EXPECT_FALSE(SetApi::IsSuspicious(memory));
    // The result 0 does not tell that a value was stored: the 4 is dropped, and the start index
    // below still reads 0.
    EXPECT_EQ(SetApi::SetIntParameter(memory, "SetStart", 4), 0);
    EXPECT_EQ(SetApi::GetStartIndexFromLastProcessing(memory), 0);
    SetApi::AddStringParameter(memory, "Operator", QStringLiteral("x"));
    EXPECT_TRUE(SetApi::GetStringParameter(memory, "Operator").isEmpty());
    EXPECT_EQ(SetApi::getMultiSetRangeFromLastProcessing(memory), RTE::IndexRange(0, 0, 0));
}

TEST_F(SetTools, ProcessingInfoAppendsOneDatedLine)
{
    // Only the shape of the date and time is checked, as the clock differs on every run. The text
    // behind them is captured and compared exactly.
    const QRegularExpression line(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: (.*)$"));
    auto set = create(QStringLiteral("History"));
    // The set is both source and target here. Its history is still empty, so exactly one line must
    // result and nothing may be doubled.
    SetApi::AddProcessingInfo(*set, QStringLiteral("PIV 32x32"), *set);
    const QStringList first = SetApi::GetStringParameter(*set, "bpInfoString").split(QLatin1Char('\n'));
    // Splitting an empty text also gives one element, so the size alone proves little; the match
    // below shows that a line was really written.
    ASSERT_EQ(first.size(), 1);
    const QRegularExpressionMatch one = line.match(first[0]);
    ASSERT_TRUE(one.hasMatch()) << first[0].toStdString();
    EXPECT_EQ(one.captured(1), QStringLiteral("PIV 32x32"));

    auto result = create(QStringLiteral("Result"));
    // The target receives the history of the source first and the new line after it, hence two
    // lines. An empty text is replaced by a fixed sentence, so no line is left without content.
    SetApi::AddProcessingInfo(*set, QString(), *result);
    const QStringList lines = SetApi::GetStringParameter(*result, "bpInfoString").split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // The inherited line is taken over whole, with its original date and time.
    EXPECT_EQ(lines[0], first[0]);
    const QRegularExpressionMatch two = line.match(lines[1]);
    ASSERT_TRUE(two.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(two.captured(1), QStringLiteral("No information available."));
    // The source keeps its one line.
    EXPECT_EQ(SetApi::GetStringParameter(*set, "bpInfoString"), first[0]);

    // A closed or non-native target receives nothing.
    MemorySet memory({1});
    SetApi::AddProcessingInfo(*set, QStringLiteral("x"), memory);
    EXPECT_TRUE(SetApi::GetStringParameter(memory, "bpInfoString").isEmpty());
    // The set object is destroyed at the end of this statement and only its path is kept, so the
    // folder can be opened again below as a closed set.
    const QString closedPath = create(QStringLiteral("Closed"))->GetPath();
    ClosedNativeSet closed(closedPath);
    SetApi::AddProcessingInfo(*set, QStringLiteral("x"), closed);
    EXPECT_TRUE(SetApi::GetStringParameter(closed, "bpInfoString").isEmpty());
    // Reading through an ordinary C_Set looks at what is stored in the folder. The check before it
    // asks the closed object, whose empty answer could come from its state alone.
    EXPECT_TRUE(SetApi::GetStringParameter(C_Set(closedPath), "bpInfoString").isEmpty());
}

TEST(BufferFileNames, LoadAndSourceFilesFromAttributes)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* load;
        const char* source;
        bool hasSource;
    };
    // The load name comes from LoadFile only. The source name comes from SourceFile, and from
    // SourceFileExp when SourceFile is missing or empty; when both have a value, SourceFile wins.
    const Case cases[] = {
        {"nothing", {}, "", "", false},
        {"load file only", {{"LoadFile", "/d/S1/B00003.im7"}}, "/d/S1/B00003.im7", "", false},
        {"source file",
         {{"SourceFile", "/d/R/B00001.im7"}, {"SourceFileExp", "/d/X/B00001.im7"}},
         "",
         "/d/R/B00001.im7",
         true},
        {"explicit source only", {{"SourceFileExp", "/d/X/B00002.im7"}}, "", "/d/X/B00002.im7", true},
        {"empty source file", {{"SourceFile", ""}, {"SourceFileExp", "/d/X/B00002.im7"}}, "", "/d/X/B00002.im7", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataObjects::AttributesContainer attributes;
        BufferPtr buffer = images(1);
        // This works on the buffer through a raw pointer, so the buffer is declared first and
        // destroyed last.
        BufferApi::C_BufferAttributes bufferAttributes(buffer.get());
        for (const auto& [name, value] : c.attributes)
        {
            // Each attribute is written to the container and to the buffer, so both forms of every
            // function are held to the same expected values.
            attributes.setValue(name, QString::fromLatin1(value));
            bufferAttributes.SetString(name, QString::fromLatin1(value));
        }
        EXPECT_EQ(SetApi::GetFilenameOfBuffer(attributes), QString::fromLatin1(c.load));
        EXPECT_EQ(SetApi::GetFilenameOfBuffer(*buffer), QString::fromLatin1(c.load));
        EXPECT_EQ(SetApi::GetFilenameOfSourceBuffer(attributes), QString::fromLatin1(c.source));
        EXPECT_EQ(SetApi::GetFilenameOfSourceBuffer(buffer.get()), QString::fromLatin1(c.source));
        EXPECT_EQ(SetApi::HasSourceFilename(attributes), c.hasSource);
        EXPECT_EQ(SetApi::HasSourceFilename(buffer.get()), c.hasSource);
    }
    // Presence counts for attributes, the value for buffers.
    DataObjects::AttributesContainer empty;
    // No SourceFileExp is set here, unlike in the row with the empty source file, so the answer
    // rests on the empty SourceFile alone.
    empty.setValue("SourceFile", QString());
    EXPECT_TRUE(SetApi::HasSourceFilename(empty));
    BufferPtr buffer = images(1);
    BufferApi::C_BufferAttributes(buffer.get()).SetString("SourceFile", QString());
    EXPECT_FALSE(SetApi::HasSourceFilename(buffer.get()));
}

TEST(SetIdentity, SameObjectOrSamePath)
{
    SetTests::BareSet a(QStringLiteral("/d/Run"));
    SetTests::BareSet b(QStringLiteral("/d/Run"));
    SetTests::BareSet c(QStringLiteral("/d/run"));
    EXPECT_TRUE(SetApi::isSameSet(&a, &a));
    EXPECT_TRUE(SetApi::isSameSet(&a, &b));
    // Paths are compared with their letter case, so Run and run are different sets.
    EXPECT_FALSE(SetApi::isSameSet(&a, &c));
    EXPECT_FALSE(SetApi::isSameSet(&a, nullptr));
    EXPECT_FALSE(SetApi::isSameSet(nullptr, &a));
    // Two null pointers are equal as pointers but are no set, so null has to be ruled out before
    // the pointers are compared.
    EXPECT_FALSE(SetApi::isSameSet(nullptr, nullptr));
}

TEST(SetTypeIdentifiers, DataObjectTypesMapToTheirSetTypes)
{
    // Names must match exactly: other letter case, a trailing space or an empty name gives
    // NullSet. Several object types can share one set type, as ProfileDataList and HistogramData
    // do, so the object type cannot be recovered from the set type.
    const std::pair<const char*, const char*> cases[] = {
        {"ImageBufferVariant", "SET_TYPE_ID_IMAGE"},
        {"VectorBuffer", "SET_TYPE_ID_VECTOR"},
        {"XYPlotList", "SET_TYPE_ID_XY_PLOT"},
        {"ProfileDataList", "SET_TYPE_ID_PLOT"},
        {"HistogramData", "SET_TYPE_ID_PLOT"},
        {"DataLinesWithReference", "SET_TYPE_ID_STRAIN_PLOT"},
        {"StrainPlotData", "SET_TYPE_ID_STRAIN_PLOT"},
        {"ScatterPlot", "SET_TYPE_ID_SCATTER_PLOT"},
        {"ParticleField", "ParticleField"},
        {"RGBImageBuffer", "SET_TYPE_ID_RGB"},
        {"Asset", "Object3D"},
        {"imagebuffervariant", "NullSet"},
        {"", "NullSet"},
        {"ImageBufferVariant ", "NullSet"},
    };
    for (const auto& [objectType, setType] : cases)
    {
        SCOPED_TRACE(objectType);
        EXPECT_EQ(SetApi::getSetTypeIdentifier(QString::fromLatin1(objectType)), QString::fromLatin1(setType));
    }
    SetTests::NoVariant untyped;
    // The form that takes an object instead of a type name ends in the same NullSet.
    EXPECT_EQ(SetApi::getSetTypeIdentifier(untyped), QStringLiteral("NullSet"));
}

TEST(SetTypeIdentifiers, ImageAndRecordingAreImageLike)
{
    // The size is asserted first because the next lines index the list. They also fix its order,
    // with the image type in front.
    ASSERT_EQ(SetApi::getImageLikeSetTypes().size(), 2);
    EXPECT_EQ(SetApi::getImageLikeSetTypes()[0], QStringLiteral("SET_TYPE_ID_IMAGE"));
    EXPECT_EQ(SetApi::getImageLikeSetTypes()[1], QStringLiteral("SET_TYPE_ID_RECORDING"));
    // Only an exact match counts: the RGB type is not image-like, and neither is the image
    // identifier in lower case.
    const std::pair<const char*, bool> cases[] = {{"SET_TYPE_ID_IMAGE", true},
                                                  {"SET_TYPE_ID_RECORDING", true},
                                                  {"SET_TYPE_ID_RGB", false},
                                                  {"SET_TYPE_ID_VECTOR", false},
                                                  {"", false},
                                                  {"set_type_id_image", false}};
    for (const auto& [identifier, imageLike] : cases)
    {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(SetApi::isImageLikeSetType(QString::fromLatin1(identifier)), imageLike);
    }
}

TEST(DifferentFrameSizesFlag, IsOfferedAsSoonAsTheLibraryIsLoaded)
{
    Service::FeatureFlags& flags = Service::FeatureFlags::instance();
    // The test registers nothing itself, so the flag has to be in the shared instance before this
    // body runs.
    ASSERT_TRUE(flags.isFlagRegistered(QStringLiteral("SetApiSupportsDifferentFrameSizes")));
    // The list is kept in a local variable because the iterator found below points into it.
    const std::vector<Service::FeatureFlags::Flag> offered = flags.getRegisteredFlagsForUI();
    const auto flag = std::find_if(offered.begin(), offered.end(), [](const Service::FeatureFlags::Flag& f) {
        return f.identifier == QStringLiteral("SetApiSupportsDifferentFrameSizes");
    });
    // The iterator is dereferenced from here on, so a missing flag has to end the test at this
    // point.
    ASSERT_NE(flag, offered.end());
    // The texts are compared word for word, so a change to the wording in the library has to be
    // repeated here.
    EXPECT_EQ(flag->title, QStringLiteral("Z12: Different frame sizes in IM7 and stream sets."));
    EXPECT_EQ(flag->description, QStringLiteral("Support of different frame sizes in IM7 files. Reading images from "
                                                "stream sets with different frame sizes. Project reload required."));
    EXPECT_EQ(flag->versionText, QStringLiteral("Zentu 12"));
    EXPECT_TRUE(flag->offeredToUser);
}
