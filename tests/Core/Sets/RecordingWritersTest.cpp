// The recording writers of a buffer stream writer: what the attribute recording writer
// writes of buffer-model and data-object attributes, with and without the system
// attributes, its stream opened only by the first write, and the reader names every
// recording writer reports for the index.

#include "AttributeStreamTestSupport.h"
#include "NoSystemAttributes.h"

#include "support/TestSupport.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/RecordingWriters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace AttributeStreamTests;
using SetApi::Private::AttributeRecordingWriter;

namespace
{
// The tests write attribute streams below root and read them back through readBack, which collects
// the records of each image with a RecordingSink. gtest builds a new fixture object for each test,
// so root is initialised anew and the tests can reuse names such as MetaData0.
class RecordingWritersTest : public NoSystemAttributes
{
protected:
    QString root = TestSupport::makeTempFolder();

    //! The records of every image the stream at the prefix holds.
    std::vector<std::vector<Received>> readBack(const QString& prefix, unsigned int images)
    {
        // Both callers end the scope of their writers before they call this, so the reader opens a
        // stream whose writer is already destroyed. The caller states the number of images, as the
        // reader is not asked for it.
        SetApi::Private::C_AttributeReader reader;
        reader.Open(prefix);
        std::vector<std::vector<Received>> result;
        for (unsigned int i = 0; i < images; ++i)
        {
            // A new sink for each image keeps the records of one image apart from those of the
            // next.
            RecordingSink sink;
            reader.ReadAttributes(i, sink);
            result.push_back(sink.received);
        }
        reader.Close();
        return result;
    }
};

// Numbers the values of a plane from 1 upwards, so a 3 x 2 plane holds 1 to 6. The data pointer is
// cast without a check, so T must match the data type the plane was created with.
template <typename T>
void fillPlane(BufferApi::I_AttributePlane& attribute)
{
    BufferApi::I_PlaneBase* plane = attribute.GetPlane();
    auto* values = static_cast<T*>(plane->GetDataPointer());
    for (unsigned int i = 0; i < plane->GetSizeX() * plane->GetSizeY(); ++i)
        values[i] = static_cast<T>(i + 1);
}
} // namespace

// Writes the same source twice through one writer and expects two images with equal records, for a
// buffer, a frame and a container of data objects.
TEST_F(RecordingWritersTest, AttributeRecordsOfBuffersFramesAndDataObjects)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(4, 2, 1, BufferApi::DT_WORD);
    BufferApi::C_BufferAttributes bufferAttributes(buffer.get());
    // Of the four buffer attributes only Exposure is expected back. The leading underscore, the
    // TS: prefix and the name SourceSet each stand for one kind that the buffer case leaves out.
    bufferAttributes.SetString("_Comment", QStringLiteral("left out"));
    bufferAttributes.SetString("Exposure", QStringLiteral("12.5"));
    bufferAttributes.SetString("TS:Vorticity", QStringLiteral("typed scalar"));
    bufferAttributes.SetString("SourceSet", QStringLiteral("left out"));
    fillPlane<float>(*frame->CreateAttributePlane("Floats", 3, 2, BufferApi::DT_FLOAT));
    // This plane has no entry in the expected records of the frame case, which shows that a 32-bit
    // unsigned plane is skipped while the float and word planes beside it are written.
    fillPlane<unsigned int>(*frame->CreateAttributePlane("Unsigned", 2, 2, BufferApi::DT_UINT32));
    fillPlane<unsigned short>(*frame->CreateAttributePlane("Words", 2, 1, BufferApi::DT_WORD));
    BufferApi::C_FrameAttributes(frame).SetString("Gain", QStringLiteral("3"));

    DataObjects::AttributesContainer objects;
    // The same name is left out when it sits on a buffer, but it is expected back here, so the
    // name filter must not be applied to data objects.
    objects.setAttribute(DataObjects::Attribute("_Comment", QStringLiteral("kept")));
    objects.setAttribute(DataObjects::Attribute("Samples", std::vector<double>{0.5, 1.5, 2.5, 3.5}));
    objects.setAttribute(DataObjects::Attribute("Nothing", DataObjects::AttributeValue()));
    // The integer comes back as the text "7", whereas the list of doubles above comes back as an
    // array record.
    objects.setAttribute(DataObjects::Attribute("Count", 7));

    // One source and the records it must give. The vectors are compared element by element, so the
    // order counts: Gain is expected between Floats and Words although it is set last, and
    // _Comment after Samples although it is set first, which is the byte order of the names.
    struct Case
    {
        const char* name;
        std::function<void(AttributeRecordingWriter&)> write;
        std::vector<Received> expected;
    };
    const std::vector<Case> cases = {
        {"buffer: only attributes outside the left-out names and typed scalars",
         [&](AttributeRecordingWriter& w) { w.Write(buffer.get()); },
         {text("Exposure", "12.5")}},
        {"frame: planes of float and word values as arrays, others skipped",
         [&](AttributeRecordingWriter& w) { w.Write(static_cast<const BufferApi::I_Frame*>(frame)); },
         {array('F', "Floats", {1, 2, 3, 4, 5, 6}), text("Gain", "3"), array('W', "Words", {1, 2})}},
        {"data objects: every name, lists as arrays, null values skipped",
         [&](AttributeRecordingWriter& w) { w.Write(objects, false); },
         {text("Count", "7"), array('D', "Samples", {0.5, 1.5, 2.5, 3.5}), text("_Comment", "kept")}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The case index goes into the file name, so each case has its own stream.
        const QString prefix = root + QStringLiteral("/MetaData%1").arg(i);
        {
            // The inner scope destroys the writer before readBack opens the stream.
            AttributeRecordingWriter writer;
            writer.SetDestination(prefix);
            c.write(writer);
            c.write(writer);
        }
        const auto images = readBack(prefix, 2);
        EXPECT_EQ(images[0], c.expected);
        EXPECT_EQ(images[1], c.expected);
    }
}

// Uses two writers with opposite flag orders. True then false must give the system attribute in
// both images, false then true in neither, so the flag of a later write has no effect on an open
// stream.
TEST_F(RecordingWritersTest, SystemAttributesFollowTheFlagOfTheFirstWrite)
{
    SetApi::SystemAttributes::Register(QStringLiteral("Host"), QStringLiteral("rig-1"));
    DataObjects::AttributesContainer objects;
    objects.setAttribute(DataObjects::Attribute("Count", 7));
    const QString global = root + QStringLiteral("/MetaData1");
    const QString perFrame = root + QStringLiteral("/MetaData0");
    {
        AttributeRecordingWriter globalWriter;
        globalWriter.SetDestination(global);
        globalWriter.Write(objects, true);
        globalWriter.Write(objects, false);
        AttributeRecordingWriter frameWriter;
        frameWriter.SetDestination(perFrame);
        frameWriter.Write(objects, false);
        frameWriter.Write(objects, true);
    }
    for (const auto& image : readBack(global, 2))
    {
        // The size is asserted first because the next lines index the image. Host must come before
        // the container's own Count.
        ASSERT_EQ(image.size(), 2u);
        EXPECT_EQ(image[0].name, "Host");
        EXPECT_EQ(image[1], text("Count", "7"));
    }
    for (const auto& image : readBack(perFrame, 2))
        EXPECT_EQ(image, std::vector<Received>({text("Count", "7")}));
}

TEST_F(RecordingWritersTest, RecordsReachTheFileAtEveryFlushAndAnUnwrittenStreamLeavesNoFile)
{
    const QString prefix = root + QStringLiteral("/MetaData0");
    {
        // This writer gets a destination but no write, and is then destroyed. Neither step may
        // create the file.
        AttributeRecordingWriter unused;
        unused.SetDestination(root + QStringLiteral("/MetaData1"));
    }
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/MetaData1.attr")));

    AttributeRecordingWriter writer;
    writer.SetDestination(prefix);
    DataObjects::AttributesContainer objects;
    objects.setAttribute(DataObjects::Attribute("Marker", QStringLiteral("first-image-record")));
    writer.Write(objects, false);
    // The writer stays in scope until the end of the test, so the bytes found below come from the
    // flush and not from the destructor.
    writer.flush();
    // While the stream is open, the image's record is already in the file.
    QFile file(prefix + QStringLiteral(".attr"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The search runs over the raw bytes of the file, so it relies on the text being stored as
    // plain single-byte characters.
    EXPECT_TRUE(file.readAll().contains("first-image-record"));
}

// Compares the strings by which a reader is later looked up. The writers are only constructed; no
// destination is set and nothing is written.
TEST(RecordingWriterNames, EveryWriterReportsTheReaderOfItsStream)
{
    struct Names
    {
        std::unique_ptr<SetApi::I_RecordingWriter> writer;
        const char* family;
        const char* type;
        const char* description;
    };
    // The cases are pushed one by one because each owns its writer through a unique_ptr. An
    // initializer list would have to copy its elements, which such a type does not allow.
    std::vector<Names> cases;
    cases.push_back(
        {std::make_unique<SetApi::Private::GeneralImageWriter>(4, 3, SetApi::ImageWriter::e16Bit, QString()),
         "Core.Set.Recording.FrameReader", "Images_16bit_8Bit", "Halvoren image stream format"});
    cases.push_back({std::make_unique<SetApi::Private::MaskWriter>(4, 3), "Core.Set.Recording.MaskFrameReader", "Masks",
                     "Halvoren mask stream format"});
    cases.push_back(
        {std::make_unique<SetApi::Private::ScalarFieldWriter>(4, 3, SetApi::ImageWriter::eFloat, QStringLiteral("V"),
                                                              Hn::LinearScale(), QString()),
         "Core.Set.Recording.ScalarFieldFrameReader", "ScalarField", "Halvoren scalar field stream format"});
    cases.push_back({std::make_unique<SetApi::Private::ScaleRecordingWriter>(), "Core.Set.Recording.ScaleReader",
                     "ScaleReaderV1", "Frame scale files"});
    cases.push_back({std::make_unique<AttributeRecordingWriter>(), "Core.Set.Recording.AttributeReader",
                     "AttributeReaderV1", "Attribute streaming file"});
    for (const Names& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.writer->GetCorrespondingReaderType(), QLatin1String(c.family));
        EXPECT_EQ(c.writer->GetCorrespondingReaderName(), QLatin1String(c.type));
        EXPECT_EQ(c.writer->GetFormatDescription(), QLatin1String(c.description));
        // None of the five writers may report decoders or traces.
        EXPECT_FALSE(c.writer->usesDecoders());
        EXPECT_FALSE(c.writer->writesTraces());
    }
}
