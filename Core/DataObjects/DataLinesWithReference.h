#pragma once

#include "Core/DataObjects/DataLine.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ReferenceData.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
//! Type tags of XY plots: the first tag of a plot tells its flavour.
extern WEXBASE_EXPORT const QString ZENTU_XYPLOT_TAG;  //!< "Zentu XY-Plot"
extern WEXBASE_EXPORT const QString STRAIN_XYPLOT_TAG; //!< "Tensoria XY-Plot"
extern WEXBASE_EXPORT const QString INVALID_TAG;       //!< "Invalid"

//! The plot data object of XY plots: one reference axis shared by any number of data lines
//! of the axis' length, a name, object tags (the type tag first) and attributes.
//!
//! The operations that add or replace lines or the reference keep every line as long as
//! the reference; a line changed through the writable GetDataLine is not checked again.
//! Failures change nothing.
class WEXBASE_EXPORT DataLinesWithReference : public Variant
{
public:
    //! RTE::InvalidArgumentError (empty message) for a text that is none of the type tags.
    explicit DataLinesWithReference(const QString& typeTag);
    DataLinesWithReference(const QString& typeTag, const ReferenceData& reference);
    DataLinesWithReference(const QString& typeTag, ReferenceData&& reference);
    DataLinesWithReference(const DataLinesWithReference& other);
    DataLinesWithReference(DataLinesWithReference&& other) noexcept;
    DataLinesWithReference& operator=(const DataLinesWithReference& other);
    DataLinesWithReference& operator=(DataLinesWithReference&& other) noexcept;
    ~DataLinesWithReference() override;

    //! Exactly one of the three type tags (case-sensitive).
    static bool IsTypeTagSupported(const QString& typeTag);
    //! Appends a supported type tag; RTE::InvalidArgumentError (empty message) otherwise.
    void SetInitialTypeTag(const QString& typeTag);

    QString getTypeIdentifier() const override;
    GlobalAndFrameAttributes getAllAttributes() const override;
    void setAttributes(GlobalAndFrameAttributes attributes);
    std::unique_ptr<Variant> createCopy() const override;

    const ReferenceData& GetReferenceData() const { return m_reference; }
    //! RTE::VerificationFailed "Reference data has not the same length as data lines." when
    //! the first line's length differs; any length without lines.
    void SetReferenceData(const ReferenceData& reference);
    bool IsValidReferenceIndex(unsigned long index) const { return m_reference.IsValidIndex(index); }

    unsigned long GetDataLineCount() const { return static_cast<unsigned long>(m_lines.size()); }
    bool IsValidLineIndex(unsigned long index) const { return index < GetDataLineCount(); }
    //! RTE::OutOfRangeError "Invalid line index."
    DataLine& GetDataLine(unsigned long index);
    const DataLine& GetDataLine(unsigned long index) const;
    const std::vector<DataLine>& GetAllDataLines() const { return m_lines; }

    // Adding lines: RTE::VerificationFailed "Plot data line has other length than reference
    // data." for a line of another length; lists are checked whole before anything is added.
    //! The new line's index.
    unsigned long AppendDataLine(const DataLine& line);
    unsigned long AppendDataLine(DataLine&& line);
    void AppendDataLines(const std::vector<DataLine>& lines);
    //! The given list is empty afterwards.
    void AppendDataLines(std::vector<DataLine>&& lines);
    //! RTE::OutOfRangeError "line index" first, then the length check.
    void SetDataLine(unsigned long index, DataLine& line);
    void SetDataLine(unsigned long index, DataLine&& line);
    //! RTE::OutOfRangeError "line index".
    void RemoveDataLine(unsigned long index);
    //! Removes every line with a tag matching key and value (see GetLineIndexesByKeyValueTag).
    void RemoveDataLine(const QString& key, const QString& value);
    void RemoveAllDataLines() { m_lines.clear(); }
    //! Removes the lines and the reference values; the reference's scale stays.
    void ClearAll();
    bool IsEmpty() const { return m_reference.GetLength() == 0 && m_lines.empty(); }

    // Content (a scale's description) compared exactly.
    bool HasContentId(const QString& id) const;
    bool HasDataLineWithContent(const QString& content) const;
    std::vector<unsigned long> GetDataLineIndicesByContent(const QString& content) const;

    //! The first line whose tag list equals the given one; RTE::VerificationFailed "No line found."
    unsigned long GetLineIndexByTags(const QList<QString>& tags) const;
    bool HasLineWithTags(const QList<QString>& tags) const;
    //! Lines having a tag "key=value" of exactly one "=", compared trimmed and in upper case.
    std::vector<unsigned long> GetLineIndexesByKeyValueTag(const QString& key, const QString& value) const;
    //! The trimmed values of the tags matching the key, in line and tag order, each once.
    QList<QString> GetTagsWithKey(const QString& key) const;
    //! Some tag contains the key, case ignored.
    bool TagListContainsKey(const QList<QString>& tags, const QString& key) const;
    std::vector<unsigned long> GetLineIndexWithoutKey(const QString& key) const;

    QString GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    QList<QString> GetTagList() const { return m_tags; }
    void AddTag(const QString& tag) { m_tags.append(tag); }
    bool HasTag(const QString& tag) const { return m_tags.contains(tag); }

private:
    void checkLength(const DataLine& line) const;
    void checkLineIndex(unsigned long index) const;

    ReferenceData m_reference;
    std::vector<DataLine> m_lines;
    QString m_name;
    QList<QString> m_tags;
    GlobalAndFrameAttributes m_attributes;
};

} // namespace DataObjects
