// Loading and storing of the native set's buffer files, as buffers (ImportBuffer,
// ExportBuffer) and as data objects (the set layer's reader and writer).
//
// A store never loses a file: both writers write beside the target and put the new file
// in place only once it is complete, so a store that fails on every attempt leaves the
// old file, the map and the caches of buffer 0 as they were. The map records a stored
// file before the listeners hear of it, so a listener can read what was just stored.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/SetDoor.h"

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/MaskCheck.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/OperatingSystem/FileSystem_linux.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

#include <cerrno>

namespace SetApi
{
namespace
{
//! Type "SetType" of a plot set: its files are read with the legacy-profile treatment.
constexpr int PlotSetType = 0x400;

//! Buffers are counted from 0 and their files from 1: the text names both, so that the
//! number it gives and the file it names do not read as two different buffers.
QString gapMessage(unsigned int index, const QString& fileName, const QString& setPath)
{
    return QStringLiteral("Gap (=missing buffer) in the numbering of the set data files: buffer ") +
           QString::number(index) + QStringLiteral(" (file ") + fileName + QStringLiteral(") doesn't exist in ") +
           setPath;
}

QString noBufferMessage(const QString& setPath)
{
    return QStringLiteral("No buffer found in set ") + setPath;
}

//! The text of a failure to read the buffer file at filePath: the buffer and the file
//! named, so that a user finds the file that does not load (a damaged file, or a file of
//! the user's that the set takes for a buffer by its name).
QString unreadableMessage(unsigned int index, const QString& filePath, const QString& reason)
{
    QString text = QStringLiteral("Buffer %1 can't be read from the file '%2'").arg(index).arg(filePath);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

//! An entry of the set's folder that the buffer-file rule gives the number but that the
//! listing passed over as no regular file (a pipe, a device, a folder, a link whose target
//! is away); empty when there is none. Looked for only when a buffer is not listed.
QString unlistedBufferEntry(const QString& setPath, unsigned int index)
{
    const QDir folder(setPath);
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    {
        const std::optional<int> number = NativeBufferFileNumber(name);
        if (number && static_cast<long long>(*number) == static_cast<long long>(index) + 1 &&
            !QFileInfo(folder.filePath(name)).isFile())
            return folder.filePath(name);
    }
    return {};
}

//! A reader that refused its file: RTE::VersionConflict when the file names its
//! version, else an RTE::Exception that names the file.
[[noreturn]] void throwRefusedFile(const LoadBufferLibFile& reader, unsigned int index, const QString& filePath)
{
    const QVersionNumber& version = reader.bufferStructureInformation().softwareVersion;
    if (version.segmentCount() >= 1)
        RTE_THROW(RTE::VersionConflict, version.majorVersion(),
                  version.segmentCount() >= 2 ? version.minorVersion() : 0);
    RTE_THROW(RTE::Exception, unreadableMessage(index, filePath, reader.error()));
}

//! Names the file in a failure of reading it, when the failure does not name it already;
//! the exception keeps its type.
void nameFileIn(RTE::Exception& error, unsigned int index, const QString& filePath)
{
    if (!error.message().contains(filePath))
        error.setMessage(unreadableMessage(index, filePath, error.message()));
}

//! Data objects stored with the settings of integer data: image buffers of unsigned char,
//! unsigned short, unsigned int or int pixels, and every RGB image buffer.
bool takesIntegerSettings(const DataObjects::Variant& object)
{
    if (dynamic_cast<const DataObjects::RGBImageBuffer*>(&object) != nullptr)
        return true;
    const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object);
    if (images == nullptr || images->getFrameCount() == 0 || images->getFrame(0).GetDepth() == 0)
        return false;
    switch (images->getFrame(0).GetDataType())
    {
    case BufferApi::DT_BYTE:
    case BufferApi::DT_WORD:
    case BufferApi::DT_UINT32:
    case BufferApi::DT_INT32:
        return true;
    default:
        return false;
    }
}

//! The z-planes of the first frame of an image buffer; 1 for everything else.
unsigned int storedDepth(const DataObjects::Variant& object)
{
    const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object);
    if (images == nullptr || images->getFrameCount() == 0)
        return 1;
    return images->getFrame(0).GetDepth();
}

//! Whether the object is one whose masks the writer may leave out because every element
//! is valid.
bool masksAllValid(const DataObjects::Variant& object)
{
    if (const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        return DataObjects::AllValuesValid(*images);
    if (const auto* vectors = dynamic_cast<const DataObjects::VectorBuffer*>(&object))
        return DataObjects::AllValuesValid(*vectors);
    if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        return DataObjects::AllValuesValid(*rgb);
    return false;
}
} // namespace

// ---- Helpers ----

QString C_Set::existingBufferPath(unsigned int index) const
{
    unsigned int found = index;
    QString path;
    if (!GetNext(found, path) || found != index)
    {
        // An entry of the buffer's name is there but is no file to read: it is named as what
        // it is (never opened, never called missing unless it is a link to nothing).
        const QString unlisted = unlistedBufferEntry(GetPath(), index);
        if (!unlisted.isEmpty())
            throwSetFileFailed(unreadableMessage(index, unlisted, QString()), unlisted);
        // The missing file is named as the set would name it, with the extension of the
        // set's other buffer files.
        unsigned int first = 0;
        QString other;
        const QString extension = GetNext(first, other) ? QFileInfo(other).suffix() : QString();
        const QString fileName = GetStorageName(false, index, QString(), extension);
        RTE_THROW(RTE::SystemFileOpenError, gapMessage(index, fileName, GetPath()),
                  GetPath() + QLatin1Char('/') + fileName, ENOENT);
    }
    return path;
}

QString C_Set::nameForStore(bool isVector, unsigned int index, const QString& title, const QString& extension) const
{
    std::lock_guard lock(m_mutex);
    const auto existing = m_fileNames.find(index);
    if (existing != m_fileNames.end())
        return existing->second;
    return GetStorageName(isVector, index, title, extension);
}

QString C_Set::storagePath(const QString& fileName) const
{
    const QString path = RTE::FileSystem::FixPath(GetPath() + QLatin1Char('/') + fileName);
    const int maxLength = RTE::FileSystem::getMaxPathLength();
    if (path.length() > maxLength - 1)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Can't store buffer: Total path and file name length must not exceed ") +
                      QString::number(maxLength) + QStringLiteral(" characters: ") + path);
    return path;
}

void C_Set::recordStoredFile(unsigned int index, const QString& fileName)
{
    AddFilenameToMap(index, fileName);
    if (index == 0)
        resetFirstBufferCaches();
    notifyStoreBuffer(index);
    notifyDataOrSizeChanged();
}

void C_Set::resetFirstBufferCaches() const
{
    std::lock_guard lock(m_mutex);
    m_firstStructure = DataObjects::BufferStructureInformation();
    m_firstAttributes = DataObjects::GlobalAndFrameAttributes();
}

// ---- Buffers ----

std::unique_ptr<BufferApi::I_Buffer> C_Set::LoadBuffer(unsigned int index) const
{
    return m_tie.read([&] { return loadBufferUnchecked(index); });
}

std::unique_ptr<BufferApi::I_Buffer> C_Set::loadBufferUnchecked(unsigned int index) const
{
    const QString path = RTE::FileSystem::FixPath(existingBufferPath(index));
    BufferApi::FileParameters parameters;
    if (GetSetType() == PlotSetType)
        parameters["SetLegacyProfile"] = true;
    try
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::ImportBuffer(path, parameters));
        if (!buffer)
            RTE_THROW(RTE::Exception, unreadableMessage(index, path, QString()));
        AssignCurrentSetAttributes(*buffer, GetPath(), index, GetTypeIdentifier());
        return buffer;
    }
    catch (RTE::Exception& error)
    {
        nameFileIn(error, index, path);
        logCaughtException(error);
        throw;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        throw;
    }
}

unsigned int C_Set::appendIndex()
{
    // Other objects of the set (in this process or another) may have appended since this
    // one listed the folder: the next index is taken from the folder as it is now.
    UpdateFilenameMap(UpdateAlways);
    return isEmpty() ? 0 : GetIndexMax() + 1;
}

void C_Set::StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index)
{
    storeBuffer(buffer, index, QString(), QString());
}

void C_Set::AppendBuffer(const BufferApi::I_Buffer* buffer)
{
    storeBuffer(buffer, std::nullopt, QString(), QString());
}

void C_Set::StoreBufferWithParametersThrows(const BufferApi::I_Buffer* buffer, unsigned int index, const QString& title,
                                            const QString& extension)
{
    storeBuffer(buffer, index, title, extension);
}

void C_Set::storeBuffer(const BufferApi::I_Buffer* buffer, std::optional<unsigned int> at, const QString& title,
                        const QString& extension)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source buffer is empty."));
    if (buffer->GetFrameCount() == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Source buffer has no frames."));
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();

    UpdateFilenameMap(UpdateIfStale);
    const unsigned int index = at ? *at : appendIndex();
    const QString name = nameForStore(buffer->IsVectorFrame(0), index, title, extension);
    const QString path = storagePath(name);

    const BufferApi::I_Frame* first = buffer->GetFrame(0);
    const bool integer = first->GetDataType() == BufferApi::DT_WORD;
    const BufferApi::BufferPackType_t packType = integer ? m_packTypeWord : m_packTypeFloat;
    const bool planeWise = integer ? m_planeWiseWord : m_planeWiseFloat;
    BufferApi::FileParameters parameters{{"PackType", static_cast<int>(packType)}, {"PlaneTable", planeWise}};

    const auto write = [&] {
        try
        {
            BufferApi::ExportBuffer(buffer, path, parameters);
        }
        catch (RTE::FileError& error)
        {
            // A writer that does not know its file leaves the name to this call.
            if (error.fileName().isEmpty())
                error.setFileName(path);
            logCaughtException(error);
            throw;
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            throw;
        }
    };
    try
    {
        write();
    }
    catch (const RTE::DataSizeTooLargeForCompression&)
    {
        // A block the codec refuses for its size: once more with one block per plane when
        // the frames have several planes, else unpacked.
        if (first->GetSizeZ() >= 2 && !planeWise)
            parameters["PlaneTable"] = true;
        else if (packType != BufferApi::BUFFER_PACK_NONE)
            parameters["PackType"] = static_cast<int>(BufferApi::BUFFER_PACK_NONE);
        else
            throw;
        write();
    }

    recordStoredFile(index, name);
}

// ---- Data objects ----

void C_Set::store(const DataObjects::Variant& object, unsigned int index)
{
    store(object, index, QString());
}

void C_Set::store(const DataObjects::Variant& object, unsigned int index, const QString& title)
{
    storeObject(object, index, title);
}

void C_Set::storeObject(const DataObjects::Variant& object, std::optional<unsigned int> at, const QString& title)
{
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    UpdateFilenameMap(UpdateIfStale);
    const unsigned int index = at ? *at : appendIndex();
    const QString name =
        nameForStore(object.getTypeIdentifier() == QLatin1String("VectorBuffer"), index, title, QString());
    const QString path = storagePath(name);

    const bool integer = takesIntegerSettings(object);
    const BufferApi::BufferPackType_t packType = integer ? m_packTypeWord : m_packTypeFloat;
    const bool planeWise = integer ? m_planeWiseWord : m_planeWiseFloat;
    const unsigned int depth = storedDepth(object);

    StoreBufferLibFile::ErrorInfo outcome;
    try
    {
        // The writer puts the file in place only when a store succeeds.
        StoreBufferLibFile writer(path);
        writer.setPackType(packType);
        writer.setPlaneWiseStorage(planeWise);
        if (masksAllValid(object))
            writer.disableMaskStorage();

        writer.store(object);
        outcome = writer.error();
        if (!outcome.success && outcome.retryable)
        {
            // A block the codec refuses for its size: plane by plane first, then unpacked.
            if (!planeWise && depth >= 2)
            {
                writer.setPlaneWiseStorage(true);
                writer.reopen();
                writer.store(object);
                outcome = writer.error();
            }
            if (!outcome.success && outcome.retryable && writer.getPackType() != BufferApi::BUFFER_PACK_NONE)
            {
                writer.setPackType(BufferApi::BUFFER_PACK_NONE);
                writer.reopen();
                writer.store(object);
                outcome = writer.error();
            }
        }
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        throw;
    }
    if (!outcome.success && outcome.systemError != 0)
        // A write the disk refused: the file and the system's error number go with the text.
        RTE_THROW(RTE::FileVerificationFailed, outcome.message, path, outcome.systemError);
    if (!outcome.success)
        RTE_THROW(RTE::VerificationFailed, outcome.message);

    recordStoredFile(index, name);
}

void C_Set::append(const DataObjects::Variant& object)
{
    append(object, QString());
}

void C_Set::append(const DataObjects::Variant& object, const QString& title)
{
    storeObject(object, std::nullopt, title);
}

std::unique_ptr<DataObjects::Variant> C_Set::load(unsigned int index) const
{
    return m_tie.read([&] { return loadUnchecked(index); });
}

std::unique_ptr<DataObjects::Variant> C_Set::loadUnchecked(unsigned int index) const
{
    const QString path = existingBufferPath(index);
    LoadBufferLibFile reader(path, GetSetType() == PlotSetType, true);
    if (!reader.isValid())
        throwRefusedFile(reader, index, path);

    std::map<std::string, QString> attributes = BufferApi::CreateAttributesFromPathValues(path, true);
    DataObjects::AttributesContainer stamped;
    AssignCurrentSetAttributes(stamped, GetPath(), index, GetTypeIdentifier());
    for (const DataObjects::Attribute& attribute : stamped.toStdVector())
        attributes[attribute.name] = attribute.value.toString();
    try
    {
        return reader.load(attributes);
    }
    catch (RTE::Exception& error)
    {
        nameFileIn(error, index, path);
        logCaughtException(error);
        throw;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        throw;
    }
}

std::unique_ptr<DataObjects::ImageVariant> C_Set::loadPlane(unsigned int index, unsigned int frame,
                                                            unsigned int plane) const
{
    return m_tie.read([&] { return loadPlaneUnchecked(index, frame, plane); });
}

std::unique_ptr<DataObjects::ImageVariant> C_Set::loadPlaneUnchecked(unsigned int index, unsigned int frame,
                                                                     unsigned int plane) const
{
    const QString path = existingBufferPath(index);
    std::unique_ptr<DataObjects::ImageVariant> result;
    {
        LoadBufferLibFile reader(path, GetSetType() == PlotSetType, true);
        if (!reader.isValid())
            throwRefusedFile(reader, index, path);
        result = reader.loadPlane(frame, plane, false);
    }
    if (!result)
        return result;

    if (!supportsDifferentFrameSize())
    {
        const DataObjects::BufferStructureInformation structure = GetBufferStructureInformation(index);
        if (result->GetWidth() != structure.width || result->GetHeight() != structure.height)
            result = DataObjects::ResizeImage(*result, Math::Size2T<unsigned int>(structure.width, structure.height));
    }
    // A plane is stamped like every other read, so that it tells where it came from.
    AssignCurrentSetAttributes(result->GetAttributes(), GetPath(), index, GetTypeIdentifier());
    return result;
}

DataObjects::BufferStructureInformation C_Set::GetBufferStructureInformation(unsigned int index) const
{
    return m_tie.read([&] { return bufferStructureUnchecked(index); });
}

DataObjects::BufferStructureInformation C_Set::bufferStructureUnchecked(unsigned int index) const
{
    unsigned int found = index;
    QString path;
    if (!GetNext(found, path))
        RTE_THROW(RTE::Exception, noBufferMessage(GetPath()));
    if (found != index)
        RTE_THROW(RTE::Exception, QStringLiteral("Gap (=missing buffer) in the numbering of the set's buffer-files."));

    if (index == 0)
    {
        std::lock_guard lock(m_mutex);
        if (m_firstStructure.frameCount != 0)
            return m_firstStructure;
    }

    LoadBufferLibFile reader(path, GetSetType() == PlotSetType, true);
    if (!reader.isValid())
        RTE_THROW(RTE::Exception, QStringLiteral("Buffer ") + QString::number(index) +
                                      QStringLiteral(" not found in the set: ") + reader.error());
    DataObjects::BufferStructureInformation structure = reader.bufferStructureInformation();
    if (index == 0)
    {
        std::lock_guard lock(m_mutex);
        m_firstStructure = structure;
    }
    return structure;
}

DataObjects::GlobalAndFrameAttributes C_Set::GetAttributes(unsigned int index) const
{
    return m_tie.read([&] { return attributesUnchecked(index); });
}

DataObjects::GlobalAndFrameAttributes C_Set::attributesUnchecked(unsigned int index) const
{
    // A gap is no error here: the next buffer answers, stamped with its own index.
    unsigned int found = index;
    QString path;
    if (!GetNext(found, path))
        RTE_THROW(RTE::Exception, noBufferMessage(GetPath()));

    if (found == 0)
    {
        std::lock_guard lock(m_mutex);
        if (!m_firstAttributes.frameAttributes.empty())
            return m_firstAttributes;
    }

    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frameCount = 0;
    QVersionNumber version;
    const std::unique_ptr<BufferApi::I_Buffer> buffer(
        BufferApi::GetImportInformation(path, sizeX, sizeY, sizeZ, frameCount, true, version));
    if (!buffer)
        RTE_THROW(RTE::Exception, noBufferMessage(GetPath()));
    BufferApi::CreateAttributesFromPathValues(buffer.get(), GetPath(), false);
    DataObjects::GlobalAndFrameAttributes result = DataObjects::GetBufferAttributes(*buffer);
    AssignCurrentSetAttributes(result.globalAttributes, GetPath(), found, GetTypeIdentifier());
    if (found == 0)
    {
        std::lock_guard lock(m_mutex);
        m_firstAttributes = result;
    }
    return result;
}
} // namespace SetApi
