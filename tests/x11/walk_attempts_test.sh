#!/usr/bin/env bash
# The retry lines of a test run, from the walks' own wrapper on a virtual
# display under openbox: commands that pass at their first, second or third
# attempt, or never, run as the test script runs a walk (twice beside the
# other tests, then once alone), and the closing lines must say how many
# attempts failed and which passed.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/walk_attempts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_walk_attempts.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export ZV_ATTEMPT_DIR="$work/attempts"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Fails until it has run [2] times; counts its runs in [1].
cat > "$work/flaky.sh" <<'SCRIPT'
#!/usr/bin/env bash
n=$(( $(cat "$1" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$1"
[ "$n" -ge "$2" ]
SCRIPT
chmod +x "$work/flaky.sh"

# Up to three attempts of walk [1] that passes at attempt [2].
run_walk() {
  local attempt
  for attempt in 1 2 3; do
    "$here/on_free_display.sh" -screen 0 640x480x24 -- "$here/with_window_manager.sh" "$1" \
      "$work/flaky.sh" "$work/$1.count" "$2" > "$work/$1.$attempt.log" 2>&1 && return 0
  done
  return 1
}

run_walk Walk.PassesFirst 1 || fail "Walk.PassesFirst failed"
run_walk Walk.PassesSecond 2 || fail "Walk.PassesSecond failed"
run_walk Walk.PassesThird 3 || fail "Walk.PassesThird failed"
run_walk Walk.NeverPasses 99 && fail "Walk.NeverPasses passed"
for walk in PassesFirst:1 PassesSecond:2 PassesThird:3 NeverPasses:3; do
  [ "$(cat "$work/Walk.${walk%%:*}.count")" = "${walk##*:}" ] || fail "Walk.${walk%%:*} ran $(cat "$work/Walk.${walk%%:*}.count") times"
done

# Each attempt after the first says so at its start.
grep -qx '\[retry\] Walk.PassesThird: third attempt, the first 2 failed' "$work/Walk.PassesThird.3.log" ||
  fail "the third attempt's line: $(grep retry "$work/Walk.PassesThird.3.log")"
grep -qx '\[retry\] Walk.PassesSecond: second attempt, the first failed' "$work/Walk.PassesSecond.2.log" ||
  fail "the second attempt's line: $(grep retry "$work/Walk.PassesSecond.2.log")"
grep -q '\[retry\]' "$work/Walk.PassesFirst.1.log" && fail "a first attempt named a retry"

expected='[retry] Walk.NeverPasses: all its 3 attempts failed (printed above)
[retry] Walk.PassesSecond: its first attempt failed (printed above), the second passed
[retry] Walk.PassesThird: its first 2 attempts failed (printed above), the third passed'
lines=$(zv_attempt_lines "$ZV_ATTEMPT_DIR")
if [ "$lines" != "$expected" ]; then
  fail "the closing lines:"
  printf '%s\n' "$lines"
fi

# A later run of the suite: a walk that passed starts at its first attempt.
run_walk Walk.PassesThird 1 || fail "Walk.PassesThird failed when run again"
grep -q '\[retry\]' "$work/Walk.PassesThird.1.log" && fail "a passed walk's next run named a retry"
[ -z "$(zv_attempt_lines "$ZV_ATTEMPT_DIR" | grep PassesThird)" ] || fail "a passed walk's next run kept its retry line"

[ "$failed" = 0 ] && echo "walk attempts: all checks passed"
exit "$failed"
