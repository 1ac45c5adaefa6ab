// Imports buffer files and turns what they give into image data objects on every road
// from buffers: views (also with the mask demanded, and read-only), views of single
// frames and planes (and of a plane beyond the frame), and take-overs of the whole
// buffer, of single frames and of single planes, each taken-over buffer taken over a
// second time. Every conversion must give its data object or an RTE exception, and every
// value of what it gives is read; a crash, a sanitizer report, any other exception or a
// leak is a finding. The input describes the file as BufferFileInput.h says.

#include "BufferFileInput.h"

#include "Core/DataObjects/BufferLibDataAccess.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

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
    for (unsigned int f = 0; f <= buffer.GetFrameCount(); ++f)
    {
        attempt([&] { readVolume(*DataObjects::GetImageVolume(buffer, f, false)); });
        const BufferApi::I_Frame* frame = buffer.GetFrame(f);
        const unsigned int depth = frame != nullptr ? frame->GetSizeZ() : 1;
        for (unsigned int z = 0; z <= depth; ++z)
            attempt([&] { readImage(*DataObjects::GetImage(std::as_const(buffer), f, z)); });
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
        views(*buffer);
    takeOvers(path);
    return 0;
}
