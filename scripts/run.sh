#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Lumaweave,
# passing on any project, picture, music or firmware paths given.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/build-release.sh"
args=()
for a in "$@"; do
  # Relative paths are meant relative to where the user typed the command.
  if [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done
exec "$ROOT/build/release/src/app/lumaweave" "${args[@]}"
