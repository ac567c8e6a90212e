# The attempts of each walk in one test run, kept in a folder
# ($ZV_ATTEMPT_DIR): a walk's mark holds the number of its attempt that
# runs or last failed, and is removed when one passes; "retried/" keeps, for
# each walk run more than once, its name and its last attempt's number, so
# the run's script can say how many attempts failed and which passed (CTest
# prints a passing retry's output nowhere). Sourced by with_window_manager.sh
# and scripts/test.

# "first", "second", ... for attempt [1].
zv_attempt_ordinal() {
  case "$1" in
    1) echo first ;;
    2) echo second ;;
    3) echo third ;;
    4) echo fourth ;;
    *) echo "number $1" ;;
  esac
}

# The mark of walk [1] in [2].
zv_attempt_mark() {
  printf '%s/%s' "$2" "$(printf '%s' "$1" | tr -c 'A-Za-z0-9._-' '_')"
}

# Counts an attempt of walk [1] in [2] and says so when it is not the first.
zv_attempt_begin() {
  local name="$1" dir="$2" mark before=0
  mkdir -p "$dir/retried"
  mark=$(zv_attempt_mark "$name" "$dir")
  # An empty mark is an attempt counted before marks held numbers.
  if [ -e "$mark" ]; then
    before=$(cat "$mark")
    [[ "$before" =~ ^[0-9]+$ ]] || before=1
  fi
  local attempt=$((before + 1))
  printf '%s\n' "$attempt" > "$mark"
  if [ "$attempt" -gt 1 ]; then
    local earlier="the first failed"
    [ "$before" -gt 1 ] && earlier="the first $before failed"
    echo "[retry] $name: $(zv_attempt_ordinal "$attempt") attempt, $earlier"
    printf '%s\t%s\n' "$name" "$attempt" > "$dir/retried/${mark##*/}"
  else
    rm -f "$dir/retried/${mark##*/}"
  fi
}

# Walk [1] in [2] passed: a later run of the whole suite is a first attempt
# again.
zv_attempt_passed() {
  rm -f "$(zv_attempt_mark "$1" "$2")"
}

# One line for each walk of [1] run more than once: how many of its
# attempts failed, and which passed, if any did.
zv_attempt_lines() {
  local dir="$1" retried name attempt
  for retried in "$dir"/retried/*; do
    [ -f "$retried" ] || continue
    IFS=$'\t' read -r name attempt < "$retried"
    if [ -e "$dir/${retried##*/}" ]; then
      echo "[retry] $name: all its $attempt attempts failed (printed above)"
    elif [ "$attempt" = 2 ]; then
      echo "[retry] $name: its first attempt failed (printed above), the second passed"
    else
      echo "[retry] $name: its first $((attempt - 1)) attempts failed (printed above), the $(zv_attempt_ordinal "$attempt") passed"
    fi
  done
  return 0
}
