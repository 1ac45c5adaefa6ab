// Stored images of a stream set as data objects, built plane by plane from what the
// stream-set reader delivers.

#include "Core/Sets/StreamSet.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarFields.h"

namespace SetApi::Private
{
// Builds the buffer from the inside out: planes into one volume per frame, volumes into the
// buffer. T has to match structure.dataType; the switch in loadUnchecked takes care of that.
template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> CreateImageBufferVariantFromLoadedPlanes(
    const StreamSetReader& reader, unsigned int index, const DataObjects::GlobalAndFrameAttributes& attributes,
    const DataObjects::BufferStructureInformation& structure)
{
    std::vector<std::unique_ptr<DataObjects::ImageVolume<T>>> volumes;
    for (unsigned int f = 0; f < structure.frameCount; ++f)
    {
        typename DataObjects::ImageVolume<T>::PlaneList images;
        for (unsigned int z = 0; z < structure.depth; ++z)
        {
            std::unique_ptr<DataObjects::ImageDataVariant> data = reader.loadImagePlane(index, f, z);
            // The mask is requested at the size of the plane as delivered, before any resize, and
            // while data still holds the pixels that the next line moves away.
            std::unique_ptr<DataObjects::MaskStrategy> mask = reader.loadMaskPlane(index, f, z, data->GetSize());
            auto image = std::make_shared<DataObjects::Image<T>>(std::move(*data), std::move(mask));
            // With a common frame size, a plane that differs is brought to the size in the
            // structure: one of 90 x 50 in a 100 x 50 structure becomes 100 x 50. Readers with
            // different frame sizes keep each plane as it is.
            if (!reader.useDifferentFrameSizes() &&
                (image->GetWidth() != structure.width || image->GetHeight() != structure.height))
                image =
                    DataObjects::ResizeImageT(*image, Math::Size2T<unsigned int>(structure.width, structure.height));
            // Set after the resize, which puts another image in place of the first. All planes of
            // a frame get the same attributes and scales.
            image->SetAttributes(attributes.frameAttributes.at(f));
            image->SetScaleX(attributes.frameScalesX.at(f));
            image->SetScaleY(attributes.frameScalesY.at(f));
            image->SetScaleZ(attributes.frameScalesZ.at(f));
            image->SetScaleI(attributes.frameScalesI.at(f));
            // Uses the image's final size, unlike the mask above. A null result means the plane
            // has no scalar fields.
            std::unique_ptr<DataObjects::ScalarFields> fields =
                reader.loadScalarFieldsPlane(index, f, z, image->GetSize());
            if (fields)
                image->GetScalarFields().MoveFrom(std::move(*fields));
            images.push_back(std::move(image));
        }
        auto volume = std::make_unique<DataObjects::ImageVolume<T>>(images);
        // The frame's attributes go on the volume as well as on each of its planes.
        volume->SetAttributes(attributes.frameAttributes.at(f));
        volumes.push_back(std::move(volume));
    }
    return std::make_unique<DataObjects::ImageBuffer<T>>(std::move(volumes), attributes.globalAttributes);
}

std::unique_ptr<DataObjects::Variant> StreamSet::load(unsigned int index) const
{
    // A single m_tie.read spans the structure, the attributes and all planes; the code inside
    // calls the unchecked variants so as not to enter it again.
    return m_tie.read([&] { return loadUnchecked(index); });
}

std::unique_ptr<DataObjects::Variant> StreamSet::loadUnchecked(unsigned int index) const
{
    const DataObjects::BufferStructureInformation structure = GetReader()->GetBufferStructureInformation(index);
    const DataObjects::GlobalAndFrameAttributes attributes = attributesUnchecked(index);
    // Holding the shared pointer keeps this reader alive until the last plane has been built.
    const std::shared_ptr<StreamSetReader> reader = GetReader();
    switch (structure.dataType)
    {
    case BufferApi::DT_BYTE:
        return CreateImageBufferVariantFromLoadedPlanes<unsigned char>(*reader, index, attributes, structure);
    case BufferApi::DT_DOUBLE:
        return CreateImageBufferVariantFromLoadedPlanes<double>(*reader, index, attributes, structure);
    case BufferApi::DT_FLOAT:
        return CreateImageBufferVariantFromLoadedPlanes<float>(*reader, index, attributes, structure);
    case BufferApi::DT_INT32:
        return CreateImageBufferVariantFromLoadedPlanes<int>(*reader, index, attributes, structure);
    case BufferApi::DT_UINT32:
        return CreateImageBufferVariantFromLoadedPlanes<unsigned int>(*reader, index, attributes, structure);
    case BufferApi::DT_WORD:
        return CreateImageBufferVariantFromLoadedPlanes<unsigned short>(*reader, index, attributes, structure);
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported yet."));
    }
}

namespace
{
// Tries one pixel type. On a mismatch it returns null and leaves data untouched, so the caller can
// try the next type; on a match the pixels are moved out and data must not be used for them again.
template <typename T>
std::unique_ptr<DataObjects::ImageVariant> imageOf(std::unique_ptr<DataObjects::ImageDataVariant>& data)
{
    auto* typed = dynamic_cast<DataObjects::ImageData<T>*>(data.get());
    if (typed == nullptr)
        return nullptr;
    const Math::Size2T<unsigned int> size = typed->GetSize();
    // The mask made here only fills the place until loadPlaneUnchecked sets the one from the
    // reader.
    return std::make_unique<DataObjects::Image<T>>(
        std::move(*typed), std::make_unique<DataObjects::LazyMask>(size.width, size.height, true));
}
} // namespace

std::unique_ptr<DataObjects::ImageVariant> StreamSet::loadPlane(unsigned int index, unsigned int frame,
                                                                unsigned int plane) const
{
    return m_tie.read([&] { return loadPlaneUnchecked(index, frame, plane); });
}

std::unique_ptr<DataObjects::ImageVariant> StreamSet::loadPlaneUnchecked(unsigned int index, unsigned int frame,
                                                                         unsigned int plane) const
{
    const std::shared_ptr<StreamSetReader> reader = GetReader();
    const DataObjects::BufferStructureInformation structure = reader->GetBufferStructureInformation(index);
    std::unique_ptr<DataObjects::ImageDataVariant> data = reader->loadImagePlane(index, frame, plane);
    // The pixel type comes from the delivered data itself, not from structure.dataType. Once a
    // type matches, image is set and the remaining attempts are skipped.
    std::unique_ptr<DataObjects::ImageVariant> image = imageOf<unsigned short>(data);
    if (!image)
        image = imageOf<float>(data);
    if (!image)
        image = imageOf<double>(data);
    if (!image)
        image = imageOf<int>(data);
    if (!image)
        image = imageOf<unsigned int>(data);
    if (!image)
        image = imageOf<unsigned char>(data);
    if (!image)
        RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported yet."));

    // Same rule as for whole images. It has to come before the attributes, mask and scalar fields,
    // since the resized image replaces the first one and the size below is taken from it.
    if (!reader->useDifferentFrameSizes() &&
        (image->GetWidth() != structure.width || image->GetHeight() != structure.height))
        image = DataObjects::ResizeImage(*image, Math::Size2T<unsigned int>(structure.width, structure.height));

    // Just the entry of the requested frame is used; the global attributes are not put on a single
    // plane.
    const DataObjects::GlobalAndFrameAttributes attributes = attributesUnchecked(index);
    image->SetAttributes(attributes.frameAttributes.at(frame));
    image->SetScaleX(attributes.frameScalesX.at(frame));
    image->SetScaleY(attributes.frameScalesY.at(frame));
    image->SetScaleZ(attributes.frameScalesZ.at(frame));
    image->SetScaleI(attributes.frameScalesI.at(frame));
    const Math::Size2T<unsigned int> size(image->GetWidth(), image->GetHeight());
    // Mask and scalar fields are both requested at the final size, so a plane resized from 90 x 50
    // to 100 x 50 gets a 100 x 50 mask.
    image->ReplaceMaskStrategy(reader->loadMaskPlane(index, frame, plane, size));
    std::unique_ptr<DataObjects::ScalarFields> fields = reader->loadScalarFieldsPlane(index, frame, plane, size);
    if (fields)
        image->GetScalarFields().MoveFrom(std::move(*fields));
    return image;
}
} // namespace SetApi::Private
