#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: its own HOME and XDG folders, Xvfb with a
# small window manager (full screen and maximise only take effect under one), a private
# D-Bus session and an unlocked keyring.
#   scripts/headless.sh COMMAND [ARG...]      (LX_SCREEN=1024x700x24 for another screen size)
set -euo pipefail
if [ -z "${LX_HEADLESS_INNER:-}" ]; then
  tmp=$(mktemp -d /tmp/okurova-headless.XXXXXX)
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
         XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp/tmp" LX_HEADLESS_INNER=1 LX_HEADLESS_TMP="$tmp"
  display=""
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
  Xvfb "$display" -screen 0 "${LX_SCREEN:-1920x1080x24}" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
  for _ in $(seq 1 200); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY="$display"
  set +e
  dbus-run-session -- "$0" "$@" 2> >(grep -v -E 'dbus-daemon|Failed to set fd limit' >&2)
  exit $?
fi

# Inside the D-Bus session.
eval "$(printf 'okurova-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
openbox >/dev/null 2>&1 &
wm=$!
# A sound server with one null sink, so Web Audio has an output to run on (LX_HEADLESS_NO_AUDIO=1 leaves it out).
pa=""
if [ -z "${LX_HEADLESS_NO_AUDIO:-}" ] && command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=okurova_null" \
    --load="module-native-protocol-unix" >/dev/null 2>&1 &
  pa=$!
fi
sleep 0.3
set +e
"$@"
rc=$?
kill "$wm" $pa 2>/dev/null
wait "$wm" $pa 2>/dev/null
exit $rc
