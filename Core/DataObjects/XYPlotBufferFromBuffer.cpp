// Reading XY-plot buffers, and image buffers converted from them, into data lines over a
// reference axis. Every size is checked against frame 0 before a row is read.

#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/PlotRows.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
namespace
{
// These keys are looked up in the attributes of a frame, or of an image. The first names the
// reference axis, the other two give a line its label and tags; all three are used in the strain
// layout only.
const std::string referenceDataContentKey = "ReferenceDataContent";
const std::string dataLineContentKey = "DataLineContent";
const std::string dataLineTagsKey = "DataLineTags";
const QString intensityLabel = QStringLiteral("Intensity");
const QString referenceLabel = QStringLiteral("X");
const QString indexLabel = QStringLiteral("Index");
// Image buffers are searched for exactly this field name, while buffer frames go by the wider
// pattern of IsUncertaintyComponentName.
const QString uncertaintyFieldName = QStringLiteral("Uncertainty");

//! What a frame row offers as errors: whether an uncertainty source was found, its scale
//! and whether that scale belongs to the values.
struct Uncertainty
{
    // Three states are possible: neither flag set means no errors exist, both set means they are
    // used, and a source that is not accepted means they are dropped and the line is marked so.
    bool hasSource = false;
    bool accepted = false;
    Hn::LinearScale errorScale;
};

//! Errors belong to the values when they have the values' factor and unit and no offset.
bool CheckUncertaintyScale(const Hn::LinearScale& valueScale, const Hn::LinearScale& errorScale)
{
    // The line takes over only the description of the error scale, so the rest has to agree with
    // the value scale. Errors are magnitudes, hence the absolute factor: values with factor -0.5
    // and unit "m/s" need errors with factor 0.5, offset 0 and unit "m/s". The factors are
    // compared exactly, without tolerance.
    return errorScale.getFactor() == std::fabs(valueScale.getFactor()) && errorScale.getOffset() == 0.0 &&
           errorScale.getUnit() == valueScale.getUnit();
}

void CheckFrameSize(unsigned int index, unsigned int width, unsigned int height, unsigned int referenceWidth)
{
    // All lines share one reference of frame 0's width, and rows 0 and 1 are read. With frame 0 at
    // 100 x 2, a later frame of 90 x 2 throws.
    if (width != referenceWidth || height != 2)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Frame %1 of the XY plot is %2 x %3 pixels; frame 0 is %4 x 2 pixels.")
                      .arg(index)
                      .arg(width)
                      .arg(height)
                      .arg(referenceWidth));
}

//! The line of a frame row: value scale, values, flags and the errors when they were
//! accepted, each row copied once from the frame into the line.
template <typename Frame>
DataLine MakeLine(const Hn::LinearScale& valueScale, const Frame& frame, unsigned int row, bool withUncertainty)
{
    // FindUncertainty has to run before ReadErrors, because it remembers in the frame object where
    // the errors are. When errors are not wanted the search is skipped, and the line is not marked
    // as having discarded any.
    const Uncertainty uncertainty = withUncertainty ? frame.FindUncertainty() : Uncertainty{};
    DataLine line(QString(), QString(), {}, 0, uncertainty.accepted);
    line.SetScale(valueScale);
    // Lets users of the plot tell a line that never had errors from one whose errors had an
    // unsuitable scale.
    line.uncertaintyDiscarded = uncertainty.hasSource && !uncertainty.accepted;
    // The callback writes Width() entries straight into the line's own storage. The values stay
    // raw, and the error row is touched only when errors were accepted.
    line.AppendUnscaledPoints(frame.Width(), [&](const DataLine::AppendedPoints& points) {
        frame.ReadValues(row, points.values);
        frame.ReadFlags(row, points.valid);
        if (uncertainty.accepted)
            frame.ReadErrors(row, points.errors);
    });
    if (uncertainty.accepted)
        line.SetErrorDescription(uncertainty.errorScale.getDescription());
    return line;
}

//! The label of a frame attribute, else the scale's description, else the default.
QString ContentLabel(const Attributes& attributes, const std::string& key, const Hn::LinearScale& scale,
                     const QString& defaultLabel)
{
    // An attribute that is present wins even when its text is empty, and then the default is used,
    // not the scale's description. Without the attribute, a scale described as "Strain" gives
    // "Strain".
    QString label = attributes.contains(key) ? attributes.attributeValue(key).toString() : scale.getDescription();
    return label.isEmpty() ? defaultLabel : label;
}

QList<QString> LineTags(const Attributes& attributes)
{
    // Tags are separated by line breaks and empty ones are kept: "a", an empty line and "b" give
    // three tags. A present but empty text gives one empty tag, an absent attribute none.
    if (!attributes.contains(dataLineTagsKey))
        return {};
    return attributes.attributeValue(dataLineTagsKey).toString().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

ReferenceData IndexReference(unsigned int width)
{
    // The Zentu layout stores no reference, since row 1 holds the second line. Width 4 gives the
    // values 0, 1, 2, 3, and with factor 1 and offset 0 the scaled values are the same.
    ReferenceData reference(Hn::LinearScale(1.0, 0.0, QString(), indexLabel), 0);
    std::vector<double> values(width);
    for (unsigned int x = 0; x < width; ++x)
        values[x] = x;
    reference.SetUnscaledValues(values);
    return reference;
}

ReferenceData StrainReference(Hn::LinearScale scale, const Attributes& attributes, std::vector<double>&& values)
{
    // The scale came in by value, so the label changes this copy and not the frame's scale.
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
    // In the Zentu layout row 0 is the first line on the intensity scale and row 1 the second line
    // on the X scale. In the strain layout row 0 is the only line; row 1 is the reference, which
    // is taken from frame 0 alone.
    if (zentu)
    {
        DataLine first = MakeLine(frame.IntensityScale(), frame, 0, true);
        if (first.GetContent().isEmpty())
            first.SetContent(intensityLabel);
        // Read without errors, so the frame's uncertainty goes to the first line only. The
        // intensity scale passed here is replaced by the X scale in the next step.
        DataLine second = MakeLine(frame.IntensityScale(), frame, 1, false);
        second.SetScale(SecondLineScale(frame.ScaleX()));
        plot.AppendDataLine(std::move(first));
        plot.AppendDataLine(std::move(second));
        return;
    }
    const Attributes& attributes = frame.FrameAttributes();
    DataLine line = MakeLine(frame.IntensityScale(), frame, 0, true);
    line.SetContent(ContentLabel(attributes, dataLineContentKey, frame.IntensityScale(), intensityLabel));
    for (const QString& tag : LineTags(attributes))
        line.AddTag(tag);
    plot.AppendDataLine(std::move(line));
}

//! One image frame of a buffer, seen through the operations the layouts need. Rows are
//! read from the planes' memory.
class BufferFrame
{
public:
    // The attribute view is built from a non-const frame, hence the cast; the view is held const
    // and only read. Pixels come from plane 0.
    BufferFrame(const BufferApi::I_FrameImage& frame, unsigned int index)
        : m_frame(frame), m_index(index), m_attributes(const_cast<BufferApi::I_FrameImage&>(frame)),
          m_pixels(GetImageData(frame, 0))
    {
    }

    Hn::LinearScale IntensityScale() const { return m_frame.GetScaleI(); }
    Hn::LinearScale ScaleX() const { return m_frame.GetScaleX(); }
    const Attributes& FrameAttributes() const { return m_attributes; }
    unsigned int Width() const { return m_frame.GetSizeX(); }

    void ReadValues(unsigned int row, double* out) const
    {
        // The pixel type is known only at run time, so the generic lambda receives a typed pointer
        // and the copy converts each value to double.
        PlotRows::withPixelRow(*m_pixels, row, [&](const auto* values) { std::copy_n(values, Width(), out); });
    }

    void ReadFlags(unsigned int row, bool* out) const
    {
        // A frame without a mask has only valid points. Otherwise each non-zero byte counts as
        // valid: 0, 1, 255 become false, true, true.
        const unsigned char* mask = PlotRows::maskRow(m_frame, m_index, row, Width());
        if (mask == nullptr)
            std::fill_n(out, Width(), true);
        else
            std::transform(mask, mask + Width(), out, [](unsigned char flag) { return flag != 0; });
    }

    Uncertainty FindUncertainty() const
    {
        Uncertainty uncertainty;
        const std::vector<std::string> names = GetUncertaintyComponentNames(m_frame);
        if (names.empty())
            return uncertainty;
        // Only the first matching component is used, even if there are more. The pointer and name
        // are stored for ReadErrors, which must not be called when no source was found.
        m_uncertainty = m_frame.GetComponent(names.front());
        m_uncertaintyName = names.front();
        uncertainty.hasSource = true;
        uncertainty.errorScale = m_uncertainty->GetScale();
        uncertainty.accepted = CheckUncertaintyScale(m_frame.GetScaleI(), uncertainty.errorScale);
        return uncertainty;
    }

    //! The errors of the component FindUncertainty found, negative ones as 0.
    void ReadErrors(unsigned int row, double* out) const
    {
        const QString what = QStringLiteral("The component '%1' of frame %2")
                                 .arg(QString::fromLatin1(m_uncertaintyName.c_str()))
                                 .arg(m_index);
        PlotRows::withComponentRow(*m_uncertainty, row, Width(), what, [&](const auto* errors) {
            // Errors arrive in the component's own element type and are converted to double first,
            // so one clamping function serves all types.
            std::transform(errors, errors + Width(), out,
                           [](auto error) { return PlotRows::clampedError(static_cast<double>(error)); });
        });
    }

private:
    // Held by reference, so the buffer's frame must outlive this object.
    const BufferApi::I_FrameImage& m_frame;
    unsigned int m_index;
    const BufferAttributes m_attributes;
    std::unique_ptr<const ImageDataVariant> m_pixels;
    // Mutable because the const FindUncertainty sets it; null until a source is found.
    mutable const BufferApi::I_Component* m_uncertainty = nullptr;
    mutable std::string m_uncertaintyName;
};

//! The image in plane 0 of one volume of an image buffer.
class ImageFrame
{
public:
    // Keeps a reference to the image, so the image buffer must outlive this object.
    ImageFrame(const ImageVariant& image, unsigned int index) : m_image(image), m_index(index) {}

    Hn::LinearScale IntensityScale() const { return m_image.GetScaleI(); }
    Hn::LinearScale ScaleX() const { return m_image.GetScaleX(); }
    const Attributes& FrameAttributes() const { return m_image.GetAttributes(); }
    unsigned int Width() const { return m_image.GetWidth(); }

    void ReadValues(unsigned int row, double* out) const
    {
        PlotRows::withPixelRow(m_image.GetImageData(), row,
                               [&](const auto* values) { std::copy_n(values, Width(), out); });
    }

    void ReadFlags(unsigned int row, bool* out) const
    {
        const Mask& mask = m_image.GetMask();
        for (unsigned int x = 0; x < Width(); ++x)
            out[x] = mask.IsValid(x, row);
    }

    Uncertainty FindUncertainty() const
    {
        Uncertainty uncertainty;
        const ScalarFields& fields = m_image.GetScalarFields();
        if (!fields.Contains(uncertaintyFieldName))
            return uncertainty;
        // Shared ownership keeps the field alive until ReadErrors has used it.
        m_field = fields.Get(uncertaintyFieldName);
        uncertainty.hasSource = true;
        uncertainty.errorScale = m_field->GetScaleI();
        uncertainty.accepted = CheckUncertaintyScale(m_image.GetScaleI(), uncertainty.errorScale);
        return uncertainty;
    }

    //! The errors of the field FindUncertainty found, negative ones as 0.
    void ReadErrors(unsigned int row, double* out) const
    {
        const unsigned int width = Width();
        // The whole row of the field is copied into room for Width() values, so a wider field
        // would write past the end and a narrower one would leave errors unset. For the height it
        // is enough that the row exists: height 1 will do for row 0.
        if (m_field->GetWidth() != width || m_field->GetHeight() <= row)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The scalar field 'Uncertainty' of frame %1 is %2 x %3 values; the frame is "
                                     "%4 values wide.")
                          .arg(m_index)
                          .arg(m_field->GetWidth())
                          .arg(m_field->GetHeight())
                          .arg(width));
        // A field of another value type is converted to a double copy first, so the row can be
        // read the same way for each type.
        const std::vector<double> errors =
            getImageDataLine(CastOrCreateScalarFieldCopyOfType<double>(m_field)->GetData(), row);
        std::transform(errors.begin(), errors.end(), out, PlotRows::clampedError);
    }

private:
    const ImageVariant& m_image;
    unsigned int m_index;
    mutable std::shared_ptr<const ScalarFieldVariant> m_field;
};

//! Row 1 of frame 0, the reference of the strain layout.
std::vector<double> ReferenceRow(const BufferFrame& frame)
{
    // Runs before CheckFrameSize is called; the rule in IsXYPlotBuffer has already made sure that
    // frame 0 has two rows.
    std::vector<double> values(frame.Width());
    frame.ReadValues(1, values.data());
    return values;
}

const BufferApi::I_FrameImage* ImageFrameAt(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    // Gives null for a frame that is not an image frame, which the frame loop uses to skip it.
    return dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(index));
}
} // namespace

std::optional<DataLinesWithReference> DataLinesWithReferenceFromBuffer(const BufferApi::I_Buffer& buffer)
{
    // Passing this test also proves that frame 0 exists and is an image frame, so the cast result
    // for index 0 can be dereferenced below without a null test.
    if (!IsXYPlotBuffer(buffer))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    const BufferAttributes bufferAttributes(const_cast<BufferApi::I_Buffer&>(buffer));
    // The presence of the attribute alone selects the layout; its value is not read.
    const bool zentu = !bufferAttributes.contains(Attr::strainPlot);

    const BufferApi::I_FrameImage& frame0 = *ImageFrameAt(buffer, 0);
    const unsigned int width = frame0.GetSizeX();
    const BufferFrame first(frame0, 0);
    ReferenceData reference = zentu ? IndexReference(width)
                                    : StrainReference(frame0.GetScaleX(), first.FrameAttributes(), ReferenceRow(first));
    // The reference is moved into the plot here, so the width for the later checks comes from the
    // separate variable.
    DataLinesWithReference plot(zentu ? ZENTU_XYPLOT_TAG : STRAIN_XYPLOT_TAG, std::move(reference));

    const unsigned int count = buffer.GetFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const BufferApi::I_FrameImage* frame = ImageFrameAt(buffer, i);
        // Skipped frames add no lines, yet the index keeps counting them, so error messages name
        // the position in the buffer. An image, another frame and an image give 4 lines in the
        // Zentu layout.
        if (frame == nullptr)
            continue;
        CheckFrameSize(i, frame->GetSizeX(), frame->GetSizeY(), width);
        // The temporary wrapper lives until the call returns, long enough for the attribute
        // reference used inside it.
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
    // Row 1 can be read because the test above requires a height of 2. The values stay raw, and
    // the X scale goes along to map them.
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
        // Only plane 0 of each volume is used; deeper planes do not contribute lines.
        AppendFrameLines(plot, zentu, ImageFrame(volume.getPlane(0), i));
    }
    return plot;
}
} // namespace DataObjects
