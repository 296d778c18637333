#!/usr/bin/env bash
# Starts the app. With a DISPLAY it runs there. Without one it starts a private
# virtual desktop (Xvfb on a free display, openbox without key bindings) with
# three demo game windows, runs the app on it and keeps a screenshot of the
# screen up to date; everything it started is stopped when the app ends or on
# Ctrl-C.
set -euo pipefail

app="$(realpath "$1")"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app"
fi

client="$(dirname "$app")/TarvoxGame/fake-client"
for tool in Xvfb openbox xprop import; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (make deps installs it)" >&2; exit 1; }
done
[ -x "$client" ] || { echo "run.sh: no demo client at $client (make build makes it)" >&2; exit 1; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/tarvox-desktop-XXXXXX")"
pids=()
cleanup() {
  trap - EXIT INT TERM
  for (( i=${#pids[@]}-1; i>=0; i-- )); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Xvfb picks a free display and tells its number on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
wait_for test -s "$dir/display" || { echo "run.sh: Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset XAUTHORITY

cat >"$dir/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
</openbox_config>
XML
openbox --sm-disable --config-file "$dir/openbox.xml" >"$dir/openbox.log" 2>&1 &
pids+=($!)
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  { echo "run.sh: openbox did not start" >&2; exit 1; }

for title in "Tarvox - Alice (Aurora)" "Tarvox - Brom (Aurora)" "Tarvox - Cyra (Aurora)"; do
  "$client" --title "$title" --size 320x200 </dev/null >/dev/null 2>&1 &
  pids+=($!)
done
wait_for sh -c '[ "$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o 0x | wc -l)" -ge 3 ]' ||
  echo "run.sh: the demo windows did not all appear" >&2

shot="$dir/screen.png"
( while true; do
    import -window root "$dir/next.png" 2>/dev/null && mv -f "$dir/next.png" "$shot"
    sleep 2
  done ) &
pids+=($!)

echo "Virtual desktop on DISPLAY=$DISPLAY with three demo game windows."
echo "Screenshot (refreshed every 2 s): $shot"
echo "Look at it with an image viewer, or: DISPLAY=$DISPLAY xwininfo -root -tree. Ctrl-C stops everything."

status=0
"$app" || status=$?
echo "tarvox-tabs ended with status $status."
exit "$status"
