#!/bin/sh
# Runs a command inside a virtual X server of its own and ends that server after it.
#   xvfb-private.sh <screen> <command> [<argument>...]      (<screen>: e.g. 1280x1024x24)
# The server picks a display number that is free at that moment and tells it back
# (-displayfd), so any number of runs can start at once without two taking one number (a
# number chosen by looking for a free lock file first can be taken by another run in
# between). It listens on its local socket only. The command's exit status is the
# script's; on its end, or when the script is told to stop, the server is sent SIGTERM and
# waited for, so that it removes its socket and leaves nothing behind.
set -eu
screen=$1
shift
work=$(mktemp -d)
server=
command=
finish() {
  [ -n "$command" ] && kill "$command" 2>/dev/null || true
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    n=0
    while [ $n -lt 300 ] && kill -0 "$server" 2>/dev/null; do
      sleep 0.1
      n=$((n + 1))
    done
    kill -KILL "$server" 2>/dev/null || true
    server=
  fi
  rm -rf "$work"
}
trap 'finish; exit 143' TERM INT HUP
trap finish EXIT

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/server.log" 2>&1 &
server=$!
n=0
while [ $n -lt 300 ] && ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    break
  fi
  sleep 0.1
  n=$((n + 1))
done
if ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
  echo "Xvfb did not start:"
  cat "$work/server.log"
  exit 1
fi
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset XAUTHORITY
# The command runs in the background so that a stop signal reaches the trap at once.
"$@" &
command=$!
rc=0
wait "$command" || rc=$?
command=
exit $rc
