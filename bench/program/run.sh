#!/usr/bin/env bash
# The daily plan benchmark: median time per plan and its share of a display frame.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/program/plan.mjs "${LX_PLAN_CALLS:-2000}"
