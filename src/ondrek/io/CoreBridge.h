#pragma once

// C++ helpers behind the declarations of wexbase.pxd: text conversion at the UTF-8
// boundary, the core exception hand-over, casts along the virtual interface hierarchy,
// attribute map entries, image frames for arrays that fill them, and the buffer-file entry
// points with their parameter maps.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ondrek
{
//! Where users report the problems that the modules cannot explain.
inline constexpr const char* supportAddress = "wexbase-support@example.com";

inline QString textFromUtf8(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string utf8FromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

//! The full text of a core exception: what() with the file, the section and the offset
//! that the exception carries besides its message, as UTF-8. A damaged file gives
//! "<file>: <section> at offset <n>: <message>", a file error whose message does not
//! name its file "<file>: <message>"; every other kind its what(), taken from the
//! message itself where what() is just the message, so that no character is lost to
//! what()'s Latin-1.
inline std::string coreErrorText(const RTE::Exception& error)
{
    if (const auto* damaged = dynamic_cast<const IM7Container::DamagedFile*>(&error))
        return utf8FromText(damaged->description());
    const QString message = error.message();
    QString file;
    if (const auto* fileError = dynamic_cast<const RTE::FileError*>(&error))
        file = fileError->fileName();
    else if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        file = verified->fileName();
    else if (const auto* written = dynamic_cast<const RTE::SystemFileIOError*>(&error))
        file = written->fileName();
    if (dynamic_cast<const RTE::FileError*>(&error) || !file.isEmpty())
    {
        if (file.isEmpty() || message.contains(file))
            return utf8FromText(message);
        return utf8FromText(file + QStringLiteral(": ") + message);
    }
    const char* what = error.what();
    if (message.toLatin1() == QByteArray(what))
        return utf8FromText(message);
    return utf8FromText(QString::fromLatin1(what));
}

//! Whether the exception carries the name of a file besides its message.
inline bool namesFile(const RTE::Exception& error)
{
    if (const auto* damaged = dynamic_cast<const IM7Container::DamagedFile*>(&error))
        return !damaged->fileName().isEmpty();
    if (const auto* fileError = dynamic_cast<const RTE::FileError*>(&error))
        return !fileError->fileName().isEmpty();
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return !verified->fileName().isEmpty();
    if (const auto* written = dynamic_cast<const RTE::SystemFileIOError*>(&error))
        return !written->fileName().isEmpty();
    return false;
}

//! What a core exception says about its cause, for the Python class it becomes.
enum CoreErrorKind
{
    OtherError = 0,  //!< RuntimeError
    BadFile = 1,     //!< a file whose content the library cannot read: damaged, foreign, too new
    FileReading = 2, //!< a file that could not be opened or read: the system tells why
    FileWriting = 3, //!< a file that could not be written or removed: the system tells why
};

inline int coreErrorKind(const RTE::Exception& error)
{
    if (dynamic_cast<const IM7Container::DamagedFile*>(&error) || dynamic_cast<const RTE::ParseError*>(&error) ||
        dynamic_cast<const RTE::VersionConflict*>(&error))
        return BadFile;
    // A file of a set whose content is damaged (a refusal of the system carries its number).
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return verified->systemError() == 0 && !verified->fileName().isEmpty() ? BadFile : FileReading;
    if (dynamic_cast<const RTE::FileWriteError*>(&error) || dynamic_cast<const RTE::FileDeleteError*>(&error) ||
        dynamic_cast<const RTE::SystemFileIOError*>(&error))
        return FileWriting;
    if (dynamic_cast<const RTE::FileError*>(&error))
        return FileReading;
    return OtherError;
}

inline std::string coreErrorFile(const RTE::Exception& error)
{
    if (const auto* damaged = dynamic_cast<const IM7Container::DamagedFile*>(&error))
        return utf8FromText(damaged->fileName());
    if (const auto* fileError = dynamic_cast<const RTE::FileError*>(&error))
        return utf8FromText(fileError->fileName());
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return utf8FromText(verified->fileName());
    if (const auto* written = dynamic_cast<const RTE::SystemFileIOError*>(&error))
        return utf8FromText(written->fileName());
    return {};
}

//! Called while an exception is being handled: true, with the exception's full text as
//! UTF-8 (what() is Latin-1 and would not decode as UTF-8), its kind and the file it
//! names (empty when none), when it is an RTE::Exception.
inline bool coreErrorMessage(std::string& utf8, int& kind, std::string& file)
{
    try
    {
        throw;
    }
    catch (const RTE::Exception& error)
    {
        utf8 = coreErrorText(error);
        kind = coreErrorKind(error);
        file = coreErrorFile(error);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

//! Called while an exception is being handled: the system's error number that it carries
//! (a file that could not be opened, read or written), or 0.
inline int coreSystemError()
{
    try
    {
        throw;
    }
    catch (const std::exception& error)
    {
        return RTE::SystemErrorOf(error);
    }
    catch (...)
    {
        return 0;
    }
}

//! Calls `work`; a core exception whose full text does not name the file gets the path
//! in front of its message ("<path>: <message>") and goes on as the same exception.
template <typename Work>
decltype(auto) namingFile(const QString& path, Work&& work)
{
    try
    {
        return work();
    }
    catch (RTE::FileError& error)
    {
        // A file error whose thrower did not know the file (a writer of bytes) is about it.
        if (!path.isEmpty() && error.fileName().isEmpty())
            error.setFileName(path);
        throw;
    }
    catch (RTE::Exception& error)
    {
        if (!path.isEmpty() && !namesFile(error) && !textFromUtf8(coreErrorText(error)).contains(path))
            error.setMessage(path + QStringLiteral(": ") + error.message());
        throw;
    }
}

//! Throws the exception being handled again, so that the generic translation takes it.
[[noreturn]] inline void rethrowCurrent()
{
    throw;
}

inline const BufferApi::I_FrameVector* asVectorFrame(const BufferApi::I_Frame* frame)
{
    return dynamic_cast<const BufferApi::I_FrameVector*>(frame);
}

inline BufferApi::I_FrameVector* asVectorFrame(BufferApi::I_Frame* frame)
{
    return dynamic_cast<BufferApi::I_FrameVector*>(frame);
}

template <typename Interface>
const Interface* attributeAs(const BufferApi::I_AttributeBase* attribute)
{
    return dynamic_cast<const Interface*>(attribute);
}

template <typename Interface>
Interface* mutableAttributeAs(BufferApi::I_AttributeBase* attribute)
{
    return dynamic_cast<Interface*>(attribute);
}

//! A new attribute of the type from the attribute factory, owned by the caller; null when
//! the factory has no creator for the type.
inline BufferApi::I_AttributeBase* createAttribute(BufferApi::E_AttributeType type, const std::string& name)
{
    return BufferApi::C_AttributeFactory::GetInstance()->CreateAttribute(type, BufferApi::C_AttributeBaseParam(name));
}

using AttributeEntries = std::vector<std::pair<std::string, BufferApi::I_AttributeBase*>>;

//! The attribute map of a buffer or frame in its order (ascending name bytes).
template <typename Holder>
AttributeEntries attributeEntries(const Holder& holder)
{
    const auto& map = holder.GetAttributes();
    return AttributeEntries(map.begin(), map.end());
}

//! Attributes made for CopyAttributes: owned here until the target has stored its copies.
class NewAttributes
{
public:
    //! Takes the attribute over and lists it under the name (the last one of a name wins).
    void add(const std::string& name, BufferApi::I_AttributeBase* attribute)
    {
        m_owned.emplace_back(attribute);
        m_map[name] = attribute;
    }
    const std::map<std::string, BufferApi::I_AttributeBase*>& map() const { return m_map; }

private:
    std::vector<std::unique_ptr<BufferApi::I_AttributeBase>> m_owned;
    std::map<std::string, BufferApi::I_AttributeBase*> m_map;
};

//! An image frame whose pixel planes start without values, for callers that write every
//! pixel; zero-filled planes where such memory cannot be had.
inline BufferApi::I_FrameImage* uninitializedImageFrame(BufferApi::E_DataType type, unsigned int sizeX,
                                                        unsigned int sizeY, unsigned int sizeZ)
{
    std::vector<void*> planes;
    if (sizeX != 0 && sizeY != 0)
        planes = BufferApi::AllocateUninitializedPlanes(type, std::uint64_t(sizeX) * sizeY, sizeZ);
    BufferApi::I_FrameImage* frame = nullptr;
    if (!planes.empty())
        frame = BufferApi::CreateImageFrameWithPlaneMemory(type, sizeX, sizeY, planes);
    if (frame != nullptr)
        return frame;
    for (void* values : planes)
        BufferApi::FreePlaneValues(values, type);
    return BufferApi::CreateImageFrame(type, sizeX, sizeY, sizeZ);
}

//! Reads the file with the importer's defaults.
inline BufferApi::I_Buffer* importBuffer(const QString& path)
{
    return namingFile(path, [&] { return BufferApi::ImportBuffer(path, {}); });
}

//! Writes the buffer with the pack type as the only parameter.
inline void exportBuffer(const BufferApi::I_Buffer* buffer, const QString& path, int packType)
{
    namingFile(path, [&] { BufferApi::ExportBuffer(buffer, path, {{"PackType", packType}}); });
}
} // namespace Ondrek
