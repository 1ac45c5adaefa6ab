/*
 * Implements the nodes for a single text and for a list of texts, with factory functions that fill
 * a new node and casts from the base node. A setter compares first, stores a different value and
 * then calls NotifyValueChanged, so listeners read the new state. SetSize and the parsing
 * ValuesToString change a list silently, so a caller whose listeners must know has to notify them
 * itself. Equality joins the base comparison with the stored value, and both stream operators
 * print what dump returns.
 */
#include "Core/Common/Parameter/Text.h"
#include "Core/Common/Parameter/NodeDetail.h"

#include "Utils/StringConversion.h"

namespace RTE::Parameter
{
const QString C_Text::EditorLineEdit = QStringLiteral("LineEdit");
const QString C_Text::EditorFileEdit = QStringLiteral("FileEdit");
const QString C_Text::EditorDirectoryEdit = QStringLiteral("DirectoryEdit");
const QString C_TextList::EditorLineEdit = QStringLiteral("LineEdit");
const QString C_TextList::EditorTreeView = QStringLiteral("TreeView");
const QString C_TextList::EditorListView = QStringLiteral("ListView");

C_Text::C_Text()
{
    // The static local runs the registration once, on the first construction. Qt needs the
    // registered type to carry the pointer through queued signal connections.
    static const int registered = qRegisterMetaType<std::shared_ptr<C_Text>>("RTE::Parameter::Text");
    (void)registered;
}

C_Text::~C_Text() = default;

bool C_Text::operator==(const C_Node& other) const
{
    // The pointer form of dynamic_cast yields null for a node of another type, so comparing a text
    // with such a node gives false and throws nothing.
    auto otherText = dynamic_cast<const C_Text*>(&other);
    return otherText && BaseEquals(other) && m_value == otherText->m_value;
}

bool C_Text::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

QString C_Text::GetValue() const
{
    return m_value;
}

void C_Text::SetValue(const QString& value)
{
    // Storing an equal text ends here without a signal, so a listener that writes the received
    // text back does not start an endless round of notifications.
    if (value == m_value)
        return;
    m_value = value;
    NotifyValueChanged();
}

QVariant C_Text::toQVariant() const
{
    return QVariant(m_value);
}
std::string C_Text::dump() const
{
    return C_Node::dump() + " Value: " + Hn::toStdString(m_value);
}
QString C_Text::toString() const
{
    return m_value;
}
QString C_Text::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Text::GetStaticTypeName()
{
    return QStringLiteral("Text");
}

void C_Text::CopyValues(std::shared_ptr<C_Node> source)
{
    // Null and a node of another type both leave sourceText null. ThrowCopyError must not return,
    // because sourceText is dereferenced right after it.
    auto sourceText = std::dynamic_pointer_cast<C_Text>(source);
    if (!sourceText)
        Detail::ThrowCopyError(source.get(), *this);
    // Going through SetValue means that copying an equal text notifies nobody, unlike
    // C_TextList::CopyValues.
    SetValue(sourceText->GetValue());
}

void C_Text::NotifyValueChangedWithValue()
{
    // Announces the current text without comparing or storing anything, so a repeated call sends
    // the same text again.
    emit ValueChanged(m_value);
}

C_TextList::C_TextList()
{
    static const int registered = qRegisterMetaType<std::shared_ptr<C_TextList>>("RTE::Parameter::TextList");
    (void)registered;
}

C_TextList::~C_TextList() = default;

bool C_TextList::operator==(const C_Node& other) const
{
    auto otherList = dynamic_cast<const C_TextList*>(&other);
    return otherList && BaseEquals(other) && m_values == otherList->m_values;
}

bool C_TextList::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

QString C_TextList::GetValue(unsigned long index) const
{
    // The index is unsigned, so a caller's -1 turns into a huge number and also gives the empty
    // text. The result does not tell a stored empty element from an index past the end.
    return index < m_values.size() ? m_values[index] : QString();
}

void C_TextList::SetValue(unsigned long index, const QString& value)
{
    // The check has to come before the element access below, since operator[] of a vector tests
    // nothing. With three elements, 0 to 2 are valid.
    Detail::CheckIndex(index, m_values.size());
    if (value == m_values[index])
        return;
    m_values[index] = value;
    NotifyValueChanged();
}

void C_TextList::SetValue(const QString& value, unsigned long index)
{
    SetValue(index, value);
}

std::vector<QString> C_TextList::GetValues() const
{
    return m_values;
}

void C_TextList::SetValues(const std::vector<QString>& values)
{
    // Vectors are equal when size and order match too, so {"a", "b"} replaced by {"b", "a"} counts
    // as a change.
    if (values == m_values)
        return;
    m_values = values;
    NotifyValueChanged();
}

void C_TextList::SetSize(unsigned long count, const QString& fill)
{
    // Existing elements keep their text: growing {"a", "b"} to 4 with fill "-" gives {"a", "b",
    // "-", "-"}, and shrinking it to 1 leaves {"a"}.
    m_values.resize(count, fill);
}
unsigned long C_TextList::GetSize() const
{
    return m_values.size();
}

std::string C_TextList::ValuesToString() const
{
    QString joined;
    for (size_t i = 0; i < m_values.size(); ++i)
    {
        // The blank goes before each element but the first, so none trails. Empty elements still
        // get theirs: {"a", "", "b"} becomes "a", two blanks, "b".
        if (i > 0)
            joined += QLatin1Char(' ');
        joined += m_values[i];
    }
    return Hn::toStdString(joined);
}

void C_TextList::ValuesToString(const std::string& text)
{
    m_values.clear();
    const QString latin1 = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // KeepEmptyParts turns two adjacent blanks back into an empty element. An element that itself
    // holds a blank comes back as two, and an empty text gives one empty element, not an empty
    // list.
    for (const QString& part : latin1.split(QLatin1Char(' '), Qt::KeepEmptyParts))
        m_values.push_back(part);
}

std::string C_TextList::dump() const
{
    return C_Node::dump() + " Value: " + ValuesToString();
}
QString C_TextList::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_TextList::GetStaticTypeName()
{
    return QStringLiteral("TextList");
}

void C_TextList::CopyValues(std::shared_ptr<C_Node> source)
{
    const auto sourceList = CastToTextList(std::move(source));
    // Copying a list onto itself skips the assignment, but the notification below is sent in that
    // case too, as it is for equal values.
    if (sourceList.get() != this)
        m_values = sourceList->m_values;
    NotifyValueChanged();
}

void C_TextList::NotifyValueChangedWithValue()
{
    emit ValueChanged(m_values);
}

std::ostream& operator<<(std::ostream& stream, const C_Text& node)
{
    return stream << node.dump();
}
std::ostream& operator<<(std::ostream& stream, const C_TextList& node)
{
    return stream << node.dump();
}

std::shared_ptr<C_Text> CreateText(const QString& name, const QString& label, const QString& description,
                                   E_AccessMode accessMode, const QString& value, const QString& preferredEditor)
{
    auto node = Detail::CreateNode<C_Text>(name, label, description, accessMode, preferredEditor);
    // Nobody outside holds the node yet, so no listener can miss or receive this first value.
    node->SetValue(value);
    return node;
}

std::shared_ptr<C_TextList> CreateTextList(const QString& name, unsigned long size, const QString& label,
                                           const QString& description, E_AccessMode accessMode, const QString& value,
                                           const QString& preferredEditor)
{
    auto node = Detail::CreateNode<C_TextList>(name, label, description, accessMode, preferredEditor);
    // Each of the size elements starts as the same value: size 3 with "-" gives {"-", "-", "-"},
    // and size 0 an empty list.
    node->SetSize(size, value);
    return node;
}

std::shared_ptr<C_Text> CastToText(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Text>(node);
}
std::shared_ptr<C_TextList> CastToTextList(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_TextList>(node);
}
} // namespace RTE::Parameter
