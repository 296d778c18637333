#!/usr/bin/env bash
# Starts the app on the current display.
set -euo pipefail
exec "$1"
