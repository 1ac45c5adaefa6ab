#!/usr/bin/env bash
# Sets up, builds in release mode and runs the main example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${WEX_RUN_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEX_BUILD_TESTS=OFF -DWEX_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target codec_roundtrip
"$build/examples/codec_roundtrip" "$@"
