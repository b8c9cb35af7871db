#!/usr/bin/env bash
# Builds what is needed and opens the program window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/host/okurova "$@"
