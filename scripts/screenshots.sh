#!/usr/bin/env bash
# Takes the README's pictures from make run's desktop: the bar with the three
# demo tabs, and the bar with the settings panel open, each cropped to the
# window. Runs on a private virtual desktop with a private data folder and
# TMPDIR, so neither the user's configuration nor a running copy is touched.
#   scripts/screenshots.sh [path/to/tarvox-tabs] [output folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$(realpath "${1:-$root/build/tarvox-tabs}")"
out="${2:-$root/docs}"
for tool in xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (make deps installs it)" >&2; exit 1; }
done
[ -x "$app" ] || { echo "screenshots.sh: no program at $app (make build makes it)" >&2; exit 1; }
mkdir -p "$out"

unset DISPLAY
source "$root/scripts/desktop.sh"
desktop_start "$(dirname "$app")/TarvoxGame/fake-client"
mkdir -p "$DESKTOP_DIR/data" "$DESKTOP_DIR/tmp"
XDG_DATA_HOME="$DESKTOP_DIR/data" TMPDIR="$DESKTOP_DIR/tmp" NO_COLOR=1 \
  desktop_spawn "$app" >"$DESKTOP_DIR/app.out" 2>&1
app_pid="${desktop_pids[-1]}"

window=""
find_window() { window="$(xdotool search --pid "$app_pid" 2>/dev/null | head -n1)"; [ -n "$window" ]; }
desktop_wait_for 30 find_window || { echo "screenshots.sh: the bar did not appear" >&2; cat "$DESKTOP_DIR/app.out" >&2; exit 1; }

# x y width height of the window.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
has_size() { [ "$(geometry | cut -d' ' -f3,4)" = "$1 $2" ]; }

# Writes the window's region to $1 once it is all painted (no pixel of the
# renderer's black left), so a frame that lags a resize is not kept.
shoot() {
  local x y w h
  read -r x y w h < <(geometry)
  for _ in $(seq 50); do
    import -window root "$DESKTOP_DIR/screen.png"
    convert "$DESKTOP_DIR/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$DESKTOP_DIR/crop.png"
    if ! convert "$DESKTOP_DIR/crop.png" txt:- | grep -q '#000000'; then
      convert "$DESKTOP_DIR/crop.png" -strip "$1"
      echo "wrote $1 (${w}x${h})"
      return 0
    fi
    sleep 0.1
  done
  echo "screenshots.sh: the window was not painted in time" >&2
  return 1
}

# Three tabs and the gear: 35 x 3 + 24.5 wide.
desktop_wait_for 30 has_size 130 37 || { echo "screenshots.sh: the demo tabs did not appear" >&2; exit 1; }
xdotool mousemove --sync 1200 780  # no hover, no tooltip
shoot "$out/screenshot-bar.png"

read -r x y w h < <(geometry)
xdotool mousemove --sync $((x + w - 12)) $((y + 17)) click 1 mousemove --sync 1200 780
# Three named tabs: the panel is at least 270 x 420, below the bar of 37.
desktop_wait_for 10 has_size 270 457 ||
  { echo "screenshots.sh: the panel did not open" >&2; exit 1; }
shoot "$out/screenshot-panel.png"
