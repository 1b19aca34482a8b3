#!/bin/sh
# Runs the importer's window through vellumor-drive where no display is, as a tool that runs
# windows unseen by design does: asked for the off-screen backend without a display, and with
# a DISPLAY where no X server answers and no backend asked for (the driver keeps its choice:
# it runs the window unseen rather than ending as the program does). Each time the window
# imports the bundled sample to its end, in a folder of its own (under TMPDIR) that goes
# with it, so that runs at once never share one.
#   unseen-import-test.sh <vellumor-drive> <sample dump>
set -eu
drive=$1
dump=$2
work=$(mktemp -d)
trap 'cd / && rm -rf "$work"' EXIT
cd "$work"
# A copy of its own, so that the window's settings file is written beside it, in the folder.
cp "$drive" vellumor-drive
n=1999
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
import_unseen() {
  rm -f sample.dorv
  timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u VELLUMOR_BACKEND -u SDL_VIDEODRIVER "$@" \
    ./vellumor-drive importer type edtXmlFile "$dump" type edtDatabaseFile "$work/sample.dorv" \
    fail-when lblProgress "Error: " timeout 100 click btnExecute \
    wait lblProgress "Import finished successfully!" print lblProgress > out.txt
  [ "$(cat out.txt)" = "Import finished successfully!" ] && [ -s sample.dorv ] || {
    echo "the driver did not import the sample unseen ($*): $(cat out.txt)"
    exit 1
  }
}
import_unseen VELLUMOR_BACKEND=offscreen
import_unseen DISPLAY=":$n"
echo "the driver imported the sample unseen, off-screen and where no display answers"
