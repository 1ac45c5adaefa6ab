#include "Buffer2File.IM7/IM7Attributes.h"

#include "Buffer2File.IM7/IM7Bytes.h"
#include "Buffer2File.IM7/LeadingNumbers.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Utils/StringConversion.h"

#include <QStringDecoder>

#include <bit>
#include <climits>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace BufferApi::IM7Attributes
{
namespace
{
using IM7Bytes::appendValue;
using IM7Bytes::loadValue;
using IM7Bytes::writeAll;

//! The frame attribute that the file reader sets before the block is read: the index of
//! the frame's first extra component.
const std::string componentIndexAttribute = "COMPONENT_INDEX";

constexpr std::size_t itemHeadSize = 8;

QString latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string_view upToZero(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

[[noreturn]] void throwNotAllowed(const std::string& key)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Data type of attribute ") + latin1(key) +
                                  QStringLiteral(" not allowed for IM7 export."));
}

//! Writes one item: its head and the data.
void writeItem(FILE* file, std::int32_t tag, std::string_view data)
{
    if (data.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Extended header: item of %1 bytes too large.").arg(data.size()));
    std::string head;
    appendValue<std::int32_t>(head, tag);
    appendValue<std::int32_t>(head, static_cast<std::int32_t>(data.size()));
    const QString message = QStringLiteral("Could not write the extended header.");
    writeAll(file, head, message);
    writeAll(file, data, message);
}

//! The offset of the values (or of the sizes of 2-D items) behind an array item's key
//! of `keyLength` bytes and its terminating zero.
std::size_t arrayValueOffset(std::size_t keyLength)
{
    return 4 * ((keyLength + 1) / 4) + 4;
}

struct ArrayKind
{
    E_DataType type;
    std::size_t elementSize;
    std::int32_t tag1D;
    std::int32_t tag2D;
};

constexpr ArrayKind arrayKinds[] = {
    {DT_FLOAT, 4, TAG_ARRAY_FLOAT, TAG_PLANE_FLOAT},
    {DT_INT32, 4, TAG_ARRAY_INT, TAG_PLANE_INT},
    {DT_WORD, 2, TAG_ARRAY_WORD, TAG_PLANE_WORD},
    {DT_DOUBLE, 8, TAG_ARRAY_DOUBLE, TAG_PLANE_DOUBLE},
};

const ArrayKind* arrayKindOfType(E_DataType type)
{
    for (const ArrayKind& kind : arrayKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

const ArrayKind* arrayKindOfTag(std::int32_t tag, bool& twoD)
{
    for (const ArrayKind& kind : arrayKinds)
        if (kind.tag1D == tag || kind.tag2D == tag)
        {
            twoD = kind.tag2D == tag;
            return &kind;
        }
    return nullptr;
}

template <typename T>
void appendPlaneValues(std::string& bytes, const I_PlaneBase& plane)
{
    // Planes hold their values row by row in one block, as the item does.
    const void* values = const_cast<I_PlaneBase&>(plane).GetDataPointer();
    const std::size_t count = std::size_t(plane.GetSizeX()) * plane.GetSizeY();
    if (values != nullptr)
    {
        bytes.append(static_cast<const char*>(values), count * sizeof(T));
        return;
    }
    const auto& typed = dynamic_cast<const I_Plane<T>&>(plane);
    for (unsigned int y = 0; y < plane.GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane.GetSizeX(); ++x)
            appendValue<T>(bytes, typed.GetPixel(x, y));
}

//! Writes an attribute plane as an array item: the key, a zero byte, zero fill bytes up
//! to the 4-byte aligned value offset, the sizes (2-D tags only) and the values row by row.
void writeArrayItem(FILE* file, const std::string& key, const I_PlaneBase& plane, bool legacy)
{
    const ArrayKind* kind = arrayKindOfType(plane.GetDataType());
    if (kind == nullptr)
        throwNotAllowed(key);
    const unsigned int sizeX = plane.GetSizeX();
    const unsigned int sizeY = plane.GetSizeY();
    const bool twoD = sizeY != 1;
    const std::int32_t tag = twoD ? kind->tag2D : kind->tag1D;
    // Legacy readers know neither double arrays nor 2-D arrays.
    if (legacy && tag > TAG_TIME)
        return;
    const std::size_t offset = arrayValueOffset(key.size());
    const std::uint64_t length = offset + (twoD ? 8u : 0u) + std::uint64_t(sizeX) * sizeY * kind->elementSize;
    if (length > std::uint64_t(std::numeric_limits<std::int32_t>::max()) ||
        sizeX > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
        sizeY > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Attribute ") + latin1(key) +
                                      QStringLiteral(" is too large for the extended header."));
    std::string data;
    data.reserve(length);
    data = key;
    // The key's zero byte and the fill bytes up to the value offset: readers ignore the
    // fill bytes, which are written as zeros.
    data.resize(offset, '\0');
    if (twoD)
    {
        appendValue<std::int32_t>(data, static_cast<std::int32_t>(sizeX));
        appendValue<std::int32_t>(data, static_cast<std::int32_t>(sizeY));
    }
    switch (kind->type)
    {
    case DT_FLOAT:
        appendPlaneValues<float>(data, plane);
        break;
    case DT_INT32:
        appendPlaneValues<int>(data, plane);
        break;
    case DT_WORD:
        appendPlaneValues<unsigned short>(data, plane);
        break;
    default:
        appendPlaneValues<double>(data, plane);
        break;
    }
    writeItem(file, tag, data);
}

//! Writes a text as a plain item (tags 5, 11, 12): the given bytes, no terminator.
void writeTextItem(FILE* file, std::int32_t tag, const QByteArray& bytes)
{
    writeItem(file, tag, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString textValue(const I_AttributeBase* attribute)
{
    const auto* text = dynamic_cast<const I_Attribute<QString>*>(attribute);
    return text != nullptr ? text->GetValue() : QString();
}

//! Sets a new text attribute on the buffer or a frame, replacing any of that name.
template <typename Owner>
void setText(Owner* owner, const std::string& name, const QString& value)
{
    if (auto* text = dynamic_cast<I_Attribute<QString>*>(owner->SetAttribute(name, AT_STRING)))
        text->SetValue(value);
}

//! UTF-8 as written by this system; bytes that are no UTF-8 (date and time texts of
//! older files were stored in Latin-1) are taken as Latin-1.
QString utf8OrLatin1(std::string_view bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decoder.hasError() ? latin1(bytes) : text;
}

//! Applies a "ComponentScale<d>" or "ComponentName<d>" item to every frame: component
//! d counted from the frame's first extra component ("COMPONENT_INDEX").
void applyComponentItem(I_Buffer* buffer, const std::string& name, const QString& value)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    const std::string stem = name.substr(0, digits);
    const long long offset = IM7Text::LeadingInteger(std::string_view(name).substr(digits));
    const bool isScale = stem == "ComponentScale";
    if (!isScale && stem != "ComponentName")
        return;
    SCScale scale;
    if (isScale)
        scale.Read(value);
    const std::string newName = "TS:" + Hn::toStdString(value);
    // An empty value would give the typed-scalar name "TS:", which no component may carry.
    if (!isScale && newName.size() == 3)
        return;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const C_FrameAttributes attributes(frame);
        const long long base = IM7Text::LeadingInteger(Hn::toStdString(attributes.GetString(componentIndexAttribute)));
        const long long index = base + offset;
        if (index < 0 || index >= frame->GetComponentCount())
            continue;
        if (isScale)
            frame->SetComponentScale(static_cast<int>(index), scale);
        else
            frame->SetComponentName(static_cast<int>(index), newName);
    }
}

using ScaleSetter = void (I_Frame::*)(const Hn::LinearScale&);

//! The setter of the frame's X, Y, Z or intensity scale; null for another letter.
ScaleSetter scaleSetterOf(char axis)
{
    switch (axis)
    {
    case 'X':
        return &I_Frame::SetScaleX;
    case 'Y':
        return &I_Frame::SetScaleY;
    case 'Z':
        return &I_Frame::SetScaleZ;
    case 'I':
        return &I_Frame::SetScaleI;
    default:
        return nullptr;
    }
}

//! Sets a frame scale from a "FrameScaleX/Y/Z/I" item; false for any other name.
bool applyFrameScale(I_Frame* frame, const std::string& name, const QString& value)
{
    static const std::string prefix = "FrameScale";
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix))
        return false;
    const ScaleSetter setter = scaleSetterOf(name.back());
    if (setter == nullptr)
        return false;
    SCScale scale;
    scale.Read(value);
    (frame->*setter)(scale);
    return true;
}

[[noreturn]] void throwDamagedArray(std::string_view key)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Extended header: damaged array item \"") + latin1(key) +
                                  QStringLiteral("\"."));
}

//! Creates the attribute plane of an array item in the frame its key names or in the buffer.
void readArrayItem(I_Buffer* buffer, const ArrayKind& kind, bool twoD, std::string_view data)
{
    const std::size_t keyLength = data.find('\0');
    if (keyLength == std::string_view::npos)
        throwDamagedArray(upToZero(data.substr(0, 64)));
    const std::string key(data.substr(0, keyLength));
    std::size_t offset = arrayValueOffset(keyLength);
    std::uint64_t sizeX = 0;
    std::uint64_t sizeY = 1;
    if (twoD)
    {
        if (offset + 8 > data.size())
            throwDamagedArray(key);
        const std::int32_t x = loadValue<std::int32_t>(data.data() + offset);
        const std::int32_t y = loadValue<std::int32_t>(data.data() + offset + 4);
        offset += 8;
        // The sizes must be those of values the item holds.
        if (x < 0 || y < 0 || std::uint64_t(x) * std::uint64_t(y) > (data.size() - offset) / kind.elementSize)
            throwDamagedArray(key);
        sizeX = std::uint64_t(x);
        sizeY = std::uint64_t(y);
    }
    else
    {
        if (offset > data.size())
            throwDamagedArray(key);
        sizeX = (data.size() - offset) / kind.elementSize;
    }

    std::string name;
    int frameIndex = -1;
    // Typed scalars never travel as array items.
    if (key.starts_with("TS:"))
        return;
    Attributes::GetFrameIndexAndName(key, name, frameIndex);
    I_AttributePlane* attribute = nullptr;
    if (frameIndex >= 0 && static_cast<unsigned int>(frameIndex) < buffer->GetFrameCount())
        attribute = buffer->GetFrame(static_cast<unsigned int>(frameIndex))
                        ->CreateAttributePlane(name, static_cast<unsigned int>(sizeX),
                                               static_cast<unsigned int>(sizeY), kind.type);
    else
        // A key whose digits name no frame of the buffer is a buffer attribute whose name
        // ends in digits: it keeps its whole name.
        attribute = buffer->CreateAttributePlane(key, static_cast<unsigned int>(sizeX),
                                                 static_cast<unsigned int>(sizeY), kind.type);
    I_PlaneBase* plane = attribute != nullptr ? attribute->GetPlane() : nullptr;
    const std::size_t bytes = sizeX * sizeY * kind.elementSize;
    if (plane == nullptr || bytes == 0 || plane->GetDataType() != kind.type || plane->GetSizeX() != sizeX ||
        plane->GetSizeY() != sizeY || plane->GetDataPointer() == nullptr)
        return;
    // Planes hold their values row by row in one block, as the item does.
    std::memcpy(plane->GetDataPointer(), data.data() + offset, bytes);
}

void readTextItem(I_Buffer* buffer, std::int32_t tag, std::string_view data)
{
    const std::string_view text = upToZero(data);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string key(text.substr(0, equals));
    if (tag == TAG_TEXT)
        CreateAttribute(buffer, key, latin1(text.substr(equals + 1)));
    else
    {
        const std::string_view value = data.substr(equals + 1);
        CreateAttribute(buffer, key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
}

void applyItem(I_Buffer* buffer, std::int32_t tag, std::string_view data, SCScale& scale)
{
    const unsigned int frameCount = buffer->GetFrameCount();
    switch (tag)
    {
    case TAG_SCALE_X:
    case TAG_SCALE_Y:
    case TAG_SCALE_Z:
    {
        scale.Read(data.data(), data.size());
        const ScaleSetter setter = scaleSetterOf("XYZ"[tag - TAG_SCALE_X]);
        for (unsigned int f = 0; f < frameCount; ++f)
            (buffer->GetFrame(f)->*setter)(scale);
        return;
    }
    case TAG_SCALE_I:
        scale.Read(data.data(), data.size());
        // Profile frames keep their intensity scale.
        for (unsigned int f = 0; f < frameCount; ++f)
        {
            I_Frame* frame = buffer->GetFrame(f);
            if (dynamic_cast<I_FrameImage*>(frame) != nullptr || dynamic_cast<I_FrameVector*>(frame) != nullptr)
                frame->SetScaleI(scale);
        }
        return;
    case TAG_COMMENT:
        setText(buffer, Attr::comment, latin1(upToZero(data)));
        return;
    case TAG_TIME:
        setText(buffer, Attr::time, utf8OrLatin1(upToZero(data)));
        return;
    case TAG_DATE:
        setText(buffer, Attr::date, utf8OrLatin1(upToZero(data)));
        return;
    case TAG_TEXT:
    case TAG_UNICODE_TEXT:
        readTextItem(buffer, tag, data);
        return;
    case TAG_FRAME_SCALE:
        scale.Read(data.data(), data.size());
        setText(buffer, Attr::deprecatedFrameScale, scale.ToString());
        return;
    default:
        break;
    }
    bool twoD = false;
    if (const ArrayKind* kind = arrayKindOfTag(tag, twoD))
        readArrayItem(buffer, *kind, twoD, data);
}
} // namespace

void ReadIM7Attributes(I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    // One working scale for all scale items: an item with an empty text repeats the
    // previous one's values (or the default).
    SCScale scale;
    IM7Bytes::FileReader reader(file);
    for (;;)
    {
        char head[itemHeadSize];
        if (reader.readSome(head, sizeof(head)) < sizeof(head))
            return;
        const auto tag = loadValue<std::int32_t>(head);
        const auto length = loadValue<std::int32_t>(head + 4);
        if (static_cast<std::uint32_t>(tag) > TAG_LAST)
        {
            std::cout << "Warning: Tag error in extended header" << std::endl;
            return;
        }
        if (length <= 0)
        {
            if (tag == TAG_END)
                return;
            continue;
        }
        if (reader.remaining() == 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Extended header: no tag data."));
        // A last item cut short by the end of the file holds only part of its data: it
        // is dropped and reading ends, as at the end of any block without end item.
        if (std::uint64_t(length) > reader.remaining())
            return;
        std::vector<char> data;
        try
        {
            data.resize(std::size_t(length) + 1);
        }
        catch (const std::bad_alloc&)
        {
            std::cout << "Warning: Out of memory during loading of extended header" << std::endl;
            return;
        }
        const std::size_t got = reader.readSome(data.data(), std::size_t(length));
        if (got == 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Extended header: no tag data."));
        if (got < std::size_t(length))
            return;
        data[std::size_t(length)] = '\0';
        if (tag == TAG_END)
            return;
        applyItem(buffer, tag, std::string_view(data.data(), std::size_t(length)), scale);
    }
}

void CreateAttribute(I_Buffer* buffer, const std::string& key, const QString& value)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    std::string name;
    int frameIndex = -1;
    if (!Attributes::GetFrameIndexAndName(key, name, frameIndex))
        return; // empty keys, typed scalars, lone digits
    const unsigned int frameCount = buffer->GetFrameCount();
    // Digits that name no frame of the buffer end the name of a buffer attribute: it keeps
    // its whole name rather than being dropped.
    const auto keepOnBuffer = [&] {
        if (frameIndex < 0 || static_cast<unsigned int>(frameIndex) < frameCount)
            return false;
        setText(buffer, key, value);
        return true;
    };
    if (key.find('.') != std::string::npos)
    {
        if (!keepOnBuffer())
            C_BufferAttributes(buffer).SetString(key, value);
        return;
    }
    if (name == "Frame_RGB_MATRIX")
    {
        const long long frame = IM7Text::LeadingInteger(Hn::toStdString(value));
        if (frame >= 1 && frame <= static_cast<long long>(frameCount))
            setText(buffer, Attr::rgbFrame, QStringLiteral("1"));
        return;
    }
    if (name.size() >= 9 && name.starts_with("Component"))
    {
        applyComponentItem(buffer, name, value);
        return;
    }
    if (keepOnBuffer())
        return;
    if (frameIndex < 0)
    {
        setText(buffer, name, value);
        return;
    }
    I_Frame* frame = buffer->GetFrame(static_cast<unsigned int>(frameIndex));
    if (!applyFrameScale(frame, name, value))
        C_FrameAttributes(frame).SetString(name, value);
}

void WRITE_ITEM_STRING(FILE* file, const std::string& key, const QString& value)
{
    std::string data = key + '=';
    data += Hn::toStdString(value);
    writeItem(file, TAG_TEXT, data);
    if (isPureAsciiString(value))
        return;
    // The exact value follows; readers that know this item replace the Latin-1 one.
    const QByteArray utf8 = value.toUtf8();
    data = key + '=';
    data.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    writeItem(file, TAG_UNICODE_TEXT, data);
}

void WRITE_FRAME_SCALE(FILE* file, char axis, int frameIndex, const SCScale& scale)
{
    WRITE_ITEM_STRING(file, std::string("FrameScale") + axis + std::to_string(frameIndex), scale.ToString());
}

void WriteIM7Attribute(const I_AttributeBase* attribute, const std::string& suffix, FILE* file, bool legacy)
{
    RTE_CHECK_ARGUMENT(attribute != nullptr && file != nullptr);
    const std::string name = attribute->GetAttributeName();
    // Comment, date and time have items of their own; typed scalars their own sections.
    if (suffix.empty() && (name == static_cast<const std::string&>(Attr::comment) ||
                           name == static_cast<const std::string&>(Attr::date) ||
                           name == static_cast<const std::string&>(Attr::time) || name.starts_with("TS:")))
        return;
    const std::string key = name + suffix;
    if (const auto* planeAttribute = dynamic_cast<const I_AttributePlane*>(attribute))
    {
        const I_PlaneBase* plane = planeAttribute->GetPlane();
        if (plane == nullptr)
            throwNotAllowed(key);
        writeArrayItem(file, key, *plane, legacy);
        return;
    }
    if (const auto* text = dynamic_cast<const I_Attribute<QString>*>(attribute))
    {
        WRITE_ITEM_STRING(file, key, text->GetValue());
        return;
    }
    if (!name.empty())
        throwNotAllowed(key);
}

void WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    RTE_PRECONDITION(buffer->GetFrameCount() > 0);
    const I_Frame* first = buffer->GetFrame(0);
    // The whole scale text goes into the item, however long its unit and description are.
    writeItem(file, TAG_SCALE_X, SCScale(first->GetScaleX()).ToZeroSeparated());
    writeItem(file, TAG_SCALE_Y, SCScale(first->GetScaleY()).ToZeroSeparated());
    writeItem(file, TAG_SCALE_Z, SCScale(first->GetScaleZ()).ToZeroSeparated());
    writeItem(file, TAG_SCALE_I, SCScale(first->GetScaleI()).ToZeroSeparated());

    const auto& bufferAttributes = buffer->GetAttributes();
    const auto find = [&bufferAttributes](const std::string& name) -> const I_AttributeBase* {
        const auto it = bufferAttributes.find(name);
        return it != bufferAttributes.end() ? it->second : nullptr;
    };
    if (legacy)
    {
        if (const auto* frameScale =
                dynamic_cast<const I_Attribute<QString>*>(find(Attr::deprecatedFrameScale)))
        {
            SCScale scale;
            scale.Read(frameScale->GetValue());
            writeItem(file, TAG_FRAME_SCALE, scale.ToZeroSeparated());
        }
    }

    for (const auto& [key, attribute] : bufferAttributes)
        WriteIM7Attribute(attribute, std::string(), file, legacy);

    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        const I_Frame* frame = buffer->GetFrame(f);
        const std::string suffix = std::to_string(f);
        for (const auto& [key, attribute] : frame->GetAttributes())
            WriteIM7Attribute(attribute, suffix, file, legacy);
        const int index = static_cast<int>(f);
        WRITE_FRAME_SCALE(file, 'X', index, SCScale(frame->GetScaleX()));
        WRITE_FRAME_SCALE(file, 'Y', index, SCScale(frame->GetScaleY()));
        WRITE_FRAME_SCALE(file, 'Z', index, SCScale(frame->GetScaleZ()));
        WRITE_FRAME_SCALE(file, 'I', index, SCScale(frame->GetScaleI()));
    }

    // The comment in Latin-1; a comment that Latin-1 cannot hold follows exactly as a
    // Unicode text item, which replaces it on reading.
    const QString comment = textValue(find(Attr::comment));
    writeTextItem(file, TAG_COMMENT, comment.toLatin1());
    if (!isPureAsciiString(comment))
        writeItem(file, TAG_UNICODE_TEXT,
                  static_cast<const std::string&>(Attr::comment) + '=' + comment.toUtf8().toStdString());
    // Time and date in UTF-8, the encoding in which these items are read.
    writeTextItem(file, TAG_TIME, textValue(find(Attr::time)).toUtf8());
    if (!legacy)
    {
        writeTextItem(file, TAG_DATE, textValue(find(Attr::date)).toUtf8());
        for (const auto& [name, value] : SetApi::SystemAttributes::Get())
            WRITE_ITEM_STRING(file, Hn::toStdString(name), value);
    }
    writeItem(file, TAG_END, std::string_view());
}

bool isPureAsciiString(const QString& text)
{
    return QString::fromLatin1(Hn::toStdString(text)) == text;
}

bool isUnicodeString(const QString& text)
{
    return !isPureAsciiString(text);
}

void WRITE_UNICODE_STRING(FILE* file, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > qsizetype(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Text of %1 bytes too long for the file.").arg(utf8.size()));
    std::string bytes;
    appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(utf8.size()));
    bytes.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    writeAll(file, bytes, QStringLiteral("Could not write a text to the file."));
}

QString READ_UNICODE_STRING(FILE* file)
{
    IM7Bytes::FileReader reader(file);
    char countBytes[4];
    if (reader.readSome(countBytes, sizeof(countBytes)) < sizeof(countBytes))
        return QString();
    const auto count = loadValue<std::int32_t>(countBytes);
    if (count <= 0)
        return QString();
    const QString message = QStringLiteral("Text of %1 bytes runs beyond the end of the file.").arg(count);
    if (std::uint64_t(count) > reader.remaining())
        RTE_THROW(RTE::Exception, message);
    QByteArray bytes(count, Qt::Uninitialized);
    reader.readExact(bytes.data(), std::uint64_t(count), message);
    return QString::fromUtf8(bytes);
}
} // namespace BufferApi::IM7Attributes
