/*
 * Adapts the image, mask, scalar field, scale and attribute writers to one recording-writer
 * interface. Most methods forward to the wrapped m_writer or answer a fixed question about the
 * format. The attribute writer does more: it opens its stream on the first Write, sorts each
 * attribute into text or a typed array, and ends each completed Write with NextImage. Its
 * destination must therefore be set before the first Write, and close should follow the last one.
 */
#include "Core/Sets/RecordingWriters.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"

#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <array>
#include <string>

namespace SetApi::Private
{
GeneralImageWriter::GeneralImageWriter(unsigned int width, unsigned int height, ImageWriter::E_BitsPerPixel kind,
                                       const QString& compressorName)
    : m_writer(width, height, 1, kind, compressorName)
{
}

GeneralImageWriter::~GeneralImageWriter() = default;

// Only remembers the prefix; the wrapped writer is not told by this call.
void GeneralImageWriter::SetDestination(const QString& pathPrefix)
{
    m_destination = pathPrefix;
}

QString GeneralImageWriter::GetCorrespondingReaderType() const
{
    return m_writer.GetCorrespondingReaderType();
}

QString GeneralImageWriter::GetCorrespondingReaderName() const
{
    return m_writer.GetCorrespondingReaderName();
}

QString GeneralImageWriter::GetFormatDescription() const
{
    return m_writer.GetFormatDescription();
}

// Passed on instead of fixed, unlike in the other adapters here, because the answer belongs to the
// wrapped image writer, which was given the compressor name.
bool GeneralImageWriter::usesDecoders() const
{
    return m_writer.usesDecoders();
}

bool GeneralImageWriter::writesTraces() const
{
    return false;
}

// Each call appends one frame, so the order of the calls is the order of the images.
void GeneralImageWriter::write(const RTE::MemoryBlock& frame)
{
    m_writer.AppendFrame(frame);
}

MaskWriter::MaskWriter(unsigned int width, unsigned int height) : m_writer(width, height, 1) {}

MaskWriter::~MaskWriter() = default;

void MaskWriter::SetDestination(const QString& pathPrefix)
{
    m_destination = pathPrefix;
}

QString MaskWriter::GetCorrespondingReaderType() const
{
    return m_writer.GetCorrespondingReaderType();
}

QString MaskWriter::GetCorrespondingReaderName() const
{
    return m_writer.GetCorrespondingReaderName();
}

QString MaskWriter::GetFormatDescription() const
{
    return m_writer.GetFormatDescription();
}

bool MaskWriter::usesDecoders() const
{
    return false;
}

bool MaskWriter::writesTraces() const
{
    return false;
}

ScalarFieldWriter::ScalarFieldWriter(unsigned int width, unsigned int height, ImageWriter::E_BitsPerPixel kind,
                                     const QString& name, const Hn::LinearScale& intensityScale,
                                     const QString& compressorName)
    : m_writer(width, height, 1, kind, name, intensityScale, compressorName)
{
}

ScalarFieldWriter::~ScalarFieldWriter() = default;

void ScalarFieldWriter::SetDestination(const QString& pathPrefix)
{
    m_destination = pathPrefix;
}

QString ScalarFieldWriter::GetCorrespondingReaderType() const
{
    return m_writer.GetCorrespondingReaderType();
}

QString ScalarFieldWriter::GetCorrespondingReaderName() const
{
    return m_writer.GetCorrespondingReaderName();
}

QString ScalarFieldWriter::GetFormatDescription() const
{
    return m_writer.GetFormatDescription();
}

bool ScalarFieldWriter::usesDecoders() const
{
    return false;
}

bool ScalarFieldWriter::writesTraces() const
{
    return false;
}

ScaleRecordingWriter::ScaleRecordingWriter() = default;

ScaleRecordingWriter::~ScaleRecordingWriter() = default;

// Forwarded at once, as this adapter keeps no copy of the prefix.
void ScaleRecordingWriter::SetDestination(const QString& pathPrefix)
{
    m_writer.SetDestination(pathPrefix);
}

QString ScaleRecordingWriter::GetCorrespondingReaderType() const
{
    return C_ScaleWriter::GetCorrespondingReaderType();
}

QString ScaleRecordingWriter::GetCorrespondingReaderName() const
{
    return C_ScaleWriter::GetCorrespondingReaderName();
}

QString ScaleRecordingWriter::GetFormatDescription() const
{
    return C_ScaleWriter::GetFormatDescription();
}

bool ScaleRecordingWriter::usesDecoders() const
{
    return false;
}

bool ScaleRecordingWriter::writesTraces() const
{
    return false;
}

AttributeRecordingWriter::AttributeRecordingWriter() = default;

// Closing can throw, and an exception leaving a destructor would end the program, so it is
// swallowed. A caller that needs to learn of a failure has to call close() itself first.
AttributeRecordingWriter::~AttributeRecordingWriter()
{
    try
    {
        m_writer.Close();
    }
    catch (...)
    {
        // The stream keeps the records it has; a repair restores its table.
    }
}

// Read once, when the first Write opens the stream. A later change does not move a stream that is
// already open.
void AttributeRecordingWriter::SetDestination(const QString& pathPrefix)
{
    m_destination = pathPrefix;
}

QString AttributeRecordingWriter::GetCorrespondingReaderType() const
{
    return AttributeWriter::GetCorrespondingReaderType();
}

QString AttributeRecordingWriter::GetCorrespondingReaderName() const
{
    return AttributeWriter::GetCorrespondingReaderName();
}

QString AttributeRecordingWriter::GetFormatDescription() const
{
    return AttributeWriter::GetFormatDescription();
}

bool AttributeRecordingWriter::usesDecoders() const
{
    return false;
}

bool AttributeRecordingWriter::writesTraces() const
{
    return false;
}

// Opening is delayed until the first Write because only then is it known whether system attributes
// are wanted. That first call decides for the whole stream; the flag of later calls is ignored.
void AttributeRecordingWriter::openWhenNeeded(bool systemAttributes)
{
    if (!m_notYetOpened)
        return;
    // Has to come before Open, which starts the stream with the setting made here.
    if (systemAttributes)
        m_writer.EnableSystemAttributes();
    m_writer.Open(m_destination);
    // Cleared only after Open has returned, so when Open throws, the next Write tries again.
    m_notYetOpened = false;
}

// Collects the buffer's attributes and hands them to the list overload with system attributes on;
// the frame overload does the same with them off. Mixing both on one object leaves the choice to
// whichever is called first.
void AttributeRecordingWriter::Write(const BufferApi::I_Buffer* buffer)
{
    std::vector<std::string> names;
    std::vector<BufferApi::I_AttributeBase*> list;
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    BufferApi::Attributes::GetList(buffer->GetAttributes(), std::string(), names, list);
    Write(list, true);
}

void AttributeRecordingWriter::Write(const BufferApi::I_Frame* frame)
{
    std::vector<std::string> names;
    std::vector<BufferApi::I_AttributeBase*> list;
    RTE_CHECK_ARGUMENT(frame != nullptr);
    BufferApi::Attributes::GetList(frame->GetAttributes(), std::string(), names, list);
    Write(list, false);
}

namespace
{
// Compares whole names, case included. Only the overload for buffer and frame attributes asks
// this; the one for DataObjects::Attributes writes these names too.
bool isLeftOut(const std::string& name)
{
    // Pointers to the existing strings, so that no string is copied for each attribute checked.
    const std::array<const std::string*, 5> leftOut = {
        &static_cast<const std::string&>(Attr::sourceFileExp), &static_cast<const std::string&>(Attr::sourceFileFix),
        &static_cast<const std::string&>(Attr::comment), &static_cast<const std::string&>(Attr::sourceSet),
        &static_cast<const std::string&>(Attr::sourceSetIndex)};
    for (const std::string* n : leftOut)
        if (*n == name)
            return true;
    return false;
}

template <typename T>
void addPlane(AttributeWriter& writer, const QString& name, BufferApi::I_PlaneBase& plane)
{
    // The cast comes before the multiplication so that the product is formed in at least unsigned
    // long. A plane of 640 by 480 gives 307200 elements.
    const unsigned long count = static_cast<unsigned long>(plane.GetSizeX()) * plane.GetSizeY();
    // T must be the plane's real element type, since the pointer is cast without a check; the
    // switch in the caller picks it from the data type.
    writer.AddArray(name, count, static_cast<const T*>(plane.GetDataPointer()));
}
} // namespace

// Stores one record per call. Attributes that are null, left out by name or of an unsupported kind
// are skipped without an error, so one of them does not cost the image its other attributes.
void AttributeRecordingWriter::Write(const std::vector<BufferApi::I_AttributeBase*>& attributes, bool systemAttributes)
{
    openWhenNeeded(systemAttributes);
    for (BufferApi::I_AttributeBase* attribute : attributes)
    {
        if (!attribute)
            continue;
        const std::string latin1 = attribute->GetAttributeName();
        if (isLeftOut(latin1))
            continue;
        // Latin-1 maps each byte to exactly one character, so the conversion cannot fail and the
        // length is kept.
        const QString name = QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
        QString text;
        // Text is tried first: whatever can be given as a string is stored as one, and only the
        // rest is examined as a plane.
        if (BufferApi::Attributes::GetString(attribute, text))
        {
            m_writer.Add(name, text);
            continue;
        }
        if (attribute->GetAttributeType() != BufferApi::AT_PLANE)
            continue;
        // The type tag alone does not guarantee the interface, so a failed cast gives a null plane
        // and the attribute is skipped below.
        const auto* planeAttribute = dynamic_cast<const BufferApi::I_AttributePlane*>(attribute);
        BufferApi::I_PlaneBase* plane = planeAttribute ? planeAttribute->GetPlane() : nullptr;
        if (!plane || !plane->GetDataPointer())
            continue;
        switch (plane->GetDataType())
        {
        case BufferApi::DT_DOUBLE:
            addPlane<double>(m_writer, name, *plane);
            break;
        case BufferApi::DT_FLOAT:
            addPlane<float>(m_writer, name, *plane);
            break;
        case BufferApi::DT_INT32:
            addPlane<int>(m_writer, name, *plane);
            break;
        case BufferApi::DT_WORD:
            addPlane<unsigned short>(m_writer, name, *plane);
            break;
        // Planes of other element types are skipped; supporting one needs its own case with the
        // matching T.
        default:
            break;
        }
    }
    // Runs even when the list was empty or everything in it was skipped, so records stay in step
    // with images. An exception from an Add call above leaves the record unfinished.
    m_writer.NextImage();
}

// The counterpart for attributes held as values: lists become arrays of their own element type,
// scalars become text. It shares the stream and the opening rule with the other overloads.
void AttributeRecordingWriter::Write(const DataObjects::Attributes& attributes, bool systemAttributes)
{
    openWhenNeeded(systemAttributes);
    for (const DataObjects::Attribute& attribute : attributes.toStdVector())
    {
        const QString name = QString::fromLatin1(attribute.name.data(), static_cast<qsizetype>(attribute.name.size()));
        const DataObjects::AttributeValue& value = attribute.value;
        switch (value.GetType())
        {
        // A null value leaves nothing in the record, not even its name.
        case DataObjects::AttributeValue::Null:
            break;
        case DataObjects::AttributeValue::UInt16List:
        {
            // A local copy that keeps the data pointer valid during AddArray. An empty list is
            // passed on too, with a count of zero and a pointer that may be null.
            const auto list = value.value<std::vector<unsigned short>>();
            m_writer.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
            break;
        }
        case DataObjects::AttributeValue::Int32List:
        {
            const auto list = value.value<std::vector<int>>();
            m_writer.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
            break;
        }
        case DataObjects::AttributeValue::FloatList:
        {
            const auto list = value.value<std::vector<float>>();
            m_writer.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
            break;
        }
        case DataObjects::AttributeValue::DoubleList:
        {
            const auto list = value.value<std::vector<double>>();
            m_writer.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
            break;
        }
        default:
            // Numbers and strings alike are stored through their QString form; a value that is
            // neither a scalar nor one of the lists above is skipped.
            if (value.IsScalar())
                m_writer.Add(name, value.value<QString>());
            break;
        }
    }
    m_writer.NextImage();
}

void AttributeRecordingWriter::flush()
{
    m_writer.flush();
}

// Lets a failure reach the caller, unlike the destructor, which calls Close once more afterwards.
// Call it after the last Write: m_notYetOpened stays false, so a later Write does not open the
// stream again.
void AttributeRecordingWriter::close()
{
    m_writer.Close();
}
} // namespace SetApi::Private
