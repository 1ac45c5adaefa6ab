/*
 * Recordings are presented here as sets whose parameters live in memory and whose buffers,
 * attributes and traces come from one lazily created reader. Opening ties the object to the
 * recording and then loads its parameters; buffer and attribute reads later pass through that tie,
 * so a replaced recording is refused. Parameter setters change memory first and then try to write
 * the ".set" file, with a pending flag carrying a failed write over to a later attempt. The reader
 * pointer and the closed flag share one mutex, held only briefly, while repair and corruption
 * notes are kept in separate additional settings.
 */
#include "Core/Sets/StreamSet.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/TimeFormatter.h"

#include <QFileInfo>

namespace SetApi
{
bool IsStreamSet(const std::shared_ptr<I_Set>& set)
{
    return dynamic_cast<const Private::StreamSet*>(set.get()) != nullptr;
}

namespace Private
{
std::unique_ptr<I_Set> StreamSet::Open(const QString& path)
{
    // The name check happens before the constructor runs, so code that constructs the object
    // directly skips it.
    return std::make_unique<StreamSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

StreamSet::StreamSet(const QString& path) : m_path(C_SetUtilities::PrepareSetName(path))
{
    // Tied to the recording opened, before its parameters are read: where another set
    // takes its place, reads and writes through this object refuse (StaleSetError).
    m_tie.tie(m_path);
    // The parameter file lies beside the folder: for a set path ending in "Rec1" it is "Rec1.set".
    C_SetUtilities::ReadSetGroupVariables(m_path + QStringLiteral(".set"), m_parameters);
}

// A parameter change that is still pending gets its last chance to reach the file here. If that
// write throws, the change is lost silently, so callers that need to know the outcome call
// WriteSetFile or Close first.
StreamSet::~StreamSet()
{
    try
    {
        writeSetFile();
        std::lock_guard<std::mutex> lock(m_readerMutex);
        m_reader.reset();
        m_closed = true;
    }
    catch (...)
    {
        // Nothing leaves a destructor.
    }
}

QString StreamSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_RECORDING;
}

QString StreamSet::GetPath() const
{
    return m_path;
}

QString StreamSet::GetTitle() const
{
    QString title;
    // A stored but empty title counts as missing; a set at "D/Rec1" is then titled "Rec1".
    if (m_parameters.GetValue("SetTitle", title) && !title.isEmpty())
        return title;
    return QFileInfo(m_path).fileName();
}

// Reports only whether Close has run; a set whose reader has not been created yet is already open.
bool StreamSet::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return !m_closed;
}

void StreamSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("StoreBuffer"));
}

void StreamSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::Exception, QStringLiteral("AppendBuffer"));
}

// The mutex is not recursive, so this must not be called while m_readerMutex is held. The returned
// copy shares ownership, which lets a caller finish its read after Close has dropped the member.
std::shared_ptr<StreamSetReader> StreamSet::GetReader() const
{
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (!m_reader)
        m_reader = std::make_shared<StreamSetReader>(getStreamSetConfigurationName(m_path));
    return m_reader;
}

std::unique_ptr<BufferApi::I_Buffer> StreamSet::LoadBuffer(unsigned int index) const
{
    return m_tie.read([&] { return loadBufferUnchecked(index); });
}

// Call this only through the tie, as LoadBuffer does, because it does not itself check that the
// recording is still the one opened.
std::unique_ptr<BufferApi::I_Buffer> StreamSet::loadBufferUnchecked(unsigned int index) const
{
    std::unique_ptr<BufferApi::I_Buffer> buffer = GetReader()->LoadBuffer(index);
    BufferApi::CreateAttributesFromPathValues(buffer.get(), m_path, false);
    BufferApi::C_BufferAttributes attributes(buffer.get());
    // Set after the path attributes, so a date or time present by then is replaced by the
    // placeholder.
    attributes.SetString(Attr::date, QStringLiteral("---"));
    attributes.SetString(Attr::time, QStringLiteral("---"));
    AssignCurrentSetAttributes(*buffer, m_path, index, GetTypeIdentifier());
    return buffer;
}

DataObjects::BufferStructureInformation StreamSet::GetBufferStructureInformation(unsigned int index) const
{
    return m_tie.read([&] { return GetReader()->GetBufferStructureInformation(index); });
}

DataObjects::GlobalAndFrameAttributes StreamSet::GetAttributes(unsigned int index) const
{
    return m_tie.read([&] { return attributesUnchecked(index); });
}

DataObjects::GlobalAndFrameAttributes StreamSet::attributesUnchecked(unsigned int index) const
{
    DataObjects::GlobalAndFrameAttributes result = GetReader()->GetAttributes(index);
    // A value derived from the path wins over one of the same name delivered by the reader. The
    // attributes of the current set follow last, as in loadBufferUnchecked.
    for (const auto& [name, value] : BufferApi::CreateAttributesFromPathValues(m_path, false))
    {
        result.globalAttributes.remove(name);
        result.globalAttributes.setValue(name, value);
    }
    AssignCurrentSetAttributes(result.globalAttributes, m_path, index, GetTypeIdentifier());
    return result;
}

bool StreamSet::isEmpty() const
{
    return GetReader()->GetImageCount() == 0;
}

unsigned int StreamSet::getSize() const
{
    unsigned int count = 0, first = 0, last = 0;
    GetInfo(count, first, last);
    return count;
}

// Indices count from 0: five images give first 0 and last 4. An empty recording gives 0 and 0, the
// same range as a single image, so callers must look at count to tell them apart.
void StreamSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = GetReader()->GetImageCount();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

// Stores the mapping that GetSourceIndex evaluates. Each value goes through SetParameter on its
// own, so the ".set" file may be written up to three times and can briefly hold a mix of old and
// new values.
void StreamSet::SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end)
{
    SetParameter("SetStart", static_cast<int>(start));
    SetParameter("SetInc", static_cast<int>(increment));
    SetParameter("SetEnd", static_cast<int>(end));
}

void StreamSet::SetSourceName(const QString& sourceSetPath)
{
    SetParameter("SetSourceSet", sourceSetPath);
}

QString StreamSet::GetSourceSet() const
{
    return C_SetUtilities::GetSourceSet(m_path, m_parameters);
}

unsigned int StreamSet::GetSourceIndex(unsigned int index) const
{
    int start = 0;
    int increment = 0;
    if (!GetParameter("SetStart", start))
        start = 0;
    if (!GetParameter("SetInc", increment))
        increment = 0;
    // The mapping takes index from 1: with start 10 and increment 2, index 3 gives (3 - 1) * 2 +
    // 10 = 14. Without a stored increment every index maps to the start value.
    return (index - 1u) * static_cast<unsigned int>(increment) + static_cast<unsigned int>(start);
}

I_Set::E_SetType StreamSet::GetSetType() const
{
    int type = 0;
    // A recording without a stored type yields a value with no bit set, so it matches no wanted
    // type in a bit test.
    if (!GetParameter("SetType", type))
        return E_SetType(0);
    return E_SetType(static_cast<std::uint32_t>(type));
}

// Nothing is cached that could go stale here, since GetInfo asks the reader for the count on each
// call.
void StreamSet::updateSize() {}

// Shared by the setters, Close and the destructor. Unlike WriteSetFile it lets StaleSetError pass
// to the caller.
bool StreamSet::writeSetFile()
{
    if (!m_parametersChanged)
        return true;
    // Never into another set at this name (StaleSetError), and under the set's lock.
    if (!m_tie.writeParameterFile([this](const QString& temporaryFolder) {
            return C_SetUtilities::WriteSettings(m_path + QStringLiteral(".set"), m_parameters, std::string(),
                                                 temporaryFolder);
        }))
        return false;
    // Cleared only after a successful write, so a failed one stays pending and can be tried again.
    m_parametersChanged = false;
    return true;
}

bool StreamSet::WriteSetFile()
{
    // A call that answers by bool answers so for a set that another took the place of too:
    // false with ESTALE, the reason in the set layer's log.
    try
    {
        return writeSetFile();
    }
    catch (const StaleSetError& error)
    {
        SetLogger::instance().write(QStringLiteral("The set file of \"%1\" was not written: %2")
                                        .arg(GetPath(), error.message()));
        // Set after logging, because the logging itself may change errno.
        errno = ESTALE;
        return false;
    }
}

bool StreamSet::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    return false;
}

bool StreamSet::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    return false;
}

bool StreamSet::EnablePlaneWiseIM7StorageForWord()
{
    return false;
}

bool StreamSet::EnablePlaneWiseIM7StorageForFloat()
{
    return false;
}

// Callers should ask this before removing anything, since both removal methods throw on each call.
bool StreamSet::supportsRemoveItem() const
{
    return false;
}

void StreamSet::removeItem(unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("removeItem"));
}

void StreamSet::removeItemRange(unsigned int, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("removeItemRange"));
}

// Full traces in the recording are looked for first and the device data only after that, the same
// order in which loadTraces picks its source.
bool StreamSet::hasTraces() const
{
    if (GetReader()->HasFullTraces())
        return true;
    return hasDevDataTraces();
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> StreamSet::loadTraces() const
{
    // One reader is held for both the question and the load, so a Close in between cannot swap or
    // destroy it.
    const std::shared_ptr<StreamSetReader> reader = GetReader();
    if (reader->HasFullTraces())
        return reader->loadTraces();
    if (hasDevDataTraces())
        return loadTracesFromDevData(true);
    return {};
}

// The pending parameters are written before the reader is given up.
void StreamSet::Close()
{
    writeSetFile();
    // Declared outside the locked block so that, if this was the last owner, the reader is
    // destroyed after the mutex has been released.
    std::shared_ptr<StreamSetReader> released;
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        released = std::move(m_reader);
        m_reader.reset();
        m_closed = true;
    }
    // A reader still used by another thread lives until that thread lets it go.
}

bool StreamSet::HasExternalDataFiles() const
{
    return !GetExternalDataFiles().empty();
}

std::vector<QFileInfo> StreamSet::GetExternalDataFiles() const
{
    // The list is kept in a local so that both iterators below belong to the same container.
    const QList<QFileInfo> files = GetReader()->GetExternalDataFiles();
    return std::vector<QFileInfo>(files.begin(), files.end());
}

bool StreamSet::GetParameter(const std::string& name, QString& value) const
{
    return m_parameters.GetValue(name, value);
}

bool StreamSet::GetParameter(const std::string& name, int& value) const
{
    return m_parameters.GetValue(name, value);
}

bool StreamSet::HasParameter(const std::string& name) const
{
    return m_parameters.Has(name);
}

// Writes on the first change only. While an earlier write is still pending, further changes just
// collect in memory until WriteSetFile, Close or the destructor writes them together.
void StreamSet::parameterChanged()
{
    if (m_parametersChanged)
        return;
    m_parametersChanged = true;
    writeSetFile();
}

// The result tells whether the value was accepted in memory, not whether it reached the file: a
// failed write still returns true and leaves the change pending. A refused value triggers no
// write.
bool StreamSet::SetParameter(const std::string& name, const QString& value)
{
    if (!m_parameters.SetValue(name, value))
        return false;
    parameterChanged();
    return true;
}

bool StreamSet::SetParameter(const std::string& name, int value)
{
    if (!m_parameters.SetValue(name, value))
        return false;
    parameterChanged();
    return true;
}

// The new parameter starts as an empty text and is written like any other change.
void StreamSet::AddStringParameter(const std::string& name)
{
    m_parameters.Add(name, QString());
    parameterChanged();
}

void StreamSet::AddIntParameter(const std::string& name)
{
    m_parameters.Add(name, 0);
    parameterChanged();
}

void StreamSet::SetTitle(const QString& title)
{
    SetParameter("SetTitle", title);
}

void StreamSet::SetTime(const std::string& time)
{
    SetParameter("SetTime", Common::TimeFormatter::toISOFormat(QString::fromLatin1(time)));
}

void StreamSet::SetGroups(const std::string& groups)
{
    SetParameter("SetGroups", QString::fromLatin1(groups));
}

void StreamSet::SetComment(const std::string& comment)
{
    SetParameter("SetComments", QString::fromLatin1(comment));
}

bool StreamSet::HasVersionConflict() const
{
    return GetReader()->HasVersionConflict();
}

StreamSetReader::VersionConflictStates StreamSet::GetVersionConflictStates() const
{
    return GetReader()->GetVersionConflictStates();
}

// Although const, this may write: the stored note is brought in line with what the reader finds.
// When both agree, neither the lock nor the file is touched.
bool StreamSet::IsCorrupt() const
{
    const bool corrupt = GetReader()->IsCorrupt();
    AdditionalSettings::AdditionalSetInfo info = AdditionalSettings::readSetInfo(m_path);
    if (info.corrupt != corrupt)
    {
        // The note goes only into this recording, under its lock.
        const std::unique_ptr<SetDoor> door = m_tie.enter();
        info.corrupt = corrupt;
        AdditionalSettings::writeSetInfo(m_path, info);
    }
    return corrupt;
}

StreamSetReader::CorruptionStates StreamSet::GetCorruptionStates() const
{
    return GetReader()->GetCorruptionStates();
}

// After DontRepair this changes nothing in the recording, yet still counts as called. An exception
// on the way leaves the call unrecorded.
void StreamSet::Repair()
{
    if (m_repairAllowed)
    {
        // A repair writes only into this recording, under its lock.
        const std::unique_ptr<SetDoor> door = m_tie.enter();
        const std::shared_ptr<StreamSetReader> reader = GetReader();
        if (reader->Repair())
        {
            AdditionalSettings::AdditionalSetInfo info = AdditionalSettings::readSetInfo(m_path);
            info.repaired = true;
            // Asked again after the repair, since a recording can be repaired and still be corrupt
            // in part.
            info.corrupt = reader->IsCorrupt();
            AdditionalSettings::writeSetInfo(m_path, info);
        }
    }
    m_repairCalledBefore = true;
}

// Marks the question of repair as settled, so HasRepairBeenCalledBefore answers true although none
// ran. Nothing in this class allows repairs again for the object.
void StreamSet::DontRepair()
{
    m_repairCalledBefore = true;
    m_repairAllowed = false;
}

bool StreamSet::HasRepairBeenCalledBefore() const
{
    return m_repairCalledBefore;
}

// Avoids creating a reader just for this answer: an existing one is asked, otherwise the note left
// by Repair decides. The lock covers only the copying of the pointer.
bool StreamSet::HasBeenRepaired() const
{
    std::shared_ptr<StreamSetReader> reader;
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        reader = m_reader;
    }
    if (reader)
        return reader->HasBeenRepaired();
    return AdditionalSettings::readSetInfo(m_path).repaired;
}

QString StreamSet::GetDetailsOfRepair() const
{
    return GetReader()->GetDetailsOfRepair();
}

void StreamSet::checkFilesReadable() const
{
    GetReader()->checkFilesReadable();
}

// Unlike IsStreamSet, which answers false, this throws for an empty pointer or another set type,
// so the result is never null.
std::shared_ptr<StreamSet> CastToStreamSet(const std::shared_ptr<I_Set>& set)
{
    if (!set)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("CastToStreamSet failed for <empty set>"));
    std::shared_ptr<StreamSet> streamSet = std::dynamic_pointer_cast<StreamSet>(set);
    if (!streamSet)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("CastToStreamSet failed for %1").arg(set->GetPath()));
    return streamSet;
}

namespace
{
// The factory is given a create function, and this one refuses each request: recordings can be
// opened through it but not created.
std::unique_ptr<I_Set> CreateStreamSet(const QString&, const QString&, I_Set::E_SetType)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Not possible to create recording set."));
}
} // namespace

// Registration with the set factory while the library loads.
class SetRegisterSET_IDENTIFIER_STREAMSET
{
public:
    SetRegisterSET_IDENTIFIER_STREAMSET()
    {
        C_SetFactory::Instance().registerIdentifier(SET_IDENTIFIER_STREAMSET, {}, StreamSet::Open, CreateStreamSet);
    }
};
// Its constructor performs the registration during static initialization. The identifier constant
// from the header is defined earlier in the same translation unit, so it is ready by then.
const SetRegisterSET_IDENTIFIER_STREAMSET registerSET_IDENTIFIER_STREAMSET;
} // namespace Private
} // namespace SetApi
