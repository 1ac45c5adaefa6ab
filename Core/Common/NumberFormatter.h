#pragma once

// Short, readable number texts for display: plain decimal notation inside a
// magnitude window, scientific notation outside it. Every text uses "." as
// decimal point whatever the process locale is.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace Hn
{
class LinearScale;
}

namespace Common
{
//! Decimal notation with a number of significant digits; the base of the format
//! classes, and the decimal format of a NumberFormatter.
class WEXBASE_EXPORT NumericFormat
{
public:
    //! digits: significant digits; the window 10^lowExponent <= |x| < 10^highExponent
    //! is where the format suits a value; extendDecimals keeps trailing zeros of the
    //! fraction. flag is stored only.
    NumericFormat(unsigned int digits, int lowExponent, int highExponent, bool extendDecimals, bool flag, double score);
    virtual ~NumericFormat();

    //! 1 inside the window (and for zero), less the farther outside, 0 at the upper
    //! bound and for NaN.
    virtual double LegibilityScore(double value) const;
    //! value rounded half away from zero to the format's significant digits. Values
    //! of 10^digits and more show all their integer digits. NaN and infinities give
    //! "nan", "inf", "-inf".
    virtual QString NumberToString(double value) const;
    //! Whether NumberToString loses more than a relative 2.220446049250313e-15.
    virtual bool WillBeRounded(double value) const;

    bool ExtendDecimals() const { return m_extendDecimals; }

protected:
    //! Removes trailing fraction zeros and then a trailing point, unless the format
    //! keeps its decimals.
    QString trimmedFraction(QString text) const;

    double m_score;
    unsigned int m_digits;
    int m_lowExponent;
    int m_highExponent;
    double m_low;
    double m_high;
    bool m_flag;
    bool m_extendDecimals;
};

//! Fixed notation with exactly `digits` decimals and a constant score.
class WEXBASE_EXPORT FixedNumericFormat : public NumericFormat
{
public:
    using NumericFormat::NumericFormat;
    ~FixedNumericFormat() override;

    double LegibilityScore(double value) const override;
    QString NumberToString(double value) const override;
};

//! A mantissa with `digits` significant digits, "e" and the decimal exponent
//! ("1.5e-4"). It suits values where |x| >= 10^lowExponent or |x| < 10^highExponent.
class WEXBASE_EXPORT ScientificFormat : public NumericFormat
{
public:
    using NumericFormat::NumericFormat;
    ~ScientificFormat() override;

    double LegibilityScore(double value) const override;
    QString NumberToString(double value) const override;
    bool WillBeRounded(double value) const override;
};

//! Decimal notation for 10^lowExponent <= |x| < 10^highExponent (and zero, NaN),
//! scientific notation otherwise, both with `digits` significant digits.
class WEXBASE_EXPORT NumberFormatter
{
public:
    NumberFormatter(unsigned int digits, int lowExponent, int highExponent, bool extendDecimals);

    QString NumberToString(double value) const;

    //! Four significant digits, decimal notation from 0.001 up to 100000, trailing
    //! zeros removed.
    static const NumberFormatter& DefaultFormatter();

private:
    NumericFormat m_decimalFormat;
    ScientificFormat m_scientificFormat;
};

//! The default formatter's text of scale.getScaled(value), a blank and the unit
//! with its caret powers replaced by superscript signs.
WEXBASE_EXPORT QString AutoFormatValueWithUnit(double value, const Hn::LinearScale& scale);

//! "^2", "^3" and "^4" replaced by the superscript signs two, three and four.
WEXBASE_EXPORT QString ReplaceSpecialCharsInUnit(const QString& unit);

//! A decimal exponent estimate: ceil(log10 |x|) - 1, plus one when x is a multiple
//! of ten. 1 for zero (one less than the true exponent for 1, 0.1, 0.01 ...; one
//! more for multiples of ten other than powers of ten); 0 for NaN and infinities.
WEXBASE_EXPORT int ExponentOf(double value);

//! Decimals needed to show the range between a and b: 0 for an empty range or two
//! whole numbers, else the largest of 0, 3 - E(b - a), 2 - E(a) and 2 - E(b).
WEXBASE_EXPORT int PrecisionNeeded(double a, double b);
} // namespace Common
