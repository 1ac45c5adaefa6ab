// The buffer stream writer with buffers: the streams the first buffer lays out (the index
// byte for byte), round trips through the set factory, refused images that leave every
// stream file as it was, and the writer's stop after a failed write.

#include "BufferStreamWriterSupport.h"
#include "FolderTree.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace StreamWriterTest;
using BufferApi::BufferPackType_t;

namespace
{
// The bitwise OR of the two enum flags yields an integer, so the result has to be cast back to the
// enum type that the writer's constructor takes.
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

// Returns an empty array both for an empty file and for one that cannot be opened. A missing file
// therefore shows up as a failed comparison with the expected bytes, not as an error of its own.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

//! The file prefixes of the index's reader entries, in order.
QStringList prefixesOf(const QByteArray& index)
{
    QStringList prefixes;
    // The class [^>]* keeps the match inside one ReaderInfo tag, so an entry without a prefix
    // cannot borrow that of the next one. The tag of entry("Masks", ..., "Mask0", ...) yields
    // Mask0.
    static const QRegularExpression prefix(QStringLiteral("<ReaderInfo [^>]*FilePrefix=\"([^\"]*)\""));
    auto it = prefix.globalMatch(QString::fromUtf8(index));
    while (it.hasNext())
        prefixes << it.next().captured(1);
    return prefixes;
}

// Turns a refusal into a string the tests can compare. Only RTE::Exception is caught; an exception
// of another type passes through and fails the test. The marker text at the end keeps a call that
// did not throw apart from one that threw with an empty message.
QString message(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return QStringLiteral("<nothing thrown>");
}

// Each test gets its own instance and asks for its own temporary root. The members are initialised
// in the order of declaration and build on one another, so root has to stay first and folder
// before indexFile. The fixture only composes the two paths below root; it creates nothing there.
class BufferStreamWriterTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    QString folder = root + QStringLiteral("/Recording");
    QString indexFile = folder + QStringLiteral("/ReaderConfiguration.xml");
};

// One reader entry of the index as the format lays it out.
QByteArray entry(const char* name, const char* type, const QString& prefix, const char* description, int frame)
{
    QByteArray text = "    <ReaderInfo Name=\"" + QByteArray(name) + "\" Type=\"" + type + "\" FilePrefix=\"" +
                      prefix.toUtf8() + "\" FormatDescription=\"" + description + "\">\n";
    // A negative frame selects the entry of a stream that belongs to the whole image and has no
    // frame range. Otherwise the range covers a single frame: frame 1 gives StartFrame="1"
    // EndFrame="1". The result is compared byte for byte, so indentation and attribute order count
    // here.
    if (frame < 0)
        text += "        <ContentPurpose IsAssociatedToFrames=\"false\" IsAssociatedToEntireImage=\"true\" "
                "IsAssociatedToAllImages=\"false\"/>\n";
    else
        text += "        <ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
                "IsAssociatedToAllImages=\"false\" StartFrame=\"" +
                QByteArray::number(frame) + "\" EndFrame=\"" + QByteArray::number(frame) + "\"/>\n";
    return text + "    </ReaderInfo>\n";
}
} // namespace

TEST_F(BufferStreamWriterTest, FirstBufferWritesTheIndexOfEveryStreamInRegistrationOrder)
{
    BufferSpec spec;
    spec.masks = true;
    spec.scalars = {{"Vorticity", BufferApi::DT_FLOAT}};
    {
        // The inner block destroys the writer before the index is read, so the comparison sees the
        // final state of the file. Construction alone must not write an index; only the first
        // stored buffer tells which streams are needed.
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(2));
        EXPECT_FALSE(QFile::exists(indexFile));
        writer.Store(makeBuffer(spec, 0).get());
    }
    const auto frames = [](int i) {
        return entry("Images_16bit_8Bit", "Core.Set.Recording.FrameReader", QStringLiteral("Frame%1").arg(i),
                     "Halvoren image stream format", i);
    };
    const auto mask = [](int i) {
        return entry("Masks", "Core.Set.Recording.MaskFrameReader", QStringLiteral("Mask%1").arg(i),
                     "Halvoren mask stream format", i);
    };
    const auto scalar = [](int i) {
        return entry("ScalarField", "Core.Set.Recording.ScalarFieldFrameReader", QStringLiteral("ScalarField%1").arg(i),
                     "Halvoren scalar field stream format", i);
    };
    const auto scales = [](int i) {
        return entry("ScaleReaderV1", "Core.Set.Recording.ScaleReader", QStringLiteral("FrameScales%1").arg(i),
                     "Frame scale files", i);
    };
    // The file number and the frame are separate arguments because the attribute streams number on
    // past the frames: with two frames, MetaData0 and MetaData1 belong to frames 0 and 1, and
    // MetaData2 to the whole image, passed as frame -1.
    const auto metaData = [](int i, int frame) {
        return entry("AttributeReaderV1", "Core.Set.Recording.AttributeReader", QStringLiteral("MetaData%1").arg(i),
                     "Attribute streaming file", frame);
    };
    // Frame, mask and scalar field entries are grouped by frame; the scales of all frames follow,
    // then the attribute streams. Two frames with a mask and one scalar each give 6 + 2 + 3 = 11
    // entries.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<ReaderCfg>\n"
                                "    <Version>1</Version>\n" +
                                frames(0) + mask(0) + scalar(0) + frames(1) + mask(1) + scalar(1) + scales(0) +
                                scales(1) + metaData(0, 0) + metaData(1, 1) + metaData(2, -1) + "</ReaderCfg>\n";
    EXPECT_EQ(readFile(indexFile), expected);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/StreamSet.xml")));
}

// The index says that its streams are being made from the moment it is saved until the first
// image is stored; the streams are made one after the other (the frame and mask streams of
// each frame, then the scalar fields, then the frame scales), the attribute streams come with
// the first image. Then the index is saved once more, without the mark, and never again.
TEST_F(BufferStreamWriterTest, TheIndexSaysItsStreamsAreBeingMadeUntilTheFirstImageIsStored)
{
    BufferSpec spec;
    spec.masks = true;
    spec.scalars = {{"Vorticity", BufferApi::DT_FLOAT}};
    // One report of the hook: the number of streams made so far, whether the saved index carried
    // its mark at that moment, and the files then in the folder apart from the index.
    struct Seen
    {
        unsigned int made;
        bool marked;
        QStringList files;
    };
    std::vector<Seen> seen;
    // The hook is set on the class, not on a writer, so it outlasts the writer below. It holds
    // references to this test's locals and fixture and must be removed before they go. The index
    // is taken out of the listing because it is there from the first report on and belongs to no
    // stream.
    SetApi::BufferStreamWriter::setStreamMadeHook([&](unsigned int made) {
        QStringList files = QDir(folder).entryList(QDir::Files);
        files.removeAll(QStringLiteral("ReaderConfiguration.xml"));
        seen.push_back({made, SetApi::StreamSetIndex::load(indexFile).streamsBeingMade(), files});
    });
    // Clears the hook on every way out of the test, including the early return of a failed ASSERT.
    // It is declared after seen and so destroyed before it, which leaves no moment when the hook
    // could write into a dead vector.
    struct Unhook
    {
        ~Unhook() { SetApi::BufferStreamWriter::setStreamMadeHook({}); }
    } unhook;
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(2));
        writer.Store(makeBuffer(spec, 0).get());
        EXPECT_FALSE(SetApi::StreamSetIndex::load(indexFile).streamsBeingMade());
        const QByteArray afterFirst = readFile(indexFile);
        EXPECT_FALSE(afterFirst.contains("StreamsBeingMade"));
        // Image 1 has the same layout as image 0, so storing it needs no new stream and the index
        // must keep the exact bytes it had after the first image.
        writer.Store(makeBuffer(spec, 1).get());
        EXPECT_EQ(readFile(indexFile), afterFirst);
    }

    // Streams are made in another order than the index lists them: both scalar field streams come
    // after the last mask stream here, whereas the index puts ScalarField0 before Frame1.
    const QStringList streams{QStringLiteral("Frame0"),       QStringLiteral("Mask0"),
                              QStringLiteral("Frame1"),       QStringLiteral("Mask1"),
                              QStringLiteral("ScalarField0"), QStringLiteral("ScalarField1"),
                              QStringLiteral("FrameScales0"), QStringLiteral("FrameScales1")};
    // There is one report more than there are streams, 9 for 8, since the first comes before any
    // stream is made. The loop relies on this count when it looks up streams[i - 1], hence ASSERT.
    ASSERT_EQ(seen.size(), std::size_t(streams.size() + 1));
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].made, i);
        EXPECT_TRUE(seen[i].marked);
        if (i == 0)
        {
            EXPECT_EQ(seen[i].files, QStringList());
            continue;
        }
        // The files made since the last report are those of the next stream only.
        QStringList added = seen[i].files;
        // Each earlier file has to be found exactly once, which proves that none has vanished
        // since the last report. What remains in the list afterwards is new.
        for (const QString& before : seen[i - 1].files)
            EXPECT_EQ(added.removeAll(before), 1) << before.toStdString();
        EXPECT_FALSE(added.isEmpty());
        const QString& stream = streams[static_cast<qsizetype>(i - 1)];
        // The character after the prefix is checked too, so that a name such as Frame10-0.ims
        // would not pass as a file of Frame1.
        for (const QString& file : added)
            EXPECT_TRUE(file.startsWith(stream + QLatin1Char('-')) || file.startsWith(stream + QLatin1Char('.')))
                << file.toStdString() << " made as stream " << stream.toStdString();
    }
}

namespace
{
// One case of the round trip test. The test hands the two pack types to the writer;
// expectReadsBack uses only the spec and disableMasks, because what is read must not depend on the
// compression. The flag comes last with a default, so that cases which store their masks can leave
// it out.
struct RoundTrip
{
    const char* name;
    BufferSpec spec;
    int wordPack;
    int floatPack;
    bool disableMasks = false;
};

// Reads one pixel as a double, whatever the storage type. The raw pointer has no type, so the cast
// must follow the data type that the image itself reports.
double valueAt(const DataObjects::ImageDataVariant& data, unsigned int x, unsigned int y)
{
    const void* raw = SetApi::BufferStreamWriter::GetRawPointerFromImageDataVariant(data);
    // Pixels lie row by row: in an image 5 wide, x = 2, y = 1 is element 1 * 5 + 2 = 7.
    const std::size_t at = static_cast<std::size_t>(y) * data.GetWidth() + x;
    switch (data.GetDataType())
    {
    case BufferApi::DT_BYTE:
        return static_cast<const unsigned char*>(raw)[at];
    case BufferApi::DT_WORD:
        return static_cast<const unsigned short*>(raw)[at];
    case BufferApi::DT_FLOAT:
        return static_cast<const float*>(raw)[at];
    case BufferApi::DT_DOUBLE:
        return static_cast<const double*>(raw)[at];
    default:
        // Values from pixel() are never negative, so -1 makes the comparison fail for a type that
        // is not handled here.
        return -1;
    }
}

//! The pixels of an image as data objects hold them equal those written.
bool samePixels(const DataObjects::ImageVariant& image, BufferApi::E_DataType type, unsigned int index,
                unsigned int frame)
{
    // The size is compared first because the loops run over the expected size and would otherwise
    // read outside a smaller image. Exact comparison of doubles works since the written values are
    // whole numbers or end in .25, which float holds without rounding.
    const DataObjects::ImageDataVariant& data = image.GetImageData();
    if (data.GetWidth() != width(frame) || data.GetHeight() != height(frame))
        return false;
    for (unsigned int y = 0; y < height(frame); ++y)
        for (unsigned int x = 0; x < width(frame); ++x)
            if (valueAt(data, x, y) != pixel(type, index, frame, x, y))
                return false;
    return true;
}

// Everything stored comes back through the set factory as it was written: as buffers, as
// image buffers and plane by plane.
void expectReadsBack(const QString& folder, const RoundTrip& c, unsigned int images)
{
    // A failed ASSERT leaves only this function, not the test that called it; the caller goes on
    // with its next case. The writer must have stored images 0 to images - 1 in this order, as the
    // position in the set selects the expected values.
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), images);
    // Masks are expected only if the buffers had them and the writer was not told to leave them
    // out.
    const bool masks = c.spec.masks && !c.disableMasks;
    for (unsigned int image = 0; image < images; ++image)
    {
        SCOPED_TRACE(image);
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetFrameCount(), c.spec.frames);
        BufferApi::C_BufferAttributes attributes(read.get());
        EXPECT_EQ(attributes.GetString("Exposure"), exposure(image));
        // makeBuffer sets this attribute on every buffer, and it must not come back, unlike
        // Exposure.
        EXPECT_TRUE(attributes.GetString("_Comment").isEmpty());
        for (unsigned int f = 0; f < c.spec.frames; ++f)
        {
            SCOPED_TRACE(f);
            BufferApi::I_Frame* frame = read->GetFrame(f);
            // The size is asserted before matchFrame runs, because that function visits the full
            // expected width and height without checking the frame.
            ASSERT_EQ(frame->GetSizeX(), width(f));
            ASSERT_EQ(frame->GetSizeY(), height(f));
            // 8-bit streams are read as words.
            EXPECT_EQ(frame->GetDataType(), c.spec.type == BufferApi::DT_BYTE ? BufferApi::DT_WORD : c.spec.type);
            EXPECT_EQ(frame->HasMask(), masks);
            EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Gain"), gain(image, f));
            EXPECT_EQ(frame->GetScaleX().getFactor(), 0.5 + f);
            // matchFrame looks only for what it is told to expect: without masks its masks flag
            // stays true, and it does not notice extra scalars. The HasMask check above and the
            // count of typed scalars below close these two gaps.
            const FrameMatch match = matchFrame(*frame, c.spec.type, masks, c.spec.scalars, image, f);
            EXPECT_TRUE(match.pixels);
            EXPECT_TRUE(match.masks);
            EXPECT_TRUE(match.scalars);
            EXPECT_EQ(BufferApi::GetNamesOfFrameBoundTypedScalars(frame).size(), c.spec.scalars.size());
            const std::unique_ptr<DataObjects::ImageVariant> plane = set->loadPlane(image, f, 0u);
            ASSERT_TRUE(plane);
            EXPECT_TRUE(samePixels(*plane, c.spec.type, image, f));
        }
        const std::unique_ptr<DataObjects::Variant> object = set->load(image);
        // The pointer is borrowed from object, which has to live as long as it is used. The cast
        // gives null if load returned nothing or another kind of object, and the ASSERT then stops
        // the comparison.
        const auto* imageBuffer = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
        ASSERT_TRUE(imageBuffer);
        ASSERT_EQ(imageBuffer->getFrameCount(), c.spec.frames);
        EXPECT_EQ(imageBuffer->GetGlobalAttributes().attributeValue("Exposure").value<QString>(), exposure(image));
        for (unsigned int f = 0; f < c.spec.frames; ++f)
            EXPECT_TRUE(samePixels(imageBuffer->getFrame(f).getPlane(0), c.spec.type, image, f)) << f;
    }
}
} // namespace

TEST_F(BufferStreamWriterTest, BuffersReadBackThroughTheSetFactory)
{
    using BufferApi::DT_BYTE, BufferApi::DT_WORD, BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE;
    const std::vector<Scalar> threeScalars = {{"Vorticity", DT_FLOAT}, {"Count", DT_WORD}, {"Energy", DT_DOUBLE}};
    // The two numbers after the spec are the pack types for word and for float streams. They are
    // set apart because one buffer can need both, as with word and float scalars in the same
    // frame.
    const std::vector<RoundTrip> cases = {
        {"u8, one frame, pack 0", {.type = DT_BYTE, .frames = 1}, 0, 0},
        {"u16 with masks, zlib", {.type = DT_WORD, .frames = 2, .masks = true}, 2, 0},
        {"u16 with masks not stored", {.type = DT_WORD, .frames = 2, .masks = true}, 0, 0, true},
        {"u16, pack 19, three frames", {.type = DT_WORD, .frames = 3}, 19, 0},
        {"float with masks and scalars of three types",
         {.type = DT_FLOAT, .frames = 2, .masks = true, .scalars = threeScalars},
         0,
         2},
        {"double, zlib float streams", {.type = DT_DOUBLE, .frames = 2, .scalars = {{"Speed", DT_FLOAT}}}, 2, 2},
        {"float, float pack 1", {.type = DT_FLOAT, .frames = 1}, 0, 1},
    };
    const unsigned int images = 3;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const RoundTrip& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/RoundTrip%1").arg(i);
        {
            // The writer is closed at the end of this block, before the set is opened for reading.
            // Pack types and mask storage have to be set before the first Store, since the writer
            // refuses such changes afterwards.
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(c.wordPack));
            writer.SetCompressionTypeFloat(BufferPackType_t(c.floatPack));
            if (c.disableMasks)
                writer.DisableMaskStorage();
            // Buffers are passed as shared pointers here, while the other tests pass a plain
            // pointer, so both ways of calling Store are covered.
            for (unsigned int image = 0; image < images; ++image)
                writer.Store(std::shared_ptr<const BufferApi::I_Buffer>(makeBuffer(c.spec, image)));
        }
        expectReadsBack(path, c, images);
    }
}

TEST_F(BufferStreamWriterTest, RefusedLaterBuffersLeaveEveryStreamFileUnchanged)
{
    using BufferApi::DT_FLOAT, BufferApi::DT_WORD, BufferApi::DT_DOUBLE;
    struct Refusal
    {
        const char* name;
        BufferSpec first;
        BufferSpec later;
        QString message;
    };
    // The common starting point has masks and two scalars of different types, so that each case
    // can change a single property and the expected message can be traced to that change.
    const BufferSpec plain{.type = DT_WORD, .frames = 2, .masks = true, .scalars = {{"A", DT_FLOAT}, {"B", DT_WORD}}};
    auto changed = [&](const std::function<void(BufferSpec&)>& change) {
        BufferSpec spec = plain;
        change(spec);
        return spec;
    };
    // makeBuffer creates its vector frame with float data and gives it neither mask nor scalars. A
    // plain float first image matches this, which leaves the kind of frame as the difference to be
    // refused.
    const BufferSpec floatFrames{.type = DT_FLOAT, .frames = 2};
    const std::vector<Refusal> cases = {
        {"no frames", plain, changed([](BufferSpec& s) { s.frames = 0; }), "Buffer must not be empty"},
        {"three frames after two", plain, changed([](BufferSpec& s) { s.frames = 3; }),
         "Number of frames must not change"},
        {"frame 1 one pixel narrower", plain, changed([](BufferSpec& s) { s.narrowerLastFrame = true; }),
         "Image width must not change"},
        {"float pixels after 16-bit", plain, changed([](BufferSpec& s) { s.type = DT_FLOAT; }),
         "Data type must not change"},
        {"masks gone", plain, changed([](BufferSpec& s) { s.masks = false; }),
         "Mask may not change between existing and not existing"},
        {"typed scalars renamed", plain, changed([](BufferSpec& s) { s.scalars[1].name = "C"; }),
         "List of scalar fields must not change"},
        {"typed scalar of another type", plain, changed([](BufferSpec& s) { s.scalars[0].type = DT_DOUBLE; }),
         "Data type of typed scalar must not change"},
        {"frame 1 of depth 2", plain, changed([](BufferSpec& s) { s.deepFrame1 = true; }),
         "Stream set writer: multi-plane storage not supported."},
        {"frame 1 a vector frame", floatFrames, BufferSpec{.type = DT_FLOAT, .frames = 2, .vectorFrame1 = true},
         "Buffer must contain image frames"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/Refused%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
            writer.Store(makeBuffer(c.first, 0).get());
            writer.Store(makeBuffer(c.first, 1).get());
            // The snapshot is taken with the writer still open and two images stored. In cases
            // where only frame 1 differs, frame 0 alone would be acceptable, so an unchanged tree
            // also shows that no part of frame 0 was written ahead of the refusal.
            const SetTest::Tree before = SetTest::folderTree(path);
            const std::unique_ptr<BufferApi::I_Buffer> later = makeBuffer(c.later, 2);
            EXPECT_EQ(message([&] { writer.Store(later.get()); }), c.message);
            EXPECT_EQ(SetTest::folderTree(path), before);
            // A refused image does not stop the writer.
            writer.Store(makeBuffer(c.first, 2).get());
        }
        // The good image was built with index 2, the position the refused one would have taken.
        // Reading back exactly three images with matching values shows that the refusal left no
        // gap and no partial record.
        expectReadsBack(path, RoundTrip{c.name, c.first, 0, 0}, 3);
    }
}

TEST_F(BufferStreamWriterTest, RefusedFirstBufferRegistersNothing)
{
    using BufferApi::DT_FLOAT, BufferApi::DT_WORD, BufferApi::DT_INT32, BufferApi::DT_RGB;
    struct Refusal
    {
        const char* name;
        BufferSpec spec;
        QString message;
    };
    // There is no earlier image to compare with, so the frames of the first buffer are checked
    // against one another. In the reversed case the last frame takes scalar 2 - 1 - 0 = 1 first,
    // which gives B, A against A, B in frame 0.
    const std::vector<Refusal> cases = {
        {"mask on frame 1 only",
         {.type = DT_WORD, .frames = 2, .maskOnLastFrameOnly = true},
         "Mask may not change between existing and not existing"},
        {"typed scalars A, B then B, A",
         {.type = DT_WORD,
          .frames = 2,
          .scalars = {{"A", DT_FLOAT}, {"B", DT_FLOAT}},
          .scalarsReversedOnLastFrame = true},
         "List of scalar fields must not change"},
        {"int pixels",
         {.type = DT_INT32, .frames = 1},
         "Invalid datatype of image for storage as set in stream format."},
        {"RGB pixels", {.type = DT_RGB, .frames = 2}, "Invalid datatype of image for storage as set in stream format."},
        {"int typed scalar",
         {.type = DT_WORD, .frames = 2, .scalars = {{"Count", DT_INT32}}},
         "Invalid datatype of scalar field Count for storage as set in stream format."},
        {"no frames", {.type = DT_WORD, .frames = 0}, "Buffer must not be empty"},
        {"frame 1 a vector frame",
         {.type = DT_FLOAT, .frames = 2, .vectorFrame1 = true},
         "Buffer must contain image frames"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Refusal& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/First%1").arg(i);
        // The same writer is used for the refused and for the good buffer, as the test is about
        // what a refusal leaves behind in it.
        SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(0));
        EXPECT_EQ(message([&] { writer.Store(makeBuffer(c.spec, 0).get()); }), c.message);
        EXPECT_TRUE(SetTest::folderTree(path).empty());
        EXPECT_FALSE(writer.firstImageStored());
        // The storage parameters may still change, and a good first image lays out the set.
        writer.SetCompressionTypeWord(BufferPackType_t(2));
        const BufferSpec good{.type = DT_WORD, .frames = 1};
        writer.Store(makeBuffer(good, 0).get());
        // One frame without a mask gives one frame and one scale stream, MetaData0 for the frame
        // and MetaData1 for the whole image. The numbers start at 0, so the refused buffer has
        // used up no prefix.
        EXPECT_EQ(prefixesOf(readFile(path + QStringLiteral("/ReaderConfiguration.xml"))),
                  QStringList({"Frame0", "FrameScales0", "MetaData0", "MetaData1"}));
    }
}

TEST_F(BufferStreamWriterTest, SetUpEdgeCasesNameTheirStreams)
{
    using BufferApi::DT_BYTE, BufferApi::DT_FLOAT, BufferApi::DT_WORD;
    struct SetUp
    {
        const char* name;
        BufferSpec spec;
        bool disableMasks;
        QStringList prefixes;
    };
    // The end of the index is the same for every case with two frames: one scale stream and one
    // attribute stream per frame, then the attribute stream of the whole image.
    const QStringList common = {"FrameScales0", "FrameScales1", "MetaData0", "MetaData1", "MetaData2"};
    // Scalar field streams are numbered through all frames: scalar k of frame f gets f * count +
    // k, so V in frame 1 is 1 * 2 + 1 = 3. Leaving out the masks removes their entries without
    // shifting any other number.
    const std::vector<SetUp> cases = {
        {"masks not stored",
         {.type = DT_WORD, .frames = 2, .masks = true, .scalars = {{"Vorticity", DT_FLOAT}}},
         true,
         QStringList{"Frame0", "ScalarField0", "Frame1", "ScalarField1"} + common},
        {"8-bit frames", {.type = DT_BYTE, .frames = 2}, false, QStringList{"Frame0", "Frame1"} + common},
        {"two typed scalars, frame-major",
         {.type = DT_FLOAT, .frames = 2, .scalars = {{"U", DT_FLOAT}, {"V", DT_WORD}}},
         false,
         QStringList{"Frame0", "ScalarField0", "ScalarField1", "Frame1", "ScalarField2", "ScalarField3"} + common},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const SetUp& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = root + QStringLiteral("/SetUp%1").arg(i);
        {
            SetApi::BufferStreamWriter writer(path, imageSet, BufferPackType_t(2));
            if (c.disableMasks)
                writer.DisableMaskStorage();
            writer.Store(makeBuffer(c.spec, 0).get());
        }
        EXPECT_EQ(prefixesOf(readFile(path + QStringLiteral("/ReaderConfiguration.xml"))), c.prefixes);
        expectReadsBack(path, RoundTrip{c.name, c.spec, 2, 0, c.disableMasks}, 1);
    }
}

TEST_F(BufferStreamWriterTest, StorageParametersAndCompressorNames)
{
    // The constructor's pack type applies to word streams only; the float streams start without a
    // compressor, which reads as an empty name. The argument of GetCompressionPlugin is true for
    // float streams. Pack types 1 and 19 share one name.
    SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(19));
    EXPECT_EQ(writer.GetCompressionPlugin(false), QStringLiteral("IMX"));
    EXPECT_EQ(writer.GetCompressionPlugin(true), QString());
    writer.SetCompressionTypeFloat(BufferPackType_t(2));
    EXPECT_EQ(writer.GetCompressionPlugin(true), QStringLiteral("Zlib"));
    writer.SetCompressionTypeWord(BufferPackType_t(0));
    EXPECT_EQ(writer.GetCompressionPlugin(false), QString());
    writer.SetCompressionTypeWord(BufferPackType_t(1));
    EXPECT_EQ(writer.GetCompressionPlugin(false), QStringLiteral("IMX"));

    // A default spec, two 16-bit frames with neither masks nor scalars, is enough to lock the
    // parameters.
    writer.Store(makeBuffer(BufferSpec{}, 0).get());
    const QString refused = QStringLiteral("Can't change storage parameters after storage of first image.");
    EXPECT_EQ(message([&] { writer.SetCompressionTypeWord(BufferPackType_t(2)); }), refused);
    EXPECT_EQ(message([&] { writer.SetCompressionTypeFloat(BufferPackType_t(0)); }), refused);
    EXPECT_EQ(message([&] { writer.EnableLazyMaskStorage(); }), refused);
    EXPECT_EQ(message([&] { writer.DisableMaskStorage(); }), refused);
    // The refused call asked for pack type 2, which would read Zlib; the old name shows that the
    // setter threw before changing anything.
    EXPECT_EQ(writer.GetCompressionPlugin(false), QStringLiteral("IMX"));
}

TEST_F(BufferStreamWriterTest, ConstructingOverAnExistingSetFileFails)
{
    QDir().mkpath(root);
    // The set file lies beside the folder, not in it: Recording.set next to Recording.
    QFile setFile(folder + QStringLiteral(".set"));
    ASSERT_TRUE(setFile.open(QIODevice::WriteOnly));
    setFile.write("kept");
    setFile.close();
    EXPECT_THROW(SetApi::BufferStreamWriter(folder, imageSet, BufferPackType_t(0)), RTE::Exception);
    // The constructor must fail without truncating or replacing the file it found.
    EXPECT_EQ(readFile(folder + QStringLiteral(".set")), QByteArray("kept"));
}

TEST_F(BufferStreamWriterTest, AFailedWriteStopsTheWriterBeforeAnyFrameOfThatImage)
{
    // The whole-image attribute stream cannot be created: a folder holds its name.
    const BufferSpec spec{.type = BufferApi::DT_WORD, .frames = 2};
    SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(0));
    // Two frames use MetaData0 and MetaData1, so the whole-image stream is number 2. A spec with
    // another number of frames would need another name here.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/MetaData2.attr")));
    const QString first = message([&] { writer.Store(makeBuffer(spec, 0).get()); });
    // Only the start of the message is compared, as the rest names the file, whose path differs
    // from run to run.
    EXPECT_TRUE(first.startsWith(QStringLiteral("Opening file '"))) << first.toStdString();
    // The second buffer is a valid one, yet it is refused with the text of the first failure,
    // which the writer therefore has to keep.
    EXPECT_EQ(message([&] { writer.Store(makeBuffer(spec, 1).get()); }),
              QStringLiteral("Stream set writer stopped after a failed write: ") + first);
    // The index lists the streams, but no frame was written for the failed image.
    EXPECT_TRUE(QFile::exists(indexFile));
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getSize(), 0u);
}

TEST_F(BufferStreamWriterTest, ASetUpThatFailedPartWayRefusesLaterBuffers)
{
    const BufferSpec spec{.type = BufferApi::DT_WORD, .frames = 2};
    SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(0));
    // The table of contents of the second image stream cannot be created.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Frame1-0.ims")));
    // The streams of frame 0 are made before those of frame 1, so the failure comes with some
    // streams already in place. The exact message is left open; what matters is that Store throws.
    EXPECT_NE(message([&] { writer.Store(makeBuffer(spec, 0).get()); }), QStringLiteral("<nothing thrown>"));
    // This refusal differs from the one after a failed write: here the set-up never finished, so
    // there is no complete set of streams to append to.
    EXPECT_EQ(message([&] { writer.Store(makeBuffer(spec, 1).get()); }),
              QStringLiteral("Stream set writer: first image was not stored."));
}

TEST_F(BufferStreamWriterTest, EachStoredImagesAttributeRecordsAreInTheFilesWhileTheWriterRecords)
{
    // A process killed after Store returns still has the image's attribute records: they
    // reach the files before the frames are appended.
    SetApi::BufferStreamWriter writer(folder, imageSet, BufferPackType_t(0));
    const BufferSpec spec{.type = BufferApi::DT_WORD, .frames = 2};
    for (unsigned int image = 0; image < 2; ++image)
    {
        SCOPED_TRACE(image);
        writer.Store(makeBuffer(spec, image).get());
        // The file is read while the writer still exists, so records that would only be written on
        // its destruction do not count.
        const QByteArray global = readFile(folder + QStringLiteral("/MetaData2.attr"));
        // Each stored image adds one record: the name occurs once after image 0 and twice after
        // image 1.
        EXPECT_EQ(global.count("Exposure"), static_cast<qsizetype>(image + 1));
        // The gain text contains both image and frame, such as g1.0 for frame 0 of image 1, so a
        // record left by the previous image cannot satisfy the check.
        for (unsigned int f = 0; f < 2; ++f)
            EXPECT_TRUE(readFile(folder + QStringLiteral("/MetaData%1.attr").arg(f)).contains(gain(image, f).toUtf8()));
    }
}
