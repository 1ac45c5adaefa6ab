#!/usr/bin/env bash
# Sets up, builds in release mode and runs the main example: buffer files written and
# read back, from C++ and from Python (the codec example is built too).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${WEX_RUN_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEX_BUILD_TESTS=OFF -DWEX_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target buffer_files codec_roundtrip ondrek
"$build/examples/buffer_files" "$@"
echo "== Python (ondrek)"
PYTHONPATH="$build/python" /usr/bin/python3 examples/python/buffer_files.py
