/*
 * Loads the analog traces of a raw set once, converts their time axis to crank angle and writes
 * the part belonging to one image into that image's device-data attributes. The mutable members
 * are filled by cacheTraces, which traces and the two windowed addSnippetsTo overloads call before
 * they read them. With two or more CDMs in the timestamps, traces and the angle window use the
 * resampled samples; the exposure window works on the raw traces. Traces and attributes are paired
 * by order alone: the k-th A/D converter entry of an image receives the k-th trace of the raw set.
 */
#include "Core/Sets/HypersampledTraces.h"

#include "Core/Sets/I_Set.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/TraceList.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace SetApi::Private
{
namespace
{
const QString crankAngleUnit = QStringLiteral("\u00B0CA");
const QString milliSecondUnit = QStringLiteral("ms");
const QString microSecondUnit = QStringLiteral("\u00B5s");

std::string indexedKey(const char* key, unsigned long i)
{
    return key + std::to_string(i);
}

// Decides by the stored device name, which comes in two spellings: one starting with "A/D
// Converter, Channel" and one such as "ADC 1 channel 2". The pattern is anchored at the start
// only, so text after the channel number is accepted. An index without a name entry counts as not
// ADC.
bool isAdcAttribute(const DataObjects::BufferAttributes& attributes, unsigned long i)
{
    const std::string key = indexedKey("DevDataName", i);
    if (!attributes.contains(key))
        return false;
    const QString name = QString::fromLatin1(attributes.attributeValue(key).toStdString());
    static const QRegularExpression adcPattern(QStringLiteral("^ADC \\d+ channel \\d+"));
    return name.startsWith(QLatin1String("A/D Converter, Channel")) || adcPattern.match(name).hasMatch();
}

void addSnippetTo(DataObjects::BufferAttributes& attributes, unsigned long i, const std::vector<double>& values)
{
    // Replaces the image's own trace whatever its element type.
    const std::string key = indexedKey("DevDataTrace", i);
    attributes.remove(key);
    attributes.setAV(key, DataObjects::AttributeValue(values));
}

// Stores the scale as one text of four lines: factor, offset, unit, description. Factor 1 and
// offset 0.25 with six significant digits give "1", "0.25", then the two texts. The arg call with
// several arguments replaces in a single pass, so a percent sign inside the unit or description is
// not taken for a placeholder.
void setScale(DataObjects::BufferAttributes& attributes, unsigned long i, const Hn::LinearScale& scale)
{
    const QString text = QStringLiteral("%1\n%2\n%3\n%4")
                             .arg(QString::number(scale.getFactor(), 'g', 6),
                                  QString::number(scale.getOffset(), 'g', 6), scale.getUnit(), scale.getDescription());
    attributes.setAV(indexedKey("DevDataScaleX", i), DataObjects::AttributeValue(text));
}

//! A time in the trace's unit as picoseconds, truncated toward zero and saturated.
RTE::TimeSpan toTime(double x, double picoSecondsPerUnit, double bound)
{
    // The bound is the x at which the product reaches the 64-bit picosecond limit. It has to be
    // tested before the cast, because converting an out-of-range double to an integer is
    // undefined. Within the bound, 2.5 ms times 1e9 gives 2500000000 ps.
    if (x >= bound)
        return RTE::TimeSpan::Maximum();
    if (x <= -bound)
        return RTE::TimeSpan::Minimum();
    return RTE::TimeSpan(static_cast<long long>(x * picoSecondsPerUnit));
}

[[noreturn]] void invalidUnit(const QString& unit, unsigned int line)
{
    RTE::InvalidArgumentError error(QStringLiteral("Invalid unit for ADC trace: %1").arg(unit));
    error.setLocation(QStringLiteral("HypersampledTraces"), line);
    error.log();
    throw error;
}

template <typename T>
std::shared_ptr<T> notNull(std::shared_ptr<T> pointer, unsigned int line)
{
    return RTE::notNullInternal(std::move(pointer), QStringLiteral("HypersampledTraces"), line);
}
} // namespace

HypersampledTraces::CachedTrace::CachedTrace() : yScale(1.0, 0.0, QString(), QString()) {}

HypersampledTraces::CachedTrace::CachedTrace(const Hn::LinearScale& yScale,
                                             const std::vector<RTE::CrankAngleSample>& samples)
    : yScale(yScale), samples(samples)
{
}

HypersampledTraces::HypersampledTraces(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps)
    : m_rawSet(notNull(std::move(rawSet), __LINE__)), m_cycleTimestamps(timestamps)
{
}

HypersampledTraces::~HypersampledTraces() = default;

bool HypersampledTraces::empty() const
{
    return !m_rawSet->hasTraces();
}

// One CDM is not enough: this is the same limit at which cacheTraces starts to resample and traces
// switches to crank-angle output.
bool HypersampledTraces::canMapToCA() const
{
    return m_cycleTimestamps.cdmCount() > 1;
}

// Runs its work once per object, under the mutex. Afterwards m_rawTraces holds what the raw set
// delivered, and the first m_resampled entries of m_cachedTraces hold crank-angle samples.
void HypersampledTraces::cacheTraces() const
{
    std::lock_guard lock(m_mutex);
    if (m_cached)
        return;
    // Set before the work starts, so an exception from loading or from an unknown unit reaches one
    // caller only; later calls return at once and use what had been stored by then.
    m_cached = true;
    if (!m_rawSet->hasTraces())
        return;
    m_rawTraces = m_rawSet->loadTraces();
    // Without two CDMs there is nothing to map with: m_cachedTraces stays empty, m_resampled stays
    // 0 and only the raw traces are usable.
    if (m_rawTraces.empty() || m_cycleTimestamps.cdmCount() <= 1)
        return;
    m_cachedTraces.resize(m_rawTraces.size());
    for (std::size_t i = 0; i < m_rawTraces.size(); ++i)
    {
        const DataObjects::I_Trace& trace = *m_rawTraces[i];
        CachedTrace& entry = m_cachedTraces[i];
        const DataObjects::I_Trace::ScaleProperties y = trace.yScaleProperties();
        // Only unit and description are taken over; the factor stays 1 and the offset 0 because
        // the samples below keep the y values of the points.
        entry.yScale = Hn::LinearScale(1.0, 0.0, y.unit, y.description);
        entry.name = trace.name();
        const QString unit = trace.xScaleProperties().unit;
        double picoSecondsPerUnit = 0.0;
        double bound = 0.0;
        // Each accepted unit sets the picoseconds per unit together with the matching saturation
        // bound; the two must change together.
        if (unit == milliSecondUnit)
        {
            picoSecondsPerUnit = 1e9;
            bound = 9223372036.854776;
        }
        else if (unit == microSecondUnit)
        {
            picoSecondsPerUnit = 1e6;
            bound = 9223372036854.775;
        }
        else
            invalidUnit(unit, __LINE__);
        std::vector<RTE::TimeSample> timeSamples;
        timeSamples.reserve(static_cast<std::size_t>(trace.constData().size()));
        for (const QPointF& point : trace.constData())
        {
            // A point without a time has no place on the time axis.
            if (std::isnan(point.x()))
                continue;
            // The detour through float rounds each value to single precision, so 0.1 is kept as
            // about 0.100000001.
            timeSamples.emplace_back(toTime(point.x(), picoSecondsPerUnit, bound),
                                     static_cast<double>(static_cast<float>(point.y())));
        }
        entry.samples = m_cycleTimestamps.mapToCrankAngle(timeSamples);
        // Raised only after the samples are in place, so readers that stop at m_resampled do not
        // see an entry whose conversion threw.
        m_resampled = i + 1;
    }
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> HypersampledTraces::traces() const
{
    // Must come before the lock below: cacheTraces locks the same mutex, and std::mutex cannot be
    // locked twice by one thread.
    cacheTraces();
    std::lock_guard lock(m_mutex);
    // This path hands out the shared raw trace objects themselves, while the path below builds new
    // traces on each call.
    if (m_cycleTimestamps.cdmCount() < 2)
        return m_rawTraces;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> result;
    result.reserve(m_resampled);
    for (std::size_t i = 0; i < m_resampled; ++i)
    {
        const CachedTrace& entry = m_cachedTraces[i];
        auto trace = std::make_shared<DataObjects::Trace>(entry.name);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(entry.samples.size()));
        for (const RTE::CrankAngleSample& sample : entry.samples)
            points.append(QPointF(static_cast<double>(sample.angle), sample.value));
        trace->setData(std::move(points));
        trace->setXScaleProperties(crankAngleUnit, QStringLiteral("Crank angle"));
        trace->setYScaleProperties(entry.yScale.getUnit(), entry.yScale.getDescription());
        result.push_back(std::move(trace));
    }
    return result;
}

void HypersampledTraces::addSnippetsTo(BufferApi::I_Buffer& buffer, unsigned int exposure,
                                       const std::optional<RTE::CrankAngle>& angle) const
{
    // An angle alone does not suffice. With fewer than two CDMs no trace is resampled, and the
    // angle window would leave the buffer as it is, so the exposure window takes over.
    if (angle && m_cycleTimestamps.cdmCount() > 1)
        addSnippetsTo(buffer, *angle, m_cycleTimestamps.minimalPprDistance());
    else
        addSnippetsTo(buffer, exposure);
}

void HypersampledTraces::addSnippetsTo(BufferApi::I_Buffer& buffer, const RTE::CrankAngle& centre,
                                       const RTE::CrankAngle& width) const
{
    cacheTraces();
    DataObjects::BufferAttributes attributes(buffer);
    const int n = DataObjects::GetNumberOfDevData(attributes);
    // Half the width on either side: centre 30 and width 1 give the window 29.5 to 30.5.
    const double h = static_cast<double>(width) / 2.0;
    const double lo = static_cast<double>(centre) - h;
    const double hi = static_cast<double>(centre) + h;
    std::size_t k = 0;
    for (int i = 0; i < n; ++i)
    {
        // Other device data does not advance k. With the entries ADC, other, ADC, the traces 0 and
        // 1 go to the entries 0 and 2.
        if (!isAdcAttribute(attributes, static_cast<unsigned long>(i)))
            continue;
        // Only resampled traces replace an image's own: after a unit failure the
        // remaining entries keep the image's data.
        if (k >= m_resampled)
            break;
        std::vector<double> values;
        for (const RTE::CrankAngleSample& sample : m_cachedTraces[k].samples)
        {
            const double a = static_cast<double>(sample.angle);
            if (a < lo)
                continue;
            // Leaving at the first sample above the window relies on samples that ascend by angle.
            if (a > hi)
                break;
            values.push_back(sample.value);
        }
        addSnippetTo(attributes, static_cast<unsigned long>(i), values);
        setScale(attributes, static_cast<unsigned long>(i),
                 Hn::LinearScale(1.0, h, crankAngleUnit, QStringLiteral("Crank angle")));
        ++k;
    }
}

void HypersampledTraces::addSnippetsTo(BufferApi::I_Buffer& buffer, unsigned int exposure) const
{
    cacheTraces();
    if (m_rawTraces.empty())
        return;
    const std::optional<RTE::TimeSpan> time = m_cycleTimestamps.exposureTimeAt(RTE::Exposure(exposure));
    const std::optional<RTE::TimeSpan> period = m_cycleTimestamps.imagePeriod();
    // Without a time for the exposure or an image period there is no window, and the image keeps
    // its own device data.
    if (!time || !period)
        return;
    // Half a period on either side of the exposure: a time of 5 ms and a period of 1 ms give
    // 500000000 ps and a window from 4.5 to 5.5 ms.
    const long long halfPeriod = period->ToPicoSeconds() / 2;
    const double lo = RTE::TimeSpan(time->ToPicoSeconds() - halfPeriod).ToMilliSecondsAsDouble();
    const double hi = RTE::TimeSpan(time->ToPicoSeconds() + halfPeriod).ToMilliSecondsAsDouble();

    // A window that lies beyond the first trace's points starts (or ends) at its end.
    const QList<QPointF>& reference = m_rawTraces.front()->constData();
    const std::size_t m0 = static_cast<std::size_t>(reference.size());
    std::size_t first = 0;
    // Written as a negated comparison so that a point whose x is NaN is passed over instead of
    // ending the search.
    while (first < m0 && !(reference[static_cast<qsizetype>(first)].x() >= lo))
        ++first;
    // Starts at first, so last cannot fall below it. The upper end is exclusive: points at 4, 4.5,
    // 5, 5.5 and 6 with the window 4.5 to 5.5 give first 1 and last 3, which selects 4.5 and 5.
    std::size_t last = first;
    while (last < m0 && !(reference[static_cast<qsizetype>(last)].x() >= hi))
        ++last;
    const std::size_t a = std::min(first, last);
    const std::size_t b = std::max(first, last);

    DataObjects::BufferAttributes attributes(buffer);
    const int n = DataObjects::GetNumberOfDevData(attributes);
    std::size_t k = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!isAdcAttribute(attributes, static_cast<unsigned long>(i)))
            continue;
        if (k >= m_rawTraces.size())
            break;
        // The index range found on the first trace is applied to each trace by position; the x
        // values of the others are not looked at.
        const QList<QPointF>& points = m_rawTraces[k]->constData();
        const std::size_t m = static_cast<std::size_t>(points.size());
        const std::size_t s = std::clamp<std::size_t>(0, a, b);
        // Limits the range to the points this trace has. For the range 1 to 3, a trace of two
        // points gives e = 2 and one value; a trace of one point gives e = 1, which equals s, so
        // nothing is read past its end.
        const std::size_t e = std::clamp<std::size_t>(m, a, b);
        std::vector<double> values;
        // An empty range still yields one value, 0.0, so the stored trace is not empty.
        if (s == e)
            values.push_back(0.0);
        else
            for (std::size_t p = std::min(s, e); p < std::max(s, e); ++p)
                values.push_back(points[static_cast<qsizetype>(p)].y());
        addSnippetTo(attributes, static_cast<unsigned long>(i), values);
        setScale(attributes, static_cast<unsigned long>(i),
                 Hn::LinearScale(1.0, 0.0, milliSecondUnit, QStringLiteral("time")));
        ++k;
    }
}
} // namespace SetApi::Private
