/*
 * Adapts a single open set to the multi-set interface by holding a shared pointer to it and
 * answering from it. Both constructors end in the same check, and m_set is not reassigned
 * afterwards, so the other methods dereference it without testing it again. The two labels are the
 * only state that changes later.
 */
#include "Core/Sets/MultiSetFacade.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>

#include <utility>

namespace SetApi
{
MultiSetFacade::MultiSetFacade(const QString& path) : MultiSetFacade(C_SetFactory::Instance().Open(path, true)) {}

MultiSetFacade::MultiSetFacade(std::shared_ptr<I_Set> set)
    : m_set(std::move(set)), m_labelForSet(QStringLiteral("Image")), m_labelForSubSets(QStringLiteral("Cycle"))
{
    // Checks the member, since the parameter has been moved from; a throw here means no facade
    // comes into being.
    VerifySingleSet();
}

MultiSetFacade::~MultiSetFacade() = default;

void MultiSetFacade::VerifySingleSet() const
{
    // A non-null pointer is not enough: MultiSet::GetSubSetAt, for one, returns a C_NullSet for an
    // unusable name. The null test must precede the dereference below.
    if (!m_set || dynamic_cast<const C_NullSet*>(m_set.get()))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    if (IsMultiSet(*m_set))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
}

QString MultiSetFacade::GetPath() const
{
    return m_set->GetPath();
}

QString MultiSetFacade::GetTitle() const
{
    return m_set->GetTitle();
}

unsigned int MultiSetFacade::GetSubSetCount() const
{
    return 1;
}

QString MultiSetFacade::GetSubSetName(unsigned int index) const
{
    if (index != 0)
        RTE_THROW(RTE::Exception, QString{});
    // This is the full path, while Contains compares only the base name.
    return GetPath();
}

std::shared_ptr<I_Set> MultiSetFacade::GetSubSetAt(unsigned int index) const
{
    if (index != 0)
        RTE_THROW(RTE::Exception, QString{});
    return m_set;
}

void MultiSetFacade::AppendSubSet(const QString&, const std::vector<ScanValueInfo>&) {}

bool MultiSetFacade::Contains(const QString& name) const
{
    // For "/data/run.1.set" the name is "run.1"; neither "run" nor "run.1.set" matches.
    return name == QFileInfo(m_set->GetPath()).completeBaseName();
}

unsigned int MultiSetFacade::GetSubSetIndex(std::shared_ptr<I_Set> set) const
{
    // Paths are compared, not pointers, so another object opened on the same path also gets index
    // 0.
    if (RTE_NOT_NULL(set)->GetPath() != m_set->GetPath())
        RTE_THROW(RTE::Exception, QString{});
    return 0;
}

void MultiSetFacade::RenameSubSet(const QString&, const QString&) {}

bool MultiSetFacade::RemoveSubSet(const QString&, const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&,
                                  std::shared_ptr<SetTrashCan>)
{
    return true;
}

SetIndex MultiSetFacade::GetSetIndexInSourceSet(const SetIndex& index) const
{
    return index;
}

QString MultiSetFacade::GetLabelForSet() const
{
    return m_labelForSet;
}

QString MultiSetFacade::GetLabelForSubSets() const
{
    return m_labelForSubSets;
}

unsigned int MultiSetFacade::getMaxSetSize() const
{
    // With one sub set the maximum is its own size, asked anew on each call.
    return m_set->getSize();
}

bool MultiSetFacade::CopySubSetsToMultiSet(const QList<QString>&, std::shared_ptr<I_MultiSet>,
                                           const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&, bool)
{
    return true;
}

bool MultiSetFacade::MoveSubSetsToMultiSet(const QList<QString>&, std::shared_ptr<I_MultiSet>,
                                           const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&)
{
    return true;
}

bool MultiSetFacade::ChangePathInConfiguration(const QString&, const QString&)
{
    return false;
}

void MultiSetFacade::SetLabelForSet(const QString& label)
{
    m_labelForSet = label;
}

void MultiSetFacade::SetLabelForSubSet(const QString& label)
{
    m_labelForSubSets = label;
}
} // namespace SetApi
