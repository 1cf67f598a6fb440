#!/usr/bin/env bash
# Starts a program on the offscreen platform in a private folder, ends it with SIGTERM and
# expects a clean exit with status 0.
set -u
program=$1
. "$(dirname "$0")/program_env.sh"
"$program" >"$work/out.log" 2>&1 &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "program ended before SIGTERM"
terminate "$pid"
[ "$status" -eq 0 ] || fail "exit status $status"
