#!/bin/sh
# Resizes framedemo's anchored form (--anchors) as a person does, by dragging the
# bottom-right corner of the frame that a window manager (openbox) put around it, with
# input through the X server (xdotool): once larger, once smaller than it started. After
# each drag it checks where the controls are, from the places the demo writes when its
# size changes: each keeps its distances to the edges it is anchored to, the label anchored
# to neither side keeps its centre at the same proportion of the width, and the status
# panel stays aligned to the bottom. Screenshots of the screen before and after each drag
# are left in the work folder (before.png, grown.png, shrunk.png) to look at.
#   xvfb-anchors.sh <framedemo executable> <work folder>
# Exits 77 (skipped) when a tool is missing. Every wait is bounded.
set -eu
scripts=$(dirname "$0")/../../scripts
. "$scripts/xvfb-common.sh"
demo=$1
work=$2
xvfb_require_tools Xvfb openbox xdotool xwininfo xprop import timeout
xvfb_enter_work "$work"
rm -f ./*.png ./*.txt ./*.log places* ready wm-ready status
timeout 100 sh "$scripts/xvfb-private.sh" 1280x1024x24 sh -c '
  openbox --config-file /etc/xdg/openbox/rc.xml --startup "touch wm-ready" >openbox.log 2>&1 &
  wm=$!
  n=0
  while [ $n -lt 100 ] && ! [ -e wm-ready ]; do sleep 0.1; n=$((n + 1)); done
  VELLUMOR_BACKEND=sdl "$1" --anchors --places places.txt --ready ready --seconds 60 \
    >demo.log 2>&1 &
  pid=$!
  n=0
  while [ $n -lt 100 ] && ! [ -e ready ]; do sleep 0.1; n=$((n + 1)); done
  win=$(timeout 10 xdotool search --sync --name "^Vellumor anchors\$" | head -n 1)
  sleep 1
  cp places.txt before.txt
  import -window root before.png
  # A drag of the frame'"'"'s bottom-right corner (the grip at the right end of the handle
  # below the window) by dx, dy in ten steps, pressed and let go in one input sequence.
  drag() {
    info=$(xwininfo -id "$win")
    x=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
    w=$(echo "$info" | sed -n "s/.*Width: *//p")
    h=$(echo "$info" | sed -n "s/.*Height: *//p")
    # The frame around the window: left, right, top, bottom.
    set -- $(xprop -id "$win" _NET_FRAME_EXTENTS | cut -d= -f2 | tr -d ,) "$@"
    gx=$((x + w + $2 - 3))
    gy=$((y + h + $4 / 2))
    steps="mousemove $gx $gy sleep 0.3 mousedown 1 sleep 0.3"
    i=1
    while [ $i -le 10 ]; do
      steps="$steps mousemove $((gx + $5 * i / 10)) $((gy + $6 * i / 10)) sleep 0.05"
      i=$((i + 1))
    done
    xdotool $steps mouseup 1
    # The demo writes its places once it has taken the new size.
    n=0
    while [ $n -lt 50 ] && [ "$(head -n 1 places.txt)" = "$(head -n 1 "$7")" ]; do
      sleep 0.1
      n=$((n + 1))
    done
    sleep 1
  }
  drag 160 120 before.txt
  cp places.txt grown.txt
  import -window root grown.png
  drag -260 -200 grown.txt
  cp places.txt shrunk.txt
  import -window root shrunk.png
  kill $pid
  wait $pid || true
  kill $wm
  wait $wm || true
  echo done > status
' sh "$demo" || true
cat demo.log 2>/dev/null || true
if [ "$(cat status 2>/dev/null || echo none)" != done ]; then
  echo "the run did not finish"
  exit 1
fi

# Compares the places in after with those in before.txt; prints each control that is not
# where its anchors keep it and fails then.
check() {
  echo "$1: $(head -n 1 "$1")"
  awk '
    FNR == NR { was[$1] = $0; next }
    { now[$1] = $0 }
    function same(name, what, expected, actual) {
      if (expected != actual) {
        printf "%s: %s is %d, not %d\n", name, what, actual, expected
        bad = 1
      }
    }
    END {
      split(was["client"], c); W0 = c[2]; H0 = c[3]
      split(now["client"], c); W = c[2]; H = c[3]
      if (W == W0 || H == H0) { print "the drag did not resize the window both ways"; exit 1 }
      for (name in was) {
        if (name == "client") continue
        split(was[name], p); split(now[name], q)
        l0 = p[2]; t0 = p[3]; r0 = p[4]; b0 = p[5]; l = q[2]; t = q[3]; r = q[4]; b = q[5]
        if (name == "NameLabel") { same(name, "left", l0, l); same(name, "top", t0, t) }
        if (name == "NameEdit") {
          same(name, "left", l0, l); same(name, "top", t0, t)
          same(name, "distance to the right", W0 - r0, W - r)
        }
        if (name == "GoButton") {
          same(name, "distance to the right", W0 - r0, W - r)
          same(name, "width", r0 - l0, r - l); same(name, "top", t0, t)
        }
        if (name == "Items") {
          same(name, "left", l0, l); same(name, "top", t0, t); same(name, "width", r0 - l0, r - l)
          same(name, "distance to the bottom", H0 - b0, H - b)
        }
        if (name == "Notes") {
          same(name, "left", l0, l); same(name, "top", t0, t)
          same(name, "distance to the right", W0 - r0, W - r)
          same(name, "distance to the bottom", H0 - b0, H - b)
        }
        if (name == "CancelButton" || name == "OkButton") {
          same(name, "distance to the right", W0 - r0, W - r)
          same(name, "distance to the bottom", H0 - b0, H - b)
          same(name, "width", r0 - l0, r - l); same(name, "height", b0 - t0, b - t)
        }
        if (name == "Centre") {
          # The centre at the same proportion of the width, to the pixel it rounds to.
          centre = (l0 + r0) / 2 * W / W0
          if ((l + r) / 2 < centre - 1 || (l + r) / 2 > centre + 1) {
            printf "%s: centre is %d, not %d\n", name, (l + r) / 2, centre
            bad = 1
          }
          same(name, "width", r0 - l0, r - l)
          same(name, "distance to the bottom", H0 - b0, H - b)
        }
        if (name == "Status") {
          same(name, "left", 0, l); same(name, "right", W, r); same(name, "bottom", H, b)
          same(name, "height", b0 - t0, b - t)
        }
      }
      exit bad
    }' before.txt "$1"
}
failed=0
check grown.txt || failed=1
check shrunk.txt || failed=1
[ $failed = 0 ] && echo "every control kept its anchored place as the window was resized"
exit $failed
