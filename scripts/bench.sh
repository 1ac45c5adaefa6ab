#!/usr/bin/env bash
# Sets up, builds the benchmarks in release mode (-O2) and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${WEX_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DWEX_BUILD_TESTS=OFF -DWEX_BUILD_EXAMPLES=OFF -DWEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build"
# Every bench_* program runs, bench_native_sets among them (sizes: WEX_BENCH_SET_BUFFERS,
# WEX_BENCH_SET_FRAMES, WEX_BENCH_SET_FILES) and bench_particle_sets (WEX_BENCH_PARTICLE_SNAPSHOTS;
# it stores and loads its sets in TMPDIR, about twice the field of 1 GB) and bench_multi_sets
# (WEX_BENCH_MULTI_BUFFERS, WEX_BENCH_MULTI_FILES, WEX_BENCH_MULTI_SAMPLES; 40 buffers of 2 MB
# and 40,000 hard links of one small file in TMPDIR), bench_plot_sets (WEX_BENCH_XY_LISTS,
# WEX_BENCH_SCATTER_POINTS; an XY-plot set of about 600 MB and a scatter-plot set in TMPDIR),
# bench_stream_sets (WEX_BENCH_STREAM_IMAGES; recordings of 2560 x 2160 frames and a
# 10,000-image set in TMPDIR) and bench_stream_writers (WEX_BENCH_WRITER_MB,
# WEX_BENCH_WRITER_QUEUE; one recording pass of about 2 GB at a time in TMPDIR, removed after
# each pass, and about 1.8 GB of frame copies in memory; zlib passes of that size take
# minutes each).
# A program whose table has a FAILED row exits non-zero: the others still run, and this
# script then exits non-zero naming them.
failed=()
for b in "$build"/bench/bench_*; do
  [[ -f "$b" && -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" "$@" || failed+=("$(basename "$b")")
done
echo "== python_buffer_files"
PYTHONPATH="$build/python" /usr/bin/python3 bench/python_buffer_files.py || failed+=(python_buffer_files)
echo "== python_particles"
PYTHONPATH="$build/python" /usr/bin/python3 bench/python_particles.py || failed+=(python_particles)
echo "== python_sets"
WEX_STREAM_SET_WRITER="$build/bench/stream_set_writer" PYTHONPATH="$build/python" /usr/bin/python3 bench/python_sets.py || failed+=(python_sets)
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
