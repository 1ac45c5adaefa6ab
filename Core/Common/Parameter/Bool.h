/*
 * Declares a boolean parameter node, its change signal and the free functions that create it, cast
 * to it and print it. Unlike the action and category nodes it has a meta-object, which the typed
 * ValueChanged signal requires.
 */
#pragma once

#include "Core/Common/Parameter/Node.h"

namespace RTE::Parameter
{
//! A node holding one boolean, false at first.
class WEXBASE_EXPORT C_Bool : public C_Node
{
    Q_OBJECT

public:
    static const QString EditorCheckBox;
    static const QString EditorCheckButton;
    static const QString EditorComboBox;

    C_Bool();
    ~C_Bool() override;

    bool operator==(const C_Node& other) const override;
    bool operator!=(const C_Node& other) const { return !(*this == other); }

    virtual bool GetValue() const;
    //! Stores a different value and notifies; an equal value changes nothing.
    virtual void SetValue(bool value);

    std::string dump() const override;
    QString toString() const override;
    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void CopyValues(std::shared_ptr<C_Node> source) override;
    // Emits ValueChanged with the stored value, without checking whether signals are enabled.
    void NotifyValueChangedWithValue() override;

signals:
    void ValueChanged(bool value);

private:
    bool m_value = false;
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Bool& node);

WEXBASE_EXPORT std::shared_ptr<C_Bool> CreateBool(const QString& name, const QString& label, const QString& description,
                                                  E_AccessMode accessMode, bool value, const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_Bool> CreateBool(const QString& name, bool value);
WEXBASE_EXPORT std::shared_ptr<C_Bool> CastToBool(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter

// Lets the pointer type be stored in a QVariant and registered by the constructor; the macro has
// to stand outside the namespace.
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Bool>)
