#!/usr/bin/env bash
# Benchmarks. Prints figures and ratios; never part of the test suites.
#   bench/run.sh [startup RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
scripts/headless.sh node bench/startup.mjs "${2:-10}"
if [ -x bench/service/run.sh ]; then bench/service/run.sh; fi
