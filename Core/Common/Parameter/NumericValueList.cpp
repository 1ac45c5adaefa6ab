/*
 * Implements a list of numbers once as a template for double and long long, with two concrete
 * kinds on top that add type names and Qt signals carrying values. The mutators change the
 * elements or the range and, apart from SetSize, finish with a notification. The concrete kinds
 * supply the overrides that emit the current state. The creation functions build a node, set its
 * range, and only then give it its elements, so the range notification is raised while the list is
 * still empty.
 */
#include "Core/Common/Parameter/NumericValueList.h"
#include "Core/Common/Parameter/NodeDetail.h"

#include "Utils/StringConversion.h"

namespace RTE::Parameter
{
// Each explicit instantiation below gets its own copy of these strings. Their initialization has
// no fixed order relative to other statics, so a static initializer must not read them.
template <typename T>
const QString C_NumericValueListT<T>::EditorLineEdit = QStringLiteral("LineEdit");
template <typename T>
const QString C_NumericValueListT<T>::EditorTreeView = QStringLiteral("TreeView");
template <typename T>
const QString C_NumericValueListT<T>::EditorListView = QStringLiteral("ListView");

template <typename T>
C_NumericValueListT<T>::C_NumericValueListT() = default;

template <typename T>
C_NumericValueListT<T>::~C_NumericValueListT() = default;

template <typename T>
bool C_NumericValueListT<T>::operator==(const C_Node& other) const
{
    // The precision is not compared.
    auto otherList = dynamic_cast<const C_NumericValueListT<T>*>(&other);
    // The cast gives null for a list of the other element type, which ends the comparison before a
    // member is read. A double list holding a NaN is unequal even to itself.
    return otherList && BaseEquals(other) && m_values == otherList->m_values && m_range == otherList->m_range &&
           m_step == otherList->m_step;
}

template <typename T>
bool C_NumericValueListT<T>::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

template <typename T>
void C_NumericValueListT<T>::SetValue(unsigned long index, const T& value)
{
    // Both checks come before the write, so a throw leaves the list as it was; the index goes
    // first because the comparison below reads that element. In a range of 0 to 10, 10 passes
    // while 10.5 and NaN throw.
    Detail::CheckIndex(index, m_values.size());
    Detail::CheckInRange(m_range, value);
    if (value == m_values[index])
        return;
    m_values[index] = value;
    NotifyValueChanged();
}

template <typename T>
const std::vector<T>& C_NumericValueListT<T>::GetValues() const
{
    return m_values;
}

template <typename T>
void C_NumericValueListT<T>::SetValues(const std::vector<T>& values)
{
    // Equal content returns without a signal. NaN differs from itself, so a list containing one is
    // stored and notified again on every call.
    if (values == m_values)
        return;
    m_values = values;
    NotifyValueChanged();
}

template <typename T>
void C_NumericValueListT<T>::SetSize(unsigned long count, const T& fill)
{
    // Growing [1, 2, 3] to 5 with fill 7 gives [1, 2, 3, 7, 7]; shrinking drops elements from the
    // end.
    m_values.resize(count, fill);
}

template <typename T>
unsigned long C_NumericValueListT<T>::GetSize() const
{
    return m_values.size();
}

template <typename T>
void C_NumericValueListT<T>::SetRange(T a, T b)
{
    // Sorting precedes the comparison, so SetRange(10, 0) on a range of 0 to 10 counts as
    // unchanged and raises no signal.
    const RangeType range = Detail::OrderedRange(a, b);
    if (range == m_range)
        return;
    m_range = range;
    NotifyRangeChanged();
}

template <typename T>
const RangeT<T>& C_NumericValueListT<T>::GetRange() const
{
    return m_range;
}

template <typename T>
const T& C_NumericValueListT<T>::GetStep() const
{
    return m_step;
}

template <typename T>
std::string C_NumericValueListT<T>::dump() const
{
    // Each number brings its own trailing space, which also separates the last one from the range.
    // An integer list of 1 and 2 in 0 to 10 ends with "Value: 1 2 Range: 0-10 Precision: 0".
    std::string text = C_Node::dump() + " Value: ";
    for (const T& value : m_values)
        text += Detail::StreamNumber(value) + " ";
    return text + Detail::DumpRangeAndPrecision(m_range, GetPrecision());
}

template <typename T>
void C_NumericValueListT<T>::CopyValues(std::shared_ptr<C_Node> source)
{
    auto sourceList = std::dynamic_pointer_cast<C_NumericValueListT<T>>(source);
    // A null source fails the cast too. ThrowCopyError must not return, since the code below
    // dereferences sourceList.
    if (!sourceList)
        Detail::ThrowCopyError(source.get(), *this);
    // Range, step and precision stay as they are. Unlike SetValues, the notification follows even
    // when the content is equal or the source is this node.
    if (sourceList.get() != this)
        m_values = sourceList->m_values;
    NotifyValueChanged();
}

// The member definitions are visible only here, so a further element type needs an instantiation
// here and an extern declaration in the header.
template class C_NumericValueListT<double>;
template class C_NumericValueListT<long long>;

C_DoubleList::C_DoubleList()
{
    // The initializer of a local static runs once, even if two threads construct their first list
    // at the same time.
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_DoubleList>>("RTE::Parameter::DoubleList");
        qRegisterMetaType<RangeT<double>>("RTE::Parameter::DoubleRange");
        return true;
    }();
    (void)registered;
    // Virtual calls made during construction stop at this class, so overrides in a derived class
    // are not reached here.
    SetPrecision(2);
}

C_DoubleList::~C_DoubleList() = default;

QString C_DoubleList::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_DoubleList::GetStaticTypeName()
{
    // Storage finds the writer and reader by this string and saves it as the node's class, so
    // changing it cuts off settings already stored.
    return QStringLiteral("DoubleList");
}
void C_DoubleList::NotifyValueChangedWithValue()
{
    // The signal takes the vector by value, so receivers do not refer to the node's own storage.
    emit ValueChanged(GetValues());
}
void C_DoubleList::NotifyRangeChangedWithValue()
{
    emit RangeChanged(GetRange());
}
void C_DoubleList::NotifyStepChangedWithValue()
{
    emit StepChanged(GetStep());
}
void C_DoubleList::NotifyPrecisionChangedWithValue()
{
    emit PrecisionChanged(GetPrecision());
}

C_IntegerList::C_IntegerList()
{
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<C_IntegerList>>("RTE::Parameter::IntegerList");
        qRegisterMetaType<RangeT<long long>>("RTE::Parameter::IntegerRange");
        return true;
    }();
    (void)registered;
}

C_IntegerList::~C_IntegerList() = default;

QString C_IntegerList::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_IntegerList::GetStaticTypeName()
{
    return QStringLiteral("IntegerList");
}
void C_IntegerList::NotifyValueChangedWithValue()
{
    emit ValueChanged(GetValues());
}
void C_IntegerList::NotifyRangeChangedWithValue()
{
    emit RangeChanged(GetRange());
}
void C_IntegerList::NotifyStepChangedWithValue()
{
    emit StepChanged(GetStep());
}
void C_IntegerList::NotifyPrecisionChangedWithValue() {}

std::ostream& operator<<(std::ostream& stream, const C_DoubleList& node)
{
    return stream << node.dump();
}
std::ostream& operator<<(std::ostream& stream, const C_IntegerList& node)
{
    return stream << node.dump();
}

namespace
{
template <typename Kind>
std::shared_ptr<Kind> createNumericList(const QString& name, unsigned long size, const QString& label,
                                        const QString& description, E_AccessMode accessMode,
                                        typename Kind::ValueType value, typename Kind::ValueType min,
                                        typename Kind::ValueType max, const QString& preferredEditor)
{
    // SetRange sorts the bounds: size 3, value 5, min 10 and max 0 give [5, 5, 5] with a range of
    // 0 to 10.
    auto node = Detail::CreateNode<Kind>(name, label, description, accessMode, preferredEditor);
    node->SetRange(min, max);
    node->SetSize(size, value);
    return node;
}
} // namespace

std::shared_ptr<C_DoubleList> CreateDoubleList(const QString& name, unsigned long size, const QString& label,
                                               const QString& description, E_AccessMode accessMode, double value,
                                               double min, double max, const QString& preferredEditor,
                                               unsigned int precision)
{
    auto node =
        createNumericList<C_DoubleList>(name, size, label, description, accessMode, value, min, max, preferredEditor);
    // Replaces the precision of 2 set by the constructor.
    node->SetPrecision(precision);
    return node;
}

std::shared_ptr<C_IntegerList> CreateIntegerList(const QString& name, unsigned long size, const QString& label,
                                                 const QString& description, E_AccessMode accessMode, long long value,
                                                 long long min, long long max, const QString& preferredEditor)
{
    return createNumericList<C_IntegerList>(name, size, label, description, accessMode, value, min, max,
                                            preferredEditor);
}

std::shared_ptr<C_DoubleList> CastToDoubleList(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_DoubleList>(node);
}

std::shared_ptr<C_IntegerList> CastToIntegerList(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_IntegerList>(node);
}
} // namespace RTE::Parameter
