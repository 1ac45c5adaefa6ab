#pragma once

// The entry points through which every caller reads and writes buffer files. The
// file-type plug-in is chosen by the upper-cased extension of the path.

#include "Buffer2File.IM7/Buffer2File.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QVersionNumber>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace BufferApi
{
class I_Buffer;

//! Reads the file (path mapped through the drive and share mapping) into a new buffer
//! owned by the caller. Files of the own types get "LoadFile" and the path values of
//! their path as attributes. RTE::Exception "Can't read files of type '<TYPE>'".
WEXBASE_EXPORT I_Buffer* ImportBuffer(const QString& path, FileParameters parameters);

//! Writes the buffer to the file. The file is written beside its place and replaces
//! an existing file only when everything was written. RTE::Exception
//! "Can't write files of type '<TYPE>'".
WEXBASE_EXPORT void ExportBuffer(const I_Buffer* buffer, const QString& path, FileParameters parameters);

//! The sizes of frame 0, the frame count, the minimal reader version of an IM7/VC7
//! header (empty when there is none) and the buffer of the file's description.
WEXBASE_EXPORT I_Buffer* GetImportInformation(const QString& path, unsigned int& sizeX, unsigned int& sizeY,
                                              unsigned int& sizeZ, unsigned int& frameCount, bool withAttributes,
                                              QVersionNumber& version);

//! The parameters, with defaults, that the plug-in of the path's type lists.
WEXBASE_EXPORT FileParameters GetImportParameters(const QString& path);
WEXBASE_EXPORT FileParameters GetExportParameters(const QString& path);

//! (type, description) of every registered file type, in registration order.
WEXBASE_EXPORT std::vector<std::pair<QString, QString>> GetListOfFiletypes();

//! Whether a file type ("im7", not a path) is registered, compared in upper case.
WEXBASE_EXPORT bool IsFiletypeAvailable(const QString& type);

//! The name=value parts of a path as attributes "ExpPathValue_" + name.
WEXBASE_EXPORT std::map<std::string, QString> CreateAttributesFromPathValues(QString path, bool cutExtension);

//! Sets the path values as text attributes of the buffer and returns their number;
//! nothing (0) for a null buffer or a path shorter than 2 characters.
WEXBASE_EXPORT unsigned int CreateAttributesFromPathValues(I_Buffer* buffer, QString path, bool cutExtension);
} // namespace BufferApi
