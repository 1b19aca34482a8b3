#!/bin/sh
# Runs a test executable with a GoogleTest filter inside a virtual X server, optionally
# under a window manager (openbox), as on a desktop, on a screen of 24 bits per pixel or of
# the depth given (8: pixels index the screen's colour map, 256 colours).
#   xvfb-run-tests.sh [--depth <bits>] [--openbox] <test executable> <filter> [<seconds>]
# Exits 77 (skipped) when Xvfb (or, with --openbox, openbox) is missing; the run is
# bounded in time (240 seconds unless given).
set -eu
depth=24
if [ "${1:-}" = "--depth" ]; then
  depth=$2
  shift 2
fi
wm=
if [ "${1:-}" = "--openbox" ]; then
  wm=openbox
  shift
fi
private=$(dirname "$0")/../../../scripts/xvfb-private.sh
for tool in Xvfb timeout $wm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [ -z "$wm" ]; then
  exec timeout "${3:-240}" sh "$private" "1280x1024x$depth" "$1" --gtest_filter="$2"
fi
# Openbox runs its start-up command once it manages the screen: the tests start then, and
# the window manager ends with them.
ready=$(mktemp -d)
trap 'rm -rf "$ready"' EXIT
timeout "${3:-240}" sh "$private" "1280x1024x$depth" sh -c '
  openbox --config-file /etc/xdg/openbox/rc.xml --startup "touch $1/ready" >"$1/openbox.log" 2>&1 &
  wm=$!
  n=0
  while [ $n -lt 100 ] && ! [ -e "$1/ready" ]; do sleep 0.1; n=$((n + 1)); done
  if ! [ -e "$1/ready" ]; then
    echo "openbox did not start:"
    cat "$1/openbox.log"
    kill $wm
    exit 1
  fi
  rc=0
  "$2" --gtest_filter="$3" || rc=$?
  kill $wm
  wait $wm || true
  exit $rc
' sh "$ready" "$1" "$2"
