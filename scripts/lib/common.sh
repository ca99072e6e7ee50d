# shellcheck shell=bash
# What the scripts and the test runners share: waiting until something is ready, and
# the end of a log. Source this file, then:
#
#   wait_until [--pid PID] SECONDS COMMAND...
#   exited PID
#   log_tail FILE [LINES]

# Runs COMMAND every tenth of a second until it succeeds, for at most SECONDS (a whole
# number: a hang guard, not a measure of speed). Returns 0 once it has succeeded, 1
# when the time ran out; with --pid, 2 as soon as process PID has exited, which is how
# a server that fails to start shows. COMMAND runs in this shell, so a function may
# set variables for the caller.
wait_until() {
  # Named so as not to hide a variable of the caller's that COMMAND reads.
  local wait_tenths wait_pid=
  if [ "$1" = --pid ]; then
    wait_pid=$2
    shift 2
  fi
  wait_tenths=$(($1 * 10))
  shift
  while :; do
    if [ -n "$wait_pid" ] && ! kill -0 "$wait_pid" 2>/dev/null; then
      return 2
    fi
    "$@" && return 0
    wait_tenths=$((wait_tenths - 1))
    [ "$wait_tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Whether process PID has gone away (for wait_until).
exited() {
  ! kill -0 "$1" 2>/dev/null
}

# Prints the last LINES (20) lines of a log to stderr.
log_tail() {
  echo "--- last lines of $1 ---" >&2
  tail -n "${2:-20}" "$1" >&2 || true
}
