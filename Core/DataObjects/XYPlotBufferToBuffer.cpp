// Writing data lines over a reference axis as an XY-plot buffer. The plot is checked whole
// before the buffer exists, and its rows are copied straight into the frames' planes,
// which start uninitialised: every value of them is written here.

#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace DataObjects
{
namespace
{
const std::string uncertaintyName = "Uncertainty";

//! Checks the plot, then tells whether it goes into the Zentu layout.
bool CheckDataLinesWithReference(const DataLinesWithReference& plot)
{
    if (plot.GetDataLineCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QString{});
    const bool strain = plot.HasTag(STRAIN_XYPLOT_TAG);
    const bool zentu = !strain && plot.HasTag(ZENTU_XYPLOT_TAG);
    if (!strain && !zentu)
        RTE_THROW(RTE::VerificationFailed, QString{});
    const unsigned long length = plot.GetReferenceData().GetLength();
    if (length > UINT_MAX)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("The reference of %1 values is too long for an XY-plot buffer.").arg(length));
    for (unsigned long i = 0; i < plot.GetDataLineCount(); ++i)
    {
        const unsigned long lineLength = plot.GetDataLine(i).GetLength();
        if (lineLength != length)
            RTE_THROW(
                RTE::VerificationFailed,
                QStringLiteral("Data line %1 has %2 values; the reference has %3.").arg(i).arg(lineLength).arg(length));
    }
    if (zentu && plot.GetDataLineCount() % 2 != 0)
        RTE_THROW(RTE::OutOfRangeError,
                  QStringLiteral("The Zentu layout stores lines in pairs; the plot has an odd number of lines (%1).")
                      .arg(plot.GetDataLineCount()));
    return zentu;
}

//! The frame's new mask plane, both rows of which the caller writes.
unsigned char* MaskMemory(BufferApi::I_FrameImage& frame)
{
    Private::AttachUninitializedMask(frame);
    BufferApi::I_PlaneBase* plane =
        frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), 0);
    // Pixels added later count as valid, as in every created mask.
    plane->SetDefaultValueBase(1.0);
    return static_cast<unsigned char*>(plane->GetDataPointer());
}

void CopyRow(const QList<double>& values, double* row)
{
    if (!values.isEmpty())
        std::memcpy(row, values.constData(), std::size_t(values.size()) * sizeof(double));
}

// A bool is stored as the byte 0 or 1, the mask's values for invalid and valid.
static_assert(sizeof(bool) == sizeof(unsigned char));

void CopyFlags(const QList<bool>& flags, unsigned char* row)
{
    if (!flags.isEmpty())
        std::memcpy(row, flags.constData(), std::size_t(flags.size()));
}

//! The typed scalar "Uncertainty" in the frame with the line's errors in row 0.
void WriteUncertainty(BufferApi::I_FrameImage& frame, const DataLine& line, unsigned int width)
{
    BufferApi::I_Component* component =
        Private::AddUninitializedComponent(frame, "TS:" + uncertaintyName, BufferApi::DT_FLOAT);
    auto* errors = static_cast<float*>(component->GetPlane(0)->GetDataPointer());
    line.CopyUnscaledErrorsTo(errors);
    // Row 1 carries nothing; it is zeroed so that no leftover values reach a file.
    std::fill(errors + width, errors + 2 * std::size_t(width), 0.0f);
    component->SetScale(line.GetErrorScale());
}

//! A new frame of two rows of doubles, appended; the caller writes both rows.
BufferApi::I_FrameImage& AppendFrame(BufferApi::I_Buffer& buffer, unsigned int width)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(
        BufferApi::CreateUninitializedImageFrame(BufferApi::DT_DOUBLE, width, 2, 1));
    // An empty reference gives a frame without values, made the ordinary way.
    if (frame == nullptr)
        return *buffer.CreateFrameImage(width, 2, 1, BufferApi::DT_DOUBLE);
    BufferApi::I_FrameImage& appended = *frame;
    Private::AppendFrame(buffer, std::move(frame));
    return appended;
}

void CreateZentuXYPlotBuffer(BufferApi::I_Buffer& buffer, const DataLinesWithReference& plot, unsigned int width)
{
    for (unsigned long i = 0; i + 1 < plot.GetDataLineCount(); i += 2)
    {
        const DataLine& first = plot.GetDataLine(i);
        const DataLine& second = plot.GetDataLine(i + 1);
        BufferApi::I_FrameImage& frame = AppendFrame(buffer, width);
        frame.SetScaleX(second.GetScale());
        unsigned char* mask = MaskMemory(frame);
        CopyFlags(first.GetValidFlags(), mask);
        CopyFlags(second.GetValidFlags(), mask + width);
        auto* pixels = static_cast<double*>(frame.GetRawPointer(0));
        CopyRow(first.GetUnscaledValues(), pixels);
        CopyRow(second.GetUnscaledValues(), pixels + width);
        frame.SetScaleI(first.GetScale());
        if (first.HasErrors())
            WriteUncertainty(frame, first, width);
    }
}

void CreateStrainXYPlotBuffer(BufferApi::I_Buffer& buffer, const DataLinesWithReference& plot, unsigned int width)
{
    BufferAttributes(buffer).setValue(Attr::strainPlot, QStringLiteral("yes"));
    const ReferenceData& reference = plot.GetReferenceData();
    const QList<double> referenceValues = reference.GetUnscaledValues();
    for (const DataLine& line : plot.GetAllDataLines())
    {
        BufferApi::I_FrameImage& frame = AppendFrame(buffer, width);
        frame.SetScaleX(reference.GetScale());
        unsigned char* mask = MaskMemory(frame);
        CopyFlags(line.GetValidFlags(), mask);
        std::fill(mask + width, mask + 2 * std::size_t(width), 1);
        auto* pixels = static_cast<double*>(frame.GetRawPointer(0));
        CopyRow(line.GetUnscaledValues(), pixels);
        CopyRow(referenceValues, pixels + width);
        frame.SetScaleI(line.GetScale());

        BufferAttributes attributes(frame);
        attributes.setValue("ReferenceDataContent", reference.GetContent());
        attributes.setValue("DataLineContent", line.GetContent());
        // A line without tags gets no attribute, so that it does not come back with one
        // empty tag.
        if (!line.GetTags().isEmpty())
            attributes.setValue("DataLineTags", line.GetTags().join(QLatin1Char('\n')));
        if (line.HasErrors())
            WriteUncertainty(frame, line, width);
    }
}
} // namespace

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromDataLinesWithReference(const DataLinesWithReference& plot)
{
    const bool zentu = CheckDataLinesWithReference(plot);
    const auto width = static_cast<unsigned int>(plot.GetReferenceData().GetLength());

    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferAttributes attributes(*buffer);
    attributes.setValue(Attr::viewPlotMode, QStringLiteral("1"));
    attributes.setValue(Attr::viewWinType, QStringLiteral("22"));
    if (zentu)
        CreateZentuXYPlotBuffer(*buffer, plot, width);
    else
        CreateStrainXYPlotBuffer(*buffer, plot, width);
    return buffer;
}
} // namespace DataObjects
