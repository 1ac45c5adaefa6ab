#pragma once

// Small engine recordings for the hypersampling tests: a raw set in memory whose buffers
// tell their index, a full engine cycle whose exposures stand at chosen crank angles, and
// device-data entries written the way acquisitions write them.

#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/HypersamplingSampler.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/DeviceData.h"
#include "Core/DataObjects/TraceList.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace HypersamplingFixtures
{
//! A read-only raw set of `size` buffers of `frames` 4 x 2 word frames each; buffer i
//! carries the text attribute "Id" = i and, when asked for, device-data entries.
class FakeRawSet : public SetApi::C_SetBase
{
public:
    explicit FakeRawSet(unsigned int size, unsigned int frames = 1) : m_size(size), m_frames(frames) {}

    QString GetPath() const override { return path; }
    QString GetTitle() const override { return QStringLiteral("raw"); }
    bool IsOpen() const override { return open; }
    void Close() override {}
    unsigned int getSize() const override { return m_size; }
    bool isEmpty() const override { return m_size == 0; }

    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        loads.fetch_add(1);
        {
            std::lock_guard lock(m_mutex);
            loaded.push_back(index);
        }
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        for (unsigned int f = 0; f < m_frames; ++f)
            buffer->CreateFrameImage(4, 2, 1, BufferApi::DT_WORD);
        BufferApi::C_BufferAttributes(buffer.get()).SetString("Id", QString::number(index));
        if (!deviceDataNames.empty())
        {
            RTE::DeviceDataCollection collection;
            for (std::size_t i = 0; i < deviceDataNames.size(); ++i)
            {
                auto properties = std::make_shared<RTE::DeviceDataStatic>(2u, deviceDataNames[i], deviceDataNames[i],
                                                                          Hn::LinearScale(), Hn::LinearScale(), 0u);
                collection.Append(
                    std::make_unique<RTE::DeviceDataT<double>>(properties, std::vector<double>{-1.0, -2.0}));
            }
            BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
            collection.Write(sink);
        }
        return buffer;
    }

    double mapToValue(unsigned int index, const SetApi::RangeUnits&) const override { return 1000.0 + index; }
    bool hasTraces() const override { return !traces.empty(); }
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override
    {
        traceLoads.fetch_add(1);
        return traces;
    }

    QString path = QStringLiteral("/nonexistent/raw");
    bool open = true;
    //! Device-data entry names, written sorted by name (give them in that order).
    std::vector<QString> deviceDataNames;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> traces;
    mutable std::atomic<int> loads{0};
    mutable std::atomic<int> traceLoads{0};
    mutable std::vector<unsigned int> loaded;

private:
    unsigned int m_size;
    unsigned int m_frames;
    mutable std::mutex m_mutex;
};

//! The cycle of these tests: 72 CDMs 1 µs apart from t0 = 1 µs, so 10 degrees per CDM and
//! crank angle a at the time t0 + (a + 360) / 10 µs. Exposures are given by crank angle;
//! an exposure given as no angle stands before the first CDM (after the cycle start at 0)
//! and gets none.
constexpr long long t0 = 1000000;
constexpr long long cdmPeriod = 1000000;

inline RTE::TimeSpan timeOfAngle(double angle)
{
    return RTE::TimeSpan(t0 + static_cast<long long>((angle + 360.0) / 10.0 * cdmPeriod + 0.5));
}

struct Cycle
{
    std::vector<std::optional<double>> exposures;
    std::vector<std::pair<double, double>> pprSteps;
    double minimalPprDistance = 1.0;
    long long cycle = 41;
    long long absoluteCycle = 6;

    RTE::CycleTimestamps build() const
    {
        const RTE::DegreesPerCycle d(720);
        RTE::CycleTimestamps::Settings settings;
        settings.degreesPerCycle = d;
        settings.cdmsPerCycle = 72u;
        for (const auto& [left, right] : pprSteps)
            settings.pprSteps.emplace_back(RTE::CrankAngle(left, d), RTE::CrankAngle(right, d));
        // The cycle starts before its first CDM, so that exposures may come before it.
        settings.startTime = RTE::TimeSpan(0);
        settings.nextStartTime = RTE::TimeSpan(t0 + 72 * cdmPeriod);
        settings.cycle = cycle;
        settings.absoluteCycle = absoluteCycle;
        settings.minimalPprDistance = RTE::CrankAngle(minimalPprDistance, d);
        std::vector<RTE::TimeSpan> cdms;
        for (long long k = 0; k < 72; ++k)
            cdms.emplace_back(t0 + k * cdmPeriod);
        std::vector<RTE::TimeSpan> times;
        long long early = 0;
        for (const std::optional<double>& angle : exposures)
            times.push_back(angle ? timeOfAngle(*angle) : RTE::TimeSpan(++early * 1000));
        return RTE::CycleTimestamps(settings, cdms, times);
    }
};

//! A trace over time with the x unit given.
inline std::shared_ptr<DataObjects::Trace> timeTrace(const QString& name, const QString& xUnit,
                                                     const std::vector<std::pair<double, double>>& points)
{
    auto trace = std::make_shared<DataObjects::Trace>(name);
    for (const auto& [x, y] : points)
        trace->append(x, y);
    trace->setXScaleProperties(xUnit, QStringLiteral("time"));
    trace->setYScaleProperties(QStringLiteral("bar"), QStringLiteral("pressure"));
    return trace;
}

//! Records every call a sampler makes, with the attributes it can see.
class RecordingProvider : public SetApi::Private::HypersamplingAttributes
{
public:
    void writePprBufferAttributes(BufferApi::I_Buffer& buffer, unsigned int pprStep) override
    {
        calls.push_back(QStringLiteral("ppr buffer %1 id %2").arg(pprStep).arg(idOf(buffer)));
    }
    void writePprFrameAttributes(RTE::I_AttributesSink& frame, unsigned int pprStep, unsigned int frameIndex) override
    {
        calls.push_back(QStringLiteral("ppr frame %1 %2").arg(pprStep).arg(frameIndex));
        frame.Add(QStringLiteral("Host.Step"), QString::number(pprStep));
    }
    void writePrePprBufferAttributes(BufferApi::I_Buffer& buffer) override
    {
        calls.push_back(QStringLiteral("pre buffer id %1").arg(idOf(buffer)));
    }
    void writePrePprFrameAttributes(RTE::I_AttributesSink& frame, unsigned int frameIndex) override
    {
        calls.push_back(QStringLiteral("pre frame %1").arg(frameIndex));
        frame.Add(QStringLiteral("Host.Step"), QStringLiteral("pre"));
    }

    static QString idOf(BufferApi::I_Buffer& buffer) { return BufferApi::C_BufferAttributes(&buffer).GetString("Id"); }

    std::vector<QString> calls;
};

inline QString frameText(const BufferApi::I_Buffer& buffer, unsigned int frame, const char* key)
{
    return BufferApi::C_FrameAttributes(buffer.GetFrame(frame)).GetString(key);
}

inline QString bufferText(const BufferApi::I_Buffer& buffer, const std::string& key)
{
    return BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString(key);
}
} // namespace HypersamplingFixtures
