#pragma once

// A small document object model with XPath selection over pugixml, for host
// applications. Names, values and expressions are UTF-8 inside the document.

#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pugi
{
class xml_document;
class xml_node;
} // namespace pugi

namespace Common
{
class WEXBASE_EXPORT XmlAttribute
{
public:
    XmlAttribute(QString name, QString value) : m_name(std::move(name)), m_value(std::move(value)) {}

    QString name() const { return m_name; }
    QString value() const { return m_value; }

    bool operator==(const XmlAttribute& other) const { return m_name == other.m_name && m_value == other.m_value; }
    bool operator!=(const XmlAttribute& other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_value;
};

//! A handle on one node of an XmlDocument; copies edit the same node. A node is
//! usable while its document lives. On the null node setters do nothing and
//! getters read as empty.
class WEXBASE_EXPORT XmlNode
{
public:
    XmlNode();
    XmlNode(const pugi::xml_node& node);
    XmlNode(const XmlNode& other);
    XmlNode(XmlNode&& other) noexcept;
    XmlNode& operator=(const XmlNode& other);
    XmlNode& operator=(XmlNode&& other) noexcept;
    ~XmlNode();

    //! True when the handle refers to a node.
    explicit operator bool() const;

    //! Sets the attribute's value, appending the attribute when the node has none of
    //! that name. An empty name changes nothing; a name that XML does not allow
    //! throws RTE::InvalidArgumentError.
    void setAttribute(const XmlAttribute& attribute);
    void setAttribute(const QString& name, const QString& value);
    //! Removes the attribute of that name (the value is not looked at).
    void removeAttribute(const XmlAttribute& attribute);

    QString getNodeName() const;
    std::vector<QString> getAllAttributeNames() const;
    std::optional<QString> getAttributeValue(const QString& name) const;

    //! The text of the first text or CDATA child; nothing when it is empty.
    std::optional<QString> getValue() const;
    void setValue(const QString& text);

    //! Appends a new element; an empty name, or one that XML does not allow,
    //! throws RTE::InvalidArgumentError.
    XmlNode appendChild(const QString& name);
    //! Appends a deep copy of the node; a node without a name throws RTE::InvalidArgumentError.
    XmlNode appendChild(XmlNode node);

    pugi::xml_node getPugiXmlNode() const;

private:
    std::unique_ptr<pugi::xml_node> m_node;
};

//! Owns one pugixml document. Movable, not copyable.
class WEXBASE_EXPORT XmlDocument
{
public:
    //! A document holding only the declaration (version "1.0", encoding "UTF-8"); not valid.
    XmlDocument();
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument();

    //! Appends a top-level element and makes the document valid. An empty name, or
    //! one that XML does not allow, throws RTE::InvalidArgumentError.
    XmlNode createRootNode(const QString& name);
    bool isValid() const { return m_valid; }

    //! A document read from the file; not valid when it cannot be read or parsed.
    static XmlDocument loadFromFile(const QString& path);
    //! A document parsed from the text; not valid when it does not parse.
    static XmlDocument loadFromString(const QString& text);
    //! The value of the first match of the expression: an attribute's value or an
    //! element's text (empty when it has none); nothing for a missing or unreadable
    //! file or no match. A malformed expression throws RTE::InvalidArgumentError.
    static std::optional<QString> getValueFrom(const QFileInfo& file, const QString& xpath);
    static std::optional<QString> getValueFrom(const QString& xmlText, const QString& xpath);

    //! The first matching node; nothing when there is none or it is an attribute.
    std::optional<XmlNode> selectNode(const QString& xpath) const;
    //! One node per match; an attribute match gives a null node.
    std::vector<XmlNode> selectNodeList(const QString& xpath) const;
    //! The document indented with tabs, without surrounding white space.
    QString toString() const;

    pugi::xml_document& getPugiXmlDoc();

private:
    std::unique_ptr<pugi::xml_document> m_document;
    bool m_valid = false;
};
} // namespace Common
