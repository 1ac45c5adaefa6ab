#pragma once

#include "Core/Common/Parameter/Node.h"

namespace RTE::Parameter
{
//! Receiver of an action's execution, supplied by callers of the library.
class WEXBASE_EXPORT I_ActionCallback
{
public:
    virtual ~I_ActionCallback();
    virtual void Execute() = 0;
};

//! A node that stands for a command and forwards its execution to a callback object.
//! It has no meta-object of its own.
class WEXBASE_EXPORT C_Action : public C_Node
{
public:
    static const QString EditorPushButton;

    explicit C_Action(bool needsCallback);
    ~C_Action() override;

    //! Same callback object and equal node texts; needsCallback is not compared.
    bool operator==(const C_Node& other) const override;
    bool operator!=(const C_Node& other) const { return !(*this == other); }

    //! Runs the callback and then notifies; without callback notifies only, or fails when
    //! the action needs a callback.
    virtual void Execute();
    virtual bool IsExecutable();
    virtual void SetCallback(std::shared_ptr<I_ActionCallback> callback);
    virtual void SetNeedsCallback(bool needsCallback);
    virtual bool NeedsCallback() const;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    //! Shares the source's callback object.
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void NotifyValueChangedWithValue() override;

private:
    bool m_needsCallback;
    std::shared_ptr<I_ActionCallback> m_callback;
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Action& action);

WEXBASE_EXPORT std::shared_ptr<C_Action> CreateAction(const QString& name, const QString& label,
                                                      const QString& description, E_AccessMode accessMode,
                                                      const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_Action> CastToAction(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter
