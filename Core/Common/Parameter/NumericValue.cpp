/*
 * Implements number nodes that hold a value together with its range, step and precision. The
 * template does the work for double and long long; C_Double and C_Integer add type names,
 * meta-type registration and the signals that carry a value. A change runs from a setter to a
 * Notify function, which emits the plain signal and then calls a virtual hook for the typed one.
 * Values are checked against the current range, so a new range has to be set before a value that
 * only fits the new one.
 */
#include "Core/Common/Parameter/NumericValue.h"

#include <limits>
#include <locale>
#include <sstream>

namespace RTE::Parameter
{
namespace
{
template <typename T>
std::string streamed(T value)
{
    std::ostringstream stream;
    // A new stream takes the global locale, which could bring a decimal comma or digit grouping;
    // the classic locale keeps the text the same everywhere. The stream's default of six
    // significant digits applies, so 0.1234567 becomes 0.123457 whatever the node's precision is.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}
} // namespace

std::string Detail::StreamNumber(double value)
{
    return streamed(value);
}
std::string Detail::StreamNumber(long long value)
{
    return streamed(value);
}

C_NumericValueBase::C_NumericValueBase() = default;
C_NumericValueBase::~C_NumericValueBase() = default;

void C_NumericValueBase::NotifyRangeChanged()
{
    // With signals off, neither the plain signal nor the typed hook runs. The step and precision
    // versions below follow the same pattern.
    if (!AreSignalsEnabled())
        return;
    emit RangeChanged();
    NotifyRangeChangedWithValue();
}

void C_NumericValueBase::NotifyStepChanged()
{
    if (!AreSignalsEnabled())
        return;
    emit StepChanged();
    NotifyStepChangedWithValue();
}

void C_NumericValueBase::NotifyPrecisionChanged()
{
    if (!AreSignalsEnabled())
        return;
    emit PrecisionChanged();
    NotifyPrecisionChangedWithValue();
}

void C_NumericValueBase::SetPrecision(unsigned int precision)
{
    if (precision == m_precision)
        return;
    // The precision is only stored and announced; the value itself is not rounded to it.
    m_precision = precision;
    NotifyPrecisionChanged();
}

const unsigned int& C_NumericValueBase::GetPrecision() const
{
    return m_precision;
}

// As static members of a template, these names exist once for each T, so the double and long long
// nodes have separate but equal constants.
template <typename T>
const QString C_NumericValueT<T>::EditorLineEdit = QStringLiteral("LineEdit");
template <typename T>
const QString C_NumericValueT<T>::EditorSpinBox = QStringLiteral("SpinBox");
template <typename T>
const QString C_NumericValueT<T>::EditorSpinBoxWrapAround = QStringLiteral("SpinBoxWrapAround");
template <typename T>
const QString C_NumericValueT<T>::EditorSlider = QStringLiteral("Slider");
template <typename T>
const QString C_NumericValueT<T>::EditorSliderTicks = QStringLiteral("SliderTicks");
template <typename T>
const QString C_NumericValueT<T>::EditorLabeledSlider = QStringLiteral("LabeledSlider");
template <typename T>
const QString C_NumericValueT<T>::EditorAdvancedSlider = QStringLiteral("AdvancedSlider");

template <typename T>
C_NumericValueT<T>::C_NumericValueT() = default;

template <typename T>
C_NumericValueT<T>::~C_NumericValueT() = default;

template <typename T>
bool C_NumericValueT<T>::operator==(const C_Node& other) const
{
    // The cast succeeds only for the same T, so a C_Integer never equals a C_Double even if both
    // hold 5. The numbers are compared exactly, without a tolerance.
    auto otherValue = dynamic_cast<const C_NumericValueT<T>*>(&other);
    return otherValue && BaseEquals(other) && m_value == otherValue->m_value && m_range == otherValue->m_range &&
           m_step == otherValue->m_step && GetPrecision() == otherValue->GetPrecision();
}

template <typename T>
bool C_NumericValueT<T>::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

template <typename T>
QVariant C_NumericValueT<T>::toQVariant() const
{
    // The variant's type follows T: double for C_Double, long long for C_Integer.
    return QVariant::fromValue(m_value);
}

template <typename T>
const T& C_NumericValueT<T>::GetStep() const
{
    return m_step;
}

template <typename T>
void C_NumericValueT<T>::SetStep(const T& step)
{
    // A NaN step never equals the stored one and so always counts as a change.
    if (step == m_step)
        return;
    m_step = step;
    NotifyStepChanged();
}

template <typename T>
const T& C_NumericValueT<T>::GetValue() const
{
    return m_value;
}

template <typename T>
const RangeT<T>& C_NumericValueT<T>::GetRange() const
{
    return m_range;
}

template <typename T>
void C_NumericValueT<T>::SetRange(const RangeType& range)
{
    if (range == m_range)
        return;
    // The range is stored before the value is adjusted, because SetValue checks against m_range.
    // With value 5, changing the range from 0..10 to 7..20 moves the value to 7; ValueChanged is
    // emitted first and RangeChanged after it, and a slot of either already sees the new range.
    m_range = range;
    if (m_range.min > m_value)
        SetValue(m_range.min);
    else if (m_value > m_range.max)
        SetValue(m_range.max);
    NotifyRangeChanged();
}

template <typename T>
void C_NumericValueT<T>::SetRange(T a, T b)
{
    // Both bounds go through Detail::OrderedRange; comparing, clamping and notifying are left to
    // the overload above.
    SetRange(Detail::OrderedRange(a, b));
}

template <typename T>
void C_NumericValueT<T>::SetValue(const T& value)
{
    // The check comes before the assignment, so a value it refuses by throwing is neither stored
    // nor announced. The access mode is not consulted, which lets createNumeric fill a node that
    // is already ReadOnly.
    Detail::CheckInRange(m_range, value);
    if (value == m_value)
        return;
    m_value = value;
    NotifyValueChanged();
}

template <typename T>
T C_NumericValueT<T>::FitToRange(const T& value) const
{
    // Computes a fitting value without touching the node. In the range 0..10, 12 gives 10, -3
    // gives 0 and 4 stays 4.
    if (value >= m_range.max)
        return m_range.max;
    if (value <= m_range.min)
        return m_range.min;
    return value;
}

template <typename T>
std::string C_NumericValueT<T>::dump() const
{
    return C_Node::dump() + " Value: " + Detail::StreamNumber(m_value) + " " +
           Detail::DumpRangeAndPrecision(m_range, GetPrecision());
}

template <typename T>
QString C_NumericValueT<T>::toString() const
{
    return Detail::NumberText(m_value);
}

template <typename T>
void C_NumericValueT<T>::CopyValues(std::shared_ptr<C_Node> source)
{
    // A null source or a node with another T is ignored without an error, unlike in a list, where
    // the cast throws. Only the value is taken over, and SetValue checks it against this node's
    // own range, not the source's.
    if (auto sourceValue = std::dynamic_pointer_cast<C_NumericValueT<T>>(source))
        SetValue(sourceValue->GetValue());
}

// The member definitions live in this source file, so other files can link only against the types
// instantiated here. A further T needs its own line, placed after the definitions.
template class C_NumericValueT<double>;
template class C_NumericValueT<long long>;

C_Double::C_Double()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_Double>>("RTE::Parameter::Double");
        qRegisterMetaType<RangeT<double>>("RTE::Parameter::DoubleRange");
        return true;
    }();
    (void)registered;
    // The virtual hook called from here resolves to C_Double's own version, and no slot can be
    // connected yet.
    SetPrecision(2);
}

C_Double::~C_Double() = default;

QString C_Double::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Double::GetStaticTypeName()
{
    return QStringLiteral("Double");
}
void C_Double::NotifyValueChangedWithValue()
{
    emit ValueChanged(GetValue());
}
void C_Double::NotifyRangeChangedWithValue()
{
    emit RangeChanged(GetRange());
}
void C_Double::NotifyStepChangedWithValue()
{
    emit StepChanged(GetStep());
}
void C_Double::NotifyPrecisionChangedWithValue()
{
    emit PrecisionChanged(GetPrecision());
}

C_Integer::C_Integer()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_Integer>>("RTE::Parameter::Integer");
        qRegisterMetaType<RangeT<long long>>("RTE::Parameter::IntegerRange");
        return true;
    }();
    (void)registered;
}

C_Integer::~C_Integer() = default;

QString C_Integer::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Integer::GetStaticTypeName()
{
    return QStringLiteral("Integer");
}
void C_Integer::NotifyValueChangedWithValue()
{
    emit ValueChanged(GetValue());
}
void C_Integer::NotifyRangeChangedWithValue()
{
    emit RangeChanged(GetRange());
}
void C_Integer::NotifyStepChangedWithValue()
{
    emit StepChanged(GetStep());
}
// Integers have no typed precision signal, but the plain PrecisionChanged from the base is still
// emitted.
void C_Integer::NotifyPrecisionChangedWithValue() {}

std::ostream& operator<<(std::ostream& stream, const C_Double& node)
{
    return stream << node.dump();
}
std::ostream& operator<<(std::ostream& stream, const C_Integer& node)
{
    return stream << node.dump();
}

namespace
{
//! The range first, so that the value is checked against it.
template <typename Kind>
std::shared_ptr<Kind> createNumeric(const QString& name, const QString& label, const QString& description,
                                    E_AccessMode accessMode, typename Kind::ValueType value,
                                    typename Kind::ValueType min, typename Kind::ValueType max,
                                    const QString& preferredEditor)
{
    auto node = Detail::CreateNode<Kind>(name, label, description, accessMode, preferredEditor);
    // This first pulls the value of the new node to the nearer bound if it lies outside. The
    // requested value is then checked, not clamped: with 5, 10 and 7, the 7 is tested against
    // 5..10.
    node->SetRange(min, max);
    node->SetValue(value);
    return node;
}
} // namespace

std::shared_ptr<C_Double> CreateDouble(const QString& name, const QString& label, const QString& description,
                                       E_AccessMode accessMode, double value, double min, double max,
                                       const QString& preferredEditor, unsigned int precision)
{
    auto node = createNumeric<C_Double>(name, label, description, accessMode, value, min, max, preferredEditor);
    // The constructor has already set 2, so passing 2 changes nothing here.
    node->SetPrecision(precision);
    return node;
}

std::shared_ptr<C_Double> CreateDouble(const QString& name, double value)
{
    // For double, numeric_limits::min() is the smallest positive normal number, so the lower bound
    // has to be the negated maximum.
    constexpr double largest = std::numeric_limits<double>::max();
    return CreateDouble(name, QString(), QString(), ReadWrite, value, -largest, largest, C_Double::EditorSpinBox, 2);
}

std::shared_ptr<C_Integer> CreateInteger(const QString& name, const QString& label, const QString& description,
                                         E_AccessMode accessMode, long long value, long long min, long long max,
                                         const QString& preferredEditor)
{
    return createNumeric<C_Integer>(name, label, description, accessMode, value, min, max, preferredEditor);
}

std::shared_ptr<C_Integer> CreateInteger(const QString& name, long long value)
{
    // For integers min() is the lowest value, and using it rather than the negated maximum keeps
    // the full long long range open.
    return CreateInteger(name, QString(), QString(), ReadWrite, value, std::numeric_limits<long long>::min(),
                         std::numeric_limits<long long>::max(), C_Integer::EditorSpinBox);
}

std::shared_ptr<C_Double> CastToDouble(std::shared_ptr<C_Node> node)
{
    // Nothing is converted: a C_Integer passed here throws "Cannot cast Integer to Double.", and a
    // null node throws too. The result shares ownership with the argument.
    return Detail::CastNode<C_Double>(node);
}

std::shared_ptr<C_Integer> CastToInteger(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Integer>(node);
}
} // namespace RTE::Parameter
