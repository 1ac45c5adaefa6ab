// Attributes, frame scales and AD traces of the stream-set reader.

#include "Core/Sets/StreamSetReader.h"

#include "Core/Sets/StreamSetConversion.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/TraceList.h"

#include "Utils/LinearScale.h"

#include <QPointF>

#include <algorithm>
#include <limits>

namespace SetApi::Private
{
namespace
{
// The leading decimal integer of a text (leading white space, an optional sign); 0 without digits.
std::int64_t leadingInteger(const QString& text)
{
    // Text after the digits is ignored, so "12 devices" reads as 12 and "abc" as 0. The cast to
    // unsigned char is needed because isspace has undefined behaviour for negative char values.
    const QByteArray bytes = text.toLatin1();
    std::size_t i = 0;
    while (i < std::size_t(bytes.size()) && std::isspace(static_cast<unsigned char>(bytes[qsizetype(i)])))
        ++i;
    bool negative = false;
    if (i < std::size_t(bytes.size()) && (bytes[qsizetype(i)] == '+' || bytes[qsizetype(i)] == '-'))
        negative = bytes[qsizetype(i++)] == '-';
    std::int64_t value = 0;
    for (; i < std::size_t(bytes.size()) && bytes[qsizetype(i)] >= '0' && bytes[qsizetype(i)] <= '9'; ++i)
    {
        // The limit is tested after each digit, so the 64-bit value can't overflow however long
        // the text is: at most 2147483647 before a step, it is at most 21474836479 after it.
        value = value * 10 + (bytes[qsizetype(i)] - '0');
        // A count beyond 32 bits is no count of entries of an image.
        if (value > std::numeric_limits<std::int32_t>::max())
            return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    }
    return negative ? -value : value;
}
} // namespace

// The number of entries already in the buffer becomes the offset for the entries still to come.
// The buffer is kept by pointer and used again in the destructor, so it must outlive this object.
BufferAttributeSinkWithDevDataRenumbering::BufferAttributeSinkWithDevDataRenumbering(BufferApi::I_Buffer& buffer)
    : m_buffer(&buffer), m_bufferSink(buffer)
{
    m_devDataCount = leadingInteger(BufferApi::C_BufferAttributes(&buffer).GetString(m_sourcesKey.toStdString()));
}

// Finishes the renumbering when the sink goes out of scope. Gaps are closed before the entries are
// counted, because the count stops at the first missing number and would leave out entries behind
// a gap.
BufferAttributeSinkWithDevDataRenumbering::~BufferAttributeSinkWithDevDataRenumbering()
{
    try
    {
        RemapAttributes();
        FixDevDataCounter();
    }
    catch (...)
    {
        // A destructor passes nothing on; the entries stay as they were written.
    }
}

// Shifts the trailing number of a prefixed name by the number of entries present, so that a
// further source doesn't overwrite them: with three entries, a name ending in 0 gets 3 and one
// ending in 1 gets 4. The new number is recorded for RemapAttributes. With a count of zero or
// another prefix the name passes unchanged and unrecorded.
QString BufferAttributeSinkWithDevDataRenumbering::RenameAttribute(const QString& name)
{
    if (m_devDataCount <= 0 || name.left(m_prefixLength) != m_prefix)
        return name;
    qsizetype start = name.size();
    while (start > 0 && name.at(start - 1).isDigit())
        --start;
    const QString base = name.left(start);
    bool ok = false;
    std::int64_t number = name.mid(start).toInt(&ok);
    // A name without trailing digits, or with digits beyond the int range, counts as number 0 and
    // receives the count itself as its suffix.
    if (!ok)
        number = 0;
    const std::int64_t renumbered = m_devDataCount + number;
    m_renumbered[renumbered].append(base);
    return base + QString::number(renumbered);
}

void BufferAttributeSinkWithDevDataRenumbering::Add(const QString& name, const QString& value)
{
    // The counter of a single source would replace that of the whole buffer. FixDevDataCounter
    // writes this entry from the names present.
    if (name == m_sourcesKey)
        return;
    m_bufferSink.Add(RenameAttribute(name), value);
}

void BufferAttributeSinkWithDevDataRenumbering::AddArray(const QString& name, unsigned long count,
                                                         const unsigned short* data)
{
    m_bufferSink.AddArray(RenameAttribute(name), count, data);
}

void BufferAttributeSinkWithDevDataRenumbering::AddArray(const QString& name, unsigned long count, const int* data)
{
    m_bufferSink.AddArray(RenameAttribute(name), count, data);
}

void BufferAttributeSinkWithDevDataRenumbering::AddArray(const QString& name, unsigned long count, const float* data)
{
    m_bufferSink.AddArray(RenameAttribute(name), count, data);
}

void BufferAttributeSinkWithDevDataRenumbering::AddArray(const QString& name, unsigned long count, const double* data)
{
    m_bufferSink.AddArray(RenameAttribute(name), count, data);
}

// Closes gaps that the incoming numbering left. With an offset of 2 and incoming numbers 0 and 3,
// RenameAttribute recorded 2 and 5; 2 stays and 5 is renamed to 3. The walk relies on ascending
// numbers, so that a target name has been vacated before it is taken.
void BufferAttributeSinkWithDevDataRenumbering::RemapAttributes()
{
    BufferApi::C_BufferAttributes attributes(m_buffer);
    std::int64_t next = m_devDataCount;
    for (const auto& [number, bases] : m_renumbered)
    {
        if (number != next)
            for (const QString& base : bases)
                attributes.Rename((base + QString::number(number)).toStdString(),
                                  (base + QString::number(next)).toStdString());
        ++next;
    }
    // Emptied so that a further call, such as the destructor's after ReadTraces, doesn't rename
    // the same entries again.
    m_renumbered.clear();
}

// Counts DevDataName0, DevDataName1 and so on up to the first one missing. With none present the
// stored entry is left as it is. The result is also the offset for later additions through this
// sink, which lets ReadTraces use one sink for several readers.
void BufferAttributeSinkWithDevDataRenumbering::FixDevDataCounter()
{
    BufferApi::C_BufferAttributes attributes(m_buffer);
    std::int64_t count = 0;
    while (count < std::numeric_limits<std::int32_t>::max() &&
           attributes.Get("DevDataName" + std::to_string(count)) != nullptr)
        ++count;
    if (count >= 1)
        attributes.SetString(m_sourcesKey.toStdString(), QString::number(count));
    m_devDataCount = count;
}

// The frames must exist before this call, as frame attributes are written into them. Image-wide
// readers get a new sink each, whose offset then starts from what earlier readers left in the
// buffer.
void StreamSetReader::ReadAttributes(BufferApi::I_Buffer* buffer, unsigned int image) const
{
    for (const auto& entry : m_attributeReaders)
    {
        if (entry.purpose.isAssociatedToEntireImage())
        {
            BufferAttributeSinkWithDevDataRenumbering sink(*buffer);
            entry.reader->ReadAttributes(image, sink);
            DataObjects::BufferAttributes attributes(*buffer);
            ConvertAcqTimeAttribute(attributes);
        }
        else if (entry.purpose.isAssociatedToFrames())
        {
            for (unsigned int f = entry.purpose.startFrame(); f <= entry.purpose.endFrame(); ++f)
            {
                BufferApi::I_Frame* frame = buffer->GetFrame(f);
                if (frame == nullptr)
                    RTE_THROW(RTE::VerificationFailed,
                              QStringLiteral("Content purpose of frames %1 to %2 exceeds the %3 frames of an image.")
                                  .arg(entry.purpose.startFrame())
                                  .arg(entry.purpose.endFrame())
                                  .arg(buffer->GetFrameCount()));
                {
                    BufferApi::Private::C_AttributeSink<BufferApi::C_FrameAttributes, BufferApi::I_Frame> sink(frame);
                    entry.reader->ReadAttributes(image, sink);
                }
                DataObjects::BufferAttributes attributes(*frame);
                if (const DataObjects::FrameTransformerChain* chain = m_transformerChains.find(f))
                    chain->update(attributes);
                ConvertAcqTimeAttribute(attributes);
            }
        }
        else
            RTE_THROW(RTE::Exception, QStringLiteral("Attribute reader has invalid content purpose."));
    }
}

// The scales of an entry are read once and given to each frame of its purpose. They start as
// factor 1 and offset 0 without unit, which is what a frame gets where the reader leaves a scale
// alone. If two entries cover a frame, the later one wins.
void StreamSetReader::ReadScales(BufferApi::I_Buffer* buffer, unsigned int image) const
{
    for (const auto& entry : m_scaleReaders)
    {
        if (!entry.purpose.isAssociatedToFrames())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleReader is not associated with frames."));
        Hn::LinearScale x(1, 0, QString(), QString());
        Hn::LinearScale y(1, 0, QString(), QString());
        Hn::LinearScale z(1, 0, QString(), QString());
        Hn::LinearScale intensity(1, 0, QString(), QString());
        entry.reader->ReadScales(image, x, y, z, intensity);
        for (unsigned int f = entry.purpose.startFrame(); f <= entry.purpose.endFrame(); ++f)
        {
            BufferApi::I_Frame* frame = buffer->GetFrame(f);
            if (frame == nullptr)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Content purpose of frames %1 to %2 exceeds the %3 frames of an image.")
                              .arg(entry.purpose.startFrame())
                              .arg(entry.purpose.endFrame())
                              .arg(buffer->GetFrameCount()));
            frame->SetScaleX(x);
            frame->SetScaleY(y);
            frame->SetScaleZ(z);
            frame->SetScaleI(intensity);
        }
    }
}

// One sink serves the readers in turn. Gaps are closed and the count is renewed after each reader,
// since the numbers of the next one are shifted by that count.
void StreamSetReader::ReadTraces(BufferApi::I_Buffer* buffer, unsigned int image) const
{
    if (m_traceReaders.empty())
        return;
    BufferAttributeSinkWithDevDataRenumbering sink(*buffer);
    for (const auto& reader : m_traceReaders)
    {
        reader->AddSnippetsToImage(image, sink);
        sink.RemapAttributes();
        sink.FixDevDataCounter();
    }
}

// Runs the read steps of LoadBuffer except ReadFrames on a temporary buffer. Frames of a single
// element are enough, because these steps use frames just as holders of attributes and scales.
DataObjects::GlobalAndFrameAttributes StreamSetReader::GetAttributes(unsigned int image) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (image >= m_imageCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid image index"));
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < m_framesPerImage; ++f)
        if (buffer->CreateFrameImage(1, 1, 1, BufferApi::DT_WORD) == nullptr)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not create image frame."));
    ReadAttributes(buffer.get(), image);
    ReadTraces(buffer.get(), image);
    ReadScales(buffer.get(), image);
    return DataObjects::GetBufferAttributes(*buffer);
}

bool StreamSetReader::HasFullTraces() const
{
    return !m_traceReaders.empty();
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> StreamSetReader::loadTraces() const
{
    std::vector<std::shared_ptr<DataObjects::I_Trace>> traces;
    for (const auto& reader : m_traceReaders)
        for (unsigned int i = 0; i < reader->GetTraceCount(); ++i)
            traces.push_back(reader->GetTrace(i));
    return traces;
}

// Makes one float frame per trace, as wide as the longest trace and two rows high: row 0 takes the
// y values, row 1 the x values. With a length of 1000, point 5 puts y at index 5 and x at index
// 1005.
std::unique_ptr<BufferApi::I_Buffer> StreamSetReader::LoadFullTracesBuffer() const
{
    if (m_traceReaders.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No traces available."));
    const std::vector<std::shared_ptr<DataObjects::I_Trace>> traces = loadTraces();
    unsigned long length = 0;
    for (const auto& trace : traces)
        if (trace)
            length = std::max(length, trace->size());
    if (length == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Trace length is 0."));
    // Both rows together must stay within the 32-bit range: the limit of 1073741823 points makes
    // 2147483646 elements.
    if (length > std::uint64_t(std::numeric_limits<std::int32_t>::max()) / 2)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not create image frame."));
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (const auto& trace : traces)
    {
        BufferApi::I_FrameImage* frame =
            buffer->CreateFrameImage(static_cast<unsigned int>(length), 2, 1, BufferApi::DT_FLOAT);
        if (frame == nullptr)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not create image frame."));
        // The frame of a null trace has been created already and stays, so that frame numbers keep
        // matching trace numbers.
        if (!trace)
            continue;
        auto* values = static_cast<float*>(frame->GetRawPointer(0));
        const QList<QPointF> points = trace->data();
        for (qsizetype i = 0; i < points.size(); ++i)
        {
            values[i] = static_cast<float>(points[i].y());
            values[qsizetype(length) + i] = static_cast<float>(points[i].x());
        }
        const DataObjects::I_Trace::ScaleProperties xProperties = trace->xScaleProperties();
        const DataObjects::I_Trace::ScaleProperties yProperties = trace->yScaleProperties();
        frame->SetScaleX(Hn::LinearScale(1, 0, xProperties.unit, xProperties.description));
        frame->SetScaleI(Hn::LinearScale(1, 0, yProperties.unit, yProperties.description));
    }
    return buffer;
}
} // namespace SetApi::Private
