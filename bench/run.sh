#!/usr/bin/env bash
# Benchmarks. Prints figures and ratios; never part of the test suites.
#   bench/run.sh            every benchmark
#   bench/run.sh startup    one of: startup, vault, service, program, reading, eye, exposure, attention, teacher, motion
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
want="${1:-all}"
run() { [ "$want" = all ] || [ "$want" = "$1" ]; }
if run startup; then echo "== start-up"; scripts/headless.sh node bench/startup.mjs "${LX_STARTUP_RUNS:-10}" 2>/dev/null; fi
if run vault; then echo "== vault"; scripts/headless.sh build/host/okurova-bench-vault --keyring 2>/dev/null; fi
if run service && [ -x bench/service/run.sh ]; then echo "== results service"; bench/service/run.sh; fi
if run program && [ -x bench/program/run.sh ]; then echo "== daily plan"; bench/program/run.sh; fi
if run reading; then echo "== reading pacing (block, guided, ladder)"; node bench/reading/pacing.mjs; fi
if run eye; then echo "== eye stimulus timing (Chromium and the real host)"; scripts/headless.sh node bench/eye/timing.mjs "${LX_EYE_BENCH_SECONDS:-120}" 2>/dev/null; fi
if run exposure; then echo "== word-recognition exposure"; scripts/headless.sh node bench/reading/exposure.mjs "${LX_EXPOSURE_SAMPLES:-5}" 2>/dev/null; fi
if run attention; then echo "== attention item timing"; scripts/headless.sh node bench/attention/timing.mjs 2>/dev/null; fi
if run teacher; then echo "== teacher class page"; scripts/headless.sh node bench/teacher/classPage.mjs 2>/dev/null; fi
if run motion; then echo "== follow-and-remember motion"; scripts/headless.sh node bench/motion/smoothness.mjs 2>/dev/null; fi
