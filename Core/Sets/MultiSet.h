#pragma once

// The stored multi set ("RecordingLoop"): a folder P beside its parameter file P + ".set"
// whose sub-set list "RecLoopData.xml" names ordered sub sets, each an ordinary set in a
// folder inside P (as a rule a native set). Through SetApi::I_Set it reads as one long
// read-only set whose items are the buffers of all sub sets one after the other; through
// SetApi::I_MultiSet callers count, open, append, rename, remove, copy and move the sub
// sets.
//
// Sub sets are opened through the set factory. While the multi set is open it keeps the
// sub sets it opened itself, so that mapped reads do not open every sub set again when
// the factory's cache is off; it drops them on Close and on every change of the list, and
// updateSize refreshes them.
//
// Sub-set names are single folder names inside P, made into paths by
// SetApi::pathOfNameInFolder. A name that is empty, absolute, holds a "/" or a "." or ".."
// component, ends in a dot, a space or ".set", or is too long for its ".set" file is
// refused with RTE::InvalidArgumentError by every operation that takes one, before anything
// changes; such an entry found in a list file is never opened, removed, moved or copied.
// Whether a name means a listed sub set is decided where it leads (links resolved), not by
// its text. Nothing outside P is ever deleted or written: a sub set whose folder or ".set"
// file is a link loses the link on removal, never what it points at.
//
// A multi set whose folder P is a link is handled in the folder the link leads to. The size
// scan keeps its counters with the list in memory (the kept total is what getSize answers);
// they reach the list file only through an object that writes the list anyway, one that
// made the multi set or changed its list: a multi set that is only read changes no file, so
// an account that may read but not write it opens and reads it. The list is replaced
// through the safe write, so a list file that is a link is replaced by a file, and what it
// pointed at stays as it was.
//
// A list file that cannot be loaded opens as a multi set without sub sets that refuses
// every change of its list, so that the damaged file is never saved over.
//
// Locks: one plain mutex guards the list; it is held only for list accesses and the saving
// of the list, never while a sub set is opened or asked, nor while another locking
// operation of the same multi set runs. A second mutex guards the kept sub sets. Parameter
// changes are passed on to the sub sets on the thread that made them; a change reported
// while they are passed on is part of the same change.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/MultiSetBase.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/IndexRange.h"
#include "Core/Common/ProcessingRange.h"
#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <list>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace RTE::Parameter
{
class C_Node;
class C_Tree;
} // namespace RTE::Parameter

namespace SetApi
{
class WEXBASE_EXPORT MultiSet : public C_SetBase, public MultiSetBase
{
public:
    enum class CopyMove
    {
        Copy = 0,
        Move = 1,
    };

    //! Groups of sub-set names by the absolute paths of the external data files they use.
    using ExternalDataGroups = std::map<QList<QString>, QList<QString>>;

    //! Opens the multi set at the path. RTE::PreconditionFailed
    //! "Precondition failed: !str.isEmpty()" for an empty name; RTE::VerificationFailed
    //! "Could not open set file '<path>'" when the ".set" file cannot be read. A first sub set
    //! that cannot be opened (one that cannot be read) is named in the set log; the multi
    //! set opens without its tree, and with the type bits of the first sub set that can be
    //! read.
    explicit MultiSet(const QString& path);
    //! Creates a multi set: the ".set" file, the folder and an empty sub-set list. An
    //! existing set at the path is not looked at. RTE::FileIOError
    //! "Could not write the set file '<path>.set'" when the ".set" file cannot be written.
    MultiSet(const QString& path, const QString& title, E_SetType type);
    //! Close(); throws nothing.
    ~MultiSet() override;

    MultiSet(const MultiSet&) = delete;
    MultiSet& operator=(const MultiSet&) = delete;

    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<MultiSet> Open(const QString& path);
    static std::unique_ptr<MultiSet> Create(const QString& path, const QString& title, E_SetType type);

    // --- I_Set: the set as a whole

    //! Sub set 0's identifier; "SET_TYPE_ID_FOLDER" without sub sets. Sub sets that cannot
    //! be read (another account's sets) are passed over, named in the set log: the first
    //! other one answers, and SET_TYPE_ID_NULL when none is left.
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! "SetTitle", else the file-name part of the path.
    QString GetTitle() const override;
    bool IsOpen() const override;
    void SetSourceName(const QString& name) override;
    QString GetSourceSet() const override;
    //! The type given on creation, or sub set 0's type, with the multi-set flag.
    E_SetType GetSetType() const override;
    //! Writes the ".set" file, makes the folder and saves the sub-set list; false when any
    //! of the three fails (errno the reason: ESTALE, logged, where another set took this
    //! set's place since it was made).
    bool WriteSetFile() override;
    //! Sub set 0's tree, shared with it; every value change in it is copied into every sub
    //! set. Empty without sub sets.
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override;
    //! Stops a running size scan; a list with unsaved changes is saved; the list, the kept
    //! sub sets and the change connections are dropped. When the list could not be saved,
    //! the save's RTE::Exception is thrown after the set has been closed.
    void Close() override;

    using C_SetBase::GetParameter;
    using C_SetBase::SetParameter;
    bool SetParameter(const std::string& name, const QString& value) override;
    bool GetParameter(const std::string& name, int& value) const override;

    // --- I_Set: items across the sub sets

    //! RTE::NotImplemented: a multi set takes no buffers through I_Set.
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! The mapped sub set's buffer. RTE::VerificationFailed "Invalid set." when no open
    //! sub set holds the index, "Load buffer failed." when the sub set gives none. The reads
    //! by index (these three, GetBufferStructureInformation and GetAttributes) throw
    //! RTE::FileError naming the sub set for an index that lies at or after a sub set that
    //! cannot be read (see getSubSetAndItemIndex); the items before it are read.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    using C_SetBase::load;
    using C_SetBase::loadPlane;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    //! RTE::VerificationFailed "No buffer found in source set." when no sub set that is
    //! not empty holds the index.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    //! False when a sub set that can be read holds an item; a sub set that cannot be read is
    //! passed over (named in the set log).
    bool isEmpty() const override;
    //! The stored total of the last size scan; scans when none is stored. Every change of
    //! the list made through this object drops the stored total. A scan that met a sub set
    //! that cannot be read answers the total of the others (the sub set is named in the set
    //! log) and stores nothing.
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    using C_SetBase::GetSourceIndex;
    unsigned int GetSourceIndex(unsigned int index) const override;
    //! Drops the kept sub sets and scans the sizes again.
    void updateSize() override;
    bool IsVirtualDataSet() const override;
    //! Whether sub set 0 supports it; a sub set that cannot be read is passed over as in
    //! GetTypeIdentifier, and false when none is left.
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    //! Removes the range of indices within each sub set from every sub set. Every sub set is
    //! opened and checked first, and no sub set has changed when one fails: one that cannot be
    //! read (another account's set) is named in an RTE::FileError, one that cannot be written
    //! in an RTE::SystemFileWriteError, one that takes no removal or does not hold the whole
    //! range (a sub set shorter than the others) in an RTE::VerificationFailed, as is a range
    //! that ends before it starts.
    void removeItemRange(unsigned int first, unsigned int last) override;
    //! The stored count of sub sets with traces, else whether sub set 0 has traces; a sub set
    //! that cannot be read is passed over as in GetTypeIdentifier, and false when none is left.
    bool hasTraces() const override;

    //! The sub set that holds the multi-set index and the index in it; a closed null set
    //! with index 0 when none does. The sizes of the sub sets are not stored, so an index
    //! that is not held by a sub set before the first one that cannot be read (another
    //! account's set) has no known place: RTE::FileError "Item <i> of the multi set '<P>'
    //! can't be placed: its sub set '<P>/<name>' can't be read, ..." with the reason, and
    //! the sub set as the file name.
    std::pair<std::shared_ptr<I_Set>, unsigned int> getSubSetAndItemIndex(unsigned int index) const;
    //! Scans the sizes of all sub sets and keeps the total and the largest size with the
    //! list (saved only by an object that made the multi set or changed its list); false
    //! (nothing kept) when breakSubSetLoop stopped it or a sub set cannot be opened (the
    //! reason goes to the set log).
    bool determineTotalSubSetInfo() const;
    void updateMaxSubSetSize(unsigned int size);
    void breakSubSetLoop();

    // --- I_MultiSet

    unsigned int GetSubSetCount() const override;
    //! P + "/" + list entry. RTE::Exception "MultiSet::GetSubSetName: empty multi set <P>"
    //! or "MultiSet::GetSubSetName: invalid subset index <index>".
    QString GetSubSetName(unsigned int index) const override;
    //! The sub set opened through the factory; a closed null set for an entry that does not
    //! name a folder inside P.
    std::shared_ptr<I_Set> GetSubSetAt(unsigned int index) const override;
    //! Lists the existing set P + "/" + name at the end and updates the counters. When the
    //! list cannot be saved, the save's RTE::Exception is thrown; the entry stays in memory
    //! and Close saves it again. A first sub set that cannot be read leaves the count of sets
    //! with traces unstored (named in the set log); the sub set is listed all the same.
    void AppendSubSet(const QString& name, const std::vector<ScanValueInfo>& scanValues) override;
    bool Contains(const QString& name) const override;
    unsigned int GetSubSetIndex(std::shared_ptr<I_Set> set) const override;
    //! Renames a listed sub set and its entry in the list. A sub set that cannot be read
    //! (another account's set) is refused with RTE::FileError "Renaming subset \"<old>\" to
    //! \"<new>\" failed: <reason>" before anything changes.
    void RenameSubSet(const QString& oldName, const QString& newName) override;
    bool RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                      std::shared_ptr<SetTrashCan> trashCan) override;
    SetIndex GetSetIndexInSourceSet(const SetIndex& index) const override;
    QString GetLabelForSet() const override;
    QString GetLabelForSubSets() const override;
    //! The stored largest sub-set size, else the largest size of the sub sets asked (all of up
    //! to 20, else the first and last 10); a sub set that cannot be read counts as 0 and is
    //! named in the set log. Nothing is stored.
    unsigned int getMaxSetSize() const override;
    bool CopySubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                               bool copyFlag) override;
    bool MoveSubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) override;
    bool ChangePathInConfiguration(const QString& oldName, const QString& newName) override;
    //! Scan-value information when the list holds scan values, else the default.
    std::unique_ptr<I_ScanInfo> GetScanInfo() const override;

    // --- the list and its sub sets

    std::vector<QString> getSubSetList() const;
    //! The external data files of the listed sub set; empty for a name that does not name
    //! a folder inside P.
    std::vector<QFileInfo> GetExternalDataFiles(const QString& name) const;
    using C_SetBase::GetExternalDataFiles;
    //! The titles of the sub sets whose external data files are exactly these, in order. A sub
    //! set that cannot be read may use them: it is given under its list name (and named in
    //! the set log), so that the files are neither moved nor deleted away from it.
    QList<QString> GetSubSetTitlesWithExternalData(const std::vector<QFileInfo>& files) const;
    QList<QString> GetSubSetTitlesWithExternalData(const QList<QString>& files) const;
    //! Deletes the files when no sub set uses them any more, and their folders when these
    //! become empty; only files inside P and folders strictly inside P are touched.
    void CleanUpExternalDataFiles(const std::vector<QFileInfo>& files);

    //! The listed names among the given ones, in list order, each once.
    QList<QString> SortSubSets(const QList<QString>& names) const;
    ExternalDataGroups GroupSubSetsByExternalData(const QList<QString>& names) const;
    bool CopyMoveSubSet(CopyMove mode, const QString& name, std::shared_ptr<I_MultiSet> target,
                        const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback, bool copyFlag);
    //! Copies or moves the files to the same places relative to the target folder as they
    //! have relative to P. Only files inside P are handled; an existing different file at a
    //! destination is never replaced. False when a file is outside P or fails.
    bool CopyMoveExternalDataFiles(CopyMove mode, const QList<QString>& files, const QString& targetFolder);

    //! Whether the name can name a sub set of the multi set in `multiSetPath`: one entry of
    //! that folder (SetApi::pathOfNameInFolder) whose ".set" file fits beside it.
    static bool isSubSetNameInside(const QString& multiSetPath, const QString& name);
    //! Throws what a change of the list throws while the list file is damaged.
    void verifyListChangeable() const;

    // --- processing results and parameter propagation

    //! Stores the processed ranges; RTE::VerificationFailed "Could not set processing
    //! range on an existing set." on a multi set that this object did not create;
    //! RTE::FileIOError "Could not write the set file '<path>.set'" when the ".set" file
    //! cannot be written (the old one stays).
    void SetProcessingRange(const RTE::IndexRange& range, const RTE::IndexRange& subSetRange,
                            Processing::E_MultiSetProcessingDirection direction);
    bool ReadParameterFile();
    bool WriteParameterFile();
    void RegisterToParameterChanges(std::shared_ptr<RTE::Parameter::C_Tree> tree);
    void RegisterToNodeChanges(const std::list<std::shared_ptr<RTE::Parameter::C_Node>>& nodes);
    void UnRegisterFromParameterChanges();
    void OnParametersChanged();
    void copyToChildren(std::shared_ptr<RTE::Parameter::C_Tree> tree);
    //! Watches the given tree instead of sub set 0's and copies it into every sub set.
    void use(std::shared_ptr<RTE::Parameter::C_Tree> tree);

private:
    //! WriteSetFile(), throwing StaleSetError where another set took this set's place.
    bool writeSetFileOrThrowStale();
    //! The sub set at P + "/" + name: a kept one that is still open, else opened through
    //! the factory (and kept when open). Empty for a name that is not inside P.
    std::shared_ptr<I_Set> subSet(const QString& name) const;
    //! The sub set of the name, opened; one that cannot be read throws RTE::FileError with
    //! the text `refusal` makes of the reason, naming the sub set (a lock of it that cannot
    //! be taken is thrown as it is).
    std::shared_ptr<I_Set> readableSubSet(const QString& name,
                                          const std::function<QString(const QString&)>& refusal) const;
    //! subSet for the calls that answer from the sub sets that can be read: a sub set that
    //! cannot be opened (another account's set) gives an empty pointer and sets `unreadable`;
    //! the call, the answer it gives without that sub set and the reason go to the set log.
    std::shared_ptr<I_Set> readableSubSet(const QString& name, const QString& call, const QString& answer,
                                          bool& unreadable) const;
    //! The first listed sub set that is not skipped as unreadable, as subSet gives it (empty
    //! for an entry that is not inside P); empty without such an entry.
    std::shared_ptr<I_Set> firstReadableSubSet(const QString& call, const QString& answer) const;
    enum class ScanResult
    {
        Stored,
        //! The list changed during the scan: the total describes the list scanned.
        NotStored,
        //! A sub set could not be read: the total counts the others and is not stored.
        Incomplete,
        Stopped,
    };
    //! The size scan behind getSize and determineTotalSubSetInfo; `call` and `answer` name
    //! them in the set log for a sub set that cannot be read.
    ScanResult scanSizes(unsigned int& total, const QString& call, const QString& answer) const;
    //! Drops the kept sub sets (after a change of the list).
    void dropKeptSubSets() const;
    //! A change of the list, applied to a list as it stands (the list mutex held).
    using ListChange = std::function<void(Private::SubSetParameter&)>;
    //! Saves the list (the list mutex held by the caller); throws on failure. Under the
    //! set's lock the list is read from disk again and the changes of this object not yet
    //! saved are applied to it, so that what other objects or processes saved meanwhile
    //! stays; a list file that cannot be read then is not written over (throws).
    void saveListLocked() const;
    //! Applies the change to the list in memory, keeps it for the next save and saves
    //! (the list mutex held); `namesChange` for a change of the listed names, which also
    //! drops the stored total. Throws as saveListLocked.
    void changeListLocked(ListChange change, bool namesChange) const;
    //! Marks the sub set as being removed (`newName` empty) or renamed in the saved list
    //! before the sub set is touched (throws as saveListLocked), and takes the mark back.
    void markListChange(const QString& name, const QString& newName);
    void unmarkListChange(const QString& name) noexcept;
    //! Finishes the list's part of a removal or rename of a sub set that a kill stopped:
    //! each sub set the saved list marks is settled (its door passed), then a removed one
    //! leaves the list, a renamed one is listed by its new name, and one that is still
    //! there keeps its entry without the mark. A list that cannot be saved keeps the result
    //! in memory (the reason in the set log).
    void settleListChanges();
    //! Marks the list changed: the stored total is dropped, the kept sub sets go.
    void listChangedLocked() const;
    void materialise(const QString& name, I_MultiSet& target);
    QString subSetPath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    QString m_path;
    mutable std::mutex m_mutex;
    C_DataSetParameter m_parameters;
    E_SetType m_setType;
    bool m_created = false;
    std::atomic<bool> m_open{false};
    //! Set by Close: from then on no sub set is kept.
    std::atomic<bool> m_closed{false};
    mutable Private::SubSetParameter m_list;
    //! The message of a failed load of the list file; the list then refuses changes.
    std::optional<QString> m_damagedList;
    // A multi set this object made: its list and parameter file are written only into that
    // set (SetTie.h).
    SetTie m_tie;
    //! The list in memory differs from the file (a save failed or is pending).
    mutable bool m_listUnsaved = false;
    //! The changes of the list made since its last save, in order: a save applies them to
    //! the list as it is on disk then.
    mutable std::vector<ListChange> m_unsavedChanges;
    //! This object made the multi set or wrote its list: the counters a size scan finds are
    //! saved with the list. An object that only reads writes no file.
    mutable bool m_writesList = false;
    std::list<QMetaObject::Connection> m_connections;
    std::shared_ptr<RTE::Parameter::C_Tree> m_tree;
    std::unique_ptr<QObject> m_connectionContext;
    mutable std::atomic<bool> m_stop{false};
    //! The thread that is copying values into the sub sets, so that change reports of that
    //! copy do not start it again.
    std::atomic<std::thread::id> m_propagatingThread{};

    mutable std::mutex m_keptMutex;
    mutable std::map<QString, std::shared_ptr<I_Set>> m_kept;
    //! Counts changes of the list, so that a sub set opened before a change is not kept.
    mutable std::atomic<unsigned long> m_listGeneration{0};
};

} // namespace SetApi
