/*
 * Moves images, pixel storage and scalar fields into buffer frames, taking over memory the source
 * owns and copying memory it borrows. An image goes through two steps: PlanPlaneMove checks the
 * planes and decides between taking and copying, then ExecutePlaneMove builds the frame from that
 * plan. Fields for an existing frame are planned likewise and added by MoveFieldsIntoFrame. Taken
 * memory passes through a MemoryHandOver, which is detached from the frame on failure and
 * committed on success. The untyped functions pick the pixel type and call the typed ones, and the
 * buffer functions wrap the resulting frame.
 */
#include "Core/DataObjects/ImageMoveToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <cstring>
#include <set>

namespace DataObjects
{
namespace Private
{
namespace
{
void CheckFrameSize(unsigned int width, unsigned int height)
{
    if (width == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image frame: width is 0."));
    if (height == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image frame: height is 0."));
}

// Compares each dimension, not the pixel count: fields of 4 × 6 are refused for a frame of 6 × 4
// although both have 24 pixels.
void CheckFieldsSize(const ScalarFields& fields, unsigned int width, unsigned int height)
{
    const ScalarFields::Size size = fields.GetSizeOfScalarFields();
    if (size.width != width || size.height != height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of scalar field and frame size must be equal!"));
}

//! Adds the planned fields to a frame its caller owns; a failure removes the components
//! added so far after their planes let go of the memory taken for them.
void MoveFieldsIntoFrame(BufferApi::I_Frame& frame, const std::vector<FieldPlanes>& fields, bool setScale)
{
    MemoryHandOver handOver;
    // Declared outside the try block so that the handler sees the components added before the
    // failure.
    std::vector<std::string> added;
    try
    {
        MoveFields(frame, fields, handOver, setScale, added);
    }
    catch (...)
    {
        // Detach has to come first: a component deleted while its planes still hold taken memory
        // would free what goes back to the source.
        handOver.Detach(frame);
        for (const std::string& component : added)
            if (frame.GetComponentIndex(component) >= 0)
                frame.DeleteComponent(component);
        throw;
    }
    handOver.Commit();
}
} // namespace

// Checks and prepares only; no memory changes hands here. The planes must be non-empty and of one
// size, as the first gives the frame its width and height. The plan keeps raw pointers, so the
// images have to outlive ExecutePlaneMove.
template <typename T>
PlaneMove<T> PlanPlaneMove(std::vector<Image<T>*> planes, bool withMask)
{
    PlaneMove<T> plan;
    plan.planes = std::move(planes);
    plan.withMask = withMask;
    const Image<T>& first = *plan.planes.front();
    const unsigned int width = first.GetWidth();
    const unsigned int height = first.GetHeight();
    CheckFrameSize(width, height);

    std::vector<ImageData<T>*> pixels;
    std::vector<Mask*> masks;
    std::vector<ScalarFields*> fields;
    for (Image<T>* plane : plan.planes)
    {
        // The result is dropped on purpose: reading the pixels now brings up a failure in PixelsOf
        // while nothing has been taken yet.
        PixelsOf(std::as_const(*plane).GetImageData());
        pixels.push_back(&plane->GetImageData());
        if (withMask)
        {
            // The non-const GetMask makes a mask that does not exist yet, so the plan below
            // already counts it.
            masks.push_back(&plane->GetMask());
            FlagsOf(*masks.back());
        }
        CheckFieldsSize(plane->GetScalarFields(), width, height);
        fields.push_back(&plane->GetScalarFields());
    }
    // One decision for the whole stack: of three planes where one borrows its memory, all three
    // are copied. Masks are decided separately, so a frame may take the pixels and copy the masks.
    plan.takePixels = AllOwnDistinctMemory(pixels);
    plan.takeMasks = withMask && AllOwnDistinctMemory(masks);
    plan.fields = PlanFieldMoves(fields, width, height);
    return plan;
}

// Leaves the commit to the caller, so the hand-over is still open on return. The frame is declared
// outside the try block so that it still exists in the handler.
template <typename T>
std::unique_ptr<BufferApi::I_FrameImage> ExecutePlaneMove(const PlaneMove<T>& plan, MemoryHandOver& handOver)
{
    const BufferApi::E_DataType type = BufferApi::GetDataType<T>();
    const Image<T>& first = *plan.planes.front();
    const unsigned int width = first.GetWidth();
    const unsigned int height = first.GetHeight();
    const auto depth = static_cast<unsigned int>(plan.planes.size());
    std::unique_ptr<BufferApi::I_FrameImage> frame;
    try
    {
        if (plan.takePixels)
        {
            // The pointers are gathered in plane order, one per plane; no depth is passed on this
            // path, as their number gives it.
            std::vector<void*> memory;
            for (Image<T>* plane : plan.planes)
                memory.push_back(handOver.Take(plane->GetImageData()));
            frame.reset(BufferApi::CreateImageFrameWithPlaneMemory(type, width, height, memory));
            if (frame == nullptr)
                ThrowNoImageFrame();
        }
        else
        {
            frame.reset(BufferApi::CreateUninitializedImageFrame(type, width, height, depth));
            if (frame == nullptr)
                ThrowNoImageFrame();
            const int pixel = frame->GetComponentIndex(BufferApi::I_FrameImage::COMPONENT_PIXEL);
            // The copy fills every plane, so the frame can start uninitialised. GetRawSize counts
            // elements: a 640 × 480 plane of unsigned short has 307200 of them, which makes 614400
            // bytes.
            for (unsigned int z = 0; z < depth; ++z)
                std::memcpy(frame->GetComponentPlane(pixel, z)->GetDataPointer(),
                            std::as_const(*plan.planes[z]).GetRawPointer(),
                            plan.planes[z]->GetImageData().GetRawSize() * sizeof(T));
        }
        if (plan.withMask)
        {
            if (plan.takeMasks)
            {
                std::vector<void*> memory;
                for (Image<T>* plane : plan.planes)
                    memory.push_back(handOver.Take(plane->GetMask()));
                if (!frame->AttachMask(memory))
                    RTE_THROW(RTE::Exception, QStringLiteral("The mask could not be attached to the frame."));
            }
            else
            {
                std::vector<const Mask*> masks;
                for (Image<T>* plane : plan.planes)
                    masks.push_back(&plane->GetMask());
                AttachMaskCopies(*frame, masks);
            }
        }
        // Scales and attributes come from the first plane alone; those of further planes are not
        // read here.
        CopyScales<ImageVariant>(first, *frame);
        BufferAttributes(*frame).addAttributes(first.GetAttributes(), true);
        // Needed only as an argument: on failure the whole frame goes, so no component has to be
        // removed by name.
        std::vector<std::string> added;
        MoveFields(*frame, plan.fields, handOver, true, added);
    }
    catch (...)
    {
        // The frame is destroyed as the exception leaves and would free the taken memory unless
        // its planes let go of it first. It is null when creation itself failed.
        if (frame != nullptr)
            handOver.Detach(*frame);
        throw;
    }
    return frame;
}
} // namespace Private

template <typename T>
BufferApi::I_FrameImage* CreateFrameFromImageDataT(ImageData<T>&& imageData)
{
    const BufferApi::E_DataType type = BufferApi::GetDataType<T>();
    const unsigned int width = imageData.GetWidth();
    const unsigned int height = imageData.GetHeight();
    const T* pixels = Private::PixelsOf(std::as_const(imageData));
    std::unique_ptr<BufferApi::I_FrameImage> frame;
    if (imageData.HasOwnerShip() && pixels != nullptr)
    {
        Private::CheckFrameSize(width, height);
        Private::MemoryHandOver handOver;
        // Between here and Commit a failed creation throws, and the uncommitted hand-over gives
        // the memory back to imageData.
        T* memory = handOver.Take(imageData);
        frame.reset(BufferApi::CreateImageFrameWithPlaneMemory(type, width, height, memory));
        if (frame == nullptr)
            Private::ThrowNoImageFrame();
        handOver.Commit();
    }
    else
    {
        frame.reset(BufferApi::CreateUninitializedImageFrame(type, width, height, 1));
        if (frame == nullptr)
            Private::ThrowNoImageFrame();
        std::memcpy(frame->GetComponentPlane(frame->GetComponentIndex(BufferApi::I_FrameImage::COMPONENT_PIXEL), 0)
                        ->GetDataPointer(),
                    pixels, imageData.GetRawSize() * sizeof(T));
    }
    // Set for both branches, because neither creation call is given any scales.
    frame->SetScaleX(Hn::LinearScale(Hn::ScalePreset::X));
    frame->SetScaleY(Hn::LinearScale(Hn::ScalePreset::Y));
    frame->SetScaleZ(Hn::LinearScale(Hn::ScalePreset::Z));
    frame->SetScaleI(Hn::LinearScale(Hn::ScalePreset::I));
    // Ownership passes to the caller as a raw pointer; up to here the unique_ptr frees the frame
    // if a step throws.
    return frame.release();
}

template <typename T>
BufferApi::I_FrameImage* CreateFrameFromImageT(Image<T>&& image, bool withMask)
{
    const Private::PlaneMove<T> plan = Private::PlanPlaneMove<T>({&image}, withMask);
    Private::MemoryHandOver handOver;
    std::unique_ptr<BufferApi::I_FrameImage> frame = Private::ExecutePlaneMove(plan, handOver);
    // Only now is the frame complete; committing earlier would keep a failure in ExecutePlaneMove
    // from giving the memory back.
    handOver.Commit();
    return frame.release();
}

namespace
{
//! One typed scalar of the frame from one storage per plane, after the checks.
template <typename T>
void MovePlanesAsField(const std::vector<ImageData<T>*>& planes, BufferApi::I_Frame& frame, const QString& name,
                       const Hn::LinearScale& scale, bool setScale)
{
    // One storage is needed per frame plane, so a single storage fits only a frame of depth 1.
    if (planes.size() != frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("scalar field planes and frame size z has to be equal!"));
    Private::FieldPlanes field{name, Private::TypedScalarNames({name}).front(), BufferApi::GetDataType<T>(), {}, scale};
    for (ImageData<T>* data : planes)
    {
        // All planes are checked before any memory moves, since the move starts only in
        // MoveFieldsIntoFrame.
        if (data->GetWidth() != frame.GetSizeX() || data->GetHeight() != frame.GetSizeY())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of scalar field and frame size must be equal!"));
        Private::PixelsOf(std::as_const(*data));
        field.planes.push_back(data);
    }
    field.take = Private::AllOwnDistinctMemory(planes);
    Private::MoveFieldsIntoFrame(frame, {field}, setScale);
}
} // namespace

template <typename T>
void MoveScalarFieldToFrameT(ImageData<T>& data, BufferApi::I_Frame& frame, const QString& name)
{
    // The default scale is a filler that is not applied, as setScale is false.
    MovePlanesAsField<T>({&data}, frame, name, Hn::LinearScale(), false);
}

template <typename T>
void MoveScalarFieldMultiPlaneToFrame(std::vector<std::shared_ptr<ImageDataVariant>>& planes,
                                      BufferApi::I_FrameImage& frame, const QString& name, const Hn::LinearScale& scale)
{
    // The reference cast throws std::bad_cast when a plane has another pixel type, before the
    // frame is touched. Entries must not be null, since they are dereferenced.
    std::vector<ImageData<T>*> typed;
    for (const std::shared_ptr<ImageDataVariant>& plane : planes)
        typed.push_back(&dynamic_cast<ImageData<T>&>(*plane));
    MovePlanesAsField(typed, frame, name, scale, true);
}

void MoveScalarFieldToFrame(ImageDataVariant& data, BufferApi::I_Frame& frame, const QString& name)
{
    visitImageData([&](auto& typed) { MoveScalarFieldToFrameT(typed, frame, name); }, data);
}

void MoveScalarFieldsToFrame(ScalarFields&& fields, BufferApi::I_FrameImage& frame)
{
    Private::CheckFieldsSize(fields, frame.GetSizeX(), frame.GetSizeY());
    Private::MoveFieldsIntoFrame(frame, Private::PlanFieldMoves({&fields}, frame.GetSizeX(), frame.GetSizeY()), true);
}

void MoveScalarFieldsFromVolumeToFrame(ImageVolumeVariant& volume, BufferApi::I_FrameImage& frame)
{
    if (volume.GetWidth() != frame.GetSizeX() || volume.GetHeight() != frame.GetSizeY() ||
        volume.GetDepth() != frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of volume and frame size must be equal!"));
    // Collected in z order, so that entry z supplies the frame's plane z.
    std::vector<ScalarFields*> planes;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        planes.push_back(&volume.getPlane(z).GetScalarFields());
    Private::MoveFieldsIntoFrame(frame, Private::PlanFieldMoves(planes, frame.GetSizeX(), frame.GetSizeY()), true);
}

BufferApi::I_FrameImage* CreateFrameFromImage(ImageVariant&& image, bool withMask)
{
    // The static_cast makes no check at run time; it holds because T is chosen from the image's
    // own data type. Casting to an rvalue reference matches the typed form, which may empty the
    // image.
    return Private::visitElementType(
        GetImageDataType(image),
        [&]<typename T>() { return CreateFrameFromImageT(static_cast<Image<T>&&>(image), withMask); },
        [] { Private::ThrowUnsupportedDataType(); });
}

BufferApi::I_FrameImage* CreateFrameFromImageData(ImageDataVariant&& imageData)
{
    // The visitor gets an lvalue, so std::move is needed to bind to the typed form's rvalue
    // parameter.
    return visitImageData([](auto& typed) { return CreateFrameFromImageDataT(std::move(typed)); }, imageData);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImage(ImageVariant&& image, bool withMask)
{
    return Private::BufferOfFrame(CreateFrameFromImage(std::move(image), withMask));
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageData(ImageDataVariant&& imageData)
{
    return Private::BufferOfFrame(CreateFrameFromImageData(std::move(imageData)));
}

// The two Private functions are listed as well, because their bodies too are defined only here. A
// new pixel type needs its own line below before other sources can link these templates for it.
#define WEX_INSTANTIATE_IMAGE_MOVE(T)                                                                                  \
    template Private::PlaneMove<T> Private::PlanPlaneMove<T>(std::vector<Image<T>*>, bool);                            \
    template std::unique_ptr<BufferApi::I_FrameImage> Private::ExecutePlaneMove<T>(const PlaneMove<T>&,                \
                                                                                   MemoryHandOver&);                   \
    template BufferApi::I_FrameImage* CreateFrameFromImageDataT<T>(ImageData<T> &&);                                   \
    template BufferApi::I_FrameImage* CreateFrameFromImageT<T>(Image<T>&&, bool);                                      \
    template void MoveScalarFieldToFrameT<T>(ImageData<T>&, BufferApi::I_Frame&, const QString&);                      \
    template void MoveScalarFieldMultiPlaneToFrame<T>(std::vector<std::shared_ptr<ImageDataVariant>>&,                 \
                                                      BufferApi::I_FrameImage&, const QString&,                        \
                                                      const Hn::LinearScale&);
WEX_INSTANTIATE_IMAGE_MOVE(unsigned char)
WEX_INSTANTIATE_IMAGE_MOVE(unsigned short)
WEX_INSTANTIATE_IMAGE_MOVE(unsigned int)
WEX_INSTANTIATE_IMAGE_MOVE(int)
WEX_INSTANTIATE_IMAGE_MOVE(float)
WEX_INSTANTIATE_IMAGE_MOVE(double)
#undef WEX_INSTANTIATE_IMAGE_MOVE
} // namespace DataObjects
