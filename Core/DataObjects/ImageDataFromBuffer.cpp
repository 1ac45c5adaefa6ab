#include "Core/DataObjects/ImageDataFromBuffer.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

namespace DataObjects
{
namespace
{
//! The plane as storage of T: borrowed, or taken over (`take`) after every check.
template <typename T>
ImageData<T> FromPlane(BufferApi::I_PlaneBase& plane, bool take)
{
    if (!BufferApi::IsOfType<T>(plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Pixel-plane of given frame has not the required type"));
    T* data = static_cast<T*>(take ? plane.ReleaseDataPointer() : plane.GetDataPointer());
    return ImageData<T>(data, plane.GetSizeX(), plane.GetSizeY(), take);
}

BufferApi::I_PlaneBase& TypedScalarPlane(const BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    const BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    if (component == nullptr)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("No typed scalar of name '%1' found.").arg(QString::fromLatin1(name)));
    BufferApi::I_PlaneBase* plane = component->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(z));
    return *plane;
}
} // namespace

template <typename T>
ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    return FromPlane<T>(TypedScalarPlane(frame, name, z), false);
}

template <typename T>
ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame&& frame, const std::string& name, unsigned int z)
{
    return FromPlane<T>(TypedScalarPlane(frame, name, z), true);
}

#define WEX_INSTANTIATE_TYPED_SCALAR_DATA(T)                                                                           \
    template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&, const std::string&, unsigned int);      \
    template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&&, const std::string&, unsigned int);
WEX_INSTANTIATE_TYPED_SCALAR_DATA(unsigned char)
WEX_INSTANTIATE_TYPED_SCALAR_DATA(unsigned short)
WEX_INSTANTIATE_TYPED_SCALAR_DATA(unsigned int)
WEX_INSTANTIATE_TYPED_SCALAR_DATA(int)
WEX_INSTANTIATE_TYPED_SCALAR_DATA(float)
WEX_INSTANTIATE_TYPED_SCALAR_DATA(double)
#undef WEX_INSTANTIATE_TYPED_SCALAR_DATA
} // namespace DataObjects
