/*
 * Holds the state common to parameter nodes: texts, access mode, visibility, preferred editor and
 * a signals flag. Apart from the one for the editor, setters compare first, store a difference and
 * then notify, so a slot reading the node sees the new state and setting an equal value is silent.
 * NotifyValueChanged emits the plain signal and then calls a virtual hook in which a derived kind
 * can emit its value.
 */
#include "Core/Common/Parameter/Node.h"
#include "Core/Common/Parameter/NodeDetail.h"

#include "Utils/StringConversion.h"

#include <sstream>

namespace RTE::Parameter
{
std::ostream& operator<<(std::ostream& stream, E_AccessMode mode)
{
    switch (mode)
    {
    case ReadOnly:
        return stream << "ReadOnly";
    case ReadWrite:
        return stream << "ReadWrite";
    case UndefinedAccesMode:
        return stream << "UndefinedAccesMode";
    }
    // Reached by a number outside the enum, such as 0, since the access modes start at 1.
    return stream << "E_AccessMode: I am confused!";
}

std::ostream& operator<<(std::ostream& stream, E_VisibilityLevel level)
{
    switch (level)
    {
    case Visible4Customer:
        return stream << "Visible4Customer";
    case Visible4Service:
        return stream << "Visible4Service";
    case Visible4Developer:
        return stream << "Visible4Developer";
    }
    // Here 0 is a valid level, so 3 is the first number above the range that ends up here.
    return stream << "E_VisibilityLevel: I am confused!";
}

std::ostream& operator<<(std::ostream& stream, const C_Node& node)
{
    return stream << node.dump();
}

void Detail::RegisterNodeMetaTypes()
{
    // The initialiser of a function-local static runs once, even with several threads, so every
    // node constructor can call this at little cost.
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_Node>>("RTE::Parameter::Node");
        qRegisterMetaType<E_AccessMode>("RTE::Parameter::E_AccessMode");
        qRegisterMetaType<E_VisibilityLevel>("RTE::Parameter::E_VisibilityLevel");
        return true;
    }();
    (void)registered;
}

void Detail::ThrowCopyError(const C_Node* source, const C_Node& target)
{
    RTE_THROW(RTE::Exception,
              QStringLiteral("CopyValues: Cannot copy '%1' to '%2'")
                  .arg(source ? QString::fromLatin1(source->dump()) : QString(), QString::fromLatin1(target.dump())));
}

void Detail::CheckIndex(unsigned long index, unsigned long size)
{
    // Valid indexes run from 0 to size - 1: with size 3, index 2 passes and index 3 throws; with
    // size 0 every index throws.
    if (index >= size)
        RTE_THROW(RTE::Exception, QStringLiteral("Index %1 out of range (%2)").arg(index).arg(size));
}

// The label comes before the name here, while the factories take the name first; both are QString,
// so a mix-up compiles. The fields are initialised directly and nothing is emitted.
C_Node::C_Node(const QString& label, const QString& name, const QString& description, E_AccessMode accessMode,
               E_VisibilityLevel visibilityLevel, const QString& preferredEditor, bool signalsEnabled)
    : m_label(label), m_name(name), m_description(description), m_accessMode(accessMode),
      m_visibilityLevel(visibilityLevel), m_preferredEditor(preferredEditor), m_signalsEnabled(signalsEnabled)
{
    Detail::RegisterNodeMetaTypes();
}

C_Node::C_Node() : C_Node(QString(), QString(), QString(), UndefinedAccesMode, Visible4Customer, QString(), true) {}

C_Node::~C_Node() = default;

bool C_Node::operator==(const C_Node& other) const
{
    if (this == &other)
        return true;
    // The preferred editor and the signals flag do not count, so nodes that differ only there are
    // equal.
    return m_label == other.m_label && m_name == other.m_name && m_description == other.m_description &&
           m_accessMode == other.m_accessMode && m_visibilityLevel == other.m_visibilityLevel;
}

const QString& C_Node::GetLabel() const
{
    return m_label;
}
const QString& C_Node::GetName() const
{
    return m_name;
}
const QString& C_Node::GetDescription() const
{
    return m_description;
}
E_AccessMode C_Node::GetAccessMode() const
{
    return m_accessMode;
}
E_VisibilityLevel C_Node::GetVisibilityLevel() const
{
    return m_visibilityLevel;
}
QString C_Node::GetPreferredEditor() const
{
    return m_preferredEditor;
}
void C_Node::SetPreferredEditor(const QString& editor)
{
    m_preferredEditor = editor;
}

std::string C_Node::dump() const
{
    std::ostringstream stream;
    stream << "Name: " << Hn::toStdString(m_name) << " "
           << "Label: " << Hn::toStdString(m_label) << " "
           << "Tooltip: " << Hn::toStdString(m_description) << " "
           << "Access: " << m_accessMode << " "
           << "Visibility: " << m_visibilityLevel;
    return stream.str();
}

QString C_Node::toString() const
{
    return QString();
}

void C_Node::SetLabel(QString label)
{
    ChangeText(m_label, std::move(label));
}

void C_Node::SetName(QString name)
{
    ChangeText(m_name, std::move(name));
}

void C_Node::SetDescription(QString description)
{
    ChangeText(m_description, std::move(description));
}

void C_Node::ChangeText(QString& field, QString text)
{
    // QString compares null and empty as equal, so replacing one by the other neither stores nor
    // notifies.
    if (text == field)
        return;
    field = std::move(text);
    NotifyValueChanged();
}

void C_Node::SetAccessMode(E_AccessMode mode)
{
    if (mode == m_accessMode)
        return;
    m_accessMode = mode;
    // The general signal goes out first, then the specific one, which carries the mode the field
    // holds at that moment.
    NotifyValueChanged();
    NotifyAccessModeChanged();
}

void C_Node::SetVisibilityLevel(E_VisibilityLevel level)
{
    if (level == m_visibilityLevel)
        return;
    m_visibilityLevel = level;
    NotifyValueChanged();
    NotifyVisibilityLevelChanged();
}

QString C_Node::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Node::GetStaticTypeName()
{
    return QStringLiteral("Node");
}

void C_Node::EnableSignals(bool enable)
{
    m_signalsEnabled = enable;
}
bool C_Node::AreSignalsEnabled() const
{
    return m_signalsEnabled;
}

void C_Node::NotifyValueChanged()
{
    // Tests the node's own flag rather than AreSignalsEnabled, so a list with its flag off stays
    // silent even while an entry is enabled. A suppressed notification is not made up for later.
    if (!m_signalsEnabled)
        return;
    emit ValueChanged();
    // This also runs after a change of name, label or mode, so a kind's value signal can arrive
    // with an unchanged value.
    NotifyValueChangedWithValue();
}

void C_Node::NotifyAccessModeChanged()
{
    if (m_signalsEnabled)
        emit AccessModeChanged(m_accessMode);
}

void C_Node::NotifyVisibilityLevelChanged()
{
    if (m_signalsEnabled)
        emit VisibilityLevelChanged(m_visibilityLevel);
}
} // namespace RTE::Parameter
