#pragma once

// C++ helpers of ondrek.io.particles: the bulk writer of tracks whose particles and
// scalars are numpy arrays of 32-bit floats.

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleSnapshot.h"

#include <Python.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace Ondrek
{

//! Tracks gathered for one pass over the snapshots of a field that is being built.
//!
//! Each track brings its particles as records of four floats (x, y, z, intensity) and one
//! float array per scalar, all as buffers that stay acquired until release(), so that no
//! array can be resized or freed in between. fill() then leaves the field exactly as
//! appending every particle in track order would: inside a snapshot the particles of
//! earlier tracks come first, each particle is linked to its neighbours in the track, the
//! track ids run as created, and unused shapes are empty.
class TrackBatch
{
public:
    TrackBatch() = default;
    TrackBatch(const TrackBatch&) = delete;
    TrackBatch& operator=(const TrackBatch&) = delete;
    ~TrackBatch() { release(); }

    //! Starts a track of `count` particles at raw snapshot `first` with its particle
    //! buffer; RTE::VerificationFailed "Snapshot index out of range" when it would run
    //! past the field's snapshots (nothing is kept then, the buffer is released).
    void addTrack(const DataObjects::ParticleField& field, unsigned long long id, unsigned int first,
                  unsigned int count, Py_buffer& particles)
    {
        const unsigned long long snapshots =
            static_cast<unsigned long long>(field.SnapshotsPerBlockCount()) * field.BlockCount();
        if (static_cast<unsigned long long>(first) + count > snapshots)
        {
            PyBuffer_Release(&particles);
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Snapshot index out of range"));
        }
        m_tracks.push_back(
            {id, first, count, static_cast<const char*>(particles.buf), particles.strides[0], m_columns.size()});
        m_buffers.push_back(particles);
    }

    //! Adds the next scalar array of the track added last.
    void addColumn(Py_buffer& values)
    {
        m_columns.push_back({static_cast<const char*>(values.buf), values.strides[0]});
        m_buffers.push_back(values);
    }

    //! Room for `tracks` tracks of `columns` scalar arrays each, so that gathering a
    //! known number of tracks does not move what it gathered so far.
    void reserve(std::size_t tracks, std::size_t columns)
    {
        m_tracks.reserve(tracks);
        m_columns.reserve(tracks * columns);
        m_buffers.reserve(tracks * (1 + columns));
    }

    bool empty() const { return m_tracks.empty(); }

    //! Writes the tracks into the field and widens the running box [low, high] by each
    //! position in track order (a NaN leaves its axis alone), unless `widen` is false;
    //! then releases the buffers.
    void fill(DataObjects::ParticleField& field, unsigned int scalarCount, bool widen, double* low, double* high)
    {
        const unsigned int perBlock = field.SnapshotsPerBlockCount();
        const std::size_t snapshotCount = static_cast<std::size_t>(perBlock) * field.BlockCount();

        // Particles per snapshot: +1 where a track begins, -1 after its end.
        std::vector<long long> added(snapshotCount + 1, 0);
        for (const Track& track : m_tracks)
        {
            if (track.count == 0)
                continue;
            ++added[track.first];
            --added[static_cast<std::size_t>(track.first) + track.count];
        }
        std::vector<DataObjects::ParticleSnapshot*> snapshots(snapshotCount, nullptr);
        std::vector<unsigned int> next(snapshotCount, 0);
        long long running = 0;
        for (std::size_t raw = 0; raw < snapshotCount; ++raw)
        {
            running += added[raw];
            if (running == 0)
                continue;
            DataObjects::ParticleSnapshot& snapshot = field.GetDirectSnapshotAccess(
                static_cast<unsigned int>(raw / perBlock), static_cast<unsigned int>(raw % perBlock));
            next[raw] = snapshot.GetParticleCount();
            const unsigned int size = next[raw] + static_cast<unsigned int>(running);
            // The shape list is left as it is: a list shorter than the particles means
            // no shapes, to the writer and to AddParticle alike. The tracks below write
            // every particle added here, which therefore starts unset.
            snapshot.resizeUnfilled(size);
            snapshot.createDataScalars();
            for (unsigned int k = 0; k < scalarCount; ++k)
                snapshot.dataScalars(k).resize(size, 0.0f);
            snapshots[raw] = &snapshot;
        }

        std::vector<float*> scalars(scalarCount * snapshotCount, nullptr);
        for (std::size_t raw = 0; raw < snapshotCount; ++raw)
        {
            if (snapshots[raw] == nullptr)
                continue;
            for (unsigned int k = 0; k < scalarCount; ++k)
                scalars[raw * scalarCount + k] = snapshots[raw]->dataScalars(k).data();
        }

        std::vector<unsigned int> indices;
        for (const Track& track : m_tracks)
        {
            indices.clear();
            unsigned int previous = DataObjects::Particle::InvalidParticleIndex;
            for (unsigned int j = 0; j < track.count; ++j)
            {
                const std::size_t raw = static_cast<std::size_t>(track.first) + j;
                const unsigned int index = next[raw]++;
                float xyzi[4];
                std::memcpy(xyzi, track.particles + j * track.stride, sizeof(xyzi));
                if (widen)
                    widenBox(low, high, xyzi);
                DataObjects::Particle& particle = snapshots[raw]->data()[index];
                particle = DataObjects::Particle(xyzi[0], xyzi[1], xyzi[2], xyzi[3]);
                particle.SetTrackId(track.id);
                if (j != 0)
                {
                    particle.SetPreviousParticleIndex(previous);
                    snapshots[raw - 1]->data()[previous].SetNextParticleIndex(index);
                }
                for (unsigned int k = 0; k < scalarCount; ++k)
                {
                    const Column& column = m_columns[track.columns + k];
                    std::memcpy(scalars[raw * scalarCount + k] + index, column.data + j * column.stride, sizeof(float));
                }
                indices.push_back(index);
                previous = index;
            }
            field.SetTrack(track.id, track.first, indices);
        }
        release();
    }

    void release()
    {
        for (Py_buffer& buffer : m_buffers)
            PyBuffer_Release(&buffer);
        m_buffers.clear();
        m_tracks.clear();
        m_columns.clear();
    }

private:
    struct Track
    {
        unsigned long long id;
        unsigned int first;
        unsigned int count;
        const char* particles;
        Py_ssize_t stride;
        std::size_t columns; // index of the track's first column
    };
    struct Column
    {
        const char* data;
        Py_ssize_t stride;
    };

    static void widenBox(double* low, double* high, const float* xyz)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const double value = xyz[axis];
            if (value < low[axis])
                low[axis] = value;
            if (value > high[axis])
                high[axis] = value;
        }
    }

    std::vector<Track> m_tracks;
    std::vector<Column> m_columns;
    std::vector<Py_buffer> m_buffers;
};

} // namespace Ondrek
