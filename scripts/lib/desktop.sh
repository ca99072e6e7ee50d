# shellcheck shell=bash
# Nothing from the developer's own desktop leaks into what the scripts run: no
# configuration file, nothing remembered from another run, no sound device. Source
# this file, then:
#
#   desktop_isolate DIR    # exports the XDG folders, made under DIR, and the rest

# The XDG configuration, runtime (0700, as a session's is) and state folders made
# under DIR and exported; the X display Xvfb gives, and no sound output.
desktop_isolate() {
  export XDG_CONFIG_HOME=$1/config XDG_RUNTIME_DIR=$1/runtime XDG_STATE_HOME=$1/state
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
  export QT_QPA_PLATFORM=xcb VORMILA_AUDIO_OUTPUT=null
}
