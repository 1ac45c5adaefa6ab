/*
 * Implements a settings node as a light handle on one pugixml element: class, version, value and
 * collection index are attributes, and child settings are child elements. Lookups go through
 * GetDomElement and additions through CreateDomElement, and the element found or made is wrapped
 * in a new handle for the caller. A handle owns no XML, so the document must outlive it, as must
 * the report flag, which child handles share with their parent by reference. Texts change between
 * QString and the UTF-8 of pugixml here.
 */
#include "Core/Common/SettingsDomElem.h"

#include "Core/Common/SettingsDocImpl.h"

#include <charconv>
#include <cstring>

namespace Storage::Private
{
namespace
{
// These names are part of the stored format: with another spelling, the attributes of existing
// files would no longer be found.
const char* const classAttribute = "class";
const char* const versionAttribute = "version";
const char* const valueAttribute = "value";
const char* const indexAttribute = "index";

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

//! Refuses names that would make the document unreadable.
QByteArray writableName(const QString& name)
{
    // The check comes before the callers touch the tree, so a refused name throws and leaves the
    // document unchanged.
    if (!IsValidXmlName(name))
        RTE_THROW(InvalidSettingsName, name);
    return name.toUtf8();
}
} // namespace

void setOrAppendAttribute(pugi::xml_node element, const char* name, const char* value)
{
    pugi::xml_attribute attribute = element.attribute(name);
    // Setting the value of a null attribute has no effect in pugixml, so a missing one must be
    // appended first.
    if (!attribute)
        attribute = element.append_attribute(name);
    attribute.set_value(value);
}

SettingsDomElem::SettingsDomElem(pugi::xml_node element, bool& reportsFlag)
    : m_element(element), m_reportsFlag(reportsFlag)
{
}

SettingsDomElem::~SettingsDomElem() = default;

void SettingsDomElem::SetVersion(unsigned int version)
{
    setOrAppendAttribute(m_element, versionAttribute, QByteArray::number(version).constData());
}

unsigned int SettingsDomElem::GetVersion() const
{
    // A missing or non-numeric attribute gives version 0, as toUInt answers 0 for text it cannot
    // convert.
    return fromUtf8(m_element.attribute(versionAttribute).value()).toUInt();
}

void SettingsDomElem::SetClass(const QString& className)
{
    setOrAppendAttribute(m_element, classAttribute, className.toUtf8().constData());
}

QString SettingsDomElem::GetClass() const
{
    return fromUtf8(m_element.attribute(classAttribute).value());
}

bool SettingsDomElem::IsClass(const QString& className) const
{
    return GetClass() == className;
}

void SettingsDomElem::Report(const QString&) const
{
    // Only the fact of a report is kept, not its message. The flag is a reference, which lets this
    // const method set it for the whole document.
    m_reportsFlag = true;
}

bool SettingsDomElem::IsCollection(const QString& name) const
{
    // Item 0 decides: elements indexed 1 and 2 alone do not make a collection.
    return !GetDomElement(name.toUtf8().constData(), true, 0).empty();
}

unsigned long SettingsDomElem::Count(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    unsigned long count = 0;
    // Counts elements by name whether or not they carry an index, so the result can be larger than
    // the number of items that can be looked up.
    for (pugi::xml_node child = m_element.child(utf8.constData()); child; child = child.next_sibling(utf8.constData()))
        ++count;
    return count;
}

bool SettingsDomElem::Contains(const QString& name) const
{
    // Ignores the index too: when the only element of that name is item 0 of a collection, this is
    // true although GetChild without collection throws.
    return !m_element.child(name.toUtf8().constData()).empty();
}

QStringList SettingsDomElem::GetChildrenNames() const
{
    QStringList names;
    for (pugi::xml_node child = m_element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = fromUtf8(child.name());
        // A collection of three items gives its name once, at the place of its first element.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

void SettingsDomElem::Remove(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    for (pugi::xml_node child = m_element.child(utf8.constData()); child;)
    {
        // The next sibling must be fetched first, since remove_child destroys the node that leads
        // to it.
        const pugi::xml_node next = child.next_sibling(utf8.constData());
        m_element.remove_child(child);
        child = next;
    }
}

void SettingsDomElem::Clear()
{
    // Removes child nodes of every type but leaves the element's own attributes, so class, version
    // and value survive.
    while (pugi::xml_node child = m_element.last_child())
        m_element.remove_child(child);
}

QString SettingsDomElem::ToString() const
{
    PugiXmlWriterToQString writer;
    m_element.print(writer, " ", pugi::format_indent, pugi::encoding_auto, 0);
    // Trimming drops the line feed that print puts after the closing tag.
    return writer.text().trimmed();
}

std::shared_ptr<Settings> SettingsDomElem::CreateChild(const QString& name, bool collection, unsigned long index)
{
    const QByteArray utf8 = writableName(name);
    // Appends without looking for an existing child: after two calls with the same name and index
    // there are two elements, and GetChild keeps finding the first.
    return std::make_shared<SettingsDomElem>(CreateDomElement(utf8.constData(), collection, index), m_reportsFlag);
}

std::shared_ptr<Settings> SettingsDomElem::GetChild(const QString& name, bool collection, unsigned long index) const
{
    const pugi::xml_node element = GetDomElement(name.toUtf8().constData(), collection, index);
    if (element.empty())
        RTE_THROW(NotExistingSetting, name, collection, static_cast<unsigned int>(index));
    return std::make_shared<SettingsDomElem>(element, m_reportsFlag);
}

void SettingsDomElem::SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                               unsigned long index)
{
    const QByteArray utf8 = writableName(name);
    const QByteArray classText = className.toUtf8();
    const QByteArray valueText = value.toUtf8();
    // An existing element is updated in place, keeping its position, version and children; only
    // class and value change.
    pugi::xml_node element = GetDomElement(utf8.constData(), collection, index);
    if (element.empty())
    {
        element = CreateDomElement(utf8.constData(), collection, index);
        // A new element carries at most an index, so both attributes can be appended without a
        // search.
        element.append_attribute(classAttribute).set_value(classText.constData());
        element.append_attribute(valueAttribute).set_value(valueText.constData());
        return;
    }
    setOrAppendAttribute(element, classAttribute, classText.constData());
    setOrAppendAttribute(element, valueAttribute, valueText.constData());
}

QString SettingsDomElem::GetValue(const QString& expectedClass) const
{
    const QString actualClass = GetClass();
    // A mismatch is reported but does not stop the read: the stored text is returned all the same.
    if (actualClass != expectedClass)
        Report(QStringLiteral("Mismatching class - Expected class: \"%1\", Actual class: \"%2\"")
                   .arg(expectedClass, actualClass));
    return fromUtf8(m_element.attribute(valueAttribute).value());
}

SettingsDocImpl* SettingsDomElem::GetDocImpl() const
{
    return nullptr;
}

std::vector<std::shared_ptr<Settings>> SettingsDomElem::GetCollectionItems(const QString& name) const
{
    // As GetChild(name, true, i) for every i below Count(name), in one pass: the first
    // element whose index text is the decimal form of i is item i.
    const QByteArray utf8 = name.toUtf8();
    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node child = m_element.child(utf8.constData()); child; child = child.next_sibling(utf8.constData()))
        elements.push_back(child);
    // Slots start null and stay null for indexes no element carries. With index texts 0, 2 and 2
    // there are three slots: 0 is filled, 1 is null and 2 holds the earlier of the two elements.
    std::vector<std::shared_ptr<Settings>> items(elements.size());
    for (const pugi::xml_node& element : elements)
    {
        const pugi::xml_attribute attribute = element.attribute(indexAttribute);
        if (!attribute)
            continue;
        const char* text = attribute.value();
        unsigned long long index = 0;
        const char* const end = text + std::strlen(text);
        // The tests below run from left to right, so the range is checked before items[index] is
        // read. "02" parses as 2 but fails the final text comparison, and "2x" fails because
        // parsing stops before the end.
        const auto [last, error] = std::from_chars(text, end, index);
        // Only the canonical decimal form names an index, as in GetDomElement.
        if (error != std::errc() || last != end || index >= items.size() || items[index] ||
            QByteArray::number(index) != QByteArray(text))
            continue;
        items[index] = std::make_shared<SettingsDomElem>(element, m_reportsFlag);
    }
    return items;
}

pugi::xml_node SettingsDomElem::GetDomElement(const char* name, bool collection, unsigned long index) const
{
    if (!collection)
    {
        const pugi::xml_node first = m_element.child(name);
        // Only the first element of the name is examined; if it is indexed, a later one without an
        // index is not searched for.
        return first.attribute(indexAttribute) ? pugi::xml_node() : first;
    }
    // The index is compared as text, so "02" does not match 2.
    const QByteArray indexText = QByteArray::number(static_cast<qulonglong>(index));
    for (pugi::xml_node child = m_element.child(name); child; child = child.next_sibling(name))
    {
        const pugi::xml_attribute attribute = child.attribute(indexAttribute);
        if (attribute && std::strcmp(attribute.value(), indexText.constData()) == 0)
            return child;
    }
    return pugi::xml_node();
}

pugi::xml_node SettingsDomElem::CreateDomElement(const char* name, bool collection, unsigned long index)
{
    // Items are found by attribute, not position, so they may be appended in any index order.
    pugi::xml_node element = m_element.append_child(name);
    if (collection)
        element.append_attribute(indexAttribute)
            .set_value(QByteArray::number(static_cast<qulonglong>(index)).constData());
    return element;
}
} // namespace Storage::Private
