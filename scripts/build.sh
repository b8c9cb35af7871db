#!/usr/bin/env bash
# Configures and builds everything (host, service, tools, interface document) into build/
# (or $LX_BUILD_DIR, with extra CMake settings in $LX_CMAKE_ARGS).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
dir="${LX_BUILD_DIR:-build}"
read -r -a extra <<< "${LX_CMAKE_ARGS:-}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${LX_BUILD_TYPE:-RelWithDebInfo}" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
