#pragma once

// One ordinary set presented as a multi set with exactly one sub set, the set itself, for
// code written against SetApi::I_MultiSet. The facade changes nothing on disk: adding,
// renaming, moving and removing sub sets do nothing.

#include "Core/Sets/MultiSetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT MultiSetFacade : public MultiSetBase
{
public:
    //! Opens the set through the set factory (with its cache) and checks it (VerifySingleSet).
    explicit MultiSetFacade(const QString& path);
    //! Takes the set and checks it (VerifySingleSet).
    explicit MultiSetFacade(std::shared_ptr<I_Set> set);
    ~MultiSetFacade() override;

    QString GetPath() const override;
    QString GetTitle() const override;
    //! Always 1.
    unsigned int GetSubSetCount() const override;
    //! The set's path for index 0; any other index throws RTE::Exception with an empty message.
    QString GetSubSetName(unsigned int index) const override;
    using MultiSetBase::getSubSetName;
    //! The set for index 0; any other index throws RTE::Exception with an empty message.
    std::shared_ptr<I_Set> GetSubSetAt(unsigned int index) const override;
    using MultiSetBase::getSubSetAt;
    //! Does nothing.
    void AppendSubSet(const QString& name, const std::vector<ScanValueInfo>& scanValues) override;
    //! Whether the name is the set's name: the last component of its path without the last
    //! suffix (case-sensitive).
    bool Contains(const QString& name) const override;
    //! 0 when the set's path equals that of the facade's set exactly; otherwise
    //! RTE::Exception with an empty message. A null pointer is refused with
    //! RTE::InvalidArgumentError.
    unsigned int GetSubSetIndex(std::shared_ptr<I_Set> set) const override;
    //! Does nothing.
    void RenameSubSet(const QString& oldName, const QString& newName) override;
    //! Does nothing; true.
    bool RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                      std::shared_ptr<SetTrashCan> trashCan) override;
    //! The index itself.
    SetIndex GetSetIndexInSourceSet(const SetIndex& index) const override;
    //! "Image" unless replaced.
    QString GetLabelForSet() const override;
    //! "Cycle" unless replaced.
    QString GetLabelForSubSets() const override;
    //! The set's size.
    unsigned int getMaxSetSize() const override;
    //! Does nothing; true.
    bool CopySubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                               bool flag) override;
    //! Does nothing; true.
    bool MoveSubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<I_MultiSet> target,
                               const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) override;
    //! Does nothing; false.
    bool ChangePathInConfiguration(const QString& oldName, const QString& newName) override;

    void SetLabelForSet(const QString& label);
    void SetLabelForSubSet(const QString& label);

private:
    //! RTE::InvalidArgumentError with an empty message for a missing or null set and for a
    //! set that is itself a multi set.
    void VerifySingleSet() const;

    std::shared_ptr<I_Set> m_set;
    QString m_labelForSet;
    QString m_labelForSubSets;
};
} // namespace SetApi
