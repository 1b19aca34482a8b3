#!/bin/sh
# Runs a test executable with a GoogleTest filter inside a virtual X server.
#   xvfb-run-tests.sh <test executable> <filter> [<seconds>]
# Exits 77 (skipped) when xvfb-run is missing; the run is bounded in time (240 seconds
# unless given).
set -eu
for tool in xvfb-run timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
exec timeout "${3:-240}" xvfb-run -a -s "-screen 0 1280x1024x24" "$1" --gtest_filter="$2"
