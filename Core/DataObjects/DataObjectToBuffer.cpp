#include "Core/DataObjects/DataObjectToBuffer.h"

#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "Core/Buffer/Buffer.h"

namespace DataObjects
{
std::unique_ptr<BufferApi::I_Buffer> createBufferFromVariant(const Variant& object)
{
    // The identifier chooses the class; a reference cast then insists on it (std::bad_cast
    // for an object that answers with an identifier that is not its own).
    const QString identifier = object.getTypeIdentifier();
    if (identifier == TypeIdentifier::ImageBufferVariant)
        return CreateBufferFromImageBuffer(dynamic_cast<const ImageBufferVariant&>(object), true);
    if (identifier == TypeIdentifier::RGBImageBuffer)
        return createRGB32BufferFromRGBImageBuffer(dynamic_cast<const RGBImageBuffer&>(object));
    if (identifier == TypeIdentifier::VectorBuffer)
        return CreateBufferFromVectorBuffer(dynamic_cast<const VectorBuffer&>(object), true);
    if (identifier == TypeIdentifier::ProfileDataList)
        return CreateBufferFromProfileData(dynamic_cast<const ProfileDataList&>(object));
    return {};
}
} // namespace DataObjects
