/*
 * Puts a Qt-style interface over pugixml: text goes into the library as UTF-8 byte arrays and
 * comes back as QString. A document owns the tree, while a node handle only points into it, so
 * copying a handle never clones an element and edits through any copy reach the same tree. XPath
 * expressions go through one compile step, which turns a bad expression into
 * RTE::InvalidArgumentError before anything is selected. Load failures do not throw; they show up
 * in the document's validity flag.
 */
#include "Core/Common/XmlDocument.h"

#include "Core/Common/Exception.h"
#include "Core/Common/HnPugi.h"
#include "Core/Common/Settings.h"
#include "Core/Common/SettingsDocImpl.h"

namespace Common
{
namespace
{
//! Refuses a name that would make the document unreadable.
QByteArray checkedName(const QString& name, const char* emptyMessage)
{
    // The empty name is tested apart so that each caller can give its own message. setAttribute
    // passes "" because it has already returned for an empty name.
    if (name.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QString::fromLatin1(emptyMessage));
    if (!Storage::IsValidXmlName(name))
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("'%1' is not a valid XML name").arg(name));
    return name.toUtf8();
}

// Brings both ways in which pugixml reports a bad expression, an exception or a query that tests
// false, to one exception type. An expression that compiles but gives a number, string or boolean,
// such as count(//a), is refused too, because selection needs a node set.
pugi::xpath_query compile(const QString& xpath)
{
    const QByteArray expression = xpath.toUtf8();
    QString error;
    try
    {
        pugi::xpath_query query(expression.constData());
        if (query && query.return_type() == pugi::xpath_type_node_set)
            return query;
        error = query ? QStringLiteral("the expression does not select nodes")
                      : QString::fromUtf8(query.result().description());
    }
    catch (const pugi::xpath_exception& e)
    {
        error = QString::fromUtf8(e.result().description());
    }
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid XPath expression '%1': %2").arg(xpath, error));
}

// For <a b="1">x</a>, /a/@b gives "1", /a gives "x" and /a/c gives nothing. A matched element
// without text gives an empty string, unlike XmlNode::getValue(), which gives nothing.
std::optional<QString> valueOfFirstMatch(const pugi::xml_document& document, const QString& xpath)
{
    const pugi::xpath_query query = compile(xpath);
    const pugi::xpath_node match = document.select_node(query);
    if (match.attribute())
        return QString::fromUtf8(match.attribute().value());
    if (match.node())
        return QString::fromUtf8(match.node().text().get());
    return std::nullopt;
}
} // namespace

XmlNode::XmlNode() : m_node(std::make_unique<pugi::xml_node>()) {}

XmlNode::XmlNode(const pugi::xml_node& node) : m_node(std::make_unique<pugi::xml_node>(node)) {}

// Reads the other handle through getPugiXmlNode(), so copying a moved-from handle gives a null
// handle instead of dereferencing an empty pointer.
XmlNode::XmlNode(const XmlNode& other) : m_node(std::make_unique<pugi::xml_node>(other.getPugiXmlNode())) {}

XmlNode::XmlNode(XmlNode&& other) noexcept = default;

XmlNode& XmlNode::operator=(const XmlNode& other)
{
    if (this != &other)
        m_node = std::make_unique<pugi::xml_node>(other.getPugiXmlNode());
    return *this;
}

XmlNode& XmlNode::operator=(XmlNode&& other) noexcept = default;

// Defaulted here and not in the header, where pugi::xml_node is only declared and unique_ptr could
// not delete it.
XmlNode::~XmlNode() = default;

XmlNode::operator bool() const
{
    return !getPugiXmlNode().empty();
}

pugi::xml_node XmlNode::getPugiXmlNode() const
{
    // A moved-from handle holds nothing and reads as the null node.
    return m_node ? *m_node : pugi::xml_node();
}

void XmlNode::setAttribute(const XmlAttribute& attribute)
{
    setAttribute(attribute.name(), attribute.value());
}

void XmlNode::setAttribute(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    // getPugiXmlNode() returns a copy of the handle, which still edits the shared tree. The
    // temporary byte arrays live until the end of this statement, so their pointers hold during
    // the call.
    Storage::Private::setOrAppendAttribute(getPugiXmlNode(), checkedName(name, "").constData(),
                                           value.toUtf8().constData());
}

void XmlNode::removeAttribute(const XmlAttribute& attribute)
{
    getPugiXmlNode().remove_attribute(attribute.name().toUtf8().constData());
}

QString XmlNode::getNodeName() const
{
    return QString::fromUtf8(getPugiXmlNode().name());
}

std::vector<QString> XmlNode::getAllAttributeNames() const
{
    std::vector<QString> names;
    for (const pugi::xml_attribute& attribute : getPugiXmlNode().attributes())
        names.push_back(QString::fromUtf8(attribute.name()));
    return names;
}

std::optional<QString> XmlNode::getAttributeValue(const QString& name) const
{
    // A missing attribute gives nothing, a present but empty one gives an empty string.
    const pugi::xml_attribute attribute = getPugiXmlNode().attribute(name.toUtf8().constData());
    if (!attribute)
        return std::nullopt;
    return QString::fromUtf8(attribute.value());
}

std::optional<QString> XmlNode::getValue() const
{
    // pugixml returns "" both for no text child and for an empty one, so the two cannot be told
    // apart here.
    const QString text = QString::fromUtf8(getPugiXmlNode().text().get());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void XmlNode::setValue(const QString& text)
{
    // Overwrites the first text or CDATA child, or appends a text child when there is none; child
    // elements stay.
    getPugiXmlNode().text().set(text.toUtf8().constData());
}

XmlNode XmlNode::appendChild(const QString& name)
{
    const QByteArray utf8 = checkedName(name, "The name of the child node must not be empty");
    return XmlNode(getPugiXmlNode().append_child(utf8.constData()));
}

XmlNode XmlNode::appendChild(XmlNode node)
{
    // In pugixml a null node, a text node and a comment all have an empty name, so they are
    // refused here as well.
    if (*node.getPugiXmlNode().name() == '\0')
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("The name of the child node must not be empty"));
    // The returned handle refers to the copy; later edits of the passed node do not reach it.
    return XmlNode(getPugiXmlNode().append_copy(node.getPugiXmlNode()));
}

XmlDocument::XmlDocument() : m_document(std::make_unique<pugi::xml_document>())
{
    pugi::xml_node declaration = m_document->prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept = default;

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept = default;

XmlDocument::~XmlDocument() = default;

XmlNode XmlDocument::createRootNode(const QString& name)
{
    // The name is checked before the flag is set, so a refused name leaves the document's validity
    // as it was.
    const QByteArray utf8 = checkedName(name, "The name of the root node must not be empty");
    m_valid = true;
    return XmlNode(m_document->append_child(utf8.constData()));
}

XmlDocument XmlDocument::loadFromFile(const QString& path)
{
    XmlDocument document;
    document.m_valid = static_cast<bool>(HnPugi::loadFromFile(*document.m_document, path));
    return document;
}

XmlDocument XmlDocument::loadFromString(const QString& text)
{
    XmlDocument document;
    const QByteArray utf8 = text.toUtf8();
    // A failed parse can leave a partial tree behind, so isValid() has to be asked before the
    // content is used. Empty text counts as a failure, since it has no document element.
    document.m_valid = static_cast<bool>(document.m_document->load_string(utf8.constData()));
    return document;
}

std::optional<QString> XmlDocument::getValueFrom(const QFileInfo& file, const QString& xpath)
{
    if (!file.exists())
        return std::nullopt;
    // The expression is compiled only after a successful load, so a malformed one goes unnoticed
    // while the file is missing or unreadable.
    const XmlDocument document = loadFromFile(file.filePath());
    if (!document.isValid())
        return std::nullopt;
    return valueOfFirstMatch(*document.m_document, xpath);
}

std::optional<QString> XmlDocument::getValueFrom(const QString& xmlText, const QString& xpath)
{
    const XmlDocument document = loadFromString(xmlText);
    if (!document.isValid())
        return std::nullopt;
    return valueOfFirstMatch(*document.m_document, xpath);
}

std::optional<XmlNode> XmlDocument::selectNode(const QString& xpath) const
{
    const pugi::xml_node node = m_document->select_node(compile(xpath)).node();
    if (!node)
        return std::nullopt;
    return XmlNode(node);
}

std::vector<XmlNode> XmlDocument::selectNodeList(const QString& xpath) const
{
    std::vector<XmlNode> nodes;
    for (const pugi::xpath_node& match : m_document->select_nodes(compile(xpath)))
        nodes.emplace_back(match.node());
    return nodes;
}

QString XmlDocument::toString() const
{
    Storage::Private::PugiXmlWriterToQString writer;
    // With encoding_auto pugixml writes UTF-8. The trimming takes off the line break it puts after
    // the last node.
    m_document->save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    return writer.text().trimmed();
}

pugi::xml_document& XmlDocument::getPugiXmlDoc()
{
    return *m_document;
}
} // namespace Common
