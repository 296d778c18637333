#!/bin/sh
# A user's scripted switcher, bound to alt+shift+1 with xbindkeys: activates
# the game window after the active one (in wmctrl's order, wrapping around).
active=$(xprop -root -notype _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
first=""
next=""
take=0
for entry in $(wmctrl -lp | awk '{ print $1 ":" $3 }'); do
  id=${entry%%:*}
  pid=${entry##*:}
  case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
    *Tarvox*) ;;
    *) continue ;;
  esac
  [ -z "$first" ] && first=$id
  if [ "$take" = 1 ]; then
    next=$id
    break
  fi
  [ "$((id))" = "$((active))" ] && take=1
done
[ -z "$next" ] && next=$first
[ -n "$next" ] && exec wmctrl -i -a "$next"
