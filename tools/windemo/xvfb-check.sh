#!/bin/sh
# Shows the demo window in a real X server (Xvfb) through the SDL2 backend, takes a
# screenshot of the screen and checks that the window shows exactly the pixels the
# off-screen backend draws for the same window.
#   xvfb-check.sh <demo executable> <work folder> [options the demo takes first...]
# Exits 77 (skipped) when Xvfb or ImageMagick is missing. Every wait is bounded.
set -eu
demo=$1
work=$2
shift 2
first="$*"
for tool in Xvfb import compare identify timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
mkdir -p "$work"
cd "$work"
rm -f shot.png ref.png ready result
x=50
y=40
VELLUMOR_BACKEND=offscreen timeout 30 "$demo" $first --png ref.png
size=$(identify -format '%wx%h' ref.png)
# Inside the X server: start the demo, wait until its window is shown, then compare
# screenshots with the reference a few times (the server may still be drawing).
timeout 80 sh "$(dirname "$0")/../../scripts/xvfb-private.sh" 1280x1024x24 sh -c "
  VELLUMOR_BACKEND=sdl '$demo' $first --x $x --y $y --seconds 60 --ready ready &
  pid=\$!
  n=0
  while [ ! -e ready ] && [ \$n -lt 300 ]; do sleep 0.1; n=\$((n + 1)); done
  tries=0
  while [ \$tries -lt 10 ]; do
    sleep 0.5
    import -window root -crop $size+$x+$y +repage shot.png || true
    diff=\$(compare -metric AE shot.png ref.png null: 2>&1 || true)
    echo \"\$diff\" > result
    [ \"\$diff\" = 0 ] && break
    tries=\$((tries + 1))
  done
  kill \$pid 2>/dev/null || true
  wait \$pid 2>/dev/null || true" || true
if [ ! -e ready ]; then
  echo "the demo window did not appear on the X server"
  exit 1
fi
diff=$(cat result 2>/dev/null || echo "no screenshot")
if [ "$diff" != "0" ]; then
  echo "the window on the X server differs from the off-screen drawing: $diff pixels"
  exit 1
fi
echo "the window on the X server shows the off-screen drawing ($size pixels)"
