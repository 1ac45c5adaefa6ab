// Walking the buffers of a set with the set iterator: where it starts, how it advances and
// ends, what equal means, and what dereferencing loads, over a set in memory and over
// native sets on disk (with and without gaps in their numbering).

#include "Core/Sets/C_SetIterator.h"

#include "SetTestSupport.h"

#include "Core/Sets/C_Set.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <climits>
#include <vector>

using SetApi::C_SetIterator;
using TestSupport::thrownMessage;

namespace
{
//! A set of a given size whose buffers are one frame of width index + 1; it counts loads.
class CountingSet : public SetTests::BareSet
{
public:
    explicit CountingSet(unsigned int size) : size(size) {}

    bool isEmpty() const override { return size == 0; }
    unsigned int getSize() const override { return size; }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        loads.push_back(index);
        if (index >= size)
            RTE_THROW(RTE::Exception, QStringLiteral("no buffer %1").arg(index));
        return SampleBuffers::makeImages(BufferApi::DT_WORD, index + 1, 2, 1, 1, index);
    }

    unsigned int size;
    mutable std::vector<unsigned int> loads;
};

unsigned int widthOf(const std::unique_ptr<BufferApi::I_Buffer>& buffer)
{
    return buffer && buffer->GetFrameCount() > 0 ? buffer->GetFrame(0)->GetSizeX() : 0;
}

TEST(SetIterator, StartsAtTheGivenIndexAndEndsBehindTheLastBuffer)
{
    CountingSet set(3);
    struct Case
    {
        int start;
        std::vector<unsigned int> visited;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0, {0, 1, 2}},   // buffer 0 is visited
        {1, {1, 2}},
        {2, {2}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        set.loads.clear();
        std::vector<unsigned int> widths;
        for (C_SetIterator it(&set, c.start); it != C_SetIterator(); ++it)
            widths.push_back(widthOf(*it) - 1);
        EXPECT_EQ(widths, c.visited) << c.start;
        EXPECT_EQ(set.loads, c.visited) << c.start;
    }
}

TEST(SetIterator, TheThreeWaysOfAdvancingReturnTheAdvancedIterator)
{
    CountingSet set(3);
    C_SetIterator prefix(&set, 1), postfix(&set, 1), next(&set, 1);
    const C_SetIterator atTwo(&set, 2);
    EXPECT_EQ(++prefix, atTwo);
    EXPECT_EQ(postfix++, atTwo);
    EXPECT_EQ(next.Next(), atTwo);
    EXPECT_EQ(prefix, atTwo);
    EXPECT_EQ(postfix, atTwo);
    EXPECT_EQ(next, atTwo);
    EXPECT_EQ(prefix.GetPosition(), 2);

    EXPECT_EQ(++prefix, C_SetIterator());
    EXPECT_EQ(postfix++, C_SetIterator());
    EXPECT_EQ(next.Next(), C_SetIterator());
    EXPECT_EQ(prefix.GetSet(), nullptr);
    EXPECT_EQ(prefix.GetPosition(), 0);
    EXPECT_TRUE(set.loads.empty());
}

TEST(SetIterator, TheEndIteratorStaysTheEndAndLoadsNothing)
{
    C_SetIterator end;
    EXPECT_EQ(++end, C_SetIterator());
    EXPECT_EQ(end++, C_SetIterator());
    EXPECT_EQ(end.Next(), C_SetIterator());
    EXPECT_EQ(end.GetPosition(), 0);
    EXPECT_EQ(*end, nullptr);
    EXPECT_EQ(end(), nullptr);
    EXPECT_EQ(end.operator->(), nullptr);

    CountingSet empty(0);
    const C_SetIterator fromEmpty(&empty, 0);
    EXPECT_EQ(fromEmpty, C_SetIterator());
    EXPECT_EQ(*fromEmpty, nullptr);
    EXPECT_TRUE(empty.loads.empty());
}

TEST(SetIterator, EqualityComparesSetAndPosition)
{
    CountingSet first(3), second(3);
    EXPECT_EQ(C_SetIterator(&first, 1), C_SetIterator(&first, 1));
    EXPECT_NE(C_SetIterator(&first, 1), C_SetIterator(&second, 1));
    EXPECT_NE(C_SetIterator(&first, 1), C_SetIterator(&first, 2));
    EXPECT_NE(C_SetIterator(&first, 0), C_SetIterator());
    EXPECT_EQ(C_SetIterator(), C_SetIterator());
    C_SetIterator copy;
    copy = C_SetIterator(&second, 2);
    EXPECT_EQ(copy, C_SetIterator(&second, 2));
}

TEST(SetIterator, EveryDereferenceLoadsAgain)
{
    CountingSet set(2);
    const C_SetIterator it(&set, 1);
    EXPECT_EQ(widthOf(*it), 2u);
    EXPECT_EQ(widthOf(it()), 2u);
    EXPECT_EQ(widthOf(it.operator->()), 2u);
    EXPECT_EQ(set.loads, (std::vector<unsigned int>{1, 1, 1}));
    // An index the set does not hold: its error passes unchanged.
    const C_SetIterator beyond(&set, 5);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { *beyond; }), QStringLiteral("no buffer 5"));
    EXPECT_EQ(C_SetIterator(beyond).Next(), C_SetIterator());
    EXPECT_EQ(C_SetIterator(&set, INT_MAX).Next(), C_SetIterator());
    // Before the first buffer: advancing reaches buffer 0.
    EXPECT_EQ(C_SetIterator(&set, -1).Next(), C_SetIterator(&set, 0));
}

class SetIteratorOverNativeSet : public ::testing::Test
{
protected:
    //! A native set with a buffer file of width 2 + number for each number given.
    std::unique_ptr<SetApi::C_Set> makeSet(const QString& name, const std::vector<unsigned int>& numbers) const
    {
        auto set =
            std::make_unique<SetApi::C_Set>(m_root + QLatin1Char('/') + name, name, SetApi::I_Set::SET_TYPE_IMAGE);
        for (unsigned int number : numbers)
        {
            auto buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 2 + number, 3, 1, 1, number);
            BufferApi::ExportBuffer(
                buffer.get(), set->GetPath() + QStringLiteral("/B%1.im7").arg(number, 5, 10, QLatin1Char('0')), {});
        }
        set->updateSize();
        return set;
    }

    QString m_root = TestSupport::makeTempFolder();
};

TEST_F(SetIteratorOverNativeSet, VisitsEveryBufferFromTheFirst)
{
    auto set = makeSet(QStringLiteral("Full"), {1, 2, 3});
    ASSERT_EQ(set->getSize(), 3u);
    std::vector<unsigned int> widths;
    for (C_SetIterator it(set.get(), 0); it != C_SetIterator(); it++)
        widths.push_back(widthOf(*it));
    EXPECT_EQ(widths, (std::vector<unsigned int>{3, 4, 5}));

    auto empty = makeSet(QStringLiteral("Empty"), {});
    EXPECT_EQ(C_SetIterator(empty.get(), 0), C_SetIterator());
}

TEST_F(SetIteratorOverNativeSet, AGapIsReportedByTheSet)
{
    // Files 1, 2 and 4: three buffers, indices 0, 1 and 3. The iterator walks positions
    // 0 to 2; position 2 is the gap, and the set's own error reaches the caller.
    auto set = makeSet(QStringLiteral("Gap"), {1, 2, 4});
    ASSERT_EQ(set->getSize(), 3u);
    C_SetIterator it(set.get(), 0);
    EXPECT_EQ(widthOf(*it), 3u);
    EXPECT_EQ(widthOf(*++it), 4u);
    ++it;
    ASSERT_NE(it, C_SetIterator());
    std::optional<QString> expected;
    try
    {
        set->LoadBuffer(2);
    }
    catch (const RTE::Exception& error)
    {
        expected = error.message();
    }
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { *it; }), expected);
    EXPECT_EQ(++it, C_SetIterator());
}
} // namespace
