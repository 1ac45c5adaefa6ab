#pragma once

// The strategies behind the hypersampling set: which raw image stands at each index of the
// view, which crank angle the index stands for, how an index maps to a time or crank-angle
// value and back, and the acquisition attributes written into every buffer handed out.
// A sampler is immutable after construction; the set exchanges it as a whole.

#include "Core/Common/CrankAngle.h"
#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/Frequency.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
} // namespace BufferApi

namespace RTE
{
class I_AttributesSink;
}

namespace SetApi
{
class I_Set;
class RangeUnits;

namespace Private
{
//! Attributes a host adds to the buffers of a hypersampling set, per PPR step or for
//! images before the first PPR step. The frame sinks write onto one frame of the buffer.
class WEXBASE_EXPORT HypersamplingAttributes
{
public:
    virtual ~HypersamplingAttributes();
    virtual void writePprBufferAttributes(BufferApi::I_Buffer& buffer, unsigned int pprStep) = 0;
    virtual void writePprFrameAttributes(RTE::I_AttributesSink& frame, unsigned int pprStep,
                                         unsigned int frameIndex) = 0;
    virtual void writePrePprBufferAttributes(BufferApi::I_Buffer& buffer) = 0;
    virtual void writePrePprFrameAttributes(RTE::I_AttributesSink& frame, unsigned int frameIndex) = 0;
};

class WEXBASE_EXPORT Sampler
{
public:
    virtual ~Sampler();
    //! RTE::OutOfRangeError "Invalid buffer index" at or beyond bufferCount().
    virtual std::unique_ptr<BufferApi::I_Buffer> buffer(unsigned int index) const = 0;
    virtual std::size_t bufferCount() const = 0;
    virtual std::optional<RTE::CrankAngle> crankAngleFor(unsigned int index) const = 0;
    virtual double mapToValue(unsigned int index, const RangeUnits& units) const = 0;
    virtual unsigned int mapToIndex(double value, const RangeUnits& units) const = 0;
    //! The exposure (raw image) that a view index shows; empty beyond the view.
    virtual std::optional<unsigned int> rawIndexFor(unsigned int index) const = 0;

    static void setAcqCycle(BufferApi::I_Buffer& buffer, long long cycle);
    static void setAcqCycle(BufferApi::I_Frame& frame, long long cycle);
    static void setAcqAbsoluteCycle(BufferApi::I_Buffer& buffer, long long cycle);
    static void setAcqAbsoluteCycle(BufferApi::I_Frame& frame, long long cycle);
    //! "%1 °CA" with two decimals, or "unknown", on every frame.
    static void setAcqPhase(BufferApi::I_Buffer& buffer, const std::optional<RTE::CrankAngle>& angle);
    static void setAcqPhaseActual(BufferApi::I_Buffer& buffer, const std::optional<RTE::CrankAngle>& angle);
    static void setAttribute(BufferApi::I_Buffer& buffer, const QString& key, const QString& value);
    static void setAttribute(BufferApi::I_Frame& frame, const QString& key, const QString& value);
    //! Device-data entry "Engine.Speed.Average", behind the entries the buffer holds.
    static void addAverageRpm(BufferApi::I_Buffer& buffer, RTE::Rpm speed);
    //! Device-data entry "Engine.Speed", behind the entries the buffer holds.
    static void addCurrentRpm(BufferApi::I_Buffer& buffer, RTE::Rpm speed);

protected:
    Sampler(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
            std::shared_ptr<HypersamplingAttributes> attributes);

    //! The provider's attributes for the exposure's PPR step, or its pre-PPR attributes.
    void addOtherAttributes(BufferApi::I_Buffer& buffer, unsigned int rawIndex) const;
    void addPprAttributes(BufferApi::I_Buffer& buffer, unsigned int pprStep) const;
    void addPrePprAttributes(BufferApi::I_Buffer& buffer) const;
    //! The cycle-average engine speed and the speed at the exposure, where they exist.
    void addSpeeds(BufferApi::I_Buffer& buffer, unsigned int rawIndex) const;

    std::shared_ptr<I_Set> m_rawSet;
    RTE::CycleTimestamps m_cycleTimestamps;
    std::shared_ptr<HypersamplingAttributes> m_attributes;
};

//! The raw images in recorded order, after the timestamps' skip count.
class WEXBASE_EXPORT PassThrough : public Sampler
{
public:
    PassThrough(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
                std::shared_ptr<HypersamplingAttributes> attributes);

    std::unique_ptr<BufferApi::I_Buffer> buffer(unsigned int index) const override;
    std::size_t bufferCount() const override;
    std::optional<RTE::CrankAngle> crankAngleFor(unsigned int index) const override;
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    //! 0 for a value that is no number.
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;
    std::optional<unsigned int> rawIndexFor(unsigned int index) const override;

private:
    unsigned int rawIndex(unsigned int index) const;

    std::uint64_t m_skipCount;
};

//! For every angle of a grid laid over the PPR steps at the resolution, the raw image
//! whose crank angle lies nearest.
class WEXBASE_EXPORT Nearest : public Sampler
{
public:
    //! RTE::InvalidArgumentError "Invalid resolution" unless the resolution is finite,
    //! above 0, every step end divided by it fits 32 bits and the grid fits the view's
    //! index; RTE::InvalidArgumentError naming a PPR step without start or end.
    Nearest(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps, double resolution,
            std::shared_ptr<HypersamplingAttributes> attributes);

    std::unique_ptr<BufferApi::I_Buffer> buffer(unsigned int index) const override;
    std::size_t bufferCount() const override;
    std::optional<RTE::CrankAngle> crankAngleFor(unsigned int index) const override;
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    //! 0 for a value that is no number, and for a time whose exposure has no crank angle.
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;
    std::optional<unsigned int> rawIndexFor(unsigned int index) const override;

    //! RTE::PreconditionFailed when the timestamps hold no exposures; ties go to the
    //! earlier exposure.
    unsigned int nearestRawIndex(double angle) const;
    unsigned int angleToGridIndex(double angle) const;
    const std::vector<double>& grid() const { return m_grid; }

private:
    std::vector<double> m_grid;
    //! The crank angles of the leading exposures that have one, ascending: the scan for
    //! the nearest exposure is a halving search over them.
    std::vector<double> m_leadingAngles;
};
} // namespace Private
} // namespace SetApi
