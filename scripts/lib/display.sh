# A private X display for GUI tests and the headless demo: Xvfb plus evilwm.
# Source this file, then:
#
#   trap display_stop EXIT
#   display_start          # exports DISPLAY=:N
#   ...
#   display_stop           # safe to call more than once
#
# display_screen, when set, is the screen's size and depth (default 1280x800x24).
#
# A window manager is part of the display because without one Qt's full-screen
# request only sets a state flag, and nothing answers WM_DELETE_WINDOW-style
# closes the way a desktop does.

# wait_until, exited, log_tail.
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

display_xvfb_pid=
display_wm_pid=
display_dir=
display_saved=

# Whether Xvfb has written its display number (into $number) yet.
display_numbered() {
  number=$(head -n 1 "$display_dir/number" 2>/dev/null || true)
  if [[ "$number" =~ ^[0-9]+$ ]] && [ "$(wc -l <"$display_dir/number")" -ge 1 ]; then
    return 0
  fi
  number=
  return 1
}

display_wm_launch() {
  evilwm -fn fixed </dev/null >"$display_dir/evilwm.log" 2>&1 &
  display_wm_pid=$!
}

# Whether the window manager is ready: it has published its EWMH check window. One
# that cannot open the display is started again while $attempts last; one that exits
# otherwise, or once they are spent, counts too, with display_wm_pid emptied.
display_wm_ready() {
  if ! kill -0 "$display_wm_pid" 2>/dev/null; then
    wait "$display_wm_pid" 2>/dev/null || true
    attempts=$((attempts - 1))
    if [ "$attempts" -gt 0 ] && grep -q "can't open display" "$display_dir/evilwm.log"; then
      sleep 0.2
      display_wm_launch
      return 1
    fi
    display_wm_pid=
    return 0
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

display_start() {
  local rc=0 number=

  if [ -n "$display_xvfb_pid" ]; then
    echo "display: already started (DISPLAY=$DISPLAY)" >&2
    return 1
  fi
  display_dir=$(mktemp -d "${TMPDIR:-/tmp}/vormila-display.XXXXXX")

  # -displayfd lets Xvfb pick a free display number itself (no race between
  # choosing a number and binding it) and writes the number once it accepts
  # connections, which is also our readiness signal.
  Xvfb -displayfd 3 -screen 0 "${display_screen:-1280x800x24}" -nolisten tcp \
    3>"$display_dir/number" </dev/null >"$display_dir/xvfb.log" 2>&1 &
  display_xvfb_pid=$!

  # A hang guard; Xvfb is normally up in a fraction of a second.
  if ! wait_until --pid "$display_xvfb_pid" 30 display_numbered; then
    echo "display: Xvfb did not come up" >&2
    log_tail "$display_dir/xvfb.log"
    display_stop
    return 1
  fi
  # Remember the caller's display (if any) so display_stop can put it back.
  display_saved=${DISPLAY-}
  export DISPLAY=":$number"

  # evilwm exits at once unless it finds its font, hence -fn fixed (xfonts-base).
  # Now and then (about one start in fifty, right after another display has
  # stopped) it cannot open a display that other clients open: it is started again.
  local attempts=3
  display_wm_launch
  wait_until --pid "$display_xvfb_pid" 30 display_wm_ready || rc=$?
  if [ "$rc" -eq 2 ]; then
    echo "display: Xvfb exited while evilwm was starting" >&2
    log_tail "$display_dir/xvfb.log"
  elif [ "$rc" -eq 1 ]; then
    echo "display: evilwm did not become ready within 30 s" >&2
    log_tail "$display_dir/evilwm.log"
  elif [ -z "$display_wm_pid" ]; then
    echo "display: evilwm exited during start-up" >&2
    log_tail "$display_dir/evilwm.log"
  else
    echo "display: Xvfb and evilwm on DISPLAY=$DISPLAY" >&2
    return 0
  fi
  display_stop
  return 1
}

# Stops process $1 with SIGTERM, escalating to SIGKILL after a bounded wait.
display_kill() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  wait_until 10 exited "$pid" || true
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

display_stop() {
  # The window manager first: it would otherwise die of a lost X connection and
  # leave a confusing error in its log.
  display_kill "$display_wm_pid"
  display_wm_pid=
  display_kill "$display_xvfb_pid"
  display_xvfb_pid=
  if [ -n "$display_dir" ]; then
    rm -rf "$display_dir"
    display_dir=
  fi
  if [ -n "$display_saved" ]; then
    export DISPLAY=$display_saved
  else
    unset DISPLAY
  fi
  display_saved=
}
