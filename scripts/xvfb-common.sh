# Shared steps of the scripts that run a program in a virtual X server (Xvfb). Sourced,
# not run, with $scripts naming this folder; the scripts using it are plain POSIX sh with
# "set -eu".

# xvfb_require_tools <tool>...: exits 77 (skipped) when one of the tools is missing.
xvfb_require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
}

# xvfb_enter_work <folder>: makes the work folder and changes into it.
xvfb_enter_work() {
  mkdir -p "$1"
  cd "$1"
}

# xvfb_shot_run <seconds> <polls> <command>: runs the shell command (which writes window.png
# when its window is drawn) in a 1280x1024 virtual X server, waits up to <polls> times 0.2 s
# for window.png, then captures the whole screen as screen.png and waits for the command.
xvfb_shot_run() {
  timeout "$1" sh "$scripts/xvfb-private.sh" 1280x1024x24 sh -c "
  $3 &
  pid=\$!
  n=0
  while [ \$n -lt $2 ] && ! [ -s window.png ]; do sleep 0.2; n=\$((n + 1)); done
  sleep 0.5
  import -window root screen.png
  wait \$pid
"
}

# xvfb_check_colours <least> <message>: fails with the message when screen.png shows fewer
# than <least> colours (an empty or undrawn screen).
xvfb_check_colours() {
  colours=$(identify -format '%k' screen.png)
  echo "screenshot: $(identify -format '%wx%h' screen.png), $colours colours"
  if [ "$colours" -lt "$1" ]; then
    echo "$2"
    exit 1
  fi
}
