#pragma once

// Multi sets: a set whose items are whole sub sets (such as the runs of a recording loop),
// kept as set folders inside the multi set's folder and listed in its sub-set list file.
// A multi set implements SetApi::I_Set (as every set) and SetApi::I_MultiSet; the set
// factory hands it out as an I_Set, and CastToMultiSet gives the multi-set view of it.
// SetApi::I_ScanInfo describes the scan values of the sub sets (the points of a parameter
// scan: a temperature, a position, ...).

#include "Core/Sets/I_Set.h"
#include "Core/Sets/ScanValueInfo.h"
#include "Core/Sets/SetIndex.h"

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
class SetTrashCan;
class I_MultiSet;

namespace Private
{
//! What CreateSubSet checks before it creates anything: the name must be a new folder
//! name inside the multi set, and a stored multi set's list must accept changes.
//! RTE::VerificationFailed "Name of subset must not be empty!", RTE::InvalidArgumentError
//! "Invalid sub set title \"<name>\"." or "A subset with the title \"<name>\" exists already.".
WEXBASE_EXPORT void verifyNewSubSet(const I_MultiSet& multiSet, const QString& name);
} // namespace Private

//! The scan information of a multi set.
class WEXBASE_EXPORT I_ScanInfo
{
public:
    virtual ~I_ScanInfo();

    //! The names of the scan values, in their order.
    virtual std::vector<QString> scanValueNames() const = 0;
    //! The display label of a scan value.
    virtual QString scanValueAlias(const QString& name) const = 0;
    virtual QString scanValueUnit(const QString& name) const = 0;
    //! The value of a scan value in one sub set; empty when the sub set has none or it is
    //! not a number.
    virtual std::optional<double> scanValue(unsigned int subSetIndex, const QString& name) const = 0;
};

//! The multi-set view of a set of sub sets. Sub sets are named by their path: the multi
//! set's path, "/" and the sub set's name in the list.
class WEXBASE_EXPORT I_MultiSet
{
public:
    virtual ~I_MultiSet();

    virtual QString GetPath() const = 0;
    virtual QString GetTitle() const = 0;
    virtual unsigned int GetSubSetCount() const = 0;
    //! The path of the sub set at the position; an index not below the count throws.
    virtual QString GetSubSetName(unsigned int index) const = 0;
    virtual QString getSubSetName(unsigned long index) const = 0;
    //! The sub set at the position, opened.
    virtual std::shared_ptr<I_Set> GetSubSetAt(unsigned int index) const = 0;
    virtual std::shared_ptr<I_Set> getSubSetAt(unsigned long index) const = 0;
    //! Lists a sub set (a folder inside the multi set) at the end, with its scan values.
    virtual void AppendSubSet(const QString& name, const std::vector<ScanValueInfo>& scanValues) = 0;
    virtual bool Contains(const QString& name) const = 0;
    virtual unsigned int GetSubSetIndex(std::shared_ptr<I_Set> subSet) const = 0;
    virtual void RenameSubSet(const QString& oldName, const QString& newName) = 0;
    //! Removes a sub set, into the trash can when one is given. False, with nothing removed
    //! and the reason in the set log, for a sub set that cannot be read.
    virtual bool RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control,
                              RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan) = 0;
    //! The item of a source set that an item of this multi set stands for.
    virtual SetIndex GetSetIndexInSourceSet(const SetIndex& index) const = 0;
    virtual QString GetLabelForSet() const = 0;
    virtual QString GetLabelForSubSets() const = 0;
    virtual unsigned int getMaxSetSize() const = 0;
    //! Copy or move the named sub sets into the target multi set. False when one of them
    //! failed; one that cannot be read is not moved (the reason goes to the set log) and the
    //! others are copied or moved all the same.
    virtual bool CopySubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<I_MultiSet> target,
                                       const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                                       bool flag) = 0;
    virtual bool MoveSubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<I_MultiSet> target,
                                       const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) = 0;
    //! A sub-set title derived from the given one that no sub set of this multi set has.
    virtual QString CreateUniqueSubSetTitle(const QString& title) const = 0;
    virtual bool ChangePathInConfiguration(const QString& oldPath, const QString& newPath) = 0;
    //! The scan information of the sub sets. Where it is read from the sub sets themselves, a
    //! sub set that cannot be read throws RTE::FileError naming it.
    virtual std::unique_ptr<I_ScanInfo> GetScanInfo() const = 0;

    //! Creates a new set of the set type (such as SetApi::C_Set) at GetPath() + "/" + name
    //! with an empty title, lists it with no scan values and returns it open for writing;
    //! the caller appends buffers and closes it. A name that is listed already, or does
    //! not name a folder inside the multi set, is refused before anything is created.
    template <typename SetType>
    std::unique_ptr<SetType> CreateSubSet(const QString& name, I_Set::E_SetType type)
    {
        Private::verifyNewSubSet(*this, name);
        std::unique_ptr<SetType> set = SetType::Create(GetPath() + QStringLiteral("/") + name, QString(), type);
        AppendSubSet(name, {});
        return set;
    }
};

//! False for an empty pointer; otherwise whether the set is also a multi set.
WEXBASE_EXPORT bool IsMultiSet(std::shared_ptr<I_Set> set);
WEXBASE_EXPORT bool IsMultiSet(const I_Set& set);
//! False for a name the reading calls refuse (SetApi::CheckedReadSetName) and when no
//! folder exists at the set's path; otherwise the set is opened through the factory (it
//! stays in the factory's cache) and tested. A set that is there but cannot be opened (one
//! that cannot be read, for example) gives false, with the reason in the set log.
WEXBASE_EXPORT bool isMultiSet(const QString& path);

//! The multi-set view of the set, sharing ownership with it. Throws RTE::VerificationFailed
//! "CastToMultiSet failed for <path>" ("<empty set>" for an empty pointer) when it is not
//! a multi set.
WEXBASE_EXPORT std::shared_ptr<I_MultiSet> CastToMultiSet(std::shared_ptr<I_Set> set);
//! The multi-set view of the set; RTE::VerificationFailed with an empty message when it is
//! not a multi set.
WEXBASE_EXPORT const I_MultiSet& CastToMultiSet(const I_Set& set);
WEXBASE_EXPORT I_MultiSet& CastToMultiSet(I_Set& set);

//! Whether the folder above the set is a multi set that lists the set's name. False for an
//! empty pointer, and for a folder above whose set cannot be opened (the reason goes to the
//! set log).
WEXBASE_EXPORT bool IsSetPartOfAnyMultiSet(std::shared_ptr<I_Set> set);
WEXBASE_EXPORT bool IsSetPartOfAnyMultiSet(const I_Set& set);
//! False when no folder exists at the path; otherwise the set is opened through the factory
//! and tested as above. A set that cannot be opened gives false, with the reason in the set
//! log.
WEXBASE_EXPORT bool isPartOfMultiSet(const QString& path);

//! The multi set in the folder above the set, opened through the factory. Throws
//! RTE::VerificationFailed "Sub set is nullptr" for an empty pointer and "CastToMultiSet
//! failed for <parent>" when the parent is no multi set.
WEXBASE_EXPORT std::shared_ptr<I_MultiSet> GetMultiSetFromSubSet(std::shared_ptr<I_Set> subSet);
WEXBASE_EXPORT std::shared_ptr<I_MultiSet> GetMultiSetFromSubSet(const I_Set& subSet);

//! The item of the source set that an item of the set stands for: a multi set maps it
//! itself, any other set maps the index within the sub set and gives sub-set index 0.
//! Throws RTE::VerificationFailed "Set is nullptr" for an empty pointer.
WEXBASE_EXPORT SetIndex GetSourceSetIndex(std::shared_ptr<I_Set> set, const SetIndex& index);

//! The attributes of one item, through the sub set of a multi set; empty attributes for a
//! missing sub set, an index out of range or a failed read (the reason goes to the set log,
//! naming the set read). Never throws.
WEXBASE_EXPORT DataObjects::GlobalAndFrameAttributes GetGlobalAndFrameAttributes(std::shared_ptr<I_Set> set,
                                                                                 const SetIndex& index);

//! The multi set's label for its sub sets; empty for an empty pointer or another set.
WEXBASE_EXPORT QString GetLabelForSubSets(std::shared_ptr<I_Set> set);

namespace Private
{
//! The set's source index of the item, as the set gives it.
WEXBASE_EXPORT unsigned long GetSourceIndexZeroBased(std::shared_ptr<I_Set> set, unsigned long index);
} // namespace Private
} // namespace SetApi
