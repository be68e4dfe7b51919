#!/usr/bin/env bash
# Installs what is missing and builds the release configuration in build/release: the given
# targets, or the whole application when none is named (`simulators` builds the device
# simulators into build/release/tests/sim/).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/release"
bash "$ROOT/scripts/install-deps.sh"
# Configured once: later builds re-run cmake by themselves when a CMakeLists.txt changed.
if [ ! -f "$BUILD/build.ninja" ]; then
  echo "Configuring the release build in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" -j "$(nproc)" "${targets[@]}"
