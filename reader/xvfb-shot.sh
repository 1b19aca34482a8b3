#!/bin/sh
# Shows the reader in a real X server (Xvfb) through the SDL2 backend with an article of
# the bundled sample, as a user starts it (database and title on the command line), and
# checks the window's caption, the page's URL and that a screenshot of the screen shows a
# drawn page (many colours, not an empty screen).
#   xvfb-shot.sh <vellumor-import> <vellumor-drive> <sample dump> <work folder>
# Exits 77 (skipped) when Xvfb or ImageMagick is missing. Every wait is bounded.
set -eu
scripts=$(dirname "$0")/../scripts
. "$scripts/xvfb-common.sh"
import_tool=$1
drive=$2
dump=$3
work=$4
xvfb_require_tools Xvfb import identify timeout
xvfb_enter_work "$work"
rm -f screen.png window.png out.txt
timeout 60 "$import_tool" "$dump" sample.dorv --force >/dev/null
xvfb_shot_run 80 100 "VELLUMOR_BACKEND=sdl '$drive' reader --program '$work/Vellumor' --db '$work/sample.dorv' \
    --title 'Albert Einstein' print frmMain print-url pause 300 shot window.png pause 4000 > out.txt"
cat out.txt
expected='Vellumor 1.1.0 | sample.dorv | Albert Einstein
/wiki/Albert%20Einstein'
if [ "$(cat out.txt)" != "$expected" ]; then
  echo "unexpected caption or URL"
  exit 1
fi
xvfb_check_colours 50 "the screen shows no drawn page"
