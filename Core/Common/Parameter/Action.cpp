/*
 * Implements a node that stands for a command. SetCallback supplies the receiver, Execute runs it
 * and then notifies, and CopyValues makes two actions share one callback object. The needsCallback
 * flag decides whether executing without a callback throws or just notifies.
 */
#include "Core/Common/Parameter/Action.h"

namespace RTE::Parameter
{
const QString C_Action::EditorPushButton = QStringLiteral("PushButton");

I_ActionCallback::~I_ActionCallback() = default;

C_Action::C_Action(bool needsCallback) : m_needsCallback(needsCallback) {}

C_Action::~C_Action() = default;

bool C_Action::operator==(const C_Node& other) const
{
    auto otherAction = dynamic_cast<const C_Action*>(&other);
    // Callbacks are compared by address, so two actions without one match here and only the base
    // comparison can tell them apart.
    return otherAction && otherAction->m_callback == m_callback && BaseEquals(other);
}

void C_Action::Execute()
{
    // An exception from the callback leaves from here, so no notification follows a failed run.
    if (IsExecutable())
        m_callback->Execute();
    else if (m_needsCallback)
        RTE_THROW(RTE::Exception, QStringLiteral("Action is not executable: ") + QString::fromLatin1(dump()));
    NotifyValueChanged();
}

bool C_Action::IsExecutable()
{
    return m_callback != nullptr;
}

void C_Action::SetCallback(std::shared_ptr<I_ActionCallback> callback)
{
    // Null is accepted and removes the callback; setting the present one again sends no
    // notification.
    if (callback == m_callback)
        return;
    m_callback = std::move(callback);
    NotifyValueChanged();
}

void C_Action::SetNeedsCallback(bool needsCallback)
{
    m_needsCallback = needsCallback;
}
bool C_Action::NeedsCallback() const
{
    return m_needsCallback;
}

QString C_Action::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Action::GetStaticTypeName()
{
    return QStringLiteral("Action");
}

void C_Action::CopyValues(std::shared_ptr<C_Node> source)
{
    SetCallback(CastToAction(std::move(source))->m_callback);
}

void C_Action::NotifyValueChangedWithValue() {}

std::ostream& operator<<(std::ostream& stream, const C_Action& action)
{
    return stream << action.dump();
}

std::shared_ptr<C_Action> CreateAction(const QString& name, const QString& label, const QString& description,
                                       E_AccessMode accessMode, const QString& preferredEditor)
{
    // The trailing true is needsCallback, so Execute throws until SetCallback has supplied a
    // receiver.
    return Detail::CreateNode<C_Action>(name, label, description, accessMode, preferredEditor, true);
}

std::shared_ptr<C_Action> CastToAction(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Action>(node);
}
} // namespace RTE::Parameter
