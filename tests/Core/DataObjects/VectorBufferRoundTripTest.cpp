// Buffers of vector frames to vector buffers and back, in memory and through VC7 files,
// compared by their full description (frames, sizes, grids, scales, attributes, masks,
// every component value). Views and copies take every road the same way.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "VectorRoadTestSupport.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using namespace VectorRoadTests;
using BufferApi::I_Buffer;
using TestSupport::describeBuffer;

namespace
{
//! A shared pointer to a buffer the caller keeps, for the copying conversion.
std::shared_ptr<const I_Buffer> borrowed(const I_Buffer& buffer)
{
    return std::shared_ptr<const I_Buffer>(&buffer, [](const I_Buffer*) {});
}

class VectorBufferRoundTrip : public ::testing::TestWithParam<VectorFrameShape>
{
};

TEST_P(VectorBufferRoundTrip, InMemoryEveryRoadGivesAnEqualBuffer)
{
    const VectorFrameShape& s = GetParam();
    const BufferPtr source = makeSampleBuffer(s);
    const std::string expected = describeBuffer(*source);

    {
        SCOPED_TRACE("view, copied into a new buffer");
        const VectorBuffer view = GetVectorBufferFromBuffer(*source);
        EXPECT_FALSE(view.HasOwnerShip());
        EXPECT_EQ(describeBuffer(*CreateBufferFromVectorBuffer(view, s.mask)), expected);
    }
    EXPECT_EQ(describeBuffer(*source), expected) << "destroying the view changed its buffer";
    {
        SCOPED_TRACE("view of the constant buffer");
        const VectorBuffer view = GetVectorBufferFromBuffer(std::as_const(*source));
        EXPECT_EQ(describeBuffer(*CreateBufferFromVectorBuffer(view, s.mask)), expected);
    }
    {
        SCOPED_TRACE("view on the heap");
        const std::unique_ptr<VectorBuffer> view = GetVectorBufferUPtrFromBuffer(*source);
        EXPECT_EQ(describeBuffer(*CreateBufferFromVectorBuffer(*view, s.mask)), expected);
    }
    {
        SCOPED_TRACE("copy, copied into a new buffer");
        const std::shared_ptr<VectorBuffer> copy = createVectorBufferFromBuffer(borrowed(*source));
        EXPECT_TRUE(copy->HasOwnerShip());
        EXPECT_EQ(describeBuffer(*CreateBufferFromVectorBuffer(*copy, s.mask)), expected);
    }
    {
        SCOPED_TRACE("copy, written over a buffer that held other frames and attributes");
        const std::shared_ptr<VectorBuffer> copy = createVectorBufferFromBuffer(borrowed(*source));
        BufferPtr target(BufferApi::CreateBuffer());
        target->CreateFrameImage(3, 3, 1, BufferApi::DT_WORD);
        BufferAttributes(*target).setAV("Run", "stale");
        BufferAttributes(*target).setAV("Stale", "gone");
        CopyVectorBufferToBuffer(*copy, *target, s.mask);
        EXPECT_EQ(describeBuffer(*target), expected);
    }
    {
        SCOPED_TRACE("view, written back over the very buffer it views");
        BufferPtr own = makeSampleBuffer(s);
        {
            const VectorBuffer view = GetVectorBufferFromBuffer(*own);
            CopyVectorBufferToBuffer(view, *own, s.mask);
        }
        EXPECT_EQ(describeBuffer(*own), expected);
    }
}

//! The description of the buffer without what a vector buffer does not carry: the buffer
//! and frame attributes that are neither texts nor lists (the data-object store on a
//! buffer or frame reads them as null; typed scalars, which are pixel data, stay), and
//! "LoadFile", the path of the file the buffer was read from.
std::string describeCarried(const I_Buffer& buffer)
{
    BufferPtr copy(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        BufferApi::I_Frame* frame = buffer.GetFrame(f)->CopyFrame(true);
        copy->AddFrame(frame);
        const BufferAttributes carried(*frame);
        std::vector<std::string> dropped;
        for (const auto& [name, attribute] : frame->GetAttributes())
            if (name.rfind("TS:", 0) != 0 && carried.attributeValue(name).IsNull())
                dropped.push_back(name);
        for (const std::string& name : dropped)
            frame->DeleteAttribute(name);
    }
    const BufferAttributes source(const_cast<I_Buffer&>(buffer));
    BufferAttributes target(*copy);
    for (const Attribute& attribute : source.toStdVector())
        if (!attribute.value.IsNull() && attribute.name != "LoadFile")
            target.setAV(attribute.name, attribute.value);
    return describeBuffer(*copy);
}

TEST_P(VectorBufferRoundTrip, ThroughFilesViewsAndCopiesKeepWhatTheVectorBufferCarries)
{
    const VectorFrameShape& s = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    // Without a plane table the file keeps one active choice per enabled point (processing
    // flags read back as the last choice); with one it keeps the stored values.
    for (const bool planeTable : {false, true})
    {
        SCOPED_TRACE(planeTable ? "plane table" : "no plane table");
        const QString first = folder + QStringLiteral("/first.vc7");
        BufferApi::ExportBuffer(makeSampleBuffer(s).get(), first, {{"PlaneTable", planeTable}});
        const BufferPtr read(BufferApi::ImportBuffer(first, {}));
        const std::string expected = describeCarried(*read);

        const auto again = [&](const VectorBuffer& vectors, const QString& name) {
            const QString second = folder + QStringLiteral("/") + name;
            BufferApi::ExportBuffer(CreateBufferFromVectorBuffer(vectors, s.mask).get(), second,
                                    {{"PlaneTable", planeTable}});
            const BufferPtr reread(BufferApi::ImportBuffer(second, {}));
            return describeCarried(*reread);
        };
        {
            SCOPED_TRACE("view");
            const VectorBuffer view = GetVectorBufferFromBuffer(*read);
            EXPECT_EQ(again(view, QStringLiteral("view.vc7")), expected);
        }
        {
            SCOPED_TRACE("copy");
            const std::shared_ptr<VectorBuffer> copy = createVectorBufferFromBuffer(borrowed(*read));
            EXPECT_EQ(again(*copy, QStringLiteral("copy.vc7")), expected);
        }
        EXPECT_EQ(describeCarried(*read), expected) << "the roads changed the buffer they read";
    }
}

//! The vector grid through a VC7 file and back through a vector buffer (view and copy):
//! the file keeps all three spacings; a vector volume keeps grid z only for several planes,
//! so a one-plane frame comes back with grid z 1, and so does the frame a view of it ends on.
TEST(VectorBufferRoundTripGrid, FileKeepsEveryGridAndTheVolumeRoadKeepsGridZOfSeveralPlanes)
{
    struct Row
    {
        unsigned int depth, gridZ, gridZAfterVolume;
    };
    const Row rows[] = {{1, 16, 1}, {1, 1, 1}, {3, 16, 16}, {2, 5, 5}};
    const QString folder = TestSupport::makeTempFolder();
    for (const Row& row : rows)
    {
        SCOPED_TRACE("depth " + std::to_string(row.depth) + ", grid z " + std::to_string(row.gridZ));
        BufferPtr written(BufferApi::CreateBuffer());
        written->CreateFrameVector2C(SampleWidth, SampleHeight, row.depth, 4, BufferApi::DT_FLOAT, 16, 12, row.gridZ);
        const QString first = folder + QStringLiteral("/grid.vc7");
        BufferApi::ExportBuffer(written.get(), first, {});
        const BufferPtr read(BufferApi::ImportBuffer(first, {}));
        const auto grid = [](const I_Buffer& buffer) {
            const auto& frame = dynamic_cast<const BufferApi::I_FrameVector&>(*buffer.GetFrame(0));
            return std::array{frame.GetVectorGridX(), frame.GetVectorGridY(), frame.GetVectorGridZ()};
        };
        EXPECT_EQ(grid(*read), (std::array{16u, 12u, row.gridZ}));

        const auto again = [&](const VectorBuffer& vectors) {
            EXPECT_EQ(vectors.getFrame(0).GetGridZ(), row.gridZAfterVolume);
            const QString second = folder + QStringLiteral("/again.vc7");
            BufferApi::ExportBuffer(CreateBufferFromVectorBuffer(vectors, false).get(), second, {});
            return grid(*BufferPtr(BufferApi::ImportBuffer(second, {})));
        };
        const std::array expected{16u, 12u, row.gridZAfterVolume};
        {
            SCOPED_TRACE("copy");
            EXPECT_EQ(again(*createVectorBufferFromBuffer(borrowed(*read))), expected);
            EXPECT_EQ(grid(*read), (std::array{16u, 12u, row.gridZ})) << "the copy changed the buffer it read";
        }
        {
            SCOPED_TRACE("view");
            EXPECT_EQ(again(GetVectorBufferFromBuffer(*read)), expected);
            // The view writes its grids back when it ends, grid z as its volume holds it.
            EXPECT_EQ(grid(*read), expected);
        }
    }
}

std::vector<VectorFrameShape> allShapes()
{
    std::vector<VectorFrameShape> shapes;
    for (const bool three : {false, true})
        for (const unsigned int choices : {1u, 4u})
            for (const unsigned int depth : {1u, 3u})
                for (const bool mask : {false, true})
                    for (const bool typedScalars : {false, true})
                        for (const bool flags : {false, true})
                            shapes.push_back({three, choices, depth, mask, typedScalars, flags});
    return shapes;
}

INSTANTIATE_TEST_SUITE_P(Buffers, VectorBufferRoundTrip, ::testing::ValuesIn(allShapes()),
                         [](const auto& info) { return shapeName(info.param); });
} // namespace
