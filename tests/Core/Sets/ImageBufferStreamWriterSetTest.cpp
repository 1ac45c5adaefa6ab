// The write-only set that turns stored buffers into a stream set: what it says about
// itself, appending only at the end, its pack types, and the finished set that the factory
// opens once it is announced.

#include "BufferStreamWriterSupport.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace StreamWriterTest;
using BufferApi::BufferPackType_t;
using SetApi::ImageBufferStreamWriterSet;

namespace
{
// Combining two enumerators with | gives an integer, so the result has to be converted back to the
// set type.
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

//! The exception's message, or nothing when none of that type was thrown.
template <typename E>
std::optional<QString> thrown(const std::function<void()>& action)
{
    // An exception of another type is not caught here and fails the calling test. An empty message
    // still counts as thrown, which differs from the empty optional.
    try
    {
        action();
    }
    catch (const E& e)
    {
        return e.message();
    }
    return std::nullopt;
}

//! Every buffer of the set read back equal to image 0, 1, ... of the spec.
void expectReadsBack(const QString& path, const BufferSpec& spec, unsigned int images)
{
    // Opens the set through the factory, as a separate object from the writer. The ASSERT macros
    // leave only this helper; the calling test goes on.
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetTypeIdentifier(), SetApi::SET_TYPE_ID_RECORDING);
    // Must hold before the loop, which loads by index up to the expected number of images.
    ASSERT_EQ(set->getSize(), images);
    for (unsigned int image = 0; image < images; ++image)
    {
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetFrameCount(), spec.frames);
        EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString("Exposure"), exposure(image));
        for (unsigned int f = 0; f < spec.frames; ++f)
        {
            BufferApi::I_Frame* frame = read->GetFrame(f);
            EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Gain"), gain(image, f));
            // The size is checked first, and a mismatch skips both loops, so no pixel outside the
            // frame is requested. The loops also stop at the first wrong pixel, giving one failure
            // for each frame instead of thousands.
            bool equal = frame->GetSizeX() == width(f) && frame->GetSizeY() == height(f);
            for (unsigned int y = 0; equal && y < height(f); ++y)
                for (unsigned int x = 0; equal && x < width(f); ++x)
                    equal = frame->GetComponentPixel(0, x, y, 0) == pixel(spec.type, image, f, x, y);
            EXPECT_TRUE(equal) << "image " << image << " frame " << f;
        }
    }
}

//! The bytes of every image-stream file of the set folder, in name order.
QByteArray streamFiles(const QString& folder)
{
    QByteArray bytes;
    // Sorting by name gives a fixed order, so two folders can be compared as one byte string.
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("Frame*")}, QDir::Files, QDir::Name))
    {
        QFile file(info.filePath());
        // A file that cannot be opened is left out silently, so callers should check that the
        // result is not empty.
        if (file.open(QIODevice::ReadOnly))
            bytes += info.fileName().toUtf8() + file.readAll();
    }
    return bytes;
}

// The test framework builds a new fixture for each test, so each one works in its own temporary
// folder. The path is built from root and has to be declared after it.
class ImageBufferStreamWriterSetTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    QString path = root + QStringLiteral("/Recording");
};

TEST_F(ImageBufferStreamWriterSetTest, ANewSetDescribesItself)
{
    // The path is given with its ending, while GetPath() and GetTitle() must return it without.
    ImageBufferStreamWriterSet set(path + QStringLiteral(".set"), imageSet);
    EXPECT_EQ(set.GetPath(), path);
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Recording"));
    EXPECT_EQ(set.GetTypeIdentifier(), QStringLiteral("StreamSet"));
    EXPECT_EQ(set.GetSetType(), imageSet);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.getSize(), 0u);
    // Starts from 7, so the zeros below can only come from GetInfo().
    unsigned int count = 7, first = 7, last = 7;
    set.GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
    // The set folder and its parameter file exist from the start.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".set")));
    // Expects a LogicError whose message is empty. Without any exception the optional would be
    // empty and the comparison would fail.
    EXPECT_EQ(thrown<RTE::LogicError>([&] { set.LoadBuffer(0); }), QString());
}

TEST_F(ImageBufferStreamWriterSetTest, BuffersAreOnlyAddedAtTheEnd)
{
    const BufferSpec spec{.type = BufferApi::DT_WORD, .frames = 2};
    {
        ImageBufferStreamWriterSet set(path, imageSet);
        set.StoreBuffer(makeBuffer(spec, 0).get(), 0);
        // With one buffer stored, 1 is the only valid position: 0 is already taken, and 2 would
        // leave a gap.
        EXPECT_EQ(thrown<RTE::VerificationFailed>([&] { set.StoreBuffer(makeBuffer(spec, 1).get(), 0); }), QString());
        EXPECT_EQ(thrown<RTE::VerificationFailed>([&] { set.StoreBuffer(makeBuffer(spec, 1).get(), 2); }), QString());
        EXPECT_EQ(set.getSize(), 1u);
        set.StoreBuffer(makeBuffer(spec, 1).get(), 1);
        set.AppendBuffer(makeBuffer(spec, 2).get());
        // A buffer the stream writer refuses is not counted.
        BufferSpec other = spec;
        // Three frames instead of the two that the first buffer set for the stream.
        other.frames = 3;
        EXPECT_TRUE(thrown<RTE::Exception>([&] { set.AppendBuffer(makeBuffer(other, 3).get()); }));
        // Has to become image 3. If the refused buffer had taken a place, the size and the
        // read-back below would be wrong.
        set.AppendBuffer(makeBuffer(spec, 3).get());
        EXPECT_FALSE(set.isEmpty());
        EXPECT_EQ(set.getSize(), 4u);
        unsigned int count = 0, first = 9, last = 0;
        set.GetInfo(count, first, last);
        EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({4, 0, 3}));
        // The set is closed and destroyed before it is opened for reading below.
        set.Close();
    }
    expectReadsBack(path, spec, 4);
}

TEST_F(ImageBufferStreamWriterSetTest, PackTypesApplyToTheBuffersStoredAfterwards)
{
    // Each pack type reaches the streams of its own data kind: with zlib they are written
    // otherwise than without, and read back the same.
    for (BufferApi::E_DataType type : {BufferApi::DT_WORD, BufferApi::DT_FLOAT})
    {
        SCOPED_TRACE(int(type));
        const BufferSpec spec{.type = type, .frames = 1};
        // The data type is part of the name, because a set cannot be created over one from the
        // earlier pass.
        const QString plain = path + QStringLiteral("Plain%1").arg(int(type));
        const QString packed = path + QStringLiteral("Packed%1").arg(int(type));
        for (const QString& p : {plain, packed})
        {
            ImageBufferStreamWriterSet set(p, imageSet);
            if (p == packed)
            {
                // The two setters return different results for the same value, in both passes of
                // the outer loop.
                EXPECT_TRUE(set.SetPackTypeWord(BufferPackType_t(2)));
                EXPECT_FALSE(set.SetPackTypeFloat(BufferPackType_t(2)));
            }
            // Both sets get the same six images, so the pack type is the one thing that differs
            // between their files.
            for (unsigned int image = 0; image < 6; ++image)
                set.AppendBuffer(makeBuffer(spec, image).get());
            // After the first buffer the pack types are fixed.
            EXPECT_EQ(thrown<RTE::VerificationFailed>([&] { set.SetPackTypeWord(BufferPackType_t(0)); }),
                      QStringLiteral("Can't change storage parameters after storage of first image."));
        }
        const QByteArray packedFiles = streamFiles(packed);
        // An empty result would also differ from the plain files and let the next check pass for
        // nothing.
        EXPECT_FALSE(packedFiles.isEmpty());
        EXPECT_NE(packedFiles, streamFiles(plain));
        expectReadsBack(packed, spec, 6);
        expectReadsBack(plain, spec, 6);
    }
}

TEST_F(ImageBufferStreamWriterSetTest, TheSetIsAnnouncedOnceComplete)
{
    const BufferSpec spec{.type = BufferApi::DT_WORD, .frames = 2, .masks = true};
    std::vector<QString> announced;
    // Stays empty if the signal never comes or the set cannot be opened, so the comparison with 3
    // fails in both cases.
    std::optional<unsigned int> sizeWhenAnnounced;
    // Connected without a context object, the lambda runs directly during the signal. Opening the
    // set there shows that it is already readable at that moment, not just later.
    const QMetaObject::Connection connection =
        QObject::connect(&SetApi::C_SetFactory::Instance(), &SetApi::C_SetFactory::SetCreated, [&](const QString& p) {
            announced.push_back(p);
            if (auto set = SetApi::C_SetFactory::Instance().Open(p, false))
                sizeWhenAnnounced = set->getSize();
        });
    {
        ImageBufferStreamWriterSet set(path, imageSet);
        for (unsigned int image = 0; image < 3; ++image)
            set.AppendBuffer(makeBuffer(spec, image).get());
        // Storing buffers announces nothing. The signal is expected from the end of this block,
        // where the destructor finishes the set without a call to Close().
        EXPECT_TRUE(announced.empty());
    }
    // The lambda refers to local variables while the factory lives on, so the connection must end
    // before this test does.
    QObject::disconnect(connection);
    // Comparing the whole list also rules out a second announcement.
    EXPECT_EQ(announced, std::vector<QString>{path});
    EXPECT_EQ(sizeWhenAnnounced, 3u);
    expectReadsBack(path, spec, 3);
}

TEST_F(ImageBufferStreamWriterSetTest, NoSetOverAnExistingOne)
{
    {
        // Created and destroyed without a buffer. Even such an empty set leaves its folder and
        // parameter file, which is enough for the second one to be refused.
        ImageBufferStreamWriterSet first(path, imageSet);
    }
    EXPECT_TRUE(thrown<RTE::Exception>([&] { ImageBufferStreamWriterSet second(path, imageSet); }));
}
} // namespace
