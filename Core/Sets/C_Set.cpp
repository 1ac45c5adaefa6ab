#include "Core/Sets/C_Set.h"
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

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace SetApi
{
I_FileBasedSet::~I_FileBasedSet() = default;

C_Set::C_Set(const QString& path) : m_path(C_SetUtilities::PrepareSetName(path))
{
    // Tied to the set opened, before its parameters are read: where another set takes its
    // place afterwards, the object's reads and writes refuse (StaleSetError) instead of
    // reading or writing that set.
    m_tie.tie(m_path);
    // A missing or unreadable ".set" file leaves the defaults.
    C_SetUtilities::ReadSetGroupVariables(GetFullName(), m_parameters);
    m_open = true;
}

C_Set::C_Set(const QString& path, const QString& title, E_SetType type) : C_Set(path, title, type, CreateParameters())
{
}

C_Set::C_Set(const QString& path, const QString& title, E_SetType type, const CreateParameters& parameters)
    : m_path(CheckedCreateTarget(path, SET_IDENTIFIER_DEFAULT, OverASet::ReplacesAnyKind))
{
    // A create that fails removes the folders and the ".set" file it made.
    SetCreateGuard made(m_path);
    // One write for the three values.
    m_writePending = true;
    SetType(type);
    SetTitle(title);
    SetTime(C_SetUtilities::GetCurrentSetTime().toLatin1().toStdString());
    for (const auto& [name, value] : parameters)
        if (!m_parameters.SetValue(name, value))
            RTE_THROW(RTE::FileIOError,
                      QStringLiteral("Could not set '%1' of the set '%2'").arg(QString::fromStdString(name), m_path));
    // A new set is made in its staging folder and moved in whole, over the set there too: a
    // kill leaves no folder without its parameter file at the name, and never the new
    // parameter file beside the old set's buffer files.
    if (const QString real = StagedReplaceFolder(m_path); !real.isEmpty())
    {
        const QString notWritten = QStringLiteral("Could not write the set file '%1'").arg(GetFullName());
        try
        {
            CreateSetStaged(real, GetFullName(), [&](const QString& staged) {
                MakeSetFolder(m_path, staged, m_path);
                errno = 0;
                if (!C_SetUtilities::WriteSettings(staged + QStringLiteral(".set"), m_parameters, std::string()))
                {
                    const int code = errno != 0 ? errno : EIO;
                    RTE_THROW(RTE::SystemFileIOError, notWritten, GetFullName(), code);
                }
            });
        }
        catch (const SetReplaceError& error)
        {
            // The staging folder or its journal could not be written: the set file was not.
            RTE_THROW(RTE::SystemFileIOError, notWritten, error.fileName().isEmpty() ? GetFullName() : error.fileName(),
                      error.systemError() != 0 ? error.systemError() : EIO);
        }
        m_writePending = false;
        m_open = true;
        made.keep();
        m_tie.tie(m_path);
        return;
    }
    const bool existed = RTE::FileSystem::Exists(m_path);
    // What the old set owns is read from its parameter file before the new one replaces it.
    const QStringList toClear =
        existed ? C_SetUtilities::SetFilesToClear(m_path, SET_IDENTIFIER_DEFAULT) : QStringList();
    MakeSetFolder(m_path, m_path);
    if (!WriteSetFile())
    {
        // The failed write leaves the system's reason in errno.
        SetFile::throwParameterFileNotWritten(GetFullName(), errno);
    }
    // The data files of the folder go once the new ".set" file is written: a create that
    // fails leaves what was there as it was.
    if (existed)
        C_SetUtilities::RemoveSetFiles(m_path, toClear);
    made.keep();
    m_tie.tie(m_path);
}

C_Set::~C_Set()
{
    try
    {
        Close();
    }
    catch (...)
    {
        // A destructor throws nothing; the parameters are lost with the object.
    }
}

std::unique_ptr<C_Set> C_Set::Open(const QString& path)
{
    return std::make_unique<C_Set>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

std::unique_ptr<C_Set> C_Set::Create(const QString& path, const QString& title, E_SetType type)
{
    const auto door = EnterSetCreate(SetEntryPoint::CreateNative, C_SetUtilities::AbsoluteSetPath(path));
    return std::make_unique<C_Set>(path, title, type);
}

QString C_Set::GetTypeIdentifier() const
{
    const QString id = readTypeIdentifier();
    const std::uint32_t type = GetSetType();
    const auto has = [type](std::uint32_t bit) { return (type & bit) != 0; };
    // Bit tests come before identifier tests where they are listed first: a plot set named
    // "SET_TYPE_ID_XY_PLOT" stays a plot set, a folder set marked as trash can a folder.
    if (has(SET_TYPE_RECORDING_FLAG))
        return SET_TYPE_ID_RECORDING;
    if (has(SET_TYPE_VECTOR))
        return SET_TYPE_ID_VECTOR;
    if (has(SET_TYPE_PLOT))
        return SET_TYPE_ID_PLOT;
    if (id == SET_TYPE_ID_XY_PLOT)
        return SET_TYPE_ID_XY_PLOT;
    if (has(SET_TYPE_FOLDER))
        return SET_TYPE_ID_FOLDER;
    if (id == SET_TYPE_ID_TRASHCAN)
        return SET_TYPE_ID_TRASHCAN;
    if (has(SET_TYPE_PROPERTIES))
        return SET_TYPE_ID_PROPERTIES;
    if (has(SET_TYPE_CALIBRATION))
        return SET_TYPE_ID_CALIBRATION;
    if (id == SET_TYPE_ID_PARTICLE_FIELD)
        return SET_TYPE_ID_PARTICLE_FIELD;
    if (has(SET_TYPE_VAPOREQ))
        return SET_TYPE_ID_VAPOREQ;
    return SET_TYPE_ID_IMAGE;
}

QString C_Set::GetPath() const
{
    return m_path;
}

QString C_Set::GetTitle() const
{
    if (m_title.isEmpty())
    {
        m_parameters.GetValue("SetTitle", m_title);
        if (m_title.isEmpty())
            m_title = QFileInfo(m_path).fileName();
    }
    return m_title;
}

bool C_Set::IsOpen() const
{
    return m_open;
}

void C_Set::SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end)
{
    setParameterAndWrite("SetStart", static_cast<int>(start + 1));
    setParameterAndWrite("SetInc", static_cast<int>(increment));
    setParameterAndWrite("SetEnd", static_cast<int>(end + 1));
}

void C_Set::SetSourceName(const QString& sourceSetPath)
{
    setParameterAndWrite("SetSourceSet", sourceSetPath);
}

QString C_Set::GetSourceSet() const
{
    return C_SetUtilities::GetSourceSet(m_path, m_parameters);
}

unsigned int C_Set::GetSourceIndex(unsigned int index) const
{
    return static_cast<unsigned int>(C_SetUtilities::GetSourceSetIndex(static_cast<int>(index), m_parameters));
}

I_Set::E_SetType C_Set::GetSetType() const
{
    int type = 0;
    m_parameters.GetValue("SetType", type);
    return static_cast<E_SetType>(static_cast<std::uint32_t>(type));
}

bool C_Set::WriteSetFile()
{
    if (!m_writePending)
        return true;
    // Never into another set at this name (StaleSetError), under the set's lock, and with
    // the temporary file of a created set's write where the settle after a kill finds it.
    // A failed write keeps the change pending, so that the next write (at the latest
    // Close) tries again.
    if (!m_tie.writeParameterFile([this](const QString& temporaryFolder) {
            return C_SetUtilities::WriteSettings(GetFullName(), m_parameters, std::string(), temporaryFolder);
        }))
        return false;
    m_open = true;
    m_writePending = false;
    return true;
}

bool C_Set::SetPackTypeWord(BufferApi::BufferPackType_t packType)
{
    m_packTypeWord = packType;
    return true;
}

bool C_Set::SetPackTypeFloat(BufferApi::BufferPackType_t packType)
{
    m_packTypeFloat = packType;
    return true;
}

bool C_Set::EnablePlaneWiseIM7StorageForWord()
{
    m_planeWiseWord = true;
    return true;
}

bool C_Set::EnablePlaneWiseIM7StorageForFloat()
{
    m_planeWiseFloat = true;
    return true;
}

bool C_Set::supportsRemoveItem() const
{
    return true;
}

void C_Set::Close()
{
    // A set whose buffers were all removed stays on disk as a folder set.
    if (m_emptied && isEmpty())
        SetType(SET_TYPE_FOLDER);
    WriteSetFile();
}

bool C_Set::GetParameter(const std::string& name, QString& value) const
{
    return m_parameters.GetValue(name, value);
}

bool C_Set::SetParameter(const std::string& name, const QString& value)
{
    return setParameterAndWrite(name, value);
}

bool C_Set::GetParameter(const std::string& name, int& value) const
{
    return m_parameters.GetValue(name, value);
}

bool C_Set::SetParameter(const std::string& name, int value)
{
    return setParameterAndWrite(name, value);
}

bool C_Set::HasParameter(const std::string& name) const
{
    return m_parameters.Has(name);
}

void C_Set::AddStringParameter(const std::string& name)
{
    if (m_parameters.Has(name))
        return;
    m_parameters.Add(name, QString());
    m_writePending = true;
    WriteSetFile();
}

void C_Set::AddIntParameter(const std::string& name)
{
    if (m_parameters.Has(name))
        return;
    m_parameters.Add(name, 0);
    m_writePending = true;
    WriteSetFile();
}

QString C_Set::GetFullName() const
{
    return m_path + QStringLiteral(".set");
}

QString C_Set::readTypeIdentifier() const
{
    QString identifier;
    m_parameters.GetValue("SetIdentifier", identifier);
    return identifier;
}

void C_Set::SetType(E_SetType type)
{
    setParameterAndWrite("SetType", static_cast<int>(type));
}

void C_Set::SetTitle(const QString& title)
{
    setParameterAndWrite("SetTitle", title);
    m_title = title;
}

void C_Set::SetTime(const std::string& time)
{
    setParameterAndWrite("SetTime", Common::TimeFormatter::toISOFormat(QString::fromLatin1(time)));
}

void C_Set::SetGroups(const std::string& groups)
{
    setParameterAndWrite("SetGroups", QString::fromLatin1(groups));
}

void C_Set::SetComment(const std::string& comment)
{
    setParameterAndWrite("SetComments", QString::fromLatin1(comment));
}

void C_Set::AddParameter(const std::string& name, const QString& value)
{
    m_parameters.Add(name, value);
    m_writePending = true;
    WriteSetFile();
}

bool C_Set::setParameterAndWrite(const std::string& name, const QString& value)
{
    if (!m_parameters.SetValue(name, value))
        return false;
    writeUnlessPending();
    return true;
}

bool C_Set::setParameterAndWrite(const std::string& name, int value)
{
    if (!m_parameters.SetValue(name, value))
        return false;
    writeUnlessPending();
    return true;
}

void C_Set::writeUnlessPending()
{
    // A pending write collects the changes (creation writes its values once).
    if (m_writePending)
        return;
    m_writePending = true;
    WriteSetFile();
}

std::unique_ptr<C_Set> CreateRecordingSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_RECORDING);
}

std::unique_ptr<C_Set> CreateImageSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_IMAGE);
}

std::unique_ptr<C_Set> CreateVectorSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_VECTOR);
}

std::unique_ptr<C_Set> CreatePlotSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_PLOT);
}

std::unique_ptr<C_Set> CreateFolderSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_FOLDER);
}

std::unique_ptr<C_Set> CreateTrashCanSet(const QString& path, const QString& title)
{
    std::unique_ptr<C_Set> set = C_Set::Create(path, title, I_Set::SET_TYPE_TRASHCAN);
    set->AddParameter("SetIdentifier", SET_TYPE_ID_TRASHCAN);
    return set;
}

std::unique_ptr<C_Set> CreateCalibrationSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_CALIBRATION);
}

std::unique_ptr<C_Set> CreatePropertiesSet(const QString& path, const QString& title)
{
    return C_Set::Create(path, title, I_Set::SET_TYPE_PROPERTIES);
}

// Registrations with the set factory while the library loads, in this order; they come
// after the identifier constants of this file. A registration that fails (a duplicate
// identifier) is not caught: loading the library then fails.
#define SETAPI_NATIVE_SET_REGISTRAR(Suffix, identifier, create, open, createWithType)                                  \
    class SetRegister##Suffix                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        SetRegister##Suffix()                                                                                          \
        {                                                                                                              \
            C_SetFactory::Instance().registerIdentifier(identifier, create, open, createWithType);                     \
        }                                                                                                              \
    };                                                                                                                 \
    const SetRegister##Suffix setRegister##Suffix;

// clang-format off
SETAPI_NATIVE_SET_REGISTRAR(SET_IDENTIFIER_DEFAULT,      SET_IDENTIFIER_DEFAULT,      {},                   C_Set::Open,    C_Set::Create)
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_RECORDING,       SET_TYPE_ID_RECORDING,       CreateRecordingSet,   C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_IMAGE,           SET_TYPE_ID_IMAGE,           CreateImageSet,       C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_RGB,             SET_TYPE_ID_RGB,             CreateImageSet,       C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_VECTOR,          SET_TYPE_ID_VECTOR,          CreateVectorSet,      C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_PLOT,            SET_TYPE_ID_PLOT,            CreatePlotSet,        C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_FOLDER,          SET_TYPE_ID_FOLDER,          CreateFolderSet,      C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_TRASHCAN,        SET_TYPE_ID_TRASHCAN,        CreateTrashCanSet,    C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_CALIBRATION,     SET_TYPE_ID_CALIBRATION,     CreateCalibrationSet, C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_PROPERTIES,      SET_TYPE_ID_PROPERTIES,      CreatePropertiesSet,  C_Set::Open,    {})
SETAPI_NATIVE_SET_REGISTRAR(SET_TYPE_ID_STRAIN_PLOT,     SET_TYPE_ID_STRAIN_PLOT,     CreateStrainPlotSet,  OpenStrainPlot, CreateStrainPlotWithSetType)
// clang-format on

#undef SETAPI_NATIVE_SET_REGISTRAR
} // namespace SetApi
