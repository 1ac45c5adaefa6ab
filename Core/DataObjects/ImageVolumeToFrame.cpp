/*
 * Fills an image frame from an image volume, either by copying or by handing over the memory of
 * the z-planes. The copying path makes its checks first, then writes pixels, masks and scalar
 * fields plane by plane, and finishes with the scales and attributes; creating a frame from a
 * const volume allocates one and runs the same copy. The moving path makes a plan, executes it and
 * commits the hand-over. The variant functions pick the pixel type and forward to the templates,
 * and the buffer functions wrap the resulting frame.
 */
#include "Core/DataObjects/ImageVolumeToFrame.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <map>

namespace DataObjects
{
namespace
{
// Because it never returns, a caller can use a pointer right after the check that refuses null.
[[noreturn]] void ThrowVerification(const char* message)
{
    RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(message));
}

//! The refusals of the scalar-field assignment of every z-plane, made before the first
//! plane is written: names that a frame cannot store, and on a frame of several planes a
//! typed scalar that the frame holds (or a former plane gave it) and a plane lacks or
//! holds with another element type, which the assignment could only remove.
template <typename T>
void CheckScalarFieldAssignments(const ImageVolume<T>& volume, const BufferApi::I_Frame& frame)
{
    // Tracks which scalar names and element types the frame would hold as the planes are assigned
    // in turn, without touching the frame. It starts with what the frame holds now.
    std::map<QString, BufferApi::E_DataType> held;
    for (int c = 0; c < frame.GetComponentCount(); ++c)
    {
        const std::string name = frame.GetComponentName(c);
        // The first three characters of the component name are dropped, so that the keys compare
        // with the names from GetNames.
        if (Private::isScalarFieldName(name))
            held.emplace(QString::fromLatin1(name.substr(3)), frame.GetComponentType(c));
    }
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        const ScalarFields& fields = volume.getPlane(z).GetScalarFields();
        std::map<QString, BufferApi::E_DataType> planeFields;
        for (const QString& name : fields.GetNames())
        {
            // Code units up to 0xFF pass: U+00B5 (181) is accepted, U+03BC (956) is refused.
            for (const QChar c : name)
                if (c.unicode() > 0xFF)
                    RTE_THROW(RTE::VerificationFailed,
                              QStringLiteral("Scalar field name '%1' is not Latin-1 text.").arg(name));
            planeFields.emplace(name, fields.Get(name)->GetDataType());
        }
        // Example with two planes: plane 0 brings a field "A" that the frame did not have, so held
        // contains "A" when plane 1 is examined, and plane 1 must have "A" with the same element
        // type or the assignment is refused. A frame of one plane skips this test.
        if (frame.GetSizeZ() >= 2)
            for (const auto& [name, type] : held)
            {
                const auto kept = planeFields.find(name);
                if (kept == planeFields.end() || kept->second != type)
                    RTE_THROW(RTE::Exception, QStringLiteral("Assignment not possible: Removing scalar fields of "
                                                             "multi-plane-frames is not supported."));
            }
        // merge moves over only the names that planeFields lacks, so the plane's own element types
        // win. The result is what the next plane is compared with.
        planeFields.merge(held);
        held = std::move(planeFields);
    }
}
} // namespace

// All checks stand before the first CopyBytes, so a refusal leaves the frame unchanged. Keep new
// checks above that point.
template <typename T>
void CopyImageVolumeToFrameT(const ImageVolume<T>& volume, BufferApi::I_FrameImage& frame)
{
    const BufferApi::I_PlaneBase* first = Private::ComponentPlane(frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, 0);
    if (first == nullptr)
        ThrowVerification("Z-Plane for given frame not valid!");
    if (!BufferApi::IsOfType<T>(*first))
        ThrowVerification("Pixel-plane of given frame has not the required type!");
    if (volume.GetWidth() != frame.GetSizeX())
        ThrowVerification("Image volume field and image frame have different width");
    if (volume.GetHeight() != frame.GetSizeY())
        ThrowVerification("Image volume field and image frame have different height");
    if (volume.GetDepth() != frame.GetSizeZ())
        ThrowVerification("Image volume field and image frame have different depth");
    const bool withMask = frame.HasMask();
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        // The results are dropped on purpose: an exception from these calls then comes before any
        // plane is written, not halfway through the volume.
        Private::PixelsOf(volume.getPlane(z).GetImageData());
        if (withMask)
            Private::FlagsOf(volume.getPlane(z).GetMask());
    }
    CheckScalarFieldAssignments(volume, frame);
    // The volume's attributes may live on this frame (a view of it): read before clearing.
    const AttributesContainer attributes(volume.GetAttributes());

    // Both indexes are looked up once, so the scalar-field assignment inside the loop must not
    // shift them. The -1 is never used, because each mask access is guarded by withMask.
    const int pixel = frame.GetComponentIndex(BufferApi::I_FrameImage::COMPONENT_PIXEL);
    const int mask = withMask ? frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK) : -1;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        const Image<T>& plane = volume.getPlane(z);
        // The raw size counts elements, hence the factor: a 4 x 3 plane of unsigned short has 12
        // elements and copies 24 bytes. Mask flags below are copied without a factor.
        Private::CopyBytes(frame.GetComponentPlane(pixel, z)->GetDataPointer(), plane.GetRawPointer(),
                           plane.GetImageData().GetRawSize() * sizeof(T));
        if (withMask)
            Private::CopyBytes(frame.GetComponentPlane(mask, z)->GetDataPointer(), plane.GetMask().GetRawPointer(),
                               plane.GetMask().GetRawSize());
        GetScalarFields(frame, z)->DeepCopyFrom(plane.GetScalarFields());
    }
    Private::CopyScales<ImageVolumeVariant>(volume, frame);
    BufferAttributes frameAttributes(frame);
    // Clearing first removes attributes that only the frame had; adding alone would leave a
    // mixture of both sets.
    frameAttributes.clear();
    frameAttributes.addAttributes(attributes, true);
}

// The unique_ptr owns the frame until the end, so an exception from attaching the mask or from the
// copy frees it. release then passes ownership to the caller.
template <typename T>
BufferApi::I_FrameImage* CreateFrameFromImageVolumeT(const ImageVolume<T>& volume, bool withMask)
{
    // Every pixel (and mask flag) is written by the copy, so the planes are not cleared.
    std::unique_ptr<BufferApi::I_FrameImage> frame(BufferApi::CreateUninitializedImageFrame(
        BufferApi::GetDataType<T>(), volume.GetWidth(), volume.GetHeight(), volume.GetDepth()));
    if (frame == nullptr)
        Private::ThrowNoImageFrame();
    // Has to come before the copy, which asks the frame's HasMask to decide whether masks are
    // copied.
    if (withMask)
        Private::AttachUninitializedMask(*frame);
    CopyImageVolumeToFrameT(volume, *frame);
    return frame.release();
}

// The plan is built on pointers to the volume's own planes, so the volume must stay alive and keep
// its planes until the plan has been executed.
template <typename T>
Private::PlaneMove<T> Private::PlanVolumeMove(ImageVolume<T>& volume, bool withMask)
{
    // A volume without planes is refused here, so PlanPlaneMove is not given an empty list.
    if (volume.GetDepth() == 0)
        ThrowZPlaneDoesNotExist();
    std::vector<Image<T>*> planes;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        planes.push_back(&volume.getPlane(z));
    return PlanPlaneMove(std::move(planes), withMask);
}

template <typename T>
BufferApi::I_FrameImage* MoveImageVolumeToFrameT(ImageVolume<T>&& volume, bool withMask)
{
    const Private::PlaneMove<T> plan = Private::PlanVolumeMove(volume, withMask);
    // Must exist before the move is executed: if ExecutePlaneMove throws, this object is destroyed
    // uncommitted and the z-planes get their memory back.
    Private::MemoryHandOver handOver;
    std::unique_ptr<BufferApi::I_FrameImage> frame = Private::ExecutePlaneMove(plan, handOver);
    // Reached only when the frame is complete; from here on the memory is the frame's.
    handOver.Commit();
    return frame.release();
}

void CopyImageVolumeToFrame(const ImageVolumeVariant& volume, BufferApi::I_FrameImage& frame)
{
    visitImageVolume([&frame](const auto& typed) { CopyImageVolumeToFrameT(typed, frame); }, volume);
}

BufferApi::I_FrameImage* CreateFrameFromImageVolume(const ImageVolumeVariant& volume, bool withMask)
{
    return visitImageVolume([withMask](const auto& typed) { return CreateFrameFromImageVolumeT(typed, withMask); },
                            volume);
}

// A named rvalue reference is an lvalue, so the lambda receives a plain reference and needs
// std::move to reach the moving template.
BufferApi::I_FrameImage* CreateFrameFromImageVolume(ImageVolumeVariant&& volume, bool withMask)
{
    return visitImageVolume([withMask](auto& typed) { return MoveImageVolumeToFrameT(std::move(typed), withMask); },
                            volume);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageVolume(const ImageVolumeVariant& volume, bool withMask)
{
    return Private::BufferOfFrame(CreateFrameFromImageVolume(volume, withMask));
}

// Without std::move the const overload would be chosen and the volume copied.
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageVolume(ImageVolumeVariant&& volume, bool withMask)
{
    return Private::BufferOfFrame(CreateFrameFromImageVolume(std::move(volume), withMask));
}

// The templates are defined in a .cpp file, so other translation units can link only the types
// instantiated here. A further pixel type needs its own line below.
#define WEX_INSTANTIATE_VOLUME_TO_FRAME(T)                                                                             \
    template void CopyImageVolumeToFrameT<T>(const ImageVolume<T>&, BufferApi::I_FrameImage&);                         \
    template BufferApi::I_FrameImage* CreateFrameFromImageVolumeT<T>(const ImageVolume<T>&, bool);                     \
    template BufferApi::I_FrameImage* MoveImageVolumeToFrameT<T>(ImageVolume<T>&&, bool);                              \
    template Private::PlaneMove<T> Private::PlanVolumeMove<T>(ImageVolume<T>&, bool);
WEX_INSTANTIATE_VOLUME_TO_FRAME(unsigned char)
WEX_INSTANTIATE_VOLUME_TO_FRAME(unsigned short)
WEX_INSTANTIATE_VOLUME_TO_FRAME(unsigned int)
WEX_INSTANTIATE_VOLUME_TO_FRAME(int)
WEX_INSTANTIATE_VOLUME_TO_FRAME(float)
WEX_INSTANTIATE_VOLUME_TO_FRAME(double)
#undef WEX_INSTANTIATE_VOLUME_TO_FRAME
} // namespace DataObjects
