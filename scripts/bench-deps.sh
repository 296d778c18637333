#!/usr/bin/env bash
# Installs the reference programs the benchmarks measure ours against (generic
# desktop tools from Debian) and gnuplot for the plot. Idempotent and quiet.
set -euo pipefail

packages=(tint2 alttab xbindkeys wmctrl gnuplot-nox xdotool)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
