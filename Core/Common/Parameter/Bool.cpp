/*
 * Implements the node that holds one boolean. Changes made through SetValue, CopyValues or the
 * factories all pass through the comparison in SetValue, so a notification follows only when the
 * stored value really differs.
 */
#include "Core/Common/Parameter/Bool.h"

#include <sstream>

namespace RTE::Parameter
{
const QString C_Bool::EditorCheckBox = QStringLiteral("CheckBox");
const QString C_Bool::EditorCheckButton = QStringLiteral("CheckButton");
const QString C_Bool::EditorComboBox = QStringLiteral("ComboBox");

C_Bool::C_Bool()
{
    // The function-local static makes the registration run once per process, however many nodes
    // are built.
    static const int registered = qRegisterMetaType<std::shared_ptr<C_Bool>>("RTE::Parameter::Bool");
    (void)registered;
}

C_Bool::~C_Bool() = default;

bool C_Bool::operator==(const C_Node& other) const
{
    auto otherBool = dynamic_cast<const C_Bool*>(&other);
    return otherBool && otherBool->m_value == m_value && BaseEquals(other);
}

bool C_Bool::GetValue() const
{
    return m_value;
}

void C_Bool::SetValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    NotifyValueChanged();
}

std::string C_Bool::dump() const
{
    std::ostringstream stream;
    // The words are fixed here, whereas toString passes them through tr and so may vary with the
    // language.
    stream << C_Node::dump() << " Value: " << (m_value ? "true" : "false");
    return stream.str();
}

QString C_Bool::toString() const
{
    return m_value ? tr("true") : tr("false");
}

QString C_Bool::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Bool::GetStaticTypeName()
{
    return QStringLiteral("Bool");
}

void C_Bool::CopyValues(std::shared_ptr<C_Node> source)
{
    // Only the value is taken over; name, label and the other properties of this node stay as they
    // are.
    SetValue(CastToBool(std::move(source))->GetValue());
}

void C_Bool::NotifyValueChangedWithValue()
{
    emit ValueChanged(m_value);
}

std::ostream& operator<<(std::ostream& stream, const C_Bool& node)
{
    return stream << node.dump();
}

std::shared_ptr<C_Bool> CreateBool(const QString& name, const QString& label, const QString& description,
                                   E_AccessMode accessMode, bool value, const QString& preferredEditor)
{
    auto node = Detail::CreateNode<C_Bool>(name, label, description, accessMode, preferredEditor);
    // SetValue does not look at the access mode, so a read-only node receives its initial value
    // too. A new node holds false, hence passing false notifies nobody.
    node->SetValue(value);
    return node;
}

std::shared_ptr<C_Bool> CreateBool(const QString& name, bool value)
{
    return CreateBool(name, QString(), QString(), ReadWrite, value, C_Bool::EditorCheckBox);
}

std::shared_ptr<C_Bool> CastToBool(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Bool>(node);
}
} // namespace RTE::Parameter
