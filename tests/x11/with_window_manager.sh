#!/bin/sh
# Runs its arguments under a window manager (openbox) on the X display in
# $DISPLAY, so windows get frames, placement and focus as on a desktop, and
# stops the window manager afterwards. Exits with the arguments' status, or
# 2 when the window manager does not come up.
set -u

if [ -z "${DISPLAY:-}" ]; then
  echo "with_window_manager: no X display (DISPLAY is empty)" >&2
  exit 2
fi
if [ "$#" -eq 0 ]; then
  echo "usage: with_window_manager.sh command [arguments...]" >&2
  exit 2
fi

openbox --sm-disable >/dev/null 2>&1 &
wm=$!

# Up once it has named itself on the root window, as managers conforming to
# the desktop's window hints do; about a second on a loaded machine.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "with_window_manager: openbox ended at start" >&2
    exit 2
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    echo "with_window_manager: openbox did not come up within 20 s" >&2
    kill "$wm" 2>/dev/null
    exit 2
  fi
  sleep 0.1
done

"$@"
status=$?

kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
