// The image-buffer and RGB-buffer steps of the set layer's IM7 writer: the checks of the
// frames, the pixel data (one block of all frames written frame by frame, or one block per
// plane with the plane table), then the attribute block, masks, typed scalars, the
// frame-size table and the section table.

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreAttributeBlock.h"
#include "Core/Sets/DataObjectSerialization/StoreBlocks.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarFields.h"

#include <algorithm>
#include <cstdio>

namespace SetApi
{
namespace
{
using Size3 = Math::Size3T<unsigned int>;

const char* const WriteFailed = "Can't write data to IM7 file.";

bool sameSize(const Size3& a, const Size3& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

//! The frame-size table: X, Y and Z of every frame as unsigned 32-bit values.
void writeFrameSizeTable(IM7Container::FileWriter& writer, const std::vector<Size3>& frameSizes)
{
    for (const Size3& size : frameSizes)
    {
        writer.value<std::uint32_t>(size.width, WriteFailed);
        writer.value<std::uint32_t>(size.height, WriteFailed);
        writer.value<std::uint32_t>(size.depth, WriteFailed);
    }
}

//! Whether an exception now being handled comes from a write that the file did not take.
bool writeFailed(std::FILE* file)
{
    return file == nullptr || std::ferror(file) != 0;
}
} // namespace

bool StoreBufferLibFile::storeImageBufferVariant(const DataObjects::ImageBufferVariant& buffer)
{
    const unsigned int frames = buffer.getFrameCount();
    if (frames == 0)
    {
        setError(QStringLiteral("Can't store an image without frames."), false);
        return false;
    }
    const Size3 first = buffer.getFrame(0).GetSize();
    if (first.width == 0 || first.height == 0 || first.depth == 0)
    {
        setError(QStringLiteral("Can't store a frame without image data."), false);
        return false;
    }

    std::vector<Size3> frameSizes;
    frameSizes.reserve(frames);
    Size3 storage = first;
    bool different = false;
    for (unsigned int f = 0; f < frames; ++f)
    {
        const Size3 size = buffer.getFrame(f).GetSize();
        frameSizes.push_back(size);
        if (!sameSize(size, first))
        {
            different = true;
            storage.width = std::max(storage.width, size.width);
            storage.height = std::max(storage.height, size.height);
            storage.depth = std::max(storage.depth, size.depth);
        }
    }
    if (different)
    {
        if (!supportsDifferentFrameSize())
        {
            setError(QStringLiteral("Can't store a image buffer with frames of different size."), false);
            return false;
        }
        // Frames of different sizes are stored plane by plane; the setting stays for this writer.
        m_planeWise = true;
    }

    const BufferApi::E_DataType dataType =
        PrivateBufferIM7::GetDataTypeOfImageData(&buffer.getFrame(0).getPlane(0).GetImageData());
    if (!storeHeader(dataType, storage, frameSizes, different, 0, false, 1, 1, 1))
        return headerFailed();

    // Every plane of every frame has the pixel type of frame 0, plane 0: a buffer holds one type.
    IM7Container::FileWriter writer(file());
    const auto planeData = [&](unsigned int f, unsigned int p) {
        return PrivateBufferIM7::GetRawDataFromImageData(buffer.getFrame(f).getPlane(p).GetImageData());
    };
    if (m_planeWise)
    {
        std::vector<std::uint64_t> positions(std::size_t(frames) * storage.depth, 0);
        for (unsigned int f = 0; f < frames; ++f)
            for (unsigned int p = 0; p < storage.depth; ++p)
            {
                const Size3& size = frameSizes[f];
                if (p >= size.depth)
                    continue; // a plane the smaller frame lacks
                positions[std::size_t(f) * storage.depth + p] = writer.position();
                if (!recorded(PrivateBufferIM7::compressAndWriteData(writer, planeData(f, p),
                                                                     m_bytesPerElement * size.width * size.height,
                                                                     m_effectivePackType, size.width, false, false)))
                    return false;
            }
        try
        {
            m_sections.planeTable = static_cast<std::int64_t>(writer.position());
            IM7Container::writePositions(writer, positions);
        }
        catch (const RTE::Exception&)
        {
            if (!writeFailed(file()))
                throw;
            setError(QString::fromLatin1(WriteFailed), false);
            return false;
        }
    }
    else
    {
        // One block of all frames, handed over plane by plane: the planes are never assembled.
        const std::uint64_t planeBytes = m_bytesPerElement * storage.width * storage.height;
        PrivateBufferIM7::WholeBufferBlockWriter block(writer, planeBytes * storage.depth * frames,
                                                       wholeBufferPackType(), storage.width);
        for (unsigned int f = 0; f < frames; ++f)
            for (unsigned int p = 0; p < storage.depth; ++p)
                if (!block.write(planeData(f, p), planeBytes))
                    break;
        if (!recorded(block.finish()))
            return false;
    }

    FrameSections sections(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        const DataObjects::ImageVolumeVariant& volume = buffer.getFrame(f);
        sections.masks[f].assign(storage.depth, nullptr);
        sections.fields[f].assign(storage.depth, nullptr);
        for (unsigned int p = 0; p < storage.depth && p < frameSizes[f].depth; ++p)
        {
            const DataObjects::ImageVariant& plane = volume.getPlane(p);
            sections.masks[f][p] = plane.GetMask().GetRawPointer();
            sections.fields[f][p] = &plane.GetScalarFields();
        }
        sections.scales[f].x = volume.GetScaleX();
        sections.scales[f].y = volume.GetScaleY();
        sections.scales[f].z = volume.GetScaleZ();
        sections.scales[f].intensity = volume.GetScaleI();
        sections.attributes[f] = &volume.GetAttributes();
    }
    // The typed scalars are numbered after the pixels and the mask, as every reader counts them.
    const unsigned int firstComponent = IM7Container::firstTypedScalarComponent(
        *IM7Container::imageFormatFor(IM7Container::ElementType(dataType)), m_storeMasks);
    if (!storeFrameSections(sections, buffer.GetGlobalAttributes(), storage, frameSizes, IsValidScalarField(),
                            firstComponent, storage.depth))
        return false;
    if (different)
    {
        IM7Container::FileWriter tail(file());
        try
        {
            m_sections.frameSizeTable = static_cast<std::int64_t>(tail.position());
            writeFrameSizeTable(tail, frameSizes);
        }
        catch (const RTE::Exception&)
        {
            if (!writeFailed(file()))
                throw;
            setError(QString::fromLatin1(WriteFailed), false);
            return false;
        }
    }
    return storeOffsetTable();
}

bool StoreBufferLibFile::storeRGBImageBuffer(const DataObjects::RGBImageBuffer& buffer)
{
    const unsigned int frames = buffer.getFrameCount();
    if (frames == 0)
    {
        setError(QStringLiteral("Can't store an image without frames."), false);
        return false;
    }
    const Size3 size(buffer.GetWidth(0), buffer.GetHeight(0), 1);
    if (size.width == 0 || size.height == 0)
    {
        setError(QStringLiteral("Can't store a frame without image data."), false);
        return false;
    }
    std::vector<Size3> frameSizes;
    frameSizes.reserve(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        frameSizes.emplace_back(buffer.GetWidth(f), buffer.GetHeight(f), 1u);
        if (!sameSize(frameSizes.back(), size))
        {
            setError(QStringLiteral("Can't store a RGB image with frames of different size."), false);
            return false;
        }
    }
    if (!storeHeader(BufferApi::DT_RGB, size, frameSizes, false, 0, false, 1, 1, 1))
        return headerFailed();
    // Plane-wise RGB files cannot be read back: refused before any pixel is written.
    if (m_planeWise)
    {
        setError(QStringLiteral("Plane wise storage and loading not yet supported for RGB images!"), false);
        return false;
    }

    // One block of all frames, each frame converted on its own just before it is handed over.
    IM7Container::FileWriter writer(file());
    const std::uint64_t frameBytes = std::uint64_t(size.width) * size.height * sizeof(RgbQuad);
    {
        PrivateBufferIM7::WholeBufferBlockWriter block(writer, frameBytes * frames, wholeBufferPackType(), size.width);
        for (unsigned int f = 0; f < frames; ++f)
        {
            const std::unique_ptr<RgbQuad[]> pixels = PrivateBufferIM7::convertRGBImageToRGBQUAD(buffer.getFrame(f));
            if (!block.write(pixels.get(), frameBytes))
                break;
        }
        if (!recorded(block.finish()))
            return false;
    }

    FrameSections sections(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        const DataObjects::RGBImage& image = buffer.getFrame(f);
        sections.masks[f] = {image.GetMask().GetRawPointer()};
        sections.fields[f] = {&image.GetScalarFields()};
        sections.scales[f].x = image.GetScaleX();
        sections.scales[f].y = image.GetScaleY();
        // RGB images have no z scale: the one frames of buffers carry, as the buffer writer stores it.
        sections.scales[f].z = Hn::LinearScale(1.0, 0.0, QStringLiteral("pixel"), QString());
        sections.scales[f].intensity = image.GetScaleI();
        sections.attributes[f] = &image.GetAttributes();
    }
    // Numbered after the pixels and, when stored, the mask: the readers count the mask of RGB
    // files as of any other image file.
    const unsigned int firstComponent = IM7Container::firstTypedScalarComponent(
        *IM7Container::imageFormatFor(IM7Container::ElementType::Rgb), m_storeMasks);
    if (!storeFrameSections(sections, buffer.GetGlobalAttributes(), size, frameSizes, IsValidScalarField(),
                            firstComponent, 1))
        return false;
    return storeOffsetTable();
}

bool StoreBufferLibFile::storeFrameSections(const FrameSections& sections, const DataObjects::Attributes& global,
                                            const Size3& size, const std::vector<Size3>& frameSizes,
                                            const IsValidScalarField& validFlags, unsigned int firstComponent,
                                            unsigned int planes)
{
    if (!storeAttributeBlock(sections.scales, global, sections.attributes))
        return false;
    if (m_storeMasks && !storeMasks(sections.masks, size, frameSizes))
        return false;
    return storeScalarFields(sections.fields, sections.scales, validFlags, firstComponent, planes,
                             static_cast<unsigned int>(frameSizes.size()));
}

bool StoreBufferLibFile::storeAttributeBlock(const std::vector<FrameScales>& scales,
                                             const DataObjects::Attributes& global,
                                             const std::vector<const DataObjects::Attributes*>& frames)
{
    IM7Container::FileWriter writer(file());
    try
    {
        m_sections.attributes = static_cast<std::int64_t>(writer.position());
        PrivateBufferIM7::WriteIM7Attributes(writer, scales, global, frames);
    }
    catch (const RTE::Exception&)
    {
        // A write the file did not take is a failed store; other exceptions pass.
        if (!writeFailed(file()))
            throw;
        setError(QString::fromLatin1(WriteFailed), false);
        return false;
    }
    return true;
}
} // namespace SetApi
