#!/bin/sh
# Runs framedemo's scripted run (--script) in a virtual X server: at every checkpoint the
# demo names, takes a screenshot of the window's rectangle and checks that the screen shows
# exactly what the window drew; the demo itself checks the controls' state.
#   xvfb-script.sh <framedemo executable> <work folder>
# Exits 77 (skipped) when Xvfb or ImageMagick is missing. Every wait is bounded.
set -eu
scripts=$(dirname "$0")/../../scripts
. "$scripts/xvfb-common.sh"
demo=$1
work=$2
xvfb_require_tools Xvfb import compare timeout
xvfb_enter_work "$work"
rm -f ./*.png ./*.ready ./*.done ./*.result status
timeout 100 sh "$scripts/xvfb-private.sh" 1280x1024x24 sh -c "
  VELLUMOR_BACKEND=sdl '$demo' --script . > demo.log 2>&1 &
  pid=\$!
  for step in controls more back dropped picked message; do
    n=0
    while [ ! -e \$step.ready ] && [ \$n -lt 200 ]; do sleep 0.1; n=\$((n + 1)); done
    [ -e \$step.ready ] || break
    read x y w h < \$step.ready
    tries=0
    while [ \$tries -lt 10 ]; do
      sleep 0.3
      import -window root -crop \${w}x\${h}+\$x+\$y +repage \$step.shot.png || true
      diff=\$(compare -metric AE \$step.shot.png \$step.png null: 2>&1 || true)
      echo \"\$diff\" > \$step.result
      [ \"\$diff\" = 0 ] && break
      tries=\$((tries + 1))
    done
    touch \$step.done
  done
  wait \$pid
  echo \$? > status" || true
cat demo.log 2>/dev/null || true
failed=0
for step in controls more back dropped picked message; do
  result=$(cat $step.result 2>/dev/null || echo "no checkpoint")
  if [ "$result" != "0" ]; then
    echo "$step: the screen differs from the window's drawing: $result"
    failed=1
  fi
done
if [ "$(cat status 2>/dev/null || echo none)" != "0" ]; then
  echo "the scripted run failed (exit status $(cat status 2>/dev/null || echo none))"
  failed=1
fi
[ $failed = 0 ] && echo "every checkpoint shows on the X server as drawn"
exit $failed
