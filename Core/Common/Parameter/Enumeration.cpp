/*
 * Implements a choice among named integer entries. An enumeration owns an ordered list of shared
 * entries and points to the current one, which is either an element of that list or a placeholder
 * outside it, so that the pointer need not be null when nothing is chosen. The overloads that
 * select by value or name end in the iterator overload, which stores the choice and reports it.
 * Changes to the list are reported separately through EntriesChanged.
 */
#include "Core/Common/Parameter/Enumeration.h"

#include <sstream>

namespace RTE::Parameter
{
namespace
{
void registerEntryMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_EnumerationEntry>>("RTE::Parameter::EnumerationEntry");
        qRegisterMetaType<long long>("int64_t");
        return true;
    }();
    (void)registered;
}

// Each call makes a new object. The current entry is recognised by address, so a placeholder is
// never mistaken for a listed entry. Its value is 0, which makes GetCurrentValue return 0 when
// nothing is chosen; IsCurrentEntryInvalid tells that apart from a real entry with value 0.
std::shared_ptr<C_EnumerationEntry> makePlaceholder()
{
    return Private::CreateEnumerationEntry(C_Enumeration::ENTRY_INVALID, C_Enumeration::ENTRY_INVALID,
                                           C_Enumeration::ENTRY_INVALID, 0);
}
} // namespace

C_EnumerationEntry::C_EnumerationEntry(const QString& name, const QString& label, const QString& description,
                                       long long value)
    : m_value(value)
{
    registerEntryMetaTypes();
    SetAccessMode(ReadWrite);
    SetName(name);
    SetDescription(description);
    SetLabel(label);
    // The entry ends up read-only, so SetValue throws until another access mode is set. The
    // initial value is unaffected because the initializer list stores it directly.
    SetAccessMode(ReadOnly);
}

C_EnumerationEntry::~C_EnumerationEntry() = default;

bool C_EnumerationEntry::operator==(const C_Node& other) const
{
    if (this == &other)
        return true;
    auto otherEntry = dynamic_cast<const C_EnumerationEntry*>(&other);
    return otherEntry && BaseEquals(other) && m_value == otherEntry->m_value;
}

long long C_EnumerationEntry::GetValue() const
{
    return m_value;
}

void C_EnumerationEntry::SetValue(long long value)
{
    // The access check precedes the comparison, so even writing the present value to a read-only
    // entry throws.
    if (GetAccessMode() == ReadOnly)
        RTE_THROW(RTE::Exception, QStringLiteral("C_EnumerationEntry::SetValue: Access denied."));
    if (value == m_value)
        return;
    m_value = value;
    NotifyValueChanged();
}

std::string C_EnumerationEntry::dump() const
{
    return C_Node::dump() + " EnumEntry: " + std::to_string(m_value);
}

QString C_EnumerationEntry::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_EnumerationEntry::GetStaticTypeName()
{
    return QStringLiteral("EnumerationEntry");
}
// Copying onto an entry deliberately has no effect; CopyEverything transfers entries by building
// new ones.
void C_EnumerationEntry::CopyValues(std::shared_ptr<C_Node>) {}
void C_EnumerationEntry::NotifyValueChangedWithValue()
{
    emit ValueChanged(m_value);
}

std::ostream& operator<<(std::ostream& stream, const C_EnumerationEntry& entry)
{
    return stream << entry.dump();
}

const QString C_Enumeration::ENTRY_INVALID = QStringLiteral("__invalid__");
const QString C_Enumeration::EditorComboBox = QStringLiteral("ComboBox");
const QString C_Enumeration::EditorListView = QStringLiteral("ListView");

C_Enumeration::C_Enumeration()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_Enumeration>>("RTE::Parameter::Enumeration");
        qRegisterMetaType<std::shared_ptr<C_EnumerationEntry>>("RTE::Parameter::EnumerationEntry");
        qRegisterMetaType<EntryList>("RTE::Parameter::EnumerationEntries");
        return true;
    }();
    (void)registered;
    m_currentEntry = makePlaceholder();
}

C_Enumeration::~C_Enumeration() = default;

const C_Enumeration::EntryList& C_Enumeration::GetEntries() const
{
    return m_entries;
}

void C_Enumeration::AddEntry(std::shared_ptr<C_EnumerationEntry> entry)
{
    // Runs before the list is touched, so a null or duplicate entry leaves the enumeration
    // unchanged.
    ThrowIfNotUnique(RTE_NOT_NULL(entry));
    const bool wasEmpty = m_entries.empty();
    m_entries.push_back(std::move(entry));
    // The first entry becomes the current one automatically. Later entries leave the choice alone
    // and only notify.
    if (wasEmpty)
        SetCurrentEntry(m_entries.cbegin());
    else
        NotifyValueChanged();
    NotifyEntriesChangedWithValue();
}

void C_Enumeration::Clear()
{
    SetCurrentEntryInvalid();
    m_entries.clear();
    NotifyEntriesChangedWithValue();
}

void C_Enumeration::Erase(const QString& name)
{
    // Erasing needs the exact spelling, whatever case sensitivity is set for choosing an entry.
    auto found = FindExactly(name);
    if (found == m_entries.end())
        RTE_THROW(RTE::Exception, QStringLiteral("Cannot erase entry. Specified entry not available: ") + name);
    // This has to be read before the erase, which invalidates the iterator.
    const bool wasCurrent = *found == m_currentEntry;
    const EntryList::const_iterator next = m_entries.erase(found);
    if (wasCurrent)
    {
        if (m_entries.empty())
            SetCurrentEntryInvalid();
        else
            SetCurrentEntry(next != m_entries.end() ? next : std::prev(m_entries.cend()));
    }
    // Watchers of the entries learn of every removal, also of an entry that was not current.
    NotifyEntriesChangedWithValue();
}

std::shared_ptr<C_EnumerationEntry> C_Enumeration::GetCurrentEntry() const
{
    if (!m_currentEntry)
        RTE_THROW(RTE::Exception, QStringLiteral("C_Enumeration::GetCurrentEntry: No Entry available!"));
    return m_currentEntry;
}

long long C_Enumeration::GetCurrentValue() const
{
    return GetCurrentEntry()->GetValue();
}

void C_Enumeration::SetCurrentEntry(long long value)
{
    if (GetCurrentEntry()->GetValue() == value)
        return;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
    {
        if ((*it)->GetValue() == value)
        {
            SetCurrentEntry(it);
            return;
        }
    }
    RTE_THROW(RTE::Exception, QStringLiteral("The enumeration '%1' has no entry %2").arg(GetName()).arg(value));
}

void C_Enumeration::SetCurrentEntry(const QString& name)
{
    // If the current name already matches under the set case sensitivity, nothing is stored or
    // reported: with case ignored, asking for "red" while "Red" is current does nothing.
    if (QString::compare(GetCurrentEntry()->GetName(), name, m_caseSensitivity) == 0)
        return;
    const auto found = FindMatching(name);
    if (found == m_entries.cend())
        RTE_THROW(RTE::Exception, QStringLiteral("The enumeration '%1' has no entry '%2'").arg(GetName(), name));
    SetCurrentEntry(found);
}

// The position must come from this enumeration's own list. There is no test for an unchanged
// choice, so selecting the current entry again reports it again.
void C_Enumeration::SetCurrentEntry(EntryList::const_iterator position)
{
    if (position == m_entries.cend())
        RTE_THROW(RTE::Exception, QStringLiteral("Cannot set current entry. Specified entry not available."));
    m_currentEntry = *position;
    NotifyValueChanged();
    // Reported whether signals are enabled or not: views must always follow the choice.
    emit CurrentEntryChanged(m_currentEntry);
}

void C_Enumeration::SetCurrentEntryInvalid()
{
    // Sends no signal itself; Clear, Erase and CopyEverything call NotifyEntriesChangedWithValue
    // afterwards.
    m_currentEntry = makePlaceholder();
}

bool C_Enumeration::IsCurrentEntryInvalid() const
{
    // Compares addresses, so an entry that merely equals the current one does not count. An empty
    // list always gives true.
    for (const auto& entry : m_entries)
        if (entry == m_currentEntry)
            return false;
    return true;
}

void C_Enumeration::setCaseSensitivity(Qt::CaseSensitivity sensitivity)
{
    m_caseSensitivity = sensitivity;
}
Qt::CaseSensitivity C_Enumeration::GetCaseSensitivity() const
{
    return m_caseSensitivity;
}

bool C_Enumeration::Contains(const QString& name) const
{
    return FindMatching(name) != m_entries.cend();
}

void C_Enumeration::ThrowIfNotUnique(std::shared_ptr<C_EnumerationEntry> entry) const
{
    for (const auto& existing : m_entries)
    {
        // A shared value or a shared name is enough for refusal. Names are compared exactly here,
        // so "On" and "on" may both be added; a lookup that ignores case then finds the earlier
        // one.
        if (*existing == *entry || existing->GetValue() == entry->GetValue() || existing->GetName() == entry->GetName())
            RTE_THROW(RTE::Exception, QStringLiteral("Enumeration entry not unique: %1 equals to %2")
                                          .arg(entry->GetName(), existing->GetName()));
    }
}

void C_Enumeration::CopyEverything(std::shared_ptr<C_Node> source)
{
    m_entries.clear();
    SetCurrentEntryInvalid();
    const auto sourceEnumeration = CastToEnumeration(std::move(source));
    // If the source has nothing chosen, this is the placeholder's name. Unless an entry bears that
    // name, the loop finds no match and this enumeration keeps its own placeholder.
    const QString currentName = sourceEnumeration->GetCurrentEntry()->GetName();
    for (const auto& sourceEntry : sourceEnumeration->m_entries)
    {
        // Entries are rebuilt rather than shared, so later changes to an entry of the source do
        // not show up here.
        auto entry = Private::CreateEnumerationEntry(sourceEntry->GetName(), sourceEntry->GetLabel(),
                                                     sourceEntry->GetDescription(), sourceEntry->GetValue());
        entry->SetVisibilityLevel(sourceEntry->GetVisibilityLevel());
        // A new entry starts read-only, so the source's mode has to be carried over explicitly.
        entry->SetAccessMode(sourceEntry->GetAccessMode());
        m_entries.push_back(entry);
        if (entry->GetName() == currentName)
            m_currentEntry = entry;
    }
    m_caseSensitivity = sourceEnumeration->m_caseSensitivity;
    NotifyEntriesChangedWithValue();
    // The copied state is reported even while signals are disabled.
    NotifyValueChangedWithValue();
}

void C_Enumeration::NotifyEntriesChangedWithValue()
{
    if (AreSignalsEnabled())
        emit EntriesChanged(m_entries);
}

QString C_Enumeration::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Enumeration::GetStaticTypeName()
{
    return QStringLiteral("Enumeration");
}

void C_Enumeration::CopyValues(std::shared_ptr<C_Node> source)
{
    const QString name = CastToEnumeration(std::move(source))->GetCurrentEntry()->GetName();
    // Only the choice is transferred, and by name: the value behind that name may differ here. A
    // name this enumeration does not offer leaves the current choice as it is, without an error.
    if (Contains(name))
        SetCurrentEntry(name);
}

void C_Enumeration::NotifyValueChangedWithValue()
{
    emit ValueChanged(m_entries);
}

C_Enumeration::EntryList::const_iterator C_Enumeration::FindExactly(const QString& name) const
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if ((*it)->GetName() == name)
            return it;
    return m_entries.cend();
}

// Returns the first entry whose name matches under the set case sensitivity, whereas FindExactly
// ignores that setting.
C_Enumeration::EntryList::const_iterator C_Enumeration::FindMatching(const QString& name) const
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (QString::compare((*it)->GetName(), name, m_caseSensitivity) == 0)
            return it;
    return m_entries.cend();
}

std::shared_ptr<C_Enumeration> CreateEnumeration(const QString& name, const QString& label, const QString& description,
                                                 const QString& preferredEditor)
{
    return Detail::CreateNode<C_Enumeration>(name, label, description, ReadWrite, preferredEditor);
}

std::shared_ptr<C_EnumerationEntry> CreateEnumerationEntry(const QString& name)
{
    // Every entry made this way has the value 0, so an enumeration accepts a second one only after
    // one of the values has been changed.
    return Private::CreateEnumerationEntry(name, QString(), QString(), 0);
}

std::shared_ptr<C_EnumerationEntry> Private::CreateEnumerationEntry(const QString& name, const QString& label,
                                                                    const QString& description, long long value,
                                                                    EntryWithValue)
{
    return std::make_shared<C_EnumerationEntry>(name, label, description, value);
}

std::shared_ptr<C_Enumeration> CastToEnumeration(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Enumeration>(node);
}

std::shared_ptr<C_EnumerationEntry> CastToEnumerationEntry(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_EnumerationEntry, RTE::VerificationFailed>(node);
}
} // namespace RTE::Parameter
