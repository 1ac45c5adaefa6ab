/*
 * Answers index lookups from a vector of shared set pointers. The lookups taking unsigned long
 * forward to their unsigned int twins, so both spellings share one range check and one request
 * counter. The vector and the counter are public, so a test can change the list or read how often
 * a set was asked for between two calls. Operations that would have to write end in a common
 * helper that throws.
 */
#pragma once

// A multi set in memory over a list of sets given by the test (an entry may be null, a set
// that cannot be had). It answers the reading side of I_MultiSet; what would change the list
// or the disk is refused with RTE::NotImplemented.

#include "Core/Sets/DeviceDataScanInfo.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/I_Set.h"

#include "Core/Common/Exception.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace SetTests
{
class ListMultiSet : public SetApi::I_MultiSet
{
public:
    // The parameter hides the member of the same name, so the move takes from the argument. The
    // sets themselves stay shared with the test that made them.
    explicit ListMultiSet(std::vector<std::shared_ptr<SetApi::I_Set>> subSets,
                          QString path = QStringLiteral("/data/Loop"))
        : subSets(std::move(subSets)), m_path(std::move(path))
    {
    }

    QString GetPath() const override { return m_path; }
    QString GetTitle() const override { return QStringLiteral("Loop"); }
    unsigned int GetSubSetCount() const override { return static_cast<unsigned int>(subSets.size()); }
    QString GetSubSetName(unsigned int index) const override
    {
        return QStringLiteral("%1/Sub%2").arg(m_path).arg(checked(index));
    }
    QString getSubSetName(unsigned long index) const override
    {
        return GetSubSetName(static_cast<unsigned int>(index));
    }
    std::shared_ptr<SetApi::I_Set> GetSubSetAt(unsigned int index) const override
    {
        // Counted before the range check, so a request that throws for a bad index is counted too.
        // The counter is mutable because the lookup is const.
        ++subSetRequests;
        return subSets[checked(index)];
    }
    std::shared_ptr<SetApi::I_Set> getSubSetAt(unsigned long index) const override
    {
        return GetSubSetAt(static_cast<unsigned int>(index));
    }
    void AppendSubSet(const QString&, const std::vector<SetApi::ScanValueInfo>&) override { refuse(); }
    bool Contains(const QString&) const override { return false; }
    // Compares pointers, not contents: of duplicate entries the first index is returned, and a
    // null argument finds the first null entry. A set that is not in the list throws instead of
    // giving a special index.
    unsigned int GetSubSetIndex(std::shared_ptr<SetApi::I_Set> set) const override
    {
        for (std::size_t i = 0; i < subSets.size(); ++i)
            if (subSets[i] == set)
                return static_cast<unsigned int>(i);
        refuse();
    }
    void RenameSubSet(const QString&, const QString&) override { refuse(); }
    bool RemoveSubSet(const QString&, const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&,
                      std::shared_ptr<SetApi::SetTrashCan>) override
    {
        refuse();
    }
    SetApi::SetIndex GetSetIndexInSourceSet(const SetApi::SetIndex& index) const override { return index; }
    QString GetLabelForSet() const override { return QStringLiteral("Image"); }
    QString GetLabelForSubSets() const override { return QStringLiteral("Cycle"); }
    // Null entries are skipped, so sizes 3, null, 5 give 5; an empty list gives 0.
    unsigned int getMaxSetSize() const override
    {
        unsigned int size = 0;
        for (const auto& set : subSets)
            if (set && set->getSize() > size)
                size = set->getSize();
        return size;
    }
    bool CopySubSetsToMultiSet(const QList<QString>&, std::shared_ptr<SetApi::I_MultiSet>,
                               const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&, bool) override
    {
        refuse();
    }
    bool MoveSubSetsToMultiSet(const QList<QString>&, std::shared_ptr<SetApi::I_MultiSet>,
                               const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&) override
    {
        refuse();
    }
    QString CreateUniqueSubSetTitle(const QString& title) const override { return title; }
    bool ChangePathInConfiguration(const QString&, const QString&) override { refuse(); }
    std::unique_ptr<SetApi::I_ScanInfo> GetScanInfo() const override
    {
        return std::make_unique<SetApi::DeviceDataScanInfo>(*this);
    }

    std::vector<std::shared_ptr<SetApi::I_Set>> subSets;
    mutable int subSetRequests = 0;

private:
    // Hands the index back unchanged so that it can stand inside an expression. With two sets, 0
    // and 1 pass and 2 throws; with an empty list every index throws.
    unsigned int checked(unsigned int index) const
    {
        if (index >= subSets.size())
            RTE_THROW(RTE::Exception, QStringLiteral("invalid subset index %1").arg(index));
        return index;
    }
    // Being noreturn, it lets overrides with a return type consist of this call alone.
    [[noreturn]] static void refuse() { RTE_THROW(RTE::NotImplemented, QString{}); }

    QString m_path;
};
} // namespace SetTests
