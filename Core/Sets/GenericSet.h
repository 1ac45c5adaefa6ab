#pragma once

// The set type of identifiers that need no class of their own: on disk a ".set" parameter
// file beside an empty folder of the same name; as a set it answers its identity (type
// identifier, path, title, open state) and holds no buffers. What a host keeps in the
// folder is the host's business. The factory creates and opens "OpticalTransferFunctionSet",
// "VolumeSelfCalibrationResultSet", "RamanProcView", "RamanDBView" and "Object3DFolder"
// sets as generic sets.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class WEXBASE_EXPORT GenericSet : public C_SetBase
{
public:
    //! Not open, no path; touches no file.
    GenericSet();
    ~GenericSet() override;

    GenericSet(const GenericSet&) = delete;
    GenericSet& operator=(const GenericSet&) = delete;

    //! Creates the set at the prepared path: the folder first (the data files of an
    //! existing one are removed, folders inside it stay), then the ".set" file with
    //! "SetIdentifier", "SetType" 0, "SetTime" (now, ISO 8601) and "SetTitle". A failure
    //! throws and removes what this call created; the set then stays closed.
    void CreateSet(const QString& path, const QString& title, const QString& typeIdentifier);
    //! Reads path + ".set"; the set is open when it could be read. Never throws for a
    //! missing file. The path is kept as given.
    void OpenSet(const QString& path);

    //! "SetIdentifier"; empty when it is missing.
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! "SetTitle", else the last component of the path.
    QString GetTitle() const override;
    bool IsOpen() const override;
    //! Does nothing: the set stays open.
    void Close() override;

private:
    QString m_path;
    bool m_open = false;
    C_DataSetParameter m_parameters;
};

//! A new generic set on which CreateSet has run.
WEXBASE_EXPORT std::unique_ptr<GenericSet> CreateGenericSet(const QString& path, const QString& title,
                                                            const QString& typeIdentifier);
//! A new generic set on which OpenSet has run with the name as the factory's Open takes it
//! (SetApi::EnterSetOpen: a name the reading calls refuse throws RTE::InvalidArgumentError
//! "No set can be read at ...", a set that cannot be read RTE::FileError); not open when
//! there is no ".set" file.
WEXBASE_EXPORT std::unique_ptr<GenericSet> OpenGenericSet(const QString& path);
} // namespace SetApi
