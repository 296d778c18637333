#!/usr/bin/env bash
# Starts the app. With a DISPLAY it runs there. Without one it starts a private
# virtual desktop (scripts/desktop.sh: Xvfb on a free display, openbox without
# key bindings, three demo game windows), runs the app on it and keeps a
# screenshot of the screen up to date; everything it started is stopped when
# the app ends or on Ctrl-C.
set -euo pipefail

app="$(realpath "$1")"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app"
fi

command -v import >/dev/null || { echo "run.sh: import is missing (make deps installs it)" >&2; exit 1; }
source "$(dirname "$0")/desktop.sh"
desktop_start "$(dirname "$app")/TarvoxGame/fake-client" || exit 1

shot="$DESKTOP_DIR/screen.png"
desktop_spawn bash -c 'while true; do
    import -window root "$1/next.png" 2>/dev/null && mv -f "$1/next.png" "$1/screen.png"
    sleep 2
  done' screenshots "$DESKTOP_DIR"

echo "Virtual desktop on DISPLAY=$DISPLAY with three demo game windows."
echo "Screenshot (refreshed every 2 s): $shot"
echo "Look at it with an image viewer, or: DISPLAY=$DISPLAY xwininfo -root -tree. Ctrl-C stops everything."

# In the background, so that a signal to this script is handled at once.
desktop_spawn "$app"
app_pid="${desktop_pids[-1]}"
status=0
wait "$app_pid" || status=$?
echo "tarvox-tabs ended with status $status."
exit "$status"
