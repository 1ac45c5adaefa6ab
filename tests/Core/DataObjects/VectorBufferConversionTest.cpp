// Vector buffers as views on whole buffers (with the grid write-back of their destruction
// callback), as copies of them, and written back into buffers.

#include "VectorVolumeTestSupport.h"

#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolumeFromBuffer.h"
#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using namespace VectorFrameTests;
using BufferApi::I_Buffer;
using BufferApi::I_FrameVector;
using TestSupport::describeBuffer;

namespace
{
const std::vector<Shape> twoFrames = {{true, 3, 2, 3, 4}, {true, 3, 2, 3, 4}};

std::string globalText(const I_Buffer& buffer, const std::string& name)
{
    return BufferAttributes(const_cast<I_Buffer&>(buffer)).attributeValue(name).value<std::string>();
}

// A view reads every frame in place, writes through at once, and its global attributes
// are the buffer's; a copy holds the same values and leaves the buffer alone.
TEST(VectorBufferFromBuffer, ViewWritesThroughCopyDoesNot)
{
    BufferPtr buffer = makeVectorBuffer(twoFrames, true, true);
    const std::string original = describeBuffer(*buffer);
    std::shared_ptr<VectorBuffer> copy = createVectorBufferFromBuffer(
        BufferApi::BufferConst(buffer.get(), [](const I_Buffer*) {})); // the test keeps the buffer
    {
        VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
        ASSERT_EQ(view.getFrameCount(), 2u);
        ASSERT_EQ(copy->getFrameCount(), 2u);
        for (unsigned int f = 0; f < 2; ++f)
        {
            SCOPED_TRACE(f);
            for (unsigned int z = 0; z < 3; ++z)
            {
                expectValuesOfPlane(view.GetVectorField(f, z), vectorFrame(*buffer, f), z);
                expectSameField(copy->GetVectorField(f, z), view.GetVectorField(f, z));
            }
            EXPECT_TRUE(copy->getFrame(f).HasOwnerShip());
            EXPECT_EQ(copy->getFrame(f).GetGridZ(), 4u);
        }
        EXPECT_EQ(view.GetGlobalAttributes().attributeValue("Run").value<QString>(), QStringLiteral("run 7"));
        EXPECT_EQ(copy->GetGlobalAttributes().attributeValue("Run").value<QString>(), QStringLiteral("run 7"));

        copy->getFrame(1).SetVector(0, 0, 2, Math::Vector3T<float>(-9, -9, -9));
        copy->getFrame(1).SetScaleX(scale(1, 1, "km", "x"));
        EXPECT_EQ(describeBuffer(*buffer), original);

        view.getFrame(1).SetVectorAtChoice(0, 0, 2, 3, Math::Vector3T<float>(-7, -8, -9));
        view.GetGlobalAttributes().setAV("Run", AttributeValue(QStringLiteral("run 8")));
        EXPECT_EQ(planeOf<float>(vectorFrame(*buffer, 1), "W3", 2)[0], -9.0f);
        EXPECT_EQ(planeOf<int>(vectorFrame(*buffer, 1), ACTIVE, 2)[0], 3);
        EXPECT_EQ(globalText(*buffer, "Run"), "run 8");
    }
    EXPECT_EQ(copy->getFrame(1).GetVector(0, 0, 2).x, -9.0f); // the copy holds its own memory
}

// The grids are the view's own copies until the view is destroyed: then its destruction
// callback writes them into the frames. A copy of the view, and a view moved away from,
// write nothing; the vector buffer moved into takes the callback along.
TEST(VectorBufferFromBuffer, DestructionWritesGridsBack)
{
    BufferPtr buffer = makeVectorBuffer(twoFrames, false, false);
    auto grids = [&](unsigned int f) {
        const I_FrameVector& frame = vectorFrame(*buffer, f);
        return std::array{frame.GetVectorGridX(), frame.GetVectorGridY(), frame.GetVectorGridZ()};
    };
    {
        std::unique_ptr<VectorBuffer> view = GetVectorBufferUPtrFromBuffer(*buffer);
        view->getFrame(1).SetGrid(2, 3, 5);
        EXPECT_EQ(grids(1), (std::array{8u, 6u, 4u}));
        {
            const VectorBuffer copy(*view);
        }
        EXPECT_EQ(grids(1), (std::array{8u, 6u, 4u}));
        VectorBuffer moved(std::move(*view));
        view.reset();
        EXPECT_EQ(grids(1), (std::array{8u, 6u, 4u}));
    }
    EXPECT_EQ(grids(0), (std::array{8u, 6u, 4u}));
    EXPECT_EQ(grids(1), (std::array{2u, 3u, 5u}));
}

// Frames of different shapes can be viewed together but not copied into one vector buffer;
// buffers without frames or with an image frame cannot be read at all.
TEST(VectorBufferFromBuffer, RefusedBuffers)
{
    BufferPtr mixed = makeVectorBuffer({{false, 3, 2, 1, 1}, {true, 4, 3, 2, 4}}, false, false);
    const VectorBuffer view = GetVectorBufferFromBuffer(static_cast<const I_Buffer&>(*mixed));
    EXPECT_EQ(view.getFrameCount(), 2u);
    EXPECT_EQ(view.getFrame(1).GetChoicesCount(), 4u);

    BufferPtr empty(BufferApi::CreateBuffer());
    BufferPtr image(BufferApi::CreateBuffer());
    image->CreateFrameImage(3, 2, 1, BufferApi::DT_WORD);
    BufferPtr vectorThenImage = makeVectorBuffer({{false, 3, 2, 1, 1}}, false, false);
    vectorThenImage->CreateFrameImage(3, 2, 1, BufferApi::DT_WORD);
    auto shared = [](const BufferPtr& buffer) { return BufferApi::BufferConst(buffer.get(), [](const I_Buffer*) {}); };
    // clang-format off
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[&] { createVectorBufferFromBuffer(shared(mixed)); }, "volumes have different sizes."},
        {[&] { GetVectorBufferFromBuffer(*empty); }, "Size of VectorBuffer must be > 0"},
        {[&] { createVectorBufferFromBuffer(shared(empty)); }, "Size of VectorBuffer must be > 0"},
        {[&] { GetVectorBufferFromBuffer(*image); }, "Buffer contains no vector-frame(s)"},
        {[&] { GetVectorBufferUPtrFromBuffer(*vectorThenImage); }, "Buffer contains no vector-frame(s)"},
        {[&] { createVectorBufferFromBuffer(shared(vectorThenImage)); }, "Buffer contains no vector-frame(s)"},
        {[&] { createVectorBufferFromBuffer(nullptr); }, "Buffer is NULL"},
    };
    // clang-format on
    for (const auto& [call, message] : cases)
    {
        SCOPED_TRACE(message);
        const auto failure = thrown(call);
        EXPECT_EQ(failure.kind, "VerificationFailed");
        EXPECT_EQ(failure.message.toStdString(), message);
    }
}

// A vector buffer written into a new buffer and copied out again holds the same values;
// written into a buffer that held other frames and attributes, it replaces all of them.
TEST(VectorBufferToBuffer, RoundTripAndReplacement)
{
    const Shape shape{false, 3, 2, 2, 4};
    std::vector<std::shared_ptr<VectorVolume>> volumes = {std::make_shared<VectorVolume>(sampleVolume(shape, 1, true)),
                                                          std::make_shared<VectorVolume>(sampleVolume(shape, 2, true))};
    AttributesContainer globals;
    globals.setAV("Run", AttributeValue(QStringLiteral("run 9")));
    const VectorBuffer source(volumes, globals);

    for (bool withMask : {false, true})
    {
        SCOPED_TRACE(withMask);
        const BufferPtr written = CreateBufferFromVectorBuffer(source, withMask);
        ASSERT_EQ(written->GetFrameCount(), 2u);
        EXPECT_EQ(written->GetFrame(1)->HasMask(), withMask);
        EXPECT_EQ(globalText(*written, "Run"), "run 9");
        const auto back = createVectorBufferFromBuffer(BufferApi::BufferConst(written.get(), [](const I_Buffer*) {}));
        for (unsigned int f = 0; f < 2; ++f)
        {
            SCOPED_TRACE(f);
            if (withMask)
                expectSameVolume(back->getFrame(f), source.getFrame(f));
            for (unsigned int z = 0; z < shape.depth; ++z)
                expectValuesOfPlane(source.GetVectorField(f, z), vectorFrame(*written, f), z);
        }
    }

    BufferPtr target = makeVectorBuffer({{true, 4, 4, 1, 1}, {true, 4, 4, 1, 1}, {true, 4, 4, 1, 1}}, true, true);
    target->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    BufferAttributes(*target).setAV("Old", AttributeValue(QStringLiteral("gone")));
    CopyVectorBufferToBuffer(source, *target, false);
    EXPECT_EQ(describeBuffer(*target), describeBuffer(*CreateBufferFromVectorBuffer(source, false)));
    EXPECT_FALSE(BufferAttributes(*target).contains("Old"));
}

// A vector buffer that cannot be written leaves the target buffer as it was: every frame
// and the attributes are built before the buffer's content is replaced.
TEST(VectorBufferToBuffer, FailureLeavesTheBuffer)
{
    const Shape shape{false, 3, 2, 1, 1};
    VectorField refused = sampleField(shape, 2, true);
    refused.GetScalarFields().Add(QString::fromUtf8("\xe2\x82\xac")); // no Latin-1 name for the frame
    std::vector<std::shared_ptr<VectorVolume>> volumes = {std::make_shared<VectorVolume>(sampleField(shape, 1, true)),
                                                          std::make_shared<VectorVolume>(std::move(refused))};
    const VectorBuffer source =
        VectorBuffer::CreateWithDifferentVolumeSizes(volumes, std::make_unique<AttributesContainer>());

    BufferPtr target = makeVectorBuffer(twoFrames, true, true);
    const std::string before = describeBuffer(*target);
    EXPECT_FALSE(thrown([&] { CopyVectorBufferToBuffer(source, *target, true); }).kind.empty());
    EXPECT_EQ(describeBuffer(*target), before);
}

// A view written back into its own buffer is read completely before the buffer's frames
// are replaced: the buffer ends up holding what it held, and the view can still be
// destroyed safely (its callback writes its grids into the new frames).
TEST(VectorBufferToBuffer, ViewWrittenIntoItsOwnBuffer)
{
    BufferPtr buffer = makeVectorBuffer(twoFrames, true, true);
    const std::string before = describeBuffer(*buffer);
    {
        VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
        CopyVectorBufferToBuffer(view, *buffer, true);
        EXPECT_EQ(describeBuffer(*buffer), before);
    }
    EXPECT_EQ(describeBuffer(*buffer), before);
}
} // namespace
