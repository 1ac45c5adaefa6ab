// One ordinary set seen as a multi set of one sub set: what it answers, what it refuses to
// present, and that nothing it is asked to change reaches the disk.

#include "FakeMultiSet.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetFacade.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSetFacade;
using TestSupport::thrownMessage;

//! A native image set at the path with the number of one-frame buffers; the first buffer
//! carries a device-data entry "Temperature" with the samples 1, 2 and 6.
std::shared_ptr<I_Set> nativeSet(const QString& path, unsigned int buffers)
{
    {
        // The inner block ends the life of this handle before the set is opened again below, so a
        // test gets the set as the factory opens it, not the object that wrote it.
        const auto set = C_Set::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
        for (unsigned int i = 0; i < buffers; ++i)
        {
            std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
            // Pixel (0, 0) holds the buffer's own number, so three buffers carry 0, 1 and 2.
            buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD)->SetPixelInt32(0, 0, 0, int(i));
            if (i == 0)
            {
                // Only buffer 0 gets the entry. The scan test relies on this: buffer 1 must have
                // no temperature to answer with.
                RTE::DeviceDataCollection devices;
                devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
                    std::make_shared<RTE::DeviceDataStatic>(0, QStringLiteral("Temperature"), QStringLiteral("T"),
                                                            Hn::LinearScale(),
                                                            Hn::LinearScale(1, 0, QStringLiteral("K"), QString()), 0),
                    std::vector<double>{1, 2, 6}));
                // The sink writes the collection into the buffer's attributes. This has to come
                // before AppendBuffer, so that the entry is already part of the buffer that is
                // appended.
                BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
                devices.Write(sink);
            }
            set->AppendBuffer(buffer.get());
        }
        set->Close();
    }
    return C_SetFactory::Instance().Open(path, false);
}

//! Every file and folder below the folder with its size, to tell that nothing changed.
QStringList tree(const QString& folder)
{
    QStringList entries;
    // Hidden entries are listed too, so that a stray hidden file would show up. Without
    // NoDotAndDotDot the listing would also hold the "." and ".." entries of each folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        // Path and size form one text, so an entry that is added, removed, renamed or resized
        // makes the list differ.
        entries << it.filePath() + QStringLiteral(" ") + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, so two listings can be compared only after sorting.
    entries.sort();
    return entries;
}

// GoogleTest builds a new fixture object for each test, so each test works in a temporary folder
// of its own and can reuse names such as "Run" without meeting another test's sets.
class MultiSetFacadeTest : public testing::Test
{
protected:
    void SetUp() override { folder = TestSupport::makeTempFolder(); }
    QString folder;
};

TEST_F(MultiSetFacadeTest, TheSetIsTheOneSubSet)
{
    const auto set = nativeSet(folder + QStringLiteral("/Run_1"), 3);
    MultiSetFacade facade(set);

    EXPECT_EQ(facade.GetPath(), set->GetPath());
    EXPECT_EQ(facade.GetTitle(), set->GetTitle());
    EXPECT_EQ(facade.GetSubSetCount(), 1u);
    // The full path of the set, not its folder name.
    EXPECT_EQ(facade.GetSubSetName(0), folder + QStringLiteral("/Run_1"));
    EXPECT_EQ(facade.getSubSetName(0ul), folder + QStringLiteral("/Run_1"));
    EXPECT_EQ(facade.GetSubSetAt(0), set);
    EXPECT_EQ(facade.getSubSetAt(0ul), set);
    // With one sub set the maximum is that set's own size, here the 3 buffers appended.
    EXPECT_EQ(facade.getMaxSetSize(), 3u);
    EXPECT_EQ(facade.GetSubSetIndex(set), 0u);
    // Another object of the same set counts as the sub set.
    EXPECT_EQ(facade.GetSubSetIndex(C_SetFactory::Instance().Open(set->GetPath(), false)), 0u);
    // The index comes back unchanged and without a range check, although the set holds only three
    // buffers. The value 1ul << 40 would turn into 0 if it were cut to 32 bits on the way.
    for (const SetApi::SetIndex index : {SetApi::SetIndex(7, 0), SetApi::SetIndex(1ul << 40, 3)})
        EXPECT_EQ(facade.GetSetIndexInSourceSet(index), index);
}

TEST_F(MultiSetFacadeTest, OtherIndicesAndOtherSetsAreRefusedWithEmptyMessages)
{
    const auto set = nativeSet(folder + QStringLiteral("/Run"), 1);
    const auto other = nativeSet(folder + QStringLiteral("/Other"), 1);
    MultiSetFacade facade(set);

    // 1 is the first index past the only sub set, and 0xFFFFFFFF is the largest 32-bit value,
    // which would read as -1 if it were taken as signed.
    for (unsigned int index : {1u, 2u, 0xFFFFFFFFu})
    {
        // thrownMessage gives an optional: comparing it with QString() demands that an exception
        // was thrown and that its message is empty. A call that throws nothing gives no value and
        // fails the comparison.
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { facade.GetSubSetName(index); }), QString()) << index;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { facade.GetSubSetAt(index); }), QString()) << index;
    }
    // A 64-bit index is never cut to the sub set 0.
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { facade.getSubSetName(1ul << 32); }).has_value());
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { facade.getSubSetAt(1ul << 32); }).has_value());

    // This set has the same number of buffers and the same parent folder as the presented one; its
    // path tells them apart.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { facade.GetSubSetIndex(other); }), QString());
    // The path is compared exactly.
    const auto upper = std::make_shared<SetTests::BareSet>(folder + QStringLiteral("/RUN"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { facade.GetSubSetIndex(upper); }), QString());
    // A null pointer is held to the narrower InvalidArgumentError, while a set that is merely a
    // different one is checked only for RTE::Exception.
    EXPECT_THROW(facade.GetSubSetIndex(nullptr), RTE::InvalidArgumentError);
}

// The set's folder name is cut at its last dot and the rest compared exactly, case included.
// "a.b.c" becomes "a.b", so neither "a" nor the full "a.b.c" is contained, while "Run_1" has no
// dot and stays whole.
TEST_F(MultiSetFacadeTest, ContainsTheNameWithoutTheLastSuffix)
{
    struct Case
    {
        QString set;
        QString name;
        bool contained;
    };
    const Case cases[] = {
        {QStringLiteral("Run_1"), QStringLiteral("Run_1"), true},
        {QStringLiteral("Run_1"), QStringLiteral("run_1"), false},
        {QStringLiteral("Run_1"), QStringLiteral("Run"), false},
        {QStringLiteral("Run.1"), QStringLiteral("Run"), true},
        {QStringLiteral("Run.1"), QStringLiteral("Run.1"), false},
        {QStringLiteral("a.b.c"), QStringLiteral("a.b"), true},
        {QStringLiteral("a.b.c"), QStringLiteral("a"), false},
        {QStringLiteral("a.b.c"), QStringLiteral("a.b.c"), false},
        {QStringLiteral("Run_1"), QString(), false},
    };
    for (const Case& c : cases)
    {
        MultiSetFacade facade(std::make_shared<SetTests::BareSet>(folder + QStringLiteral("/") + c.set));
        EXPECT_EQ(facade.Contains(c.name), c.contained) << c.set.toStdString() << " " << c.name.toStdString();
    }
}

TEST_F(MultiSetFacadeTest, NoSetAndMultiSetsCannotBePresented)
{
    // Both multi sets must exist on disk before the table runs, because some rows hand over only
    // their path.
    const QString loop = folder + QStringLiteral("/Loop");
    SetTests::FakeMultiSet::create(loop);
    const QString stored = folder + QStringLiteral("/Stored");
    C_SetFactory::Instance().CreateMultiSet(stored, I_Set::SET_TYPE_IMAGE)->Close();
    struct Case
    {
        const char* what;
        // The facade is built inside the callable, so that the constructor's exception is raised
        // within thrownMessage and not while the table is set up.
        std::function<void()> build;
    };
    const Case cases[] = {
        {"an empty pointer", [] { MultiSetFacade facade{std::shared_ptr<I_Set>()}; }},
        {"the null set", [] { MultiSetFacade facade(std::make_shared<SetApi::C_NullSet>()); }},
        {"a path without a set", [&] { MultiSetFacade facade(folder + QStringLiteral("/Missing")); }},
        {"a multi set by path", [&] { MultiSetFacade facade(loop); }},
        {"a multi set", [&] { MultiSetFacade facade(C_SetFactory::Instance().Open(loop, false)); }},
        {"a stored multi set by path", [&] { MultiSetFacade facade(stored); }},
        {"a new stored multi set",
         [&] {
             MultiSetFacade facade(
                 C_SetFactory::Instance().CreateMultiSet(folder + QStringLiteral("/New"), I_Set::SET_TYPE_IMAGE));
         }},
    };
    // Each row must fail with the same error type and an empty message, so the description of the
    // row is what tells a failing one apart.
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(c.build), QString()) << c.what;

    // A set by path is opened through the factory.
    const auto set = nativeSet(folder + QStringLiteral("/Run"), 2);
    // The path names the ".set" file, yet the facade reports the same path as the set opened by
    // its folder path.
    MultiSetFacade byPath(folder + QStringLiteral("/Run.set"));
    EXPECT_EQ(byPath.GetPath(), set->GetPath());
    EXPECT_EQ(byPath.GetSubSetAt(0)->getSize(), 2u);
}

TEST_F(MultiSetFacadeTest, ChangesToTheSubSetsDoNothing)
{
    const auto set = nativeSet(folder + QStringLiteral("/Run"), 2);
    const auto target = SetTests::FakeMultiSet::create(folder + QStringLiteral("/Loop"));
    MultiSetFacade facade(set);
    // The listing is taken after the set and the target exist, so any later difference comes from
    // the calls in the loop.
    const QStringList before = tree(folder);
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;

    // The names are the presented set's own, one that does not exist, and an empty one; the
    // answers must not depend on which is given.
    for (const QString& name : {QStringLiteral("Run"), QStringLiteral("Other"), QString()})
    {
        // Removing, copying and moving report success although they do nothing, so a caller cannot
        // tell from the result that the set is still there. Only ChangePathInConfiguration answers
        // false.
        EXPECT_TRUE(facade.RemoveSubSet(name, control, feedback, nullptr));
        facade.AppendSubSet(name, {});
        facade.RenameSubSet(name, QStringLiteral("Renamed"));
        EXPECT_TRUE(facade.CopySubSetsToMultiSet({name}, target, control, feedback, true));
        EXPECT_TRUE(facade.MoveSubSetsToMultiSet({name}, target, control, feedback));
        EXPECT_FALSE(facade.ChangePathInConfiguration(name, QStringLiteral("Renamed")));
    }

    EXPECT_EQ(facade.GetSubSetCount(), 1u);
    EXPECT_EQ(facade.GetSubSetAt(0), set);
    EXPECT_EQ(set->getSize(), 2u);
    // Copy and move returned true, yet the target multi set has gained no sub set.
    EXPECT_EQ(target->GetSubSetCount(), 0u);
    EXPECT_EQ(tree(folder), before);
}

TEST_F(MultiSetFacadeTest, LabelsTitlesAndScanInformation)
{
    const auto set = nativeSet(folder + QStringLiteral("/Run"), 2);
    MultiSetFacade facade(set);

    EXPECT_EQ(facade.GetLabelForSet(), QStringLiteral("Image"));
    EXPECT_EQ(facade.GetLabelForSubSets(), QStringLiteral("Cycle"));
    // The labels can be changed, unlike the sub sets: the facade answers with the new texts
    // afterwards.
    facade.SetLabelForSet(QStringLiteral("Frame"));
    facade.SetLabelForSubSet(QStringLiteral("Position"));
    EXPECT_EQ(facade.GetLabelForSet(), QStringLiteral("Frame"));
    EXPECT_EQ(facade.GetLabelForSubSets(), QStringLiteral("Position"));

    // "Run" is already taken by the presented set and gets the suffix "_01"; "Other" is free and
    // comes back as it is.
    EXPECT_EQ(facade.CreateUniqueSubSetTitle(QStringLiteral("Run")), QStringLiteral("Run_01"));
    EXPECT_EQ(facade.CreateUniqueSubSetTitle(QStringLiteral("Other")), QStringLiteral("Other"));

    // The scan values are the set's own device data.
    const std::unique_ptr<SetApi::I_ScanInfo> info = facade.GetScanInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->scanValueNames(), std::vector<QString>{QStringLiteral("Temperature")});
    EXPECT_EQ(info->scanValueUnit(QStringLiteral("Temperature")), QStringLiteral("K"));
    // The value is the mean of the samples: (1 + 2 + 6) / 3 = 3. The samples are chosen so that
    // the first (1), the median (2) and the last (6) would all give another result.
    EXPECT_EQ(info->scanValue(0, QStringLiteral("Temperature")), 3.0);
    // Buffer 1 was written without device data, so there is no value, which is kept distinct from
    // a value of 0.
    EXPECT_EQ(info->scanValue(1, QStringLiteral("Temperature")), std::nullopt);
}
} // namespace
