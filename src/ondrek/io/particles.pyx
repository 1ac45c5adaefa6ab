# Particle-field sets in Python: read_particles wraps the field of a set in one of three
# classes by its snapshots per block, write_particles stores such a field or a custom dict.
#
# Blocks, tracks and scalars come back as numpy structured arrays of the record types of
# ondrek.types.particles. The arrays are filled in place through typed memoryviews at the
# record types' field offsets; a record type with other field types than the expected
# ones is filled element by element instead.

from cpython.buffer cimport PyBUF_STRIDES, PyObject_GetBuffer
from cpython.slice cimport PySlice_New
from libc.stdint cimport int64_t, uint32_t, uint64_t
from libc.string cimport memcpy, memset
from libcpp.memory cimport shared_ptr, unique_ptr
from libcpp.vector cimport vector
from ondrek.io.paths cimport enter_set_door, sanitize_set_path
# In the order in which the module binds them.
from ondrek.io.scale cimport (encode_scale, decode_particle_field_scales, decode_scale, create_empty_scales,
                              encode_particle_field_scales)
from ondrek.io.attribute cimport decode_new_attributes, encode_new_attributes
from ondrek.io.wexbase cimport (INVALID_TRACK_ID, Attributes, AttributesContainer, BoundingBoxT, C_ParticleFieldSet,
                                C_SetFactory, I_Set,
                                LinearScale, PY_DOOR_OTHER, Particle, ParticleField, ParticleFieldMemoryManager,
                                ParticleSnapshot, ParticleTrackInfo, Point3T, QString, SetDoor, core_path,
                                text_from_utf8, utf8_from_text, wex_raise)

from math import floor, ceil
import gc
import os
import numpy as np
from ondrek.types.particles import (particle_t, particle_with_track_t, scalar_with_track_t, TimeStepWithTracks,
                                    MultiPulse, PulseWithTracks, IPRTimeStep, IPRPulse, Track, Type)
from ondrek.validate.validate_particles import validate_custom_particle_field
from ondrek import __version__
from ondrek.types.set_utils import IMAGE, RECORDING, VECTOR
from ondrek.io import set_files

cdef extern from *:
    """
    #include "Core/Common/ActivityControl.h"
    #include "Core/Sets/C_ParticleFieldSet.h"
    #include "src/ondrek/io/CoreBridge.h"

    namespace {
    // The set calls of the module: an error whose text does not name the set gets its path.

    //! The opened set, owned by the caller.
    SetApi::C_ParticleFieldSet* openParticleFieldSet(const QString& path)
    {
        return Ondrek::namingFile(path, [&] { return SetApi::C_ParticleFieldSet::Open(path).release(); });
    }

    std::shared_ptr<DataObjects::ParticleField> loadParticleField(SetApi::C_ParticleFieldSet& set, const QString& path)
    {
        const RTE::DummyActivityControl control;
        return Ondrek::namingFile(path, [&] { return set.LoadParticleField(control, nullptr); });
    }

    void storeParticleField(const QString& path, const DataObjects::ParticleField& field)
    {
        Ondrek::namingFile(path, [&] { SetApi::C_ParticleFieldSet::Store(path, field, 0); });
    }

    void appendGlobalAttributes(const QString& path, DataObjects::Attributes& attributes)
    {
        Ondrek::namingFile(path, [&] { SetApi::C_ParticleFieldSet::AppendGlobalAttributes(path, attributes); });
    }
    } // namespace
    """
    C_ParticleFieldSet* open_particle_field_set "openParticleFieldSet"(const QString& path) except +wex_raise
    shared_ptr[ParticleField] load_particle_field "loadParticleField"(C_ParticleFieldSet& set_,
                                                                      const QString& path) except +wex_raise
    void store_particle_field "storeParticleField"(const QString& path, const ParticleField& field) except +wex_raise
    void append_global_attributes "appendGlobalAttributes"(const QString& path,
                                                           Attributes& attributes) except +wex_raise

cdef extern from "src/ondrek/io/ParticleBridge.h" namespace "Ondrek":
    cdef cppclass TrackBatch:
        void addTrack(const ParticleField& field, uint64_t id, unsigned int first, unsigned int count,
                      Py_buffer& particles) except +wex_raise
        void addColumn(Py_buffer& values)
        void reserve(size_t tracks, size_t columns) except +wex_raise
        bint empty()
        void fill(ParticleField& field, unsigned int scalarCount, bint widen, double* low,
                  double* high) except +wex_raise

cdef str NOT_LOADED = "particle field not loaded; use read_particles"


# Record layouts -------------------------------------------------------------------------

cdef struct Layout:
    bint fast          # the fields have the expected types: filled through the offsets
    Py_ssize_t size    # bytes per record
    Py_ssize_t track   # offset of the track id, -1 without
    Py_ssize_t x       # offsets of x, y, z and intensity (the first three follow each other)
    Py_ssize_t y
    Py_ssize_t z
    Py_ssize_t intensity
    Py_ssize_t value   # offset of the value of a scalar record


cdef object FLOAT32 = np.dtype(np.float32)
cdef object UINT64 = np.dtype(np.uint64)


cdef int field_at(object dtype, Py_ssize_t position, object expected, Py_ssize_t base,
                  Py_ssize_t* offset) except -1:
    """Offset of the field at the position if it exists and has the expected type."""
    names = dtype.names
    if names is None or len(names) <= position:
        return False
    field = dtype.fields[names[position]]
    if field[0] != expected:
        return False
    offset[0] = base + field[1]
    return True


cdef Layout particle_layout(object dtype, bint with_track) except *:
    """The layout of particle_t, or of (track id, particle_t) records."""
    cdef Layout layout
    layout.fast = False
    layout.size = dtype.itemsize
    layout.track = -1
    cdef Py_ssize_t base = 0
    inner = dtype
    if with_track:
        if not field_at(dtype, 0, UINT64, 0, &layout.track):
            return layout
        names = dtype.names
        if len(names) < 2:
            return layout
        inner, base = dtype.fields[names[1]][:2]
    layout.fast = (field_at(inner, 0, FLOAT32, base, &layout.x) and field_at(inner, 1, FLOAT32, base, &layout.y)
                   and field_at(inner, 2, FLOAT32, base, &layout.z)
                   and field_at(inner, 3, FLOAT32, base, &layout.intensity))
    return layout


cdef Layout scalar_layout(object dtype) except *:
    """The layout of (track id, value) records."""
    cdef Layout layout
    layout.size = dtype.itemsize
    layout.fast = field_at(dtype, 0, UINT64, 0, &layout.track) and field_at(dtype, 1, FLOAT32, 0, &layout.value)
    return layout


cdef inline char* record_bytes(object array) except? NULL:
    """Start of the data of a C-contiguous array that holds records (NULL when empty)."""
    cdef unsigned char[::1] raw
    if array.size == 0:
        return NULL
    raw = array.reshape(-1).view(np.uint8)
    return <char*>&raw[0]


cdef Py_ssize_t stored_prefix(const Layout& layout):
    """Where a record of this layout starts inside a Particle when it holds exactly bytes
    of it: the track id at 0, x, y, z at 8, 12 and 16 and the intensity at 20 (-1 when the
    layout is another)."""
    cdef Py_ssize_t base = 0 if layout.track >= 0 else 8
    if not layout.fast or sizeof(Particle) != 32:
        return -1
    if layout.track >= 0 and (layout.track != 0 or layout.size != 24):
        return -1
    if layout.track < 0 and layout.size != 16:
        return -1
    if (layout.x != 8 - base or layout.y != 12 - base or layout.z != 16 - base
            or layout.intensity != 20 - base):
        return -1
    return base


cdef void zero_records(char* particles, const vector[float*]& values, Py_ssize_t size, uint64_t begin,
                       uint64_t end):
    """Zeroes the particle records and scalar values begin up to end of the shared arrays."""
    cdef size_t k
    if end <= begin:
        return
    memset(particles + begin * size, 0, (end - begin) * size)
    for k in range(values.size()):
        memset(values[k] + begin, 0, (end - begin) * sizeof(float))


cdef object zero_filled(uint64_t count, object dtype):
    array = np.empty(count, dtype=dtype)
    array.view(np.uint8).fill(0)
    return array


cdef inline void put_particle(char* record, const Layout& layout, const Particle& particle):
    cdef float x = particle.GetX()
    cdef float y = particle.GetY()
    cdef float z = particle.GetZ()
    cdef float intensity = particle.GetIntensity()
    cdef uint64_t track = particle.GetTrackId()
    if layout.track >= 0:
        memcpy(record + layout.track, &track, 8)
    memcpy(record + layout.x, &x, 4)
    memcpy(record + layout.y, &y, 4)
    memcpy(record + layout.z, &z, 4)
    memcpy(record + layout.intensity, &intensity, 4)


cdef inline tuple particle_tuple(const Particle& particle):
    return (particle.GetX(), particle.GetY(), particle.GetZ(), particle.GetIntensity())


# Reading: snapshots, bounds, scalar scales --------------------------------------------

cdef int check_scalars(Py_ssize_t wanted, const ParticleSnapshot& snapshot) except -1:
    """The first `wanted` scalars of the snapshot have one value per particle."""
    cdef unsigned int n = snapshot.GetParticleCount()
    cdef Py_ssize_t k
    if n == 0:
        return 0
    for k in range(wanted):
        # Raises "Scalar index out of range." beyond the field's scalars, and the
        # snapshot's own error for an array shorter than the particles.
        snapshot.GetScalar(n - 1, k)
    return 0


cdef tuple decode_snapshot(const ParticleSnapshot& snapshot, dict scalar_scales, bint with_tracks):
    """(particles, scalars) of one snapshot: particle_t records and float32 arrays without
    tracks, records with track ids with tracks. Scalar k is read for the k-th key."""
    cdef unsigned int n = snapshot.GetParticleCount()
    cdef unsigned int i
    cdef const Particle* source = snapshot.data()
    keys = list(scalar_scales)
    check_scalars(len(keys), snapshot)

    record_type = particle_with_track_t if with_tracks else particle_t
    particles = np.empty(n, dtype=record_type)
    cdef Layout layout = particle_layout(particles.dtype, with_tracks)
    cdef char* target = record_bytes(particles)
    cdef Py_ssize_t skip = stored_prefix(layout)
    if skip >= 0:
        # The record is a piece of the stored particle: copied as it is, by a copy of a
        # constant size (a few moves, not a call per particle).
        if layout.size == 24:
            for i in range(n):
                memcpy(target + i * 24, <const char*>&source[i] + skip, 24)
        else:
            for i in range(n):
                memcpy(target + i * 16, <const char*>&source[i] + skip, 16)
    elif layout.fast:
        for i in range(n):
            put_particle(target + i * layout.size, layout, source[i])
    else:
        for i in range(n):
            if with_tracks:
                particles[i] = (source[i].GetTrackId(), particle_tuple(source[i]))
            else:
                particles[i] = particle_tuple(source[i])

    scalars = {}
    cdef Py_ssize_t k
    cdef Layout values_layout
    cdef const float* values
    cdef char* values_target
    for k, key in enumerate(keys):
        if with_tracks:
            array = np.empty(n, dtype=scalar_with_track_t)
        else:
            array = np.empty(n, dtype=np.float32)
        scalars[key] = array
        if n == 0:
            continue
        values = snapshot.dataScalars(k).data()
        values_target = record_bytes(array)
        if not with_tracks:
            memcpy(values_target, values, n * sizeof(float))
            continue
        values_layout = scalar_layout(array.dtype)
        if values_layout.fast:
            for i in range(n):
                put_scalar(values_target + i * values_layout.size, values_layout, source[i].GetTrackId(), values[i])
        else:
            for i in range(n):
                array[i] = (source[i].GetTrackId(), values[i])
    return particles, scalars


cdef inline void put_scalar(char* record, const Layout& layout, uint64_t track, float value):
    memcpy(record + layout.track, &track, 8)
    memcpy(record + layout.value, &value, 4)


cdef tuple decode_bounding_box(const BoundingBoxT[double]& box):
    cdef Point3T[double] low = box.GetMin()
    cdef Point3T[double] high = box.GetMax()
    return ((low.x, low.y, low.z), (high.x, high.y, high.z))


cdef dict decode_scalar_scales(const ParticleField* field):
    cdef vector[LinearScale] scales = field.m_scalarScales
    cdef size_t count = min(scales.size(), field.m_scalarNames.size())
    cdef size_t i
    result = {}
    for i in range(count):
        result[utf8_from_text(field.m_scalarNames[i]).decode("utf-8")] = decode_scale(scales[i])
    return result


# The wrappers ---------------------------------------------------------------------------

cdef class TrackTarget:
    """The arrays of one Track that tracks() and single_track fill: positions beyond the
    track go through numpy's own index check."""
    cdef object track
    cdef object particles
    cdef list arrays
    cdef Py_ssize_t count
    cdef char* particle_bytes
    cdef Layout layout
    cdef vector[char*] scalar_bytes

    cdef int set(self, object track, dict scalar_scales) except -1:
        self.track = track
        self.particles = track.particles
        self.count = len(self.particles)
        self.layout = particle_layout(self.particles.dtype, False)
        self.layout.fast = self.layout.fast and self.particles.flags.c_contiguous
        self.particle_bytes = record_bytes(self.particles) if self.layout.fast else NULL
        self.arrays = [track.scalars[key] for key in scalar_scales or ()]
        self.scalar_bytes.clear()
        for array in self.arrays:
            if array.dtype == FLOAT32 and array.flags.c_contiguous and array.ndim == 1:
                self.scalar_bytes.push_back(record_bytes(array))
            else:
                self.scalar_bytes.push_back(NULL)
        return 0

    cdef int put(self, const Particle& particle, const vector[const float*]& columns, uint32_t j,
                 uint32_t position) except -1:
        """Writes particle j of a snapshot whose scalar arrays are `columns` at the position."""
        cdef size_t k
        cdef float value
        if position >= self.count:
            self.particles[position] = particle_tuple(particle)  # numpy's IndexError
            raise IndexError("index %d is out of bounds for a track of %d particles" % (position, self.count))
        if self.particle_bytes != NULL:
            put_particle(self.particle_bytes + position * self.layout.size, self.layout, particle)
        else:
            self.particles[position] = particle_tuple(particle)
        for k in range(columns.size()):
            value = columns[k][j]
            if self.scalar_bytes[k] != NULL:
                memcpy(self.scalar_bytes[k] + position * sizeof(float), &value, sizeof(float))
            else:
                self.arrays[k][position] = value
        return 0


cdef int scalar_columns(const ParticleSnapshot& snapshot, Py_ssize_t wanted, vector[const float*]& columns) except -1:
    """The value arrays of the first `wanted` scalars, each checked to hold every particle."""
    cdef Py_ssize_t k
    check_scalars(wanted, snapshot)
    columns.clear()
    for k in range(wanted):
        columns.push_back(snapshot.dataScalars(k).data())
    return 0


cdef class _ParticleFieldBase:
    """A particle field that read_particles opened: len() is the number of blocks, f[i]
    the block i (a time step or a multi-pulse of the field's pulses), tracks() and
    single_track() its tracks; close() (or leaving a with block) closes it."""
    cdef bint _closed
    cdef uint64_t _track_count
    cdef object _attributes
    cdef object _bounds
    cdef object _scales
    cdef object _scalar_scales
    cdef unique_ptr[C_ParticleFieldSet] _set
    cdef const ParticleField* _field
    cdef uint32_t _block_count
    cdef uint32_t _pulse_count
    cdef vector[ParticleTrackInfo] _tracks
    # The pulse count of the class, which names its type; a set of more than two pulses
    # per block keeps its own count as _pulse_count.
    cdef uint32_t _class_pulses
    # The raw index of the snapshot that the last access loaded itself, -1 for none: it
    # is given back to the memory manager when the next access fetches another one.
    cdef int64_t _passing

    def __cinit__(self):
        self._pulse_count = 0
        self._class_pulses = 0
        self._passing = -1

    cdef int init(self, C_ParticleFieldSet* set_, const ParticleField* field) except -1:
        self._set.reset(set_)
        self._field = field
        field.ActivateMemoryForScalarsAndShapes()
        self._track_count = field.TrackCount()
        self._block_count = field.BlockCount()
        self._pulse_count = field.SnapshotsPerBlockCount()
        self._attributes = decode_new_attributes(field.m_attributes)
        self._bounds = decode_bounding_box(field.GetMeasurementVolumeBounds())
        self._scales = decode_particle_field_scales(field[0])
        self._scalar_scales = decode_scalar_scales(field)
        self._tracks = field.GetTrackInfo()
        return 0

    cdef const ParticleField* loaded(self) except NULL:
        if self._field == NULL:
            raise RuntimeError(NOT_LOADED)
        return self._field

    cdef object _create_track(self, uint32_t firstSnapshotIndex, uint32_t particleCount):
        track = Track(self._track_start(firstSnapshotIndex), np.zeros(particleCount, dtype=particle_t), {})
        scalars = track.scalars
        for key in self._scalar_scales or ():
            scalars[key] = np.zeros(particleCount, dtype=np.float32)
        return track

    cdef const ParticleSnapshot* snapshot_at(self, uint32_t block, uint32_t pulse) except NULL:
        """The snapshot (block, pulse) of the field. Under the memory manager, a pass over
        the blocks or tracks keeps only the snapshot in use loaded on its behalf: the one
        that the previous access loaded itself is unloaded (and its storage reused for the
        next load), so that reading a field streams through it instead of filling the
        memory with a second copy of what was returned. Snapshots that were loaded before
        stay, and so do the converted snapshots of old sets, which their fields keep."""
        cdef const ParticleField* field = self.loaded()
        cdef const ParticleFieldMemoryManager* memory = &field.GetParticleFieldMemory()
        cdef int64_t raw = <int64_t>block * field.SnapshotsPerBlockCount() + pulse
        cdef bint loads = (memory.IsMemoryManagerUsed() and raw < memory.RawSnapshotCount()
                           and memory.GetMinimalNumberOfLoadedSnapshots() < memory.RawSnapshotCount()
                           and not memory.IsSnapshotLoaded(<uint32_t>raw))
        cdef const ParticleSnapshot* snapshot = &field.GetSnapshot(block, pulse)
        if self._passing >= 0 and self._passing != raw:
            memory.ClearSnapshot(<uint32_t>self._passing)
        self._passing = raw if loads else -1
        return snapshot

    cdef object block_attributes(self, uint32_t index):
        cdef const ParticleField* field = self.loaded()
        if index >= field.m_blockAttributes.size():
            field.GetSnapshot(index, 0)  # raises the field's assertion for the block index
        return decode_new_attributes(field.m_blockAttributes[index])

    cdef tuple decode(self, uint32_t block, uint32_t pulse):
        return decode_snapshot(self.snapshot_at(block, pulse)[0], self._scalar_scales,
                               self._track_count > 0)

    def __len__(self):
        return self._block_count

    def __getitem__(self, index):
        if self._closed:
            raise ValueError("can't use closed set")
        if not isinstance(index, int):
            raise TypeError("indices must be integers, not " + str(type(index)))
        if index < 0:
            index += self._block_count
        if not 0 <= index < self._block_count:
            raise IndexError("index out of range")
        return self._block_at_valid_index(index)

    def single_track(self, trackID):
        """Takes a track id (0 up to track_count - 1); returns that Track with its
        particles and scalars. Raises IndexError for another id, RuntimeError for a field
        that read_particles did not make and for a snapshot the set cannot load."""
        if not 0 <= trackID < self._track_count:
            raise IndexError("track index " + str(trackID) + " out of range")
        cdef uint64_t wanted = trackID
        cdef ParticleTrackInfo info = self._tracks[wanted]
        track = self._create_track(info.firstSnapshotIndex, info.particleCount)
        cdef TrackTarget target = TrackTarget()
        target.set(track, self._scalar_scales)
        cdef uint32_t p = self._pulse_count
        cdef uint32_t r, j, n
        cdef uint32_t last = info.firstSnapshotIndex + info.particleCount
        cdef const ParticleSnapshot* snapshot
        cdef vector[const float*] columns
        cdef Py_ssize_t wanted_scalars = len(self._scalar_scales)
        r = info.firstSnapshotIndex
        while r != last:
            snapshot = self.snapshot_at(r // p, r % p)
            n = snapshot.GetParticleCount()
            for j in range(n):
                if snapshot.data()[j].GetTrackId() == wanted:
                    scalar_columns(snapshot[0], wanted_scalars, columns)
                    target.put(snapshot.data()[j], columns, j, r - info.firstSnapshotIndex)
                    break
            r += 1
        return track

    def tracks(self):
        """Takes nothing; returns the list of every Track in id order, each with its
        particles and scalars. Raises RuntimeError for a field that read_particles did not
        make and for a snapshot the set cannot load, IndexError for a particle outside its
        track."""
        # Hundreds of thousands of Tracks, dicts and array views are made here and none of
        # them is garbage: the cycle collector would walk them again and again as they grow.
        collecting = gc.isenabled()
        gc.disable()
        try:
            return self.make_tracks()
        finally:
            if collecting:
                gc.enable()

    cdef list make_tracks(self):
        cdef size_t total = self._tracks.size()
        cdef size_t t, k
        # Track t owns the records offsets[t] up to offsets[t + 1] of arrays shared by all
        # tracks: each Track holds slices of its own, made in one go.
        cdef vector[uint64_t] offsets
        offsets.resize(total + 1, 0)
        for t in range(total):
            offsets[t + 1] = offsets[t] + self._tracks[t].particleCount
        cdef list keys = list(self._scalar_scales or ())
        # The shared arrays start unfilled: the pass over the snapshots writes every record
        # a particle gives and zeroes the ones between (a snapshot without the track's
        # particle), so that no record is written twice. Tracks that keep copies of what
        # they are given get zero-filled arrays instead, made before the copies are taken.
        cdef Layout layout = particle_layout(np.dtype(particle_t), False)
        # A record type that is not filled through its offsets is filled per track.
        cdef bint zeroed = not layout.fast
        cdef bint shared
        cdef ParticleTrackInfo info
        cdef Py_ssize_t key, key_count = len(keys)
        cdef list result
        # Found by name once, so that a subclass's method serves every track (and not at
        # all without tracks: the base classes have none).
        track_start = self._track_start if total > 0 else None
        while True:
            if zeroed:
                all_particles = zero_filled(offsets[total], particle_t)
                all_values = [zero_filled(offsets[total], np.float32) for _ in keys]
            else:
                all_particles = np.empty(offsets[total], dtype=particle_t)
                all_values = [np.empty(offsets[total], dtype=np.float32) for _ in keys]
            # Whether every Track kept the slices it was given, so that the shared arrays
            # can be filled; otherwise each track's arrays are filled as the track holds them.
            shared = layout.fast
            result = []
            stop = 0
            for t in range(total):
                info = self._tracks[t]
                begin = stop
                stop = offsets[t + 1]
                part = PySlice_New(begin, stop, None)
                particles = all_particles[part]
                given = {}
                track = Track(track_start(info.firstSnapshotIndex), particles, given)
                scalars = track.scalars
                for key in range(key_count):
                    scalars[keys[key]] = all_values[key][part]
                if shared:
                    shared = track.particles is particles and scalars is given
                    if not shared and not zeroed:
                        break
                result.append(track)
            if shared or zeroed:
                break
            zeroed = True
        if self._block_count == 0:
            return result
        cdef list targets = []
        cdef TrackTarget target
        if not shared:
            for track in result:
                target = TrackTarget()
                target.set(track, self._scalar_scales)
                targets.append(target)
        cdef char* particle_base = record_bytes(all_particles)
        cdef vector[float*] value_bases
        for values in all_values:
            value_bases.push_back(<float*>record_bytes(values))
        # Per track: the first position not yet written; the positions a pass skips on
        # its way up are zeroed, and so are those after the last one at the end.
        cdef vector[uint32_t] written
        if not zeroed:
            written.resize(total, 0)
        cdef uint32_t p = self._pulse_count
        cdef uint32_t raw_count = p * self._block_count
        cdef uint32_t r, j, n, position, count
        cdef uint64_t id_, index
        cdef const ParticleSnapshot* snapshot
        cdef const Particle* source
        cdef vector[const float*] columns
        cdef Py_ssize_t wanted_scalars = len(self._scalar_scales)
        cdef bint columns_ready
        for r in range(raw_count):
            snapshot = self.snapshot_at(r // p, r % p)
            n = snapshot.GetParticleCount()
            source = snapshot.data()
            columns_ready = False
            for j in range(n):
                id_ = source[j].GetTrackId()
                if id_ == INVALID_TRACK_ID:
                    continue
                if id_ >= total:
                    raise IndexError("list index out of range")
                if not columns_ready:
                    scalar_columns(snapshot[0], wanted_scalars, columns)
                    columns_ready = True
                position = r - self._tracks[id_].firstSnapshotIndex
                if not shared:
                    (<TrackTarget>targets[id_]).put(source[j], columns, j, position)
                    continue
                if position >= self._tracks[id_].particleCount:
                    result[id_].particles[position] = particle_tuple(source[j])  # numpy's IndexError
                    raise IndexError("index %d is out of bounds for a track of %d particles"
                                     % (position, self._tracks[id_].particleCount))
                index = offsets[id_] + position
                if not zeroed:
                    if position > written[id_]:
                        zero_records(particle_base, value_bases, layout.size, offsets[id_] + written[id_], index)
                    if position >= written[id_]:
                        written[id_] = position + 1
                put_particle(particle_base + index * layout.size, layout, source[j])
                for k in range(columns.size()):
                    value_bases[k][index] = columns[k][j]
        if not zeroed:
            for t in range(total):
                count = self._tracks[t].particleCount
                if written[t] < count:
                    zero_records(particle_base, value_bases, layout.size, offsets[t] + written[t], offsets[t] + count)
        return result

    def close(self):
        """Closes the set; indexing raises ValueError afterwards, the cached attributes,
        bounds and scales stay. Takes nothing, returns None; a second call does nothing."""
        if self._closed:
            return None
        if self._set.get() != NULL:
            self._set.get().Close()
        self._closed = True
        return None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return None

    def _store_at(self, path):
        cdef QString target = core_path(path)
        store_particle_field(target, self.loaded()[0])
        return None

    @property
    def type_id(self):
        return Type(self._class_pulses)

    @property
    def track_count(self):
        return self._track_count

    @property
    def closed(self):
        return bool(self._closed)

    @property
    def attributes(self):
        return self._attributes

    @property
    def bounds(self):
        return self._bounds

    @property
    def scales(self):
        return self._scales

    @property
    def scalar_scales(self):
        return self._scalar_scales


cdef class _MultiPulseParticleFieldBase(_ParticleFieldBase):
    """A particle field of several pulses per block: f[i] is a MultiPulse."""

    def __cinit__(self):
        pass

    def _block_at_valid_index(self, uint32_t blockIndex):
        attributes = self.block_attributes(blockIndex)
        with_tracks = self._track_count > 0
        pulses = []
        cdef uint32_t j
        for j in range(self._pulse_count):
            particles, scalars = self.decode(blockIndex, j)
            pulses.append(PulseWithTracks(particles, scalars) if with_tracks else IPRPulse(particles, scalars))
        return MultiPulse(tuple(pulses), attributes)

    def times(self):
        """Takes nothing; returns the snapshot times in seconds as a float64 array of shape
        (blocks, pulses). Raises RuntimeError for a field that read_particles did not make."""
        result = np.empty(self._block_count, dtype=str(self._pulse_count) + "f8")
        cdef double[:, ::1] view
        cdef uint32_t i, j
        if self._block_count == 0 or self._pulse_count == 0:
            return result
        view = result
        cdef const ParticleField* field = self.loaded()
        for i in range(self._block_count):
            for j in range(self._pulse_count):
                view[i, j] = field.GetSnapshotTime(i, j)
        return result

    def __repr__(self):
        return "<%d-pulse particle field with %d blocks and %s>" % (
            self._pulse_count, self._block_count,
            "1 track" if self._track_count == 1 else "%d tracks" % self._track_count)


cdef class TimeResolvedParticleField(_ParticleFieldBase):
    """A time-resolved particle field: one snapshot per block, f[i] is the time step i
    (an IPRTimeStep or a TimeStepWithTracks)."""

    def __cinit__(self):
        self._pulse_count = 1
        self._class_pulses = 1

    def _block_at_valid_index(self, uint32_t timeStepIndex):
        attributes = self.block_attributes(timeStepIndex)
        particles, scalars = self.decode(timeStepIndex, 0)
        if self._track_count > 0:
            return TimeStepWithTracks(particles, scalars, attributes)
        return IPRTimeStep(particles, scalars, attributes)

    def _track_start(self, uint32_t firstSnapshotIndex):
        return firstSnapshotIndex

    def times(self):
        """Takes nothing; returns the time of every time step in seconds as a float64
        array. Raises RuntimeError for a field that read_particles did not make."""
        result = np.empty(self._block_count, dtype="f8")
        cdef double[::1] view
        cdef uint32_t i
        if self._block_count == 0:
            return result
        view = result
        cdef const ParticleField* field = self.loaded()
        for i in range(self._block_count):
            view[i] = field.GetSnapshotTime(i, 0)
        return result

    def __repr__(self):
        return "<Time-resolved particle field with %d time steps and %s>" % (
            self._block_count, "1 track" if self._track_count == 1 else "%d tracks" % self._track_count)


cdef class DoublePulseParticleField(_MultiPulseParticleFieldBase):
    """A double-pulse particle field: two snapshots per block, f[i] is a MultiPulse of
    two pulses."""

    def __cinit__(self):
        self._pulse_count = 2
        self._class_pulses = 2

    def _track_start(self, uint32_t firstSnapshotIndex):
        return firstSnapshotIndex // 2


cdef class FourPulseParticleField(_MultiPulseParticleFieldBase):
    """Four or any other count of pulses above two: the set's own count is kept."""

    def __cinit__(self):
        self._pulse_count = 4
        self._class_pulses = 4

    def _track_start(self, uint32_t firstSnapshotIndex):
        return (firstSnapshotIndex // self._pulse_count, firstSnapshotIndex % self._pulse_count)


cdef int refuse_buffer_set(const QString& set_path, object path) except -1:
    """BadFileError naming the kind of an image or vector set, which read_set reads: a set
    of another kind is refused as read_set refuses a particle field."""
    cdef shared_ptr[I_Set] kind = C_SetFactory.Instance().Open(set_path, False)
    if kind.get() == NULL or not kind.get().IsOpen():
        return 0
    type_id = utf8_from_text(kind.get().GetTypeIdentifier()).decode("utf-8")
    kind.get().Close()
    if type_id in (IMAGE, RECORDING, VECTOR):
        from ondrek.io import BadFileError
        shown = os.fspath(path) if not isinstance(path, bytes) else os.fsdecode(path)
        raise BadFileError("%s is %s set, not a particle field: use ondrek.io.set.read_set to read it"
                           % (shown, "a vector" if type_id == VECTOR else "an image"), shown)
    return 0


def read_particles(path):
    """Opens the particle-field set at the path and returns its field.

    path: str, bytes or os.PathLike (pathlib.Path) naming the set's folder or its ".set"
    file.

    Returns a TimeResolvedParticleField (one snapshot per block), a
    DoublePulseParticleField (two) or a FourPulseParticleField (four or more); indexing
    it gives the blocks, tracks() and single_track() the tracks. With the particle memory
    budget on, snapshots are loaded when a block is first used, so a damaged snapshot
    file raises there.

    Raises TypeError for a path of another type, RuntimeError when the path names no set,
    ondrek.io.BadFileError naming the set for a set of another kind (an image or vector set,
    which ondrek.io.set.read_set reads);
    for a file of the set that is missing or may not be read, the system's OSError class
    (FileNotFoundError, PermissionError, ...) with its errno and the file as filename; for
    one whose content is damaged, ondrek.io.BadFileError naming the file; RuntimeError with
    the library's text for what else keeps the set from being read (naming the set)."""
    cdef QString set_path = sanitize_set_path(path)
    refuse_buffer_set(set_path, path)
    cdef unique_ptr[C_ParticleFieldSet] opened
    opened.reset(open_particle_field_set(set_path))
    cdef shared_ptr[ParticleField] field
    field = load_particle_field(opened.get()[0], set_path)
    cdef unsigned int snapshots = field.get().SnapshotsPerBlockCount()
    if snapshots == 1:
        wrapper = TimeResolvedParticleField()
    elif snapshots == 2:
        wrapper = DoublePulseParticleField()
    else:
        wrapper = FourPulseParticleField()
    (<_ParticleFieldBase>wrapper).init(opened.release(), field.get())
    return wrapper


# Writing --------------------------------------------------------------------------------

cdef class Bounds:
    """The running box of the particle positions written."""
    cdef double low[3]
    cdef double high[3]

    def __cinit__(self):
        cdef int a
        for a in range(3):
            self.low[a] = float("inf")
            self.high[a] = float("-inf")

    cdef inline void add(self, double x, double y, double z):
        # A NaN compares false and leaves its axis alone.
        if x < self.low[0]:
            self.low[0] = x
        if x > self.high[0]:
            self.high[0] = x
        if y < self.low[1]:
            self.low[1] = y
        if y > self.high[1]:
            self.high[1] = y
        if z < self.low[2]:
            self.low[2] = z
        if z > self.high[2]:
            self.high[2] = z

    cdef object corners(self):
        if self.low[0] > self.high[0]:
            return ((0, 0, 0), (1, 1, 1))
        return ((floor(self.low[0]), floor(self.low[1]), floor(self.low[2])),
                (ceil(self.high[0]), ceil(self.high[1]), ceil(self.high[2])))


cdef class ParticleSource:
    """The particles of one snapshot or track, with their scalars: particle_t arrays and
    float32 scalar arrays are read through memoryviews, everything else element by element."""
    cdef object particles
    cdef Py_ssize_t count
    cdef const float[:, ::1] fast
    cdef bint has_fast
    cdef list columns          # per scalar: the sequence indexed by particle position
    cdef list fast_columns     # per scalar: True when the memoryview below serves it
    cdef vector[const float*] column_data
    cdef vector[Py_ssize_t] column_stride

    cdef int set_particles(self, object particles) except -1:
        self.particles = particles
        self.has_fast = False
        if isinstance(particles, np.ndarray) and particles.dtype == particle_t and particles.ndim == 1 \
                and particles.dtype.itemsize == 16:
            contiguous = np.ascontiguousarray(particles)
            self.particles = contiguous
            self.count = len(contiguous)
            if self.count > 0:
                self.fast = contiguous.view(np.float32).reshape(self.count, 4)
            self.has_fast = particle_layout(contiguous.dtype, False).fast and self._plain(contiguous.dtype)
            if not self.has_fast:
                self.particles = particles
        if not self.has_fast:
            self.count = len(particles)
        return 0

    cdef int _plain(self, object dtype) except -1:
        cdef Layout layout = particle_layout(dtype, False)
        return layout.x == 0 and layout.y == 4 and layout.z == 8 and layout.intensity == 12

    cdef int set_columns(self, list columns) except -1:
        cdef const float[:] view
        self.columns = columns
        self.column_data.clear()
        self.column_stride.clear()
        for column in columns:
            if isinstance(column, np.ndarray) and column.dtype == FLOAT32 and column.ndim == 1 \
                    and len(column) >= self.count and self.count > 0:
                view = column
                self.column_data.push_back(&view[0])
                self.column_stride.push_back(view.strides[0])
            else:
                self.column_data.push_back(NULL)
                self.column_stride.push_back(0)
        return 0

    cdef int read(self, Py_ssize_t j, float* xyzi, vector[float]& values, Bounds bounds, bint track_bounds) except -1:
        cdef double x, y, z, intensity
        cdef size_t k
        if self.has_fast:
            x = self.fast[j, 0]
            y = self.fast[j, 1]
            z = self.fast[j, 2]
            intensity = self.fast[j, 3]
        else:
            x, y, z, intensity = self.particles[j]
        if track_bounds:
            bounds.add(x, y, z)
        xyzi[0] = <float>x
        xyzi[1] = <float>y
        xyzi[2] = <float>z
        xyzi[3] = <float>intensity
        for k in range(values.size()):
            if self.column_data[k] != NULL:
                values[k] = (<const float*>(<const char*>self.column_data[k] + j * self.column_stride[k]))[0]
            else:
                values[k] = <float>(<double>self.columns[k][j])
        return 0


cdef int encode_scalar_scales(ParticleField* field, object scalar_scales) except -1:
    cdef size_t k = 0
    for name, scale in scalar_scales.items():
        if k >= field.m_scalarNames.size():
            raise ValueError("'scalar_scales' lists more scalars than its length says")
        field.m_scalarNames[k] = text_from_utf8(name.encode())
        field.m_scalarScales[k] = encode_scale(scale)
        k += 1
    return 0


cdef int encode_metadata(ParticleField* field, object scales, object bounds, object attributes) except -1:
    encode_particle_field_scales(field[0], scales)
    corner1, corner2 = bounds
    x1, y1, z1 = corner1
    x2, y2, z2 = corner2
    cdef BoundingBoxT[double]* box = new BoundingBoxT[double](<double>x1, <double>x2, <double>y1, <double>y2,
                                                              <double>z1, <double>z2)
    try:
        field.SetMeasurementVolumeBounds(box[0])
    finally:
        del box
    encode_new_attributes(field.m_attributes, attributes)
    return 0


cdef bint plain_particles(object particles) except -1:
    """A one-dimensional array of particle_t records at the offsets 0, 4, 8 and 12."""
    if not isinstance(particles, np.ndarray) or particles.ndim != 1:
        return False
    dtype = particles.dtype
    if dtype is particle_t:
        return True
    if dtype != particle_t or dtype.itemsize != 16:
        return False
    cdef Layout layout = particle_layout(dtype, False)
    return layout.fast and layout.x == 0 and layout.y == 4 and layout.z == 8 and layout.intensity == 12


cdef bint plain_values(object values, Py_ssize_t count) except -1:
    """A one-dimensional float32 array of at least `count` values."""
    return (isinstance(values, np.ndarray) and values.ndim == 1 and values.dtype == FLOAT32
            and values.shape[0] >= count)


cdef int append_track(ParticleField* field, uint64_t track_id, ParticleSource source, vector[float]& values,
                      Bounds bounds, bint track_bounds) except -1:
    """Appends the particles of one track one by one."""
    cdef float xyzi[4]
    cdef Py_ssize_t j
    for j in range(source.count):
        source.read(j, xyzi, values, bounds, track_bounds)
        field.AppendParticleToTrack(track_id, Particle(xyzi[0], xyzi[1], xyzi[2], xyzi[3]), values)
    return 0


cdef int write_tracks(ParticleField* field, object tracks, list names, vector[float]& values, Bounds bounds,
                      bint track_bounds) except -1:
    """The tracks in order. As long as their particles are particle_t arrays and their
    scalars float32 arrays, they are gathered and written in one pass; from the first
    track in another form on, every particle is appended on its own."""
    cdef uint32_t S = field.SnapshotsPerBlockCount()
    cdef uint32_t block, pulse
    cdef uint64_t track_id
    cdef Py_ssize_t count
    cdef TrackBatch batch
    cdef bint gathering = True
    cdef Py_buffer view
    cdef ParticleSource source = ParticleSource()
    if isinstance(tracks, (list, tuple)):
        batch.reserve(len(tracks), len(names))
    for track in tracks:
        start = track.start
        if S > 2:
            block, pulse = start
        else:
            block = start
            pulse = 0
        track_id = field.CreateTrack(block, pulse)
        particles = track.particles
        if gathering and plain_particles(particles):
            count = particles.shape[0]
            columns = []
            if count > 0 and names:
                track_scalars = track.scalars
                columns = [track_scalars[name] for name in names]
            if all(plain_values(column, count) for column in columns):
                if count == 0:
                    continue
                PyObject_GetBuffer(particles, &view, PyBUF_STRIDES)
                batch.addTrack(field[0], track_id, block * S + pulse, <unsigned int>min(count, 0xFFFFFFFF), view)
                for column in columns:
                    PyObject_GetBuffer(column, &view, PyBUF_STRIDES)
                    batch.addColumn(view)
                continue
            source.set_particles(particles)
            source.set_columns(columns)
        else:
            source.set_particles(particles)
            if source.count > 0 and names:
                track_scalars = track.scalars
                source.set_columns([track_scalars[name] for name in names])
            else:
                source.set_columns([])
        if gathering:
            batch.fill(field[0], len(names), track_bounds, bounds.low, bounds.high)
            gathering = False
        append_track(field, track_id, source, values, bounds, track_bounds)
    if not batch.empty():
        batch.fill(field[0], len(names), track_bounds, bounds.low, bounds.high)
    return 0


cdef int encode_custom_field(ParticleField* field, dict custom, dict scalar_scales, object tracks) except -1:
    encode_scalar_scales(field, scalar_scales)
    cdef uint32_t B = field.BlockCount()
    cdef uint32_t S = field.SnapshotsPerBlockCount()
    cdef vector[float] values
    values.resize(len(scalar_scales))
    cdef Bounds bounds = Bounds()
    cdef bint given_bounds = "bounds" in custom
    times = custom["times"]
    names = list(scalar_scales)
    cdef ParticleSource source = ParticleSource()
    cdef float xyzi[4]
    cdef uint32_t i, p
    cdef Py_ssize_t j
    if tracks is not None:
        write_tracks(field, tracks, names, values, bounds, not given_bounds)
    else:
        all_particles = custom["particles"]
        for i in range(B):
            block_particles = all_particles[i]
            for p in range(S):
                snapshot_particles = block_particles if S == 1 else block_particles[p]
                source.set_particles(snapshot_particles)
                if source.count > 0 and names:
                    all_scalars = custom["scalars"]
                    if S == 1:
                        source.set_columns([all_scalars[name][i] for name in names])
                    else:
                        source.set_columns([all_scalars[name][i][p] for name in names])
                else:
                    source.set_columns([])
                for j in range(source.count):
                    source.read(j, xyzi, values, bounds, not given_bounds)
                    field.AppendParticleToSnapshot(i, p, Particle(xyzi[0], xyzi[1], xyzi[2], xyzi[3]), values)
    for i in range(B):
        for p in range(S):
            field.SetSnapshotTime(i, p, times[i] if S == 1 else times[i][p])
    encode_metadata(field, custom["scales"] if "scales" in custom else create_empty_scales(),
                    custom["bounds"] if given_bounds else bounds.corners(), custom.get("attributes", {}))
    return 0


cdef ParticleField* custom_field(dict custom) except NULL:
    """The field that a custom dict describes, owned by the caller."""
    scalar_scales, tracks = validate_custom_particle_field(custom)
    times = custom["times"]
    cdef Py_ssize_t B = len(times)
    first = times[0]
    cdef Py_ssize_t S
    if type(first) is float or type(first) is np.float64:
        S = 1
    else:
        S = len(first)
    cdef Py_ssize_t N = len(scalar_scales)
    cdef unique_ptr[ParticleField] field
    field.reset(new ParticleField(<uint32_t>B, <uint32_t>S, <uint32_t>N))
    encode_custom_field(field.get(), custom, scalar_scales, tracks)
    return field.release()


def write_particles(field, path):
    """Writes a particle field as a set at the path.

    field: a field that read_particles returned, or a dict:
      "times": a float per time step (a time-resolved field), or per block a sequence of
        one float per pulse (double- and multi-pulse fields); required, not empty;
      "particles": per block (per block and pulse) the particles, (x, y, z, intensity)
        records such as arrays of ondrek.types.particles.particle_t; one entry per entry
        of "times";
      or "tracks": an iterable of ondrek.types.particles.Track (then "particles" is not
        read); each track's scalars are a dict from scalar name to one value per particle;
      "scalars": the scalar values of the particles of "particles", a dict from scalar
        name to values shaped as "particles" (one value per particle);
      "scalar_scales": a dict from scalar name to Scale; a scalar with values but without
        a scale gets Scale() (factor 1, offset 0);
      "scales": FrameScales of x, y, z and intensity; "bounds": two corners (x, y, z)
        (else the box around the particles, rounded outwards); "attributes": a dict.
    path: str, bytes or os.PathLike (pathlib.Path) naming the set's folder (its ".set"
    file goes beside it).

    Returns None. Raises, before anything is written, KeyError for a missing entry,
    TypeError for an entry of the wrong kind and ValueError for lengths that do not fit
    each other (each naming the entry), ValueError for a field of another type, ValueError
    for a path that names no set, as write_set (its last part ".", "..", ".set" or nothing,
    or a name ending in a blank or a dot), FileExistsError for a folder at the path that
    is not a set and holds files (an empty folder is taken) and for a user's text at the
    set's ".set" name (a file holding no set parameters), each named; and
    OSError with the system's errno and the file as filename when a file of the set cannot be
    created or written (errno.ENOSPC for a full disk, PermissionError, ...); RuntimeError
    with the library's text when the set cannot be written for another reason. The field
    is written under the set's lock, waiting (without the interpreter lock) for a call that
    holds it; Ctrl-C stops that wait with KeyboardInterrupt, nothing written."""
    # The set's folder as the set layer names it ("x.set" names the set "x"): the store and
    # the attributes that follow it go to the one set.
    # A name through links is the real set it means (set_files.linked_set), as for write_set.
    folder = set_files.linked_set(set_files.named_set_folder(os.fsdecode(os.fspath(path))))
    cdef QString target = core_path(folder)
    set_files.check_parents(folder)
    set_files.check_not_user_folder(folder, "a particle field is written as a new set or over a set")
    cdef unique_ptr[ParticleField] built
    if isinstance(field, dict):
        built.reset(custom_field(field))
    elif not isinstance(field, _ParticleFieldBase):
        raise ValueError("expected a particle field returned by read_particles or a custom dict, got "
                         + type(field).__name__)
    # The field and its attributes are written under the set's lock, taken once for both;
    # a wait for another call that holds it is stopped by Ctrl-C.
    cdef unique_ptr[SetDoor] door
    door.reset(enter_set_door(PY_DOOR_OTHER, target, True))
    if built.get() != NULL:
        store_particle_field(target, built.get()[0])
    else:
        field._store_at(folder)
    cdef AttributesContainer version
    encode_new_attributes(version, {"_ondrekVersion": __version__})
    append_global_attributes(target, version)
    return None
