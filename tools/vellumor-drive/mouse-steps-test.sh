#!/bin/sh
# Runs vellumor-drive off-screen on the bundled sample with the mouse steps and the
# recorded status panel, and checks what it prints: the link's address while the mouse is
# over it, the wheel's scroll positions (48 pixels a turn of any size), a drag that selects nothing, a right click that
# follows no link, and the drawing progress shown while a page loads, after which the
# panel is empty. A second run checks that the panel is empty, not showing the earlier
# text, once a page is drawn: after following a link the mouse was over, and after a start
# with a title that is not there (its message shows until the random page is drawn). A
# third run checks the cursor shown as the mouse moves: the hand over a link, at once; the
# arrow off it; the I-beam over the search box; and the hand again back on a link.
#   mouse-steps-test.sh <vellumor-import> <vellumor-drive> <sample dump> <work folder>
set -eu
import_tool=$1
drive=$2
dump=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
timeout 60 "$import_tool" "$dump" sample.dorv --force >/dev/null
VELLUMOR_BACKEND=offscreen timeout 60 "$drive" reader --program "$work/Vellumor" \
    --db "$work/sample.dorv" --title 'Albert Einstein' \
    hover-link 'theory of relativity' print-panel StatusBar 0 \
    move HtmlControl 5 300 print-panel StatusBar 0 \
    wheel HtmlControl -120 print-scroll wheel HtmlControl -120 print-scroll \
    wheel HtmlControl 360 print-scroll \
    drag HtmlControl 20 40 300 200 print-selection \
    right-click HtmlControl 30 30 print-url \
    record-panel StatusBar 0 go /wiki/Paris pause 50 print-recorded StatusBar 0 print-url \
    > out.txt
cat out.txt
expected='/wiki/Theory_of_relativity

48
96
48

/wiki/Albert%20Einstein

Drawing: 0 %'
if [ "$(head -n 9 out.txt)" != "$expected" ]; then
  echo "unexpected output before the load"
  exit 1
fi
# Percentages after 0 %, then the emptied panel, then the new page.
tail -n +10 out.txt | head -n -2 | grep -qv '^Drawing: [0-9]* %$' && {
  echo "a recorded text is no progress text"
  exit 1
}
[ "$(tail -n 2 out.txt)" = '
/wiki/Paris' ] || {
  echo "the load did not end with an empty panel and the new page"
  exit 1
}
VELLUMOR_BACKEND=offscreen timeout 60 "$drive" reader --program "$work/Vellumor" \
    --db "$work/sample.dorv" --title 'Albert Einstein' \
    hover-link 'theory of relativity' print-panel StatusBar 0 \
    link 'theory of relativity' print-url print-panel StatusBar 0 print-url \
    > panel.txt
VELLUMOR_BACKEND=offscreen timeout 60 "$drive" reader --program "$work/Vellumor" \
    --db "$work/sample.dorv" --title 'No such page' print-panel StatusBar 0 print-history \
    >> panel.txt
cat panel.txt
sed -n 6p panel.txt | grep -q '^\* /wiki/' || {
  echo "the start with a missing title shows no random page"
  exit 1
}
[ "$(head -n 4 panel.txt)" = "/wiki/Theory_of_relativity
/wiki/Theory%20of%20relativity

/wiki/Theory%20of%20relativity" ] && [ "$(sed -n 5p panel.txt)" = "" ] || {
  echo "the panel keeps an earlier text over the drawn page"
  exit 1
}
VELLUMOR_BACKEND=offscreen timeout 60 "$drive" reader --program "$work/Vellumor" \
    --db "$work/sample.dorv" --title 'Albert Einstein' \
    hover-link 'theory of relativity' print-cursor \
    move HtmlControl 5 300 print-cursor \
    move edtSearch 10 5 print-cursor \
    hover-link 'theory of relativity' print-cursor \
    > cursors.txt
cat cursors.txt
[ "$(cat cursors.txt)" = 'hand
arrow
ibeam
hand' ] || {
  echo "unexpected cursors"
  exit 1
}
