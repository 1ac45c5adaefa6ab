// The writer object of the set layer's IM7/VC7 writer: its file and error state, the
// dispatch by data-object type, the header with the pack-type resolution and the section
// table. The records are the container layer's; the per-type steps live beside this file.

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/QFileAsFILE.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"

#include <exception>

namespace SetApi
{
namespace
{
// Writes one data object to one file. The constructor or reopen() opens the stream, and store()
// picks the step for the object's type. The image and RGB steps call storeHeader() before any data
// and storeOffsetTable() last, because the table holds the positions gathered in m_sections on the
// way. A step reports failure by returning false after setError(), which keeps the reason in
// m_error and discards the file. store() then closes the file or discards it, and adds the type
// name to the reason.
const QString StoreFailurePrefix = QStringLiteral("Can't store data object of type ");
} // namespace

StoreBufferLibFile::StoreBufferLibFile(const QString& path) : m_path(path)
{
    reopen();
}

StoreBufferLibFile::~StoreBufferLibFile()
{
    // A store that did not end leaves the file that was there before.
    if (m_file)
        m_file->discard();
}

void StoreBufferLibFile::reopen()
{
    // A file that is still open keeps its stream; only the error state is cleared then.
    if (!isValid())
    {
        // Written beside the target and put in place only by a successful store.
        m_file = std::make_unique<RTE::QFileAsFILE>(m_path);
        try
        {
            m_file->openForWriting();
        }
        catch (const RTE::Exception&)
        {
            // Dropping the object makes isValid() false, so the error text below is set and file()
            // returns null.
            m_file.reset();
        }
    }
    m_error = ErrorInfo();
    if (isValid())
        m_error.success = true;
    else
        m_error.message = QStringLiteral("Can't open file %1 for writing.").arg(m_path);
}

bool StoreBufferLibFile::isValid() const
{
    // Both checks are needed: the file object can exist without a stream.
    return m_file && m_file->get() != nullptr;
}

StoreBufferLibFile::ErrorInfo StoreBufferLibFile::error() const
{
    return m_error;
}

void StoreBufferLibFile::setError(const QString& message, bool retryable)
{
    m_error.success = false;
    m_error.message = message;
    m_error.retryable = retryable;
    m_error.systemError = 0;
    if (m_file)
    {
        // A write the file did not take names its cause by the stream's first failure.
        m_error.systemError = m_file->systemError();
        m_file->discard();
    }
}

void StoreBufferLibFile::setError(const ErrorInfo& error)
{
    m_error = error;
    if (m_file)
    {
        // A number the failing step has already reported is kept; only 0 is filled in from the
        // stream.
        if (m_error.systemError == 0)
            m_error.systemError = m_file->systemError();
        m_file->discard();
    }
}

bool StoreBufferLibFile::recorded(const ErrorInfo& outcome)
{
    if (!outcome.success)
        setError(outcome);
    return outcome.success;
}

void StoreBufferLibFile::setPackType(BufferApi::BufferPackType_t packType)
{
    m_packType = packType;
}

BufferApi::BufferPackType_t StoreBufferLibFile::getPackType() const
{
    return m_packType;
}

void StoreBufferLibFile::setPlaneWiseStorage(bool planeWise)
{
    // storeImageBufferVariant() also turns this on by itself when the frames differ in size, and
    // it then stays on for later stores.
    m_planeWise = planeWise;
}

bool StoreBufferLibFile::getPlaneWiseStorage() const
{
    return m_planeWise;
}

void StoreBufferLibFile::disableMaskStorage()
{
    // This also changes the numbering of the typed scalars, since the image steps pass the flag to
    // firstTypedScalarComponent().
    m_storeMasks = false;
}

std::FILE* StoreBufferLibFile::file() const
{
    return m_file ? m_file->get() : nullptr;
}

BufferApi::BufferPackType_t StoreBufferLibFile::wholeBufferPackType() const
{
    // Meaningful only after storeHeader() has resolved the pack type. If IMX_PARALLEL was
    // requested and resolved to IMX, a single block is packed with IMX_PARALLEL while the header
    // and the plane blocks use IMX.
    return m_packType == BufferApi::BUFFER_PACK_IMX_PARALLEL && m_effectivePackType == BufferApi::BUFFER_PACK_IMX
               ? BufferApi::BUFFER_PACK_IMX_PARALLEL
               : m_effectivePackType;
}

bool StoreBufferLibFile::store(const DataObjects::Variant& object)
{
    // The identifier selects the step, and the cast must agree with it: a mismatch throws
    // std::bad_cast, which the handler below passes on after discarding the file.
    const QString identifier = object.getTypeIdentifier();
    bool stored = false;
    try
    {
        if (identifier == QLatin1String("ImageBufferVariant"))
            stored = storeImageBufferVariant(dynamic_cast<const DataObjects::ImageBufferVariant&>(object));
        else if (identifier == QLatin1String("RGBImageBuffer"))
            stored = storeRGBImageBuffer(dynamic_cast<const DataObjects::RGBImageBuffer&>(object));
        else if (identifier == QLatin1String("VectorBuffer"))
            stored = storeVectorBuffer(dynamic_cast<const DataObjects::VectorBuffer&>(object));
    }
    catch (...)
    {
        // What passes through leaves the file that was there before, and no partial one.
        if (m_file)
            m_file->discard();
        throw;
    }

    if (stored && m_file)
    {
        // The written file replaces the target only now; the data reach the disk here.
        try
        {
            // Closing belongs to the store, since buffered data may fail to reach the disk only
            // here. Success is therefore reported only after it.
            m_file->close();
        }
        catch (const RTE::Exception& error)
        {
            m_file->discard();
            m_error.message = QStringLiteral("Can't write complete IM7 file. Maybe no space left on device.");
            m_error.retryable = false;
            m_error.systemError = RTE::SystemErrorOf(error);
            stored = false;
        }
    }
    else if (m_file)
        m_file->discard();

    if (stored)
    {
        m_error = ErrorInfo();
        m_error.success = true;
        return true;
    }
    m_error.success = false;
    // The step's reason is kept behind the prefix, for example "Can't store data object of type
    // RGBImageBuffer: Can't store the header."
    m_error.message = StoreFailurePrefix + identifier + QStringLiteral(": ") + m_error.message;
    return false;
}

// ---- Header and section table ----

bool StoreBufferLibFile::storeHeader(BufferApi::E_DataType dataType, const Math::Size3T<unsigned int>& size,
                                     const std::vector<Math::Size3T<unsigned int>>& frameSizes,
                                     bool differentFrameSizes, unsigned int choices, bool threeComponents,
                                     unsigned int gridX, unsigned int gridY, unsigned int gridZ)
{
    // Cleared first, so that a refusal in an earlier store can't make headerFailed() keep the
    // wrong message.
    m_packTypeRefused = false;
    const IM7Container::BufferFormatInfo* format =
        IM7Container::imageFormatFor(static_cast<IM7Container::ElementType>(dataType));
    if (format == nullptr)
    {
        setError(QStringLiteral("Can't export this data type to IM7."), false);
        return false;
    }
    // The image step multiplies this by width and height: 2 bytes per element in a plane of 100 ×
    // 50 give 10000 bytes.
    m_bytesPerElement = format->elementBytes();
    BufferApi::BufferFormat_t formatCode = format->code;
    // Zero choices means pixel data and keeps the image format. With 1 or 4 the vector format
    // replaces the code, but the element size still comes from the data type. Any other number,
    // such as 2, is refused.
    if (choices == 1 || choices == 4)
        formatCode = IM7Container::vectorFormatFor(threeComponents, choices == 4, false).code;
    else if (choices != 0)
    {
        setError(QStringLiteral("Can't store a vector field with %1 choices.").arg(choices), false);
        return false;
    }
    // Positions of an earlier store must not reach this file's table, where 0 marks an absent
    // section.
    m_sections = SectionPositions();

    // The pack type and its codec are settled before the first byte: a refusal leaves
    // nothing written.
    try
    {
        m_effectivePackType = BufferApi::BufferIM7::ResolvePackType(m_packType, formatCode);
    }
    catch (const RTE::Exception&)
    {
        m_packTypeRefused = true;
        setError(QStringLiteral("Unknown compression type %1").arg(static_cast<int>(m_packType)), false);
        return false;
    }
    // The header's pack type and that of a single block can differ, so a codec is needed for both.
    // A type without an entry in the pack table is not checked.
    for (const int packType : {static_cast<int>(m_effectivePackType), static_cast<int>(wholeBufferPackType())})
    {
        const IM7Container::PackTypeInfo* info = IM7Container::packTypeOf(packType);
        if (info != nullptr && !RTE::CreateCompression(info->pluginType))
        {
            m_packTypeRefused = true;
            setError(QStringLiteral("Missing compression plugin ") + QString::fromLatin1(info->pluginType), false);
            return false;
        }
    }

    IM7Container::Header header;
    header.fileType = m_planeWise ? 1 : 0;
    header.packType = static_cast<std::int16_t>(m_effectivePackType);
    header.typedScalarPackType = static_cast<std::int16_t>(m_effectivePackType);
    header.bufferFormat = static_cast<std::int16_t>(formatCode);
    // With frames of different sizes this is the largest extent per axis: 100 × 50 and 80 × 60
    // give 100 × 60.
    header.sizeX = size.width;
    header.sizeY = size.height;
    header.sizeZ = size.depth;
    header.frameCount = static_cast<std::uint32_t>(frameSizes.size());
    header.vectorGrid = static_cast<std::int16_t>(gridX);
    header.headerFlags = IM7Container::FlagOffsetTable | IM7Container::FlagVersion;
    // One grid value is enough while all axes agree. A grid of 16, 16, 8 sets the flag and stores
    // 16 and 8 for y and z; 16, 16, 16 stores only the first field.
    if (formatCode > 0 && (gridX != gridY || gridX != gridZ))
    {
        header.headerFlags |= IM7Container::FlagGridYZ;
        header.vectorGridY = static_cast<std::int16_t>(gridY);
        header.vectorGridZ = static_cast<std::int16_t>(gridZ);
    }
    // Limited to the plain two- and three-component formats, and off in plane-wise files.
    m_validFlagsAsTypedScalar =
        (formatCode == BufferApi::BUFFER_FORMAT_VECTOR_2C || formatCode == BufferApi::BUFFER_FORMAT_VECTOR_3C) &&
        !m_planeWise;
    header.validFlagsAsTypedScalar = m_validFlagsAsTypedScalar ? 1 : 0;
    // Tested before the plane-wise case because the image step makes such buffers plane-wise too;
    // they need 12.0. If neither case applies, the header keeps its default version.
    if (differentFrameSizes)
    {
        header.versionMajor = 12;
        header.versionMinor = 0;
    }
    else if (m_planeWise || m_effectivePackType == BufferApi::BUFFER_PACK_LZ4)
    {
        header.versionMajor = IM7Container::VersionMajor;
        header.versionMinor = IM7Container::VersionMinor;
    }

    if (file() == nullptr)
    {
        setError(QStringLiteral("Can't write data"), false);
        return false;
    }
    try
    {
        // Each step sets its own writer on the same stream, so the pixel data follow directly
        // after the header.
        IM7Container::FileWriter writer(file());
        header.write(writer);
    }
    catch (const RTE::Exception&)
    {
        setError(QStringLiteral("Can't write data"), false);
        return false;
    }
    return true;
}

bool StoreBufferLibFile::headerFailed()
{
    // Other causes, such as an unsupported data type, are replaced by the general text. The second
    // setError() reads the system error again, so that number is not lost.
    if (!m_packTypeRefused)
        setError(QStringLiteral("Can't store the header."), false);
    return false;
}

bool StoreBufferLibFile::storeOffsetTable()
{
    // Call this after all other sections: a position recorded later would be missing from the
    // table. An image buffer with equal frames, for example, leaves frameSizeTable at 0.
    IM7Container::OffsetTable table;
    table.attributes = static_cast<std::uint64_t>(m_sections.attributes);
    table.planeTable = static_cast<std::uint64_t>(m_sections.planeTable);
    table.mask = static_cast<std::uint64_t>(m_sections.mask);
    table.typedScalars = static_cast<std::uint64_t>(m_sections.typedScalars);
    table.packedTypedScalars = static_cast<std::uint64_t>(m_sections.packedTypedScalars);
    table.packedMask = static_cast<std::uint64_t>(m_sections.packedMask);
    table.typedScalarFrameScales = static_cast<std::uint64_t>(m_sections.typedScalarFrameScales);
    table.maskPlaneTable = static_cast<std::uint64_t>(m_sections.maskPlaneTable);
    table.typedScalarPlanes = static_cast<std::uint64_t>(m_sections.typedScalarPlanes);
    table.typedScalarUnicodeScales = static_cast<std::uint64_t>(m_sections.typedScalarTexts);
    table.frameSizeTable = static_cast<std::uint64_t>(m_sections.frameSizeTable);
    // The same text as for a failed close in store(), so a full disk reads alike whether it shows
    // here or there.
    const QString failed = QStringLiteral("Can't write complete IM7 file. Maybe no space left on device.");
    if (file() == nullptr)
    {
        setError(failed, false);
        return false;
    }
    try
    {
        IM7Container::FileWriter writer(file());
        table.write(writer);
    }
    catch (const RTE::Exception&)
    {
        setError(failed, false);
        return false;
    }
    return true;
}
} // namespace SetApi
