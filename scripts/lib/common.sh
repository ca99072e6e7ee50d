# shellcheck shell=bash
# What the scripts and the test runners share. Source this file, then:
#
#   log_tail FILE [LINES]

# Prints the last LINES (20) lines of a log to stderr.
log_tail() {
  echo "--- last lines of $1 ---" >&2
  tail -n "${2:-20}" "$1" >&2 || true
}
