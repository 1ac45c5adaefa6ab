// The stored multi set as a whole: registration, creation and opening, its ".set" file,
// closing, the processing-range keys and the propagation of parameter changes into the
// sub sets.

#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetStagedCreate.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSetDetail.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/TimeFormatter.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <exception>

namespace SetApi
{
namespace
{
//! The set's parameter file could not be written: the file and the system's error number of
//! the cause (EIO when the system gave none).
[[noreturn]] void throwSetFileNotWritten(const QString& setFile, int code)
{
    // A file there that can't be read is not rewritten (its other lines would be lost).
    if (const int refusal = SetFile::readRefusalOfParameterFile(setFile); refusal != 0)
        SetFile::throwParameterFileUnreadable(setFile, refusal);
    MULTISET_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(setFile), setFile,
                   code != 0 ? code : EIO);
}

QString preparedName(const QString& path)
{
    const QString prepared = C_SetUtilities::PrepareSetName(path);
    if (prepared.isEmpty())
        MULTISET_THROW(RTE::PreconditionFailed, QStringLiteral("Precondition failed: !str.isEmpty()"));
    return prepared;
}

//! Registers the multi set with the set factory while the library loads.
class SetRegisterSET_IDENTIFIER_MULTISET
{
public:
    SetRegisterSET_IDENTIFIER_MULTISET()
    {
        C_SetFactory::Instance().registerIdentifier(
            SET_IDENTIFIER_MULTISET, {},
            [](const QString& path) -> std::unique_ptr<I_Set> { return MultiSet::Open(path); },
            [](const QString& path, const QString& title, I_Set::E_SetType type) -> std::unique_ptr<I_Set> {
                return MultiSet::Create(path, title, type);
            });
    }
};

const SetRegisterSET_IDENTIFIER_MULTISET registerSET_IDENTIFIER_MULTISET;
} // namespace

MultiSet::MultiSet(const QString& path)
    : m_path(preparedName(path)), m_setType(static_cast<E_SetType>(SET_TYPE_MULTISET)), m_list(path),
      m_connectionContext(std::make_unique<QObject>())
{
    m_parameters.Add("SetIdentifier", SET_IDENTIFIER_MULTISET);
    m_parameters.Add("SetSubSetStart", 0);
    m_parameters.Add("SetSubSetInc", 1);
    m_parameters.Add("SetDirection", QStringLiteral("Horizontal"));
    if (!C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), m_parameters))
    {
        // A parameter file that is there but can't be read (another account's) says so, with
        // the system's reason; the file and its error number go with the error either way.
        const QString setFile = path + QStringLiteral(".set");
        const int refusal = readRefusal(setFile);
        QString text = QStringLiteral("Could not open set file '%1'").arg(path);
        if (refusal != 0 && refusal != ENOENT)
            text += QStringLiteral(": the file '%1' can't be read (%2)")
                        .arg(setFile, QString::fromLocal8Bit(std::strerror(refusal)));
        MULTISET_THROW(RTE::FileVerificationFailed, text, setFile, refusal);
    }
    if (m_list.Exists() && !ReadParameterFile())
    {
        // A list that cannot be read is never taken for the real one: the multi set shows
        // no sub sets and refuses every change, so that the file is not saved over.
        m_damagedList = QStringLiteral("Loading parameter file '%1' failed.").arg(m_list.GetFileName());
        m_list = Private::SubSetParameter(path);
    }
    else
    {
        settleListChanges();
    }
    // A first sub set that cannot be read (another account's set) leaves the multi set
    // without its tree; the multi set opens all the same, with the type bits of the first
    // sub set that can be read (as GetTypeIdentifier answers).
    try
    {
        GetParameterTree();
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("Opening the multi set"),
                                        QStringLiteral("no parameter tree of its first sub set"), m_path, error);
    }
    const std::shared_ptr<I_Set> first =
        firstReadableSubSet(QStringLiteral("Opening the multi set"), QStringLiteral("the type of the next sub set"));
    if (first && first->IsOpen())
        m_setType = static_cast<E_SetType>(m_setType | first->GetSetType());
    m_open = true;
}

namespace
{
//! The path a multi set is created at, checked as every create checks it; a name that
//! prepares to nothing is refused by preparedName with its own text.
QString checkedCreateTarget(const QString& path)
{
    if (C_SetUtilities::PrepareSetName(path).isEmpty())
        return path;
    return CheckedCreateTarget(path, SET_IDENTIFIER_MULTISET, OverASet::OnlyOfItsKind);
}
} // namespace

MultiSet::MultiSet(const QString& path, const QString& title, E_SetType type)
    : m_path(preparedName(checkedCreateTarget(path))), m_setType(static_cast<E_SetType>(type | SET_TYPE_MULTISET)),
      m_created(true), m_list(m_path), m_connectionContext(std::make_unique<QObject>())
{
    m_parameters.SetValue("SetType", static_cast<int>(type));
    m_parameters.Add("SetIdentifier", SET_IDENTIFIER_MULTISET);
    m_parameters.Add("SetSubSetStart", 0);
    m_parameters.Add("SetSubSetInc", 1);
    m_parameters.Add("SetSubSetEnd", 0);
    m_parameters.Add("SetDirection", QStringLiteral("Horizontal"));
    m_parameters.Add("SetSourceSet", QString());
    m_parameters.Add("SetTitle", title);
    m_parameters.SetValue("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    // A create that fails removes the folders, the ".set" file and the list it made.
    SetCreateGuard made(m_path, {m_path + QLatin1Char('/') + Private::SubSetParameter::FileName});
    // A new multi set is made in its staging folder, its list beside its parameter file,
    // and moved in whole, over a multi set there too (whose sub sets go with it, the user's
    // entries in its folder stay): a kill never leaves a parameter file whose folder lacks
    // the list (which would read as a plain folder set), nor the new parameter file beside
    // the old set's list.
    if (const QString real = StagedReplaceFolder(m_path); !real.isEmpty())
    {
        try
        {
            CreateSetStaged(real, m_path + QStringLiteral(".set"), [this](const QString& staged) {
                MakeSetFolder(m_path, staged, m_path);
                try
                {
                    Private::SubSetParameter(staged).Save();
                }
                catch (const RTE::Exception& error)
                {
                    throwSetFileNotWritten(m_path + QStringLiteral(".set"), RTE::SystemErrorOf(error));
                }
                errno = 0;
                if (!C_SetUtilities::WriteSettings(staged + QStringLiteral(".set"), m_parameters, std::string()))
                {
                    const int code = errno;
                    throwSetFileNotWritten(m_path + QStringLiteral(".set"), code);
                }
            });
        }
        catch (const SetReplaceError& error)
        {
            // The staging folder or its journal could not be written: the set file was not.
            throwSetFileNotWritten(m_path + QStringLiteral(".set"), error.systemError());
        }
        made.keep();
        m_writesList = true;
        m_open = true;
        m_tie.tie(m_path);
        return;
    }
    // The folder first, as every create makes it: one that can't be made is reported as such.
    MakeSetFolder(m_path, m_path);
    if (!MultiSet::WriteSetFile())
    {
        const int code = errno;
        throwSetFileNotWritten(m_path + QStringLiteral(".set"), code);
    }
    made.keep();
    m_open = true;
    m_tie.tie(m_path);
}

MultiSet::~MultiSet()
{
    try
    {
        Close();
    }
    catch (...)
    {
        // A destructor throws nothing.
    }
    m_connectionContext.reset();
}

std::unique_ptr<MultiSet> MultiSet::Open(const QString& path)
{
    return std::make_unique<MultiSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

std::unique_ptr<MultiSet> MultiSet::Create(const QString& path, const QString& title, E_SetType type)
{
    const auto door = EnterSetCreate(SetEntryPoint::CreateMultiSet, C_SetUtilities::AbsoluteSetPath(path));
    return std::make_unique<MultiSet>(path, title, type);
}

QString MultiSet::GetTypeIdentifier() const
{
    const std::vector<QString> names = getSubSetList();
    if (names.empty())
        return SET_TYPE_ID_FOLDER;
    // The kept sub set answers without opening it again; sub sets that cannot be read
    // (another account's sets) are passed over.
    for (const QString& name : names)
    {
        bool unreadable = false;
        const std::shared_ptr<I_Set> set =
            readableSubSet(name, QStringLiteral("GetTypeIdentifier"),
                           QStringLiteral("the identifier of the next sub set"), unreadable);
        if (unreadable)
            continue;
        // An entry that does not name a folder inside the multi set opens no set.
        return set ? set->GetTypeIdentifier() : SET_TYPE_ID_NULL;
    }
    return SET_TYPE_ID_NULL;
}

QString MultiSet::GetPath() const
{
    return m_path;
}

QString MultiSet::GetTitle() const
{
    QString title;
    m_parameters.GetValue("SetTitle", title);
    return title.isEmpty() ? QFileInfo(m_path).fileName() : title;
}

bool MultiSet::IsOpen() const
{
    return m_open;
}

void MultiSet::SetSourceName(const QString& name)
{
    QString before;
    const bool had = m_parameters.GetValue("SetSourceSet", before);
    m_parameters.SetValue("SetSourceSet", name);
    if (!m_parameters.Has("SetSourceSet"))
        return;
    // Only the ".set" file holds the source; one that cannot be written is reported, and
    // the set keeps the source its file names. A created set's file is written only while
    // it is the set at its name (StaleSetError).
    const QString setFile = m_path + QStringLiteral(".set");
    errno = 0;
    bool written = false;
    try
    {
        written = m_tie.writeParameterFile([&](const QString& temporaryFolder) {
            return C_SetUtilities::WriteSettings(setFile, m_parameters, std::string(), temporaryFolder);
        });
    }
    catch (...)
    {
        if (had)
            m_parameters.SetValue("SetSourceSet", before);
        throw;
    }
    if (!written)
    {
        const int code = errno;
        if (had)
            m_parameters.SetValue("SetSourceSet", before);
        throwSetFileNotWritten(setFile, code);
    }
}

QString MultiSet::GetSourceSet() const
{
    return C_SetUtilities::GetSourceSet(m_path, m_parameters);
}

I_Set::E_SetType MultiSet::GetSetType() const
{
    return m_setType;
}

bool MultiSet::WriteSetFile()
{
    // A call that answers by bool answers so for a set that another took the place of too:
    // false with ESTALE, the reason in the set layer's log.
    try
    {
        return writeSetFileOrThrowStale();
    }
    catch (const StaleSetError& error)
    {
        SetLogger::instance().write(QStringLiteral("The set file of \"%1\" was not written: %2")
                                        .arg(m_path, error.message()));
        errno = ESTALE;
        return false;
    }
}

bool MultiSet::writeSetFileOrThrowStale()
{
    // The folder first, so that the ".set" file beside it finds its parent folder (a created
    // set's folder is there: a folder gone is no longer its set). A false answer leaves the
    // system's error number of the first failure in errno.
    errno = 0;
    const bool folder = m_tie.isTied() || QDir().mkpath(m_path);
    int failure = folder ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    // Never into another set at this name (StaleSetError), under the set's lock, and with
    // the temporary file of a created set's write where the settle after a kill finds it.
    const bool written = m_tie.writeParameterFile([this](const QString& temporaryFolder) {
        return C_SetUtilities::WriteSettings(m_path + QStringLiteral(".set"), m_parameters, std::string(),
                                             temporaryFolder);
    });
    if (!written && failure == 0)
        failure = errno != 0 ? errno : EIO;
    if (!folder || m_damagedList)
    {
        errno = failure != 0 ? failure : EIO;
        return false;
    }
    std::lock_guard lock(m_mutex);
    try
    {
        saveListLocked();
    }
    catch (const RTE::Exception& error)
    {
        const int code = RTE::SystemErrorOf(error);
        errno = failure != 0 ? failure : (code != 0 ? code : EIO);
        return false;
    }
    errno = failure;
    return written;
}

bool MultiSet::SetParameter(const std::string& name, const QString& value)
{
    return m_parameters.SetValue(name, value);
}

bool MultiSet::GetParameter(const std::string& name, int& value) const
{
    return m_parameters.GetValue(name, value);
}

void MultiSet::Close()
{
    m_stop.exchange(true);
    m_closed = true;
    std::exception_ptr saveFailure;
    if (m_open)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_listUnsaved && !m_damagedList)
            {
                try
                {
                    saveListLocked();
                }
                catch (const RTE::Exception&)
                {
                    // Closing goes on; the failure is reported once the set is closed.
                    saveFailure = std::current_exception();
                }
            }
        }
        UnRegisterFromParameterChanges();
        {
            std::lock_guard lock(m_mutex);
            m_list.clear();
            m_unsavedChanges.clear();
            m_listGeneration.fetch_add(1);
        }
        dropKeptSubSets();
    }
    m_open = false;
    if (saveFailure)
        std::rethrow_exception(saveFailure);
}

bool MultiSet::ReadParameterFile()
{
    if (!m_list.Exists())
        return false;
    std::lock_guard lock(m_mutex);
    try
    {
        m_list.Load();
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    return true;
}

bool MultiSet::WriteParameterFile()
{
    if (m_damagedList)
        return false;
    std::lock_guard lock(m_mutex);
    try
    {
        saveListLocked();
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    return true;
}

void MultiSet::saveListLocked() const
{
    if (m_damagedList)
        MULTISET_THROW(RTE::Exception, *m_damagedList);
    // The set's lock for the write, and never into another set at this name. An opened
    // multi set (not tied to a set this object made) takes the lock of the set at its name.
    std::unique_ptr<SetDoor> door = m_tie.enter();
    if (!door)
        door = std::make_unique<SetDoor>(SetEntryPoint::WriteCreatedSet, QStringList{m_path}, SetAccess::Change);
    m_writesList = true;
    m_listUnsaved = true;
    // Another object (in this process or another) may have saved the list since this one
    // read it: its changes stay, and this object's unsaved changes go on top of them. A list
    // file that can't be read now throws here and is not written over.
    if (m_list.Exists())
    {
        Private::SubSetParameter onDisk(m_path);
        onDisk.Load();
        for (const ListChange& change : m_unsavedChanges)
            change(onDisk);
        if (onDisk.getSubSetNames() != m_list.getSubSetNames())
            m_listGeneration.fetch_add(1);
        m_list = std::move(onDisk);
    }
    m_list.Save();
    m_unsavedChanges.clear();
    m_listUnsaved = false;
}

void MultiSet::changeListLocked(ListChange change, bool namesChange) const
{
    if (m_damagedList)
        MULTISET_THROW(RTE::Exception, *m_damagedList);
    if (namesChange)
    {
        // The stored total no longer describes the list, wherever the change is applied.
        change = [inner = std::move(change)](Private::SubSetParameter& list) {
            inner(list);
            list.resetTotalElementCount();
        };
    }
    change(m_list);
    m_unsavedChanges.push_back(std::move(change));
    if (namesChange)
        listChangedLocked();
    else
        m_listUnsaved = true;
    // A list that cannot be saved is reported: the list in memory keeps the change, and a
    // later save (Close included) applies it again.
    saveListLocked();
}

void MultiSet::markListChange(const QString& name, const QString& newName)
{
    std::lock_guard lock(m_mutex);
    try
    {
        changeListLocked([name, newName](Private::SubSetParameter& list) { list.markChange(name, newName); }, false);
    }
    catch (...)
    {
        // A mark that was not saved is no change of the list: nothing is left to save later.
        m_list.clearChange(name);
        if (!m_unsavedChanges.empty())
            m_unsavedChanges.pop_back();
        m_listUnsaved = !m_unsavedChanges.empty();
        throw;
    }
}

void MultiSet::unmarkListChange(const QString& name) noexcept
{
    try
    {
        std::lock_guard lock(m_mutex);
        changeListLocked([name](Private::SubSetParameter& list) { list.clearChange(name); }, false);
    }
    catch (const std::exception& error)
    {
        // The next open finds the sub set there and takes the mark away.
        logCaughtException(error);
    }
}

void MultiSet::settleListChanges()
{
    std::vector<std::pair<QString, QString>> marked;
    {
        std::lock_guard lock(m_mutex);
        marked = m_list.changes();
    }
    if (marked.empty())
        return;
    const auto anyPartAt = [](const QString& path) {
        const QFileInfo folder(path);
        const QFileInfo file(path + QStringLiteral(".set"));
        return folder.exists() || folder.isSymLink() || file.exists() || file.isSymLink();
    };
    std::vector<std::pair<QString, QString>> finished;
    std::vector<QString> undone;
    for (const auto& [name, newName] : marked)
    {
        // The names come from a file that anyone can edit: only names of entries inside
        // the multi set are looked at.
        if (!Private::isValidSetEntryName(name) || (!newName.isEmpty() && !Private::isValidSetEntryName(newName)))
            continue;
        try
        {
            QStringList names{subSetPath(name)};
            if (!newName.isEmpty())
                names.append(subSetPath(newName));
            // The door settles what a kill left of the sub set's own change: it is whole at
            // its old name or gone (at its new name for a rename) then.
            const SetDoor door(SetEntryPoint::WriteCreatedSet, names, SetAccess::Change);
            const bool atOld = anyPartAt(subSetPath(name));
            const bool done = newName.isEmpty() ? !atOld : !atOld && anyPartAt(subSetPath(newName));
            if (done)
                finished.emplace_back(name, newName);
            else
                undone.push_back(name);
        }
        catch (const std::exception& error)
        {
            SetLogger::instance().write(
                QStringLiteral("The change of the sub set \"%1\" of the multi set \"%2\" was not settled")
                    .arg(name, m_path));
            logCaughtException(error);
        }
    }
    if (finished.empty() && undone.empty())
        return;
    const auto settle = [finished, undone](Private::SubSetParameter& list) {
        const std::vector<std::pair<QString, QString>> now = list.changes();
        for (const auto& change : finished)
        {
            // Only a mark that is still there: another call may have settled it meanwhile.
            if (std::find(now.begin(), now.end(), change) == now.end())
                continue;
            if (change.second.isEmpty())
                list.removeSubSetName(change.first);
            else
                list.replaceSubSetName(list.indexOfSubSetName(change.first), change.second);
        }
        for (const QString& name : undone)
            list.clearChange(name);
    };
    std::lock_guard lock(m_mutex);
    try
    {
        changeListLocked(settle, !finished.empty());
    }
    catch (const std::exception& error)
    {
        // A multi set that this account can only read is shown as settled all the same.
        m_unsavedChanges.clear();
        m_listUnsaved = false;
        SetLogger::instance().write(
            QStringLiteral("The list of the multi set \"%1\" was settled but not saved").arg(m_path));
        logCaughtException(error);
    }
}

void MultiSet::verifyListChangeable() const
{
    if (m_damagedList)
        MULTISET_THROW(RTE::Exception, *m_damagedList);
    // Never into another set at this name: the change's write (saveListLocked) checks again
    // under the set's lock.
    (void)m_tie.enter();
}

void MultiSet::listChangedLocked() const
{
    m_listUnsaved = true;
    m_listGeneration.fetch_add(1);
    // The stored total no longer describes the list; the next getSize scans again.
    m_list.resetTotalElementCount();
}

std::shared_ptr<RTE::Parameter::C_Tree> MultiSet::GetParameterTree()
{
    if (m_tree)
        return m_tree;
    if (GetSubSetCount() == 0)
        return {};
    const std::shared_ptr<I_Set> first = subSet(getSubSetList().front());
    if (!first)
        return {};
    m_tree = first->GetParameterTree();
    if (m_tree)
        RegisterToParameterChanges(m_tree);
    return m_tree;
}

void MultiSet::RegisterToParameterChanges(std::shared_ptr<RTE::Parameter::C_Tree> tree)
{
    if (tree)
        RegisterToNodeChanges(tree->GetChildList());
}

void MultiSet::RegisterToNodeChanges(const std::list<std::shared_ptr<RTE::Parameter::C_Node>>& nodes)
{
    for (const std::shared_ptr<RTE::Parameter::C_Node>& node : nodes)
    {
        if (!node)
            continue;
        if (node->GetTypeName() == QLatin1String("Category"))
        {
            RegisterToNodeChanges(RTE::Parameter::CastToCategory(node)->GetChildList());
            continue;
        }
        m_connections.push_back(QObject::connect(
            node.get(), &RTE::Parameter::C_Node::ValueChanged, m_connectionContext.get(),
            [this] { OnParametersChanged(); }, Qt::DirectConnection));
    }
}

void MultiSet::UnRegisterFromParameterChanges()
{
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}

void MultiSet::OnParametersChanged()
{
    // Values copied by the propagation itself report changes too; they are part of the
    // one change being propagated.
    if (m_propagatingThread.load() == std::this_thread::get_id())
        return;
    copyToChildren(GetParameterTree());
    notifyDataOrSizeChanged();
}

void MultiSet::copyToChildren(std::shared_ptr<RTE::Parameter::C_Tree> tree)
{
    if (!tree || tree->empty())
        return;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    if (!m_propagatingThread.compare_exchange_strong(none, self))
        return; // this thread is copying already
    struct Reset
    {
        std::atomic<std::thread::id>& id;
        ~Reset() { id.store(std::thread::id{}); }
    } reset{m_propagatingThread};

    const std::vector<QString> names = getSubSetList();
    for (const QString& name : names)
    {
        // A sub set that cannot be read (another account's set) keeps its values; the others
        // take them all the same.
        std::shared_ptr<I_Set> set;
        try
        {
            set = subSet(name);
        }
        catch (const RTE::Exception& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("copyToChildren"), QStringLiteral("no copy"),
                                            subSetPath(name), error);
            continue;
        }
        if (!set)
            continue;
        const std::shared_ptr<RTE::Parameter::C_Tree> target = set->GetParameterTree();
        if (target && target != tree)
            target->CopyValues(tree);
    }
}

void MultiSet::use(std::shared_ptr<RTE::Parameter::C_Tree> tree)
{
    if (!tree)
        return;
    UnRegisterFromParameterChanges();
    m_tree = tree;
    RegisterToParameterChanges(tree);
    copyToChildren(tree);
}

void MultiSet::SetProcessingRange(const RTE::IndexRange& range, const RTE::IndexRange& subSetRange,
                                  Processing::E_MultiSetProcessingDirection direction)
{
    if (!m_created)
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Could not set processing range on an existing set."));
    m_parameters.SetValue("SetStart", static_cast<int>(range.GetStart() + 1));
    m_parameters.SetValue("SetInc", static_cast<int>(range.GetIncrement()));
    m_parameters.SetValue("SetEnd", static_cast<int>(range.GetEnd() + 1));
    m_parameters.SetValue("SetSubSetStart", static_cast<int>(subSetRange.GetStart()));
    m_parameters.SetValue("SetSubSetInc", static_cast<int>(subSetRange.GetIncrement()));
    m_parameters.SetValue("SetSubSetEnd", static_cast<int>(subSetRange.GetEnd()));
    m_parameters.SetValue("SetDirection", direction == Processing::Vertical ? QStringLiteral("Vertical")
                                                                            : QStringLiteral("Horizontal"));
    errno = 0;
    // A created set's file is written only while it is the set at its name (StaleSetError).
    if (!m_tie.writeParameterFile([this](const QString& temporaryFolder) {
            return C_SetUtilities::WriteSettings(m_path + QStringLiteral(".set"), m_parameters, std::string(),
                                                 temporaryFolder);
        }))
    {
        const int code = errno;
        throwSetFileNotWritten(m_path + QStringLiteral(".set"), code);
    }
}

SetIndex MultiSet::GetSetIndexInSourceSet(const SetIndex& index) const
{
    int start = 0;
    int increment = 0;
    int subSetStart = 0;
    int subSetIncrement = 0;
    m_parameters.GetValue("SetStart", start);
    m_parameters.GetValue("SetInc", increment);
    m_parameters.GetValue("SetSubSetStart", subSetStart);
    m_parameters.GetValue("SetSubSetInc", subSetIncrement);
    QString direction;
    m_parameters.GetValue("SetDirection", direction);
    const long long s = static_cast<long long>(start) - 1;
    const long long si = subSetIncrement < 2 ? 1 : subSetIncrement;
    const bool vertical = direction == QLatin1String("Vertical");
    const long long a = static_cast<long long>(vertical ? index.subSetIndex : index.index);
    const long long b = static_cast<long long>(vertical ? index.index : index.subSetIndex);
    return SetIndex(static_cast<unsigned long>(a * increment + s), static_cast<unsigned long>(si * b + subSetStart));
}
} // namespace SetApi
