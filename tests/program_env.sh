# Sourced by the whole-program test scripts: a private folder as the working folder, home and
# settings folder on the offscreen platform, removed at exit, and the waits they share. The
# program's output goes to $work/out.log, which fail shows.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config HOME=$work QT_QPA_PLATFORM=offscreen

fail() { echo "$1"; cat "$work/out.log"; exit 1; }

free_port() {
  php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); $n = stream_socket_get_name($s, false);
          echo substr($n, strrpos($n, ":") + 1);'
}

# Waits up to 10 s for the command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Ends the program with SIGTERM and sets status to its exit status.
terminate() {
  kill -TERM "$1"
  wait_for eval "! kill -0 $1 2>/dev/null" || { kill -KILL "$1"; fail "still running 10 s after SIGTERM"; }
  wait "$1"
  status=$?
}

can_connect() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
