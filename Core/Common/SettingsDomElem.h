#pragma once

// Private to Wexbase: the settings node bound to one element of a pugixml
// document. Callers outside the library reach it only as Storage::Settings.

#include "Core/Common/Settings.h"

#include <pugixml.hpp>

namespace Storage::Private
{
class SettingsDomElem : public Settings
{
public:
    //! A handle on the element; reportsFlag is the flag of the document that owns it.
    SettingsDomElem(pugi::xml_node element, bool& reportsFlag);
    ~SettingsDomElem() override;

    using Settings::GetClass;

    void SetVersion(unsigned int version) override;
    unsigned int GetVersion() const override;
    void SetClass(const QString& className) override;
    QString GetClass() const override;
    bool IsClass(const QString& className) const override;
    void Report(const QString& message) const override;
    bool IsCollection(const QString& name) const override;
    unsigned long Count(const QString& name) const override;
    bool Contains(const QString& name) const override;
    QStringList GetChildrenNames() const override;
    void Remove(const QString& name) override;
    void Clear() override;
    QString ToString() const override;
    std::shared_ptr<Settings> CreateChild(const QString& name, bool collection, unsigned long index) override;
    std::shared_ptr<Settings> GetChild(const QString& name, bool collection, unsigned long index) const override;
    void SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                  unsigned long index) override;
    QString GetValue(const QString& expectedClass) const override;
    SettingsDocImpl* GetDocImpl() const override;
    std::vector<std::shared_ptr<Settings>> GetCollectionItems(const QString& name) const override;

    //! Collection lookup: the first element name whose "index" is the decimal index.
    //! Plain lookup: the first element name, unless it carries an "index".
    pugi::xml_node GetDomElement(const char* name, bool collection, unsigned long index) const;
    //! Appends an element name (with "index" when collection) after the existing children.
    pugi::xml_node CreateDomElement(const char* name, bool collection, unsigned long index);

    pugi::xml_node element() const { return m_element; }

private:
    pugi::xml_node m_element;
    bool& m_reportsFlag;
};

//! Sets an attribute's text, appending the attribute when the element has none of that name.
void setOrAppendAttribute(pugi::xml_node element, const char* name, const char* value);
} // namespace Storage::Private
