// Imports buffer files and turns what they give into image data objects on every road
// from buffers: views (also with the mask demanded, and read-only), views of single
// frames and planes (and of a plane beyond the frame), and take-overs of the whole
// buffer, of single frames and of single planes, each taken-over buffer taken over a
// second time. What the views give is written back into new buffers by copying (with and
// without masks) and what the take-overs give by taking over again; every frame of those
// buffers is read. Vector frames take the same roads into vector buffers: the view of the
// whole buffer (also on the heap), of each frame and of each plane (and of a plane beyond
// the frame), the copy, the copy back into new buffers with and without masks, and the
// view written back over the very buffer it views. Every conversion must give its data
// object or an RTE exception, and every value of what it gives is read; a crash, a
// sanitizer report, any other exception or a leak is a finding. The input describes the
// file as BufferFileInput.h says.

#include "BufferFileInput.h"

#include "Core/DataObjects/BufferLibDataAccess.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolumeToFrame.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Core/DataObjects/VectorVolumeFromBuffer.h"

namespace
{
volatile double sink = 0.0;

//! Reads every pixel, mask element, scale and scalar-field element of the image.
void readImage(const DataObjects::ImageVariant& image)
{
    DataObjects::visitImage(
        [](const auto& typed) {
            double sum = typed.GetScaleX().getFactor() + typed.GetScaleI().getOffset();
            for (unsigned int y = 0; y < typed.GetHeight(); ++y)
                for (unsigned int x = 0; x < typed.GetWidth(); ++x)
                    sum += static_cast<double>(typed.GetPixel(x, y)) + typed.IsMaskValid(x, y);
            for (const QString& name : typed.GetScalarFields().GetNames())
                DataObjects::visitImageData(
                    [&sum](const auto& data) {
                        for (const auto value : data)
                            sum += static_cast<double>(value);
                    },
                    typed.GetScalarFields().Get(name)->GetData());
            sink = sink + sum;
        },
        image);
}

void readVolume(const DataObjects::ImageVolumeVariant& volume)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        readImage(volume.getPlane(z));
}

void readImageBuffer(const DataObjects::ImageBufferVariant& buffer)
{
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        readVolume(buffer.getFrame(f));
    sink = sink + buffer.GetGlobalAttributes().toStdVector().size();
}

//! Reads every value of every component of every frame of a buffer made from data objects.
void readBuffer(const std::unique_ptr<BufferApi::I_Buffer>& buffer)
{
    double sum = 0.0;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        const BufferApi::I_Frame* frame = buffer->GetFrame(f);
        for (int c = 0; c < frame->GetComponentCount(); ++c)
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
                for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
                    for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
                        sum += frame->GetComponentPixel(c, x, y, z);
    }
    sink = sink + sum;
}

//! The copies of an image buffer back into buffers, with and without masks, and of its
//! first volume and first plane.
void copiesBack(const DataObjects::ImageBufferVariant& images)
{
    for (const bool withMask : {false, true})
    {
        readBuffer(DataObjects::CreateBufferFromImageBuffer(images, withMask));
        if (images.getFrameCount() > 0)
        {
            readBuffer(DataObjects::CreateBufferFromImageVolume(images.getFrame(0), withMask));
            readBuffer(DataObjects::CreateBufferFromImage(images.getFrame(0).getPlane(0), withMask));
        }
    }
}

//! Runs the conversion; an RTE exception is a refusal, which is fine.
template <typename F>
void attempt(F&& convert)
{
    try
    {
        convert();
    }
    catch (const RTE::Exception&)
    {
    }
}

std::unique_ptr<BufferApi::I_Buffer> imported(const QString& path)
{
    try
    {
        return std::unique_ptr<BufferApi::I_Buffer>(BufferApi::ImportBuffer(path, {}));
    }
    catch (const RTE::Exception&)
    {
        return nullptr;
    }
}

void views(BufferApi::I_Buffer& buffer)
{
    attempt([&] { readImageBuffer(*DataObjects::GetImageBuffer(buffer, false)); });
    attempt([&] { readImageBuffer(*DataObjects::GetImageBuffer(buffer, true)); });
    attempt([&] { readImageBuffer(*DataObjects::GetImageBuffer(std::as_const(buffer))); });
    attempt([&] { copiesBack(*DataObjects::GetImageBuffer(buffer, false)); });
    attempt([&] { copiesBack(*DataObjects::GetImageBuffer(std::as_const(buffer))); });
    for (unsigned int f = 0; f <= buffer.GetFrameCount(); ++f)
    {
        attempt([&] { readVolume(*DataObjects::GetImageVolume(buffer, f, false)); });
        const BufferApi::I_Frame* frame = buffer.GetFrame(f);
        const unsigned int depth = frame != nullptr ? frame->GetSizeZ() : 1;
        for (unsigned int z = 0; z <= depth; ++z)
            attempt([&] { readImage(*DataObjects::GetImage(std::as_const(buffer), f, z)); });
    }
}

//! Reads every vector of every choice, the flags, active choice, processing flag and mask
//! of every point, the scales and every scalar-field element of the plane.
void readVectorField(const DataObjects::VectorField& field)
{
    double sum = field.GetScaleX().getFactor() + field.GetScaleI().getOffset() + field.GetGridX() + field.GetGridY();
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            const Math::Vector3T<float> current = field.GetVector(x, y);
            sum += double(current.x) + double(current.y) + double(current.z);
            for (unsigned int c = 0; c < field.GetChoicesCount(); ++c)
                sum += double(field.GetVectorAtChoice(x, y, c).x);
            sum += double(field.IsEnabled(x, y)) + double(field.IsMaskValidAndEnabled(x, y)) +
                   double(field.GetActiveChoice(x, y)) + double(field.GetProcessingFlag(x, y)) +
                   double(field.IsMaskValid(x, y));
        }
    for (const QString& name : field.GetScalarFields().GetNames())
        DataObjects::visitImageData(
            [&sum](const auto& data) {
                for (const auto value : data)
                    sum += static_cast<double>(value);
            },
            field.GetScalarFields().Get(name)->GetData());
    sink = sink + sum;
}

void readVectorVolume(const DataObjects::VectorVolume& volume)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        readVectorField(volume.getPlane(z));
    sink = sink + volume.GetGridZ() + volume.GetAttributes().toStdVector().size();
}

void readVectorBuffer(const DataObjects::VectorBuffer& vectors)
{
    for (unsigned int f = 0; f < vectors.getFrameCount(); ++f)
        readVectorVolume(vectors.getFrame(f));
    sink = sink + vectors.GetGlobalAttributes().toStdVector().size();
}

//! The copies of a vector buffer back into new buffers, with and without masks.
void vectorCopiesBack(const DataObjects::VectorBuffer& vectors)
{
    for (const bool withMask : {false, true})
        readBuffer(DataObjects::CreateBufferFromVectorBuffer(vectors, withMask));
}

void vectorViews(BufferApi::I_Buffer& buffer)
{
    attempt([&] { readVectorBuffer(DataObjects::GetVectorBufferFromBuffer(buffer)); });
    attempt([&] { readVectorBuffer(*DataObjects::GetVectorBufferUPtrFromBuffer(buffer)); });
    attempt([&] { vectorCopiesBack(DataObjects::GetVectorBufferFromBuffer(std::as_const(buffer))); });
    attempt([&] {
        const auto copy = DataObjects::createVectorBufferFromBuffer(
            std::shared_ptr<const BufferApi::I_Buffer>(&buffer, [](const BufferApi::I_Buffer*) {}));
        readVectorBuffer(*copy);
        vectorCopiesBack(*copy);
    });
    for (unsigned int f = 0; f <= buffer.GetFrameCount(); ++f)
    {
        attempt([&] { readVectorVolume(DataObjects::GetVectorVolume(buffer, f)); });
        const BufferApi::I_Frame* frame = buffer.GetFrame(f);
        const unsigned int depth = frame != nullptr ? frame->GetSizeZ() : 1;
        for (unsigned int z = 0; z <= depth; ++z)
            attempt([&] { readVectorField(DataObjects::GetVectorField(buffer, f, z, false)); });
    }
}

//! A view written back over the buffer it views, which then must still read.
void vectorWriteBack(const QString& path)
{
    for (const bool withMask : {false, true})
        if (auto buffer = imported(path))
        {
            attempt([&] {
                const DataObjects::VectorBuffer view = DataObjects::GetVectorBufferFromBuffer(*buffer);
                DataObjects::CopyVectorBufferToBuffer(view, *buffer, withMask);
            });
            readBuffer(buffer);
            attempt([&] { readVectorBuffer(DataObjects::GetVectorBufferFromBuffer(*buffer)); });
        }
}

void takeOvers(const QString& path)
{
    if (auto buffer = imported(path))
    {
        attempt([&] { readImageBuffer(*DataObjects::GetImageBuffer(std::move(*buffer), false)); });
        attempt([&] { readImageBuffer(*DataObjects::GetImageBuffer(std::move(*buffer), false)); });
    }
    if (auto buffer = imported(path))
        attempt([&] {
            std::unique_ptr<DataObjects::ImageBufferVariant> images =
                DataObjects::GetImageBuffer(std::move(*buffer), false);
            copiesBack(*images);
            readBuffer(DataObjects::CreateBufferFromImageBuffer(std::move(*images), true));
            readBuffer(DataObjects::CreateBufferFromImageBuffer(std::move(*images), true));
        });
    if (auto buffer = imported(path))
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            attempt([&] { readImage(*DataObjects::GetImage(std::move(*buffer), f, 0, false)); });
            attempt([&] { readVolume(*DataObjects::GetImageVolume(std::move(*buffer), f, false)); });
            attempt([&] { readVolume(*DataObjects::GetImageVolume(std::move(*buffer), f, false)); });
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzInput::writeInput(data, size);
    if (path.isEmpty())
        return 0;
    if (auto buffer = imported(path))
    {
        views(*buffer);
        vectorViews(*buffer);
    }
    takeOvers(path);
    vectorWriteBack(path);
    return 0;
}
