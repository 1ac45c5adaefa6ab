#include "Core/Sets/GenericSet.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetStagedCreate.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/TimeFormatter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace SetApi
{
GenericSet::GenericSet()
{
    m_parameters.Add("SetIdentifier", QString());
}

GenericSet::~GenericSet() = default;

void GenericSet::CreateSet(const QString& path, const QString& title, const QString& typeIdentifier)
{
    const QString prepared = CheckedCreateTarget(path, typeIdentifier, OverASet::ReplacesAnyKind);
    // A create of its own (a host calls it on a set object): the door of a create, as the
    // factory's (nested there, it passes on the outer door's lock).
    const auto door = EnterSetCreate(SetEntryPoint::CreateGeneric, prepared);
    m_parameters.SetValue("SetType", 0);
    m_parameters.SetValue("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    m_parameters.SetValue("SetIdentifier", typeIdentifier);
    m_parameters.SetValue("SetTitle", title);

    // The folder comes first and the ".set" file last, so that a failure never leaves a
    // ".set" file that opens as a set without its folder. The data files of an existing
    // folder go once the ".set" file is written: a create that fails leaves them.
    SetCreateGuard made(prepared);
    const QString setFile = prepared + QStringLiteral(".set");
    // A new set, and a set that replaces one there, is made in its staging folder and moved
    // in whole: a kill leaves the old set or the new one, never a mix of the two.
    if (const QString real = StagedReplaceFolder(prepared); !real.isEmpty())
    {
        try
        {
            CreateSetStaged(real, setFile, [&](const QString& staged) {
                MakeSetFolder(prepared, staged, prepared);
                errno = 0;
                if (!C_SetUtilities::WriteSettings(staged + QStringLiteral(".set"), m_parameters, std::string()))
                {
                    const int code = errno != 0 ? errno : EIO;
                    RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(setFile),
                              setFile, code);
                }
            });
        }
        catch (const SetReplaceError& error)
        {
            // The staging folder or its journal could not be written: the set file was not.
            RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(setFile),
                      error.fileName().isEmpty() ? setFile : error.fileName(),
                      error.systemError() != 0 ? error.systemError() : EIO);
        }
        made.keep();
        m_path = prepared;
        m_open = true;
        return;
    }
    const bool existed = RTE::FileSystem::Exists(prepared);
    // What the old set owns is read from its parameter file before the new one replaces it.
    const QStringList toClear = existed ? C_SetUtilities::SetFilesToClear(prepared, typeIdentifier) : QStringList();
    if (!existed)
        MakeSetFolder(prepared, prepared);
    errno = 0;
    if (!C_SetUtilities::WriteSettings(setFile, m_parameters, std::string()))
    {
        // The failed write leaves the system's reason in errno.
        SetFile::throwParameterFileNotWritten(setFile, errno);
    }
    if (existed)
        C_SetUtilities::RemoveSetFiles(prepared, toClear);
    made.keep();
    m_path = prepared;
    m_open = true;
}

void GenericSet::OpenSet(const QString& path)
{
    m_path = path;
    m_open = C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), m_parameters);
}

QString GenericSet::GetTypeIdentifier() const
{
    QString identifier;
    m_parameters.GetValue("SetIdentifier", identifier);
    return identifier;
}

QString GenericSet::GetPath() const
{
    return m_path;
}

QString GenericSet::GetTitle() const
{
    QString title;
    m_parameters.GetValue("SetTitle", title);
    if (title.isEmpty())
        return QFileInfo(m_path).fileName();
    return title;
}

bool GenericSet::IsOpen() const
{
    return m_open;
}

void GenericSet::Close() {}

std::unique_ptr<GenericSet> CreateGenericSet(const QString& path, const QString& title, const QString& typeIdentifier)
{
    const auto door = EnterSetCreate(SetEntryPoint::CreateGeneric, C_SetUtilities::AbsoluteSetPath(path));
    auto set = std::make_unique<GenericSet>();
    set->CreateSet(path, title, typeIdentifier);
    return set;
}

std::unique_ptr<GenericSet> OpenGenericSet(const QString& path)
{
    auto set = std::make_unique<GenericSet>();
    set->OpenSet(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
    return set;
}

// Registrations with the set factory while the library loads; they come after the
// identifier constants of this file.
#define SETAPI_GENERIC_SET_REGISTRAR(Suffix, identifier)                                                               \
    class SetRegister##Suffix                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        SetRegister##Suffix()                                                                                          \
        {                                                                                                              \
            C_SetFactory::Instance().registerIdentifier(                                                               \
                identifier,                                                                                            \
                [](const QString& path, const QString& title) -> std::unique_ptr<I_Set> {                              \
                    return CreateGenericSet(path, title, identifier);                                                  \
                },                                                                                                     \
                [](const QString& path) -> std::unique_ptr<I_Set> { return OpenGenericSet(path); }, {});               \
        }                                                                                                              \
    };                                                                                                                 \
    const SetRegister##Suffix setRegister##Suffix;

SETAPI_GENERIC_SET_REGISTRAR(SET_TYPE_ID_OTF, SET_TYPE_ID_OTF)
SETAPI_GENERIC_SET_REGISTRAR(SET_TYPE_ID_VOLUME_SELF_CALIBRATION_RESULT, SET_TYPE_ID_VOLUME_SELF_CALIBRATION_RESULT)
SETAPI_GENERIC_SET_REGISTRAR(SET_TYPE_ID_RAMAN_PROCVIEW, SET_TYPE_ID_RAMAN_PROCVIEW)
SETAPI_GENERIC_SET_REGISTRAR(SET_TYPE_ID_RAMAN_DBVIEW, SET_TYPE_ID_RAMAN_DBVIEW)
SETAPI_GENERIC_SET_REGISTRAR(SET_TYPE_ID_OBJECT3D_FOLDER, SET_TYPE_ID_OBJECT3D_FOLDER)

#undef SETAPI_GENERIC_SET_REGISTRAR
} // namespace SetApi
