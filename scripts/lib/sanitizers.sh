# shellcheck shell=bash
# The options of a run under AddressSanitizer and UBSan: a report ends the program with
# an error, so the test or fuzz target that ran it fails. Source this file, then:
#
#   sanitizers_export [LSAN_SUPPRESSIONS]
#
# exports ASAN_OPTIONS and UBSAN_OPTIONS, and with a suppressions file LSAN_OPTIONS too.
# tests/CMakeLists.txt adds to them for some tests (ENVIRONMENT_MODIFICATION): no leak
# check where video is drawn, and tst_hostile's allocator limits and suppressions.

sanitizers_export() {
  export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  if [ $# -gt 0 ]; then
    export LSAN_OPTIONS=suppressions=$1:print_suppressions=0
  fi
}
