#!/usr/bin/env bash
# Velmora on the offscreen platform, with scripts that do not end by themselves: a sleeping script
# is ended at /PHPMaxSecs (a 500, logged) while a static fetch that waited behind it is answered
# right after; SIGTERM during a script that lifted its own limit ends the program within 5 s, with
# its settings saved.
set -u
program=$1
. "$(dirname "$0")/program_env.sh"
ini=$XDG_CONFIG_HOME/Velmora/Velmora.ini
now_ms() { date +%s%3N; }

mkdir "$work/site"
printf '<?php sleep(30); echo "woke";\n' >"$work/site/sleep.php"
printf 'static\n' >"$work/site/a.txt"
port=$(free_port)
url=http://127.0.0.1:$port
"$program" "/Port=$port" "/Root=$work/site" /PHPMaxSecs=3 /Start >"$work/out.log" 2>&1 &
pid=$!
wait_for can_connect "$port" || fail "nothing listens on 127.0.0.1:$port"

# --- a sleeping script is ended at the limit; the fetch behind it follows at once ---
start=$(now_ms)
curl -s -o "$work/sleep.body" -w '%{http_code} ' --max-time 40 "$url/sleep.php" >"$work/sleep.status" &
sleeper=$!
sleep 0.5
curl -s -o "$work/a.body" --max-time 40 "$url/a.txt"
static_done=$(now_ms)
wait "$sleeper"
[ "$(cat "$work/sleep.status")" = "500 " ] || fail "sleep.php answered $(cat "$work/sleep.status")"
grep -q "Maximum execution time of 3 seconds exceeded" "$work/sleep.body" || fail "500 page: $(cat "$work/sleep.body")"
[ "$(cat "$work/a.body")" = "static" ] || fail "static fetch answered: $(cat "$work/a.body")"
took=$((static_done - start))
[ "$took" -lt 5000 ] || fail "the static fetch behind the sleeping script took $took ms"
grep -q "sleep.php: Maximum execution time of 3 seconds exceeded; answered with 500" "$work/out.log" ||
  fail "no log line for the time-out"

# --- SIGTERM while a script runs: the program ends within 5 s and saves its settings ---
# Sets up the script, starts it and ends the program with SIGTERM once it runs.
terminate_during() {
  printf '%s\n' "$2" >"$work/site/$1"
  rm -f "$work/site/running" "$ini"
  curl -s -o /dev/null --max-time 40 "$url/$1" &
  local client=$!
  wait_for test -e "$work/site/running" || fail "$1 did not start"
  local start
  start=$(now_ms)
  terminate "$pid"
  local took=$(($(now_ms) - start))
  kill "$client" 2>/dev/null
  [ "$status" = 0 ] || fail "$1: exit status $status after SIGTERM"
  [ "$took" -lt 5000 ] || fail "$1: SIGTERM took $took ms"
  grep -qx "edPort.Text=\"$port\""$'\r' "$ini" || fail "$1: settings not saved: $(cat "$ini" 2>&1)"
  grep -qx "edPhpMaxTime.Text=\"3\""$'\r' "$ini" || fail "$1: time limit not saved: $(cat "$ini")"
}

# A script that lifted its own limit and waits forever, and whose end would wait forever too.
terminate_during loop.php '<?php set_time_limit(0);
register_shutdown_function(function () { while (true) usleep(1000); });
class Forever { function __destruct() { while (true) usleep(1000); } }
$f = new Forever;
touch(__DIR__ . "/running");
while (true) usleep(1000);'
# A script inside one call of the engine that computes for hours and looks at nothing meanwhile.
"$program" "/Port=$port" "/Root=$work/site" /PHPMaxSecs=3 /Start >>"$work/out.log" 2>&1 &
pid=$!
wait_for can_connect "$port" || fail "nothing listens on 127.0.0.1:$port after the restart"
terminate_during hash.php '<?php touch(__DIR__ . "/running"); password_hash("x", PASSWORD_BCRYPT, ["cost" => 31]);'
exit 0
