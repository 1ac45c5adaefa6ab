#pragma once

// Shared by the sources of the stored multi set: its failures carry the location
// "MultiSet" whichever of its sources raises them.

#include "Core/Common/Exception.h"

#include <QString>

#include <memory>

#define MULTISET_THROW(ExceptionType, ...)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        ExceptionType multiSetException_{__VA_ARGS__};                                                                 \
        multiSetException_.setLocation(QStringLiteral("MultiSet"), __LINE__);                                          \
        multiSetException_.log();                                                                                      \
        throw multiSetException_;                                                                                      \
    } while (false)

namespace SetApi
{
class I_Set;
} // namespace SetApi

namespace SetApi::Private
{
//! The path of the set entry `name` inside `folder`: SetApi::pathOfNameInFolder with one
//! component, and a name short enough that its ".set" file can exist beside its folder.
//! Throws RTE::InvalidArgumentError naming the name and the folder otherwise.
QString setEntryPath(const QString& folder, const QString& name);
//! Whether setEntryPath accepts the name (it throws nothing).
bool isValidSetEntryName(const QString& name);

//! setEntryPath for a sub set of the multi set in `multiSetFolder`; also refused is a name
//! whose folder or ".set" file is, links resolved, the multi set's folder, its ".set" file
//! or its sub-set list file.
QString subSetEntryPath(const QString& multiSetFolder, const QString& name);

//! Opens the listed sub set at the path through the factory. A sub set whose parameter
//! file is there but that the factory does not open (a damaged file, one that is no
//! parameter file, a type this library does not read) throws RTE::FileError naming it:
//! the items from there on have no known place, and an empty set in its stead would give
//! other sub sets' items under their indexes. A missing sub set gives the factory's
//! closed null set.
std::shared_ptr<I_Set> openListedSubSet(const QString& path);

//! A listed sub set is changed through its multi set only: the factory's calls that remove,
//! move, rename or write over a set by path refuse one (Management::refuseListedSubSet),
//! since its multi set would go on listing it. While an object of this class lives, this
//! thread's factory calls act for the multi set in `multiSetFolder`, which keeps its list
//! with the change, and its sub sets pass.
class SubSetChangeByItsMultiSet
{
public:
    explicit SubSetChangeByItsMultiSet(const QString& multiSetFolder);
    ~SubSetChangeByItsMultiSet();
    SubSetChangeByItsMultiSet(const SubSetChangeByItsMultiSet&) = delete;
    SubSetChangeByItsMultiSet& operator=(const SubSetChangeByItsMultiSet&) = delete;

    //! Whether this thread's calls act for the multi set in the folder (links resolved).
    static bool active(const QString& multiSetFolder);
};
} // namespace SetApi::Private
