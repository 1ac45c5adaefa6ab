/*
 * Keeps the sub-set list of a multi set in memory and converts it from and to XML. Load() brings
 * the current and the older archive form to the same element names, so that one piece of reading
 * code fills the model, and it judges the result only at the end. Save() builds a new document
 * from the model alone; whatever else a loaded file contained is not carried over. The remaining
 * methods work on the vectors and optional counters in memory, where an unset optional means that
 * the file has no such entry.
 */
#include "Core/Sets/SubSetParameter.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/HnPugi.h"

#include "Utils/Uniquified.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>

namespace SetApi::Private
{
const QString SubSetParameter::FileName = QStringLiteral("RecLoopData.xml");

namespace
{
// Element and attribute names of the file.
constexpr const char* rootName = "LoopData";
constexpr const char* identifierName = "Identifier";
constexpr const char* setFilesName = "SetFiles";
constexpr const char* scanValuesName = "ScanValues";
constexpr const char* subSetsName = "SubSets";
constexpr const char* setsWithTracesName = "SetsWithTraces";
constexpr const char* maxSetSizeName = "MaxSetSize";
constexpr const char* totalElementCountName = "TotalElementCount";

// The older form: a serialisation archive with other names for the same content.
const QByteArray archiveRoot = QByteArrayLiteral("boost_serialization");
// Load() replaces these names by identifierName and setFilesName in the raw bytes, before the
// parser sees them.
const QByteArray archiveIdentifier = QByteArrayLiteral("m_sRecLoopIdentifier");
const QByteArray archiveSetFiles = QByteArrayLiteral("m_RecLoopSetFiles");

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

void setText(pugi::xml_node node, const QString& text)
{
    // The temporary byte array lives until the end of this statement, which is enough because
    // pugixml copies the text.
    node.text().set(utf8(text).constData());
}

void setAttribute(pugi::xml_node node, const char* name, const QString& value)
{
    node.append_attribute(name).set_value(utf8(value).constData());
}

void appendCounter(pugi::xml_node root, const char* name, const std::optional<unsigned int>& counter)
{
    // An unset counter writes no element, while a counter of 0 writes one with the text 0.
    // readCounter() relies on this to tell the two apart.
    if (counter)
        root.append_child(name).text().set(*counter);
}

std::optional<unsigned int> readCounter(const pugi::xml_node& root, const char* name)
{
    const pugi::xml_node node = root.child(name);
    if (!node)
        return std::nullopt;
    // An element that is there but holds no number counts as 0, not as unset.
    return node.text().as_uint(0);
}

//! The file's text decoded as its byte-order mark says (UTF-8 without one); empty when the
//! file cannot be read.
QString readText(const QByteArray& bytes)
{
    // Only a byte-order mark is looked at; an encoding named in the XML declaration plays no part.
    // The decoder leaves the mark out of the text.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}
} // namespace

SubSetParameter::SubSetParameter(const QString& folder)
    : m_fileName(folder + QStringLiteral("/") + FileName), m_identifier(QStringLiteral("Cycle"))
{
}

bool SubSetParameter::Exists() const
{
    return RTE::FileSystem::Exists(m_fileName);
}

QString SubSetParameter::GetFileName() const
{
    return m_fileName;
}

void SubSetParameter::Load()
{
    // Everything but the file goes, as with clear().
    const QString fileName = m_fileName;
    // Empties m_fileName too, hence the copy above. The path has to be back before the file is
    // opened, and the error text and a later Save() need it as well.
    clear();
    m_fileName = fileName;

    // Stays empty when the file cannot be opened. Parsing then fails, and the check at the end of
    // the method reports it like a damaged file.
    QByteArray bytes;
    {
        QFile file(m_fileName);
        if (openRegularFile(file))
            bytes = file.readAll();
    }

    pugi::xml_document document;
    pugi::xml_parse_result parsed;
    // The older form is told by its root tag. A bare "boost_serialization" can also be the
    // text of a sub-set name in the current form, whose markup is escaped.
    const bool archive = readText(bytes).contains(QString::fromLatin1("<" + archiveRoot));
    if (archive)
    {
        // The archive is Latin-1 and was often written without its closing root tag.
        QByteArray latin1 = bytes;
        // The tag is added under its old name, so it must come before the replacements: the first
        // of them then turns the opening and the closing tag into LoopData together, and the two
        // still match.
        if (!latin1.contains("</" + archiveRoot))
            latin1 += "</" + archiveRoot + ">";
        latin1.replace(archiveRoot, rootName);
        latin1.replace(archiveIdentifier, identifierName);
        latin1.replace(archiveSetFiles, setFilesName);
        // The encoding is given explicitly, so the parser does not guess it: the byte 0xFC is read
        // as U+00FC, where a UTF-8 reading would find an invalid sequence.
        parsed = document.load_buffer(latin1.constData(), static_cast<size_t>(latin1.size()), pugi::parse_default,
                                      pugi::encoding_latin1);
    }
    else
    {
        // Decoding and encoding again brings a file with a UTF-16 mark to the UTF-8 announced to
        // the parser below.
        const QByteArray text = utf8(readText(bytes));
        parsed = document.load_buffer(text.constData(), static_cast<size_t>(text.size()), pugi::parse_default,
                                      pugi::encoding_utf8);
    }

    // Read what there is, then decide; pugixml keeps every text as UTF-8 whatever the
    // encoding of the file was.
    const pugi::xml_node root = document.child(rootName);
    // With pugixml a missing element gives a null node, whose text is empty and whose children are
    // none. The reading below therefore needs no checks, even when the root itself is missing.
    const pugi::xml_node identifier = root.child(identifierName);
    const pugi::xml_node subSets = root.child(subSetsName);
    const pugi::xml_node setFiles = root.child(setFilesName);

    m_identifier = utf8(identifier.text().get());
    for (const pugi::xml_node& node : root.child(scanValuesName).children("ScanValue"))
    {
        // The global list holds name, label and unit, with the value left empty; the values belong
        // to the single sub sets.
        m_scanValues.push_back({HnPugi::attributeAsQString(node, "name"), HnPugi::attributeAsQString(node, "label"),
                                QString(), HnPugi::attributeAsQString(node, "unit")});
    }
    // Save() writes the names in both lists. SetFiles is read only when SubSets is missing,
    // otherwise each sub set would appear twice.
    if (subSets)
    {
        for (const pugi::xml_node& set : subSets.children("set"))
        {
            SubSet subSet{HnPugi::attributeAsQString(set, "name"), {}, std::nullopt};
            // Only the two marks this library writes are taken; anything else is no mark.
            const QString changing = HnPugi::attributeAsQString(set, "changing");
            // An empty name in changingTo stands for a removal. A "rename" without its "to" must
            // therefore leave no mark, or it would be taken for a removal.
            if (changing == QLatin1String("remove"))
                subSet.changingTo = QString();
            else if (changing == QLatin1String("rename") && !HnPugi::attributeAsQString(set, "to").isEmpty())
                subSet.changingTo = HnPugi::attributeAsQString(set, "to");
            for (const pugi::xml_node& value : set.children("ScanValue"))
            {
                // Label and unit stay empty here, as they are stored once in the global list.
                subSet.scanValues.push_back({HnPugi::attributeAsQString(value, "name"), QString(),
                                             HnPugi::attributeAsQString(value, "value"), QString()});
            }
            m_subSets.push_back(std::move(subSet));
        }
    }
    else
    {
        // This list has names only, so these sub sets get neither scan values nor a mark.
        for (const pugi::xml_node& item : setFiles.children("item"))
            m_subSets.push_back({utf8(item.text().get()), {}, std::nullopt});
    }
    m_setsWithTraces = readCounter(root, setsWithTracesName);
    m_maxSetSize = readCounter(root, maxSetSizeName);
    m_totalElementCount = readCounter(root, totalElementCountName);

    // Checked last so that the model keeps what was read: a file cut off behind its Identifier
    // element still sets m_identifier before this throws. The elements are tested for presence,
    // not content, so an empty identifier or an empty list is accepted.
    if (!parsed || !root || !identifier || (!subSets && !setFiles))
        RTE_THROW(RTE::Exception, QStringLiteral("Loading parameter file '%1' failed.").arg(m_fileName));
}

void SubSetParameter::Save() const
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("no");

    pugi::xml_node root = document.append_child(rootName);
    setText(root.append_child(identifierName), m_identifier);

    // The names alone, in the form Load() falls back to. The size attributes here and below are
    // for other readers; Load() counts the elements themselves.
    pugi::xml_node setFiles = root.append_child(setFilesName);
    setFiles.append_attribute("size").set_value(static_cast<unsigned long long>(m_subSets.size()));
    setFiles.append_attribute("version").set_value(1);
    for (const SubSet& subSet : m_subSets)
        setText(setFiles.append_child("item"), subSet.name);

    pugi::xml_node scanValues = root.append_child(scanValuesName);
    for (const ScanValueInfo& info : m_scanValues)
    {
        pugi::xml_node node = scanValues.append_child("ScanValue");
        setAttribute(node, "name", info.name);
        setAttribute(node, "label", info.label);
        setAttribute(node, "unit", info.unit);
    }

    pugi::xml_node subSets = root.append_child(subSetsName);
    subSets.append_attribute("size").set_value(static_cast<unsigned long long>(m_subSets.size()));
    subSets.append_attribute("version").set_value(1);
    for (const SubSet& subSet : m_subSets)
    {
        pugi::xml_node set = subSets.append_child("set");
        setAttribute(set, "name", subSet.name);
        // A sub set A being renamed to B is saved with changing="rename" and to="B", one being
        // removed with changing="remove" and no "to". Without a mark neither attribute is written.
        if (subSet.changingTo)
        {
            setAttribute(set, "changing",
                         subSet.changingTo->isEmpty() ? QStringLiteral("remove") : QStringLiteral("rename"));
            if (!subSet.changingTo->isEmpty())
                setAttribute(set, "to", *subSet.changingTo);
        }
        for (const ScanValueInfo& info : subSet.scanValues)
        {
            pugi::xml_node node = set.append_child("ScanValue");
            setAttribute(node, "name", info.name);
            setAttribute(node, "value", info.value);
        }
    }

    appendCounter(root, setsWithTracesName, m_setsWithTraces);
    appendCounter(root, maxSetSizeName, m_maxSetSize);
    appendCounter(root, totalElementCountName, m_totalElementCount);

    // Cleared first, so that a value left by some earlier call is not reported as the reason of
    // this failure. If the save sets none, EIO stands in below.
    errno = 0;
    if (!HnPugi::saveToFile(document, m_fileName))
    {
        // The save leaves the system's reason in errno.
        const int code = errno != 0 ? errno : EIO;
        RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Saving parameter file '%1' failed.").arg(m_fileName),
                  m_fileName, code);
    }
}

QString SubSetParameter::getIdentifier() const
{
    return m_identifier;
}

std::vector<QString> SubSetParameter::getSubSetNames() const
{
    std::vector<QString> names;
    names.reserve(m_subSets.size());
    for (const SubSet& subSet : m_subSets)
        names.push_back(subSet.name);
    return names;
}

const SubSetParameter::SubSet& SubSetParameter::subSetAt(unsigned int index) const
{
    // With three sub sets the indices 0 to 2 pass and 3 throws. The returned reference points into
    // m_subSets and holds only until the list changes, so the public callers return copies.
    RTE_VERIFY(index < m_subSets.size(), QStringLiteral("Invalid subset index %1").arg(index));
    return m_subSets[index];
}

QString SubSetParameter::getSubSetName(unsigned int index) const
{
    return subSetAt(index).name;
}

bool SubSetParameter::hasSubSetName(const QString& name) const
{
    return indexOfSubSetName(name) >= 0;
}

int SubSetParameter::indexOfSubSetName(const QString& name) const
{
    // The comparison is case-sensitive. Names may occur more than once, and the first one in list
    // order wins.
    const auto found =
        std::find_if(m_subSets.begin(), m_subSets.end(), [&name](const SubSet& subSet) { return subSet.name == name; });
    return found == m_subSets.end() ? -1 : static_cast<int>(found - m_subSets.begin());
}

void SubSetParameter::appendSubSetName(const QString& name, const std::vector<ScanValueInfo>& scanValues)
{
    // The entries already listed come first, so they are the ones the merge keeps.
    std::vector<ScanValueInfo> merged = m_scanValues;
    // A global list of a and c, merged with b and a, becomes a, b, c, and a keeps the label and
    // unit it had before.
    merged.insert(merged.end(), scanValues.begin(), scanValues.end());
    m_scanValues = Hn::uniquified(merged, [](const ScanValueInfo& a, const ScanValueInfo& b) { return a < b; });
    // The sub set keeps its values exactly as given; the sorting and merging above concern the
    // global list alone.
    m_subSets.push_back({name, scanValues, std::nullopt});
}

void SubSetParameter::removeSubSetName(const QString& name)
{
    // Later sub sets move up, so positions obtained before this call may no longer fit.
    std::erase_if(m_subSets, [&name](const SubSet& subSet) { return subSet.name == name; });
}

void SubSetParameter::replaceSubSetName(int index, const QString& name)
{
    RTE_VERIFY(index >= 0 && static_cast<std::size_t>(index) < m_subSets.size(),
               QStringLiteral("Invalid subset index %1").arg(index));
    m_subSets[static_cast<std::size_t>(index)].name = name;
    // The rename has now taken place in the list. A mark left here would still be returned by
    // changes() and written by the next Save().
    m_subSets[static_cast<std::size_t>(index)].changingTo.reset();
}

void SubSetParameter::markChange(const QString& name, const QString& newName)
{
    // An unknown name gives -1 and changes nothing. Of several sub sets with the name the first is
    // marked, and a second call overwrites its mark.
    if (const int index = indexOfSubSetName(name); index >= 0)
        m_subSets[static_cast<std::size_t>(index)].changingTo = newName;
}

void SubSetParameter::clearChange(const QString& name)
{
    for (SubSet& subSet : m_subSets)
        if (subSet.name == name)
            subSet.changingTo.reset();
}

std::vector<std::pair<QString, QString>> SubSetParameter::changes() const
{
    // Filled with copies, so a caller can go through the result while calling clearChange(),
    // replaceSubSetName() or removeSubSetName().
    std::vector<std::pair<QString, QString>> marked;
    for (const SubSet& subSet : m_subSets)
        if (subSet.changingTo)
            marked.emplace_back(subSet.name, *subSet.changingTo);
    return marked;
}

bool SubSetParameter::hasScanValueInfos() const
{
    // Asks the global list, which removeSubSetName() leaves alone, so this can stay true after the
    // last sub set with scan values is gone.
    return !m_scanValues.empty();
}

std::vector<ScanValueInfo> SubSetParameter::scanValues() const
{
    return m_scanValues;
}

std::vector<ScanValueInfo> SubSetParameter::scanValueInfos(unsigned int index) const
{
    // After Load() these entries carry name and value only; label and unit have to be looked up by
    // name in scanValues(). Entries from appendSubSetName() stay as they were passed.
    return subSetAt(index).scanValues;
}

std::optional<unsigned int> SubSetParameter::getSetsWithTracesCount() const
{
    return m_setsWithTraces;
}

std::optional<unsigned int> SubSetParameter::getMaxSetSize() const
{
    return m_maxSetSize;
}

std::optional<unsigned int> SubSetParameter::getTotalElementCount() const
{
    return m_totalElementCount;
}

void SubSetParameter::setNumberOfSetsWithTraces(unsigned int count)
{
    m_setsWithTraces = count;
}

void SubSetParameter::setMaxSetSize(unsigned int size)
{
    m_maxSetSize = size;
}

void SubSetParameter::setTotalElementCount(unsigned int count)
{
    m_totalElementCount = count;
}

void SubSetParameter::resetTotalElementCount()
{
    // Not the same as setting 0, which would be saved and read back as a known count of 0.
    m_totalElementCount.reset();
}

void SubSetParameter::clear()
{
    // Without a path the object can no longer load or save; Load() puts the path back itself. The
    // identifier also ends up empty, not at the "Cycle" of a new object.
    m_fileName.clear();
    m_identifier.clear();
    m_scanValues.clear();
    m_subSets.clear();
    m_setsWithTraces.reset();
    m_maxSetSize.reset();
    m_totalElementCount.reset();
}
} // namespace SetApi::Private
