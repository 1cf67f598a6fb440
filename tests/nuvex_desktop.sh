#!/usr/bin/env bash
# Nuvex on a desktop: a private X server with a window manager. The main window has its frame and
# title bar, the settings' Left and Top place the frame, and a saved position off every screen
# still leaves the title bar on the screen.
set -u
program=$1
work=$(mktemp -d)
xpid=""; wmpid=""; pid=""
cleanup() {
  for p in $pid $wmpid $xpid; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps)"; exit 1; }
done
cd "$work"
export XDG_CONFIG_HOME=$work/config HOME=$work XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
wmpid=$!
sleep 1

# Prints the frame's left, top and the title bar's height of the main window, once its place has
# settled (the settings are applied a moment after the window first shows).
frame_of() {
  local id extents x y last="" same=0
  id=$(xdotool search --sync --limit 1 --name "QZ7RT Nuvex") || return 1
  for _ in $(seq 100); do
    sleep 0.2
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [ -n "$extents" ] || continue
    x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
    if [ "$x,$y" = "$last" ]; then same=$((same + 1)); else same=0; last="$x,$y"; fi
    [ "$same" -ge 12 ] && break
  done
  [ -n "$extents" ] || return 1
  IFS=', ' read -r left right top bottom <<<"$extents"
  echo "$((x - left)) $((y - top)) $top"
}

failures=0
check() {  # name, settings, expected left or "-", expected top or "-"
  local name=$1 ini=$2 want_left=$3 want_top=$4 got fl ft title
  printf '%b' "$ini" >"$work/NUVEX.INI"
  "$program" >"$work/out.log" 2>&1 &
  pid=$!
  got=$(frame_of)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
  if [ -z "$got" ]; then
    echo "FAIL $name: no framed main window"; cat "$work/out.log"; failures=$((failures + 1)); return
  fi
  read -r fl ft title <<<"$got"
  local ok=1
  [ "$title" -ge 10 ] || ok=0
  [ "$want_left" = "-" ] || [ "$fl" -eq "$want_left" ] || ok=0
  [ "$want_top" = "-" ] || [ "$ft" -eq "$want_top" ] || ok=0
  # At least 100 pixels of the title bar lie on the 1024 x 768 screen.
  [ "$ft" -ge 0 ] && [ "$ft" -le $((768 - title)) ] && [ "$fl" -ge -400 ] && [ "$fl" -le 924 ] || ok=0
  if [ "$ok" -eq 1 ]; then
    echo "ok   $name: frame at $fl,$ft, title bar $title px"
  else
    echo "FAIL $name: frame at $fl,$ft, title bar $title px (want $want_left,$want_top)"; failures=$((failures + 1))
  fi
}

check "saved position places the frame" '[Window]\r\nLeft=120\r\nTop=90\r\n' 120 90
check "position above and left of the screen" '[Window]\r\nLeft=-3000\r\nTop=-2000\r\n' - 0
check "position below and right of the screen" '[Window]\r\nLeft=5000\r\nTop=4000\r\n' - -
check "no saved position" '' - -
[ "$failures" -eq 0 ]
