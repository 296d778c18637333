#!/usr/bin/env bash
# Installs every Debian package that the build, the app, the tests and the
# benchmarks need. Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  libasio-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  libsdl2-dev libx11-dev libimgui-dev libstb-dev nlohmann-json3-dev libicu-dev libfmt-dev
  fonts-dejavu-core libgtest-dev libgmock-dev
  # tests and benchmarks
  xvfb openbox xdotool x11-utils imagemagick util-linux procps libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
