#pragma once

#include "Core/Common/Parameter/NumericValue.h"

#include <vector>

namespace RTE::Parameter
{
//! An ordered list of numbers sharing one range, step and precision. The range is
//! enforced only when one element is set by index.
template <typename T>
class WEXBASE_EXPORT C_NumericValueListT : public C_NumericValueBase
{
public:
    using ValueType = T;
    using RangeType = RangeT<T>;

    static const QString EditorLineEdit;
    static const QString EditorTreeView;
    static const QString EditorListView;

    ~C_NumericValueListT() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;

    //! Sets one element; the index must be below the size and the value inside the range.
    void SetValue(unsigned long index, const T& value);
    const std::vector<T>& GetValues() const;
    //! Replaces all elements without a range check and notifies when they differ.
    void SetValues(const std::vector<T>& values);
    //! Resizes; new elements get fill. No range check, no signal.
    void SetSize(unsigned long count, const T& fill);
    unsigned long GetSize() const;
    //! Orders the bounds, stores them and notifies; elements stay as they are.
    void SetRange(T a, T b);
    const RangeType& GetRange() const;
    const T& GetStep() const;

    std::string dump() const override;
    //! Replaces the elements by those of another list of the same element type and notifies.
    void CopyValues(std::shared_ptr<C_Node> source) override;

protected:
    C_NumericValueListT();

private:
    std::vector<T> m_values;
    RangeType m_range{};
    T m_step{1};
};

extern template class C_NumericValueListT<double>;
extern template class C_NumericValueListT<long long>;

class WEXBASE_EXPORT C_DoubleList : public C_NumericValueListT<double>
{
    Q_OBJECT

public:
    C_DoubleList();
    ~C_DoubleList() override;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void NotifyValueChangedWithValue() override;
    void NotifyRangeChangedWithValue() override;
    void NotifyStepChangedWithValue() override;
    void NotifyPrecisionChangedWithValue() override;

signals:
    void ValueChanged(std::vector<double> values);
    void RangeChanged(RTE::RangeT<double> range);
    void StepChanged(double step);
    void PrecisionChanged(unsigned int precision);
};

class WEXBASE_EXPORT C_IntegerList : public C_NumericValueListT<long long>
{
    Q_OBJECT

public:
    C_IntegerList();
    ~C_IntegerList() override;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void NotifyValueChangedWithValue() override;
    void NotifyRangeChangedWithValue() override;
    void NotifyStepChangedWithValue() override;
    //! An integer list has no precision signal with value.
    void NotifyPrecisionChangedWithValue() override;

signals:
    void ValueChanged(std::vector<long long> values);
    void RangeChanged(RTE::RangeT<long long> range);
    void StepChanged(long long step);
};

WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_DoubleList& node);
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const C_IntegerList& node);

WEXBASE_EXPORT std::shared_ptr<C_DoubleList> CreateDoubleList(const QString& name, unsigned long size,
                                                              const QString& label, const QString& description,
                                                              E_AccessMode accessMode, double value, double min,
                                                              double max, const QString& preferredEditor,
                                                              unsigned int precision);
WEXBASE_EXPORT std::shared_ptr<C_IntegerList> CreateIntegerList(const QString& name, unsigned long size,
                                                                const QString& label, const QString& description,
                                                                E_AccessMode accessMode, long long value, long long min,
                                                                long long max, const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_DoubleList> CastToDoubleList(std::shared_ptr<C_Node> node);
WEXBASE_EXPORT std::shared_ptr<C_IntegerList> CastToIntegerList(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter

Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_DoubleList>)
Q_DECLARE_METATYPE(std::shared_ptr<RTE::Parameter::C_IntegerList>)
