#!/usr/bin/env bash
# Builds what is needed, starts the local results service with a demo student, opens the
# program window, and stops the service when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
# The service listens on OKUROVA_SERVICE_PORT (3300 unless set); the window must talk to
# that same port, so its build takes the origin from it.
port="${OKUROVA_SERVICE_PORT:-3300}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "OKUROVA_SERVICE_PORT must be a port number (1-65535), not \"$port\"." >&2
  exit 2
fi
origin="http://127.0.0.1:$port"
if [ "${1:-}" = "--print-settings" ]; then
  echo "service port $port"
  echo "window origin $origin"
  exit 0
fi
scripts/setup.sh
# The window of the run command talks to the local service, so it gets a build of its own
# whose results-service origin is the loopback one.
export LX_BUILD_DIR=build-run
export LX_CMAKE_ARGS="-DOKUROVA_SERVICE_ORIGIN=$origin"
scripts/build.sh

# Local results service: one SQLite file in the local data folder, a demo student whose
# name and PIN come from the environment (a fresh random PIN when none is given).
data="${OKUROVA_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/org.okurova.dorad}"
mkdir -p "$data" && chmod 700 "$data"
export OKUROVA_DEMO_NAME="${OKUROVA_DEMO_NAME:-Deneme Öğrenci}"
if [ -z "${OKUROVA_DEMO_PIN:-}" ]; then
  OKUROVA_DEMO_PIN=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ' | tail -c 5)
  while [ ${#OKUROVA_DEMO_PIN} -lt 4 ]; do OKUROVA_DEMO_PIN="0$OKUROVA_DEMO_PIN"; done
fi
export OKUROVA_DEMO_PIN
service_args=(--port "$port" --sqlite "$data/results.sqlite" --ui-document "$LX_BUILD_DIR"/ui-dist/APP-0.5.69.html)
[ -d assets/pictures ] && service_args+=(--pictures assets/pictures)
teacher_doc="$LX_BUILD_DIR"/teacher-dist/TEACHER-0.5.69.html
[ -f "$teacher_doc" ] && service_args+=(--teacher-document "$teacher_doc")
"$LX_BUILD_DIR"/service/okurova-service "${service_args[@]}" 2>>"$data/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
sleep 0.3
kill -0 "$service_pid" 2>/dev/null || echo "The results service did not start; see $data/service.log"

status=0
"$LX_BUILD_DIR"/host/okurova "$@" || status=$?
exit "$status"
