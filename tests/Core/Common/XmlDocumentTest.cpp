/*
 * Covers the file helpers around pugixml and the document, node and attribute classes for XML. The
 * helper tests write raw bytes to temporary files and look at what loading, decoding and saving
 * make of them. The class tests build or parse documents, take node handles from them and check
 * the results through attributes, values, XPath or the serialized text. A recurring theme is which
 * problems throw and which give an empty or null result.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/HnPugi.h"
#include "Core/Common/XmlDocument.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace
{
// What toString gives for a document without a root; the file helper writes a declaration without
// the encoding.
const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Writes the bytes unchanged, so a test controls encoding and line ends. The file is closed on
// return and can be loaded at once. A failure is recorded but does not stop the caller, which
// still gets the path.
QString writeFile(const QByteArray& bytes)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/file.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(HnPugi, LoadFromFile)
{
    pugi::xml_document document;
    // A witness node: it shows whether a load has touched the earlier content.
    document.append_child("kept");
    const pugi::xml_parse_result missing = HnPugi::loadFromFile(document, QStringLiteral("/no/such/file.xml"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.status, pugi::status_internal_error);
    EXPECT_TRUE(document.child("kept")) << "a file that cannot be opened leaves the document alone";

    // UTF-8 text, line ends and the default parse options (attribute white space becomes blanks).
    const QString path = writeFile("<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<r a=\"\xc3\xa9\xe4\xb8\xad\" "
                                   "b=\"x\ty\">text\r\nmore</r>");
    ASSERT_TRUE(HnPugi::loadFromFile(document, path));
    EXPECT_FALSE(document.child("kept")) << "loading replaces the content";
    const pugi::xml_node root = document.child("r");
    EXPECT_EQ(HnPugi::attributeAsQString(root, "a"), QStringLiteral("\u00e9\u4e2d"));
    // The tab in the attribute arrives as a blank.
    EXPECT_EQ(HnPugi::attributeAsQString(root, "b"), "x y");
    // A missing attribute reads as empty text, so this call cannot tell it from an empty one.
    EXPECT_EQ(HnPugi::attributeAsQString(root, "missing"), "");
    // CR LF in the file becomes a single LF in the text.
    EXPECT_STREQ(root.child_value(), "text\nmore");

    // A byte-order mark selects UTF-16, whatever the declaration says.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The declaration names ISO-8859-1 while the bytes are UTF-16, so the load succeeds only if
    // the mark wins.
    const QByteArray wide = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\u00e9\"/>"));
    ASSERT_TRUE(HnPugi::loadFromFile(document, writeFile(wide)));
    EXPECT_EQ(HnPugi::attributeAsQString(document.child("r"), "a"), QStringLiteral("\u00e9"));

    EXPECT_FALSE(HnPugi::loadFromFile(document, writeFile("<r><unclosed></r>")));
    EXPECT_FALSE(HnPugi::loadFromFile(document, TestSupport::makeTempFolder())) << "a folder is no file";
}

// The text is read in chunks; a character whose two UTF-16 halves fall on both
// sides of a chunk boundary survives. With the pairs at odd and at even
// positions, some pair straddles each boundary whatever the chunk size.
TEST(HnPugi, CharactersAcrossChunkBoundaries)
{
    QString pairs;
    // Each character takes two UTF-16 units and four UTF-8 bytes, so the value is 600000 units or
    // 1.2 million bytes long.
    for (int i = 0; i < 300'000; ++i)
        pairs += QStringLiteral("\U0001F600");
    // Six characters precede the value in the document, so the pairs start at index 6 in the first
    // round and, moved by the x, at index 7 in the second.
    for (const QString& value : {pairs, QStringLiteral("x") + pairs})
    {
        pugi::xml_document document;
        const QString xml = QStringLiteral("<r a=\"%1\"/>").arg(value);
        ASSERT_TRUE(HnPugi::loadFromFile(document, writeFile(xml.toUtf8())));
        // Compared inside EXPECT_TRUE so that a failure prints the length and not the whole text.
        EXPECT_TRUE(HnPugi::attributeAsQString(document.child("r"), "a") == value) << value.size();
    }
}

TEST(HnPugi, SaveToFile)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("r");
    root.append_child("c").append_attribute("a").set_value("\xc3\xa9");
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/saved.xml");
    ASSERT_TRUE(HnPugi::saveToFile(document, path));
    // Saving adds a declaration, although the document has none, indents with tabs and ends with a
    // line feed.
    EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\"?>\n<r>\n\t<c a=\"\xc3\xa9\" />\n</r>\n"));

    // A target that cannot be replaced gives false and stays as it was.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/target.xml");
    QDir().mkpath(folder);
    // The target path is an existing folder, so no file can take its place.
    EXPECT_FALSE(HnPugi::saveToFile(document, folder));
    // A missing parent folder is not created; the call fails.
    EXPECT_FALSE(HnPugi::saveToFile(document, QStringLiteral("/no/such/folder/x.xml")));
    EXPECT_FALSE(HnPugi::saveToFile(document, QString()));
}

TEST(XmlDocument, NewDocumentAndRootNode)
{
    Common::XmlDocument document;
    EXPECT_FALSE(document.isValid());
    EXPECT_EQ(document.toString(), declaration);
    try
    {
        document.createRootNode(QString());
        FAIL() << "nothing thrown";
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_EQ(e.message(), "The name of the root node must not be empty");
    }
    EXPECT_FALSE(document.isValid());
    // A blank is not allowed in an XML name, so this is refused like the empty name.
    EXPECT_THROW(document.createRootNode(QStringLiteral("a b")), RTE::InvalidArgumentError);
    // The refused calls leave no half-made root behind.
    EXPECT_EQ(document.toString(), declaration);

    Common::XmlNode config = document.createRootNode(QStringLiteral("config"));
    config.setAttribute(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_TRUE(document.isValid());
    // Unlike the saved file, this text has no line feed at the end.
    EXPECT_EQ(document.toString(), QString::fromLatin1(declaration) + "\n<config a=\"1\" />");

    Common::XmlDocument moved(std::move(document));
    EXPECT_TRUE(moved.isValid());
    EXPECT_EQ(moved.selectNode("/config")->getAttributeValue("a"), "1");
    // A document that was moved from can be assigned to and used again.
    document = std::move(moved);
    EXPECT_TRUE(document.isValid());
}

TEST(XmlDocument, AttributesKeepTheirPlaces)
{
    Common::XmlDocument document;
    Common::XmlNode node = document.createRootNode("n");
    node.setAttribute(Common::XmlAttribute("a", "1"));
    node.setAttribute(Common::XmlAttribute("b", "2"));
    // Setting a name that exists replaces the value in place. The order stays a, b; removing and
    // appending would give b, a.
    node.setAttribute(Common::XmlAttribute("a", "3"));
    // An empty attribute name is skipped silently, whereas a malformed one such as "x y" throws.
    node.setAttribute(Common::XmlAttribute("", "ignored"));
    node.setAttribute(QString(), "ignored");
    EXPECT_THROW(node.setAttribute("x y", "1"), RTE::InvalidArgumentError);
    EXPECT_EQ(node.getAllAttributeNames(), std::vector<QString>({"a", "b"}));
    EXPECT_EQ(node.getAttributeValue("a"), "3");
    node.removeAttribute(Common::XmlAttribute("missing", ""));
    // Removal goes by name; the value does not have to match, and a missing name is no error.
    node.removeAttribute(Common::XmlAttribute("a", "whatever"));
    EXPECT_EQ(node.getAllAttributeNames(), std::vector<QString>({"b"}));
    EXPECT_EQ(node.getAttributeValue("a"), std::nullopt);
    node.setAttribute("empty", "");
    // An attribute with an empty value still exists, so the result is empty text and not nullopt.
    EXPECT_EQ(node.getAttributeValue("empty"), "");

    EXPECT_TRUE(Common::XmlAttribute("a", "1") == Common::XmlAttribute("a", "1"));
    // Names are case-sensitive.
    EXPECT_TRUE(Common::XmlAttribute("a", "1") != Common::XmlAttribute("A", "1"));
    EXPECT_TRUE(Common::XmlAttribute("a", "1") != Common::XmlAttribute("a", "2"));
}

TEST(XmlDocument, ChildrenAndValues)
{
    Common::XmlDocument document;
    Common::XmlNode root = document.createRootNode("root");
    try
    {
        root.appendChild(QString());
        FAIL() << "nothing thrown";
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_EQ(e.message(), "The name of the child node must not be empty");
    }
    // A null node cannot be appended and throws, while appending to a null node does not.
    EXPECT_THROW(root.appendChild(Common::XmlNode()), RTE::InvalidArgumentError);

    Common::XmlNode child = root.appendChild("child");
    // An element without text has no value, which differs from an empty one.
    EXPECT_EQ(child.getValue(), std::nullopt);
    child.setValue("v1");
    child.setAttribute("k", "x");
    child.appendChild("grand").setValue("g");
    // Appending an existing node inserts a copy with its attributes and children; the returned
    // handle refers to the copy.
    Common::XmlNode copy = root.appendChild(child);
    copy.setValue("v2");
    EXPECT_EQ(child.getValue(), "v1") << "the copy is deep";
    EXPECT_EQ(copy.getAttributeValue("k"), "x");
    // One grand belongs to the original child and one to its copy.
    EXPECT_EQ(document.selectNodeList("/root/child/grand").size(), 2u);

    // Copies of a handle edit the same node.
    Common::XmlNode alias = child;
    alias.setAttribute("k", "y");
    EXPECT_EQ(child.getAttributeValue("k"), "y");

    // A node of another document is copied too.
    Common::XmlDocument other = Common::XmlDocument::loadFromString("<x><y a=\"1\"/></x>");
    root.appendChild(*other.selectNode("/x/y"));
    EXPECT_EQ(document.selectNode("/root/y")->getAttributeValue("a"), "1");
}

TEST(XmlDocument, TextBeyondLatin1Survives)
{
    const QString text = QStringLiteral("\u00e9 \u4e2d \U0001F600");
    Common::XmlDocument document;
    Common::XmlNode node = document.createRootNode(QStringLiteral("\u00e9l\u00e9ment"));
    node.setValue(text);
    node.setAttribute(QStringLiteral("n\u00e4me"), text);
    EXPECT_EQ(node.getValue(), text);
    EXPECT_EQ(node.getNodeName(), QStringLiteral("\u00e9l\u00e9ment"));
    EXPECT_EQ(node.getAttributeValue(QStringLiteral("n\u00e4me")), text);
    const QString xml = document.toString();
    // The characters stand in the text as they are, not as numeric references.
    EXPECT_TRUE(xml.contains(text));

    const Common::XmlDocument read = Common::XmlDocument::loadFromString(xml);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.selectNode(QStringLiteral("/\u00e9l\u00e9ment"))->getValue(), text);
    EXPECT_EQ(Common::XmlDocument::getValueFrom(xml, QStringLiteral("//@n\u00e4me")), text);
}

TEST(XmlDocument, XPath)
{
    const QString xml = QStringLiteral("<r a=\"1\" b=\"2\"><e>text</e><empty/></r>");
    EXPECT_EQ(Common::XmlDocument::getValueFrom(xml, "/r/@a"), "1");
    EXPECT_EQ(Common::XmlDocument::getValueFrom(xml, "/r/e"), "text");
    // For an empty element getValueFrom gives empty text, while getValue on the same node gives
    // nullopt, as checked below.
    EXPECT_EQ(Common::XmlDocument::getValueFrom(xml, "/r/empty"), "");
    EXPECT_EQ(Common::XmlDocument::getValueFrom(xml, "/r/none"), std::nullopt);
    // XML that does not parse gives nullopt, the same as a path that matches nothing; a bad XPath
    // throws instead.
    EXPECT_EQ(Common::XmlDocument::getValueFrom(QStringLiteral("<r>"), "/r"), std::nullopt);
    EXPECT_THROW(Common::XmlDocument::getValueFrom(xml, "/r/["), RTE::InvalidArgumentError);
    // The expression is valid but yields a number rather than nodes, and that is refused too.
    EXPECT_THROW(Common::XmlDocument::getValueFrom(xml, "count(/r)"), RTE::InvalidArgumentError);

    const Common::XmlDocument document = Common::XmlDocument::loadFromString(xml);
    ASSERT_TRUE(document.isValid());
    EXPECT_EQ(document.selectNode("/r/empty")->getValue(), std::nullopt);
    const std::vector<Common::XmlNode> attributes = document.selectNodeList("/r/@*");
    ASSERT_EQ(attributes.size(), 2u);
    // Attributes matched by the path count in the list but appear as null nodes, so callers must
    // test each entry before use.
    EXPECT_FALSE(attributes[0]);
    EXPECT_FALSE(attributes[1]);
    // For a single attribute the result is nullopt rather than a null node.
    EXPECT_EQ(document.selectNode("/r/@a"), std::nullopt);
    EXPECT_EQ(document.selectNode("/r/none"), std::nullopt);
    EXPECT_THROW(document.selectNodeList("///"), RTE::InvalidArgumentError);

    EXPECT_FALSE(Common::XmlDocument::loadFromString("<r>").isValid());

    const QString path = writeFile(xml.toUtf8());
    EXPECT_EQ(Common::XmlDocument::getValueFrom(QFileInfo(path), "/r/@b"), "2");
    EXPECT_EQ(Common::XmlDocument::getValueFrom(QFileInfo("/no/such.xml"), "/r/@b"), std::nullopt);
    EXPECT_TRUE(Common::XmlDocument::loadFromFile(path).isValid());
    EXPECT_FALSE(Common::XmlDocument::loadFromFile("/no/such.xml").isValid());
    // A failed load gives a document that reads like a new one, so callers need isValid to notice
    // the failure.
    EXPECT_EQ(Common::XmlDocument::loadFromFile("/no/such.xml").toString(), declaration);
}

TEST(XmlDocument, NullNodesReadAsEmpty)
{
    // A default-constructed handle refers to no node. Writing through it does nothing, reading
    // gives empty results, and appending by name returns another null handle; nothing throws.
    Common::XmlNode null;
    EXPECT_FALSE(null);
    null.setAttribute("a", "1");
    null.setValue("v");
    EXPECT_EQ(null.getNodeName(), "");
    EXPECT_TRUE(null.getAllAttributeNames().empty());
    EXPECT_EQ(null.getAttributeValue("a"), std::nullopt);
    EXPECT_EQ(null.getValue(), std::nullopt);
    EXPECT_FALSE(null.appendChild("c"));

    Common::XmlDocument document;
    Common::XmlNode root = document.createRootNode("r");
    Common::XmlNode taken(std::move(root));
    EXPECT_TRUE(taken);
    // A handle that was moved from can be assigned again and then refers to the same node as the
    // other.
    root = taken;
    EXPECT_EQ(root.getNodeName(), "r");
}
} // namespace
