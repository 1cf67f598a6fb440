#!/usr/bin/env bash
# Starts Velmora on the offscreen platform in a private folder: with /Port, /Root and /Start it
# must listen on 127.0.0.1, answer a PHP page, end cleanly on SIGTERM and save its settings; a
# failed command line must end with a non-zero status and save nothing.
set -u
program=$1
. "$(dirname "$0")/program_env.sh"
ini=$XDG_CONFIG_HOME/Velmora/Velmora.ini

# --- a started server ---
mkdir "$work/site"
printf '<?php echo "sum=", 2 + 3;\n' >"$work/site/index.php"
port=$(free_port)
"$program" "/Port=$port" "/Root=$work/site" /Start >"$work/out.log" 2>&1 &
pid=$!
wait_for can_connect "$port" || fail "nothing listens on 127.0.0.1:$port"
reply=$(exec 3<>"/dev/tcp/127.0.0.1/$port"; printf 'GET / HTTP/1.0\r\n\r\n' >&3; timeout 10 cat <&3)
[[ $reply == "HTTP/1.1 200 OK"*$'\r\n\r\n'"sum=5" ]] || fail "unexpected reply: $reply"
terminate "$pid"
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
grep -qx "edPort.Text=\"$port\""$'\r' "$ini" || fail "port not saved: $(cat "$ini")"
grep -qxF "edRoot.Text=\"$work/site\""$'\r' "$ini" || fail "root not saved: $(cat "$ini")"
can_connect "$port" && fail "still listening after the end"

# --- failed command lines: the error box stays up until the signal ---
rm -rf "$XDG_CONFIG_HOME"
for args in "/Foo|Error parsing parameter - /Foo" "/Port=abc|Port must be an integer value." \
            "/Root=$work/none|Folder '$work/none' does not exist."; do
  "$program" "${args%%|*}" >"$work/out.log" 2>&1 &
  pid=$!
  wait_for grep -qF "${args#*|}" "$work/out.log" || fail "no message for ${args%%|*}"
  terminate "$pid"
  [ "$status" != 0 ] || fail "exit status 0 for ${args%%|*}"
  [ ! -e "$ini" ] || fail "settings saved after ${args%%|*}"
done
exit 0
