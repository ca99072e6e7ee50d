# shellcheck shell=bash
# Private, throwaway MariaDB servers on 127.0.0.1 for the tests, the demo and the
# benchmarks. Each server lives in a directory of its own, DIR: DIR/data, DIR/sock
# (root's socket, no password), DIR/pid, DIR/log and DIR/install.log.
# Source this file, then:
#
#   mariadb_install DIR USER                  # a fresh data directory
#   mariadb_start DIR USER [MARIADBD_OPTION...]
#                                             # on a free port, once it answers;
#                                             # sets mariadb_port and mariadb_pid
#   { mariadb_catalogue_sql video; mariadb_reader_sql "$password"; } |
#     mariadb_root_sql DIR/sock
#   ...
#   mariadb_stop DIR WHAT                     # quiet when nothing runs in DIR
#
# A server that must wait for more than its socket (a Galera node) is started with
# mariadb_launch on ports the caller chose with mariadb_free_ports.
# Messages go to stderr under the calling script's name.

# wait_until, exited, log_tail.
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The account the player connects as, SELECT-only.
mariadb_reader=vormila
mariadb_pid=
mariadb_port=
mariadb_movie_sql=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/support" && pwd)/movie.sql

mariadb_say() {
  echo "${0##*/}: $*" >&2
}

# Prints $1 ports nobody listens on right now, one a line. All are held at once
# while they are chosen, so they differ; another process may still take one
# before a server binds it.
mariadb_free_ports() {
  /usr/bin/python3 -c '
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print("\n".join(str(s.getsockname()[1]) for s in held))
' "$1"
}

# Prints a random password of 24 letters and digits, safe inside SQL quotes.
mariadb_password() {
  head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24
}

# Root over socket $1 with no password, the account mariadb_install makes; reads
# SQL on stdin. Further arguments go to the client.
mariadb_root_sql() {
  mariadb --no-defaults --socket="$1" --user=root --batch "${@:2}"
}

# The pid in DIR/pid, if it belongs to a running mariadbd. Checking the command
# name keeps a stale pid file from making us signal some unrelated process.
mariadb_running_pid() {
  local pid
  [ -s "$1/pid" ] || return 1
  pid=$(cat "$1/pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = mariadbd ] || return 1
  echo "$pid"
}

# mariadb_install DIR USER: an empty server's data directory in DIR/data, owned by
# USER, with root logging in over the socket without a password.
mariadb_install() {
  if ! mariadb-install-db --no-defaults --datadir="$1/data" --user="$2" \
         --auth-root-authentication-method=normal --skip-test-db \
         >"$1/install.log" 2>&1; then
    # The server's own error comes before some 25 lines of the script's general
    # advice: the last 20 lines alone held only the advice.
    log_tail "$1/install.log" 200
    mariadb_say "mariadb-install-db failed"
    return 1
  fi
}

# mariadb_launch DIR PORT USER [MARIADBD_OPTION...]: starts mariadbd on
# 127.0.0.1:PORT and returns at once; mariadb_pid is its pid.
mariadb_launch() {
  local dir=$1 port=$2 user=$3
  shift 3
  # Emptied first: a start that fails is judged by what this one logged.
  : >"$dir/log"
  # setsid: the server must outlive the script that starts it and not share its
  # terminal's Ctrl-C; it is stopped explicitly, with mariadb_stop.
  setsid mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
    --user="$user" --pid-file="$dir/pid" \
    "$@" </dev/null >>"$dir/log" 2>&1 &
  mariadb_pid=$!
}

# Whether the server in DIR answers on its socket.
mariadb_answers() {
  mariadb-admin --no-defaults --socket="$1/sock" --user=root \
    --connect-timeout=1 ping >/dev/null 2>&1
}

# Waits until the server in DIR, launched as mariadb_pid, answers on its socket.
# Returns 0 when up, 3 when its port was taken (it has exited), 1 otherwise (it
# is stopped).
mariadb_wait_answer() {
  local dir=$1 rc=0
  # A hang guard; the server is normally up within a second.
  wait_until --pid "$mariadb_pid" 30 mariadb_answers "$dir" || rc=$?
  if [ "$rc" -eq 0 ]; then
    return 0
  elif [ "$rc" -eq 2 ]; then
    if grep -q 'Address already in use' "$dir/log"; then
      return 3
    fi
    mariadb_say "mariadbd exited during start-up"
    log_tail "$dir/log"
    return 1
  fi
  mariadb_say "mariadbd did not answer within 30 s"
  log_tail "$dir/log"
  kill "$mariadb_pid" 2>/dev/null || true
  wait_until 10 exited "$mariadb_pid" || kill -KILL "$mariadb_pid" 2>/dev/null || true
  return 1
}

# mariadb_start DIR USER [MARIADBD_OPTION...]: launches the server on a free port
# and waits until it answers; mariadb_port is the port. A port taken between
# choosing and binding it is a race with other programs, not a fault: the start is
# tried again on another.
mariadb_start() {
  local dir=$1 user=$2 attempt rc=1
  shift 2
  for attempt in 1 2 3 4 5; do
    mariadb_port=$(mariadb_free_ports 1)
    if ! [[ "$mariadb_port" =~ ^[0-9]+$ ]]; then
      mariadb_say "could not find a free TCP port"
      return 1
    fi
    mariadb_launch "$dir" "$mariadb_port" "$user" "$@"
    rc=0
    mariadb_wait_answer "$dir" || rc=$?
    [ "$rc" -eq 3 ] || break
    mariadb_say "port $mariadb_port was taken, trying another (attempt $attempt)"
  done
  [ "$rc" -eq 0 ]
}

# mariadb_stop DIR WHAT: stops the server whose pid is in DIR/pid, if one runs;
# WHAT names it in messages.
mariadb_stop() {
  local pid
  pid=$(mariadb_running_pid "$1") || return 0
  kill "$pid" || return 1
  # InnoDB flushes on shutdown; an empty test server is done in about a second.
  if ! wait_until 30 exited "$pid"; then
    mariadb_say "$2 (pid $pid) did not stop within 30 s; killing it"
    kill -KILL "$pid" 2>/dev/null || true
    if ! wait_until 5 exited "$pid"; then
      mariadb_say "$2 (pid $pid) survived SIGKILL"
      return 1
    fi
  fi
}

# SQL for an empty catalogue: database $1 holding the player's `movie` table, as
# tests/support/movie.sql makes it. Leaves $1 the current database.
mariadb_catalogue_sql() {
  if [ ! -r "$mariadb_movie_sql" ]; then
    mariadb_say "cannot read the movie table's definition, $mariadb_movie_sql"
    return 1
  fi
  printf 'CREATE DATABASE %s;\nUSE %s;\n' "$1" "$1"
  cat "$mariadb_movie_sql"
}

# SQL for the player's SELECT-only account, with password $1. With
# --skip-name-resolve a TCP client is known by its address, so the account is for
# 127.0.0.1, not localhost.
mariadb_reader_sql() {
  cat <<SQL
CREATE USER '$mariadb_reader'@'127.0.0.1' IDENTIFIED BY '$1';
GRANT SELECT ON *.* TO '$mariadb_reader'@'127.0.0.1';
SQL
}
