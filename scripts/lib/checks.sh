# shellcheck shell=bash
# The checks of a test written in shell, one line each and a count at the end. Source
# this file, then:
#
#   check NAME COMMAND...   # PASS or FAIL, and NAME; under a failure, what COMMAND
#                           # printed, indented
#   ...
#   checks_done             # prints "N passed, N failed"; fails when any check did
#
# COMMAND runs in a subshell (its output is taken), so it cannot set variables here.

checks_passed=0
checks_failed=0

check() {
  local name=$1
  shift
  local out
  if out=$("$@" 2>&1); then
    checks_passed=$((checks_passed + 1))
    echo "PASS  $name"
  else
    checks_failed=$((checks_failed + 1))
    echo "FAIL  $name"
    [ -z "$out" ] || printf '%s\n' "$out" | sed 's/^/      /'
  fi
}

checks_done() {
  echo "$checks_passed passed, $checks_failed failed"
  [ "$checks_failed" -eq 0 ]
}
