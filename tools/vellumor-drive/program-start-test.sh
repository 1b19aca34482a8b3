#!/bin/sh
# Runs vellumor-drive off-screen and checks that the windows it drives are the programs'
# real windows, made by the programs' own start routine: the reader's status bar and
# search box show the program's default font, "Tahoma" -16 (a window made without the
# start routine shows the status bar in the framework's smaller font), with the title of
# the application as its caption; the importer's window has its caption.
#   program-start-test.sh <vellumor-import> <vellumor-drive> <sample dump> <work folder>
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
    --db "$work/sample.dorv" --title 'Paris' \
    print frmMain print-font StatusBar print-font edtSearch print-font SourceMemo > reader.txt
cat reader.txt
[ "$(cat reader.txt)" = 'Vellumor 1.1.0 | sample.dorv | Paris
Tahoma -16
Tahoma -16
Courier New -16' ] || {
  echo "the reader's window is not the one its program shows"
  exit 1
}
VELLUMOR_BACKEND=offscreen timeout 60 "$drive" importer print frmMain print-font lblProgress \
    > importer.txt
cat importer.txt
[ "$(cat importer.txt)" = 'Vellumor Importer 1.1.0
Tahoma -11' ] || {
  echo "the importer's window is not the one its program shows"
  exit 1
}
rm -rf "$work"
