/*
 * Reads, writes and describes buffer files by handing an open file to the plug-in registered for
 * the path's extension. Import and export look up the plug-in first, so an unknown type throws
 * before a file is opened, then open the file, call the plug-in and close the file. Buffers stay
 * in a unique_ptr until they are returned, so an exception on the way deletes them. Name=value
 * parts of a path become attributes of buffers read from the library's own file types.
 */
#include "Buffer2File.IM7/BufferImportExport.h"

#include "Buffer2File.IM7/Container/Records.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/QFileAsFILE.h"

#include "Utils/StringConversion.h"

#include <array>
#include <memory>

namespace BufferApi
{
namespace
{
//! The file type of a path: its extension in upper case.
QString fileType(const QString& path)
{
    // Upper case matches the spelling under which the plug-ins register and which the comparisons
    // below expect.
    return RTE::FileSystem::ExtractExtension(path, false).toUpper();
}

//! A new plug-in object of the type, or null when none (or none of the right kind) is registered.
std::unique_ptr<I_Buffer2File> findPlugin(const QString& type)
{
    std::unique_ptr<RTE::I_Plugin> plugin =
        RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(Buffer2FilePluginName, Hn::toStdString(type));
    // The cast is tested before ownership moves: an object of another kind stays in plugin and is
    // deleted on return. Only after a successful cast is it released and wrapped again under its
    // new type.
    auto* fileType = dynamic_cast<I_Buffer2File*>(plugin.get());
    if (fileType == nullptr)
        return nullptr;
    plugin.release();
    return std::unique_ptr<I_Buffer2File>(fileType);
}

std::unique_ptr<I_Buffer2File> pluginForReading(const QString& type)
{
    auto plugin = findPlugin(type);
    if (!plugin)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read files of type '") + type + QStringLiteral("'"));
    return plugin;
}

// Differs from pluginForReading only in its message. It tests that the type is registered, not
// that the plug-in can write.
std::unique_ptr<I_Buffer2File> pluginForWriting(const QString& type)
{
    auto plugin = findPlugin(type);
    if (!plugin)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write files of type '") + type + QStringLiteral("'"));
    return plugin;
}

bool isOwnFileType(const QString& type)
{
    static const std::array<QLatin1String, 5> own = {QLatin1String("IMG"), QLatin1String("IMX"), QLatin1String("VEC"),
                                                     QLatin1String("IM7"), QLatin1String("VC7")};
    for (const QLatin1String& name : own)
        if (type == name)
            return true;
    return false;
}

//! Marks a read buffer with where it was loaded from: "LoadFile" and the path values
//! of the path replace the set and path-value attributes that the file carried.
void applyImportAttributes(I_Buffer* buffer, const QString& localPath)
{
    C_BufferAttributes attributes(buffer);
    attributes.Remove(Attr::loadSet);
    attributes.Remove(Attr::loadSetIndex);
    attributes.Remove(Attr::loadSetType);
    attributes.Remove(static_cast<const std::string&>(Attr::pathValuePrefix) + "*");
    attributes.SetString(Attr::loadFile, localPath);
    // Must follow the removal with the wildcard above, which would delete the new path values too.
    CreateAttributesFromPathValues(buffer, localPath, true);
}

//! The minimal reader version of an IM7/VC7 header; empty when it has none.
QVersionNumber headerVersion(FILE* file)
{
    // The plug-in has already read from this file, so the position has to go back to the header.
    RTE::FileSystem::SetPosition(file, 0);
    unsigned char bytes[IM7Container::Header::Size];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return {};
    const IM7Container::Header header = IM7Container::Header::decode(bytes);
    // A version of 0.0 counts as no version and gives the empty result, as does a file shorter
    // than the header.
    if (header.hasOffsetTable() && (header.versionMajor != 0 || header.versionMinor != 0))
        return QVersionNumber(header.versionMajor, header.versionMinor);
    return {};
}
} // namespace

I_Buffer* ImportBuffer(const QString& path, FileParameters parameters)
{
    const QString type = fileType(path);
    const auto plugin = pluginForReading(type);
    const QString localPath = RTE::FileSystem::LinuxDriveMapping(path);
    RTE::QFileAsFILE file(localPath);
    file.openForReading();
    // The map is the function's own copy, so the caller's parameters stay unchanged; a "FileName"
    // that the caller passed is replaced.
    parameters["FileName"] = localPath;
    std::unique_ptr<I_Buffer> buffer(plugin->Import(file.get(), parameters));
    // The plug-in may give no buffer; null then goes to the caller without attributes.
    if (buffer && isOwnFileType(type))
        applyImportAttributes(buffer.get(), localPath);
    file.close();
    return buffer.release();
}

void ExportBuffer(const I_Buffer* buffer, const QString& path, FileParameters parameters)
{
    const auto plugin = pluginForWriting(fileType(path));
    // Written beside the target and put in place by close(); an exception leaves an
    // existing file as it was.
    RTE::QFileAsFILE file(path);
    file.openForWriting();
    parameters["FileName"] = path;
    try
    {
        plugin->Export(buffer, file.get(), parameters);
    }
    catch (RTE::FileError& error)
    {
        // A writer of bytes does not know the file it writes: its error is about this one.
        if (error.fileName().isEmpty())
            error.setFileName(path);
        // Rethrows the same exception object, so the file name set above reaches the caller.
        throw;
    }
    // Looked up only after Export, because the plug-in gets the map by reference and can set
    // "ClosedFile" in it. An entry that does not hold a bool is ignored. The file object has to be
    // told before close() is called.
    if (const auto closed = parameters.find("ClosedFile"); closed != parameters.end())
        if (const bool* value = std::get_if<bool>(&closed->second); value != nullptr && *value)
            file.alreadyClosed();
    file.close();
}

I_Buffer* GetImportInformation(const QString& path, unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ,
                               unsigned int& frameCount, bool withAttributes, QVersionNumber& version)
{
    // Cleared before anything can throw, so that a failed call leaves no old sizes or version with
    // the caller.
    sizeX = sizeY = sizeZ = frameCount = 0;
    version = QVersionNumber();
    const QString type = fileType(path);
    const auto plugin = pluginForReading(type);
    const QString localPath = RTE::FileSystem::LinuxDriveMapping(path);
    // Tested before opening, so that a missing file gives this message instead of an error from
    // opening.
    if (!RTE::FileSystem::Exists(localPath))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("File does not exist: ") + localPath);
    RTE::QFileAsFILE file(localPath);
    file.openForReading();
    std::unique_ptr<I_Buffer> buffer(
        plugin->GetFileInformation(file.get(), localPath, sizeX, sizeY, sizeZ, frameCount, withAttributes));
    if (withAttributes && buffer && isOwnFileType(type))
        applyImportAttributes(buffer.get(), localPath);
    // Needs the open file, so it stands before close(). For other types the version stays empty.
    if (type == QLatin1String("IM7") || type == QLatin1String("VC7"))
        version = headerVersion(file.get());
    file.close();
    return buffer.release();
}

FileParameters GetImportParameters(const QString& path)
{
    // The temporary plug-in object lives until the end of this statement, long enough to return
    // its map by value.
    return pluginForReading(fileType(path))->GetImportParameters();
}

FileParameters GetExportParameters(const QString& path)
{
    return pluginForWriting(fileType(path))->GetExportParameters();
}

std::vector<std::pair<QString, QString>> GetListOfFiletypes()
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const std::vector<std::string> types = factory->GetListOfPluginTypes(Buffer2FilePluginName);
    const std::vector<std::string> descriptions = factory->GetListOfPluginDescriptions(Buffer2FilePluginName);
    std::vector<std::pair<QString, QString>> list;
    // The two lists are paired by index; the double bound keeps the loop inside the shorter one.
    for (std::size_t i = 0; i < types.size() && i < descriptions.size(); ++i)
        list.emplace_back(QString::fromLatin1(types[i].data(), qsizetype(types[i].size())),
                          QString::fromLatin1(descriptions[i].data(), qsizetype(descriptions[i].size())));
    return list;
}

bool IsFiletypeAvailable(const QString& type)
{
    // Both sides are compared in upper case, so "im7" finds "IM7". No plug-in object is created
    // for the test.
    const QString wanted = type.toUpper();
    for (const std::string& registered :
         RTE::C_PluginFactory::GetInstance()->GetListOfPluginTypes(Buffer2FilePluginName))
        if (QString::fromLatin1(registered.data(), qsizetype(registered.size())).toUpper() == wanted)
            return true;
    return false;
}

// Turns folder separators into underscores and then collects each name=value part. With
// cutExtension, "/data/Run=5_dt=2.5.im7" becomes "_data_Run=5_dt=2.5" and gives Run with "5" and
// dt with "2.5", each name behind the path-value prefix.
std::map<std::string, QString> CreateAttributesFromPathValues(QString path, bool cutExtension)
{
    path.replace(QLatin1Char('/'), QLatin1Char('_'));
    path.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (cutExtension)
    {
        // Only the last dot is cut, so a decimal point in the last value survives when an
        // extension follows it.
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            path.truncate(dot);
    }
    const std::string& prefix = Attr::pathValuePrefix;
    std::map<std::string, QString> values;
    qsizetype search = 0;
    while (search < path.size())
    {
        const qsizetype equals = path.indexOf(QLatin1Char('='), search);
        if (equals < 0)
            break;
        // Walks back to the start of the name, which a dot, an underscore, a colon or the start of
        // the path limits. The value ends only at an underscore, so it may contain dots and
        // further equals signs: "a=b=c" gives a with "b=c".
        qsizetype nameStart = equals;
        while (nameStart > 0)
        {
            const QChar c = path.at(nameStart - 1);
            if (c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char(':'))
                break;
            --nameStart;
        }
        qsizetype valueEnd = path.indexOf(QLatin1Char('_'), equals + 1);
        if (valueEnd < 0)
            valueEnd = path.size();
        // A name that occurs twice keeps its last value, so the file name wins over the folders
        // above it.
        values[prefix + Hn::toStdString(path.mid(nameStart, equals - nameStart))] =
            path.mid(equals + 1, valueEnd - equals - 1);
        // Continues behind the value, which ends after the equals sign, so each pass moves forward
        // and the loop ends.
        search = valueEnd;
    }
    return values;
}

unsigned int CreateAttributesFromPathValues(I_Buffer* buffer, QString path, bool cutExtension)
{
    // A name=value part needs more than one character, so shorter paths give nothing.
    if (buffer == nullptr || path.size() < 2)
        return 0;
    const std::map<std::string, QString> values = CreateAttributesFromPathValues(std::move(path), cutExtension);
    C_BufferAttributes attributes(buffer);
    for (const auto& [name, value] : values)
        attributes.SetString(name, value);
    // Counts different names, as repeated ones share one entry of the map.
    return static_cast<unsigned int>(values.size());
}
} // namespace BufferApi
