#!/usr/bin/env bash
# Configures a build folder with CMake and Ninja; quiet when it works, the
# whole output when it does not.
# Usage: scripts/configure.sh BUILD_DIR [CMAKE_ARG...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
shift
if ! out=$(cmake -S . -B "$build" -G Ninja "$@" 2>&1); then
  printf '%s\n' "$out" >&2
  exit 1
fi
