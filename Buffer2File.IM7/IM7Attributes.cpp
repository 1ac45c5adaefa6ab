#include "Buffer2File.IM7/IM7Attributes.h"

#include "Buffer2File.IM7/Container/LeadingNumbers.h"
#include "Buffer2File.IM7/Container/Records.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Utils/StringConversion.h"

#include <QStringDecoder>

#include <cstring>
#include <string_view>

namespace BufferApi::IM7Attributes
{
using namespace IM7Container;

namespace
{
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
    RTE_THROW(RTE::Exception,
              QStringLiteral("Data type of attribute ") + latin1(key) + QStringLiteral(" not allowed for IM7 export."));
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
            appendLE<T>(bytes, typed.GetPixel(x, y));
}

//! Writes an attribute plane as an array item (WriteArrayItem): 2-D unless it has one row.
void writeArrayItem(FileWriter& writer, const std::string& key, const I_PlaneBase& plane, bool legacy)
{
    const E_DataType type = plane.GetDataType();
    const unsigned int sizeX = plane.GetSizeX();
    const unsigned int sizeY = plane.GetSizeY();
    const bool twoD = sizeY != 1;
    const auto element = static_cast<ElementType>(type);
    const std::int32_t tag = ArrayItem::tagFor(element, twoD);
    if (tag == 0)
        throwNotAllowed(key);
    // Legacy readers know neither double arrays nor 2-D arrays.
    if (legacy && tag > TAG_TIME)
        return;
    std::string values;
    switch (type)
    {
    case DT_FLOAT:
        appendPlaneValues<float>(values, plane);
        break;
    case DT_INT32:
        appendPlaneValues<int>(values, plane);
        break;
    case DT_WORD:
        appendPlaneValues<unsigned short>(values, plane);
        break;
    default:
        appendPlaneValues<double>(values, plane);
        break;
    }
    WriteArrayItem(writer, key, element, sizeX, sizeY, values);
}

//! Writes a text as a plain item (tags 5, 11, 12): the given bytes, no terminator.
void writeTextItem(FileWriter& writer, std::int32_t tag, const QByteArray& bytes)
{
    writeAttributeItem(writer, tag, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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
    const long long offset = LeadingInteger(std::string_view(name).substr(digits));
    const bool isScale = stem == "ComponentScale";
    if (!isScale && stem != "ComponentName")
        return;
    SCScale scale;
    if (isScale)
        scale.Read(value);
    const std::string newName = ComponentNames::TypedScalarComponent(Hn::toStdString(value));
    // An empty value would give the typed-scalar name "TS:", which no component may carry.
    if (!isScale && newName.size() == ComponentNames::TypedScalarPrefix.size())
        return;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const C_FrameAttributes attributes(frame);
        const long long base = LeadingInteger(Hn::toStdString(attributes.GetString(Attr::componentIndex)));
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

//! Creates the attribute plane of an array item in the frame its key names or in the buffer.
void readArrayItem(I_Buffer* buffer, const ArrayItem& array)
{
    std::string name;
    int frameIndex = -1;
    // Typed scalars never travel as array items.
    if (array.key.starts_with(ComponentNames::TypedScalarPrefix))
        return;
    Attributes::GetFrameIndexAndName(array.key, name, frameIndex);
    const auto type = static_cast<E_DataType>(array.element);
    const auto sizeX = static_cast<unsigned int>(array.sizeX);
    const auto sizeY = static_cast<unsigned int>(array.sizeY);
    I_AttributePlane* attribute = nullptr;
    if (frameIndex >= 0 && static_cast<unsigned int>(frameIndex) < buffer->GetFrameCount())
        attribute =
            buffer->GetFrame(static_cast<unsigned int>(frameIndex))->CreateAttributePlane(name, sizeX, sizeY, type);
    else
        // A key whose digits name no frame of the buffer is a buffer attribute whose name
        // ends in digits: it keeps its whole name.
        attribute = buffer->CreateAttributePlane(array.key, sizeX, sizeY, type);
    I_PlaneBase* plane = attribute != nullptr ? attribute->GetPlane() : nullptr;
    if (plane == nullptr || array.values.empty() || plane->GetDataType() != type || plane->GetSizeX() != array.sizeX ||
        plane->GetSizeY() != array.sizeY || plane->GetDataPointer() == nullptr)
        return;
    // Planes hold their values row by row in one block, as the item does.
    std::memcpy(plane->GetDataPointer(), array.values.data(), array.values.size());
}

//! The buffer model's sink: scales go to the frames (intensity scales to image and vector
//! frames only), texts through CreateAttribute, arrays become attribute planes.
class BufferSink final : public AttributeItemSink
{
public:
    explicit BufferSink(I_Buffer* buffer) : m_buffer(buffer) {}

    void axisScale(char axis, const SCScale& scale) override
    {
        const unsigned int frameCount = m_buffer->GetFrameCount();
        const ScaleSetter setter = scaleSetterOf(axis);
        for (unsigned int f = 0; f < frameCount; ++f)
        {
            I_Frame* frame = m_buffer->GetFrame(f);
            // Profile frames keep their intensity scale.
            if (axis == 'I' && dynamic_cast<I_FrameImage*>(frame) == nullptr &&
                dynamic_cast<I_FrameVector*>(frame) == nullptr)
                continue;
            (frame->*setter)(scale);
        }
    }
    void fixedText(const std::string& name, const QString& value) override { setText(m_buffer, name, value); }
    void keyedText(const std::string& key, const QString& value) override { CreateAttribute(m_buffer, key, value); }
    void frameScale(const SCScale& scale) override { setText(m_buffer, Attr::deprecatedFrameScale, scale.ToString()); }
    void array(const ArrayItem& array) override { readArrayItem(m_buffer, array); }

private:
    I_Buffer* m_buffer;
};

//! Splits a "key=value" item at the first "=" of its text up to the first zero byte.
//! Tag 6 values are Latin-1 texts up to that zero byte; tag 19 values UTF-8 bytes up to
//! the item's end (they may hold zero bytes).
void parseKeyedText(AttributeItemSink& sink, std::int32_t tag, std::string_view data)
{
    const std::string_view text = upToZero(data);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string key(text.substr(0, equals));
    if (tag == TAG_TEXT)
        sink.keyedText(key, latin1(text.substr(equals + 1)));
    else
    {
        const std::string_view value = data.substr(equals + 1);
        sink.keyedText(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
}

void parseItem(AttributeItemSink& sink, const AttributeItem& item, const FileReader& reader, SCScale& scale)
{
    const std::int32_t tag = item.tag;
    const std::string_view data = item.data;
    switch (tag)
    {
    case TAG_SCALE_X:
    case TAG_SCALE_Y:
    case TAG_SCALE_Z:
    case TAG_SCALE_I:
        // The bounded reading: a text without its pieces or longer than any working copy
        // is read as far as the item's data go, never beyond.
        scale.Read(data.data(), data.size());
        sink.axisScale("XYZI"[tag - TAG_SCALE_X], scale);
        return;
    case TAG_COMMENT:
        // Latin-1: the writer stores a comment that Latin-1 cannot hold again as a tag 19
        // item, which replaces it.
        sink.fixedText(Attr::comment, latin1(upToZero(data)));
        return;
    case TAG_TIME:
        sink.fixedText(Attr::time, utf8OrLatin1(upToZero(data)));
        return;
    case TAG_DATE:
        sink.fixedText(Attr::date, utf8OrLatin1(upToZero(data)));
        return;
    case TAG_TEXT:
    case TAG_UNICODE_TEXT:
        parseKeyedText(sink, tag, data);
        return;
    case TAG_FRAME_SCALE:
        scale.Read(data.data(), data.size());
        sink.frameScale(scale);
        return;
    default:
        break;
    }
    if (ArrayItem::isArrayTag(tag))
        sink.array(ArrayItem::decode(item, reader));
}
} // namespace

AttributeItemSink::~AttributeItemSink() = default;

void ParseIM7Attributes(FileReader& reader, AttributeItemSink& sink)
{
    const char* before = reader.enter("attribute block");
    // One working scale for all scale items: an item with an empty text repeats the
    // previous one's values (or the default).
    SCScale scale;
    while (const std::optional<AttributeItem> item = readAttributeItem(reader))
        parseItem(sink, *item, reader, scale);
    reader.enter(before);
}

void ReadIM7Attributes(I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file);
    ReadIM7Attributes(buffer, reader);
}

void ReadIM7Attributes(I_Buffer* buffer, FileReader& reader)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    BufferSink sink(buffer);
    ParseIM7Attributes(reader, sink);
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
        const long long frame = LeadingInteger(Hn::toStdString(value));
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

void WRITE_ITEM_STRING(FileWriter& writer, const std::string& key, const QString& value)
{
    std::string data = key + '=';
    data += Hn::toStdString(value);
    writeAttributeItem(writer, TAG_TEXT, data);
    if (isPureAsciiString(value))
        return;
    // The exact value follows; readers that know this item replace the Latin-1 one.
    const QByteArray utf8 = value.toUtf8();
    data = key + '=';
    data.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    writeAttributeItem(writer, TAG_UNICODE_TEXT, data);
}

void WRITE_FRAME_SCALE(FileWriter& writer, char axis, int frameIndex, const Hn::LinearScale& scale)
{
    WRITE_ITEM_STRING(writer, std::string("FrameScale") + axis + std::to_string(frameIndex), SCScale(scale).ToString());
}

void WriteFrameScales(FileWriter& writer, int frameIndex, const Hn::LinearScale& x, const Hn::LinearScale& y,
                      const Hn::LinearScale& z, const Hn::LinearScale& intensity)
{
    WRITE_FRAME_SCALE(writer, 'X', frameIndex, x);
    WRITE_FRAME_SCALE(writer, 'Y', frameIndex, y);
    WRITE_FRAME_SCALE(writer, 'Z', frameIndex, z);
    WRITE_FRAME_SCALE(writer, 'I', frameIndex, intensity);
}

void WriteScaleItems(FileWriter& writer, const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                     const Hn::LinearScale& intensity)
{
    // The whole scale text goes into the item, however long its unit and description are.
    writeAttributeItem(writer, TAG_SCALE_X, SCScale(x).ToZeroSeparated());
    writeAttributeItem(writer, TAG_SCALE_Y, SCScale(y).ToZeroSeparated());
    writeAttributeItem(writer, TAG_SCALE_Z, SCScale(z).ToZeroSeparated());
    writeAttributeItem(writer, TAG_SCALE_I, SCScale(intensity).ToZeroSeparated());
}

void WriteArrayItem(FileWriter& writer, const std::string& key, ElementType element, std::uint32_t sizeX,
                    std::uint32_t sizeY, std::string_view values)
{
    // Readers take the key up to its zero byte and find the values behind it.
    const std::string_view name = upToZero(key);
    const bool twoD = sizeY != 1;
    const std::int32_t tag = ArrayItem::tagFor(element, twoD);
    if (tag == 0)
        throwNotAllowed(std::string(name));
    RTE_CHECK_ARGUMENT(values.size() == std::uint64_t(sizeX) * sizeY * elementSize(element));
    std::string data = ArrayItem::encodeHead(name, twoD, sizeX, sizeY, values.size());
    data += values;
    writeAttributeItem(writer, tag, data);
}

bool HasItemOrSectionOfItsOwn(const std::string& name)
{
    return name == static_cast<const std::string&>(Attr::comment) ||
           name == static_cast<const std::string&>(Attr::date) || name == static_cast<const std::string&>(Attr::time) ||
           name.starts_with(ComponentNames::TypedScalarPrefix);
}

void WriteAttributeBlockEnd(FileWriter& writer, const QString& comment, const QString& time, const QString& date,
                            bool legacy)
{
    // The comment in Latin-1; a comment that Latin-1 cannot hold follows exactly as a
    // Unicode text item, which replaces it on reading.
    writeTextItem(writer, TAG_COMMENT, comment.toLatin1());
    if (!isPureAsciiString(comment))
        writeAttributeItem(writer, TAG_UNICODE_TEXT,
                           static_cast<const std::string&>(Attr::comment) + '=' + comment.toUtf8().toStdString());
    // Time and date in UTF-8, the encoding in which these items are read.
    writeTextItem(writer, TAG_TIME, time.toUtf8());
    if (!legacy)
    {
        writeTextItem(writer, TAG_DATE, date.toUtf8());
        for (const auto& [name, value] : SetApi::SystemAttributes::Get())
            WRITE_ITEM_STRING(writer, Hn::toStdString(name), value);
    }
    writeAttributeItem(writer, TAG_END, std::string_view());
}

namespace
{
void writeAttribute(FileWriter& writer, const I_AttributeBase* attribute, const std::string& suffix, bool legacy)
{
    const std::string name = attribute->GetAttributeName();
    if (suffix.empty() && HasItemOrSectionOfItsOwn(name))
        return;
    const std::string key = name + suffix;
    if (const auto* planeAttribute = dynamic_cast<const I_AttributePlane*>(attribute))
    {
        const I_PlaneBase* plane = planeAttribute->GetPlane();
        if (plane == nullptr)
            throwNotAllowed(key);
        writeArrayItem(writer, key, *plane, legacy);
        return;
    }
    if (const auto* text = dynamic_cast<const I_Attribute<QString>*>(attribute))
    {
        WRITE_ITEM_STRING(writer, key, text->GetValue());
        return;
    }
    if (!name.empty())
        throwNotAllowed(key);
}
} // namespace

void WRITE_ITEM_STRING(FILE* file, const std::string& key, const QString& value)
{
    RTE_CHECK_ARGUMENT(file != nullptr);
    FileWriter writer(file);
    WRITE_ITEM_STRING(writer, key, value);
}

void WRITE_FRAME_SCALE(FILE* file, char axis, int frameIndex, const SCScale& scale)
{
    RTE_CHECK_ARGUMENT(file != nullptr);
    FileWriter writer(file);
    WRITE_FRAME_SCALE(writer, axis, frameIndex, static_cast<const Hn::LinearScale&>(scale));
}

void WriteIM7Attribute(const I_AttributeBase* attribute, const std::string& suffix, FILE* file, bool legacy)
{
    RTE_CHECK_ARGUMENT(attribute != nullptr && file != nullptr);
    FileWriter writer(file);
    writeAttribute(writer, attribute, suffix, legacy);
}

void WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    WriteIM7Attributes(buffer, writer, legacy);
}

void WriteIM7Attributes(const I_Buffer* buffer, FileWriter& writer, bool legacy)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    RTE_PRECONDITION(buffer->GetFrameCount() > 0);
    const I_Frame* first = buffer->GetFrame(0);
    WriteScaleItems(writer, first->GetScaleX(), first->GetScaleY(), first->GetScaleZ(), first->GetScaleI());

    const auto& bufferAttributes = buffer->GetAttributes();
    const auto find = [&bufferAttributes](const std::string& name) -> const I_AttributeBase* {
        const auto it = bufferAttributes.find(name);
        return it != bufferAttributes.end() ? it->second : nullptr;
    };
    if (legacy)
    {
        if (const auto* frameScale = dynamic_cast<const I_Attribute<QString>*>(find(Attr::deprecatedFrameScale)))
        {
            SCScale scale;
            scale.Read(frameScale->GetValue());
            writeAttributeItem(writer, TAG_FRAME_SCALE, scale.ToZeroSeparated());
        }
    }

    for (const auto& [key, attribute] : bufferAttributes)
        writeAttribute(writer, attribute, std::string(), legacy);

    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        const I_Frame* frame = buffer->GetFrame(f);
        const std::string suffix = std::to_string(f);
        for (const auto& [key, attribute] : frame->GetAttributes())
            writeAttribute(writer, attribute, suffix, legacy);
        WriteFrameScales(writer, static_cast<int>(f), frame->GetScaleX(), frame->GetScaleY(), frame->GetScaleZ(),
                         frame->GetScaleI());
    }

    WriteAttributeBlockEnd(writer, textValue(find(Attr::comment)), textValue(find(Attr::time)),
                           textValue(find(Attr::date)), legacy);
}

bool isPureAsciiString(const QString& text)
{
    return QString::fromLatin1(Hn::toStdString(text)) == text;
}

QString TextFromFileBytes(std::string_view bytes)
{
    return utf8OrLatin1(bytes);
}

bool isUnicodeString(const QString& text)
{
    return !isPureAsciiString(text);
}

void WRITE_UNICODE_STRING(FILE* file, const QString& text)
{
    RTE_CHECK_ARGUMENT(file != nullptr);
    std::string bytes;
    appendUnicodeText(bytes, text);
    FileWriter(file).write(bytes, "Could not write a text to the file.");
}

QString READ_UNICODE_STRING(FILE* file)
{
    RTE_CHECK_ARGUMENT(file != nullptr);
    FileReader reader(file, "text");
    return readUnicodeText(reader);
}
} // namespace BufferApi::IM7Attributes
