/*
 * Compares two small value types, a set path with an index and a pair of indices, and stores the
 * pair in Settings. Writing and reading the pair must agree on the two keys and on the stored
 * number type.
 */
#include "Core/Sets/SetFileDesc.h"

#include "Core/Sets/SetIndex.h"

#include "Core/Common/Settings.h"

namespace SetApi
{
SetFileDesc::SetFileDesc(const QString& path_, unsigned int index_) : path(path_), index(index_) {}

bool SetFileDesc::IsValid() const
{
    return !path.isEmpty();
}

bool SetFileDesc::operator==(const SetFileDesc& other) const
{
    return index == other.index && path == other.path;
}

bool SetFileDesc::operator!=(const SetFileDesc& other) const
{
    return !(*this == other);
}

SetIndex::SetIndex(unsigned long index_, unsigned long subSetIndex_) : index(index_), subSetIndex(subSetIndex_) {}

bool SetIndex::operator==(const SetIndex& other) const
{
    return index == other.index && subSetIndex == other.subSetIndex;
}

bool SetIndex::operator!=(const SetIndex& other) const
{
    return !(*this == other);
}

namespace
{
const QString IndexKey = QStringLiteral("SetIndex");
const QString SubSetIndexKey = QStringLiteral("SubSetIndex");

unsigned long readOrZero(const Storage::Settings& settings, const QString& key)
{
    // An absent key counts as 0, so DeserializeFrom resets that member instead of keeping its old
    // value.
    if (!settings.Contains(key))
        return 0;
    return static_cast<unsigned long>(settings.GetChild(key, false, 0)->Get<unsigned long long>());
}

bool registerMetaTypes()
{
    qRegisterMetaType<SetFileDesc>("SetApi::SetFileDesc");
    qRegisterMetaType<SetIndex>("SetApi::SetIndex");
    return true;
}

// The initialiser registers both types during static initialisation, so no caller has to; the
// value itself is never read.
[[maybe_unused]] const bool metaTypesRegistered = registerMetaTypes();
} // namespace

void SetIndex::SerializeTo(Storage::Settings& settings) const
{
    // Widened so that the stored type is the same whether unsigned long has 32 or 64 bits.
    settings.Set(IndexKey, static_cast<unsigned long long>(index));
    settings.Set(SubSetIndexKey, static_cast<unsigned long long>(subSetIndex));
}

void SetIndex::DeserializeFrom(const Storage::Settings& settings)
{
    index = readOrZero(settings, IndexKey);
    subSetIndex = readOrZero(settings, SubSetIndexKey);
}
} // namespace SetApi
