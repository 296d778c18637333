#!/usr/bin/env bash
# Installs every Debian package that the build, the app, the tests and the
# benchmarks need. Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git clang-format
  libasio-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  libsdl2-dev libx11-dev libimgui-dev libstb-dev nlohmann-json3-dev libicu-dev libfmt-dev
  libfontconfig-dev fonts-dejavu-core libgtest-dev libgmock-dev
  # a small font with CJK outlines, for the tests of names DejaVu Sans lacks
  fonts-wqy-microhei
  # tests and benchmarks
  xvfb openbox fluxbox xdotool x11-utils imagemagick util-linux procps libbenchmark-dev
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
