#!/bin/sh
# Shows the importer's window in a real X server (Xvfb) through the SDL2 backend, driven as a
# user drives it (both file names typed, "Import Now!" clicked) until the import of the
# bundled sample has finished, and checks the final progress text and that a screenshot of
# the screen shows the drawn window (not an empty screen).
#   xvfb-shot.sh <vellumor-drive> <sample dump> <work folder>
# Exits 77 (skipped) when Xvfb or ImageMagick is missing. Every wait is bounded.
set -eu
scripts=$(dirname "$0")/../scripts
. "$scripts/xvfb-common.sh"
drive=$1
dump=$2
work=$3
xvfb_require_tools Xvfb import identify timeout
xvfb_enter_work "$work"
rm -f screen.png window.png out.txt sample.dorv
xvfb_shot_run 100 300 "VELLUMOR_BACKEND=sdl '$drive' importer type edtXmlFile '$dump' \
    type edtDatabaseFile '$work/sample.dorv' fail-when lblProgress 'Error: ' timeout 60 \
    click btnExecute wait lblProgress 'Import finished successfully!' print lblProgress \
    pause 300 shot window.png pause 4000 > out.txt"
cat out.txt
if [ "$(cat out.txt)" != "Import finished successfully!" ]; then
  echo "the import did not finish as expected"
  exit 1
fi
xvfb_check_colours 8 "the screen shows no drawn window"
