# Ends a helper process of a walk (the X server, the window manager) within
# a bound: a TERM, then after [seconds] a KILL, said on stderr, so a helper
# that ignores its end can never hold the walk's runner until its limit.
# Sourced by on_free_display.sh and with_window_manager.sh.
# Usage: zv_end_within <pid> <what> [seconds]
zv_end_within() {
  local pid="$1" what="$2" seconds="${3:-10}" waited=0
  kill "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((seconds * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "[walk helpers] $what did not end within $seconds s of its TERM: killed" >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}
