/*
 * Keeps a set of curves that share one reference and holds them to the rule that each line has the
 * reference's length. Appending, replacing a line and setting the reference check that length
 * before they change anything, so a refused call leaves the set as it was. Lines are reached by
 * position or searched by content, by their full tag list or by a key=value tag; positions found
 * this way hold only until a line is removed. The key=value searches share splitTag and sameUpper,
 * so they agree on what counts as a match.
 */
#include "Core/DataObjects/DataLinesWithReference.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace DataObjects
{
const QString ZENTU_XYPLOT_TAG = QStringLiteral("Zentu XY-Plot");
const QString STRAIN_XYPLOT_TAG = QStringLiteral("Tensoria XY-Plot");
const QString INVALID_TAG = QStringLiteral("Invalid");

namespace
{
struct KeyValueTag
{
    QString key;
    QString value;
};

//! A tag of exactly one "=" as its trimmed key and value.
std::optional<KeyValueTag> splitTag(const QString& tag)
{
    // "Type = Raw " becomes "Type" and "Raw". A tag without "=" or with two, such as "a=b=c", is
    // no pair and is passed over by the searches here, whereas DataLine::GetTagContent returns
    // "b=c" for the key "a".
    const QStringList parts = tag.split(QLatin1Char('='));
    if (parts.size() != 2)
        return std::nullopt;
    return KeyValueTag{parts[0].trimmed(), parts[1].trimmed()};
}

bool sameUpper(const QString& a, const QString& b)
{
    return a.toUpper() == b.toUpper();
}

// Both sides are trimmed and compared without regard to case, so key " type" and value "RAW" find
// the tag "Type=Raw".
bool hasKeyValueTag(const DataLine& line, const QString& key, const QString& value)
{
    const QString wantedKey = key.trimmed();
    const QString wantedValue = value.trimmed();
    return std::any_of(line.GetTags().begin(), line.GetTags().end(), [&](const QString& tag) {
        const auto split = splitTag(tag);
        return split && sameUpper(split->key, wantedKey) && sameUpper(split->value, wantedValue);
    });
}
} // namespace

DataLinesWithReference::DataLinesWithReference(const QString& typeTag)
    : DataLinesWithReference(typeTag, ReferenceData(QString(), QString(), 0))
{
}

DataLinesWithReference::DataLinesWithReference(const QString& typeTag, const ReferenceData& reference)
    : m_reference(reference)
{
    SetInitialTypeTag(typeTag);
}

DataLinesWithReference::DataLinesWithReference(const QString& typeTag, ReferenceData&& reference)
    : m_reference(std::move(reference))
{
    SetInitialTypeTag(typeTag);
}

DataLinesWithReference::DataLinesWithReference(const DataLinesWithReference& other) = default;
DataLinesWithReference::DataLinesWithReference(DataLinesWithReference&& other) noexcept = default;
DataLinesWithReference& DataLinesWithReference::operator=(const DataLinesWithReference& other) = default;
DataLinesWithReference& DataLinesWithReference::operator=(DataLinesWithReference&& other) noexcept = default;
DataLinesWithReference::~DataLinesWithReference() = default;

bool DataLinesWithReference::IsTypeTagSupported(const QString& typeTag)
{
    // Compared exactly, unlike the key=value tags of the lines: "Invalid" is a supported tag,
    // "invalid" is not.
    return typeTag == ZENTU_XYPLOT_TAG || typeTag == STRAIN_XYPLOT_TAG || typeTag == INVALID_TAG;
}

void DataLinesWithReference::SetInitialTypeTag(const QString& typeTag)
{
    if (!IsTypeTagSupported(typeTag))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    m_tags.append(typeTag);
}

QString DataLinesWithReference::getTypeIdentifier() const
{
    return TypeIdentifier::DataLinesWithReference;
}

GlobalAndFrameAttributes DataLinesWithReference::getAllAttributes() const
{
    return m_attributes;
}

void DataLinesWithReference::setAttributes(GlobalAndFrameAttributes attributes)
{
    m_attributes = std::move(attributes);
}

std::unique_ptr<Variant> DataLinesWithReference::createCopy() const
{
    return std::make_unique<DataLinesWithReference>(*this);
}

void DataLinesWithReference::SetReferenceData(const ReferenceData& reference)
{
    // The first line stands for all of them, as they share one length. Without lines any length is
    // accepted, so a reference of another length has to be set before lines are appended.
    if (!m_lines.empty() && m_lines.front().GetLength() != reference.GetLength())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reference data has not the same length as data lines."));
    m_reference = reference;
}

void DataLinesWithReference::checkLength(const DataLine& line) const
{
    if (line.GetLength() != m_reference.GetLength())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plot data line has other length than reference data."));
}

void DataLinesWithReference::checkLineIndex(unsigned long index) const
{
    if (!IsValidLineIndex(index))
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("line index"));
}

// Hands out the stored line itself. The caller must keep its length, which is not compared with
// the reference again, and must not hold on to it across an append or removal, which can move the
// lines in memory.
DataLine& DataLinesWithReference::GetDataLine(unsigned long index)
{
    if (!IsValidLineIndex(index))
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Invalid line index."));
    return m_lines[index];
}

const DataLine& DataLinesWithReference::GetDataLine(unsigned long index) const
{
    return const_cast<DataLinesWithReference&>(*this).GetDataLine(index);
}

unsigned long DataLinesWithReference::AppendDataLine(const DataLine& line)
{
    checkLength(line);
    m_lines.push_back(line);
    return GetDataLineCount() - 1;
}

unsigned long DataLinesWithReference::AppendDataLine(DataLine&& line)
{
    // Checked before the move, so a refused line stays whole with the caller.
    checkLength(line);
    m_lines.push_back(std::move(line));
    return GetDataLineCount() - 1;
}

void DataLinesWithReference::AppendDataLines(const std::vector<DataLine>& lines)
{
    // The whole batch is checked before the first line is added, so one line of another length
    // keeps all of them out.
    for (const DataLine& line : lines)
        checkLength(line);
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
}

void DataLinesWithReference::AppendDataLines(std::vector<DataLine>&& lines)
{
    for (const DataLine& line : lines)
        checkLength(line);
    // An empty set takes over the vector as a whole instead of moving line by line. The caller's
    // vector ends up empty on both paths, but keeps its lines if a check above throws.
    if (m_lines.empty())
        m_lines = std::move(lines);
    else
        m_lines.insert(m_lines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    lines.clear();
}

void DataLinesWithReference::SetDataLine(unsigned long index, DataLine& line)
{
    checkLineIndex(index);
    checkLength(line);
    m_lines[index] = line;
}

void DataLinesWithReference::SetDataLine(unsigned long index, DataLine&& line)
{
    checkLineIndex(index);
    checkLength(line);
    m_lines[index] = std::move(line);
}

void DataLinesWithReference::RemoveDataLine(unsigned long index)
{
    checkLineIndex(index);
    // Later lines move down by one: after removing index 1 of four lines, the former 2 and 3 are 1
    // and 2. Remove several from the highest index down.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
}

// Removes every line with such a tag, not just the first; no match is not an error.
void DataLinesWithReference::RemoveDataLine(const QString& key, const QString& value)
{
    std::erase_if(m_lines, [&](const DataLine& line) { return hasKeyValueTag(line, key, value); });
}

void DataLinesWithReference::ClearAll()
{
    m_lines.clear();
    m_reference.Clear();
}

bool DataLinesWithReference::HasContentId(const QString& id) const
{
    return m_reference.GetContent() == id || HasDataLineWithContent(id);
}

bool DataLinesWithReference::HasDataLineWithContent(const QString& content) const
{
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const DataLine& line) { return line.GetContent() == content; });
}

std::vector<unsigned long> DataLinesWithReference::GetDataLineIndicesByContent(const QString& content) const
{
    std::vector<unsigned long> indices;
    for (unsigned long i = 0; i < GetDataLineCount(); ++i)
        if (m_lines[i].GetContent() == content)
            indices.push_back(i);
    return indices;
}

// The tag lists must agree in number, order and case. HasLineWithTags makes the same comparison
// and lets a caller ask first instead of catching the exception.
unsigned long DataLinesWithReference::GetLineIndexByTags(const QList<QString>& tags) const
{
    for (unsigned long i = 0; i < GetDataLineCount(); ++i)
        if (m_lines[i].GetTags() == tags)
            return i;
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("No line found."));
}

bool DataLinesWithReference::HasLineWithTags(const QList<QString>& tags) const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const DataLine& line) { return line.GetTags() == tags; });
}

std::vector<unsigned long> DataLinesWithReference::GetLineIndexesByKeyValueTag(const QString& key,
                                                                               const QString& value) const
{
    std::vector<unsigned long> indices;
    for (unsigned long i = 0; i < GetDataLineCount(); ++i)
        if (hasKeyValueTag(m_lines[i], key, value))
            indices.push_back(i);
    return indices;
}

QList<QString> DataLinesWithReference::GetTagsWithKey(const QString& key) const
{
    const QString wantedKey = key.trimmed();
    QList<QString> values;
    for (const DataLine& line : m_lines)
    {
        for (const QString& tag : line.GetTags())
        {
            const auto split = splitTag(tag);
            // Keys are compared without regard to case but collected values exactly: "Type=Raw",
            // "type=Raw" and "Type=RAW" give "Raw" and "RAW", in order of first appearance.
            if (split && sameUpper(split->key, wantedKey) && !values.contains(split->value))
                values.append(split->value);
        }
    }
    return values;
}

// Looser than splitTag: the key is sought anywhere in the tag's text, so "Type" is found in
// "SubType=a" and in "Kind=type" alike.
bool DataLinesWithReference::TagListContainsKey(const QList<QString>& tags, const QString& key) const
{
    return std::any_of(tags.begin(), tags.end(),
                       [&](const QString& tag) { return tag.contains(key, Qt::CaseInsensitive); });
}

// Relies on that looser test, so a line is left out as soon as one of its tags contains the key's
// text, even within a value.
std::vector<unsigned long> DataLinesWithReference::GetLineIndexWithoutKey(const QString& key) const
{
    std::vector<unsigned long> indices;
    for (unsigned long i = 0; i < GetDataLineCount(); ++i)
        if (!TagListContainsKey(m_lines[i].GetTags(), key))
            indices.push_back(i);
    return indices;
}
} // namespace DataObjects
