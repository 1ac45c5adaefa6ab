#pragma once

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace RTE::Parameter
{
//! Whether a node's value may be changed. Values start at 1.
enum E_AccessMode : qint32
{
    ReadOnly = 1,
    ReadWrite = 2,
    UndefinedAccesMode = 3,
};

//! Which audience sees a node.
enum E_VisibilityLevel : qint32
{
    Visible4Customer = 0,
    Visible4Service = 1,
    Visible4Developer = 2,
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, E_AccessMode mode);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, E_VisibilityLevel level);

//! The element of every parameter tree: identity texts, access mode, visibility,
//! preferred editor and change signals. Nodes are held by std::shared_ptr, have no
//! parent and may be shared by several categories, lists and trees at once.
class WEXBASE_EXPORT C_Node : public QObject
{
    Q_OBJECT

public:
    ~C_Node() override;

    //! Same object, or equal texts, access mode and visibility (kinds add their values).
    virtual bool operator==(const C_Node& other) const;

    virtual const QString& GetLabel() const;
    virtual const QString& GetName() const;
    virtual const QString& GetDescription() const;
    virtual E_AccessMode GetAccessMode() const;
    virtual E_VisibilityLevel GetVisibilityLevel() const;
    virtual QString GetPreferredEditor() const;
    //! Stores the editor name; never notifies.
    virtual void SetPreferredEditor(const QString& editor);

    virtual std::string dump() const;
    virtual QString toString() const;

    virtual void SetLabel(QString label);
    virtual void SetName(QString name);
    virtual void SetDescription(QString description);
    virtual void SetAccessMode(E_AccessMode mode);
    virtual void SetVisibilityLevel(E_VisibilityLevel level);

    virtual QString GetTypeName() const;
    static QString GetStaticTypeName();

    //! Copies the value state of a node of the same kind; identity texts, access mode,
    //! visibility and editor are never copied.
    virtual void CopyValues(std::shared_ptr<C_Node> source) = 0;

    virtual void EnableSignals(bool enable);
    virtual bool AreSignalsEnabled() const;

    //! Emits the kind's value signal with the current value.
    virtual void NotifyValueChangedWithValue() = 0;

    virtual void NotifyValueChanged();
    virtual void NotifyAccessModeChanged();
    virtual void NotifyVisibilityLevelChanged();

signals:
    void ValueChanged();
    void AccessModeChanged(RTE::Parameter::E_AccessMode mode);
    void VisibilityLevelChanged(RTE::Parameter::E_VisibilityLevel level);

protected:
    C_Node(const QString& label, const QString& name, const QString& description, E_AccessMode accessMode,
           E_VisibilityLevel visibilityLevel, const QString& preferredEditor, bool signalsEnabled);
    C_Node();

    //! The node's own signals flag, without the widening of categories and lists.
    bool OwnSignalsEnabled() const { return m_signalsEnabled; }

    //! The comparison of the texts, access mode and visibility alone.
    bool BaseEquals(const C_Node& other) const { return C_Node::operator==(other); }

private:
    //! Stores a different text and notifies.
    void ChangeText(QString& field, QString text);

    QString m_label;
    QString m_name;
    QString m_description;
    E_AccessMode m_accessMode;
    E_VisibilityLevel m_visibilityLevel;
    QString m_preferredEditor;
    bool m_signalsEnabled;
};

//! Writes the dynamic kind's dump().
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Node& node);

namespace Detail
{
//! Down-casts a node to Kind, sharing ownership with the argument; otherwise throws
//! ExceptionType "Cannot cast <type> to <kind>." (a null node has an empty type name).
template <typename Kind, typename ExceptionType = RTE::Exception>
std::shared_ptr<Kind> CastNode(const std::shared_ptr<C_Node>& node)
{
    if (auto result = std::dynamic_pointer_cast<Kind>(node))
        return result;
    RTE_THROW(
        ExceptionType,
        QStringLiteral("Cannot cast %1 to %2.").arg(node ? node->GetTypeName() : QString(), Kind::GetStaticTypeName()));
}

//! The start of every kind's factory: a new node with its identity texts, access mode and
//! preferred editor set (the arguments go to the kind's constructor). The factory then sets
//! the kind's own state. Nothing is connected yet, so the order of the setters is not seen.
template <typename Kind, typename... Arguments>
std::shared_ptr<Kind> CreateNode(const QString& name, const QString& label, const QString& description,
                                 E_AccessMode accessMode, const QString& preferredEditor, Arguments&&... arguments)
{
    auto node = std::make_shared<Kind>(std::forward<Arguments>(arguments)...);
    node->SetName(name);
    node->SetLabel(label);
    node->SetDescription(description);
    node->SetAccessMode(accessMode);
    node->SetPreferredEditor(preferredEditor);
    return node;
}

//! Switches the signals of every node of a category's children or a list's entries.
template <typename Nodes>
void EnableSignalsOf(const Nodes& nodes, bool enable)
{
    for (const auto& node : nodes)
        node->EnableSignals(enable);
}

//! Whether any of the nodes answers that its signals are enabled, asked in order.
template <typename Nodes>
bool AnySignalsEnabled(const Nodes& nodes)
{
    for (const auto& node : nodes)
        if (node->AreSignalsEnabled())
            return true;
    return false;
}

//! Registers the common node meta-types once.
WEXBASE_EXPORT void RegisterNodeMetaTypes();
} // namespace Detail
} // namespace RTE::Parameter

Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Node>)
