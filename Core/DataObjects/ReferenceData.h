#pragma once

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QString>

#include <vector>

namespace DataObjects
{
//! The x axis shared by the data lines of a plot: unscaled values in order and the scale
//! that maps them to physical values. The scale's description is the axis content, its
//! unit the axis unit. Values may repeat, be unsorted, NaN or infinite.
//!
//! Lookups compare exactly (IEEE equality, first match from index 0): NaN is never found,
//! +0.0 and -0.0 are equal. Failures throw before anything changes.
class WEXBASE_EXPORT ReferenceData
{
public:
    //! `length` zeros; scale factor 1, offset 0 with the unit and the content as description.
    ReferenceData(const QString& content, const QString& unit, unsigned long length);
    ReferenceData(const Hn::LinearScale& scale, unsigned long length);
    ReferenceData(const ReferenceData& other);
    //! Takes the values (the source is left empty) and copies the scale.
    ReferenceData(ReferenceData&& other) noexcept;
    ReferenceData& operator=(const ReferenceData& other);
    ReferenceData& operator=(ReferenceData&& other) noexcept;
    ~ReferenceData();

    unsigned long GetLength() const { return static_cast<unsigned long>(m_values.size()); }
    bool IsValidIndex(unsigned long index) const { return index < GetLength(); }

    void AppendUnscaledValue(double value);
    //! Appends (value - offset) / factor as a plain division: a zero factor appends an
    //! infinity or NaN, unlike the setters, which store 0 then.
    void AppendScaledValue(double value);

    void SetUnscaledValues(const QList<double>& values);
    void SetUnscaledValues(const std::vector<double>& values);
    void SetScaledValues(const QList<double>& values);
    void SetScaledValues(const std::vector<double>& values);

    // The indexed accessors throw RTE::OutOfRangeError "Reference data index" beyond the axis.
    void SetUnscaledValue(unsigned long index, double value);
    void SetScaledValue(unsigned long index, double value);
    double GetUnscaledValue(unsigned long index) const;
    double GetScaledValue(unsigned long index) const;

    QList<double> GetUnscaledValues() const { return m_values; }
    QList<double> GetScaledValues() const;

    bool ContainsUnscaledValue(double value) const;
    bool ContainsScaledValue(double value) const;
    //! The first index holding the value; RTE::VerificationFailed "The value does not exist
    //! in the reference data." when none does.
    unsigned long long GetIndexOfUnscaledValue(double value) const;
    unsigned long long GetIndexOfScaledValue(double value) const;
    //! The value itself when the axis lacks it, else the next doubles upwards until one is
    //! missing. RTE::VerificationFailed "Can't create unique value" when the largest finite
    //! double is reached and present.
    double GetUniqueUnscaledValue(double value) const;

    QString GetContent() const { return m_scale.getDescription(); }
    void SetContent(const QString& content) { m_scale.setDescription(content); }
    QString GetUnit() const { return m_scale.getUnit(); }
    Hn::LinearScale GetScale() const { return m_scale; }

    //! Removes the values; the scale stays.
    void Clear() { m_values.clear(); }
    //! Cuts the values or appends zeros up to the length.
    void Resize(unsigned long length);

private:
    qsizetype indexOf(double value) const;
    void checkIndex(unsigned long index) const;

    QList<double> m_values;
    Hn::LinearScale m_scale;
};
} // namespace DataObjects
