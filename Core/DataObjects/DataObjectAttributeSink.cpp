/*
 * Carries attributes into a data-object store and back out to another sink. The incoming calls
 * wrap their argument in an AttributeValue and set it in the referenced store under the name's
 * byte form, the array overloads by way of one shared template. In the other direction copyTo
 * walks the store and lets the type of each value pick the outgoing overload.
 */
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "Core/DataObjects/Attributes.h"

#include "Core/Common/Exception.h"

#include "Utils/StringConversion.h"

#include <vector>

namespace DataObjects
{
namespace
{
// The values are copied, so the caller's array need not outlive the call. With count 0 the pointer
// is not touched and may be null; an empty list is stored, which copyTo later passes over.
template <typename T>
void addList(Attributes& target, const QString& name, unsigned long count, const T* values)
{
    const std::vector<T> list = count > 0 ? std::vector<T>(values, values + count) : std::vector<T>();
    target.setAV(Hn::toStdString(name), AttributeValue(list));
}

// T must be the element type of the stored list, which the switch in copyTo ensures. The pointer
// handed out belongs to a local copy and is valid only during the AddArray call.
template <typename T>
void deliverList(RTE::I_AttributesSink& sink, const QString& name, const AttributeValue& value)
{
    const std::vector<T> list = value.value<std::vector<T>>();
    sink.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
}
} // namespace

DataObjectAttributeSink::~DataObjectAttributeSink() = default;

void DataObjectAttributeSink::Add(const QString& name, const QString& value)
{
    m_target.setAV(Hn::toStdString(name), AttributeValue(value));
}

void DataObjectAttributeSink::AddArray(const QString& name, unsigned long count, const unsigned short* values)
{
    addList(m_target, name, count, values);
}

void DataObjectAttributeSink::AddArray(const QString& name, unsigned long count, const int* values)
{
    addList(m_target, name, count, values);
}

void DataObjectAttributeSink::AddArray(const QString& name, unsigned long count, const float* values)
{
    addList(m_target, name, count, values);
}

void DataObjectAttributeSink::AddArray(const QString& name, unsigned long count, const double* values)
{
    addList(m_target, name, count, values);
}

void DataObjectAttributeSink::copyTo(RTE::I_AttributesSink* attributesSink) const
{
    RTE_PRECONDITION(attributesSink != nullptr);
    for (const Attribute& attribute : m_target.toStdVector())
    {
        const AttributeValue& value = attribute.value;
        if (value.Count() == 0)
            continue;
        // The size is passed along, so the bytes need no terminating zero.
        const QString name = QString::fromLatin1(attribute.name.data(), static_cast<qsizetype>(attribute.name.size()));
        switch (value.GetType())
        {
        case AttributeValue::UInt16List:
            deliverList<unsigned short>(*attributesSink, name, value);
            break;
        case AttributeValue::Int32List:
            deliverList<int>(*attributesSink, name, value);
            break;
        case AttributeValue::FloatList:
            deliverList<float>(*attributesSink, name, value);
            break;
        case AttributeValue::DoubleList:
            deliverList<double>(*attributesSink, name, value);
            break;
        // A number that is not in a list also ends here and arrives as text, so its type is lost
        // on the way.
        default:
            if (value.IsScalar())
                attributesSink->Add(name, value.value<QString>());
            break;
        }
    }
}
} // namespace DataObjects
