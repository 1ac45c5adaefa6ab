// Loading the source buffer behind a result: through the recorded source file, through
// the chain of source sets of the set a buffer was loaded from, one frame and plane of it,
// and the answers when there is nothing to find.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/LoadSource.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using SetApi::C_Set;
using SetApi::I_Set;

BufferPtr images(std::uint32_t seed)
{
    // Two frames of three planes.
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 3, 2, seed);
}

double pixel(const BufferApi::I_Buffer& buffer, unsigned int frame, unsigned int x, unsigned int y, unsigned int z)
{
    return dynamic_cast<const BufferApi::I_FrameImage&>(*buffer.GetFrame(frame)).GetPixelDouble(x, y, z);
}

bool samePlane(const BufferApi::I_Buffer& a, unsigned int frameA, unsigned int planeA, const BufferApi::I_Buffer& b,
               unsigned int frameB, unsigned int planeB)
{
    for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            if (pixel(a, frameA, x, y, planeA) != pixel(b, frameB, x, y, planeB))
                return false;
    return true;
}

class LoadSourceBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A recording R of three buffers and a vector set V computed from it, buffer by buffer.
        m_recording = C_Set::Create(path("R"), QStringLiteral("R"), I_Set::SET_TYPE_RECORDING);
        for (unsigned int i = 0; i < 3; ++i)
            m_recording->StoreBuffer(images(10 + i).get(), i);
        m_vectors = C_Set::Create(path("V"), QStringLiteral("V"), I_Set::SET_TYPE_VECTOR);
        m_vectors->SetSourceName(path("R"));
        m_vectors->SetSourceMapping(0, 1, 2);
        m_vectors->WriteSetFile();
    }

    QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    //! A result buffer that records only the file it was loaded from.
    BufferPtr loadedFrom(const QString& file)
    {
        BufferPtr buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 2, 2, 1, 1, 1);
        BufferApi::C_BufferAttributes(buffer.get()).SetString("LoadFile", file);
        return buffer;
    }

    QString m_root = TestSupport::makeTempFolder();
    std::unique_ptr<C_Set> m_recording;
    std::unique_ptr<C_Set> m_vectors;
};
} // namespace

TEST_F(LoadSourceBufferTest, FollowsTheSourceSetOfTheLoadedFile)
{
    const BufferPtr result = loadedFrom(path("V/B00002.im7"));
    const BufferPtr source = SetApi::LoadSourceBuffer(result.get(), I_Set::SET_TYPE_IMAGE);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFrameCount(), 2u);
    const BufferPtr expected = images(11);
    for (unsigned int plane = 0; plane < 3; ++plane)
        EXPECT_TRUE(samePlane(*source, 1, plane, *expected, 1, plane));
}

TEST_F(LoadSourceBufferTest, ASourceFileInASetOfTheWantedTypeIsImportedWhole)
{
    BufferPtr result = loadedFrom(path("V/B00001.im7"));
    BufferApi::C_BufferAttributes(result.get()).SetString("SourceFile", path("R/B00003.im7"));
    for (const int plane : {0, 2})
    {
        const BufferPtr source = SetApi::LoadSourcePlane(result.get(), I_Set::SET_TYPE_IMAGE, 1, plane);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetFrameCount(), 2u);
        EXPECT_TRUE(samePlane(*source, 0, 0, *images(12), 0, 0));
    }
}

TEST_F(LoadSourceBufferTest, OnePlaneOfOneFrame)
{
    const BufferPtr result = loadedFrom(path("V/B00002.im7"));
    const BufferPtr expected = images(11);
    const BufferPtr plane = SetApi::LoadSourcePlane(result.get(), I_Set::SET_TYPE_IMAGE, 1, 2);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetFrameCount(), 1u);
    EXPECT_TRUE(samePlane(*plane, 0, 0, *expected, 1, 2));
    // The other planes of the frame stay.
    EXPECT_TRUE(samePlane(*plane, 0, 1, *expected, 1, 1));

    const BufferPtr first = SetApi::LoadSourcePlane(result.get(), I_Set::SET_TYPE_IMAGE, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFrameCount(), 2u);
    EXPECT_TRUE(samePlane(*first, 0, 0, *expected, 0, 0));
}

TEST_F(LoadSourceBufferTest, NothingToFindGivesNull)
{
    const BufferPtr result = loadedFrom(path("V/B00002.im7"));
    struct Case
    {
        const char* what;
        int frame;
        int plane;
    };
    const Case planes[] = {
        {"frame equal to the frame count", 2, 0},
        {"negative frame", -1, 0},
        {"negative plane", 0, -1},
        {"plane beyond the depth", 1, 3},
    };
    for (const Case& c : planes)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetApi::LoadSourcePlane(result.get(), I_Set::SET_TYPE_IMAGE, c.frame, c.plane), nullptr);
    }
    EXPECT_EQ(SetApi::LoadSourceBuffer(static_cast<BufferApi::I_Buffer*>(nullptr), I_Set::SET_TYPE_IMAGE), nullptr);
    EXPECT_EQ(SetApi::LoadSourcePlane(nullptr, I_Set::SET_TYPE_IMAGE, 0, 0), nullptr);

    // A set without a source set.
    const BufferPtr raw = loadedFrom(path("R/B00001.im7"));
    EXPECT_EQ(SetApi::LoadSourceBuffer(raw.get(), I_Set::SET_TYPE_VECTOR), nullptr);
    // A source file in a folder that is no set.
    BufferPtr lost = loadedFrom(path("V/B00001.im7"));
    BufferApi::C_BufferAttributes(lost.get()).SetString("SourceFileExp", path("Gone/B00001.im7"));
    EXPECT_EQ(SetApi::LoadSourceBuffer(lost.get(), I_Set::SET_TYPE_IMAGE), nullptr);
}

TEST_F(LoadSourceBufferTest, ACyclicChainOfSourceSetsEnds)
{
    // P's source is Q and Q's source is P; neither holds images.
    auto p = C_Set::Create(path("P"), QStringLiteral("P"), I_Set::SET_TYPE_VECTOR);
    auto q = C_Set::Create(path("Q"), QStringLiteral("Q"), I_Set::SET_TYPE_VECTOR);
    p->SetSourceName(path("Q"));
    p->SetSourceMapping(0, 1, 2);
    p->WriteSetFile();
    q->SetSourceName(path("P"));
    q->SetSourceMapping(0, 1, 2);
    q->WriteSetFile();
    const BufferPtr result = loadedFrom(path("P/B00001.im7"));
    EXPECT_EQ(SetApi::LoadSourceBuffer(result.get(), I_Set::SET_TYPE_IMAGE), nullptr);
    EXPECT_EQ(SetApi::LoadSourcePlane(result.get(), I_Set::SET_TYPE_IMAGE, 0, 0), nullptr);
}
