// Relative paths given to the calls that create or link a set: each is taken from the
// working folder at the call, once. The set lands there, reports its absolute path, and
// keeps working in that place after the working folder has changed; a linked-range set
// stores its link relative to its own folder, so that it opens from anywhere.

#include "DerivedSetsSupport.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/StreamSetWriter.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/IndexRange.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/Common/UnmanagedMemory.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/RecordedImage.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;

namespace
{
//! Runs in a fresh working folder (`root`) and puts the previous one back afterwards.
class RelativeSetPathTest : public ::testing::Test
{
protected:
    // Sets the working folder, which belongs to the whole process, so every test here starts from
    // root and TearDown must undo it.
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        // Both folders are made canonical because the tests compare paths as exact strings. A
        // symbolic link in the temporary path would otherwise make a path derived from the working
        // folder differ from one built from root.
        root = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
        elsewhere = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
        ASSERT_TRUE(QDir::setCurrent(root));
    }
    // gtest also runs this after a failed ASSERT in the test body, so the working folder is
    // restored even when a test stops halfway in elsewhere.
    void TearDown() override
    {
        C_SetFactory::Instance().ClearCache();
        QDir::setCurrent(m_previous);
    }

    QString root;
    //! Another folder to move the working folder to once the set exists.
    QString elsewhere;

private:
    QString m_previous;
};

//! Every pixel of every image frame, in frame order.
std::vector<double> pixelsOf(const BufferApi::I_Buffer& buffer)
{
    // The order is frame, then row, then column, and plane 0 alone is read. Two results can be
    // compared directly only if frame count and sizes agree, since the vector carries no shape.
    std::vector<double> pixels;
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(f));
        // One frame that is not an image empties the whole result, so the comparison with real
        // pixels fails instead of passing on a part of them.
        if (!frame)
            return {};
        for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
                pixels.push_back(frame->GetPixelDouble(x, y, 0));
    }
    return pixels;
}

// Turns a null buffer into an empty vector, so a failed load shows up as a mismatch in EXPECT_EQ
// and not as a null dereference.
std::vector<double> pixelsOf(const std::unique_ptr<BufferApi::I_Buffer>& buffer)
{
    return buffer ? pixelsOf(*buffer) : std::vector<double>{};
}

// Gives an empty array when the file can't be opened, so a search for text in it simply fails.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One creating call, wrapped so that every kind of set is returned as a shared I_Set and can go
// through the same loop.
struct CreateCase
{
    const char* name;
    std::function<std::shared_ptr<I_Set>(const QString&)> create;
    //! Whether image buffers can be stored into the new set.
    bool storesImages;
};

// For each creating call, makes the set from a relative path in root, moves to elsewhere, and then
// stores or closes. A set that resolved its path again at that point would end up below elsewhere.
TEST_F(RelativeSetPathTest, EveryCreatingCallTakesARelativePathFromTheWorkingFolder)
{
    const std::vector<CreateCase> cases = {
        {"factory Create (image set)",
         [](const QString& p) { return C_SetFactory::Instance().Create(p, SetApi::SET_TYPE_ID_IMAGE, false); }, true},
        {"factory Create with set type",
         [](const QString& p) {
             return C_SetFactory::Instance().CreateWithDepricatedSetType(SET_IDENTIFIER_DEFAULT, p,
                                                                         I_Set::SET_TYPE_IMAGE, false, false);
         },
         true},
        {"native set Create",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::C_Set::Create(p, "t", I_Set::SET_TYPE_IMAGE)); },
         true},
        {"factory CreateMultiSet",
         [](const QString& p) {
             return std::shared_ptr<I_Set>(C_SetFactory::Instance().CreateMultiSet(p, I_Set::SET_TYPE_IMAGE));
         },
         false},
        {"XY-plot set Create",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::XYPlotSet::Create(p, "t")); }, false},
        {"scatter-plot set Create",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::ScatterPlotSet::Create(p, "t", false)); }, false},
        {"3D-object set create",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::Object3DSet::create(p, "t")); }, false},
        {"particle-field set Create",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::C_ParticleFieldSet::Create(p, "t")); }, false},
        {"generic set",
         [](const QString& p) { return std::shared_ptr<I_Set>(SetApi::CreateGenericSet(p, "t", "SomeType")); }, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // The previous round left the working folder at elsewhere, so it has to be set back before
        // the next relative path is used.
        ASSERT_TRUE(QDir::setCurrent(root));
        // The test never makes the folder Made itself, so the first creating call has to create
        // the missing parent too.
        const QString relative = QStringLiteral("Made/Set%1").arg(i);
        const QString expected = root + QLatin1Char('/') + relative;
        const std::shared_ptr<I_Set> set = cases[i].create(relative);
        ASSERT_TRUE(set && set->IsOpen());
        EXPECT_EQ(set->GetPath(), expected);
        // A set consists of a .set file and a folder of the same name beside it, and both must
        // exist right after creation.
        EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral(".set")));
        EXPECT_TRUE(QFileInfo(expected).isDir());

        // Another working folder later changes nothing: the set stays where it was made.
        ASSERT_TRUE(QDir::setCurrent(elsewhere));
        if (cases[i].storesImages)
        {
            // The case index serves as seed, and the store runs while the working folder is
            // elsewhere.
            const auto buffer = DerivedSetsTest::imageBuffer(i);
            set->StoreBuffer(buffer.get(), 0);
            set->Close();
            // Clearing the cache before the open, which uses the absolute path, makes the check
            // depend on what was stored on disk and not on a set kept from before.
            C_SetFactory::Instance().ClearCache();
            const std::shared_ptr<I_Set> reopened = C_SetFactory::Instance().Open(expected, false);
            ASSERT_TRUE(reopened && reopened->IsOpen());
            EXPECT_EQ(reopened->getSize(), 1u);
            EXPECT_EQ(pixelsOf(reopened->LoadBuffer(0)), pixelsOf(*buffer));
        }
        else
            set->Close();
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QLatin1Char('/') + relative + QStringLiteral(".set")));
    }
}

// The stored link counts from the folder named after the part, not from the folder that contains
// it. For Views/Part the first ".." leads from Views/Part to Views and the second to the case
// folder, from where Data/Run/Whole.set is reached.
struct LinkCase
{
    const char* linked; // the linked set, relative to the working folder
    const char* part;   // the linked-range set, relative to the working folder
    const char* stored; // the stored "SetLinkedPath"
};

TEST_F(RelativeSetPathTest, ALinkedRangeSetStoresItsLinkRelativeToItsOwnFolder)
{
    const std::vector<LinkCase> cases = {
        {"Run/Whole", "Run/Part", "../Whole.set"},
        {"Data/Run/Whole", "Views/Part", "../../Data/Run/Whole.set"},
        {"./Whole", "Deep/er/Part", "../../../Whole.set"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].part);
        // Each case works in its own folder, so the two parts and wholes named alike can't meet.
        const QString base = QStringLiteral("case%1").arg(i);
        const QString caseRoot = root + QLatin1Char('/') + base;
        ASSERT_TRUE(QDir().mkpath(caseRoot));
        ASSERT_TRUE(QDir::setCurrent(caseRoot));
        // Makes the linked set with five image buffers, of which the range below picks two.
        DerivedSetsTest::nativeSet(QString::fromLatin1(cases[i].linked), DerivedSetsTest::Content::Images, 5);
        // Makes the parent folder of the part, such as Views or Deep/er, before the part is
        // created.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromLatin1(cases[i].part)).path()));
        // The linked set as a relative open gives it, with its relative path.
        const std::shared_ptr<I_Set> linked =
            C_SetFactory::Instance().Open(QString::fromLatin1(cases[i].linked), false);
        ASSERT_TRUE(linked && linked->IsOpen());
        // The range runs from 1 to 3 in steps of 2 and so selects buffers 1 and 3, which gives the
        // size of 2 checked after reopening.
        auto made = SetApi::LinkedRangedSet::create(QString::fromLatin1(cases[i].part), "part", linked,
                                                    RTE::IndexRange(1, 3, 2));
        const QString partPath = QDir::cleanPath(caseRoot + QLatin1Char('/') + QString::fromLatin1(cases[i].part));
        EXPECT_EQ(made->GetPath(), partPath);
        // Releases the created set before its .set file is read and before the part is opened
        // again.
        made.reset();
        EXPECT_TRUE(readFile(partPath + QStringLiteral(".set"))
                        .contains(QByteArray("SetLinkedPath = \"") + cases[i].stored + "\";"))
            << readFile(partPath + QStringLiteral(".set")).toStdString();

        // Opened from another working folder, it reads buffers 1 and 3 of the linked set.
        ASSERT_TRUE(QDir::setCurrent(elsewhere));
        C_SetFactory::Instance().ClearCache();
        const std::shared_ptr<I_Set> part = C_SetFactory::Instance().Open(partPath, false);
        ASSERT_TRUE(part && part->IsOpen());
        ASSERT_EQ(part->getSize(), 2u);
        // Buffer k of the part is buffer 1 + 2 * k of the linked set: 0 maps to 1, and 1 maps to
        // 3. The expected image is made afresh from that number as seed.
        for (unsigned int k = 0; k < 2; ++k)
            EXPECT_EQ(pixelsOf(part->LoadBuffer(k)), pixelsOf(*DerivedSetsTest::imageBuffer(1 + 2 * k)));
        part->Close();
        C_SetFactory::Instance().ClearCache();
    }
}

//! A recorded image of one 4 x 3 raw 16-bit frame whose pixels come from the seed.
std::shared_ptr<const DataObjects::RecordedImage> recordedImage(unsigned int seed)
{
    // Twelve pixels of two bytes each make 24 bytes.
    auto bytes = std::make_unique<RTE::HeapMemory>(4 * 3 * 2);
    auto* raw = static_cast<unsigned char*>(bytes->get());
    for (unsigned int i = 0; i < 12; ++i)
    {
        // The low byte comes first. Seed 2 and pixel 3 give a low byte of 2 * 7 + 3 = 17 and a
        // high byte of 2, hence the value 2 * 256 + 17 = 529.
        raw[2 * i] = static_cast<unsigned char>(seed * 7 + i);
        raw[2 * i + 1] = static_cast<unsigned char>(seed);
    }
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> frames;
    // The frame takes over the pixel memory and its decoder, and the image in turn takes over the
    // frames, so nothing local has to outlive this function.
    frames.push_back(std::make_unique<DataObjects::RecordedFrame>(QSize(4, 3), std::move(bytes),
                                                                  std::make_unique<DataObjects::FrameDecoder::Raw16>(),
                                                                  DataObjects::FrameTransformerChain()));
    return std::make_shared<DataObjects::RecordedImage>(std::move(frames));
}

// Computes the values that the raw bytes of recordedImage stand for, without going through the
// decoder. The masks repeat the cut to unsigned char there, so the formulas in both functions must
// be changed together.
std::vector<double> recordedPixels(unsigned int seed)
{
    std::vector<double> pixels;
    for (unsigned int i = 0; i < 12; ++i)
        pixels.push_back((seed & 0xFF) * 256.0 + ((seed * 7 + i) & 0xFF));
    return pixels;
}

//! Two 6 x 4 frames of 16-bit pixels from the seed, for the stream writers.
std::unique_ptr<BufferApi::I_Buffer> streamBuffer(unsigned int seed)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 2, seed);
}

// One way of recording and the pixels expected for image k. The record function returns void
// because ASSERT_TRUE needs that; a failed assertion inside it leaves only the function, and the
// test goes on to its own checks.
struct StreamCase
{
    const char* name;
    //! Makes the writer at the relative path, moves the working folder to `elsewhere`, then
    //! stores images 0 to 2 and completes the set.
    std::function<void(const QString& path, const QString& elsewhere)> record;
    std::function<std::vector<double>(unsigned int)> expected;
};

// Each writer is constructed in root and receives all its images after the move to elsewhere, so
// the path has to be resolved by the constructor and not by the first store.
TEST_F(RelativeSetPathTest, StreamSetWritersTakeARelativePathFromTheWorkingFolderAtConstruction)
{
    const auto bufferPixels = [](unsigned int k) { return pixelsOf(*streamBuffer(k)); };
    const std::vector<StreamCase> cases = {
        {"buffer stream writer",
         [](const QString& path, const QString& elsewhere) {
             // There is no closing call here: the set is completed when the writer is destroyed at
             // the end of the lambda. Each stream buffer is a temporary that dies with its own
             // statement, so the pointer is valid only during the call.
             SetApi::BufferStreamWriter writer(path, I_Set::SET_TYPE_RECORDING, BufferApi::BUFFER_PACK_NONE);
             ASSERT_TRUE(QDir::setCurrent(elsewhere));
             for (unsigned int k = 0; k < 3; ++k)
                 writer.Store(streamBuffer(k).get());
         },
         bufferPixels},
        {"image-buffer stream-writer set",
         [](const QString& path, const QString& elsewhere) {
             SetApi::ImageBufferStreamWriterSet set(path, I_Set::SET_TYPE_RECORDING);
             // Checked before the working folder changes, as the set must already know its
             // absolute path once it is constructed.
             EXPECT_TRUE(QFileInfo(set.GetPath()).isAbsolute()) << set.GetPath().toStdString();
             ASSERT_TRUE(QDir::setCurrent(elsewhere));
             for (unsigned int k = 0; k < 3; ++k)
                 set.AppendBuffer(streamBuffer(k).get());
         },
         bufferPixels},
        {"stream-set writer",
         [](const QString& path, const QString& elsewhere) {
             SetApi::StreamSetWriter writer(path, BufferApi::BUFFER_PACK_NONE);
             ASSERT_TRUE(QDir::setCurrent(elsewhere));
             for (unsigned int k = 0; k < 3; ++k)
                 writer.store(recordedImage(k));
             // Closed explicitly, so that errors arising while the set is completed can still be
             // asked for on the next line.
             writer.close();
             EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
         },
         recordedPixels},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(QDir::setCurrent(root));
        const QString relative = QStringLiteral("Recordings/Run%1").arg(i);
        cases[i].record(relative, elsewhere);
        // Looks for the parent folder and not for the set, so even an empty folder left below
        // elsewhere fails the test.
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Recordings")));

        C_SetFactory::Instance().ClearCache();
        const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(root + QLatin1Char('/') + relative, false);
        ASSERT_TRUE(set && set->IsOpen());
        // The count is asserted before the loop, which loads images 0 to 2 by index.
        ASSERT_EQ(set->getSize(), 3u);
        for (unsigned int k = 0; k < 3; ++k)
            EXPECT_EQ(pixelsOf(set->LoadBuffer(k)), cases[i].expected(k)) << "image " << k;
        set->Close();
        C_SetFactory::Instance().ClearCache();
    }
}
// Here the path is fixed by Open and not by the constructor, which receives only the sizes and the
// format. Frames appended after the move must still go to the files below root.
TEST_F(RelativeSetPathTest, AnImageStreamWriterTakesARelativePrefixFromTheWorkingFolderAtOpen)
{
    // The folder for the stream is made beforehand, so this test does not show whether Open would
    // create it.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Streams")));
    SetApi::ImageWriter writer(4, 3, 1, SetApi::ImageWriter::e16Bit, QString());
    writer.Open(QStringLiteral("Streams/Camera"));
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    std::vector<std::vector<std::uint16_t>> frames;
    frames.reserve(3);
    for (std::uint16_t k = 0; k < 3; ++k)
    {
        frames.push_back({});
        // Frame k holds k * 100 to k * 100 + 11, so frame 1 has 100 to 111. No value occurs in two
        // frames, and a mix-up would show.
        for (std::uint16_t i = 0; i < 12; ++i)
            frames.back().push_back(static_cast<std::uint16_t>(k * 100 + i));
        // Passes 24 bytes, which is twelve 16-bit pixels. The memory belongs to frames, which
        // lives past Close and is used again as the expected result.
        writer.AppendFrame(RTE::UnmanagedMemory(frames.back().data(), 24));
    }
    // The stream is closed before its files are checked and a reader opens them.
    writer.Close();
    const QString prefix = root + QStringLiteral("/Streams/Camera");
    EXPECT_TRUE(QFileInfo::exists(SetApi::ImageWriter::GetFilenameForFrameData(prefix, 1)));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Streams")));

    // The reader is created from the names the writer itself reports, so this also checks that
    // those names lead to a reader that can read the stream.
    auto reader = SetApi::createRecordingReader<SetApi::I_ImageFrameReader>(
        writer.GetCorrespondingReaderType().toStdString(), writer.GetCorrespondingReaderName().toStdString());
    ASSERT_TRUE(reader);
    reader->Open(prefix);
    ASSERT_EQ(reader->GetImageCount(), 3u);
    for (unsigned int k = 0; k < 3; ++k)
    {
        // LoadFrame receives a bare pointer, so the vector must already have room for all twelve
        // pixels.
        std::vector<std::uint16_t> pixels(12);
        reader->LoadFrame(k, 0, pixels.data());
        EXPECT_EQ(pixels, frames[k]) << "image " << k;
    }
}
} // namespace
