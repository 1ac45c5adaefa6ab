// Reading XY-plot buffers, and image buffers converted from them, into data lines over a
// reference axis. Every size is checked against frame 0 before a row is read.

#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
namespace
{
const std::string referenceDataContentKey = "ReferenceDataContent";
const std::string dataLineContentKey = "DataLineContent";
const std::string dataLineTagsKey = "DataLineTags";
const QString intensityLabel = QStringLiteral("Intensity");
const QString referenceLabel = QStringLiteral("X");
const QString indexLabel = QStringLiteral("Index");
const QString uncertaintyFieldName = QStringLiteral("Uncertainty");

//! One row of a frame: values, valid flags and, when a source was found, errors.
struct RowData
{
    std::vector<double> values;
    std::vector<unsigned char> flags;
    bool hasSource = false;
    bool accepted = false;
    std::vector<double> errors;
    Hn::LinearScale errorScale;
};

//! Errors belong to the values when they have the values' factor and unit and no offset.
bool CheckUncertaintyScale(const Hn::LinearScale& valueScale, const Hn::LinearScale& errorScale)
{
    return errorScale.getFactor() == std::fabs(valueScale.getFactor()) && errorScale.getOffset() == 0.0 &&
           errorScale.getUnit() == valueScale.getUnit();
}

void CheckFrameSize(unsigned int index, unsigned int width, unsigned int height, unsigned int referenceWidth)
{
    if (width != referenceWidth || height != 2)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Frame %1 of the XY plot is %2 x %3 pixels; frame 0 is %4 x 2 pixels.")
                      .arg(index)
                      .arg(width)
                      .arg(height)
                      .arg(referenceWidth));
}

void ClampErrors(std::vector<double>& errors)
{
    for (double& error : errors)
        if (error < 0.0)
            error = 0.0;
}

//! The line of a row: value scale, values, flags and the errors when they were accepted.
DataLine MakeLine(const Hn::LinearScale& valueScale, RowData&& row)
{
    DataLine line(QString(), QString(), {}, 0, row.accepted);
    line.SetScale(valueScale);
    line.uncertaintyDiscarded = row.hasSource && !row.accepted;
    if (row.accepted)
    {
        line.AppendUnscaled(row.values, row.flags, row.errors);
        line.SetErrorDescription(row.errorScale.getDescription());
    }
    else
        line.AppendUnscaled(row.values, row.flags);
    return line;
}

//! The label of a frame attribute, else the scale's description, else the default.
QString ContentLabel(const Attributes& attributes, const std::string& key, const Hn::LinearScale& scale,
                     const QString& defaultLabel)
{
    QString label = attributes.contains(key) ? attributes.attributeValue(key).toString() : scale.getDescription();
    return label.isEmpty() ? defaultLabel : label;
}

QList<QString> LineTags(const Attributes& attributes)
{
    if (!attributes.contains(dataLineTagsKey))
        return {};
    return attributes.attributeValue(dataLineTagsKey).toString().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

ReferenceData IndexReference(unsigned int width)
{
    ReferenceData reference(Hn::LinearScale(1.0, 0.0, QString(), indexLabel), 0);
    std::vector<double> values(width);
    for (unsigned int x = 0; x < width; ++x)
        values[x] = x;
    reference.SetUnscaledValues(values);
    return reference;
}

ReferenceData StrainReference(Hn::LinearScale scale, const Attributes& attributes, std::vector<double>&& values)
{
    scale.setDescription(ContentLabel(attributes, referenceDataContentKey, scale, referenceLabel));
    ReferenceData reference(scale, 0);
    reference.SetUnscaledValues(values);
    return reference;
}

Hn::LinearScale SecondLineScale(Hn::LinearScale scale)
{
    if (scale.getDescription().isEmpty())
        scale.setDescription(Hn::scalePresetXDescription);
    return scale;
}

//! Appends the lines of one frame: a pair in the Zentu layout, one line in the strain layout.
template <typename Frame>
void AppendFrameLines(DataLinesWithReference& plot, bool zentu, const Frame& frame)
{
    if (zentu)
    {
        DataLine first = MakeLine(frame.IntensityScale(), frame.Row(0, true));
        if (first.GetContent().isEmpty())
            first.SetContent(intensityLabel);
        DataLine second = MakeLine(frame.IntensityScale(), frame.Row(1, false));
        second.SetScale(SecondLineScale(frame.ScaleX()));
        plot.AppendDataLine(std::move(first));
        plot.AppendDataLine(std::move(second));
        return;
    }
    const Attributes& attributes = frame.FrameAttributes();
    DataLine line = MakeLine(frame.IntensityScale(), frame.Row(0, true));
    line.SetContent(ContentLabel(attributes, dataLineContentKey, frame.IntensityScale(), intensityLabel));
    for (const QString& tag : LineTags(attributes))
        line.AddTag(tag);
    plot.AppendDataLine(std::move(line));
}

//! One image frame of a buffer, seen through the operations the layouts need.
class BufferFrame
{
public:
    BufferFrame(const BufferApi::I_FrameImage& frame, unsigned int index)
        : m_frame(frame), m_index(index), m_attributes(const_cast<BufferApi::I_FrameImage&>(frame))
    {
    }

    Hn::LinearScale IntensityScale() const { return m_frame.GetScaleI(); }
    Hn::LinearScale ScaleX() const { return m_frame.GetScaleX(); }
    const Attributes& FrameAttributes() const { return m_attributes; }

    RowData Row(unsigned int row, bool withUncertainty) const
    {
        const unsigned int width = m_frame.GetSizeX();
        RowData data;
        data.values = getImageDataLine(*GetImageData(m_frame, 0), row);
        data.flags.assign(width, 1);
        if (m_frame.HasMask())
        {
            auto& plane = *m_frame.GetComponentPlane(m_frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), 0);
            if (plane.GetDataType() != BufferApi::DT_BYTE)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("The mask of frame %1 does not hold one byte per pixel.").arg(m_index));
            const std::vector<double> mask =
                Private::GetPlaneRow(plane, row, width, QStringLiteral("The mask of frame %1").arg(m_index));
            for (unsigned int x = 0; x < width; ++x)
                data.flags[x] = mask[x] != 0.0 ? 1 : 0;
        }
        if (!withUncertainty)
            return data;
        const std::vector<std::string> names = GetUncertaintyComponentNames(m_frame);
        if (names.empty())
            return data;
        const BufferApi::I_Component* component = m_frame.GetComponent(names.front());
        data.hasSource = true;
        data.errorScale = component->GetScale();
        data.accepted = CheckUncertaintyScale(m_frame.GetScaleI(), data.errorScale);
        if (data.accepted)
        {
            const QString what = QStringLiteral("The component '%1' of frame %2")
                                     .arg(QString::fromLatin1(names.front().c_str()))
                                     .arg(m_index);
            if (component->GetPlaneCount() == 0)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 holds no values.").arg(what));
            data.errors = Private::GetPlaneRow(*component->GetPlane(0), row, width, what);
            ClampErrors(data.errors);
        }
        return data;
    }

private:
    const BufferApi::I_FrameImage& m_frame;
    unsigned int m_index;
    const BufferAttributes m_attributes;
};

//! The image in plane 0 of one volume of an image buffer.
class ImageFrame
{
public:
    ImageFrame(const ImageVariant& image, unsigned int index) : m_image(image), m_index(index) {}

    Hn::LinearScale IntensityScale() const { return m_image.GetScaleI(); }
    Hn::LinearScale ScaleX() const { return m_image.GetScaleX(); }
    const Attributes& FrameAttributes() const { return m_image.GetAttributes(); }

    RowData Row(unsigned int row, bool withUncertainty) const
    {
        const unsigned int width = m_image.GetWidth();
        RowData data;
        data.values = getImageDataLine(m_image.GetImageData(), row);
        data.flags.resize(width);
        const Mask& mask = m_image.GetMask();
        for (unsigned int x = 0; x < width; ++x)
            data.flags[x] = mask.IsValid(x, row) ? 1 : 0;
        if (!withUncertainty)
            return data;
        const ScalarFields& fields = m_image.GetScalarFields();
        if (!fields.Contains(uncertaintyFieldName))
            return data;
        const std::shared_ptr<const ScalarFieldVariant> field = fields.Get(uncertaintyFieldName);
        data.hasSource = true;
        data.errorScale = field->GetScaleI();
        data.accepted = CheckUncertaintyScale(m_image.GetScaleI(), data.errorScale);
        if (data.accepted)
        {
            if (field->GetWidth() != width || field->GetHeight() <= row)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("The scalar field 'Uncertainty' of frame %1 is %2 x %3 values; the frame is "
                                         "%4 values wide.")
                              .arg(m_index)
                              .arg(field->GetWidth())
                              .arg(field->GetHeight())
                              .arg(width));
            data.errors = getImageDataLine(CastOrCreateScalarFieldCopyOfType<double>(field)->GetData(), row);
            ClampErrors(data.errors);
        }
        return data;
    }

private:
    const ImageVariant& m_image;
    unsigned int m_index;
};

const BufferApi::I_FrameImage* ImageFrameAt(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    return dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(index));
}
} // namespace

std::vector<double> Private::GetPlaneRow(BufferApi::I_PlaneBase& plane, unsigned int row, unsigned int width,
                                         const QString& what)
{
    if (plane.GetSizeX() != width || plane.GetSizeY() <= row)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 is %2 x %3 values; the frame is %4 values wide.")
                                               .arg(what)
                                               .arg(plane.GetSizeX())
                                               .arg(plane.GetSizeY())
                                               .arg(width));
    const void* memory = plane.GetDataPointer();
    if (memory == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 holds no values.").arg(what));
    return Private::visitElementType(
        plane.GetDataType(),
        [&]<typename T>() {
            const T* begin = static_cast<const T*>(memory) + std::size_t(row) * width;
            return std::vector<double>(begin, begin + width);
        },
        [&] { RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 has an unsupported element type.").arg(what)); });
}

std::optional<DataLinesWithReference> DataLinesWithReferenceFromBuffer(const BufferApi::I_Buffer& buffer)
{
    if (!IsXYPlotBuffer(buffer))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    const BufferAttributes bufferAttributes(const_cast<BufferApi::I_Buffer&>(buffer));
    const bool zentu = !bufferAttributes.contains(Attr::strainPlot);

    const BufferApi::I_FrameImage& frame0 = *ImageFrameAt(buffer, 0);
    const unsigned int width = frame0.GetSizeX();
    const BufferFrame first(frame0, 0);
    ReferenceData reference =
        zentu ? IndexReference(width)
              : StrainReference(frame0.GetScaleX(), first.FrameAttributes(), first.Row(1, false).values);
    DataLinesWithReference plot(zentu ? ZENTU_XYPLOT_TAG : STRAIN_XYPLOT_TAG, std::move(reference));

    const unsigned int count = buffer.GetFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const BufferApi::I_FrameImage* frame = ImageFrameAt(buffer, i);
        if (frame == nullptr)
            continue;
        CheckFrameSize(i, frame->GetSizeX(), frame->GetSizeY(), width);
        AppendFrameLines(plot, zentu, BufferFrame(*frame, i));
    }
    return plot;
}

std::optional<DataLinesWithReference> DataLinesWithReferenceFromImageBuffer(const ImageBufferVariant& buffer)
{
    if (!isDataLinesWithReferenceBuffer(buffer))
        return std::nullopt;
    const bool zentu = !buffer.GetGlobalAttributes().contains(Attr::strainPlot);

    const ImageVariant& image0 = buffer.getFrame(0).getPlane(0);
    const unsigned int width = image0.GetWidth();
    ReferenceData reference =
        zentu ? IndexReference(width)
              : StrainReference(image0.GetScaleX(), image0.GetAttributes(), getImageDataLine(image0.GetImageData(), 1));
    DataLinesWithReference plot(zentu ? ZENTU_XYPLOT_TAG : STRAIN_XYPLOT_TAG, std::move(reference));
    plot.setAttributes(buffer.getAllAttributes());

    const unsigned int count = buffer.getFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const ImageVolumeVariant& volume = buffer.getFrame(i);
        CheckFrameSize(i, volume.GetWidth(), volume.GetHeight(), width);
        AppendFrameLines(plot, zentu, ImageFrame(volume.getPlane(0), i));
    }
    return plot;
}
} // namespace DataObjects
