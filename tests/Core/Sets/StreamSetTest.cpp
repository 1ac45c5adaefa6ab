// The stream set type through the set interface: opening through the factory, the
// stamped reads, parameters and the ".set" file, refused operations, closing while
// other threads read.

#include "StreamSetFakeReaders.h"

#include "Core/Sets/ReaderWriter/ImsTestSupport.h"
#include "support/TestSupport.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace StreamSetFakes;
using SetApi::createFrameLink;
using SetApi::Private::StreamSet;
namespace Family = SetApi::RecordingFamily;

namespace
{
using Settings = QMap<QString, QString>;

// Settings map text to text, so the numbers travel as decimal strings. The order is width, height,
// frames per image, images: frames(4, 3, 1, 2) describes two images of one 4 x 3 frame each. All
// four are plain unsigned values, so swapped arguments still compile.
Settings frames(unsigned width, unsigned height, unsigned framesPerImage, unsigned images)
{
    return {{"width", QString::number(width)},
            {"height", QString::number(height)},
            {"frames", QString::number(framesPerImage)},
            {"images", QString::number(images)}};
}

// gtest builds a new fixture object for each test, so root is requested anew each time and set
// names need to differ only within one test.
class StreamSetTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();

    // Writes a set with a single frame stream and no attribute or scale stream. The streams are
    // added before write(); the returned object then gives the tests the paths to open.
    FakeSet twoImages(const QString& name)
    {
        FakeSet set(root, name);
        set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 2));
        set.write();
        return set;
    }
};

TEST_F(StreamSetTest, FactoryOpensTheRegisteredTypeAndReadsAreStamped)
{
    const FakeSet set = twoImages(QStringLiteral("Rec1"));
    std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(set.setPath(), false);
    ASSERT_TRUE(SetApi::IsStreamSet(opened));
    EXPECT_EQ(opened->GetTypeIdentifier(), QStringLiteral("SET_TYPE_ID_RECORDING"));
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("Rec1"));
    EXPECT_EQ(opened->getSize(), 2u);

    std::unique_ptr<BufferApi::I_Buffer> buffer = opened->LoadBuffer(0);
    BufferApi::C_BufferAttributes attributes(buffer.get());
    // The stamped index counts from 1 while the image argument counts from 0: LoadBuffer(0) is
    // stamped "1", and GetAttributes(1) below is stamped "2".
    EXPECT_EQ(attributes.GetString("LoadSetIndex"), QStringLiteral("1"));
    EXPECT_EQ(attributes.GetString("LoadSet"), set.setPath());
    EXPECT_EQ(attributes.GetString("LoadSetType"), QStringLiteral("SET_TYPE_ID_RECORDING"));
    // The set has no attribute stream that could supply a date or time, so both stamps read as
    // dashes instead of being absent.
    EXPECT_EQ(attributes.GetString("_Date"), QStringLiteral("---"));
    EXPECT_EQ(attributes.GetString("_Time"), QStringLiteral("---"));

    const DataObjects::GlobalAndFrameAttributes read = opened->GetAttributes(1);
    EXPECT_EQ(read.globalAttributes.attributeValue("LoadSetIndex").toString(), QStringLiteral("2"));

    auto cast = SetApi::Private::CastToStreamSet(opened);
    // Comparing the raw pointers shows that the cast hands out the same object, not a copy.
    EXPECT_EQ(cast.get(), opened.get());
}

TEST_F(StreamSetTest, OnlyStreamSetsAreStreamSets)
{
    EXPECT_FALSE(SetApi::IsStreamSet(nullptr));
    const QString nativePath = root + QStringLiteral("/Native");
    std::shared_ptr<SetApi::I_Set> native(
        SetApi::C_Set::Create(nativePath, QStringLiteral("n"), SetApi::I_Set::SET_TYPE_IMAGE));
    EXPECT_FALSE(SetApi::IsStreamSet(native));
    // Unlike IsStreamSet, which answers false, the cast throws for a set of another type and for
    // null. The message ends with the set's path, or with a placeholder where there is no set to
    // ask.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { SetApi::Private::CastToStreamSet(native); }),
              QStringLiteral("CastToStreamSet failed for ") + native->GetPath());
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { SetApi::Private::CastToStreamSet(nullptr); }),
              QStringLiteral("CastToStreamSet failed for <empty set>"));
    // The factory cannot create one: stream sets come from their writers.
    std::shared_ptr<SetApi::I_Set> created = SetApi::C_SetFactory::Instance().CreateWithDepricatedSetType(
        QStringLiteral("StreamSet"), root + QStringLiteral("/New"), SetApi::I_Set::E_SetType(0), false, false);
    // This holds for a null result as well as for a set of another type, so created may be null
    // when the loop below uses it.
    EXPECT_FALSE(SetApi::IsStreamSet(created));

    // The stream-set tools refuse every other set and answer "not repaired" for it.
    EXPECT_FALSE(SetApi::IsRepairedStreamSet(nullptr));
    EXPECT_FALSE(SetApi::IsRepairedStreamSet(native));
    // The cast gives the null entry the type of the other two; a bare nullptr in the braced list
    // would leave the loop without one common element type.
    for (SetApi::I_Set* other : {static_cast<SetApi::I_Set*>(nullptr), native.get(), created.get()})
    {
        EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { SetApi::AppendAttributesToStreamSet(other, -1); }),
                  QStringLiteral("No set in stream format given."));
    }
}

TEST_F(StreamSetTest, AttributesAppendedToAStreamSetReadBackWithItsImages)
{
    const FakeSet set = twoImages(QStringLiteral("Appended"));
    std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(set.setPath(), false);
    ASSERT_TRUE(SetApi::IsStreamSet(opened));
    const QString indexFile = SetApi::getStreamSetConfigurationName(set.folder());
    // Counted before the append, because the writer changes this index file. The attributes of
    // both images together add one entry.
    const std::size_t entries = SetApi::StreamSetIndex::load(indexFile).size();
    {
        std::unique_ptr<SetApi::AttributeWriter> writer = SetApi::AppendAttributesToStreamSet(opened.get(), -1);
        ASSERT_TRUE(writer);
        writer->Add(QStringLiteral("Appended"), QStringLiteral("7"));
        // Values belong to the current image until this call moves on: "7" goes to image 0 and "8"
        // to image 1, which is the one read back below.
        writer->NextImage();
        writer->Add(QStringLiteral("Appended"), QStringLiteral("8"));
        writer->Close();
    }
    EXPECT_EQ(SetApi::StreamSetIndex::load(indexFile).size(), entries + 1);
    // The value is read through a set opened after the writer was closed, as the first one was
    // opened before the new stream was in the index.
    std::shared_ptr<SetApi::I_Set> reopened = SetApi::C_SetFactory::Instance().Open(set.setPath(), false);
    const std::unique_ptr<BufferApi::I_Buffer> buffer = reopened->LoadBuffer(1);
    EXPECT_EQ(BufferApi::C_BufferAttributes(buffer.get()).GetString("Appended"), QStringLiteral("8"));
}

TEST_F(StreamSetTest, WritingOperationsAreRefused)
{
    const FakeSet set = twoImages(QStringLiteral("ReadOnly"));
    StreamSet stream(set.setPath());
    // Each entry pairs a call with the exact message expected, which is just the operation's name.
    // The null buffers do not matter: the refusal is what is reported, not the argument. The
    // lambdas refer to stream, so the list must not outlive it.
    const std::vector<std::pair<QString, std::function<void()>>> refused = {
        {"StoreBuffer", [&] { stream.StoreBuffer(nullptr, 0); }},
        {"AppendBuffer", [&] { stream.AppendBuffer(nullptr); }},
        {"removeItem", [&] { stream.removeItem(0); }},
        {"removeItemRange", [&] { stream.removeItemRange(0, 1); }},
    };
    for (const auto& [message, call] : refused)
        EXPECT_EQ(ImsTests::messageOf<RTE::Exception>(call), message);
    EXPECT_FALSE(stream.supportsRemoveItem());
    // These two refuse by answering false instead of throwing, so a caller has to look at the
    // result.
    EXPECT_FALSE(stream.SetPackTypeWord(BufferApi::BufferPackType_t{}));
    EXPECT_FALSE(stream.EnablePlaneWiseIM7StorageForFloat());
    EXPECT_EQ(stream.getSize(), 2u);
}

TEST_F(StreamSetTest, ParametersChangeOnlyWhenTheyExistAndAreWrittenAtOnce)
{
    const FakeSet set = twoImages(QStringLiteral("Parameters"));
    const QString setFile = set.setPath() + QStringLiteral(".set");
    StreamSet stream(set.setPath());

    // A name the store does not hold is not created by a change.
    EXPECT_FALSE(stream.SetParameter("Operator", QStringLiteral("A. Smith")));
    EXPECT_FALSE(stream.HasParameter("Operator"));
    // Adding creates the entry, after which the same SetParameter call succeeds. The entry keeps
    // its type: the integer 4 is refused for a string parameter.
    stream.AddStringParameter("Operator");
    EXPECT_TRUE(stream.SetParameter("Operator", QStringLiteral("A. Smith")));
    EXPECT_FALSE(stream.SetParameter("Operator", 4));

    stream.SetGroups("Group A");
    stream.SetSourceMapping(10, 2, 30);
    // Here the index counts from 1: with start 10 and step 2, index 5 gives 10 + (5 - 1) * 2 = 18.
    EXPECT_EQ(stream.GetSourceIndex(5), 18u);

    SetApi::C_DataSetParameter written;
    // The file is read while stream is still open and without a call to WriteSetFile or Close, so
    // what is found here was written by the setters themselves.
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(setFile, written));
    QString groups;
    ASSERT_TRUE(written.GetValue("SetGroups", groups));
    EXPECT_EQ(groups, QStringLiteral("Group A"));
    QFile text(setFile);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("A. Smith"));
    int start = 0;
    ASSERT_TRUE(written.GetValue("SetStart", start));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(stream.GetSetType(), SetApi::I_Set::E_SetType(0));
}

// A ".set" file that cannot be written keeps the change pending until a later write succeeds.
// An opened recording whose parameter file was taken away (a folder in its place, then
// nothing) is a removed set: its object writes no parameter file there any more; a setter
// throws StaleSetError and WriteSetFile answers false with ESTALE.
TEST_F(StreamSetTest, AWriteOfARemovedRecordingsSetFileIsRefused)
{
    const FakeSet set = twoImages(QStringLiteral("Pending"));
    const QString setFile = set.setPath() + QStringLiteral(".set");
    StreamSet stream(set.setPath());
    // The file is removed only after stream was constructed, so the object has known the set with
    // its parameter file in place.
    ASSERT_TRUE(QFile::remove(setFile));
    // Creating a subfolder turns the ".set" path itself into a folder that is not empty, so no
    // file can be opened for writing there.
    ASSERT_TRUE(QDir().mkpath(setFile + QStringLiteral("/blocked")));

    // A setter says so by throwing; the bool call answers false.
    EXPECT_THROW(stream.AddStringParameter("SetGroups"), SetApi::StaleSetError);
    // Cleared first so that the ESTALE checked below must come from this call and not from an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(stream.WriteSetFile());
    EXPECT_EQ(errno, ESTALE);

    // Now the path is free and a plain write could succeed. The refusal must therefore come from
    // the set being gone, not from the obstacle.
    ASSERT_TRUE(QDir(setFile).removeRecursively());
    errno = 0;
    EXPECT_FALSE(stream.WriteSetFile());
    EXPECT_EQ(errno, ESTALE);
    EXPECT_FALSE(QFileInfo::exists(setFile));
}

TEST_F(StreamSetTest, EmptySetAndRepairMarks)
{
    FakeSet set(root, QStringLiteral("Empty"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 0));
    // This stream is the damage: its reader is set to throw, so the set counts as corrupt even
    // though it has no images.
    set.add(Family::ScaleReader, QStringLiteral("Scales1"), createFrameLink(0), {{"throw", "rte"}});
    set.write();
    StreamSet stream(set.setPath());
    EXPECT_FALSE(stream.HasBeenRepaired());
    EXPECT_TRUE(stream.isEmpty());
    // Starting at 7 proves that GetInfo writes all three values. For an empty set first and last
    // are both 0, so only the count tells it from a set with one image.
    unsigned count = 7, first = 7, last = 7;
    stream.GetInfo(count, first, last);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);

    EXPECT_TRUE(stream.IsCorrupt());
    // The finding is also stored beside the set, where it can be read without a StreamSet object.
    EXPECT_TRUE(SetApi::AdditionalSettings::readSetInfo(set.setPath()).corrupt);
    // Must come before Repair: the call is then remembered as made, but nothing is repaired and
    // the damaged stream's file stays.
    stream.DontRepair();
    stream.Repair();
    EXPECT_TRUE(stream.HasRepairBeenCalledBefore());
    EXPECT_FALSE(stream.HasBeenRepaired());
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Scales1.fake")));

    EXPECT_FALSE(SetApi::IsRepairedStreamSet(std::make_shared<StreamSet>(set.setPath())));
    // DontRepair binds only the object it was called on, so a second object on the same folder can
    // repair. Objects created afterwards see the result, because it is recorded with the set.
    StreamSet second(set.setPath());
    second.Repair();
    EXPECT_TRUE(second.HasBeenRepaired());
    EXPECT_TRUE(SetApi::IsRepairedStreamSet(std::make_shared<StreamSet>(set.setPath())));
    EXPECT_FALSE(second.IsCorrupt());
    const SetApi::AdditionalSettings::AdditionalSetInfo info = SetApi::AdditionalSettings::readSetInfo(set.setPath());
    EXPECT_TRUE(info.repaired);
    EXPECT_FALSE(info.corrupt);
    // A new set answers from the record without opening the streams.
    StreamSet third(set.setPath());
    EXPECT_TRUE(third.HasBeenRepaired());
}

TEST_F(StreamSetTest, ExternalDataFilesAreThoseOfOutsideFrameStreams)
{
    FakeSet set(root, QStringLiteral("External"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 2));
    Settings outside = frames(4, 3, 1, 2);
    // One setting holds several paths separated by a comma, which come back as two entries in the
    // same order. The files need not exist, since QFileInfo takes the name from the path alone.
    outside.insert("external", "/data/cine/a.cine,/data/cine/b.cine");
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), outside, fakeRecordingType);
    set.write();
    StreamSet stream(set.setPath());
    ASSERT_TRUE(stream.HasExternalDataFiles());
    const std::vector<QFileInfo> files = stream.GetExternalDataFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].fileName(), QStringLiteral("b.cine"));

    const FakeSet plain = twoImages(QStringLiteral("Plain"));
    EXPECT_FALSE(StreamSet(plain.setPath()).HasExternalDataFiles());
}

// Close drops the set's reader; a read running in another thread keeps its own reference.
class StreamSetThreads : public StreamSetTest
{
};

TEST_F(StreamSetThreads, CloseWhileOtherThreadsReadDestroysNoReaderInUse)
{
    FakeSet set(root, QStringLiteral("Threads"));
    // The link covers frames 0 and 1 and each of the four images has two frames, which is the
    // frame count the first reader thread checks.
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 1), frames(64, 48, 2, 4));
    // The "%i" stands for the image index counted from 0, so image 3 must read "exp3".
    set.add(Family::AttributeReader, QStringLiteral("MetaData0"), SetApi::createGlobalAttributesLink(),
            {{"attr:Exposure", "exp%i"}});
    set.write();
    StreamSet stream(set.setPath());

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    // Each thread uses a different read path: LoadBuffer, load or GetAttributes. The lambda copies
    // t because the loop changes it, and shares the rest by reference, which is why the counters
    // are atomic.
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            for (unsigned i = 0; !stop; ++i)
            {
                // Keeps the index within the four images written above; the two numbers have to
                // change together.
                const unsigned image = i % 4;
                try
                {
                    if (t == 0)
                    {
                        std::unique_ptr<BufferApi::I_Buffer> buffer = stream.LoadBuffer(image);
                        if (buffer->GetFrameCount() != 2)
                            ++failures;
                    }
                    else if (t == 1)
                    {
                        if (!stream.load(image))
                            ++failures;
                    }
                    else if (stream.GetAttributes(image).globalAttributes.attributeValue("Exposure").toString() !=
                             QStringLiteral("exp%1").arg(image))
                        ++failures;
                    // Reached when the read returned, even with wrong content; a read that throws
                    // counts as a failure only.
                    ++reads;
                }
                catch (...)
                {
                    // An exception leaving a thread's function would end the whole test program,
                    // so it is turned into a count here.
                    ++failures;
                }
            }
        });
    // Closes again and again until 60 reads have finished, summed over the three threads. Reads
    // that start after a Close must still succeed, so closing does not end the use of the object.
    while (reads < 60)
    {
        stream.Close();
        std::this_thread::yield();
    }
    // Has to come before the joins, since the readers loop until they see it. The joins in turn
    // must finish before the locals the threads refer to go out of scope.
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(stream.IsOpen());
}
} // namespace
