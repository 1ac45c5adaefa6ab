/*
 * Supplies fallback behaviour for set types and derives axis units, axis values and device-data
 * traces from buffer attributes. Operations that carry buffer data throw by default, while queries
 * and optional features answer empty, false or do nothing. The shared algorithms reach the data
 * through the virtual isEmpty, getSize and GetAttributes, so a set type that overrides those gets
 * them without further code. Axis values are cached per buffer index; a set type must call one of
 * the two notify methods after changing its data, because these empty the caches before telling
 * the factory's listeners.
 */
#include "Core/Sets/C_SetBase.h"

#include "Core/Sets/AxisValues.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetIndexLimit.h"

#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/AttributeTools.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/TraceList.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"

#include "Core/Common/NumberConversion.h"
#include "Core/Common/TimeToStringConverter.h"
#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"

#include <QTextStream>

#include <limits>
#include <optional>
#include <stdexcept>

namespace SetApi
{
namespace
{
const QString CrankAngleUnit = QStringLiteral("\u00B0CA");
const QString Microseconds = QStringLiteral("\u00B5s");
} // namespace

unsigned int narrowSetIndex(unsigned long index, const char* what)
{
    // Where unsigned long has 32 bits this never holds. With 64 bits, 4294967296 is refused here
    // instead of wrapping to 0 and addressing the first buffer.
    if (index > std::numeric_limits<unsigned int>::max())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("%1 %2 is out of range (at most %3).")
                                            .arg(QLatin1String(what))
                                            .arg(index)
                                            .arg(std::numeric_limits<unsigned int>::max()));
    return static_cast<unsigned int>(index);
}

using AxisValues::AcqPhase;
using AxisValues::hasTimeSeries;
using AxisValues::phaseOf;

C_SetBase::~C_SetBase() = default;

QString C_SetBase::GetTypeIdentifier() const
{
    return QString();
}

void C_SetBase::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    // Throwing makes a set type without its own store fail loudly; an empty body would lose the
    // buffer unnoticed.
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_SetBase::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<BufferApi::I_Buffer> C_SetBase::LoadBuffer(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_SetBase::store(const DataObjects::Variant&, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_SetBase::store(const DataObjects::Variant& object, unsigned long index)
{
    // The narrowed argument selects the virtual unsigned int overload and so the set type's own
    // store. Passing index unchanged would call this overload again without end.
    store(object, narrowSetIndex(index));
}

void C_SetBase::append(const DataObjects::Variant&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::Variant> C_SetBase::load(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::Variant> C_SetBase::load(unsigned long index) const
{
    return load(narrowSetIndex(index));
}

std::unique_ptr<DataObjects::ImageVariant> C_SetBase::loadPlane(unsigned int, unsigned int, unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::ImageVariant> C_SetBase::loadPlane(unsigned long index, unsigned long frame,
                                                                unsigned long plane) const
{
    // Each number is narrowed with its own label so that the message names the bad one. The order
    // in which arguments are evaluated is unspecified, so with two bad numbers either may be
    // reported.
    return loadPlane(narrowSetIndex(index), narrowSetIndex(frame, "Frame index"), narrowSetIndex(plane, "Plane index"));
}

DataObjects::BufferStructureInformation C_SetBase::GetBufferStructureInformation(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

DataObjects::BufferStructureInformation C_SetBase::getBufferStructureInformation(unsigned long index) const
{
    return GetBufferStructureInformation(narrowSetIndex(index));
}

DataObjects::GlobalAndFrameAttributes C_SetBase::GetAttributes(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

DataObjects::GlobalAndFrameAttributes C_SetBase::getAttributes(unsigned long index) const
{
    return GetAttributes(narrowSetIndex(index));
}

bool C_SetBase::isEmpty() const
{
    // Has to agree with getSize(): a set type that overrides one needs the other too, since the
    // code below tests isEmpty() and then loops up to getSize().
    return true;
}

unsigned int C_SetBase::getSize() const
{
    return 0;
}

// Leaves the three arguments as the caller passed them, so they need values before the call.
void C_SetBase::GetInfo(unsigned int&, unsigned int&, unsigned int&) const {}

void C_SetBase::SetSourceMapping(unsigned int, unsigned int, unsigned int) {}

void C_SetBase::SetSourceName(const QString&) {}

QString C_SetBase::GetSourceSet() const
{
    return QString();
}

unsigned int C_SetBase::GetSourceIndex(unsigned int) const
{
    return 0;
}

unsigned long C_SetBase::getSourceIndex(unsigned long index) const
{
    return GetSourceIndex(narrowSetIndex(index));
}

I_Set::E_SetType C_SetBase::GetSetType() const
{
    return SET_TYPE_NONE;
}

void C_SetBase::updateSize() {}

bool C_SetBase::WriteSetFile()
{
    return false;
}

bool C_SetBase::IsVirtualDataSet() const
{
    return false;
}

bool C_SetBase::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    return false;
}

bool C_SetBase::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    return false;
}

bool C_SetBase::EnablePlaneWiseIM7StorageForWord()
{
    return false;
}

bool C_SetBase::EnablePlaneWiseIM7StorageForFloat()
{
    return false;
}

bool C_SetBase::supportsRemoveItem() const
{
    return false;
}

// Does nothing instead of throwing, so a caller learns from supportsRemoveItem() whether a removal
// can take effect.
void C_SetBase::removeItem(unsigned int) {}

void C_SetBase::removeItemRange(unsigned int, unsigned int) {}

std::shared_ptr<RTE::Parameter::C_Tree> C_SetBase::GetParameterTree()
{
    // A set type without a parameter tree gives null, which callers have to test for.
    return nullptr;
}

bool C_SetBase::hasTraces() const
{
    return false;
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_SetBase::loadTraces() const
{
    // Unlike the silent defaults this throws, so hasTraces() should be asked first.
    QString message;
    QTextStream(&message) << "Set has no analog data trace.";
    RTE_THROW(RTE::Exception, message);
}

QString C_SetBase::GetBufferTitle(unsigned int) const
{
    return QString();
}

bool C_SetBase::HasExternalDataFiles() const
{
    return false;
}

std::vector<QFileInfo> C_SetBase::GetExternalDataFiles() const
{
    return {};
}

// Offers a time axis when buffer 0 has a time series, and a phase axis when the attributes read
// last contain the phase. An empty set has neither.
std::vector<RangeUnits> C_SetBase::getRangeUnits() const
{
    std::vector<RangeUnits> result;
    if (isEmpty())
        return result;
    const unsigned int size = getSize();
    DataObjects::GlobalAndFrameAttributes attributes = GetAttributesNoThrow(0);
    if (hasTimeSeries(attributes))
    {
        // Buffer 0 alone decides whether there is a time axis; later buffers only help to choose
        // its display unit. For times 0, 0, 250 the loop stops after index 2 and the unit is
        // chosen for 250 microseconds. If all are 0, every buffer is read and the unit is chosen
        // for 0.
        double time = DataObjects::GetAcqTimeSeries(attributes.frameAttributes.front());
        // A series often starts at 0: the display unit follows the first buffer that moved on.
        for (unsigned int index = 1; time == 0 && index < size; ++index)
        {
            attributes = GetAttributesNoThrow(index);
            if (!attributes.frameAttributes.empty())
                time = DataObjects::GetAcqTimeSeries(attributes.frameAttributes.front());
        }
        RangeUnits units(RangeUnitsIdentifiers::Time, QStringLiteral("Time"), RTE::TimeUnits::Second,
                         RTE::TimeUnits::Second);
        units.setDefaultUnitId(RTE::GetOptimalUnitIdForTime(time, Microseconds));
        for (const RTE::Unit& unit : RTE::UnitsRegistry::getInstance()->getUnits<RTE::TimeUnits>().GetTargetUnits(true))
        {
            // Second was already given to the constructor as the base unit, so it is left out of
            // the appended ones.
            if (unit.id != RTE::TimeUnits::Second)
                units.AppendTargetUnit(unit);
        }
        result.push_back(std::move(units));
    }
    if (DataObjects::containsAttribute(attributes, AcqPhase))
        result.emplace_back(RangeUnitsIdentifiers::Phase, QStringLiteral("Phase"), CrankAngleUnit, CrankAngleUnit);
    return result;
}

// Gives the time or phase of a buffer, or NaN when the units are of another kind or the buffer has
// no such value.
double C_SetBase::mapToValue(unsigned int index, const RangeUnits& units) const
{
    const unsigned int size = getSize();
    // Clamping comes before the cache lookup, so with 10 buffers index 12 shares the entry of
    // index 9.
    if (index >= size)
        index = size - 1;
    const QString kind = units.GetTypeIdentifier();
    if (kind == RangeUnitsIdentifiers::Time)
    {
        if (const auto cached = m_timeValueCache.find(index); cached != m_timeValueCache.end())
            return cached->second;
        const DataObjects::GlobalAndFrameAttributes attributes = GetAttributesNoThrow(index);
        if (hasTimeSeries(attributes))
        {
            const double value = DataObjects::GetAcqTimeSeries(attributes.frameAttributes.front());
            // Only values that were found are cached. A buffer without one is read again on each
            // call, so a read that failed once can still succeed later.
            m_timeValueCache[index] = value;
            return value;
        }
    }
    else if (kind == RangeUnitsIdentifiers::Phase)
    {
        if (const auto cached = m_phaseValueCache.find(index); cached != m_phaseValueCache.end())
            return cached->second;
        const DataObjects::GlobalAndFrameAttributes attributes = GetAttributesNoThrow(index);
        if (const std::optional<double> value = phaseOf(attributes))
        {
            m_phaseValueCache[index] = *value;
            return *value;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Inverse of mapToValue. Buffer 0 decides whether the axis exists; without it, or for units of
// another kind, the result is index 0, which a caller can't tell from a real match.
unsigned int C_SetBase::mapToIndex(double value, const RangeUnits& units) const
{
    if (isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    const QString kind = units.GetTypeIdentifier();
    if (kind == RangeUnitsIdentifiers::Time && hasTimeSeries(GetAttributesNoThrow(0)))
        return getIndexForAcqTimeSeriesValue(*this, value);
    if (kind == RangeUnitsIdentifiers::Phase && DataObjects::containsAttribute(GetAttributesNoThrow(0), AcqPhase))
        return getIndexForAcqPhaseValue(*this, value);
    return 0;
}

bool C_SetBase::GetParameter(const std::string&, QString&) const
{
    return false;
}

bool C_SetBase::SetParameter(const std::string&, const QString&)
{
    return false;
}

bool C_SetBase::GetParameter(const std::string&, int&) const
{
    return false;
}

bool C_SetBase::SetParameter(const std::string&, int)
{
    return false;
}

bool C_SetBase::HasParameter(const std::string&) const
{
    return false;
}

void C_SetBase::AddStringParameter(const std::string&) {}

void C_SetBase::AddIntParameter(const std::string&) {}

void C_SetBase::notifyStoreBuffer(unsigned int index)
{
    // The caches go before the notification, so a listener that asks for axis values while being
    // told reads the new data. Both are emptied whole, not just at the stored index.
    m_timeValueCache.clear();
    m_phaseValueCache.clear();
    C_SetFactory::Instance().NotifyOnStoredNewData(GetPath(), static_cast<int>(index));
}

void C_SetBase::notifyDataOrSizeChanged()
{
    m_timeValueCache.clear();
    m_phaseValueCache.clear();
    C_SetFactory& factory = C_SetFactory::Instance();
    emit factory.SetDataOrSizeChanged(GetPath());
}

DataObjects::GlobalAndFrameAttributes C_SetBase::GetAttributesNoThrow(unsigned int index) const
{
    try
    {
        return GetAttributes(index);
    }
    catch (const RTE::Exception&)
    {
        // Callers see a failed read as a buffer without attributes. Exceptions outside the
        // RTE::Exception family still pass through.
        return {};
    }
}

// Looks at buffer 0 only, so channels that first appear in later buffers don't count. Any failure
// means no traces.
bool C_SetBase::hasDevDataTraces() const
{
    if (isEmpty())
        return false;
    try
    {
        const DataObjects::GlobalAndFrameAttributes attributes = GetAttributes(0);
        return !DataObjects::DeviceData(attributes.globalAttributes).withMeasuredValues().empty();
    }
    catch (...)
    {
        return false;
    }
}

// Builds one trace per channel position across all buffers, with one averaged point per buffer or
// one point per sample. It uses the throwing GetAttributes, so one unreadable buffer ends the
// whole load.
std::vector<std::shared_ptr<DataObjects::I_Trace>> C_SetBase::loadTracesFromDevData(bool perBufferAverage) const
{
    std::vector<std::shared_ptr<DataObjects::I_Trace>> result;
    std::vector<std::shared_ptr<DataObjects::Trace>> traces;
    const unsigned int size = getSize();
    for (unsigned int index = 0; index < size; ++index)
    {
        const DataObjects::GlobalAndFrameAttributes attributes = GetAttributes(index);
        const std::vector<RTE::DeviceDataT<double>> channels =
            DataObjects::DeviceData(attributes.globalAttributes).withMeasuredValues();
        for (std::size_t k = 0; k < channels.size(); ++k)
        {
            const RTE::DeviceDataT<double>& channel = channels[k];
            // Channels are matched by position, not by alias. As k rises from 0 it can exceed the
            // known traces by one at most, so a third channel first seen in buffer 1 starts its
            // trace there. Both vectors share the trace object; the concrete type is kept for
            // appending.
            if (k == traces.size())
            {
                traces.push_back(std::make_shared<DataObjects::Trace>(channel.getAlias()));
                result.push_back(traces.back());
            }
            DataObjects::Trace& trace = *traces[k];
            // A copy, because unit and description may be replaced below for this buffer.
            Hn::LinearScale scaleX = channel.getScaleX();
            const Hn::LinearScale& scaleI = channel.getScaleI();

            std::optional<double> start;
            if (scaleX.getUnit() == CrankAngleUnit)
            {
                start = phaseOf(attributes);
            }
            else
            {
                if (attributes.frameAttributes.empty())
                    RTE_THROW(RTE::OutOfRangeError,
                              QStringLiteral("Buffer %1 has no frame for the time of its device data.").arg(index));
                const DataObjects::Attributes& first = attributes.frameAttributes.front();
                if (DataObjects::HasAcqTimeSeries(first))
                {
                    start = DataObjects::GetAcqTimeSeries(first);
                    // The acquisition time counts in microseconds: 2500 becomes 2.5 on a
                    // millisecond axis, and otherwise the axis is relabelled to microseconds.
                    if (scaleX.getUnit() == QLatin1String("ms"))
                        *start *= 0.001;
                    else
                        scaleX.setUnit(Microseconds);
                    scaleX.setDescription(QStringLiteral("Time"));
                }
            }
            trace.setXScaleProperties(scaleX.getUnit(), scaleX.getDescription());
            trace.setYScaleProperties(scaleI.getUnit(), scaleI.getDescription());

            // Taken before this buffer's points are appended, so it stays fixed while the samples
            // below add their own offset.
            const double count = static_cast<double>(trace.size());
            if (perBufferAverage)
            {
                // Without a start the points are numbered 0, 1, 2 and so on. The average is scaled
                // here, whereas the samples below are fetched already scaled.
                trace.append(start.value_or(count), scaleI.getScaled(channel.getAverage()));
                continue;
            }
            double step = scaleX.getFactor();
            if (scaleX.getUnit() == QLatin1String("ms"))
                step *= 0.001;
            const std::vector<double> samples = channel.getTraceDataScaled();
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                const double offset = static_cast<double>(i);
                // With start 100 and step 0.5, sample 3 lies at 101.5. Without a start, and with
                // 40 points already in the trace, it lies at 43, so buffers follow each other
                // without overlapping.
                trace.append(start ? *start + offset * step : count + offset, samples[i]);
            }
        }
    }
    return result;
}
} // namespace SetApi
