#!/usr/bin/env bash
# Runs every test suite and ends with one line "N passed, N failed" summing them all.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
if ! scripts/build.sh; then echo "build failed"; echo "0 passed, 1 failed"; exit 1; fi
mkdir -p build/test-results
results=build/test-results
rm -f "$results"/*

passed=0
failed=0
count() { passed=$((passed + $1)); failed=$((failed + $2)); echo "== $3: $1 passed, $2 failed"; }

# TypeScript type check of the interface layer counts as one check.
if (cd ui && npx tsc --noEmit -p .); then count 1 0 "typecheck"; else count 0 1 "typecheck"; fi

# The committed pictures: sizes, pattern holes and pieces, sprite boxes (tools/pictures/check.mjs).
if node tools/pictures/check.mjs; then count 1 0 "pictures"; else count 0 1 "pictures"; fi

# C++ unit and service tests (CTest).
ctest --test-dir build --output-on-failure -j "$(nproc)" --output-junit "$root/$results/ctest.xml" > "$results/ctest.log" 2>&1
tail -n 30 "$results/ctest.log"
read -r p f < <(node scripts/count-results.mjs junit "$results/ctest.xml")
count "$p" "$f" "ctest"

# Interface unit tests (Vitest).
(cd ui && npx vitest run --reporter=default --reporter=json --outputFile="$root/$results/vitest.json")
read -r p f < <(node scripts/count-results.mjs vitest "$results/vitest.json")
count "$p" "$f" "vitest"

# End-to-end suites (node's test runner): the real host under Xvfb via WebKitWebDriver,
# and the document in headless Chromium.
for suite in ui/e2e/*/; do
  name=$(basename "$suite")
  ls "$suite"*.test.mjs >/dev/null 2>&1 || continue
  LX_ROOT="$root" scripts/headless.sh node --test --test-concurrency=1 \
    --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$results/e2e-$name.tap" "$suite"*.test.mjs
  read -r p f < <(node scripts/count-results.mjs tap "$results/e2e-$name.tap")
  count "$p" "$f" "e2e $name"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
