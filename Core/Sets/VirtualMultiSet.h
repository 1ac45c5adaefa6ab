#pragma once

// A multi set of existing sets that stay where they are: an ordered list of shared
// pointers answered through SetApi::I_MultiSet and, as a set, through SetApi::I_Set, where
// it shows the data of its first sub set unchanged. It has no folder and no files of its
// own; nothing is written when sub sets are added. The list shares ownership of every sub
// set, which stays open while the virtual multi set lives.
//
// Threads: LoadBuffer, GetBufferStructureInformation, GetAttributes, isEmpty and getSize
// run one at a time per virtual multi set. The list itself is not guarded: sub sets must
// not be appended or removed while another thread uses the set.

#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/MultiSetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT VirtualMultiSet : public C_SetBase, public MultiSetBase
{
public:
    VirtualMultiSet(const QString& path, const QString& title);
    ~VirtualMultiSet() override;

    VirtualMultiSet(const VirtualMultiSet&) = delete;
    VirtualMultiSet& operator=(const VirtualMultiSet&) = delete;

    //! Appends the set at the end (no type or duplicate test). An empty pointer throws
    //! RTE::InvalidArgumentError "Pointer may not be NULL (...)" and the list stays.
    void AppendSubSet(std::shared_ptr<I_Set> set);
    //! The set the loading operations read: the first sub set; empty without sub sets.
    std::shared_ptr<I_Set> GetSourceDataSet() const;

    // --- the multi set

    QString GetPath() const override;
    QString GetTitle() const override;
    unsigned int GetSubSetCount() const override;
    //! The path of the sub set.
    QString GetSubSetName(unsigned int index) const override;
    std::shared_ptr<I_Set> GetSubSetAt(unsigned int index) const override;
    //! RTE::NotImplemented: sub sets are appended as sets.
    void AppendSubSet(const QString& name, const std::vector<ScanValueInfo>& scanValues) override;
    //! Whether some sub set's path has the name as its complete base name.
    bool Contains(const QString& name) const override;
    //! The first position holding this very set; RTE::Exception "Specified set '%1' is not
    //! a subset of '%2'" otherwise, RTE::InvalidArgumentError for an empty pointer.
    unsigned int GetSubSetIndex(std::shared_ptr<I_Set> set) const override;
    void RenameSubSet(const QString& oldName, const QString& newName) override;
    //! Removes the first sub set titled `name` from disk (through the factory, into the
    //! trash can when one is given) and from the list.
    bool RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                      std::shared_ptr<SetTrashCan> trashCan) override;
    SetIndex GetSetIndexInSourceSet(const SetIndex& index) const override;
    //! "Image".
    QString GetLabelForSet() const override;
    //! "Image".
    QString GetLabelForSubSets() const override;
    unsigned int getMaxSetSize() const override;
    bool CopySubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                               bool copyFlag) override;
    bool MoveSubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) override;
    //! Does nothing; false.
    bool ChangePathInConfiguration(const QString& oldPath, const QString& newPath) override;

    // --- the set: the first sub set's data

    //! "SET_TYPE_ID_FOLDER".
    QString GetTypeIdentifier() const override;
    bool IsOpen() const override;
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! The first sub set's buffer, unchanged; RTE::VerificationFailed "Invalid set." without
    //! sub sets, "Load buffer failed." when it gives none.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    //! RTE::VerificationFailed "No buffer found in source set." without sub sets.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! (size, 0, size - 1), (0, 0, 0) when empty.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    using C_SetBase::getSourceIndex;
    unsigned int GetSourceIndex(unsigned int index) const override;
    //! 0x400000.
    E_SetType GetSetType() const override;
    void updateSize() override;
    //! Writes nothing; true.
    bool WriteSetFile() override;
    bool IsVirtualDataSet() const override;
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override;
    //! Does nothing; the sub sets stay open.
    void Close() override;

private:
    const std::shared_ptr<I_Set>& subSet(unsigned int index) const;

    mutable std::mutex m_mutex;
    const E_SetType m_setType = SET_TYPE_MULTISET;
    QString m_path;
    QString m_title;
    std::vector<std::shared_ptr<I_Set>> m_subSets;
};
} // namespace SetApi
