#pragma once

#include "Core/Common/Parameter/Node.h"

#include <list>

namespace RTE::Parameter
{
//! One named option of an enumeration, standing for a 64-bit value. New entries are read-only.
class WEXBASE_EXPORT C_EnumerationEntry : public C_Node
{
    Q_OBJECT

public:
    C_EnumerationEntry(const QString& name, const QString& label, const QString& description, long long value);
    ~C_EnumerationEntry() override;

    bool operator==(const C_Node& other) const override;
    bool operator!=(const C_Node& other) const { return !(*this == other); }

    virtual long long GetValue() const;
    //! Refused while the entry is read-only; otherwise stores a different value and notifies.
    virtual void SetValue(long long value);

    std::string dump() const override;
    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    //! Entries carry no copyable value state: does nothing.
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void NotifyValueChangedWithValue() override;

signals:
    void ValueChanged(long long value);

private:
    long long m_value = 0;
};

//! A choice of one entry among named options; a placeholder entry named "__invalid__"
//! stands in while no entry is chosen.
class WEXBASE_EXPORT C_Enumeration : public C_Node
{
    Q_OBJECT

public:
    using EntryList = std::list<std::shared_ptr<C_EnumerationEntry>>;

    static const QString ENTRY_INVALID;
    static const QString EditorComboBox;
    static const QString EditorListView;

    C_Enumeration();
    ~C_Enumeration() override;

    virtual const EntryList& GetEntries() const;
    //! Appends an entry whose name and value are unique; the first entry becomes current.
    virtual void AddEntry(std::shared_ptr<C_EnumerationEntry> entry);
    //! Removes all entries; the placeholder becomes current.
    virtual void Clear();
    //! Removes the entry of exactly that name; a removed current entry is replaced by its
    //! successor (or the new last entry).
    virtual void Erase(const QString& name);
    virtual std::shared_ptr<C_EnumerationEntry> GetCurrentEntry() const;
    virtual long long GetCurrentValue() const;
    virtual void SetCurrentEntry(long long value);
    virtual void SetCurrentEntry(const QString& name);
    virtual void setCaseSensitivity(Qt::CaseSensitivity sensitivity);
    virtual bool Contains(const QString& name) const;
    //! Replaces entries, current entry and case sensitivity by copies of the source's.
    virtual void CopyEverything(std::shared_ptr<C_Node> source);
    virtual void NotifyEntriesChangedWithValue();

    //! Chooses the entry at the position and notifies, even if it already was current.
    void SetCurrentEntry(EntryList::const_iterator position);
    //! A new placeholder becomes current; nothing is emitted.
    void SetCurrentEntryInvalid();
    //! Whether the placeholder stands in as current entry.
    bool IsCurrentEntryInvalid() const;
    //! Throws unless the entry's name and value differ from those of every entry held.
    void ThrowIfNotUnique(std::shared_ptr<C_EnumerationEntry> entry) const;
    Qt::CaseSensitivity GetCaseSensitivity() const;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    //! Chooses the entry named like the source's current entry, if there is one.
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void NotifyValueChangedWithValue() override;

signals:
    void ValueChanged(std::list<std::shared_ptr<RTE::Parameter::C_EnumerationEntry>> entries);
    void EntriesChanged(std::list<std::shared_ptr<RTE::Parameter::C_EnumerationEntry>> entries);
    void CurrentEntryChanged(std::shared_ptr<RTE::Parameter::C_EnumerationEntry> entry);

private:
    EntryList::const_iterator FindExactly(const QString& name) const;
    EntryList::const_iterator FindMatching(const QString& name) const;

    EntryList m_entries;
    std::shared_ptr<C_EnumerationEntry> m_currentEntry;
    Qt::CaseSensitivity m_caseSensitivity = Qt::CaseSensitive;
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_EnumerationEntry& entry);

WEXBASE_EXPORT std::shared_ptr<C_Enumeration> CreateEnumeration(const QString& name, const QString& label,
                                                                const QString& description,
                                                                const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_EnumerationEntry> CreateEnumerationEntry(const QString& name);
WEXBASE_EXPORT std::shared_ptr<C_Enumeration> CastToEnumeration(std::shared_ptr<C_Node> node);
WEXBASE_EXPORT std::shared_ptr<C_EnumerationEntry> CastToEnumerationEntry(std::shared_ptr<C_Node> node);

namespace Private
{
//! Tag that selects the full entry factory.
struct EntryWithValue
{
};

WEXBASE_EXPORT std::shared_ptr<C_EnumerationEntry> CreateEnumerationEntry(const QString& name, const QString& label,
                                                                          const QString& description, long long value,
                                                                          EntryWithValue = {});
} // namespace Private
} // namespace RTE::Parameter

Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Enumeration>)
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_EnumerationEntry>)
