#!/bin/sh
# Shows the demo window in a real X server (Xvfb) through the SDL2 backend, takes a
# screenshot of the screen and checks that the window shows exactly the pixels the
# off-screen backend draws for the same window.
#   xvfb-check.sh <windemo executable> <work folder>
# Exits 77 (skipped) when xvfb-run or ImageMagick is missing.
set -eu
demo=$1
work=$2
for tool in xvfb-run import compare identify; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
mkdir -p "$work"
cd "$work"
rm -f shot.png ref.png
x=50
y=40
VELLUMOR_BACKEND=offscreen "$demo" --png ref.png
size=$(identify -format '%wx%h' ref.png)
# The demo quits on its own after a few seconds; timeout guards against a hang anyway.
timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
  VELLUMOR_BACKEND=sdl '$demo' --x $x --y $y --seconds 4 &
  pid=\$!
  sleep 2
  import -window root -crop $size+$x+$y +repage shot.png
  wait \$pid"
if [ ! -s shot.png ]; then
  echo "no screenshot was taken"
  exit 1
fi
diff=$(compare -metric AE shot.png ref.png null: 2>&1 || true)
if [ "$diff" != "0" ]; then
  echo "the window on the X server differs from the off-screen drawing in $diff pixels"
  exit 1
fi
echo "the window on the X server shows the off-screen drawing ($size pixels)"
