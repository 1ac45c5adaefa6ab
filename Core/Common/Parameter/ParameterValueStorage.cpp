/*
 * Stores the value-carrying parameter nodes in settings nodes and reads them back. A writer puts
 * the common node fields down first and then the keys of its kind; a reader builds a fresh node
 * through its factory, merges the common fields and then applies the stored values, taking
 * defaults for missing keys. Integers and doubles share templates for range, value and step, and
 * small overloads choose the text form for each number type. Doubles bypass the general settings
 * form so that they read back exactly. An enumeration also stores its entries as nodes and its
 * current entry by name.
 */
#include "Core/Common/Parameter/ParameterStorageDetail.h"

#include "Core/Common/SettingsContainers.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Storage
{
using namespace RTE::Parameter;

namespace
{
// These texts are the stored format, shared by the writers and readers below. After a change to
// one of them, nodes stored earlier no longer supply that key and the readers fall back to their
// defaults.
const QString ValueKey = QStringLiteral("Value");
const QString ValuesKey = QStringLiteral("Values");
const QString MinKey = QStringLiteral("Min");
const QString MaxKey = QStringLiteral("Max");
const QString StepKey = QStringLiteral("Step");
const QString EntriesKey = QStringLiteral("Entries");
const QString CurrentEntryKey = QStringLiteral("CurrentEntry");
// Class and child name of the hand-built list of doubles; setNumbers and getNumbers must agree on
// both, since the reader treats a node of another class as an empty list.
const QString ListClass = QStringLiteral("list");
const QString ItemKey = QStringLiteral("item");

// Doubles are written in the shortest form that reads back exactly (at most 17 digits): the
// fifteen digits of the general settings form lose the last bits of a value and turn the
// largest finite doubles, the bounds of every full-range node, into texts that overflow.

QString exactText(double value)
{
    // The sum 0.1 + 0.2 becomes "0.30000000000000004" and reads back bit for bit, where fifteen
    // digits would give "0.3"; a plain 0.1 still stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

//! A stored double; a text that overflows is a finite bound written with too few digits
//! (as fifteen-digit files hold them) and reads as the largest finite double of its sign.
double doubleFromText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        return value;
    if (std::isinf(value))
        return std::copysign(std::numeric_limits<double>::max(), value);
    // Text that is no number at all, an empty one included, reads as zero rather than as an error.
    return 0.0;
}

// The overload pairs from here on let the templates below handle both number types with the same
// calls; integers take the general settings form, doubles the exact text.
void setNumber(Settings& settings, const QString& key, long long value)
{
    settings.Set(key, value);
}

void setNumber(Settings& settings, const QString& key, double value)
{
    // A key that the settings node reports as a collection is left as it is, and the value is then
    // not written.
    if (!settings.IsCollection(key))
        settings.SetChild(key, ClassTagOf<double>(), exactText(value), false, 0);
}

long long getNumber(const Settings& settings, const QString& key, long long defaultValue)
{
    return settings.Get(key, defaultValue);
}

double getNumber(const Settings& settings, const QString& key, double defaultValue)
{
    // The default stands in for a missing key only. A "Step" that is present but unreadable gives
    // 0.0 from doubleFromText, not the default of 1.
    if (!settings.Contains(key))
        return defaultValue;
    return doubleFromText(settings.GetChild(key, false, 0)->GetValue(ClassTagOf<double>()));
}

void setNumbers(Settings& settings, const QString& key, const std::vector<long long>& values)
{
    settings.Set(key, values);
}

void setNumbers(Settings& settings, const QString& key, const std::vector<double>& values)
{
    // The list node is made even for an empty vector, so an empty list is stored as a "list" node
    // without items. Each element gets its position as index, which keeps the order for the
    // reader.
    const auto list = settings.CreateNode(key);
    list->SetVersion(1);
    list->SetClass(ListClass);
    for (unsigned long i = 0; i < values.size(); ++i)
        list->SetChild(ItemKey, ClassTagOf<double>(), exactText(values[i]), true, i);
}

void getNumbers(const Settings& settings, const QString& key, std::vector<long long>& values)
{
    values = settings.Get(key, std::vector<long long>());
}

void getNumbers(const Settings& settings, const QString& key, std::vector<double>& values)
{
    // Cleared first, so that both early returns below leave an empty vector and not the caller's
    // earlier contents.
    values.clear();
    if (!settings.Contains(key))
        return;
    const auto list = settings.GetChild(key, false, 0);
    if (!list->IsClass(ListClass))
        return;
    const unsigned long count = list->Count(ItemKey);
    for (unsigned long i = 0; i < count; ++i)
        values.push_back(doubleFromText(list->GetChild(ItemKey, true, i)->GetValue(ClassTagOf<double>())));
}

//! The bounds a numeric reader takes when "Min" or "Max" is missing.
template <typename T>
RTE::RangeT<T> defaultBounds()
{
    // For doubles these are -2^63 and 2^63, not the limits of the type. The double readers create
    // their nodes with the full finite range, but a missing "Min" or "Max" still ends up as the
    // bound given here.
    if constexpr (std::is_floating_point_v<T>)
        return {-9223372036854775808.0, 9223372036854775808.0};
    else
        return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

//! The stored "Min" and "Max" as read, not yet ordered.
template <typename T>
RTE::RangeT<T> storedBounds(const Settings& settings)
{
    const auto defaults = defaultBounds<T>();
    return {getNumber(settings, MinKey, defaults.min), getNumber(settings, MaxKey, defaults.max)};
}

//! Writes the common node fields and then the kind's keys.
template <typename Kind, typename Keys>
Settings& writeValueNode(Settings& settings, const Kind& node, Keys writeKeys)
{
    // The cast selects the overload for the common node fields; a numeric node also matches the
    // template for its numeric base, which writes other keys.
    SerializeTo(settings, static_cast<const C_Node&>(node));
    writeKeys();
    return settings;
}

//! Refuses an enumeration whose entries lost their uniqueness after they were added (a name
//! or value changed through the entry): its reader would refuse the stored entries.
void checkEntriesUnique(const C_Enumeration& enumeration)
{
    // Adding the entries to an empty enumeration repeats the check the reader will meet. If "A" =
    // 1 and "B" = 2 were added and the second was later renamed to "A", the second AddEntry
    // refuses it. Signals are off because the probe is only a test.
    C_Enumeration probe;
    probe.EnableSignals(false);
    for (const auto& entry : enumeration.GetEntries())
        probe.AddEntry(entry);
}
} // namespace

// The keys of integer and double --------------------------------------------------------------

template <typename T>
Settings& SerializeTo(Settings& settings, const C_NumericValueT<T>& node)
{
    setNumber(settings, ValueKey, node.GetValue());
    setNumber(settings, MinKey, node.GetRange().min);
    setNumber(settings, MaxKey, node.GetRange().max);
    setNumber(settings, StepKey, node.GetStep());
    return settings;
}

template <typename T>
void DeserializeFrom(const Settings& settings, C_NumericValueT<T>& node)
{
    // The stored range replaces the factory's full range before the value is set. A missing
    // "Value" falls back to the lower bound, not to zero: with "Min" 5, "Max" 10 and nothing else
    // stored, the node gets value 5 and step 1.
    const auto bounds = storedBounds<T>(settings);
    node.SetRange(bounds.min, bounds.max);
    node.SetValue(getNumber(settings, ValueKey, bounds.min));
    node.SetStep(getNumber(settings, StepKey, T(1)));
}

// The keys of the numeric lists ---------------------------------------------------------------

template <typename T>
Settings& SerializeTo(Settings& settings, const C_NumericValueListT<T>& node)
{
    setNumbers(settings, ValuesKey, node.GetValues());
    setNumber(settings, MinKey, node.GetRange().min);
    setNumber(settings, MaxKey, node.GetRange().max);
    return settings;
}

template <typename T>
void DeserializeFrom(const Settings& settings, C_NumericValueListT<T>& node)
{
    const auto bounds = storedBounds<T>(settings);
    node.SetRange(bounds.min, bounds.max);
    // The elements come back as they were stored. A list may hold elements outside its range
    // (its factory and SetRange allow it), and such a list must read back like any other.
    std::vector<T> values;
    getNumbers(settings, ValuesKey, values);
    node.SetValues(values);
}

// The template bodies exist only in this source file, so these instantiations provide them to
// other translation units for the two number types. A further number type needs its own
// instantiations as well as overloads of the number helpers above.
template Settings& SerializeTo(Settings&, const C_NumericValueT<long long>&);
template Settings& SerializeTo(Settings&, const C_NumericValueT<double>&);
template void DeserializeFrom(const Settings&, C_NumericValueT<long long>&);
template void DeserializeFrom(const Settings&, C_NumericValueT<double>&);
template Settings& SerializeTo(Settings&, const C_NumericValueListT<long long>&);
template Settings& SerializeTo(Settings&, const C_NumericValueListT<double>&);
template void DeserializeFrom(const Settings&, C_NumericValueListT<long long>&);
template void DeserializeFrom(const Settings&, C_NumericValueListT<double>&);

// Writers of the kinds ------------------------------------------------------------------------

Settings& ParameterDetail::Write(Settings& settings, const C_Bool& node)
{
    return writeValueNode(settings, node, [&] { settings.Set(ValueKey, node.GetValue()); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_Integer& node)
{
    // The cast to the numeric base picks the template that writes value, range and step; the
    // common fields are already written by then.
    return writeValueNode(settings, node,
                          [&] { SerializeTo(settings, static_cast<const C_NumericValueT<long long>&>(node)); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_Double& node)
{
    return writeValueNode(settings, node,
                          [&] { SerializeTo(settings, static_cast<const C_NumericValueT<double>&>(node)); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_IntegerList& node)
{
    return writeValueNode(settings, node,
                          [&] { SerializeTo(settings, static_cast<const C_NumericValueListT<long long>&>(node)); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_DoubleList& node)
{
    return writeValueNode(settings, node,
                          [&] { SerializeTo(settings, static_cast<const C_NumericValueListT<double>&>(node)); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_Text& node)
{
    return writeValueNode(settings, node, [&] { settings.Set(ValueKey, node.GetValue()); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_TextList& node)
{
    return writeValueNode(settings, node, [&] { settings.Set(ValuesKey, node.GetValues()); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_EnumerationEntry& node)
{
    return writeValueNode(settings, node, [&] { settings.Set(ValueKey, node.GetValue()); });
}

Settings& ParameterDetail::Write(Settings& settings, const C_Enumeration& node)
{
    // Must stay ahead of writeValueNode: a refusal then leaves the settings node untouched.
    checkEntriesUnique(node);
    // The placeholder's name "__invalid__" marks an enumeration without a chosen entry.
    return writeValueNode(settings, node, [&] {
        settings.Set(EntriesKey, node.GetEntries());
        // The current entry is stored by name, which identifies a single entry because the names
        // have just been checked as unique.
        settings.Set(CurrentEntryKey, node.GetCurrentEntry()->GetName());
    });
}

Settings& SerializeTo(Settings& settings, const std::list<std::shared_ptr<C_EnumerationEntry>>& entries)
{
    return Private::SerializeContainer(settings, entries);
}

void DeserializeFrom(const Settings& settings, std::list<std::shared_ptr<C_EnumerationEntry>>& entries)
{
    Private::DeserializeContainer(settings, entries);
}

// Exported writers and readers ----------------------------------------------------------------

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Bool>& node)
{
    // Required throws for an empty pointer before Write touches the settings node; the other
    // exported writers below follow the same pattern.
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Bool>& node)
{
    // FreshNode hands the new node to the caller before the value is read. If a later step throws,
    // the caller holds this partly filled node, not its earlier one.
    auto& flag = ParameterDetail::FreshNode(
        settings, node, CreateBool(QString(), QString(), QString(), ReadWrite, false, C_Bool::EditorCheckBox));
    flag.SetValue(settings.Get(ValueKey, false));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Integer>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Integer>& node)
{
    // The editor is not among the stored keys, so a node that is read back has the one passed
    // here, whatever the written node used. The same holds for the other kinds created with an
    // editor.
    auto& number = ParameterDetail::FreshNode(
        settings, node,
        CreateInteger(QString(), QString(), QString(), ReadWrite, 0, std::numeric_limits<long long>::min(),
                      std::numeric_limits<long long>::max(), C_Integer::EditorSpinBox));
    DeserializeFrom(settings, static_cast<C_NumericValueT<long long>&>(number));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Double>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Double>& node)
{
    constexpr double largest = std::numeric_limits<double>::max();
    // The trailing 2 is not stored either, so it is the same for each double node read here.
    auto& number = ParameterDetail::FreshNode(
        settings, node,
        CreateDouble(QString(), QString(), QString(), ReadWrite, 0.0, -largest, largest, C_Double::EditorSpinBox, 2));
    DeserializeFrom(settings, static_cast<C_NumericValueT<double>&>(number));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_IntegerList>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_IntegerList>& node)
{
    // Created with no elements; the numeric list reader supplies them, and a missing "Values"
    // leaves the list empty.
    auto& list = ParameterDetail::FreshNode(
        settings, node,
        CreateIntegerList(QString(), 0, QString(), QString(), ReadWrite, 0, std::numeric_limits<long long>::min(),
                          std::numeric_limits<long long>::max(), C_IntegerList::EditorLineEdit));
    DeserializeFrom(settings, static_cast<C_NumericValueListT<long long>&>(list));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_DoubleList>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_DoubleList>& node)
{
    constexpr double largest = std::numeric_limits<double>::max();
    auto& list = ParameterDetail::FreshNode(settings, node,
                                            CreateDoubleList(QString(), 0, QString(), QString(), ReadWrite, 0.0,
                                                             -largest, largest, C_DoubleList::EditorLineEdit, 2));
    DeserializeFrom(settings, static_cast<C_NumericValueListT<double>&>(list));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Text>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Text>& node)
{
    auto& text = ParameterDetail::FreshNode(
        settings, node, CreateText(QString(), QString(), QString(), ReadWrite, QString(), C_Text::EditorLineEdit));
    text.SetValue(settings.Get(ValueKey, QString()));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_TextList>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_TextList>& node)
{
    auto& list = ParameterDetail::FreshNode(
        settings, node,
        CreateTextList(QString(), 0, QString(), QString(), ReadWrite, QString(), C_TextList::EditorLineEdit));
    list.SetValues(settings.Get(ValuesKey, std::vector<QString>()));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_EnumerationEntry>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_EnumerationEntry>& node)
{
    // FreshNode has already applied the stored access mode, so it must be remembered here before
    // it is lifted for the value.
    auto& entry = ParameterDetail::FreshNode(settings, node, CreateEnumerationEntry(QString()));
    // An entry refuses new values while it is read-only, as stored entries usually are.
    const E_AccessMode storedMode = entry.GetAccessMode();
    entry.SetAccessMode(ReadWrite);
    // A missing "Value" reads as 0, so two such entries in one enumeration would clash when they
    // are added to it.
    entry.SetValue(settings.Get(ValueKey, 0LL));
    entry.SetAccessMode(storedMode);
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Enumeration>& node)
{
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Enumeration>& node)
{
    auto& enumeration = ParameterDetail::FreshNode(
        settings, node, CreateEnumeration(QString(), QString(), QString(), C_Enumeration::EditorComboBox));
    // Entries are added in stored order, and AddEntry applies its uniqueness check to each. A
    // missing key yields an empty list and the loop does nothing.
    for (const auto& entry : settings.Get(EntriesKey, C_Enumeration::EntryList()))
        enumeration.AddEntry(entry);
    // Without entries there is nothing to choose: the placeholder stays current.
    if (enumeration.GetEntries().empty())
        return;
    const QString current = settings.Get(CurrentEntryKey, QString());
    // The placeholder's name counts as "nothing chosen" only if no real entry bears it. With a
    // stored entry that is itself named "__invalid__", Contains is true and that entry is selected
    // like any other.
    if (current == C_Enumeration::ENTRY_INVALID && !enumeration.Contains(current))
        enumeration.SetCurrentEntryInvalid();
    else
        enumeration.SetCurrentEntry(current);
}
} // namespace Storage
