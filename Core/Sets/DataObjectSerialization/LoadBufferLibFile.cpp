#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Core/Sets/DataObjectSerialization/BufferFileFormat.h"
#include "Core/Sets/DataObjectSerialization/LegacyProfile.h"
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"
#include "Core/Sets/DataObjectSerialization/PlaneTables.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/Container/SCScale.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/DataObjectsFromFilesystem.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/QFileAsFILE.h"

#include "Utils/StringConversion.h"

#include <QVersionNumber>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace SetApi
{
namespace
{
//! The newest software version whose files this reader reads.
const QVersionNumber NewestReadableVersion(12, 0);

const IM7Container::OffsetTable& noOffsets()
{
    static const IM7Container::OffsetTable none;
    return none;
}

//! Calls the function with every z plane's image of every frame of an image buffer.
void forEachImage(DataObjects::ImageBufferVariant& buffer,
                  const std::function<void(unsigned int, DataObjects::ImageVariant&)>& visit)
{
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        DataObjects::ImageVolumeVariant& volume = buffer.getFrame(f);
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            visit(f, volume.getPlane(z));
    }
}
} // namespace

LoadBufferLibFile::LoadBufferLibFile(const QString& path, bool legacyProfile, bool byteToWord)
    : m_fileName(path), m_header(std::make_unique<IM7Container::Header>()), m_skipVersion(legacyProfile),
      m_legacyProfile(legacyProfile), m_byteToWord(byteToWord)
{
    readHeader();
}

LoadBufferLibFile::~LoadBufferLibFile() = default;

bool LoadBufferLibFile::isValid() const
{
    return m_file != nullptr && m_file->get() != nullptr && m_reader != nullptr;
}

QString LoadBufferLibFile::error() const
{
    return m_error;
}

void LoadBufferLibFile::setError(const QString& text)
{
    m_error = text;
    m_reader.reset();
    if (m_file != nullptr)
        m_file->close();
}

const DataObjects::BufferStructureInformation& LoadBufferLibFile::bufferStructureInformation() const
{
    return m_structureInformation;
}

const DataObjects::GlobalAndFrameAttributes& LoadBufferLibFile::attributes() const
{
    return m_attributes;
}

IM7Container::FileReader& LoadBufferLibFile::fileReader()
{
    if (m_reader == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't open file."));
    return *m_reader;
}

const IM7Container::Header& LoadBufferLibFile::header() const
{
    return *m_header;
}

const IM7Container::OffsetTable& LoadBufferLibFile::offsets() const
{
    return m_layout != nullptr ? m_layout->table() : noOffsets();
}

const IM7Container::FileLayout& LoadBufferLibFile::layout() const
{
    if (m_layout == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't open file."));
    return *m_layout;
}

void LoadBufferLibFile::readHeader()
{
    // 1. The file, opened as the buffer-file import opens it.
    try
    {
        m_file = std::make_unique<RTE::QFileAsFILE>(RTE::FileSystem::LinuxDriveMapping(m_fileName));
        m_file->openForReading();
        m_reader = std::make_unique<IM7Container::FileReader>(m_file->get(), "header");
    }
    catch (const RTE::Exception&)
    {
        setError(QStringLiteral("Can't open file."));
        return;
    }

    // 2. The 256 header bytes.
    unsigned char bytes[IM7Container::Header::Size];
    if (m_reader->readSome(bytes, sizeof bytes) != sizeof bytes)
    {
        setError(QStringLiteral("Invalid header."));
        return;
    }
    *m_header = IM7Container::Header::decode(bytes);
    IM7Container::Header& head = *m_header;
    m_legacyFile = head.fileType >= 2;

    QVersionNumber version;
    DataObjects::BufferStructureInformation described;
    if (m_legacyFile)
    {
        // 3. A legacy file is described by the buffer-file import; its header has no
        // sparse marker, flags or version words.
        try
        {
            unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frames = 0;
            const std::unique_ptr<BufferApi::I_Buffer> buffer(
                BufferApi::GetImportInformation(m_fileName, sizeX, sizeY, sizeZ, frames, false, version));
            if (buffer == nullptr)
                RTE_THROW(RTE::Exception, QStringLiteral("File not of type IM7."));
            described = DataObjects::GetBufferStructureInformationForBuffer(*buffer);
        }
        catch (const RTE::Exception&)
        {
            setError(QStringLiteral("File not of type IM7."));
            return;
        }
        head.sparse = 0;
        head.headerFlags = 0;
        head.versionMajor = 0;
        head.versionMinor = 0;
    }
    const bool versionWords = !m_legacyFile && (head.headerFlags & IM7Container::FlagVersion) != 0 && !m_skipVersion;
    // 0.0 is the version of files that need no particular reader: no version, as the
    // buffer-file import describes them.
    if (versionWords && (head.versionMajor != 0 || head.versionMinor != 0))
        version = QVersionNumber(head.versionMajor, head.versionMinor);

    // 4. The offset table (from the last 256 bytes when the header announces it).
    m_layout = std::make_unique<IM7Container::FileLayout>(*m_reader, head);
    m_reader->seek(IM7Container::Header::Size);

    // 5. and 6. Versions above the newest readable one, sparse buffers.
    if (!version.isNull() && QVersionNumber::compare(version, NewestReadableVersion) > 0)
    {
        // The refused version stays in the description, so that a caller can name it.
        m_structureInformation.softwareVersion = version;
        setError(QStringLiteral("File is stored in software version %1.%2 and can't be read in this version.")
                     .arg(version.majorVersion())
                     .arg(version.minorVersion()));
        return;
    }
    if (head.sparse != 0)
    {
        setError(QStringLiteral("Sparse buffers retired, please use Zentu 7!"));
        return;
    }

    // 7. Pack types and the format code.
    m_packType = head.packType;
    m_typedScalarPackFlag = head.typedScalarPackType;
    m_planesPerElement = 1;
    m_extraScalarPlanes = std::max<int>(head.extraPlaneCount, 0);
    unsigned long pixelSize = 0;
    m_vectorFile = PrivateBufferIM7::GetDataTypeAndPixelSize(static_cast<BufferApi::BufferFormat_t>(head.bufferFormat),
                                                             m_dataType, pixelSize);
    const IM7Container::BufferFormatInfo& format = IM7Container::bufferFormatOf(head.bufferFormat);
    m_elementSize = format.elementBytes();
    if (m_vectorFile)
    {
        m_planesPerElement = int(format.planesPerPoint);
        m_threeComponents = format.threeComponents;
        m_fourChoices = format.fourChoices;
        m_peakRatio = format.peakRatio;
    }

    DataObjects::BufferStructureInformation& structure = m_structureInformation;
    const unsigned int grid = static_cast<unsigned int>(std::max<int>(head.vectorGrid, 0));
    if (!m_legacyFile)
    {
        // 8. The description from the header, the attribute block, the frame sizes.
        structure.frameCount = head.frameCount;
        structure.depth = head.sizeZ;
        structure.width = head.sizeX;
        structure.height = head.sizeY;
        structure.dataType =
            m_dataType == BufferApi::DT_BYTE && m_byteToWord ? BufferApi::DT_WORD : BufferApi::E_DataType(m_dataType);
        const bool frames = static_cast<std::int32_t>(head.frameCount) > 0;
        structure.isImage = !m_vectorFile && frames;
        structure.isVector = m_vectorFile && frames;
        structure.is3Component = m_threeComponents && frames;
        // Files stored plane-wise keep their masks in a table of mask planes.
        structure.hasMask = offsets().mask != 0 || offsets().packedMask != 0 || offsets().maskPlaneTable != 0;
        if (m_vectorFile)
        {
            structure.gridX = structure.gridY = structure.gridZ = grid;
            if ((head.headerFlags & IM7Container::FlagGridYZ) != 0)
            {
                structure.gridY = static_cast<unsigned int>(std::max<int>(head.vectorGridY, 0));
                structure.gridZ = static_cast<unsigned int>(std::max<int>(head.vectorGridZ, 0));
            }
        }
        structure.softwareVersion = version;

        // Positions outside the file show a damaged file before anything is taken from
        // them, and sizes the file cannot hold before anything is made for them.
        m_layout->checkSectionPositions(*m_reader);
        checkSizesAgainstFile();
        if (offsets().attributes != 0)
        {
            m_reader->seek(offsets().attributes);
            readAttributes();
        }
        else
            load({});
        if (offsets().frameSizeTable != 0)
            structure.frameSizes =
                PrivateBufferIM7::ReadFrameSizeTable(*m_reader, *m_layout, offsets().frameSizeTable, head.frameCount,
                                                     Math::Size3T<unsigned int>(head.sizeX, head.sizeY, head.sizeZ));
    }
    else
    {
        // The legacy reader has described the buffer; its first frame tells the kind.
        structure.frameCount = described.frameCount;
        structure.width = described.width;
        structure.height = described.height;
        structure.depth = described.depth;
        if (described.frameCount > 0)
        {
            m_vectorFile = described.isVector;
            m_threeComponents = described.is3Component;
            if (m_vectorFile)
            {
                m_dataType = BufferApi::DT_FLOAT;
                m_elementSize = sizeof(float);
            }
            else if (described.dataType != BufferApi::DT_UNKNOWN)
            {
                m_dataType = described.dataType;
                m_elementSize = IM7Container::elementSize(IM7Container::ElementType(m_dataType));
            }
        }
        structure.dataType = m_dataType;
        structure.isImage = described.isImage;
        structure.isVector = described.isVector;
        structure.is3Component = described.is3Component;
        if (m_vectorFile)
        {
            // A legacy header keeps its grid elsewhere than a native one.
            structure.gridX = described.gridX;
            structure.gridY = described.gridY;
            structure.gridZ = described.gridZ;
        }
        structure.softwareVersion = version;
        m_reader->seek(IM7Container::Header::Size);
        readAttributes();
    }

    // 9. The fix-ups of the attributes. The version words of the header are an attribute
    // whenever they are taken, 0.0 too, as the buffer-file import gives them.
    postLoadAttributeModifications(m_packType);
    if (versionWords && version.isNull())
        m_attributes.globalAttributes.setValue(Attr::headerMinimalVersion, QStringLiteral("0.0"));

    // 10. Single planes can be read without the rest: image files stored plane-wise, or
    // unpacked with nothing between the planes. The planes of legacy files lie behind a
    // header of their own and are read through the whole buffer.
    structure.planeAddressable = false;
    // Every file stored plane-wise says so in its attributes, as the buffer-file import
    // marks it.
    if (offsets().planeTable != 0)
        m_attributes.globalAttributes.setAV("_Header_FrameTable", DataObjects::AttributeValue(QStringLiteral("1")));
    if (!m_vectorFile && !m_legacyFile && m_dataType != BufferApi::DT_RGB)
    {
        if (offsets().planeTable != 0)
            structure.planeAddressable = true;
        else
            structure.planeAddressable =
                m_packType == 0 && m_typedScalarPackFlag == 0 && m_planesPerElement == 1 && head.extraPlaneCount == 0;
    }

    // 11. Frames without elements. A legacy header keeps its sizes elsewhere: the
    // description of the legacy reader tells them.
    const bool empty = m_legacyFile ? described.frameCount == 0 || described.width == 0 || described.height == 0 ||
                                          described.depth == 0
                                    : head.sizeX == 0 || head.sizeY == 0 || head.sizeZ == 0 || head.frameCount == 0;
    if (empty)
    {
        setError(QStringLiteral("Frame size invalid."));
        return;
    }

    // 12. The scalar information. Allocation failures keep their own text; every other
    // error is recorded with its message.
    try
    {
        readScalarInformation();
    }
    catch (const std::bad_alloc&)
    {
        setError(QStringLiteral("Out of memory while reading scalar field information."));
    }
    catch (const RTE::Exception& error)
    {
        const QString message = error.message();
        if (message.contains(QLatin1String("Out of memory")))
            setError(QStringLiteral("Out of memory while reading scalar field information."));
        else
            setError(message);
    }
}

void LoadBufferLibFile::checkSizesAgainstFile() const
{
    // The frame data of the header's sizes must come from the bytes between the header and
    // the first section, as the buffer-file import requires: the single data block, or
    // the plane-wise components of vector files (floats, the active choice as 32-bit
    // integers, the enabled flags as bytes). A table of per-frame sizes makes the header's
    // sizes the largest ones: at least one element of each frame and plane is required.
    const IM7Container::Header& head = header();
    const IM7Container::BufferFormatInfo& format = IM7Container::bufferFormatOf(head.bufferFormat);
    const std::uint64_t extra = std::uint64_t(m_extraScalarPlanes);
    std::uint64_t planesPerFrame = std::uint64_t(m_planesPerElement) + extra;
    std::uint64_t bytesPerPoint = planesPerFrame * m_elementSize;
    if (offsets().planeTable != 0 && m_vectorFile)
    {
        const std::uint64_t vectorPlanes = std::uint64_t(format.choices()) * format.componentsPerChoice();
        planesPerFrame = vectorPlanes + (format.fourChoices ? 2 : 1) + extra;
        bytesPerPoint = (vectorPlanes + (format.fourChoices ? 1 : 0) + extra) * sizeof(float) + sizeof(std::uint8_t);
    }
    if (offsets().frameSizeTable == 0)
        m_layout->checkFrameData(*m_reader, head, planesPerFrame, bytesPerPoint);
    else
    {
        IM7Container::Header described = head;
        described.sizeX = described.sizeY = described.sizeZ = 1;
        m_layout->checkFrameData(*m_reader, described, planesPerFrame, planesPerFrame);
    }
}

std::unique_ptr<DataObjects::Variant> LoadBufferLibFile::load(const std::map<std::string, QString>& attributes)
{
    // 1. and 2. A refused file, files stored plane-wise.
    if (!isValid())
        return nullptr;
    // A whole file ends its last section where the offset table begins, as the buffer
    // reader checks: a file cut short whose last bytes read as a table is damaged.
    if (offsets().planeTable != 0)
    {
        std::unique_ptr<DataObjects::Variant> object;
        if (m_vectorFile)
            object = loadFromVectorFileWithPlaneTables(attributes);
        else if (m_dataType == BufferApi::DT_RGB)
        {
            // RGB images stored plane-wise become an RGB image buffer, as from the data block.
            object = PrivateBufferIM7::ReadRGBImageBufferWithPlaneTable(fileReader(), layout(), header(),
                                                                        m_structureInformation.frameSizes);
            applyAttributesAndScales(*object, attributes);
        }
        else
            object = loadFromImageFileWithPlaneTables(attributes);
        layout().checkSectionsEnd(fileReader());
        return object;
    }

    // 3. Legacy files are read by the buffer-file import.
    if (m_legacyFile)
    {
        const QString path = RTE::FileSystem::LinuxDriveMapping(m_fileName);
        if (m_vectorFile)
            return std::make_unique<DataObjects::VectorBuffer>(DataObjects::ImportVectorBuffer(path));
        return DataObjects::ImportImageBuffer(path);
    }

    // 4. to 6. The data block, frame by frame into the object.
    std::unique_ptr<DataObjects::Variant> object = loadFromDataBlock();

    // 7. The attribute block behind the data, once.
    if (offsets().attributes == 0)
        readAttributes();

    // 8. to 10. Names of the extra planes, attributes and scales.
    nameExtraScalarPlanes(*object);
    applyAttributesAndScales(*object, attributes);

    // 11. to 13. Masks, typed scalars, the "isValid" typed scalar.
    readMasksAndTypedScalars(*object);
    if (m_vectorFile && header().validFlagsAsTypedScalar != 0 && !m_fourChoices)
        if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(object.get()))
            PrivateBufferIM7::ApplyIsValidPlane(*vectors);
    layout().checkSectionsEnd(fileReader());

    // 14. Profiles stored as one image.
    if (m_legacyProfile)
    {
        if (const auto* words = dynamic_cast<const DataObjects::ImageBuffer<unsigned short>*>(object.get()))
            object = PrivateBufferIM7::ConvertToLegacyProfile<unsigned short>(*words);
        else if (const auto* floats = dynamic_cast<const DataObjects::ImageBuffer<float>*>(object.get()))
            object = PrivateBufferIM7::ConvertToLegacyProfile<float>(*floats);
    }
    return object;
}

std::unique_ptr<DataObjects::Variant> LoadBufferLibFile::loadFromDataBlock()
{
    IM7Container::FileReader& reader = fileReader();
    const IM7Container::Header& head = header();
    reader.seek(IM7Container::Header::Size);

    const std::uint64_t planes = std::uint64_t(m_planesPerElement) + std::uint64_t(m_extraScalarPlanes);
    const std::uint64_t length =
        IM7Container::saturatingProduct({head.sizeX, head.sizeY, head.sizeZ, head.frameCount, m_elementSize, planes});
    if (length == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));

    // The block must come from the bytes between the header and the first section.
    const char* before = reader.enter("frame data");
    m_layout->checkFrameData(reader, head, planes, planes * m_elementSize);
    IM7Container::checkUnpackedLength(reader, length, m_packType,
                                      m_packType == 0 ? IM7Container::IncompleteData : IM7Container::SizesExceedFile);
    if (IM7Container::packTypeOf(m_packType) == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't decompress this format yet."));

    PrivateBufferIM7::FileFrameBlock block(reader, length, m_packType, static_cast<int>(head.sizeX));
    std::unique_ptr<DataObjects::Variant> object;
    if (m_vectorFile)
    {
        const unsigned int gridX = m_structureInformation.gridX, gridY = m_structureInformation.gridY,
                           gridZ = m_structureInformation.gridZ;
        object = PrivateBufferIM7::CreateAndFillVectorBuffer(block, head.sizeX, head.sizeY, head.sizeZ, head.frameCount,
                                                             gridX, gridY, gridZ, m_elementSize, m_planesPerElement,
                                                             m_extraScalarPlanes, m_threeComponents, m_fourChoices,
                                                             m_peakRatio, head.validFlagsAsTypedScalar != 0);
    }
    else
        object = PrivateBufferIM7::CreateAndFillImageBuffer(block, head.sizeX, head.sizeY, head.sizeZ, head.frameCount,
                                                            m_dataType, m_byteToWord, m_elementSize, m_planesPerElement,
                                                            m_extraScalarPlanes);
    block.finish();
    reader.enter(before);
    return object;
}

void LoadBufferLibFile::nameExtraScalarPlanes(DataObjects::Variant& object) const
{
    auto* images = dynamic_cast<DataObjects::ImageBufferVariant*>(&object);
    auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object);
    auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object);

    // Every scalar-field collection of the object: one per plane, one per frame for RGB.
    std::vector<DataObjects::ScalarFields*> collections;
    if (images != nullptr)
        forEachImage(*images, [&](unsigned int, DataObjects::ImageVariant& image) {
            collections.push_back(&image.GetScalarFields());
        });
    else if (rgb != nullptr)
        for (unsigned int f = 0; f < rgb->getFrameCount(); ++f)
            collections.push_back(&rgb->getFrame(f).GetScalarFields());
    else if (vectors != nullptr)
        for (unsigned int f = 0; f < vectors->getFrameCount(); ++f)
        {
            DataObjects::VectorVolume& volume = vectors->getFrame(f);
            for (unsigned int z = 0; z < volume.GetDepth(); ++z)
                collections.push_back(&volume.getPlane(z).GetScalarFields());
        }
    if (collections.empty())
        return;

    // The extra planes are the fields "0", "1", ...; other fields made with the data
    // (the peak ratio) keep their names.
    const DataObjects::Attributes& global = m_attributes.globalAttributes;
    for (int i = 0; i < m_extraScalarPlanes; ++i)
    {
        const std::string key = "ComponentName" + std::to_string(i);
        const DataObjects::AttributeValue value = global.attributeValue(key);
        const QString name = images != nullptr ? Hn::toQString(value.toStdString()) : value.toString();
        if (name.isEmpty())
            continue;
        BufferApi::SCScale scale;
        const std::string scaleText = global.attributeValue("ComponentScale" + std::to_string(i)).toStdString();
        scale.Read(scaleText.c_str());
        const QString index = QString::number(i);
        for (DataObjects::ScalarFields* fields : collections)
        {
            fields->Rename(index, name);
            fields->Get(name)->SetScaleI(scale);
        }
    }
}

void LoadBufferLibFile::applyAttributesAndScales(DataObjects::Variant& object,
                                                 const std::map<std::string, QString>& extra) const
{
    DataObjects::AttributesContainer global;
    global.addAttributes(m_attributes.globalAttributes, true);
    for (const auto& [key, value] : extra)
        global.setAV(key, DataObjects::AttributeValue(value));

    // Every frame takes the file's attributes and scales of its index; RGB images have no Z scale.
    const unsigned int frames = header().frameCount;
    const auto fillFrames = [&](auto& buffer) {
        buffer.SetGlobalAttributes(global);
        for (unsigned int f = 0; f < frames; ++f)
        {
            auto& frame = buffer.getFrame(f);
            frame.SetAttributes(m_attributes.frameAttributes.at(f));
            frame.SetScaleX(m_attributes.frameScalesX.at(f));
            frame.SetScaleY(m_attributes.frameScalesY.at(f));
            if constexpr (!std::is_same_v<std::decay_t<decltype(buffer)>, DataObjects::RGBImageBuffer>)
                frame.SetScaleZ(m_attributes.frameScalesZ.at(f));
            frame.SetScaleI(m_attributes.frameScalesI.at(f));
        }
    };
    if (auto* images = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        fillFrames(*images);
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        fillFrames(*rgb);
    else if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object))
        fillFrames(*vectors);
}

void LoadBufferLibFile::readMasksAndTypedScalars(DataObjects::Variant& object)
{
    IM7Container::FileReader& reader = fileReader();
    const IM7Container::Header& head = header();
    const IM7Container::OffsetTable& table = offsets();
    const unsigned int frames = head.frameCount, depth = head.sizeZ;

    // The mask and the scalar fields of every plane of every frame (of every frame of an
    // RGB image buffer, for each z of the header's depth). Masks that the file does not
    // store are not asked for: an image makes its all-valid mask when it is first used.
    const bool storedMasks = table.mask != 0 || table.packedMask != 0;
    PrivateBufferIM7::MaskDestinations masks(frames, std::vector<bool*>(depth, nullptr));
    PrivateBufferIM7::TypedScalarDestinations fields(frames, std::vector<DataObjects::ScalarFields*>(depth, nullptr));
    auto* images = dynamic_cast<DataObjects::ImageBufferVariant*>(&object);
    if (images != nullptr)
        for (unsigned int f = 0; f < images->getFrameCount() && f < frames; ++f)
        {
            DataObjects::ImageVolumeVariant& volume = images->getFrame(f);
            for (unsigned int z = 0; z < volume.GetDepth() && z < depth; ++z)
            {
                masks[f][z] = storedMasks ? volume.getPlane(z).GetMask().GetRawPointer() : nullptr;
                fields[f][z] = &volume.getPlane(z).GetScalarFields();
            }
        }
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        for (unsigned int f = 0; f < rgb->getFrameCount() && f < frames; ++f)
            for (unsigned int z = 0; z < depth; ++z)
            {
                masks[f][z] = storedMasks ? rgb->getFrame(f).GetMask().GetRawPointer() : nullptr;
                fields[f][z] = &rgb->getFrame(f).GetScalarFields();
            }
    else if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object))
        for (unsigned int f = 0; f < vectors->getFrameCount() && f < frames; ++f)
        {
            DataObjects::VectorVolume& volume = vectors->getFrame(f);
            for (unsigned int z = 0; z < volume.GetDepth() && z < depth; ++z)
            {
                masks[f][z] = storedMasks ? volume.getPlane(z).GetMask().GetRawPointer() : nullptr;
                fields[f][z] = &volume.getPlane(z).GetScalarFields();
            }
        }

    // 11. The stored masks win over "DisplayReplaceByZero", which image buffers without
    // stored masks turn into masks.
    if (!storedMasks)
    {
        if (!m_vectorFile && images != nullptr)
            PrivateBufferIM7::Mask_CreateFromZeroAttribute(*images);
    }
    else
    {
        PrivateBufferIM7::ReadMask(masks, reader, head.sizeX, head.sizeY, depth, frames,
                                   static_cast<std::int64_t>(table.mask), static_cast<std::int64_t>(table.packedMask));
        if (images != nullptr)
        {
            const std::string zero = "DisplayReplaceByZero";
            images->GetGlobalAttributes().remove(zero);
            for (unsigned int f = 0; f < images->getFrameCount(); ++f)
                images->getFrame(f).GetAttributes().remove(zero);
        }
    }

    // 12. Typed scalars and their per-frame scales and units.
    if (table.typedScalars != 0 || table.packedTypedScalars != 0)
        PrivateBufferIM7::ReadTypedScalarBlocks(reader, table, m_typedScalarPackFlag,
                                                IM7Container::bufferFormatOf(head.bufferFormat), storedMasks,
                                                static_cast<unsigned int>(m_extraScalarPlanes), fields);
}

template <typename T>
std::unique_ptr<T> loadDataObjectFromFile(const QString& path)
{
    LoadBufferLibFile reader(path, false, true);
    std::unique_ptr<DataObjects::Variant> object = reader.load({});
    if (auto* typed = dynamic_cast<T*>(object.get()))
    {
        object.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

template std::unique_ptr<DataObjects::ImageBufferVariant> loadDataObjectFromFile<DataObjects::ImageBufferVariant>(
    const QString&);
template std::unique_ptr<DataObjects::RGBImageBuffer> loadDataObjectFromFile<DataObjects::RGBImageBuffer>(
    const QString&);
template std::unique_ptr<DataObjects::VectorBuffer> loadDataObjectFromFile<DataObjects::VectorBuffer>(const QString&);
} // namespace SetApi
