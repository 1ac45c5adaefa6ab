#pragma once

#include "Core/Common/Parameter/Node.h"

#include <QVariant>

#include <vector>

namespace RTE::Parameter
{
//! A node holding one free text.
class WEXBASE_EXPORT C_Text : public C_Node
{
    Q_OBJECT

public:
    static const QString EditorLineEdit;
    static const QString EditorFileEdit;
    static const QString EditorDirectoryEdit;

    C_Text();
    ~C_Text() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;
    virtual QString GetValue() const;
    //! Stores a different text and notifies.
    virtual void SetValue(const QString& value);
    virtual QVariant toQVariant() const;

    std::string dump() const override;
    QString toString() const override;
    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void NotifyValueChangedWithValue() override;

signals:
    void ValueChanged(QString value);

private:
    QString m_value;
};

//! A node holding an ordered list of texts.
class WEXBASE_EXPORT C_TextList : public C_Node
{
    Q_OBJECT

public:
    static const QString EditorLineEdit;
    static const QString EditorTreeView;
    static const QString EditorListView;

    C_TextList();
    ~C_TextList() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;

    //! The element at index, or an empty text past the end.
    QString GetValue(unsigned long index) const;
    //! Replaces a different element and notifies; an index past the end is refused.
    void SetValue(unsigned long index, const QString& value);
    void SetValue(const QString& value, unsigned long index);
    std::vector<QString> GetValues() const;
    //! Replaces all elements and notifies when they differ.
    void SetValues(const std::vector<QString>& values);
    //! Resizes; new elements get fill. No signal.
    void SetSize(unsigned long count, const QString& fill);
    unsigned long GetSize() const;
    //! The elements joined by single blanks, as Latin-1.
    std::string ValuesToString() const;
    //! Replaces the elements by the blank-separated parts of a Latin-1 text; no signal.
    void ValuesToString(const std::string& text);

    std::string dump() const override;
    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void NotifyValueChangedWithValue() override;

signals:
    void ValueChanged(std::vector<QString> values);

private:
    std::vector<QString> m_values;
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Text& node);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_TextList& node);

WEXBASE_EXPORT std::shared_ptr<C_Text> CreateText(const QString& name, const QString& label, const QString& description,
                                                  E_AccessMode accessMode, const QString& value,
                                                  const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_TextList> CreateTextList(const QString& name, unsigned long size, const QString& label,
                                                          const QString& description, E_AccessMode accessMode,
                                                          const QString& value, const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_Text> CastToText(std::shared_ptr<C_Node> node);
WEXBASE_EXPORT std::shared_ptr<C_TextList> CastToTextList(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter

Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Text>)
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_TextList>)
