#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lumaweave needs.
# Idempotent: prints nothing and touches no package list when all is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache mold git python3 clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libstb-dev libfreetype-dev fonts-roboto-unhinted
  libjsoncpp-dev rapidjson-dev libasio-dev libglm-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libminizip-dev zlib1g-dev libcurl4-openssl-dev libserialport-dev liblo-dev
  xvfb xauth libgl1-mesa-dri xdotool ffmpeg sox socat liblo-tools zenity unzip zip openssl xdg-utils
)

# One dpkg-query for the whole list: a call per package took seconds at every start. A package
# dpkg does not know at all is left out of its answer, so it counts as missing too.
declare -A installed=()
while read -r package status; do
  [ "$status" = "install ok installed" ] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
