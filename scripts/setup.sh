#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the examples and the
# benchmarks need, when any is missing. Idempotent; quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libpugixml-dev zlib1g-dev liblz4-dev libfmt-dev libboost-dev libnanoflann-dev nettle-dev
  libgtest-dev libbenchmark-dev
  python3-dev python3-numpy python3-lz4 python3-pytest python3-pil python3-venv cython3 locales
)
if [[ "${WEX_SETUP_FUZZ:-0}" == 1 ]]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Another install may hold the package manager's lock: wait for it rather than fail.
    # apt-get update does not wait for the lock of the package lists; it is tried again.
    lock=(-o DPkg::Lock::Timeout=${WEX_SETUP_LOCK_TIMEOUT:-600})
    for attempt in 1 2 3 4 5 6; do
      apt-get "${lock[@]}" update -qq && break
      [[ $attempt -lt 6 ]] || exit 1
      echo "setup: could not update the package lists; trying again in 10 s" >&2
      sleep 10
    done
    apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
    echo "setup: installed ${missing[*]}"
  else
    echo "setup: missing packages; run as root:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# The tests check that number texts do not change under a locale with a decimal
# comma; they skip that check when no such locale exists.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [[ $(id -u) -eq 0 ]]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not generate de_DE.UTF-8 (tests will skip it)" >&2
  else
    echo "setup: optional: sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  fi
fi
