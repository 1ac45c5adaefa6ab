/*
 * Finds the traces that belong to a set and hands them out as trace objects, and derives a
 * buffer's title from its file name. loadTraces tries the analog-data file first, as an XY plot
 * and then as a pair of profiles, and turns to the device data only when neither layout fits. The
 * source it settles on is kept in m_traceState and the traces in m_traces, which the const methods
 * also update. hasTraces shares that state but can answer before anything is loaded, and
 * setTraceAsAverage empties the cache so that the next load reads again.
 */
#include "Core/Sets/C_Set.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/DataObjects/TraceList.h"
#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileNameOps.h"
#include "Core/Common/FileSystem.h"

#include <QStringList>

namespace SetApi
{
namespace
{
// Where the traces of a set come from; the source is looked for once per set object.
enum TraceSource
{
    NotDetermined = 0,
    // A final answer for hasTraces and loadTraces: once it is set, neither looks at the
    // analog-data file or the device data again.
    NoTraces = 1,
    AnalogXYPlot = 2,
    AnalogProfiles = 3,
    DeviceData = 4,
};

// Only units and descriptions go into the trace, not the scaling itself, so callers must append
// values that are already scaled.
std::shared_ptr<DataObjects::Trace> traceWithAxes(const Hn::LinearScale& xAxis, const Hn::LinearScale& yAxis)
{
    auto trace = std::make_shared<DataObjects::Trace>(QString());
    trace->setXScaleProperties(xAxis.getUnit(), xAxis.getDescription());
    trace->setYScaleProperties(yAxis.getUnit(), yAxis.getDescription());
    return trace;
}
} // namespace

QString C_Set::getAnalogDataPath() const
{
    return QStringLiteral("%1/AnalogData.im7").arg(GetPath());
}

bool C_Set::hasTraces() const
{
    // A settled source answers without touching the disk. A yes based on the analog-data file
    // alone leaves the state undetermined, because only loadTraces reads the file and learns which
    // layout it has.
    if (m_traceState != NotDetermined)
        return m_traceState != NoTraces;
    // The analog-data file is read only when the traces are asked for.
    if (RTE::FileSystem::Exists(getAnalogDataPath()))
        return true;
    if (hasDevDataTraces())
    {
        m_traceState = DeviceData;
        return true;
    }
    return false;
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTraces() const
{
    // An empty cache means "not loaded", so a load that found nothing for a known source is tried
    // again on the next call. The returned vector shares its trace objects with the cache.
    if (!m_traces.empty())
        return m_traces;
    if (m_traceState == NoTraces)
        return {};

    std::unique_ptr<BufferApi::I_Buffer> analogData;
    if ((m_traceState == NotDetermined || m_traceState == AnalogXYPlot || m_traceState == AnalogProfiles) &&
        RTE::FileSystem::Exists(getAnalogDataPath()))
        analogData.reset(BufferApi::ImportBuffer(getAnalogDataPath(), {}));

    if (m_traceState == NotDetermined)
    {
        if (analogData)
        {
            // An empty result means that the layout does not fit, which is what lets the next
            // reader try the same buffer.
            std::vector<std::shared_ptr<DataObjects::I_Trace>> traces = loadTracesFromXYPlot(*analogData);
            if (!traces.empty())
            {
                m_traces = std::move(traces);
                m_traceState = AnalogXYPlot;
                return m_traces;
            }
            traces = loadTracesFromProfileBuffer(*analogData);
            if (!traces.empty())
            {
                m_traces = std::move(traces);
                m_traceState = AnalogProfiles;
                return m_traces;
            }
        }
        if (!hasDevDataTraces())
        {
            m_traceState = NoTraces;
            return {};
        }
        // The state is taken only once the device-data traces have been read.
        m_traces = loadTracesFromDevData(m_traceAverage);
        m_traceState = DeviceData;
        return m_traces;
    }

    // The source is known but the cache is empty, as after setTraceAsAverage: only that source's
    // reader runs, without a new search.
    if (m_traceState == DeviceData)
        m_traces = loadTracesFromDevData(m_traceAverage);
    else if (analogData)
        m_traces = m_traceState == AnalogProfiles ? loadTracesFromProfileBuffer(*analogData)
                                                  : loadTracesFromXYPlot(*analogData);
    // An analog-data file that has gone since its traces were first read gives no traces
    // now; the source stays, so traces come back when the file does.
    return m_traces;
}

void C_Set::setTraceAsAverage(bool average)
{
    m_traceAverage = average;
    // m_traceState stays, since averaging changes how device data is read and not where the traces
    // come from.
    m_traces.clear();
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTracesFromXYPlot(BufferApi::I_Buffer& buffer) const
{
    if (!DataObjects::isDataLinesWithReferenceBuffer(buffer))
        return {};
    // An XY plot holds its x values in row 1 and its y values in row 0, both through the
    // intensity scale; the X scale only names the x axis.
    const BufferApi::I_Frame* frame = buffer.GetFrame(0);
    const Hn::LinearScale& scaleI = frame->GetScaleI();
    std::shared_ptr<DataObjects::Trace> trace = traceWithAxes(frame->GetScaleX(), scaleI);
    const auto* image = dynamic_cast<const BufferApi::I_FrameImage*>(frame);
    // Row 1 is read below, so at least two rows are needed. Column 4, for example, gives the point
    // (scaled pixel (4, 1), scaled pixel (4, 0)).
    if (image != nullptr && image->GetSizeY() >= 2 && image->GetSizeZ() >= 1)
        for (unsigned int i = 0; i < image->GetSizeX(); ++i)
            trace->append(scaleI.getScaled(image->GetPixelDouble(i, 1, 0)),
                          scaleI.getScaled(image->GetPixelDouble(i, 0, 0)));
    // The trace is returned even without points, so a buffer recognised as an XY plot settles the
    // source.
    return {trace};
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTracesFromProfileBuffer(BufferApi::I_Buffer& buffer) const
{
    // Profiles are accepted only as exactly two frames of equal width and one row each; each frame
    // becomes one trace.
    if (buffer.GetFrameCount() != 2)
        return {};
    const BufferApi::I_Frame* first = buffer.GetFrame(0);
    const BufferApi::I_Frame* second = buffer.GetFrame(1);
    if (first->GetSizeX() != second->GetSizeX() || first->GetSizeY() != 1 || second->GetSizeY() != 1)
        return {};
    std::vector<std::shared_ptr<DataObjects::I_Trace>> traces;
    for (const BufferApi::I_Frame* frame : {first, second})
    {
        const Hn::LinearScale& scaleX = frame->GetScaleX();
        const Hn::LinearScale& scaleI = frame->GetScaleI();
        std::shared_ptr<DataObjects::Trace> trace = traceWithAxes(scaleX, scaleI);
        const auto* image = dynamic_cast<const BufferApi::I_FrameImage*>(frame);
        if (image != nullptr && image->GetSizeZ() >= 1)
            for (unsigned int i = 0; i < image->GetSizeX(); ++i)
                trace->append(scaleX.getScaled(i), scaleI.getScaled(image->GetPixelDouble(i, 0, 0)));
        traces.push_back(std::move(trace));
    }
    return traces;
}

QString C_Set::GetBufferTitle(unsigned int index) const
{
    const QString fileName = filenameFor(index);
    if (fileName.isEmpty())
        return QString();
    const QStringList parts = fileName.split(QLatin1Char('_'));
    // "B00001_Jet.im7" splits into two parts and gives "Jet"; "B00001.im7" has one part and
    // "B00001_a_b.im7" three, and both give an empty title.
    if (parts.size() != 2)
        return QString();
    return RTE::FileSystem::GetFileNameWithoutExtension(parts[1]);
}
} // namespace SetApi
