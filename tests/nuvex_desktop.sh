#!/usr/bin/env bash
# Nuvex on a desktop: a private X server with a window manager. The main window has its frame and
# title bar, the settings' Left and Top place the frame, and a saved position off every screen
# still leaves the title bar on the screen. With a private sound server and rigctld over Hamlib's
# dummy rig, every notch of the mouse wheel over the spectrum moves the rig's VFO once. Given the
# window tests' program too, it runs those of them that need a real window manager: windows opened
# while the stay-on-top setup dialog is up come up above it with the focus, the status bar's
# notices read whole at the window's first size, and a window started on top shows its hints.
set -u
program=$1
apptests=${2:-}
work=$(mktemp -d)
xpid=""; wmpid=""; pid=""; pulsepid=""; rigpid=""
cleanup() {
  for p in $pid $rigpid $pulsepid $wmpid $xpid; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for tool in Xvfb openbox xdotool xwininfo xprop pulseaudio pactl rigctld rigctl python3; do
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

# A private sound server: a null sink whose monitor is the default source.
start_sound() {
  mkdir -p "$work/pulse"
  cat >"$work/pulse/server.pa" <<EOF
load-module module-null-sink sink_name=nuvex_desk_sink rate=44100 channels=2
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink nuvex_desk_sink
set-default-source nuvex_desk_sink.monitor
EOF
  export PULSE_SERVER=unix:$work/pulse/native PULSE_RUNTIME_PATH=$work/pulse
  DBUS_SESSION_BUS_ADDRESS= pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
    --high-priority=no -F "$work/pulse/server.pa" >"$work/pulse/log" 2>&1 &
  pulsepid=$!
  for _ in $(seq 150); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL the private sound server did not start"; cat "$work/pulse/log"; return 1
}

# rigctld over the dummy rig on a free port of 127.0.0.1, set to 7.030 MHz CW; Nuvex's rig 1.
start_rig() {
  rigport=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rigctld -m 1 -T 127.0.0.1 -t "$rigport" >/dev/null 2>&1 &
  rigpid=$!
  for _ in $(seq 100); do rig F 7030000 >/dev/null 2>&1 && break; sleep 0.1; done
  rig M CW 0 >/dev/null 2>&1
  mkdir -p "$work/config/OmniRig"
  printf '[RIG1]\nModel=2\nDevice=127.0.0.1:%s\n' "$rigport" >"$work/config/OmniRig/OmniRig.ini"
}
rig() { rigctl -m 2 -r "127.0.0.1:$rigport" "$@"; }

# Waits up to 10 s for the rig's frequency to read $1; prints what it read last.
rig_reaches() {
  local f=""
  for _ in $(seq 100); do
    f=$(rig f 2>/dev/null)
    [ "$f" = "$1" ] && break
    sleep 0.1
  done
  echo "$f"
  [ "$f" = "$1" ]
}

# Five notches up over the spectrum, one at a time: each moves the VFO by 60 Hz (wheel speed 2),
# and nothing moves it after the last.
wheel_check() {
  local id f="" n want=""
  printf '[Nuvex]\r\nTuneRig=2\r\n' >"$work/NUVEX.INI"
  "$program" >"$work/out.log" 2>&1 &
  pid=$!
  frame_of >/dev/null
  id=$(xdotool search --limit 1 --name "QZ7RT Nuvex")
  xdotool mousemove --window "$id" 290 100
  sleep 0.5
  for n in 1 2 3 4 5; do
    want=$((7030000 + 60 * n))
    xdotool click 4
    f=$(rig_reaches "$want") || break
  done
  sleep 1
  f=$(rig f 2>/dev/null)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
  if [ "$n" -eq 5 ] && [ "$f" = "$want" ]; then
    echo "ok   wheel: five notches moved the VFO five times, to $f Hz"
  else
    echo "FAIL wheel: after notch $n the VFO reads $f, not $want"; cat "$work/out.log"; failures=$((failures + 1))
  fi
}

check "saved position places the frame" '[Window]\r\nLeft=120\r\nTop=90\r\n' 120 90
check "position above and left of the screen" '[Window]\r\nLeft=-3000\r\nTop=-2000\r\n' - 0
check "position below and right of the screen" '[Window]\r\nLeft=5000\r\nTop=4000\r\n' - -
check "no saved position" '' - -
if start_sound && start_rig; then
  wheel_check
else
  failures=$((failures + 1))
fi
if [ -n "$apptests" ]; then
  desk='SetupTest.WindowsOpenedWhileTheDialogIsUpComeAboveItFocused'
  desk+=':MainWindowTest.NoticesReadWholeAtTheFirstWindowSize:MainWindowTest.HintsShowInAWindowStartedOnTop'
  if "$apptests" --gtest_filter="$desk" >"$work/apptests.log" 2>&1; then
    echo "ok   window tests on the desktop: $(grep -c '^\[       OK' "$work/apptests.log") passed"
  else
    echo "FAIL window tests on the desktop"; grep -v '^\[ RUN\|^\[       OK' "$work/apptests.log" | tail -40
    failures=$((failures + 1))
  fi
fi
[ "$failures" -eq 0 ]
