#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Core/DataObjects/VectorVolumeFromBuffer.h"

#include <algorithm>
#include <vector>

namespace DataObjects
{
namespace
{
//! The views of every frame, in order.
std::vector<std::shared_ptr<VectorVolume>> FrameViews(BufferApi::I_Buffer& buffer)
{
    std::vector<std::shared_ptr<VectorVolume>> volumes;
    volumes.reserve(buffer.GetFrameCount());
    for (unsigned int i = 0; i < buffer.GetFrameCount(); ++i)
        volumes.push_back(std::make_shared<VectorVolume>(GetVectorVolume(buffer, i)));
    return volumes;
}

//! Writes the grid spacings of the view's volumes, which the view holds as copies, back
//! into the buffer's vector frames. Raises nothing.
void WriteBackGrids(BufferApi::I_Buffer& buffer, const VectorBuffer& view)
{
    if (!buffer.IsVectorFrame(0) || view.getFrameCount() == 0)
        return;
    const unsigned int count = std::min(buffer.GetFrameCount(), view.getFrameCount());
    for (unsigned int i = 0; i < count; ++i)
    {
        auto* frame = dynamic_cast<BufferApi::I_FrameVector*>(buffer.GetFrame(i));
        if (frame == nullptr)
            continue;
        const VectorVolume& volume = view.getFrame(i);
        frame->SetVectorGridX(volume.GetGridX());
        frame->SetVectorGridY(volume.GetGridY());
        frame->SetVectorGridZ(volume.GetGridZ());
    }
}

VectorBuffer ViewOf(BufferApi::I_Buffer& buffer)
{
    VectorBuffer view =
        VectorBuffer::CreateWithDifferentVolumeSizes(FrameViews(buffer), std::make_unique<BufferAttributes>(buffer));
    view.SetDestructionCallback([&buffer](VectorBuffer& self) {
        try
        {
            WriteBackGrids(buffer, self);
        }
        catch (...)
        {
            // Runs inside a destructor: a frame that refuses its grid keeps the old one.
        }
    });
    return view;
}
} // namespace

VectorBuffer GetVectorBufferFromBuffer(BufferApi::I_Buffer& buffer)
{
    return ViewOf(buffer);
}

VectorBuffer GetVectorBufferFromBuffer(const BufferApi::I_Buffer& buffer)
{
    // A view: the promise not to write through it is the caller's.
    return ViewOf(const_cast<BufferApi::I_Buffer&>(buffer));
}

std::unique_ptr<VectorBuffer> GetVectorBufferUPtrFromBuffer(BufferApi::I_Buffer& buffer)
{
    return std::make_unique<VectorBuffer>(ViewOf(buffer));
}

std::shared_ptr<VectorBuffer> createVectorBufferFromBuffer(std::shared_ptr<const BufferApi::I_Buffer> buffer)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    // Read only: the views made here are dropped as soon as their copies exist.
    auto& source = const_cast<BufferApi::I_Buffer&>(*buffer);
    std::vector<std::shared_ptr<VectorVolume>> volumes;
    volumes.reserve(source.GetFrameCount());
    for (unsigned int i = 0; i < source.GetFrameCount(); ++i)
    {
        const VectorVolume view = GetVectorVolume(source, i);
        volumes.push_back(std::make_shared<VectorVolume>(view));
    }
    const AttributesContainer globals(BufferAttributes{source});
    return std::make_shared<VectorBuffer>(volumes, globals);
}
} // namespace DataObjects
