#!/usr/bin/env bash
# Sets up, builds in release mode and runs the main example: buffer files written and
# read back, from C++ and from Python (the codec example is built too), then the attribute
# example: the attributes of a recording through an IM7 file, read back, resolved into a
# name and exported, and the native-set example: sets of numbered IM7 files created,
# appended to, reopened, copied from and removed from (into DIR/NativeSet when a DIR is
# given), and the particle-set example: a time-resolved and a double-pulse field stored,
# loaded eagerly and lazily and compared, a Tecplot file imported and a range copied (into
# DIR/ParticleSets when a DIR is given), and the Python particle example: fields written
# from dicts, read back and walked, and the C++ example's particle sets read, and the overlay
# example: shapes stored in settings and read back, the closed ones drawn into frame 0's
# "Overlay" attribute, written to an IM7 file and read, and the records printed, and the
# plot example: a strain plot and two profiles written as buffers to IM7 files and read back,
# and the set-tools example: a project of native sets whose long names are shortened, one set copied,
# two moved into a trash can and back, the names given back and a source chain followed,
# with the tree after each step and whether every buffer file stayed byte-identical (into
# DIR/SetTools when a DIR is given), the recording-stream example: the files of one
# recording stream by stream (camera frames uncompressed and LZ4 in split files, masks, a
# float scalar field, frame scales, preferred units and AD traces with snippets), read back
# through the reader plug-ins and compared, one line per stream (into DIR/RecordingStreams
# when a DIR is given), the multi-set example: a recording loop of three
# cycles stored as one multi set, reopened, read by sub set and as one set, one cycle copied
# into a second multi set, with each multi set's files, sizes and scan values and whether
# every buffer read back equals the stored one (into DIR/MultiSets when a DIR is given),
# the camera-frame example: synthetic frames encoded as Mono12p with a chain of six steps,
# decoder and chain rebuilt from their stored configurations, the recorded image exported to
# IM7 and read back, with sizes, processing attributes, checksums and a verdict (into
# DIR/CameraFrames when a DIR is given), and the outside-recordings example: a cine file and
# an MRAW recording written from their layouts and read through the frame-reader plug-ins,
# one verdict line per recording (into DIR/OutsideRecordings when a DIR is given); cine_dump
# is built beside it and prints the headers, setup and images of a cine file, the
# derived-set example: over two native sets a linked-range set created and reopened, a
# virtual set built, an offset view appended to and a memory set filled, with each view's
# size, type, one buffer's provenance and whether its data equal the native read (into
# DIR/DerivedSets when a DIR is given), and the plot-set example: an XY-plot set, a
# scatter-plot set with titled coordinates and a 3D-object set of one textured mesh placed
# three times, reopened through the set factory, one line per set (into DIR/PlotSets when a
# DIR is given), and the hypersampling example: a small engine recording (images with device
# data, cycle timestamps, parameters) opened through the set factory as a crank-angle view,
# its phase, cycle and engine speed printed for the raw view and the nearest view at 10
# degrees, and its timestamp file saved and read back (into DIR/Engine when a DIR is given),
# the stream-set example: 200 images of two simulated cameras (one mirrored by a transformer)
# recorded through the stream-set writer and 20 image buffers through the image-buffer
# stream-writer set, each opened through the set factory and compared image by image, one copy
# of each rescaled, one cut short and repaired, one converted into a native set, one line per
# set (into DIR/StreamSets when a DIR is given), and the Python set example: an image set and a vector
# set written from numpy arrays, appended to, read back lazily and compared, and the
# derived-set example's native sets and the stream-set example's recording read, the recording
# copied into a native recording set (into DIR/PythonSets when a DIR is given).
#
# A relative DIR is taken from the folder the script is started in. Every section ends with
# its verdict line; a section that fails does not stop the run, and the run ends with one line
# that counts the sections run and failed. The exit code is 1 when any section failed.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
build=${WEX_RUN_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEX_BUILD_TESTS=OFF -DWEX_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target buffer_files codec_roundtrip ondrek attributes native_sets particle_sets overlay plots \
  set_tools recording_streams multi_sets camera_frames outside_recordings cine_dump derived_sets plot_sets hypersampling stream_sets
[[ $build == /* ]] || build="$root/$build"
examples="$build/examples"
run_python() { PYTHONPATH="$build/python" /usr/bin/python3 "$@"; }

# The sections run where the script was started, so that a relative DIR names a folder there;
# a folder given for the files is made when it does not exist yet.
cd "$caller"
if [[ $# -gt 0 ]]; then
  mkdir -p "$1"
fi
python_particles=$(mktemp -d)
python_sets=$(mktemp -d)
trap 'rm -rf "$python_particles" "$python_sets"' EXIT

sections=0
failed=()
# section NAME COMMAND...: runs one section; a failure is counted and the run goes on.
section() {
  local name=$1 status=0
  shift
  echo "== $name"
  sections=$((sections + 1))
  "$@" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "== $name: FAILED (exit code $status)"
    failed+=("$name")
  fi
}

python_particles_section() {
  local cpp_particle_sets
  if [[ $# -gt 0 ]]; then
    cpp_particle_sets="$1/ParticleSets"
  else
    "$examples/particle_sets" "$python_particles" >/dev/null || return
    cpp_particle_sets="$python_particles/ParticleSets"
  fi
  run_python "$root/examples/python/particles.py" "$python_particles" "$cpp_particle_sets"
}

plots_section() {
  if [[ $# -gt 0 ]]; then
    mkdir -p "$1/Plots" && "$examples/plots" "$1/Plots"
  else
    "$examples/plots"
  fi
}

recording_streams_section() {
  if [[ $# -gt 0 ]]; then
    "$examples/recording_streams" "$1/RecordingStreams"
  else
    "$examples/recording_streams"
  fi
}

python_sets_section() {
  local cpp_sets python_sets_out
  if [[ $# -gt 0 ]]; then
    cpp_sets="$1"
    python_sets_out="$1/PythonSets"
  else
    "$examples/derived_sets" "$python_sets" >/dev/null || return
    "$examples/stream_sets" "$python_sets" >/dev/null || return
    cpp_sets="$python_sets"
    python_sets_out="$python_sets/PythonSets"
  fi
  run_python "$root/examples/python/sets.py" "$python_sets_out" \
    "$cpp_sets/DerivedSets/Cam1" "$cpp_sets/DerivedSets/Cam2" "$cpp_sets/StreamSets/Cameras"
}

section "Buffer files" "$examples/buffer_files" "$@"
section "Python (ondrek)" run_python "$root/examples/python/buffer_files.py"
section "Attributes" "$examples/attributes"
section "Native sets" "$examples/native_sets" "$@"
section "Particle sets" "$examples/particle_sets" "$@"
section "Python particles (ondrek)" python_particles_section "$@"
section "Overlay" "$examples/overlay"
section "Plots" plots_section "$@"
section "Set tools" "$examples/set_tools" "$@"
section "Recording streams" recording_streams_section "$@"
section "Multi sets" "$examples/multi_sets" "$@"
section "Camera frames" "$examples/camera_frames" "$@"
section "Outside recordings" "$examples/outside_recordings" "$@"
section "Derived sets" "$examples/derived_sets" "$@"
section "Plot sets" "$examples/plot_sets" "$@"
section "Hypersampling" "$examples/hypersampling" "$@"
section "Stream sets" "$examples/stream_sets" "$@"
section "Python sets (ondrek)" python_sets_section "$@"

if [[ ${#failed[@]} -eq 0 ]]; then
  echo "== run: $sections sections run, 0 failed"
else
  list=$(printf '%s, ' "${failed[@]}")
  echo "== run: $sections sections run, ${#failed[@]} failed: ${list%, }"
  exit 1
fi
