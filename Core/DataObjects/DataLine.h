#pragma once

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QString>

#include <type_traits>
#include <vector>

namespace DataObjects
{
//! One curve of a plot whose x axis is held elsewhere: unscaled values with the value
//! scale that maps them to physical values, one valid flag per value, optionally one
//! non-negative uncertainty ("error") per value, and free-form key=value tags.
//!
//! The value scale's description is the line's content and its unit the line's unit.
//! Errors use the error scale: factor |value factor|, offset 0, the value unit and the
//! error description; converting an error either way takes its magnitude.
//!
//! Each operation comes unscaled (stored numbers) and, mostly, scaled (physical numbers
//! converted first). Checks come first: a failed operation leaves the line unchanged.
//! Wrong use throws RTE::VerificationFailed, an index not below the length
//! RTE::OutOfRangeError "data line index".
class WEXBASE_EXPORT DataLine
{
public:
    static const QString SOURCE_TAG; //!< "Source"
    static const QString TYPE_TAG;   //!< "Type"

    //! `length` values 0.0, all invalid (with errors: `length` errors 0.0); value scale
    //! factor 1, offset 0, no unit, the description given.
    DataLine(const QString& description, const QList<QString>& tags, unsigned long length, bool withErrors);
    DataLine(const QString& description, const QString& unit, const QList<QString>& tags, unsigned long length,
             bool withErrors);
    //! As above with a copy of the scale; the error description becomes "Uncertainty of "
    //! and the scale's description.
    DataLine(const Hn::LinearScale& scale, const QList<QString>& tags, unsigned long length, bool withErrors);
    DataLine(const DataLine& other);
    //! Takes the lists over; the source keeps its scale, descriptions and flags.
    DataLine(DataLine&& other) noexcept;
    DataLine& operator=(const DataLine& other);
    DataLine& operator=(DataLine&& other) noexcept;
    ~DataLine();

    bool HasErrors() const { return m_hasErrors; }
    unsigned long GetLength() const { return static_cast<unsigned long>(m_values.size()); }
    bool IsIndexValid(unsigned long index) const { return index < GetLength(); }

    // Appending; with a line that has errors, forms without errors append errors 0.0.
    void AppendUnscaled(double value, bool valid);
    void AppendScaled(double value, bool valid);
    //! "Plotline has no errors."; "The error must not be negative." (NaN fails too).
    void AppendUnscaled(double value, double error, bool valid);
    //! Checks the sign of the scaled error first, then as the unscaled form.
    void AppendScaled(double value, double error, bool valid);
    void AppendUnscaled(const QList<double>& values, bool valid);
    void AppendUnscaled(const std::vector<double>& values, bool valid);
    void AppendScaled(const QList<double>& values, bool valid);
    void AppendScaled(const std::vector<double>& values, bool valid);
    //! One flag per byte, non-zero is valid. "The values and flags do not have the same size."
    void AppendUnscaled(const std::vector<double>& values, const std::vector<unsigned char>& flags);
    void AppendScaled(const std::vector<double>& values, const std::vector<unsigned char>& flags);
    //! "Plotline has no errors."; "The values, flags and errors do not have the same size.";
    //! "Errors must not be negative." (NaN passes).
    void AppendUnscaled(const std::vector<double>& values, const std::vector<unsigned char>& flags,
                        const std::vector<double>& errors);
    //! Refuses a negative scaled error before the checks of the unscaled form.
    void AppendScaled(const std::vector<double>& values, const std::vector<unsigned char>& flags,
                      const std::vector<double>& errors);
    //! All valid. "Plotline has no errors."; "The values and errors do not have the same
    //! size."; "Errors must not be negative." (NaN passes).
    void AppendUnscaled(const QList<double>& values, const QList<double>& errors);
    void AppendUnscaled(const std::vector<double>& values, const std::vector<double>& errors);
    //! A negative scaled error is taken by its magnitude.
    void AppendScaled(const QList<double>& values, const QList<double>& errors);
    void AppendScaled(const std::vector<double>& values, const std::vector<double>& errors);

    // Setting at an index. Scaled errors are taken by their magnitude.
    void SetUnscaled(unsigned long index, double value, double error, bool valid);
    void SetScaled(unsigned long index, double value, double error, bool valid);
    //! With errors, the error at the index becomes 0.0.
    void SetUnscaled(unsigned long index, double value, bool valid);
    void SetScaled(unsigned long index, double value, bool valid);
    void SetUnscaledValue(unsigned long index, double value);
    void SetScaledValue(unsigned long index, double value);
    void SetValid(unsigned long index, bool valid);
    void SetUnscaledError(unsigned long index, double error);
    void SetScaledError(unsigned long index, double error);
    //! Cuts or extends values, flags and errors alike (0.0, invalid, 0.0).
    void Resize(unsigned long length);

    double GetUnscaledValue(unsigned long index) const;
    double GetScaledValue(unsigned long index) const;
    bool IsValid(unsigned long index) const;
    double GetUnscaledError(unsigned long index) const;
    double GetScaledError(unsigned long index) const;
    QList<double> GetUnscaledValues() const { return m_values; }
    QList<bool> GetValidFlags() const { return m_valid; }
    QList<double> GetScaledValues() const;
    QList<double> GetUnscaledErrors() const;
    QList<double> GetScaledErrors() const;

    //! Where appended points lie in the line's own storage; `errors` is null for a line
    //! without errors. Valid until the line changes next.
    struct AppendedPoints
    {
        double* values;
        bool* valid;
        double* errors;
    };
    //! Appends `count` points of value 0.0, invalid (with errors: error 0.0) and tells where
    //! they lie, so that a reader fills them from its rows in place, each row copied once.
    //! Errors written there keep the rule of the other forms: not negative (NaN passes).
    AppendedPoints AppendUnscaledPoints(unsigned long count);
    //! Appends `count` points and calls fill(points) once with where they lie, for a reader
    //! that writes its rows there without the lists being set first: fill must write every
    //! value and flag, and with errors every error (not negative; NaN passes). Each list
    //! grows once. Should fill throw, the line is cut back to the points it had.
    template <typename Fill>
    void AppendUnscaledPoints(unsigned long count, Fill&& fill)
    {
        const unsigned long length = GetLength();
        const AppendedPoints points = appendPointsForOverwrite(count);
        try
        {
            fill(points);
        }
        catch (...)
        {
            cutPoints(length);
            throw;
        }
    }
    //! Writes every unscaled error, converted to the output's element type, to
    //! consecutive positions. "Plotline has no errors." without errors.
    template <typename Output>
    void CopyUnscaledErrorsTo(Output out) const
    {
        checkHasErrors();
        using Element = std::remove_cvref_t<decltype(*out)>;
        for (const double error : m_errors)
        {
            *out = static_cast<Element>(error);
            ++out;
        }
    }

    //! Factor |value factor|, offset 0, the value unit, the error description; new on every call.
    Hn::LinearScale GetErrorScale() const;
    double ScaleError(double error) const;
    double UnscaleError(double error) const;

    QString GetContent() const { return m_scale.getDescription(); }
    void SetContent(const QString& content) { m_scale.setDescription(content); }
    void SetValueDescription(const QString& description) { m_scale.setDescription(description); }
    QString GetUnit() const { return m_scale.getUnit(); }
    void SetUnit(const QString& unit) { m_scale.setUnit(unit); }
    const Hn::LinearScale& GetScale() const { return m_scale; }
    //! Takes the scale's numbers and texts; an empty error description becomes
    //! "Uncertainty of " and the new description, a set one stays.
    void SetScale(const Hn::LinearScale& scale);
    QString GetErrorDescription() const { return m_errorDescription; }
    void SetErrorDescription(const QString& description) { m_errorDescription = description; }

    const QList<QString>& GetTags() const { return m_tags; }
    void AddTag(const QString& tag) { m_tags.append(tag); }
    //! The first tag that is the key (read as a regular expression), "=" and at least one
    //! more character, with every "key=" removed from it; a null text when there is none.
    QString GetTagContent(const QString& key) const;
    QString GetSourceTagContent() const { return GetTagContent(SOURCE_TAG); }
    QString GetTypeTagContent() const { return GetTagContent(TYPE_TAG); }

    //! Set by readers whose source carried uncertainties that did not fit the value scale
    //! and were left out. Copies carry it; nothing here reads it.
    bool uncertaintyDiscarded = false;

private:
    void checkHasErrors() const;
    void checkIndex(unsigned long index) const;
    static void checkError(double error);
    static void checkErrors(const std::vector<double>& errors);
    void appendErrors(qsizetype count);
    AppendedPoints appendPointsForOverwrite(unsigned long count);
    //! Drops the points from `length` on from every list that has them.
    void cutPoints(unsigned long length);
    std::vector<double> unscaledValues(const std::vector<double>& values) const;
    std::vector<double> unscaledErrors(const std::vector<double>& errors) const;

    QList<QString> m_tags;
    QList<double> m_values;
    QList<bool> m_valid;
    QList<double> m_errors;
    bool m_hasErrors = false;
    Hn::LinearScale m_scale;
    QString m_errorDescription;
};
} // namespace DataObjects
