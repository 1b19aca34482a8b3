#!/bin/sh
# Shows the importer's window in a real X server (Xvfb) through the SDL2 backend, driven as a
# user drives it (both file names typed, "Import Now!" clicked) until the import of the
# bundled sample has finished, and checks the final progress text and that a screenshot of
# the screen shows the drawn window (not an empty screen).
#   xvfb-shot.sh <vellumor-drive> <sample dump> <work folder>
# Exits 77 (skipped) when xvfb-run or ImageMagick is missing. Every wait is bounded.
set -eu
drive=$1
dump=$2
work=$3
for tool in xvfb-run import identify timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
mkdir -p "$work"
cd "$work"
rm -f screen.png window.png out.txt sample.dorv
timeout 100 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
  VELLUMOR_BACKEND=sdl '$drive' importer type edtXmlFile '$dump' \
    type edtDatabaseFile '$work/sample.dorv' fail-when lblProgress 'Error: ' timeout 60 \
    click btnExecute wait lblProgress 'Import finished successfully!' print lblProgress \
    pause 300 shot window.png pause 4000 > out.txt &
  pid=\$!
  n=0
  while [ \$n -lt 300 ] && ! [ -s window.png ]; do sleep 0.2; n=\$((n + 1)); done
  sleep 0.5
  import -window root screen.png
  wait \$pid
"
cat out.txt
if [ "$(cat out.txt)" != "Import finished successfully!" ]; then
  echo "the import did not finish as expected"
  exit 1
fi
colours=$(identify -format '%k' screen.png)
echo "screenshot: $(identify -format '%wx%h' screen.png), $colours colours"
if [ "$colours" -lt 8 ]; then
  echo "the screen shows no drawn window"
  exit 1
fi
