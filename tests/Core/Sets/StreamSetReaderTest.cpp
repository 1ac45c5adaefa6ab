// The stream-set reader over streams of the fake plug-ins: opening and what it records,
// frame assembly, attributes, scales, traces and repair.

#include "StreamSetFakeReaders.h"

#include "Core/Sets/ReaderWriter/ImsTestSupport.h"
#include "support/TestSupport.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/StreamSetReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace StreamSetFakes;
using SetApi::createFrameLink;
using SetApi::createGlobalAttributesLink;
using SetApi::createTracesLink;
using SetApi::Private::StreamSetReader;
namespace Family = SetApi::RecordingFamily;

namespace
{
using Settings = QMap<QString, QString>;

// Builds the settings of one fake frame stream. The numbers travel as text, so a test can still
// add keys such as "throw" or "version" to the returned map before handing it to set.add. A pixel
// test gives its streams different salts and passes the same salt to fakePixel, so a pixel taken
// from the wrong stream shows up as a wrong value.
Settings frames(unsigned width, unsigned height, unsigned framesPerImage, unsigned images, unsigned salt = 0,
                const QString& kind = QStringLiteral("word"), unsigned depth = 1)
{
    return {{"width", QString::number(width)},
            {"height", QString::number(height)},
            {"frames", QString::number(framesPerImage)},
            {"images", QString::number(images)},
            {"salt", QString::number(salt)},
            {"kind", kind},
            {"depth", QString::number(depth)}};
}

// Reads one 16-bit pixel of a loaded buffer. The row stride is the width of the buffer's frame,
// not that of the stream that filled it: in a frame 4 wide, x = 3 and y = 2 give element 2 * 4 + 3
// = 11. The caller must pass a frame that is a frame image with 16-bit elements and keep x and y
// inside it, as nothing here checks that.
std::uint16_t wordAt(BufferApi::I_Buffer& buffer, unsigned frame, unsigned x, unsigned y, unsigned plane = 0)
{
    auto* image = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(frame));
    const unsigned width = image->GetSizeX();
    return static_cast<const std::uint16_t*>(image->GetRawPointer(plane))[y * width + x];
}

class StreamSetReaderTest : public ::testing::Test
{
protected:
    // googletest builds a new fixture object for each test, so each test gets its own folder. Sets
    // made within one test share it and therefore need different names.
    QString root = TestSupport::makeTempFolder();
};

// The image count is the minimum over the frame streams, because an image needs its part from
// every camera: min(10, 8) = 8. The recorded count keeps the maximum, 10, and the gap between the
// two is what makes the set corrupt although both streams open without error.
TEST_F(StreamSetReaderTest, ImageCountsAreTheShortestFrameStreamAndTheDifferenceIsCorruption)
{
    FakeSet set(root, QStringLiteral("Counts"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 10));
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), frames(4, 3, 1, 8));
    set.write();

    // The constructor does the opening, so the recorded states can be read straight away without
    // loading an image.
    StreamSetReader reader(set.indexPath());
    const StreamSetReader::CorruptionStates& states = reader.GetCorruptionStates();
    EXPECT_EQ(states.recordedImageCount, 10u);
    EXPECT_EQ(states.availableImageCount, 8u);
    EXPECT_EQ(states.imageCounts, (std::vector<unsigned>{10, 8}));
    EXPECT_TRUE(reader.IsCorrupt());
    EXPECT_EQ(reader.GetImageCount(), 8u);
    // Frames add up over the streams: one from Camera1 as frame 0 and one from Camera2 as frame 1.
    EXPECT_EQ(reader.framesPerImage(), 2u);
}

// Runs a table of sets through opening alone. No case loads a buffer, so what is checked is how a
// failing stream is filed, as corruption, as a version conflict or as neither, and how far it
// pulls down the image count.
TEST_F(StreamSetReaderTest, WhatOpeningRecords)
{
    struct Case
    {
        // Shown through SCOPED_TRACE, so a failed expectation inside a shared lambda can be traced
        // back to its case.
        const char* name;
        // Adds the entries to a set that has not been written yet; the loop below writes the index
        // after this returns.
        std::function<void(FakeSet&)> build;
        std::function<void(const StreamSetReader&)> check;
    };
    const std::vector<Case> cases = {
        {"entries of unknown families are ignored",
         [](FakeSet& set) {
             // The stream itself would offer five images. The count of 0 shows that the family
             // decides whether an entry takes part, and that skipping it is neither damage nor a
             // conflict.
             set.add(QStringLiteral("Other.Family"), QStringLiteral("X"), createFrameLink(0), frames(4, 3, 1, 5));
         },
         [](const StreamSetReader& reader) {
             EXPECT_EQ(reader.GetImageCount(), 0u);
             EXPECT_FALSE(reader.IsCorrupt());
             EXPECT_FALSE(reader.HasVersionConflict());
         }},
        {"a missing plug-in names the entry and leaves no image",
         [](FakeSet& set) {
             // The last argument replaces the default plug-in type of the fakes with a name under
             // which nothing is registered.
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 5),
                     QStringLiteral("NoSuchReader"));
         },
         [](const StreamSetReader& reader) {
             EXPECT_TRUE(reader.GetVersionConflictStates().readerPluginMissing);
             EXPECT_EQ(reader.GetVersionConflictStates().missingReaderPlugin, QStringLiteral("NoSuchReader"));
             EXPECT_EQ(reader.GetImageCount(), 0u);
             EXPECT_TRUE(reader.HasVersionConflict());
         }},
        {"a damaged frame stream counts no image",
         [](FakeSet& set) {
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 5));
             Settings damaged = frames(4, 3, 1, 5);
             // The fake fails when it is opened. Its place in imageCounts is kept with a 0, so the
             // list still lines up with the entries, and the minimum of 5 and 0 leaves no readable
             // image.
             damaged.insert("throw", "rte");
             set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), damaged);
         },
         [](const StreamSetReader& reader) {
             EXPECT_EQ(reader.GetCorruptionStates().imageCounts, (std::vector<unsigned>{5, 0}));
             EXPECT_EQ(reader.GetImageCount(), 0u);
             EXPECT_TRUE(reader.IsCorrupt());
         }},
        {"a plug-in that runs out of memory on a hostile header damages only its stream",
         [](FakeSet& set) {
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 5));
             // Scales and attributes do not take part in the image count, so these two failures
             // set their own flags while the five images of Camera1 stay readable.
             set.add(Family::ScaleReader, QStringLiteral("Scales"), createFrameLink(0), {{"throw", "badalloc"}});
             set.add(Family::AttributeReader, QStringLiteral("MetaData0"), createGlobalAttributesLink(),
                     {{"throw", "badalloc"}});
         },
         [](const StreamSetReader& reader) {
             EXPECT_TRUE(reader.GetCorruptionStates().scalesCorrupt);
             EXPECT_TRUE(reader.GetCorruptionStates().globalAttributesCorrupt);
             EXPECT_EQ(reader.GetImageCount(), 5u);
             EXPECT_TRUE(reader.IsCorrupt());
         }},
        {"streams that refuse their version",
         [](FakeSet& set) {
             Settings old = frames(4, 3, 1, 5);
             // A refused version is reported apart from damage: HasVersionConflict becomes true
             // while IsCorrupt stays false. A set that is merely unreadable here is thus not
             // offered as a damaged one.
             old.insert("version", "0");
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), old);
             // The conflict list holds frame numbers taken from the link, not numbers from the
             // file prefix: MetaData1 is linked to frame 0 and is reported as 0.
             set.add(Family::AttributeReader, QStringLiteral("MetaData1"), createFrameLink(0), {{"version", "0"}});
         },
         [](const StreamSetReader& reader) {
             EXPECT_TRUE(reader.GetVersionConflictStates().frameStreamVersionInvalid);
             EXPECT_EQ(reader.GetVersionConflictStates().attributeFramesVersionInvalid, (std::vector<unsigned>{0}));
             EXPECT_TRUE(reader.HasVersionConflict());
             EXPECT_FALSE(reader.IsCorrupt());
         }},
        {"a frame stream whose frame count contradicts its purpose is damaged",
         [](FakeSet& set) {
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 5));
             // The link spans frames 1 to 2, two frames, but the stream delivers one per image.
             // The mismatch is written to the details with both numbers.
             set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1, 2), frames(4, 3, 1, 5));
             // Here the link covers one frame and the stream claims four billion. Neither refused
             // stream may add to framesPerImage, which stays at the 1 of Camera1; adding the
             // claimed count would give a useless frame total.
             set.add(Family::FrameReader, QStringLiteral("Camera3"), createFrameLink(3), frames(4, 3, 4000000000u, 5));
         },
         [](const StreamSetReader& reader) {
             EXPECT_EQ(reader.GetCorruptionStates().imageCounts, (std::vector<unsigned>{5, 0, 0}));
             EXPECT_EQ(reader.framesPerImage(), 1u);
             EXPECT_TRUE(reader.IsCorrupt());
             ASSERT_EQ(reader.GetCorruptionStates().details.size(), 2);
             EXPECT_TRUE(reader.GetCorruptionStates().details[0].contains(
                 QLatin1String("FrameReader-FrameCount=1 / ContentPurpose-FrameCount=2")));
         }},
        {"an attribute stream that cannot deliver the last recorded image is corrupt",
         [](FakeSet& set) {
             set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 2), frames(4, 3, 3, 5));
             // Four images mean indexes 0 to 3, while the frame stream records five, so image 4
             // has no attributes. The stream is reported under the frame it is linked to, frame 2.
             set.add(Family::AttributeReader, QStringLiteral("MetaData2"), createFrameLink(2), {{"images", "4"}});
         },
         [](const StreamSetReader& reader) {
             EXPECT_EQ(reader.GetCorruptionStates().corruptAttributeFrames, (std::vector<unsigned>{2}));
             EXPECT_TRUE(reader.IsCorrupt());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The set name is the same for each case, so each one gets a folder of its own; in the
        // shared root the files of one case would mix with those of the next.
        FakeSet set(TestSupport::makeTempFolder(), QStringLiteral("Open"));
        c.build(set);
        set.write();
        const StreamSetReader reader(set.indexPath());
        c.check(reader);
    }
}

// A folder without index tells an empty recording (no stream file; the set's own settings
// files are none) from a damaged set; only the damaged one is corrupt.
TEST_F(StreamSetReaderTest, FolderWithoutIndexTellsEmptyFromDamaged)
{
    const QString empty = root + QStringLiteral("/Empty");
    const QString damaged = root + QStringLiteral("/Damaged");
    QDir().mkpath(empty);
    QDir().mkpath(damaged);
    // An empty file is enough to mark the folder as damaged. Its name shows that a stream was
    // recorded here, and its content does not matter without an index.
    QFile attributes(damaged + QStringLiteral("/MetaData0.attr"));
    ASSERT_TRUE(attributes.open(QIODevice::WriteOnly));
    attributes.close();
    // These files lie in the folder of the empty recording on purpose: if they counted as stream
    // files, noStreamFiles would be false and the empty recording would be taken for a damaged
    // one.
    for (const char* name : {"Settings_SetInfo.xml", "Settings_Acquisition_Cam-1.xml"})
    {
        QFile settings(empty + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("<Settings/>");
    }

    // The path names an index that does not exist. Opening does not throw but records the state,
    // and configurationCorrupt is true for both folders; noStreamFiles is what decides whether
    // IsCorrupt follows.
    const StreamSetReader emptyReader(empty + QStringLiteral("/ReaderConfiguration.xml"));
    EXPECT_TRUE(emptyReader.GetCorruptionStates().configurationCorrupt);
    EXPECT_TRUE(emptyReader.GetCorruptionStates().noStreamFiles);
    EXPECT_FALSE(emptyReader.IsCorrupt());
    EXPECT_EQ(emptyReader.GetImageCount(), 0u);
    StreamSetReader damagedReader(damaged + QStringLiteral("/ReaderConfiguration.xml"));
    EXPECT_TRUE(damagedReader.GetCorruptionStates().configurationCorrupt);
    EXPECT_FALSE(damagedReader.GetCorruptionStates().noStreamFiles);
    EXPECT_TRUE(damagedReader.IsCorrupt());
    // With no index there are no entries to keep or drop, so the repair reports failure by its
    // return value instead of throwing.
    EXPECT_FALSE(damagedReader.Repair());

    // An empty path is a caller's mistake rather than a state of the set, so unlike a missing
    // index it throws from the constructor.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([] { StreamSetReader reader{QString()}; }),
              QStringLiteral("Destination specification is empty"));
}

// Frames of one buffer share one size, the largest of the cameras. A smaller camera keeps its
// pixel scale, sits at the origin and is padded with 0, so pixel coordinates stay valid for both
// cameras.
TEST_F(StreamSetReaderTest, SmallerCameraIsPlacedTopLeftOfTheLargestFrame)
{
    FakeSet set(root, QStringLiteral("Sizes"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(1024, 1024, 1, 1, 1));
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), frames(512, 512, 1, 1, 2));
    set.write();
    const StreamSetReader reader(set.indexPath());

    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
    ASSERT_EQ(buffer->GetFrameCount(), 2u);
    for (unsigned f = 0; f < 2; ++f)
    {
        EXPECT_EQ(buffer->GetFrame(f)->GetSizeX(), 1024u);
        EXPECT_EQ(buffer->GetFrame(f)->GetSizeY(), 1024u);
    }
    auto* pixels = static_cast<const std::uint16_t*>(
        dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(1))->GetRawPointer(0));
    // Differences are counted and checked once, since an expectation per pixel could print a
    // million messages.
    std::size_t wrong = 0;
    for (unsigned y = 0; y < 1024; ++y)
        for (unsigned x = 0; x < 1024; ++x)
        {
            // The pattern is computed with the camera's own width, 512, whereas the buffer is
            // indexed with 1024. A block copy that ignored the wider rows would put pixel (0, 1)
            // at element 512 instead of 1024 and be caught here. The cast keeps the low 16 bits,
            // as a 16-bit stream does.
            const std::uint16_t expected =
                x < 512 && y < 512 ? static_cast<std::uint16_t>(fakePixel(2, 0, 0, 0, x, y, 512)) : 0;
            wrong += pixels[y * 1024 + x] != expected;
        }
    EXPECT_EQ(wrong, 0u);
    // The far corner of the large camera shows that its frame was filled to the end.
    EXPECT_EQ(wordAt(*buffer, 0, 1023, 1023), fakePixel(1, 0, 0, 0, 1023, 1023, 1024));

    // The plane read keeps the camera's own size.
    std::unique_ptr<DataObjects::ImageDataVariant> plane = reader.loadImagePlane(0, 1, 0);
    EXPECT_EQ(plane->GetWidth(), 512u);
    EXPECT_EQ(plane->GetHeight(), 512u);
}

// Frames that streams write whole start without values, so each pixel of every plane of
// the loaded frames is checked: the stream's value where a stream covers it, 0 elsewhere
// (frames are small, so that in the sanitizer build an unwritten pixel holds its fill
// pattern).
TEST_F(StreamSetReaderTest, EveryPixelOfALoadedFrameIsAStreamValueOrZero)
{
    // One stream entry of a case. The frame range includes both ends, so equal values mean a
    // single frame.
    struct Stream
    {
        const char* family;
        QString name;
        unsigned int firstFrame;
        unsigned int lastFrame;
        Settings settings;
        QString type;
    };
    struct Case
    {
        const char* name;
        std::vector<Stream> streams;
        // Number of planes expected in each frame of the loaded buffer.
        unsigned int depth;
    };
    const QString word = QStringLiteral("word");
    const QString floats = QStringLiteral("float");
    // The three cases differ in how a frame gets filled: two planes from one stream, a last frame
    // read by another plug-in type, and a float camera of 2 x 3 inside frames of 5 x 4, where 20 -
    // 6 = 14 pixels have to be 0.
    const std::vector<Case> cases = {
        {"TwoPlanes",
         {{Family::FrameReader, QStringLiteral("Camera1"), 0, 1, frames(4, 3, 2, 1, 1, word, 2), fakeType}},
         2},
        {"RecordingFrame",
         {{Family::FrameReader, QStringLiteral("Camera1"), 0, 1, frames(4, 3, 2, 1, 1), fakeType},
          {Family::FrameReader, QStringLiteral("Camera2"), 2, 2, frames(4, 3, 1, 1, 2), fakeRecordingType}},
         1},
        {"SmallerFloatCamera",
         {{Family::FrameReader, QStringLiteral("Camera1"), 0, 0, frames(5, 4, 1, 1, 1, floats), fakeType},
          {Family::FrameReader, QStringLiteral("Camera2"), 1, 1, frames(2, 3, 1, 1, 2, floats), fakeType}},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's folder, so the case name doubles as the set name to keep
        // them apart.
        FakeSet set(root, QString::fromLatin1(c.name));
        for (const Stream& stream : c.streams)
        {
            const auto link = stream.firstFrame == stream.lastFrame
                                  ? createFrameLink(stream.firstFrame)
                                  : createFrameLink(stream.firstFrame, stream.lastFrame);
            set.add(QString::fromLatin1(stream.family), stream.name, link, stream.settings, stream.type);
        }
        set.write();
        const StreamSetReader reader(set.indexPath());
        std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
        // Works because the streams of a case are listed in frame order and leave no gap: the last
        // one ends at the highest frame number.
        const unsigned int frameCount = c.streams.back().lastFrame + 1;
        ASSERT_EQ(buffer->GetFrameCount(), frameCount);
        for (unsigned int f = 0; f < frameCount; ++f)
        {
            const auto& frame = dynamic_cast<const BufferApi::I_FrameImage&>(*buffer->GetFrame(f));
            ASSERT_EQ(frame.GetSizeZ(), c.depth);
            const auto stream = std::find_if(c.streams.begin(), c.streams.end(),
                                             [f](const Stream& s) { return s.firstFrame <= f && f <= s.lastFrame; });
            // For a frame without a stream the map is empty and toUInt gives 0 for each missing
            // key. Width, height and planes of 0 then make the expected value 0 for the whole
            // frame.
            const Settings settings = stream == c.streams.end() ? Settings() : stream->settings;
            const unsigned int width = settings.value("width").toUInt();
            const unsigned int height = settings.value("height").toUInt();
            const unsigned int planes = settings.value("depth").toUInt();
            const unsigned int salt = settings.value("salt").toUInt();
            const bool isFloat = settings.value("kind") == floats;
            std::size_t wrong = 0;
            for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
                for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
                    for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
                    {
                        double expected = 0.0;
                        if (z < planes && x < width && y < height)
                        {
                            // The pattern counts frames from the start of the stream, not of the
                            // image: in RecordingFrame, frame 2 is frame 2 - 2 = 0 of Camera2.
                            const std::uint32_t value = fakePixel(salt, 0, f - stream->firstFrame, z, x, y, width);
                            // The expected value takes the same conversion as the stored element:
                            // a word keeps the low 16 bits, a float may round. Both then widen to
                            // double without loss, which is why an exact comparison is right.
                            expected = isFloat ? double(float(value)) : double(std::uint16_t(value));
                        }
                        wrong += frame.GetPixelDouble(x, y, z) != expected;
                    }
            EXPECT_EQ(wrong, 0u) << "frame " << f;
        }
    }
}

// A scalar field may be smaller than the frame it belongs to. Its component still has the size of
// the frame, 64 x 64, with the 32 x 32 values at the top left and 4096 - 1024 = 3072 zeros around
// them.
TEST_F(StreamSetReaderTest, SmallerFloatScalarFieldIsPlacedOnceTopLeft)
{
    FakeSet set(root, QStringLiteral("Scalars"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(64, 64, 1, 1, 1));
    Settings field = frames(32, 32, 1, 1, 5, QStringLiteral("float"));
    field.insert("name", "Temperature");
    // This factor must come back from the scalar's linear scale at the end of the test, which
    // shows that the scale travels with the values.
    field.insert("ifactor", "3");
    set.add(Family::ScalarFieldFrameReader, QStringLiteral("Scalar1"), createFrameLink(0), field);
    set.write();
    const StreamSetReader reader(set.indexPath());

    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
    // The scalar is looked up on the frame by the name given in the stream's settings, not by the
    // file prefix Scalar1.
    BufferApi::C_TypedScalarFrame scalar(buffer->GetFrame(0), "Temperature");
    BufferApi::I_Component* component = scalar.FindComponent(0);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetDataType(), BufferApi::DT_FLOAT);
    const auto* values = static_cast<const float*>(component->GetPlane(0)->GetDataPointer());
    std::size_t wrong = 0;
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            const float expected = x < 32 && y < 32 ? float(fakePixel(5, 0, 0, 0, x, y, 32)) : 0.0f;
            // The index uses the frame's row length of 64. Values written with rows of 32, or
            // repeated across the row, would end up where 0 is expected.
            wrong += values[y * 64 + x] != expected;
        }
    EXPECT_EQ(wrong, 0u);
    double factor = 0, offset = 0;
    QString unit, description;
    scalar.GetLinearScale(factor, offset, unit, description);
    EXPECT_EQ(factor, 3.0);
}

// Separates two answers of the plane reads. A valid frame that lacks the asked kind of data yields
// null or a default, while an index outside the image throws. The set has frames 0 to 2, so 3 is
// the first invalid index.
TEST_F(StreamSetReaderTest, PlaneOperationsAnswerForFramesNoStreamCovers)
{
    FakeSet set(root, QStringLiteral("Planes"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 1), frames(4, 3, 2, 2));
    // Frame 2 comes from the recording-frame plug-in and has no scalar field, as the field stream
    // below is linked to frames 0 and 1.
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(2), frames(4, 3, 1, 2), fakeRecordingType);
    Settings field = frames(4, 3, 2, 2, 0, QStringLiteral("double"));
    field.insert("name", "Speed");
    set.add(Family::ScalarFieldFrameReader, QStringLiteral("Scalar1"), createFrameLink(0, 1), field);
    set.write();
    const StreamSetReader reader(set.indexPath());
    ASSERT_EQ(reader.GetImageCount(), 2u);

    // A frame of the image that no scalar-field stream covers has none; one outside the
    // image is refused.
    EXPECT_EQ(reader.loadScalarFieldsPlane(0, 2, 0, Math::Size2T<unsigned>(4, 3)), nullptr);
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>(
                  [&] { reader.loadScalarFieldsPlane(0, 3, 0, Math::Size2T<unsigned>(4, 3)); }),
              QStringLiteral("Invalid frame index 3"));
    // Frame 2 itself is valid; it is the plane index 1 that a recording frame refuses.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { reader.loadImagePlane(0, 2, 1); }),
              QStringLiteral("Only one plane existing in recording frames."));
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { reader.loadImagePlane(0, 3, 0); }),
              QStringLiteral("Invalid frame index 3"));
    // With two images the first invalid index is 2. LoadBuffer names both numbers and the index
    // path in its message, the structure query below gives a plain text.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { reader.LoadBuffer(2); }),
              QStringLiteral("Invalid image index: 2 >= 2\n") + set.indexPath());
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { reader.GetBufferStructureInformation(2); }),
              QStringLiteral("Invalid image index"));

    // Without a mask stream: an all-valid mask of the asked size inside the image.
    std::unique_ptr<DataObjects::MaskStrategy> mask = reader.loadMaskPlane(1, 2, 0, Math::Size2T<unsigned>(7, 5));
    // The size comes from the caller, 7 x 5, and not from the 4 x 3 frames, because there is no
    // stored mask to take it from.
    EXPECT_EQ(mask->ref().GetWidth(), 7u);
    EXPECT_EQ(mask->ref().GetHeight(), 5u);
    // Element 34 is the last one, 7 * 5 - 1, so a mask filled only up to the frame size would fail
    // here.
    EXPECT_TRUE(mask->ref().GetRawPointer()[34]);
    // The frame index is checked even though no mask stream exists; the all-valid mask is not
    // handed out for frames the image lacks.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>(
                  [&] { reader.loadMaskPlane(0, 3, 0, Math::Size2T<unsigned>(4, 3)); }),
              QStringLiteral("Invalid frame index 3"));

    // The outside frame is read as 16-bit frame data.
    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(1);
    // Image 1, and frame 0 within Camera2, since that stream starts at frame 2 of the image.
    EXPECT_EQ(wordAt(*buffer, 2, 3, 2), fakePixel(0, 1, 0, 0, 3, 2, 4));
}

TEST_F(StreamSetReaderTest, ScalarFieldsOfASetWithoutScalarStreamAreNone)
{
    FakeSet set(root, QStringLiteral("NoScalars"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 1));
    set.write();
    const StreamSetReader reader(set.indexPath());
    // Image, frame and plane are all valid, so the answer is null and no exception: callers have
    // to test the pointer.
    EXPECT_EQ(reader.loadScalarFieldsPlane(0, 0, 0, Math::Size2T<unsigned>(4, 3)), nullptr);
    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
    // A loaded buffer carries no mask when the set has none, in contrast to loadMaskPlane, which
    // makes an all-valid one on request.
    EXPECT_FALSE(buffer->GetFrame(0)->HasMask());
}

// A transformer that turns frames by 90 degrees changes their size: the frames of the
// buffer take the largest size any frame's chain gives.
TEST_F(StreamSetReaderTest, TransformerChainsArePerFrameAndTheLargestTransformedSizeCounts)
{
    FakeSet set(root, QStringLiteral("Chains"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 1), frames(4, 3, 2, 1, 1));
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(2, 3), frames(4, 3, 2, 1, 2));
    // The link names frame 2 alone, although Camera2 delivers frames 2 and 3. The chain therefore
    // has to be chosen per frame and not per stream.
    set.addTransformer(SetApi::TransformerInfo(QStringLiteral("Rotation"), QStringLiteral("rotate-cw-90"),
                                               QVersionNumber(10, 2, 0), QStringLiteral("Transformer0"),
                                               createFrameLink(2)));
    set.write();
    const StreamSetReader reader(set.indexPath());
    ASSERT_EQ(reader.GetImageCount(), 1u);

    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
    ASSERT_EQ(buffer->GetFrameCount(), 4u);
    // Width and height are maximised separately: frames of 4 x 3 and one turned to 3 x 4 give 4 x
    // 4, a size that no single frame has.
    EXPECT_EQ(buffer->GetFrame(0)->GetSizeX(), 4u);
    EXPECT_EQ(buffer->GetFrame(0)->GetSizeY(), 4u);

    // Frame 3 has an empty chain: read directly, placed top left.
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(wordAt(*buffer, 3, x, y), y < 3 ? fakePixel(2, 0, 1, 0, x, y, 4) : 0u) << x << "," << y;

    // Frame 2 went through the chain: 3 x 4, the read frame turned clockwise.
    std::unique_ptr<DataObjects::ImageDataVariant> plane = reader.loadImagePlane(0, 2, 0);
    ASSERT_EQ(plane->GetWidth(), 3u);
    ASSERT_EQ(plane->GetHeight(), 4u);
    // The cast to a reference throws if the plane holds another element type, so a change of type
    // fails the test instead of being read wrongly.
    const auto& turned = dynamic_cast<const DataObjects::ImageData<unsigned short>&>(*plane);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x)
        {
            // x and y run over the unturned 4 x 3 frame; frame 0 of the stream is frame 2 of the
            // image.
            const unsigned short source = static_cast<unsigned short>(fakePixel(2, 0, 0, 0, x, y, 4));
            // A clockwise turn sends source (x, y) to column 2 - y and row x. Source (0, 0) lands
            // at column 2, row 0, element 2; source (3, 2) lands at column 0, row 3, element 3 * 3
            // + 0 = 9.
            EXPECT_EQ(turned[std::uint64_t(x) * 3 + (2 - y)], source);
            EXPECT_EQ(wordAt(*buffer, 2, 2 - y, x), source);
        }
    // The turned frame is 3 wide in a buffer 4 wide, so column 3 is padding and must be 0 in all
    // four rows.
    for (unsigned y = 0; y < 4; ++y)
        EXPECT_EQ(wordAt(*buffer, 2, 3, y), 0u);
}

// Without its transformer a frame cannot be delivered in the right form, so the stream is counted
// with 0 images just like a damaged one. The failure stays with the stream the transformer is
// linked to: Camera1 keeps its 3 images.
TEST_F(StreamSetReaderTest, UnknownTransformerFailsItsFrameStreamWithoutVersionConflict)
{
    FakeSet set(root, QStringLiteral("UnknownTransformer"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 3));
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), frames(4, 3, 1, 3));
    // The version given here is higher than in the other tests, yet it must not raise a version
    // conflict; the step that cannot be made is what counts.
    set.addTransformer(SetApi::TransformerInfo(QStringLiteral("Future"), QStringLiteral("no-such-step"),
                                               QVersionNumber(12, 0), QStringLiteral("Transformer0"),
                                               createFrameLink(1)));
    set.write();
    const StreamSetReader reader(set.indexPath());
    EXPECT_EQ(reader.GetCorruptionStates().imageCounts, (std::vector<unsigned>{3, 0}));
    EXPECT_FALSE(reader.HasVersionConflict());
    EXPECT_TRUE(reader.IsCorrupt());
}

// Attribute streams and traces each number their device data from their own start, so joining them
// needs new numbers. Those of the attributes come first and the traces continue after them without
// a gap, together with their names and trace arrays.
TEST_F(StreamSetReaderTest, DeviceDataOfTracesIsNumberedAfterTheAttributeStreams)
{
    struct Case
    {
        const char* attributeEntries;
        const char* traceEntries;
        // The letter tells the source, A for attributes and T for traces; the digits are the
        // entry's number there. In the second case T2 is expected at position 3, right behind T0
        // at 2, so the hole in "0,2" is closed.
        std::vector<QString> expectedNames; // "DevDataName" 0, 1, ...
        const char* sources;
    };
    const std::vector<Case> cases = {
        {"0,1", "0,1", {"A0", "A1", "T0", "T1"}, "4"},
        {"0,1", "0,2", {"A0", "A1", "T0", "T2"}, "4"},
        {"", "0,1", {"T0", "T1"}, "2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.traceEntries);
        FakeSet set(TestSupport::makeTempFolder(), QStringLiteral("DevData"));
        set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 1));
        // An empty list means no attribute stream at all; the traces then start at 0.
        if (*c.attributeEntries)
            set.add(Family::AttributeReader, QStringLiteral("MetaData0"), createGlobalAttributesLink(),
                    {{"devdata", c.attributeEntries}});
        set.add(Family::TraceReader, QStringLiteral("Trace0"), createTracesLink(), {{"devdata", c.traceEntries}});
        set.write();
        const StreamSetReader reader(set.indexPath());

        std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadBuffer(0);
        BufferApi::C_BufferAttributes attributes(buffer.get());
        for (std::size_t i = 0; i < c.expectedNames.size(); ++i)
            EXPECT_EQ(attributes.GetString("DevDataName" + std::to_string(i)), c.expectedNames[i]) << i;
        // Nothing may follow the last expected entry, which would catch a leftover under an old
        // number.
        EXPECT_EQ(attributes.Get("DevDataName" + std::to_string(c.expectedNames.size())), nullptr);
        // The total over both sources, 2 + 2 = 4, and not the count that either stream brought
        // along.
        EXPECT_EQ(attributes.GetString("DevDataSources"), QString::fromLatin1(c.sources));
        // Each entry's trace moved with its name.
        float values[2] = {};
        const std::size_t last = c.expectedNames.size() - 1;
        ASSERT_EQ(attributes.GetArray("DevDataTrace" + std::to_string(last), 2, BufferApi::DT_FLOAT, values), 2u);
        // The fake stores the entry's own number in its trace, so "T2" without its letter must
        // equal the first value. A name moved without its array would show a different number.
        EXPECT_EQ(values[0], c.expectedNames[last].mid(1).toFloat());

        // The attributes can also be read without a buffer; that path has to renumber to the same
        // total.
        const DataObjects::GlobalAndFrameAttributes loaded = reader.GetAttributes(0);
        EXPECT_EQ(loaded.globalAttributes.attributeValue("DevDataSources").toString(), QString::fromLatin1(c.sources));
    }
}

// Drives the renumbering sink directly on a hand-made buffer, because a count this large cannot
// come from a real stream of the fakes in reasonable size.
TEST_F(StreamSetReaderTest, RenumberingSinkNeitherOverflowsNorWritesTheIncomingCount)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    buffer->CreateFrameImage(1, 1, 1, BufferApi::DT_WORD);
    BufferApi::C_BufferAttributes attributes(buffer.get());
    // The buffer claims INT_MAX sources, so the next free number is 2147483647 itself. Going one
    // higher would leave the range of a 32-bit int.
    attributes.SetString("DevDataSources", QStringLiteral("2147483647"));
    {
        // The inner scope ends the sink's life before the attributes are checked, so the checks
        // see the buffer in its final state.
        SetApi::Private::BufferAttributeSinkWithDevDataRenumbering sink(*buffer);
        sink.Add(QStringLiteral("DevDataSources"), QStringLiteral("1"));
        // Entry 1 lands on the next free number, 2147483647. Adding its old number to the count
        // instead would give 2147483648, which the last check rules out.
        sink.Add(QStringLiteral("DevDataName1"), QStringLiteral("late"));
        // A name that ends in a digit but is no device-data name passes unchanged.
        EXPECT_EQ(sink.RenameAttribute(QStringLiteral("Other5")), QStringLiteral("Other5"));
    }
    EXPECT_EQ(attributes.GetString("DevDataName2147483647"), QStringLiteral("late"));
    EXPECT_EQ(attributes.Get("DevDataName2147483648"), nullptr);
}

// Traces of different length are packed into a buffer whose frames share one size. The width is
// the longest trace, max(100, 250, 0) = 250, and the two rows hold the y values first and the x
// values second.
TEST_F(StreamSetReaderTest, FullTracesBufferHasOneFramePerTraceOfTheLongestLength)
{
    FakeSet set(root, QStringLiteral("Traces"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 1));
    set.add(Family::TraceReader, QStringLiteral("Trace0"), createTracesLink(), {{"traces", "100,250,0"}});
    set.write();
    const StreamSetReader reader(set.indexPath());
    ASSERT_TRUE(reader.HasFullTraces());
    // The trace of length 0 is kept, both here and as a frame, so frame numbers match trace
    // numbers.
    EXPECT_EQ(reader.loadTraces().size(), 3u);

    std::unique_ptr<BufferApi::I_Buffer> buffer = reader.LoadFullTracesBuffer();
    ASSERT_EQ(buffer->GetFrameCount(), 3u);
    for (unsigned f = 0; f < 3; ++f)
    {
        EXPECT_EQ(buffer->GetFrame(f)->GetSizeX(), 250u);
        EXPECT_EQ(buffer->GetFrame(f)->GetSizeY(), 2u);
        EXPECT_EQ(buffer->GetFrame(f)->GetDataType(), BufferApi::DT_FLOAT);
    }
    const auto* first =
        static_cast<const float*>(dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0))->GetRawPointer(0));
    EXPECT_EQ(first[99], 99.0f);       // y of point 99 of trace 0
    // Row 1 starts at element 250, the frame width, and not at 100, the length of this trace.
    EXPECT_EQ(first[250 + 99], 49.5f); // its x
    const auto* second =
        static_cast<const float*>(dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(1))->GetRawPointer(0));
    // Point 249 is the last of the longest trace. The 1000 on top of the point number tells trace
    // 1 from trace 0, whose point 99 reads 99.
    EXPECT_EQ(second[249], 1249.0f);
    // The x unit belongs to the horizontal scale and the y unit to the intensity scale, since the
    // y values are stored as pixels.
    EXPECT_EQ(buffer->GetFrame(1)->GetScaleX().getUnit(), QStringLiteral("s"));
    EXPECT_EQ(buffer->GetFrame(1)->GetScaleI().getUnit(), QStringLiteral("V"));

    FakeSet none(root, QStringLiteral("NoTraces"));
    none.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 1));
    none.write();
    const StreamSetReader withoutTraces(none.indexPath());
    // A set without trace stream throws rather than giving an empty buffer, so callers ask
    // HasFullTraces first.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { withoutTraces.LoadFullTracesBuffer(); }),
              QStringLiteral("No traces available."));
}

// The link of a stream decides where its data goes: to the set as a whole or to the frames it
// names. Camera1 fills frames 0 and 1, Camera2 frames 2 and 3, and frames outside a link must stay
// untouched.
TEST_F(StreamSetReaderTest, AttributesAndScalesLandOnTheFramesOfTheirPurpose)
{
    FakeSet set(root, QStringLiteral("Attributes"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 1), frames(4, 3, 2, 3));
    set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(2, 3), frames(4, 3, 2, 3));
    set.add(Family::AttributeReader, QStringLiteral("MetaData0"), createGlobalAttributesLink(),
            {{"attr:Exposure", "exp%i"}});
    // One stream linked to two frames gives both the same attributes. The fake puts the image
    // index in place of %i, so image 2 reads "cam2" on frame 2 and on frame 3.
    set.add(Family::AttributeReader, QStringLiteral("MetaData1"), createFrameLink(2, 3), {{"attr:Camera", "cam%i"}});
    set.add(Family::ScaleReader, QStringLiteral("Scales1"), createFrameLink(0, 1), {{"factor", "4"}});
    set.write();
    const StreamSetReader reader(set.indexPath());

    const DataObjects::GlobalAndFrameAttributes attributes = reader.GetAttributes(2);
    EXPECT_EQ(attributes.globalAttributes.attributeValue("Exposure").toString(), QStringLiteral("exp2"));
    ASSERT_EQ(attributes.frameAttributes.size(), 4u);
    EXPECT_FALSE(attributes.frameAttributes[1].contains("Camera"));
    EXPECT_EQ(attributes.frameAttributes[2].attributeValue("Camera").toString(), QStringLiteral("cam2"));
    EXPECT_EQ(attributes.frameAttributes[3].attributeValue("Camera").toString(), QStringLiteral("cam2"));
    // The factor set as 4 reads back as 6 for image 2, on both frames of the scale stream's link.
    EXPECT_EQ(attributes.frameScalesX[0].getFactor(), 6.0);
    EXPECT_EQ(attributes.frameScalesX[1].getFactor(), 6.0);
    EXPECT_EQ(attributes.frameScalesY[1].getOffset(), 2.0);
    EXPECT_EQ(attributes.frameScalesI[0].getUnit(), QStringLiteral("counts"));
    // Frame 2 lies outside the link of the scales and must not take over their factor.
    EXPECT_NE(attributes.frameScalesX[2].getFactor(), 6.0);
    // Three images mean indexes 0 to 2; an index equal to the count is already refused.
    EXPECT_EQ(ImsTests::messageOf<RTE::VerificationFailed>([&] { reader.GetAttributes(3); }),
              QStringLiteral("Invalid image index"));
}

// Damage or contradictions an index and its streams can hold: each read is refused with a
// clear error before anything is placed, and the reader stays usable.
TEST_F(StreamSetReaderTest, HostileStreamsAreRefusedBeforeAnythingIsPlaced)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeSet&)> build;
    };
    const std::vector<Case> cases = {
        {"a mask stream for frames the image does not have",
         [](FakeSet& set) {
             Settings mask = frames(4, 3, 1, 2, 0, QStringLiteral("bool"));
             // The image has just frame 0 from Camera1, so frame 5 does not exist in the buffer.
             set.add(Family::MaskFrameReader, QStringLiteral("Mask1"), createFrameLink(5), mask);
         }},
        {"an attribute stream for frames the image does not have",
         [](FakeSet& set) { set.add(Family::AttributeReader, QStringLiteral("MetaData9"), createFrameLink(9), {}); }},
        {"a float frame stream beside a 16-bit one",
         [](FakeSet& set) {
             // Camera1 is 16-bit, and the frames of one buffer cannot mix element types.
             set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1),
                     frames(4, 3, 1, 2, 0, QStringLiteral("float")));
         }},
        {"a mask larger than the frames",
         [](FakeSet& set) {
             // A mask of 8 x 8 does not fit a frame of 4 x 3. Smaller data can be padded, larger
             // data would have to be cut or written past the frame, so it is refused.
             set.add(Family::MaskFrameReader, QStringLiteral("Mask1"), createFrameLink(0),
                     frames(8, 8, 1, 2, 0, QStringLiteral("bool")));
         }},
        {"a scalar field larger than the frames",
         [](FakeSet& set) {
             Settings field = frames(8, 8, 1, 2, 0, QStringLiteral("float"));
             field.insert("name", "Big");
             set.add(Family::ScalarFieldFrameReader, QStringLiteral("Scalar1"), createFrameLink(0), field);
         }},
        {"scalar-field streams of one name with different types",
         [](FakeSet& set) {
             // Both streams name the same scalar on the same frame, once as word and once as
             // double. One scalar has one element type, so the second contradicts the first.
             Settings word = frames(4, 3, 1, 2, 0, QStringLiteral("word"));
             word.insert("name", "Same");
             Settings real = frames(4, 3, 1, 2, 0, QStringLiteral("double"));
             real.insert("name", "Same");
             set.add(Family::ScalarFieldFrameReader, QStringLiteral("Scalar1"), createFrameLink(0), word);
             set.add(Family::ScalarFieldFrameReader, QStringLiteral("Scalar2"), createFrameLink(0), real);
         }},
        {"frames of more than 2^31 elements",
         [](FakeSet& set) {
             // 65536 x 32768 would be exactly 2^31 elements; the extra row makes it 2147549248.
             // The size is stated by the stream's header, so it has to be checked before memory is
             // requested for it.
             set.add(Family::FrameReader, QStringLiteral("Camera2"), createFrameLink(1), frames(65536, 32769, 1, 2));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSet set(TestSupport::makeTempFolder(), QStringLiteral("Hostile"));
        set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 2));
        c.build(set);
        set.write();
        const StreamSetReader reader(set.indexPath());
        // Opening accepts these sets, so the refusal under test comes from loading and not from an
        // image count of 0.
        ASSERT_GT(reader.GetImageCount(), 0u);
        // The helper returns a fixed text when nothing is thrown and another beginning for foreign
        // exception types. The two checks below exclude both, which leaves an RTE exception.
        const QString message = ImsTests::messageOf<RTE::Exception>([&] { reader.LoadBuffer(0); });
        EXPECT_NE(message, QStringLiteral("no exception"));
        EXPECT_FALSE(message.startsWith(QLatin1String("other exception")));
        // The lock was released: the next read fails the same way instead of hanging.
        EXPECT_EQ(ImsTests::messageOf<RTE::Exception>([&] { reader.LoadBuffer(0); }), message);
    }
}

// An index naming files outside the set folder is a damaged index: nothing is opened,
// and a repair touches no file.
TEST_F(StreamSetReaderTest, IndexWithPrefixLeavingTheFolderIsRefused)
{
    // The first two prefixes lead out of the folder, by a parent step and by an absolute path. The
    // others hold wildcard characters, with which a search for the stream's files could match
    // files of other streams.
    for (const char* prefix : {"../Camera1", "/tmp/Camera1", "Cam*", "Cam?", "Cam[1]"})
    {
        SCOPED_TRACE(prefix);
        // The index lies one level down, so "../Camera1" resolves to the Camera1.fake created
        // below, still inside the test's own folder.
        const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Set");
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QFile index(folder + QStringLiteral("/sub/ReaderConfiguration.xml"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // Written as text instead of through FakeSet, so that the prefix reaches the index exactly
        // as listed.
        index.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ReaderCfg>\n    "
                                   "<Version>1</Version>\n    <ReaderInfo Name=\"Fake\" "
                                   "Type=\"Core.Set.Recording.FrameReader\" FilePrefix=\"%1\" "
                                   "FormatDescription=\"fake\">\n        <ContentPurpose "
                                   "IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
                                   "IsAssociatedToAllImages=\"false\" StartFrame=\"0\" EndFrame=\"0\"/>\n    "
                                   "</ReaderInfo>\n</ReaderCfg>\n")
                        .arg(QString::fromLatin1(prefix))
                        .toUtf8());
        index.close();
        // No FakeSet takes part here, so the fake plug-ins are registered directly. Otherwise a
        // missing plug-in could explain the image count of 0. It is declared before the reader and
        // thus outlives it.
        const FakeReaderRegistration registration;
        QFile outside(folder + QStringLiteral("/Camera1.fake"));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        // If the reader followed "../Camera1", it would find a stream file stating three images;
        // the count of 0 below shows it did not.
        outside.write("images=3\n");
        outside.close();

        StreamSetReader reader(index.fileName());
        EXPECT_TRUE(reader.GetCorruptionStates().configurationCorrupt);
        EXPECT_EQ(reader.GetImageCount(), 0u);
        EXPECT_FALSE(reader.Repair());
        EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
    }
}

// Names of the plain files in the folder, sorted; subfolders are left out.
QStringList filesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Creates an empty file, or empties an existing one. The assertion ends just this helper: the
// calling test is marked as failed but runs on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Twelve attribute streams MetaData0 ... MetaData11, MetaData1 damaged: only its own files go.
TEST_F(StreamSetReaderTest, RepairDeletesExactlyTheFilesOfTheDroppedStream)
{
    FakeSet set(root, QStringLiteral("Repair"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0, 11), frames(4, 3, 12, 2));
    for (unsigned i = 0; i < 12; ++i)
    {
        // Each attribute stream stores its own number, so the end of the test can tell whether the
        // remaining streams still reach the right frames.
        Settings settings{{"attr:Index", QString::number(i)}};
        if (i == 1)
            settings.insert("throw", "rte");
        set.add(Family::AttributeReader, QStringLiteral("MetaData%1").arg(i), createFrameLink(i), settings);
    }
    // The transformer is there to prove that rewriting the index keeps what is not a stream entry.
    set.addTransformer(SetApi::TransformerInfo(QStringLiteral("Mirror"), QStringLiteral("vertical-mirror"),
                                               QVersionNumber(10, 2, 0), QStringLiteral("Transformer0"),
                                               createFrameLink(0, 11)));
    set.write();
    // Apart from the two files of MetaData1, the names are close neighbours: MetaData10,
    // MetaData11 and MetaData1x also start with "MetaData1", so a deletion by plain prefix would
    // take them too.
    for (const char* name : {"MetaData1.attr", "MetaData1-meta.xml", "MetaData10.attr", "MetaData11.attr",
                             "MetaData1x.attr", "Transformer0.xml"})
        touch(set.folder() + QStringLiteral("/") + QString::fromLatin1(name));

    StreamSetReader reader(set.indexPath());
    ASSERT_EQ(reader.GetCorruptionStates().corruptAttributeFrames, (std::vector<unsigned>{1}));
    ASSERT_TRUE(reader.Repair());

    const QStringList files = filesOf(set.folder());
    // The fake readers' ".fake" files are no names the recording's writers make: the
    // repair cannot prove them the stream's, and they stay.
    for (const char* gone : {"MetaData1.attr", "MetaData1-meta.xml"})
        EXPECT_FALSE(files.contains(QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"MetaData10.attr", "MetaData10.fake", "MetaData11.attr", "MetaData11.fake",
                             "MetaData1x.attr", "MetaData0.fake", "Transformer0.xml", "Camera1.fake", "MetaData1.fake"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(kept))) << kept;

    const SetApi::StreamSetIndex repaired = SetApi::StreamSetIndex::load(set.indexPath());
    // One frame stream and twelve attribute streams make 13 entries; without the damaged one, 12
    // remain.
    EXPECT_EQ(repaired.size(), 12u);
    EXPECT_TRUE(repaired.hasBeenRepaired());
    // The text is compared whole, including the separator after the last item.
    EXPECT_EQ(repaired.repairDetails(), QStringLiteral("attributes of frame 1, "));
    ASSERT_EQ(repaired.transformers().size(), 1u);
    EXPECT_EQ(repaired.transformers()[0].id(), QStringLiteral("vertical-mirror"));
    EXPECT_EQ(repaired.version(), 2u);
    EXPECT_EQ(repaired.minZentuVersion(), QVersionNumber(10, 2, 0));
    // The reader that made the repair shows the new state itself, without being opened again.
    EXPECT_FALSE(reader.IsCorrupt());
    EXPECT_TRUE(reader.HasBeenRepaired());
    // Frame 10 still gets the values of MetaData10 although an entry before it is gone: streams
    // are matched by link, not by position in the index.
    EXPECT_EQ(reader.GetAttributes(1).frameAttributes[10].attributeValue("Index").toString(), QStringLiteral("10"));
}

// Fixes the order inside a repair: the new index is written first and files are removed
// afterwards. In the opposite order a failed write would leave the old index naming files that are
// already gone.
TEST_F(StreamSetReaderTest, RepairThatCannotWriteTheIndexDeletesNothing)
{
    FakeSet set(root, QStringLiteral("RepairFails"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 2));
    set.add(Family::ScaleReader, QStringLiteral("Scales1"), createFrameLink(0), {{"throw", "rte"}});
    set.write();
    touch(set.folder() + QStringLiteral("/Scales1.scales"));

    // The reader has to be opened before the index is replaced below, as it needs the intact index
    // to learn which stream is damaged.
    StreamSetReader reader(set.indexPath());
    ASSERT_TRUE(reader.GetCorruptionStates().scalesCorrupt);
    // The index file becomes a folder: it cannot be replaced.
    ASSERT_TRUE(QFile::remove(set.indexPath()));
    // The subfolder keeps the folder from being empty, so a plain removal of it cannot clear the
    // way for the new index.
    ASSERT_TRUE(QDir().mkpath(set.indexPath() + QStringLiteral("/blocked")));

    EXPECT_THROW(reader.Repair(), RTE::FileWriteError);
    // This is a name that a successful repair does delete, as the next test shows, so its survival
    // proves that the deletion was not reached.
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Scales1.scales")));
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Scales1.fake")));
}

// Two damaged streams are dropped in one repair. Three entries go in and one stays, Camera1, and
// the details list the dropped kinds in one text.
TEST_F(StreamSetReaderTest, RepairOfScalesDropsTheStreamAndTheReopenedSetIsSound)
{
    FakeSet set(root, QStringLiteral("RepairScales"));
    set.add(Family::FrameReader, QStringLiteral("Camera1"), createFrameLink(0), frames(4, 3, 1, 2));
    set.add(Family::ScaleReader, QStringLiteral("Scales1"), createFrameLink(0), {{"throw", "rte"}});
    set.add(Family::TraceReader, QStringLiteral("Trace0"), createTracesLink(), {{"throw", "rte"}});
    set.write();
    touch(set.folder() + QStringLiteral("/Scales1.scales"));
    // A trace file carries a number behind the prefix, which the repair has to recognise as
    // belonging to Trace0.
    touch(set.folder() + QStringLiteral("/Trace0-0.trc"));
    StreamSetReader reader(set.indexPath());
    ASSERT_TRUE(reader.IsCorrupt());
    ASSERT_TRUE(reader.Repair());
    EXPECT_EQ(reader.GetDetailsOfRepair(), QStringLiteral("scales,traces,"));
    EXPECT_FALSE(reader.IsCorrupt());
    EXPECT_EQ(reader.index().size(), 1u);
    // The files the recording's writers name go; the fake readers' ".fake" files are no
    // such names and stay.
    EXPECT_FALSE(QFileInfo::exists(set.folder() + QStringLiteral("/Scales1.scales")));
    EXPECT_FALSE(QFileInfo::exists(set.folder() + QStringLiteral("/Trace0-0.trc")));
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Scales1.fake")));
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Trace0.fake")));
    EXPECT_TRUE(QFileInfo::exists(set.folder() + QStringLiteral("/Camera1.fake")));
}
} // namespace
