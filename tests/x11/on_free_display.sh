#!/usr/bin/env bash
# Runs a command on a virtual X server (Xvfb) of its own, at a display
# number the server takes itself: it binds the first free one and reports
# it, so runs started side by side, from any build tree on the machine,
# never race for a number as a search of lock files followed by a start
# does. The server admits only clients with its cookie, as xvfb-run's does.
# Usage: on_free_display.sh <server arguments...> -- <command...>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/bounded_end.sh"
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: $0 <server arguments...> -- <command...>" >&2
  exit 2
fi
shift
# How long the server may take to start on a loaded machine.
deadline=${ZV_XVFB_START_SECONDS:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_xvfb.XXXXXX") || exit 1
server=
finish() {
  [ -n "$server" ] && zv_end_within "$server" Xvfb
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "[virtual display] $*" >&2
  [ -s "$work/xvfb.log" ] && sed 's/^/[virtual display] Xvfb: /' "$work/xvfb.log" >&2
  exit 1
}

auth="$work/Xauthority"
cookie=$(mcookie) || fail "no cookie (mcookie)"
# The server loads every cookie of its file, whatever display it names;
# clients look theirs up by the display, added once it is known.
: >"$auth"
xauth -f "$auth" add :0 . "$cookie" >/dev/null 2>&1 || fail "xauth could not write $auth"
mkfifo "$work/display" || fail "no pipe for the display number"
Xvfb -displayfd 3 "${server_args[@]}" -nolisten tcp -auth "$auth" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
if ! IFS= read -r -t "$deadline" number <"$work/display" || [[ ! "$number" =~ ^[0-9]+$ ]]; then
  fail "Xvfb gave no display number: it ended, or took over $deadline s"
fi
xauth -f "$auth" add ":$number" . "$cookie" >/dev/null 2>&1 || fail "xauth could not add display :$number"
rc=0
DISPLAY=":$number" XAUTHORITY="$auth" "$@" || rc=$?
exit "$rc"
