#!/bin/sh
# Shows the reader in a real X server (Xvfb) through the SDL2 backend with an article of
# the bundled sample, as a user starts it (database and title on the command line), and
# checks the window's caption, the page's URL and that a screenshot of the screen shows a
# drawn page (many colours, not an empty screen).
#   xvfb-shot.sh <vellumor-import> <vellumor-drive> <sample dump> <work folder>
# Exits 77 (skipped) when xvfb-run or ImageMagick is missing. Every wait is bounded.
set -eu
import_tool=$1
drive=$2
dump=$3
work=$4
for tool in xvfb-run import identify timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
mkdir -p "$work"
cd "$work"
rm -f screen.png window.png out.txt
timeout 60 "$import_tool" "$dump" sample.dorv --force >/dev/null
timeout 80 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
  VELLUMOR_BACKEND=sdl '$drive' reader --program '$work/Vellumor' --db '$work/sample.dorv' \
    --title 'Albert Einstein' print frmMain print-url pause 300 shot window.png pause 4000 > out.txt &
  pid=\$!
  n=0
  while [ \$n -lt 100 ] && ! [ -s window.png ]; do sleep 0.2; n=\$((n + 1)); done
  sleep 0.5
  import -window root screen.png
  wait \$pid
"
cat out.txt
expected='Vellumor 1.1.0 | sample.dorv | Albert Einstein
/wiki/Albert%20Einstein'
if [ "$(cat out.txt)" != "$expected" ]; then
  echo "unexpected caption or URL"
  exit 1
fi
colours=$(identify -format '%k' screen.png)
echo "screenshot: $(identify -format '%wx%h' screen.png), $colours colours"
if [ "$colours" -lt 50 ]; then
  echo "the screen shows no drawn page"
  exit 1
fi
