# desktop.sh: a private virtual desktop for run.sh and screenshots.sh: Xvfb on
# a free display, openbox without key bindings, and three demo game windows
# whose titles name a character and a class. Sourced, not run.
#
#   desktop_start CLIENT   starts it all; sets DISPLAY and DESKTOP_DIR
#   desktop_spawn CMD...   starts CMD in the background and stops it with the rest
#   desktop_stop           stops everything started here, newest first
#
# desktop_start installs desktop_stop as the EXIT trap and turns Ctrl-C and
# SIGTERM into an exit, so nothing is left running however the script ends.

DESKTOP_TITLES=("Tarvox - Alice (Mage)" "Tarvox - Brom (Warrior)" "Tarvox - Cyra (Druid)")
DESKTOP_DIR=""
desktop_pids=()

# One at a time, each given up to five seconds to end: the app shuts down
# cleanly only while its X server is still there.
desktop_stop() {
  trap - EXIT INT TERM
  local pid
  for (( i=${#desktop_pids[@]}-1; i>=0; i-- )); do
    pid="${desktop_pids[i]}"
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  desktop_pids=()
  [ -n "$DESKTOP_DIR" ] && rm -rf "$DESKTOP_DIR"
  DESKTOP_DIR=""
}

# In a session of its own: Ctrl-C reaches only the script, which then stops
# the app before the X server it needs to shut down cleanly.
desktop_spawn() {
  setsid "$@" &
  desktop_pids+=($!)
}

# Waits up to $1 seconds for a command to succeed.
desktop_wait_for() {
  local limit=$(( $1 * 10 ))
  shift
  for (( n=0; n<limit; n++ )); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

desktop_start() {
  local client="$1"
  for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "desktop: $tool is missing (make deps installs it)" >&2; return 1; }
  done
  [ -x "$client" ] || { echo "desktop: no demo client at $client (make build makes it)" >&2; return 1; }

  DESKTOP_DIR="$(mktemp -d "${TMPDIR:-/tmp}/tarvox-desktop-XXXXXX")"
  trap desktop_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  # Xvfb picks a free display and tells its number on descriptor 3.
  desktop_spawn Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$DESKTOP_DIR/display" 2>"$DESKTOP_DIR/xvfb.log"
  desktop_wait_for 10 test -s "$DESKTOP_DIR/display" ||
    { echo "desktop: Xvfb did not start:" >&2; cat "$DESKTOP_DIR/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$DESKTOP_DIR/display")"
  unset XAUTHORITY

  cat >"$DESKTOP_DIR/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
</openbox_config>
XML
  desktop_spawn openbox --sm-disable --config-file "$DESKTOP_DIR/openbox.xml" >"$DESKTOP_DIR/openbox.log" 2>&1
  desktop_wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "desktop: openbox did not start" >&2; return 1; }

  # Each client says "ready" once the window manager has mapped its window,
  # which can take a while on a first start (openbox loads its theme and
  # fonts before it manages anything): wait for what they say, not for a
  # count of listed windows within a fixed time.
  local n=0
  for title in "${DESKTOP_TITLES[@]}"; do
    desktop_spawn "$client" --title "$title" --size 320x200 </dev/null >"$DESKTOP_DIR/client$n.out" 2>&1
    n=$((n + 1))
  done
  local missing=()
  for (( i=0; i<n; i++ )); do
    desktop_wait_for 30 grep -q '^ready' "$DESKTOP_DIR/client$i.out" || missing+=("${DESKTOP_TITLES[i]}")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "desktop: these demo windows did not appear within 30 s: ${missing[*]}" >&2
  fi
  return 0
}
