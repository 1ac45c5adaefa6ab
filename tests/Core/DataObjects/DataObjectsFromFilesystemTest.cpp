// Image and vector buffers imported from buffer files: the values of the file, the
// conversion errors for files of the other kind, and unknown file types.

#include "Core/DataObjects/DataObjectsFromFilesystem.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <gtest/gtest.h>

using namespace BufferApi;
using namespace IM7Test;
using TestSupport::thrownMessage;

namespace
{
QString exportFile(const I_Buffer& buffer, int packType, const QString& name)
{
    const QString path = tempPath(name);
    ExportBuffer(&buffer, path, {{"PackType", packType}});
    return path;
}

TEST(DataObjectsFromFilesystem, ImageBufferHoldsThePixelsAndMasksOfTheFile)
{
    BufferPtr source = makeImageBuffer(DT_WORD, 5, 3, 2, 2, 4);
    SampleBuffers::setMask(source->GetFrame(1), 8);
    const std::unique_ptr<DataObjects::ImageBufferVariant> buffer =
        DataObjects::ImportImageBuffer(exportFile(*source, 2, QStringLiteral("images.im7")));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetDataType(), DT_WORD);
    ASSERT_EQ(buffer->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        ASSERT_EQ(buffer->getFrame(f).GetDepth(), 2u);
        for (unsigned int z = 0; z < 2; ++z)
        {
            const auto& image =
                dynamic_cast<const DataObjects::Image<unsigned short>&>(buffer->getFrame(f).getPlane(z));
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 5; ++x)
                {
                    EXPECT_EQ(image.GetPixel(x, y), source->GetFrame(f)->GetComponentPixel(0, x, y, z));
                    EXPECT_EQ(image.GetMask().IsValid(x, y), f == 0 || source->GetFrame(f)->GetMask(x, y, z));
                }
        }
    }
}

TEST(DataObjectsFromFilesystem, VectorBufferIsACopyOfTheFilesVectors)
{
    const BufferPtr source = SampleBuffers::makeVectors(false, 4, true, 2, 8, false);
    const DataObjects::VectorBuffer vectors =
        DataObjects::ImportVectorBuffer(exportFile(*source, 2, QStringLiteral("vectors.vc7")));
    const DataObjects::VectorBuffer expected(DataObjects::GetVectorBufferFromBuffer(*source));
    ASSERT_EQ(vectors.getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < expected.getFrame(f).GetDepth(); ++z)
        {
            const DataObjects::VectorField& a = expected.getFrame(f).getPlane(z);
            const DataObjects::VectorField& b = vectors.getFrame(f).getPlane(z);
            ASSERT_EQ(b.GetChoicesCount(), 4u);
            for (unsigned int y = 0; y < a.GetSize().height; ++y)
                for (unsigned int x = 0; x < a.GetSize().width; ++x)
                {
                    EXPECT_EQ(b.IsEnabled(x, y), a.IsEnabled(x, y));
                    // The file keeps no choice for disabled vectors.
                    if (a.IsEnabled(x, y))
                    {
                        EXPECT_EQ(b.GetActiveChoice(x, y), a.GetActiveChoice(x, y));
                    }
                    for (unsigned int c = 0; c < 4; ++c)
                        EXPECT_EQ(b.GetVectorAtChoice(x, y, c), a.GetVectorAtChoice(x, y, c));
                }
        }
}

TEST(DataObjectsFromFilesystem, FilesOfTheOtherKindAndUnknownTypesAreRefused)
{
    const QString images = exportFile(*makeImageBuffer(DT_FLOAT, 4, 2, 1, 1), 0, QStringLiteral("images.im7"));
    const QString rgb = exportFile(*makeImageBuffer(DT_RGB, 4, 2, 1, 1), 0, QStringLiteral("colours.im7"));
    const QString vectors =
        exportFile(*SampleBuffers::makeVectors(true, 1, false, 1, 8, false), 0, QStringLiteral("vectors.vc7"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportVectorBuffer(images); }),
              QStringLiteral("Buffer contains no vector-frame(s)"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(vectors); }),
              QStringLiteral("Frame of buffer is not from type image!"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(rgb); }),
              QStringLiteral("RGB ImageBuffer is not supported."));
    const QString unknown = tempPath(QStringLiteral("data.xyz"));
    writeFile(unknown, Bytes(300, 0));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataObjects::ImportImageBuffer(unknown); }),
              QStringLiteral("Can't read files of type 'XYZ'"));
}
} // namespace
