#!/usr/bin/env bash
# Runs a command on the X display in $DISPLAY under openbox, as a
# photographer's desktop shows windows: decorated top levels, popups without
# frames, dialogs placed by the window manager. With ZV_ATTEMPT_DIR set, a
# second run of the same test says so first, so a log shows the retry.
# Usage: with_window_manager.sh <test name> <command...>
set -u
name="$1"
shift
if [ -n "${ZV_ATTEMPT_DIR:-}" ]; then
  mkdir -p "$ZV_ATTEMPT_DIR"
  mark="$ZV_ATTEMPT_DIR/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_')"
  if [ -e "$mark" ]; then echo "[retry] $name: second attempt, the first failed"; fi
  : > "$mark"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The walk's first window must meet a running manager, or it is placed as
# on a bare server.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "[window manager] openbox did not take the display $DISPLAY" >&2
  kill "$wm" 2>/dev/null
  exit 1
fi
rc=0
"$@" || rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
# Passed: a later run of the whole suite is a first attempt again.
[ "$rc" = 0 ] && [ -n "${ZV_ATTEMPT_DIR:-}" ] && rm -f "$mark"
exit "$rc"
