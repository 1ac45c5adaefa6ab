#pragma once

#include "Core/Common/Parameter/Node.h"
#include "Core/Common/Range.h"

#include <QVariant>

namespace RTE::Parameter
{
//! The range, step and precision notifications shared by the numeric kinds.
class WEXBASE_EXPORT C_NumericValueBase : public C_Node
{
    Q_OBJECT

public:
    ~C_NumericValueBase() override;

    virtual void NotifyRangeChanged();
    virtual void NotifyStepChanged();
    virtual void NotifyPrecisionChanged();
    virtual void NotifyRangeChangedWithValue() = 0;
    virtual void NotifyStepChangedWithValue() = 0;
    virtual void NotifyPrecisionChangedWithValue() = 0;

    //! Stores a different precision (digits after the point, for editors) and notifies.
    virtual void SetPrecision(unsigned int precision);
    virtual const unsigned int& GetPrecision() const;

signals:
    void RangeChanged();
    void StepChanged();
    void PrecisionChanged();

protected:
    C_NumericValueBase();

private:
    unsigned int m_precision = 0;
};

namespace Detail
{
//! A number as the node's messages write it: six significant digits for floating point.
template <typename T>
QString NumberText(T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return QString::number(value, 'g', 6);
    else
        return QString::number(value);
}

//! Both bounds inclusive; a NaN is never inside.
template <typename T>
bool IsInRange(const RangeT<T>& range, const T& value)
{
    return range.min <= value && value <= range.max;
}

//! The range with the smaller bound first.
template <typename T>
RangeT<T> OrderedRange(T a, T b)
{
    return b < a ? RangeT<T>(b, a) : RangeT<T>(a, b);
}

//! Throws "Value <v> out of range (<min>-<max>)" unless the value lies in the range.
template <typename T>
void CheckInRange(const RangeT<T>& range, const T& value)
{
    if (!IsInRange(range, value))
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Value %1 out of range (%2)").arg(NumberText(value), range.ToString()));
}

//! Appends numbers to a dump as an 8-bit stream in the C locale writes them.
std::string StreamNumber(double value);
std::string StreamNumber(long long value);

//! The end of a numeric dump: "Range: <min>-<max> Precision: <precision>".
template <typename T>
std::string DumpRangeAndPrecision(const RangeT<T>& range, unsigned int precision)
{
    return "Range: " + StreamNumber(range.min) + "-" + StreamNumber(range.max) +
           " Precision: " + std::to_string(precision);
}
} // namespace Detail

//! One number kept inside a closed range, with a step and a precision for editors.
template <typename T>
class WEXBASE_EXPORT C_NumericValueT : public C_NumericValueBase
{
public:
    using ValueType = T;
    using RangeType = RangeT<T>;

    static const QString EditorLineEdit;
    static const QString EditorSpinBox;
    static const QString EditorSpinBoxWrapAround;
    static const QString EditorSlider;
    static const QString EditorSliderTicks;
    static const QString EditorLabeledSlider;
    static const QString EditorAdvancedSlider;

    ~C_NumericValueT() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;
    virtual QVariant toQVariant() const;
    virtual const T& GetStep() const;
    //! Stores a different step and notifies; any value is accepted.
    virtual void SetStep(const T& step);
    virtual const T& GetValue() const;
    virtual const RangeType& GetRange() const;
    //! Stores the range as given, pulls the value into it (value signals), then notifies the range.
    virtual void SetRange(const RangeType& range);
    //! SetRange with the smaller bound as minimum.
    virtual void SetRange(T a, T b);
    //! Stores a value inside the range and notifies; throws for a value outside.
    virtual void SetValue(const T& value);
    //! The value clamped into the range; changes nothing.
    virtual T FitToRange(const T& value) const;

    std::string dump() const override;
    QString toString() const override;
    //! Copies the value only; a node of another kind is ignored.
    void CopyValues(std::shared_ptr<C_Node> source) override;

protected:
    C_NumericValueT();

private:
    T m_value{};
    RangeType m_range{};
    T m_step{1};
};

extern template class C_NumericValueT<double>;
extern template class C_NumericValueT<long long>;

class WEXBASE_EXPORT C_Double : public C_NumericValueT<double>
{
    Q_OBJECT

public:
    C_Double();
    ~C_Double() override;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void NotifyValueChangedWithValue() override;
    void NotifyRangeChangedWithValue() override;
    void NotifyStepChangedWithValue() override;
    void NotifyPrecisionChangedWithValue() override;

signals:
    void ValueChanged(double value);
    void RangeChanged(RTE::RangeT<double> range);
    void StepChanged(double step);
    void PrecisionChanged(unsigned int precision);
};

class WEXBASE_EXPORT C_Integer : public C_NumericValueT<long long>
{
    Q_OBJECT

public:
    C_Integer();
    ~C_Integer() override;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void NotifyValueChangedWithValue() override;
    void NotifyRangeChangedWithValue() override;
    void NotifyStepChangedWithValue() override;
    //! An integer has no precision signal with value.
    void NotifyPrecisionChangedWithValue() override;

signals:
    void ValueChanged(long long value);
    void RangeChanged(RTE::RangeT<long long> range);
    void StepChanged(long long step);
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Double& node);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_Integer& node);

WEXBASE_EXPORT std::shared_ptr<C_Double> CreateDouble(const QString& name, const QString& label,
                                                      const QString& description, E_AccessMode accessMode, double value,
                                                      double min, double max, const QString& preferredEditor,
                                                      unsigned int precision);
//! Read-write, the full finite double range, a spin box and precision 2.
WEXBASE_EXPORT std::shared_ptr<C_Double> CreateDouble(const QString& name, double value);
WEXBASE_EXPORT std::shared_ptr<C_Integer> CreateInteger(const QString& name, const QString& label,
                                                        const QString& description, E_AccessMode accessMode,
                                                        long long value, long long min, long long max,
                                                        const QString& preferredEditor);
//! Read-write, the full 64-bit range and a spin box.
WEXBASE_EXPORT std::shared_ptr<C_Integer> CreateInteger(const QString& name, long long value);
WEXBASE_EXPORT std::shared_ptr<C_Double> CastToDouble(std::shared_ptr<C_Node> node);
WEXBASE_EXPORT std::shared_ptr<C_Integer> CastToInteger(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter

Q_DECLARE_METATYPE(RTE::RangeT<double>)
Q_DECLARE_METATYPE(RTE::RangeT<long long>)
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Double>)
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_Integer>)
