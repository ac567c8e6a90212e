#!/usr/bin/env bash
# Runs a command on the X display in $DISPLAY under openbox, as a
# photographer's desktop shows windows: decorated top levels, popups without
# frames, dialogs placed by the window manager. With ZV_ATTEMPT_DIR set, a
# later run of the same test says so first, so a log shows the retry.
# Usage: with_window_manager.sh <test name> <command...>
set -u
name="$1"
shift
# A retry's own output shows only if it fails too: the run's script names
# the retries that passed from the attempts counted here.
source "$(dirname "${BASH_SOURCE[0]}")/walk_attempts.sh"
source "$(dirname "${BASH_SOURCE[0]}")/bounded_end.sh"
[ -n "${ZV_ATTEMPT_DIR:-}" ] && zv_attempt_begin "$name" "$ZV_ATTEMPT_DIR"
# How long openbox may take to manage the display on a loaded machine.
deadline=${ZV_WM_START_SECONDS:-120}
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_window_manager.XXXXXX") || exit 1
spy=
wm=
finish() {
  [ -n "$spy" ] && kill "$spy" 2>/dev/null
  [ -n "$wm" ] && zv_end_within "$wm" openbox
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "[window manager] $* (display $DISPLAY)" >&2
  [ -s "$work/openbox.log" ] && sed 's/^/[window manager] openbox: /' "$work/openbox.log" >&2
  exit 1
}

# A client holds the display from before openbox starts until it manages
# it: an X server resets when its last client leaves, and a reset drops a
# connection still being set up, so a quick check that came and went while
# openbox, slower to start on a loaded machine, was still connecting left
# openbox without a display. The same client reports the root window's
# properties as they change, so the wait ends when openbox announces itself.
mkfifo "$work/root" || fail "no pipe for watching the root window"
xprop -root -spy >"$work/root" 2>&1 &
spy=$!
exec 3<"$work/root"
if ! IFS= read -r -t "$deadline" first <&3 || [[ "$first" != *"("*")"* ]]; then
  fail "the X server did not answer: ${first:-nothing within $deadline s}"
fi
openbox --sm-disable >"$work/openbox.log" 2>&1 3<&- &
wm=$!
started=$SECONDS
# The walk's first window must meet a running manager, or it is placed as
# on a bare server.
until IFS= read -r -t 1 line <&3 && [[ "$line" == "_NET_SUPPORTING_WM_CHECK(WINDOW): window id"* ]]; do
  if ! kill -0 "$wm" 2>/dev/null; then
    wait "$wm"
    status=$?
    wm=
    fail "openbox ended (status $status) before it took the display"
  fi
  kill -0 "$spy" 2>/dev/null || fail "the X server went away while openbox started"
  [ $((SECONDS - started)) -ge "$deadline" ] && fail "openbox did not take the display within $deadline s"
done
# Nobody reads the watch any more: unread, it would stall on a full pipe.
kill "$spy" 2>/dev/null
wait "$spy" 2>/dev/null
spy=
exec 3<&-
rc=0
"$@" || rc=$?
zv_end_within "$wm" openbox
wm=
[ "$rc" = 0 ] && [ -n "${ZV_ATTEMPT_DIR:-}" ] && zv_attempt_passed "$name" "$ZV_ATTEMPT_DIR"
exit "$rc"
