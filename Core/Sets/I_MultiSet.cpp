/*
 * Tells whether a set is a multi set or belongs to one, and reads items through either kind. The
 * multi-set view is found by a run-time cast of the opened set, while membership is found from the
 * folder above the set, opened through the shared set factory. The yes-or-no questions turn an
 * RTE::Exception from opening a set into false plus a log entry, whereas the casts and
 * GetMultiSetFromSubSet throw. Item access goes through the sub set for a multi set and straight
 * to the set otherwise.
 */
#include "Core/Sets/I_MultiSet.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetNames.h"

#include "Core/Common/Exception.h"

#include <QDir>
#include <QFileInfo>

namespace SetApi
{
I_ScanInfo::~I_ScanInfo() = default;

I_MultiSet::~I_MultiSet() = default;

namespace
{
bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

//! The absolute path of the folder that holds the set's folder.
QString parentFolder(const I_Set& set)
{
    // Works on the path text alone: "/data/loop/run1" gives "/data/loop", whether or not a set
    // exists there.
    return QFileInfo(QFileInfo(set.GetPath()).absoluteFilePath()).absolutePath();
}
} // namespace

bool IsMultiSet(std::shared_ptr<I_Set> set)
{
    return set && IsMultiSet(*set);
}

bool IsMultiSet(const I_Set& set)
{
    // I_Set and I_MultiSet are separate interfaces that a multi set implements side by side, so
    // only a dynamic_cast can get from one to the other.
    return dynamic_cast<const I_MultiSet*>(&set) != nullptr;
}

bool isMultiSet(const QString& path)
{
    // The name check is inside the try block too, so a name refused with an RTE::Exception ends as
    // false just like a failed opening.
    try
    {
        // The name as every reading call takes it ("D/x.set" and "D/x/" name the set D/x).
        const QString name = CheckedReadSetName(path);
        // Tested before opening, so a path without a folder gives false without an entry in the
        // set log.
        if (!isFolder(name))
            return false;
        return IsMultiSet(C_SetFactory::Instance().Open(name, true));
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("isMultiSet"), QStringLiteral("false"), path, error);
        return false;
    }
}

std::shared_ptr<I_MultiSet> CastToMultiSet(std::shared_ptr<I_Set> set)
{
    // The cast yields an empty pointer both for an empty argument and for a set of another kind.
    // One test covers both cases, and only the message tells them apart.
    std::shared_ptr<I_MultiSet> multiSet = std::dynamic_pointer_cast<I_MultiSet>(set);
    if (!multiSet)
    {
        const QString name = set ? set->GetPath() : QStringLiteral("<empty set>");
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("CastToMultiSet failed for %1").arg(name));
    }
    return multiSet;
}

const I_MultiSet& CastToMultiSet(const I_Set& set)
{
    // The pointer form of the cast gives nullptr on a mismatch, which allows an
    // RTE::VerificationFailed. A reference cast would throw std::bad_cast instead.
    const auto* multiSet = dynamic_cast<const I_MultiSet*>(&set);
    if (!multiSet)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    return *multiSet;
}

I_MultiSet& CastToMultiSet(I_Set& set)
{
    auto* multiSet = dynamic_cast<I_MultiSet*>(&set);
    if (!multiSet)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    return *multiSet;
}

bool IsSetPartOfAnyMultiSet(std::shared_ptr<I_Set> set)
{
    return set && IsSetPartOfAnyMultiSet(*set);
}

// Lying in a multi set's folder is not enough, the list must contain the name. For
// "/data/loop/run1" the set at "/data/loop" is opened and asked for "run1".
bool IsSetPartOfAnyMultiSet(const I_Set& set)
{
    const QString parent = parentFolder(set);
    C_SetFactory& factory = C_SetFactory::Instance();
    if (!factory.Exists(parent))
        return false;
    try
    {
        const std::shared_ptr<I_MultiSet> multiSet = std::dynamic_pointer_cast<I_MultiSet>(factory.Open(parent, true));
        if (!multiSet)
            return false;
        return multiSet->Contains(QFileInfo(set.GetPath()).fileName());
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("IsSetPartOfAnyMultiSet"), QStringLiteral("false"), parent,
                                        error);
        return false;
    }
}

bool isPartOfMultiSet(const QString& path)
{
    if (!isFolder(path))
        return false;
    // Declared outside the try block because the membership test runs after it. That test handles
    // a parent that cannot be opened itself, and logs the parent's path instead of this one.
    std::shared_ptr<I_Set> set;
    try
    {
        set = C_SetFactory::Instance().Open(path, true);
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("isPartOfMultiSet"), QStringLiteral("false"), path, error);
        return false;
    }
    return set && IsSetPartOfAnyMultiSet(*set);
}

std::shared_ptr<I_MultiSet> GetMultiSetFromSubSet(std::shared_ptr<I_Set> subSet)
{
    if (!subSet)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Sub set is nullptr"));
    return GetMultiSetFromSubSet(*subSet);
}

// Looks only at the folder above and does not ask whether its list contains the sub set.
// Exceptions from opening the parent reach the caller.
std::shared_ptr<I_MultiSet> GetMultiSetFromSubSet(const I_Set& subSet)
{
    return CastToMultiSet(C_SetFactory::Instance().Open(parentFolder(subSet), true));
}

SetIndex GetSourceSetIndex(std::shared_ptr<I_Set> set, const SetIndex& index)
{
    if (!set)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set is nullptr"));
    if (const auto* multiSet = dynamic_cast<const I_MultiSet*>(set.get()))
        return multiSet->GetSetIndexInSourceSet(index);
    // A plain set has no sub sets, so the incoming sub-set index is ignored: index 7 in sub set 3
    // gives getSourceIndex(7) with sub-set index 0.
    return SetIndex(set->getSourceIndex(index.index), 0);
}

DataObjects::GlobalAndFrameAttributes GetGlobalAndFrameAttributes(std::shared_ptr<I_Set> set, const SetIndex& index)
{
    // Remembers which set is being read, for the log entry. It is switched to the sub set's name
    // before that sub set is opened, so a failed opening is logged under the right name.
    QString reading = set ? set->GetPath() : QString();
    try
    {
        std::shared_ptr<I_Set> toRead = set;
        // An empty pointer is allowed here: the cast gives nullptr, toRead stays empty, and the
        // test before the read leads to empty attributes.
        if (const auto* multiSet = dynamic_cast<const I_MultiSet*>(set.get()))
        {
            // With 3 sub sets, positions 0 to 2 pass and 3 gives empty attributes without a log
            // entry. For a plain set the sub-set index is not looked at.
            if (index.subSetIndex >= multiSet->GetSubSetCount())
                return {};
            reading = multiSet->getSubSetName(index.subSetIndex);
            toRead = multiSet->getSubSetAt(index.subSetIndex);
        }
        if (toRead && index.index < toRead->getSize())
            return toRead->getAttributes(index.index);
    }
    catch (const std::exception& error)
    {
        // Empty attributes are the answer; why (a sub set that cannot be read, a damaged
        // buffer) goes to the set log.
        C_SetUtilities::LogSetNotUsable(QStringLiteral("GetGlobalAndFrameAttributes"),
                                        QStringLiteral("empty attributes"), reading, error);
    }
    return {};
}

QString GetLabelForSubSets(std::shared_ptr<I_Set> set)
{
    const auto* multiSet = dynamic_cast<const I_MultiSet*>(set.get());
    return multiSet ? multiSet->GetLabelForSubSets() : QString();
}

namespace Private
{
// Asks the set itself even when it is a multi set, unlike GetSourceSetIndex, which would use the
// multi set's own mapping with a sub-set index.
unsigned long GetSourceIndexZeroBased(std::shared_ptr<I_Set> set, unsigned long index)
{
    if (!set)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set is nullptr"));
    return set->getSourceIndex(index);
}
} // namespace Private
} // namespace SetApi
