/*
 * Writes image buffers into new buffers, by copying the volumes or by handing their memory over.
 * The copying form makes frame after frame and only reads its source. The moving form works in
 * stages: plan every volume, downgrade shared memory to copying, execute the plans, and commit at
 * the end. Until that commit a failure can still be undone through the MemoryHandOver object that
 * all plans share.
 */
#include "Core/DataObjects/ImageBufferToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"
#include "Core/DataObjects/ImageVolumeToFrame.h"

#include <map>

namespace DataObjects
{
namespace
{
//! Turns taking over into copying for every kind of memory of which one piece appears in
//! several plans (z-planes or fields that volumes share), so that none is handed over
//! twice and no copy reads memory already handed over.
template <typename T>
void CopyWhatPlansShare(std::vector<Private::PlaneMove<T>>& plans)
{
    // Keyed by address alone, so pixels, masks and field planes are counted together across all
    // volumes.
    std::map<const void*, int> uses;
    // Passes each flag by reference, so that the same walk serves for counting and for clearing.
    // Addresses are visited even where the flag is already false: a piece that one plan copies and
    // another would take counts as two uses.
    const auto forEachTaken = [&plans](auto&& visit) {
        for (Private::PlaneMove<T>& plan : plans)
        {
            // The flag belongs to the plan, not to the single plane. If volumes A and B share one
            // of their three z-planes, its count is 2 and both copy the pixels of all three, while
            // unshared masks can still be taken.
            for (Image<T>* plane : plan.planes)
            {
                visit(plan.takePixels, plane->GetImageData().GetRawPointer());
                if (plan.withMask)
                    visit(plan.takeMasks, plane->GetMask().GetRawPointer());
            }
            for (Private::FieldPlanes& field : plan.fields)
                for (const ImageDataVariant* data : field.planes)
                    visit(field.take, Private::RawPointerOf(*data));
        }
    };
    // Counting must be finished before any flag is cleared; in a single walk the first user of a
    // shared piece would still see a count of 1.
    forEachTaken([&uses](bool&, const void* memory) { ++uses[memory]; });
    forEachTaken([&uses](bool& take, const void* memory) {
        if (uses[memory] > 1)
            take = false;
    });
}
} // namespace

template <typename T>
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT(const ImageBuffer<T>& imageBuffer, bool withMask)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int i = 0; i < imageBuffer.getFrameCount(); ++i)
        Private::AppendFrame(*buffer, std::unique_ptr<BufferApi::I_FrameImage>(
                                          CreateFrameFromImageVolumeT(imageBuffer.getFrame(i), withMask)));
    BufferAttributes(*buffer).addAttributes(imageBuffer.GetGlobalAttributes(), true);
    return buffer;
}

template <typename T>
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT(ImageBuffer<T>&& imageBuffer, bool withMask)
{
    std::vector<Private::PlaneMove<T>> plans;
    plans.reserve(imageBuffer.getFrameCount());
    for (unsigned int i = 0; i < imageBuffer.getFrameCount(); ++i)
        plans.push_back(Private::PlanVolumeMove(imageBuffer.getFrame(i), withMask));
    // Needs the plans of all volumes, and has to run before the first plan is executed.
    CopyWhatPlansShare(plans);

    // Declared outside the try block so that the handler can reach it.
    Private::MemoryHandOver handOver;
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    try
    {
        for (const Private::PlaneMove<T>& plan : plans)
            Private::AppendFrame(*buffer, Private::ExecutePlaneMove(plan, handOver));
        // Still inside the try block: a failure while copying attributes must give the memory back
        // as well.
        BufferAttributes(*buffer).addAttributes(imageBuffer.GetGlobalAttributes(), true);
    }
    catch (...)
    {
        // The frames made so far let go of the memory, which goes back to the volumes.
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            handOver.Detach(*buffer->GetFrame(f));
        // Rethrowing destroys the new buffer, which is why its frames had to be detached first.
        throw;
    }
    // Comes last, when nothing that could fail is left to do.
    handOver.Commit();
    return buffer;
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBuffer(const ImageBufferVariant& imageBuffer, bool withMask)
{
    return visitImageBuffer([withMask](const auto& typed) { return CreateBufferFromImageBufferT(typed, withMask); },
                            imageBuffer);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBuffer(ImageBufferVariant&& imageBuffer, bool withMask)
{
    // `typed` is an lvalue even though the argument was given up; without std::move the copying
    // overload would be chosen.
    return visitImageBuffer(
        [withMask](auto& typed) { return CreateBufferFromImageBufferT(std::move(typed), withMask); }, imageBuffer);
}

#define WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(T)                                                                      \
    template std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT<T>(const ImageBuffer<T>&, bool);        \
    template std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT<T>(ImageBuffer<T>&&, bool);
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(int)
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(float)
WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_BUFFER_TO_BUFFER
} // namespace DataObjects
