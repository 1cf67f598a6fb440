#!/usr/bin/env bash
# Starts a program on the offscreen platform in a private folder, ends it with SIGTERM and
# expects a clean exit with status 0.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config HOME=$work QT_QPA_PLATFORM=offscreen
"$program" >"$work/out.log" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "program ended before SIGTERM"; cat "$work/out.log"; exit 1
fi
kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "program still running 10 s after SIGTERM"; kill -KILL "$pid"; exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
