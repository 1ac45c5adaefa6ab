/*
 * Presents the attributes of a buffer or of a single frame through one interface of named values,
 * with a non-null m_buffer selecting the buffer and a null one the frame. Scalars are kept as
 * string attributes and lists as planes of one row. A write goes from setAV through finding or
 * creating the attribute to AssignAttribute, which sets the string or hands the list to AssignList
 * and copyList; attributeValue takes the reverse path. The view owns neither target, so the buffer
 * or frame must outlive it and its clones.
 */
#include "Core/DataObjects/BufferAttributes.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <limits>

namespace DataObjects
{
using namespace BufferApi;

namespace
{
bool isTypedScalar(const I_AttributeBase& attribute)
{
    return attribute.GetAttributeName().starts_with("TS:");
}

//! The kinds of attribute that the view neither reads nor writes: numbers, scales, volumes.
bool isForeignKind(E_AttributeType type)
{
    switch (type)
    {
    case AT_DOUBLE:
    case AT_FLOAT:
    case AT_INT32:
    case AT_UINT32:
    case AT_WORD:
    case AT_SCALE:
    case AT_VOLUME:
        return true;
    // Strings, planes and unknown types all arrive here; the callers' own switches handle the
    // first two and throw for the rest.
    default:
        return false;
    }
}

void checkName(const std::string& name)
{
    if (name.empty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Empty name"));
}

E_AttributeType ToLibType(AttributeValue::Type type)
{
    if (type == AttributeValue::Null)
        RTE_THROW(RTE::Exception, QStringLiteral("Cannot convert to null type"));
    // The range tests rely on the order of the enumerators: String to Double must hold just the
    // scalars and UInt16List to DoubleList just the lists. Every scalar, numbers included, becomes
    // a string attribute, whose value AssignAttribute writes as text.
    if (type >= AttributeValue::String && type <= AttributeValue::Double)
        return AT_STRING;
    if (type >= AttributeValue::UInt16List && type <= AttributeValue::DoubleList)
        return AT_PLANE;
    RTE_THROW(RTE::Exception, QStringLiteral("Unknown AttributeValue::type"));
}

//! The element type of the plane that holds a list value.
E_DataType planeTypeOf(const AttributeValue& value)
{
    switch (value.GetType())
    {
    case AttributeValue::UInt16List:
        return DT_WORD;
    case AttributeValue::Int32List:
        return DT_INT32;
    case AttributeValue::FloatList:
        return DT_FLOAT;
    case AttributeValue::DoubleList:
        return DT_DOUBLE;
    case AttributeValue::Null:
        RTE_THROW(RTE::Exception, QStringLiteral("Cannot convert to null type"));
    default:
        if (value.IsScalar())
            RTE_THROW(RTE::Exception, QStringLiteral("Cannot convert plane to string type"));
        RTE_THROW(RTE::Exception, QStringLiteral("Unknown AttributeValue::type"));
    }
}

//! A new plane of `count` columns and one row; throws when the plane factory makes none.
std::unique_ptr<I_PlaneBase> newListPlane(E_DataType type, unsigned long count)
{
    // The plane width is an unsigned int, so without this test a 64-bit count of 4294967297 would
    // be cast to a width of 1.
    if (count > std::numeric_limits<unsigned int>::max())
        RTE_THROW(RTE::Exception, QStringLiteral("List of %1 elements is too long for an attribute plane.").arg(count));
    std::unique_ptr<I_PlaneBase> plane(BufferApi::CreatePlane(type, static_cast<unsigned int>(count), 1));
    if (!plane)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Could not create the plane of a list attribute of %1 elements.").arg(count));
    return plane;
}

//! The list held in the plane's first row, when the plane is one non-empty row with memory.
template <typename T>
AttributeValue listOf(I_PlaneBase& plane)
{
    std::vector<T> list;
    const T* data = static_cast<const T*>(plane.GetDataPointer());
    // A plane of several rows, without columns or without memory yields an empty list, not a null
    // value.
    if (plane.GetSizeY() == 1 && plane.GetSizeX() > 0 && data != nullptr)
        list.assign(data, data + plane.GetSizeX());
    return AttributeValue(list);
}

template <typename T>
void copyList(I_AttributePlane& attribute, const AttributeValue& value, const BufferAttributes& view)
{
    // The plane's element type decides, and nothing is converted: a list of ints is refused by a
    // plane of doubles. This and the row check come before any replacement, so a refused value
    // leaves the plane as it was.
    if (!value.IsList<T>())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Cannot convert attribute value to plane's type."));
    I_PlaneBase* plane = attribute.GetPlane();
    if (plane->GetSizeY() != 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane y-size"));
    const std::vector<T> list = value.value<std::vector<T>>();
    if (plane->GetSizeX() != list.size())
    {
        // A new plane of the list's length; an empty list gives a plane of no columns.
        view.CreatePlane(attribute, plane->GetDataType(), list.size());
        // The attribute now holds another plane, so the pointer fetched above must not be used any
        // more.
        plane = attribute.GetPlane();
    }
    if (!list.empty())
        std::copy(list.begin(), list.end(), static_cast<T*>(plane->GetDataPointer()));
}
} // namespace

BufferAttributes::BufferAttributes(I_Buffer& buffer) : m_buffer(&buffer) {}

BufferAttributes::BufferAttributes(I_Frame& frame) : m_frame(&frame) {}

BufferAttributes::~BufferAttributes() = default;

const std::map<std::string, I_AttributeBase*>& BufferAttributes::targetAttributes() const
{
    return m_buffer != nullptr ? m_buffer->GetAttributes() : m_frame->GetAttributes();
}

void BufferAttributes::deleteAttribute(const std::string& name) const
{
    if (m_buffer != nullptr)
        m_buffer->DeleteAttribute(name);
    else
        m_frame->DeleteAttribute(name);
}

I_AttributeBase* BufferAttributes::FindAttribute(const std::string& name) const
{
    checkName(name);
    return m_buffer != nullptr ? m_buffer->GetAttribute(name) : m_frame->GetAttribute(name);
}

I_AttributeBase* BufferAttributes::CreateAttribute(const std::string& name, AttributeValue::Type type) const
{
    checkName(name);
    // The type is mapped before the target is touched, so a null type throws without leaving a new
    // attribute.
    const E_AttributeType libType = ToLibType(type);
    I_AttributeBase* attribute =
        m_buffer != nullptr ? m_buffer->SetAttribute(name, libType) : m_frame->SetAttribute(name, libType);
    if (attribute == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Could not create the attribute ") + QString::fromLatin1(name));
    return attribute;
}

void BufferAttributes::CreatePlane(I_AttributePlane& attribute, E_DataType type, unsigned long count) const
{
    // newListPlane runs first and throws on failure, so the attribute then keeps its present
    // plane. release hands the new plane over to the attribute.
    attribute.SetPlane(newListPlane(type, count).release());
}

void BufferAttributes::AssignList(I_AttributePlane& attribute, const AttributeValue& value) const
{
    // Only an attribute without a plane takes its element type from the value; an existing plane
    // keeps its type, and copyList holds the value to it.
    if (attribute.GetPlane() == nullptr)
        CreatePlane(attribute, planeTypeOf(value), value.Count());
    switch (attribute.GetPlane()->GetDataType())
    {
    case DT_UNKNOWN:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't assign AttributeValue object to DT_UNKNOWN plane."));
    case DT_BYTE:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't assign AttributeValue object to DT_BYTE plane."));
    case DT_RGB:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't assign AttributeValue object to DT_RGB plane."));
    case DT_DOUBLE:
        copyList<double>(attribute, value, *this);
        break;
    case DT_FLOAT:
        copyList<float>(attribute, value, *this);
        break;
    case DT_INT32:
        copyList<int>(attribute, value, *this);
        break;
    case DT_WORD:
        copyList<unsigned short>(attribute, value, *this);
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported plane type"));
    }
}

void BufferAttributes::AssignAttribute(I_AttributeBase& attribute, const AttributeValue& value) const
{
    // Assigning over a number, scale or volume throws, whereas attributeValue reads the same
    // attribute as null.
    if (isForeignKind(attribute.GetAttributeType()))
        RTE_THROW(RTE::Exception, QStringLiteral("Can't assign to unsupported attribute types"));
    switch (attribute.GetAttributeType())
    {
    case AT_STRING:
        if (value.IsList())
            RTE_THROW(RTE::Exception, QStringLiteral("Can't assign list attribute to AT_STRING"));
        dynamic_cast<I_Attribute<QString>&>(attribute).SetValue(value.value<QString>());
        break;
    case AT_PLANE:
        if (value.IsScalar())
            RTE_THROW(RTE::Exception, QStringLiteral("Can't assign scalar attribute to AT_PLANE"));
        AssignList(dynamic_cast<I_AttributePlane&>(attribute), value);
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported attribute type"));
    }
}

void BufferAttributes::setAV(const std::string& name, const AttributeValue& value)
{
    // A null value means removal, and remove treats the name as a pattern when it contains an
    // asterisk.
    if (value.IsNull())
    {
        remove(name);
        return;
    }
    // An existing attribute keeps its kind: once a scalar has made a name a string attribute,
    // assigning a list to it throws in AssignAttribute until the name is removed.
    I_AttributeBase* attribute = FindAttribute(name);
    if (attribute == nullptr && value.IsList())
    {
        // The plane is made before the attribute, so that no attribute without plane
        // is left behind when there is no memory for it.
        std::unique_ptr<I_PlaneBase> plane = newListPlane(planeTypeOf(value), value.Count());
        attribute = CreateAttribute(name, value.GetType());
        dynamic_cast<I_AttributePlane&>(*attribute).SetPlane(plane.release());
    }
    else if (attribute == nullptr)
    {
        attribute = CreateAttribute(name, value.GetType());
    }
    // For a new list the plane already has the right type and length, so copyList only fills it in
    // place.
    AssignAttribute(*attribute, value);
}

void BufferAttributes::setAttribute(const Attribute& attribute)
{
    setAV(attribute.name, attribute.value);
}

AttributeValue BufferAttributes::attributeValue(const std::string& name) const
{
    if (name.empty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Empty name."));
    I_AttributeBase* attribute = FindAttribute(name);
    // A missing attribute and one of a foreign kind both read as null, so a caller that must tell
    // them apart needs contains.
    if (attribute == nullptr || isForeignKind(attribute->GetAttributeType()))
        return AttributeValue();
    switch (attribute->GetAttributeType())
    {
    case AT_STRING:
        return AttributeValue(dynamic_cast<const I_Attribute<QString>&>(*attribute).GetValue());
    case AT_PLANE:
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported attribute type"));
    }
    I_PlaneBase* plane = dynamic_cast<const I_AttributePlane&>(*attribute).GetPlane();
    if (plane == nullptr)
        return AttributeValue();
    switch (plane->GetDataType())
    {
    case DT_DOUBLE:
        return listOf<double>(*plane);
    case DT_FLOAT:
        return listOf<float>(*plane);
    case DT_INT32:
        return listOf<int>(*plane);
    case DT_WORD:
        return listOf<unsigned short>(*plane);
    case DT_UNKNOWN:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create AttributeValue object from DT_UNKNOWN plane."));
    case DT_BYTE:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create AttributeValue object from DT_BYTE plane."));
    case DT_RGB:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create AttributeValue object from DT_RGB plane."));
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported plane type"));
    }
}

Attribute BufferAttributes::attribute(const std::string& name) const
{
    return Attribute(name, attributeValue(name));
}

void BufferAttributes::remove(const std::string& name)
{
    checkName(name);
    // An asterisk makes the name a pattern, which the facade gets as it stands. A plain name is
    // removed itself, and then a second removal runs with .* appended, so Grid is followed by the
    // pattern Grid.*.
    const bool pattern = name.find('*') != std::string::npos;
    if (m_buffer != nullptr)
    {
        C_BufferAttributes facade(m_buffer);
        if (pattern)
        {
            facade.Remove(name);
            return;
        }
        // The buffer attribute itself: the facade would read a trailing number as a
        // frame index and a "TS:" name as nothing.
        m_buffer->DeleteAttribute(name);
        facade.Remove(name + ".*");
        return;
    }
    C_FrameAttributes facade(m_frame);
    facade.Remove(name);
    if (!pattern)
        facade.Remove(name + ".*");
}

bool BufferAttributes::contains(const std::string& name) const
{
    return FindAttribute(name) != nullptr;
}

void BufferAttributes::clear()
{
    // The names are gathered first because deleting an entry while walking the live map would
    // invalidate the iterator of the loop. Entries without an attribute object are deleted too.
    std::vector<std::string> names;
    for (const auto& [name, attribute] : targetAttributes())
        if (attribute == nullptr || !isTypedScalar(*attribute))
            names.push_back(name);
    for (const std::string& name : names)
        deleteAttribute(name);
}

std::unique_ptr<Attributes> BufferAttributes::clone() const
{
    // The clone is a second view of the same buffer or frame, not a copy of its attributes, so a
    // change through one shows in the other.
    return m_buffer != nullptr ? std::make_unique<BufferAttributes>(*m_buffer)
                               : std::make_unique<BufferAttributes>(*m_frame);
}

bool BufferAttributes::isEmpty() const
{
    const auto& attributes = targetAttributes();
    // The test mirrors clear, so a target holding nothing but TS: attributes counts as empty.
    return std::none_of(attributes.begin(), attributes.end(),
                        [](const auto& entry) { return entry.second == nullptr || !isTypedScalar(*entry.second); });
}

std::vector<Attribute> BufferAttributes::toStdVector() const
{
    std::vector<std::string> keys;
    std::vector<I_AttributeBase*> list;
    // Only the keys are used; each value is read again through attribute, so that the rules of
    // attributeValue apply here as well.
    BufferApi::Attributes::GetList(targetAttributes(), std::string(), keys, list);
    std::vector<Attribute> result;
    result.reserve(keys.size());
    // An empty key is skipped because attributeValue throws for an empty name.
    for (const std::string& key : keys)
        if (!key.empty())
            result.push_back(attribute(key));
    return result;
}
} // namespace DataObjects
