# shellcheck shell=bash
# A plain web server on 127.0.0.1 for the clips the demo and the benchmarks play
# over HTTP. Source this file, then:
#
#   trap http_stop EXIT
#   http_start DIR LOG     # serves DIR, logs to LOG; sets http_port and http_pid
#   ...
#   http_stop              # safe to call more than once
#
# Python's http.server has no byte ranges: an mp4 it serves needs its index at
# the front (ffmpeg's -movflags +faststart), or the player cannot seek back to it.
# Messages go to stderr under the calling script's name.

# wait_until.
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

http_pid=
http_port=

# Whether the server has said which port it got (into http_port); its log is $1.
http_told_port() {
  http_port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$1")
  [ -n "$http_port" ]
}

http_start() {
  local dir=$1 log=$2
  if [ -n "$http_pid" ]; then
    echo "${0##*/}: the HTTP server is already running (port $http_port)" >&2
    return 1
  fi
  # Port 0 lets the kernel pick a free port, so there is no race for one; the
  # server prints which it got (-u: at once, not when its buffer fills).
  /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" \
    </dev/null >"$log" 2>&1 &
  http_pid=$!
  wait_until --pid "$http_pid" 10 http_told_port "$log" && return 0
  echo "${0##*/}: the HTTP server did not start:" >&2
  cat "$log" >&2
  http_stop
  return 1
}

http_stop() {
  if [ -n "$http_pid" ]; then
    kill "$http_pid" 2>/dev/null || true
    wait "$http_pid" 2>/dev/null || true
  fi
  http_pid=
  http_port=
}
