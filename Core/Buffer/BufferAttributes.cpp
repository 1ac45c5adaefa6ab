/*
 * Reads and writes the attributes of frames and buffers by text key. The frame facade uses a key
 * as the plain attribute name; the buffer facade first resolves it, so that trailing digits can
 * select a frame. Arrays are stored as planes one row high and read back through double into the
 * element type the caller wants. The free functions in Attributes do the work on single attributes
 * and whole maps, and both facades build on them. Positions used by the numbered queries come from
 * the order in which GetList collects the keys.
 */
#include "Core/Buffer/BufferAttributes.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>

namespace BufferApi
{
namespace
{
// Compares ASCII codes directly, so the result does not depend on the locale and negative char
// values do no harm, unlike with std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gate for the array functions. A double holds each value of the other three types exactly, so the
// detour through double in GetArrayData loses nothing before the final conversion.
bool isArrayType(E_DataType type)
{
    return type == DT_DOUBLE || type == DT_FLOAT || type == DT_INT32 || type == DT_WORD;
}

//! Writes the values, given as doubles, converted to the array type: float and double
//! by the ordinary conversion, int by truncation toward zero (saturated at the int
//! range), unsigned short as the low 16 bits of that int.
void writeConverted(const double* values, unsigned int count, E_DataType type, void* destination)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        switch (type)
        {
        case DT_DOUBLE:
            static_cast<double*>(destination)[i] = values[i];
            break;
        case DT_FLOAT:
            static_cast<float*>(destination)[i] = static_cast<float>(values[i]);
            break;
        case DT_INT32:
            static_cast<int*>(destination)[i] = Pixel::ClampToInt(values[i]);
            break;
        case DT_WORD:
            // For example, 70000.9 becomes 70000 and is stored as 4464, which is 70000 - 65536;
            // -1.0 is stored as 65535.
            static_cast<unsigned short*>(destination)[i] = static_cast<unsigned short>(Pixel::ClampToInt(values[i]));
            break;
        default:
            // The type is the same for the whole run, so an unsupported one ends the function
            // before anything is written.
            return;
        }
    }
}

//! The one value of a numeric scalar attribute that has an array view.
bool scalarValue(const I_AttributeBase& attribute, double& value)
{
    // Each cast matches one exact attribute type. Texts, planes and other types fall through to
    // false and leave value as the caller set it.
    if (const auto* d = dynamic_cast<const I_Attribute<double>*>(&attribute))
        value = d->GetValue();
    else if (const auto* f = dynamic_cast<const I_Attribute<float>*>(&attribute))
        value = f->GetValue();
    else if (const auto* i = dynamic_cast<const I_Attribute<int>*>(&attribute))
        value = i->GetValue();
    else if (const auto* w = dynamic_cast<const I_Attribute<unsigned short>*>(&attribute))
        value = w->GetValue();
    else
        return false;
    return true;
}

template <typename T>
void readValues(const I_PlaneBase& plane, unsigned int count, double* out)
{
    // The const_cast is there to call GetDataPointer; the data is only read. T must be the plane's
    // element type and count must not exceed its elements, since neither is checked here.
    const T* values = static_cast<const T*>(const_cast<I_PlaneBase&>(plane).GetDataPointer());
    for (unsigned int i = 0; i < count; ++i)
        out[i] = values[i];
}

// Element types without an array view map to BUFATTR_NONE, so a plane of such a type reports no
// type.
BufAttr_Type typeOfElements(E_DataType type)
{
    switch (type)
    {
    case DT_DOUBLE:
        return BUFATTR_DOUBLE;
    case DT_FLOAT:
        return BUFATTR_FLOAT;
    case DT_INT32:
        return BUFATTR_INT;
    case DT_WORD:
        return BUFATTR_WORD;
    default:
        return BUFATTR_NONE;
    }
}

//! Deletes every attribute of the map whose name begins with the prefix.
template <typename Owner>
void removePrefixed(Owner& owner, const std::string& prefix)
{
    // Names are collected first because deleting while walking the map would invalidate the
    // iterator. An empty prefix, which the key "*" produces, matches all names.
    std::vector<std::string> names;
    for (const auto& [name, attribute] : owner.GetAttributes())
        if (name.starts_with(prefix))
            names.push_back(name);
    for (const auto& name : names)
        owner.DeleteAttribute(name);
}

//! The text before the first "*" of a key holding one; nothing for other keys.
bool wildcardPrefix(const std::string& key, std::string& prefix)
{
    // Text after the star is ignored, so "Gain*" and "Gain*x" both give the prefix "Gain".
    const auto star = key.find('*');
    if (key.empty() || star == std::string::npos)
        return false;
    prefix = key.substr(0, star);
    return true;
}

bool setText(I_AttributeBase* attribute, const QString& value)
{
    // A null attribute passes through the cast as null, so a failed SetAttribute ends in false as
    // well.
    auto* text = dynamic_cast<I_Attribute<QString>*>(attribute);
    if (text == nullptr)
        return false;
    text->SetValue(value);
    return true;
}

void* rawDataOf(I_AttributeBase* attribute)
{
    return attribute != nullptr ? attribute->GetDataPointer() : nullptr;
}

//! A complete array attribute of count x 1 values, not yet stored anywhere; null when
//! the arguments name no array or the values do not go in.
std::unique_ptr<I_AttributeBase> makeArray(const std::string& name, unsigned int count, E_DataType type,
                                           const void* source)
{
    if (name.empty() || !isArrayType(type) || source == nullptr)
        return nullptr;
    // The unique_ptr owns the attribute until it is returned, so a failed copy frees it. If the
    // factory result is no plane attribute, the cast gives null and CopyArrayToPlane refuses it.
    std::unique_ptr<I_AttributeBase> attribute(
        C_AttributeFactory::GetInstance()->CreateAttribute(AT_PLANE, C_AttributePlaneParam(name, count, 1, type)));
    if (!Attributes::CopyArrayToPlane(count, type, source, dynamic_cast<I_AttributePlane*>(attribute.get())))
        return nullptr;
    return attribute;
}

QString textOf(const I_AttributeBase* attribute)
{
    // A missing attribute and one that holds no text both end as a null QString, so callers cannot
    // tell these cases apart here.
    QString text;
    Attributes::GetString(attribute, text);
    return text;
}
} // namespace

namespace Attributes
{
// Splits a buffer key into attribute name and frame index, where -1 means the buffer itself.
// "Gain12" gives "Gain" and 12, "Gain" gives "Gain" and -1. False means the key addresses nothing:
// it is empty, starts with "TS:", is a single digit or has an index too large for int.
bool GetFrameIndexAndName(const std::string& key, std::string& name, int& frameIndex)
{
    // Set before the first return, so on false the caller finds the whole key and -1.
    frameIndex = -1;
    name = key;
    if (key.empty() || key.starts_with("TS:"))
        return false;
    const std::string& pathValuePrefix = Attr::pathValuePrefix;
    // Names with these beginnings keep their trailing digits as part of the name: "ProfileName2"
    // is a buffer attribute, not "ProfileName" on frame 2.
    for (const char* prefix : {"DevData", pathValuePrefix.c_str(), "Component", "ProfileName", "Geo"})
        if (key.starts_with(prefix))
            return true;
    // A lone digit would leave no name, while another single character is a plain buffer
    // attribute.
    if (key.size() == 1)
        return !isDigit(key[0]);
    if (!isDigit(key.back()))
        return true;
    // Walks back to the first digit of the trailing run. Digits further forward stay in the name,
    // so "A1B2" splits into "A1B" and 2.
    std::size_t start = key.size();
    while (start > 0 && isDigit(key[start - 1]))
        --start;
    // The limit is tested after each digit, so the value before a step is at most 2147483647 and
    // the step yields at most 21474836479, which fits a long long.
    long long index = 0;
    for (std::size_t i = start; i < key.size(); ++i)
    {
        index = index * 10 + (key[i] - '0');
        // A run of digits beyond int names no frame.
        if (index > INT_MAX)
            return false;
    }
    name = key.substr(0, start);
    frameIndex = static_cast<int>(index);
    return true;
}

// Appends to both vectors without clearing them, so calls for the buffer and its frames can follow
// one another; entries at the same position belong together. With the suffix "2" the attribute
// "Gain" is listed as "Gain2".
void GetList(const std::map<std::string, I_AttributeBase*>& attributes, const std::string& suffix,
             std::vector<std::string>& names, std::vector<I_AttributeBase*>& list)
{
    for (const auto& [key, attribute] : attributes)
    {
        // The "TS:" test looks at the attribute's own name, not at its map key.
        if (attribute == nullptr || attribute->GetAttributeName().starts_with("TS:"))
            continue;
        names.push_back(key + suffix);
        list.push_back(attribute);
    }
}

// Returns how many values were written or, without a destination, how many exist. For a plane of
// ten values and a count of 4, a call with a destination returns 4 and one without returns 10. A
// count of 0 gives 0 even for such a size query.
unsigned int GetArrayData(I_AttributeBase* attribute, unsigned int count, E_DataType type, void* destination)
{
    if (attribute == nullptr || count == 0)
        return 0;
    // An unsupported target type turns the call into a size query, so nothing is written although
    // a number is returned.
    if (!isArrayType(type))
        destination = nullptr;
    double value = 0.0;
    // A scalar acts as an array of one value; count is known to be at least 1 here.
    if (scalarValue(*attribute, value))
    {
        if (destination != nullptr)
            writeConverted(&value, 1, type, destination);
        return 1;
    }
    const auto* planeAttribute = dynamic_cast<const I_AttributePlane*>(attribute);
    const I_PlaneBase* plane = planeAttribute != nullptr ? planeAttribute->GetPlane() : nullptr;
    // Only planes of the array element types have an array view.
    if (plane == nullptr || !isArrayType(plane->GetDataType()) ||
        const_cast<I_PlaneBase*>(plane)->GetDataPointer() == nullptr)
        return 0;
    // Multiplied in 64 bits because 65536 x 65536 would wrap to 0 in 32. The result is capped at
    // 4294967295 to fit the return type.
    const std::uint64_t all = std::uint64_t(plane->GetSizeX()) * plane->GetSizeY();
    const unsigned int available = static_cast<unsigned int>(std::min<std::uint64_t>(all, UINT_MAX));
    if (destination == nullptr)
        return available;
    // The smaller number limits both reading and writing, so neither the plane nor a destination
    // of count elements is overrun.
    const unsigned int copied = std::min(available, count);
    std::vector<double> values(copied);
    switch (plane->GetDataType())
    {
    case DT_DOUBLE:
        readValues<double>(*plane, copied, values.data());
        break;
    case DT_FLOAT:
        readValues<float>(*plane, copied, values.data());
        break;
    case DT_INT32:
        readValues<int>(*plane, copied, values.data());
        break;
    // Only DT_WORD can reach this branch, as the other types were turned away above.
    default:
        readValues<unsigned short>(*plane, copied, values.data());
        break;
    }
    writeConverted(values.data(), copied, type, destination);
    return copied;
}

// Copies bytes without conversion, so source must hold count elements of exactly the given type. A
// count below the plane's width leaves the rest of the row as it was.
bool CopyArrayToPlane(unsigned int count, E_DataType type, const void* source, I_AttributePlane* attribute)
{
    if (!isArrayType(type) || attribute == nullptr || source == nullptr)
        return false;
    I_PlaneBase* plane = attribute->GetPlane();
    // The values go into the first row: the plane must be of the type and hold them.
    if (plane == nullptr || plane->GetDataType() != type || count > plane->GetSizeX() ||
        (count > 0 && plane->GetSizeY() == 0))
        return false;
    // A count of 0 succeeds without touching the data pointer or needing a row.
    if (count > 0)
        std::memcpy(plane->GetDataPointer(), source, std::size_t(count) * GetDataTypeSize(type));
    return true;
}

void GetPlaneSize(I_AttributeBase* attribute, unsigned int& sizeX, unsigned int& sizeY)
{
    // An attribute that is null or no plane attribute yields 0 by 0, which GetInfoN passes on as a
    // count of 0.
    const auto* planeAttribute = dynamic_cast<const I_AttributePlane*>(attribute);
    const I_PlaneBase* plane = planeAttribute != nullptr ? planeAttribute->GetPlane() : nullptr;
    sizeX = plane != nullptr ? plane->GetSizeX() : 0;
    sizeY = plane != nullptr ? plane->GetSizeY() : 0;
}

BufAttr_Type GetType(const I_AttributeBase* attribute)
{
    if (attribute == nullptr)
        return BUFATTR_NONE;
    switch (attribute->GetAttributeType())
    {
    case AT_STRING:
        return BUFATTR_TEXT;
    case AT_DOUBLE:
        return BUFATTR_DOUBLE;
    case AT_FLOAT:
        return BUFATTR_FLOAT;
    case AT_INT32:
        return BUFATTR_INT;
    case AT_WORD:
        return BUFATTR_WORD;
    // Planes report their element type, so a double scalar and a double array both give
    // BUFATTR_DOUBLE. The count from GetInfoN tells them apart.
    case AT_PLANE:
        if (const auto* plane = dynamic_cast<const I_AttributePlane*>(attribute); plane && plane->GetPlane())
            return typeOfElements(plane->GetPlane()->GetDataType());
        return BUFATTR_NONE;
    default:
        return BUFATTR_NONE;
    }
}

bool GetString(const I_AttributeBase* attribute, QString& text)
{
    // Reset first, so a false result does not leave old text in the caller's variable.
    text = QString();
    const auto* value = dynamic_cast<const I_Attribute<QString>*>(attribute);
    if (value == nullptr)
        return false;
    text = value->GetValue();
    return true;
}

// The replace flag affects only the buffer's attributes; frames go through CopyAttributes either
// way. With both flags off nothing is copied and the result is still true.
bool Copy(I_Buffer* source, I_Buffer* destination, bool withBufferAttributes, bool withFrameAttributes, bool replace)
{
    if (source == nullptr || destination == nullptr)
        return false;
    if (withBufferAttributes)
    {
        // With replace the whole map goes to CopyAttributes, including keys that start with "_" or
        // "TS:". The other branch leaves those out, and its copies still take the place of
        // attributes with the same name.
        if (replace)
            destination->CopyAttributes(source->GetAttributes());
        else
        {
            // Copies are made first: source and destination may be the same buffer.
            std::vector<std::unique_ptr<I_AttributeBase>> copies;
            // Adding to the map while walking it would upset the loop if both buffers are one,
            // hence the separate vector.
            for (const auto& [key, attribute] : source->GetAttributes())
                if (attribute != nullptr && !key.starts_with("_") && !key.starts_with("TS:"))
                    copies.emplace_back(attribute->CopyAttribute());
            // AddAttribute takes ownership, so the unique_ptr has to let go.
            for (auto& copy : copies)
                destination->AddAttribute(copy.release());
        }
    }
    if (withFrameAttributes)
    {
        // Frames are paired by index up to the shorter list; surplus frames on either side are
        // left alone. The limit also ensures that GetFrame returns a frame on both sides.
        const unsigned int frames = std::min(source->GetFrameCount(), destination->GetFrameCount());
        for (unsigned int i = 0; i < frames; ++i)
            destination->GetFrame(i)->CopyAttributes(source->GetFrame(i)->GetAttributes());
    }
    return true;
}

bool Copy(I_Buffer* source, unsigned int sourceFrame, I_Buffer* destination, unsigned int destinationFrame)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // An index out of range shows up as a null frame and makes the call fail before anything is
    // copied.
    I_Frame* from = source->GetFrame(sourceFrame);
    I_Frame* to = destination->GetFrame(destinationFrame);
    if (from == nullptr || to == nullptr)
        return false;
    to->CopyAttributes(from->GetAttributes());
    return true;
}
} // namespace Attributes

C_FrameAttributes::C_FrameAttributes(I_Frame* frame) : m_frame(frame)
{
    // Checked once here, so the other methods use m_frame without a test. The frame must live as
    // long as this object is used.
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Empty frame not allowed for C_FrameAttributes"));
}

void C_FrameAttributes::GetList(std::vector<std::string>& keys, std::vector<I_AttributeBase*>& list) const
{
    keys.clear();
    list.clear();
    Attributes::GetList(m_frame->GetAttributes(), std::string(), keys, list);
}

I_AttributeBase* C_FrameAttributes::Get(const std::string& name)
{
    return m_frame->GetAttribute(name);
}

const I_AttributeBase* C_FrameAttributes::Get(const std::string& name) const
{
    return m_frame->GetAttribute(name);
}

bool C_FrameAttributes::SetString(const std::string& name, const QString& value)
{
    // An empty name can come from a buffer key such as "12", which splits into frame 12 and no
    // name.
    if (name.empty())
        return false;
    return setText(m_frame->SetAttribute(name, AT_STRING), value);
}

QString C_FrameAttributes::GetString(const std::string& name) const
{
    return textOf(Get(name));
}

void* C_FrameAttributes::GetRawData(const std::string& name)
{
    return rawDataOf(Get(name));
}

unsigned int C_FrameAttributes::GetArray(const std::string& name, unsigned int count, E_DataType type,
                                         void* destination)
{
    return Attributes::GetArrayData(Get(name), count, type, destination);
}

bool C_FrameAttributes::SetArray(const std::string& name, unsigned int count, E_DataType type, const void* source)
{
    if (name.empty() || source == nullptr)
        return false;
    Remove(name);
    return Attributes::CopyArrayToPlane(count, type, source, m_frame->CreateAttributePlane(name, count, 1, type));
}

bool C_FrameAttributes::ReplaceArray(const std::string& name, unsigned int count, E_DataType type, const void* source)
{
    // The new attribute is built and filled before it is attached, so a false result leaves an
    // existing attribute of that name in place. AddAttribute then replaces the old one.
    std::unique_ptr<I_AttributeBase> attribute = makeArray(name, count, type, source);
    if (!attribute)
        return false;
    m_frame->AddAttribute(attribute.release());
    return true;
}

void C_FrameAttributes::Remove(const std::string& name)
{
    // A name holding "*" deletes by prefix, so "Gain*" removes "Gain" and "GainMax"; other names
    // must match exactly.
    std::string prefix;
    if (wildcardPrefix(name, prefix))
        removePrefixed(*m_frame, prefix);
    else
        m_frame->DeleteAttribute(name);
}

BufAttr_Type C_FrameAttributes::GetType(const std::string& name) const
{
    return Attributes::GetType(Get(name));
}

void C_FrameAttributes::RemoveAll()
{
    m_frame->DeleteAttributes();
}

//! Where a key points: the buffer itself (frame null) or one of its frames, and the name there.
struct C_BufferAttributes::Target
{
    // Needed beside frame because a null frame is a legal target, namely the buffer. It stays
    // false for a refused key or a frame that does not exist.
    bool valid = false;
    I_Frame* frame = nullptr;
    std::string name;

    I_AttributeBase* Find(const I_Buffer& buffer) const
    {
        if (!valid)
            return nullptr;
        return frame != nullptr ? frame->GetAttribute(name) : buffer.GetAttribute(name);
    }
};

C_BufferAttributes::C_BufferAttributes(I_Buffer* buffer) : m_buffer(buffer)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Empty buffer not allowed for C_BufferAttributes"));
}

// With three frames, "Gain2" leads to "Gain" on frame 2, "Gain" to the buffer, and "Gain3" stays
// invalid although its name part is already filled in. Callers must therefore test valid before
// using name.
C_BufferAttributes::Target C_BufferAttributes::Resolve(const std::string& key) const
{
    Target target;
    int frameIndex = -1;
    if (!Attributes::GetFrameIndexAndName(key, target.name, frameIndex))
        return target;
    // The sign is tested before the cast, since -1 would turn into 4294967295.
    if (frameIndex >= 0)
    {
        target.frame = m_buffer->GetFrame(static_cast<unsigned int>(frameIndex));
        if (target.frame == nullptr)
            return target;
    }
    target.valid = true;
    return target;
}

// Buffer attributes come first, then those of frame 0, 1 and so on, each group in the map's order.
// The numbered queries depend on this order.
void C_BufferAttributes::GetList(std::vector<std::string>& keys, std::vector<I_AttributeBase*>& list) const
{
    keys.clear();
    list.clear();
    Attributes::GetList(m_buffer->GetAttributes(), std::string(), keys, list);
    const unsigned int frames = m_buffer->GetFrameCount();
    for (unsigned int i = 0; i < frames; ++i)
        Attributes::GetList(m_buffer->GetFrame(i)->GetAttributes(), std::to_string(i), keys, list);
}

I_AttributeBase* C_BufferAttributes::Get(const std::string& key)
{
    return Resolve(key).Find(*m_buffer);
}

const I_AttributeBase* C_BufferAttributes::Get(const std::string& key) const
{
    return Resolve(key).Find(*m_buffer);
}

bool C_BufferAttributes::SetString(const std::string& key, const QString& value)
{
    const Target target = Resolve(key);
    // Refused keys must stop here: their null frame would otherwise look like the buffer itself.
    if (!target.valid)
        return false;
    if (target.frame != nullptr)
        return C_FrameAttributes(target.frame).SetString(target.name, value);
    return setText(m_buffer->SetAttribute(target.name, AT_STRING), value);
}

QString C_BufferAttributes::GetString(const std::string& key) const
{
    return textOf(Get(key));
}

void* C_BufferAttributes::GetRawData(const std::string& key)
{
    return rawDataOf(Get(key));
}

unsigned int C_BufferAttributes::GetArray(const std::string& key, unsigned int count, E_DataType type,
                                          void* destination)
{
    return Attributes::GetArrayData(Get(key), count, type, destination);
}

bool C_BufferAttributes::SetArray(const std::string& key, unsigned int count, E_DataType type, const void* source)
{
    // Type, source and key are checked before Remove, so a call refused here deletes nothing.
    if (!isArrayType(type) || source == nullptr)
        return false;
    const Target target = Resolve(key);
    if (!target.valid)
        return false;
    // Takes the full key, not target.name, because Remove resolves it again and would otherwise
    // look on the buffer for a frame's attribute.
    Remove(key);
    I_AttributePlane* plane = target.frame != nullptr ? target.frame->CreateAttributePlane(target.name, count, 1, type)
                                                      : m_buffer->CreateAttributePlane(target.name, count, 1, type);
    return Attributes::CopyArrayToPlane(count, type, source, plane);
}

bool C_BufferAttributes::ReplaceArray(const std::string& key, unsigned int count, E_DataType type, const void* source)
{
    const Target target = Resolve(key);
    if (!target.valid)
        return false;
    // The frame facade makes its own attribute, so both paths build the new one completely before
    // the old one goes.
    if (target.frame != nullptr)
        return C_FrameAttributes(target.frame).ReplaceArray(target.name, count, type, source);
    std::unique_ptr<I_AttributeBase> attribute = makeArray(target.name, count, type, source);
    if (!attribute)
        return false;
    m_buffer->AddAttribute(attribute.release());
    return true;
}

void C_BufferAttributes::Remove(const std::string& key)
{
    std::string prefix;
    // A wildcard key is not resolved: its prefix applies to the buffer and to all frames. Digits
    // in it belong to the name, so "Gain1*" removes "Gain1" and "Gain12" wherever they are stored
    // and does not select frame 1.
    if (wildcardPrefix(key, prefix))
    {
        removePrefixed(*m_buffer, prefix);
        const unsigned int frames = m_buffer->GetFrameCount();
        for (unsigned int i = 0; i < frames; ++i)
            removePrefixed(*m_buffer->GetFrame(i), prefix);
        return;
    }
    const Target target = Resolve(key);
    if (!target.valid)
        return;
    if (target.frame != nullptr)
        target.frame->DeleteAttribute(target.name);
    else
        m_buffer->DeleteAttribute(target.name);
}

BufAttr_Type C_BufferAttributes::GetType(const std::string& key) const
{
    return Attributes::GetType(Get(key));
}

BufAttr_Type C_BufferAttributes::GetType(unsigned long n) const
{
    std::vector<std::string> keys;
    std::vector<I_AttributeBase*> list;
    GetList(keys, list);
    return n < keys.size() ? GetType(keys[n]) : BUFATTR_NONE;
}

// The list is rebuilt on each call, so stepping through n walks all attributes every time. A
// position holds only until attributes or frames are added or removed, which is why a loop that
// deletes should collect its keys first. For an attribute that holds no text, value comes back
// empty and the result is still true.
bool C_BufferAttributes::GetN(unsigned long n, std::string& key, QString& value) const
{
    std::vector<std::string> keys;
    std::vector<I_AttributeBase*> list;
    GetList(keys, list);
    if (n >= keys.size())
        return false;
    key = keys[n];
    value = GetString(key);
    return true;
}

bool C_BufferAttributes::GetInfoN(unsigned long n, std::string& key, unsigned int& count, BufAttr_Type& type) const
{
    std::vector<std::string> keys;
    std::vector<I_AttributeBase*> list;
    GetList(keys, list);
    if (n >= keys.size())
        return false;
    key = keys[n];
    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    Attributes::GetPlaneSize(list[n], sizeX, sizeY);
    // Plane elements are counted in 64 bits and capped at 4294967295. Scalars and texts give 0
    // here, whereas GetArrayData counts a scalar as one value.
    count = static_cast<unsigned int>(std::min<std::uint64_t>(std::uint64_t(sizeX) * sizeY, UINT_MAX));
    type = Attributes::GetType(list[n]);
    return true;
}

void C_BufferAttributes::RemoveAll()
{
    // Also deletes the "TS:" attributes, which GetList leaves out.
    m_buffer->DeleteAttributes();
    const unsigned int frames = m_buffer->GetFrameCount();
    for (unsigned int i = 0; i < frames; ++i)
        m_buffer->GetFrame(i)->DeleteAttributes();
}

// Can move an attribute as well as rename it: "Gain0" to "Offset1" takes "Gain" from frame 0 and
// stores it on frame 1 as "Offset". A new key that is already taken is refused, and so is renaming
// an existing attribute to its own key.
bool C_BufferAttributes::Rename(const std::string& oldKey, const std::string& newKey)
{
    if (Get(newKey) != nullptr)
        return false;
    // Both keys are resolved before anything changes, so an invalid new key leaves the old
    // attribute in place.
    const Target from = Resolve(oldKey);
    const Target to = Resolve(newKey);
    I_AttributeBase* attribute = from.Find(*m_buffer);
    if (attribute == nullptr || !to.valid)
        return false;
    // The attribute moves to where the new key points, so that the new key finds it and
    // the old key no longer does, for buffer and frame attributes alike.
    std::unique_ptr<I_AttributeBase> copy(attribute->CopyAttribute());
    // The name must be set before AddAttribute, which files the attribute under its own name. The
    // copy is made before the deletion below because that ends the life of the original.
    copy->SetAttributeName(to.name);
    if (from.frame != nullptr)
        from.frame->DeleteAttribute(from.name);
    else
        m_buffer->DeleteAttribute(from.name);
    if (to.frame != nullptr)
        to.frame->AddAttribute(copy.release());
    else
        m_buffer->AddAttribute(copy.release());
    return true;
}
} // namespace BufferApi
