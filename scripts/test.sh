#!/usr/bin/env bash
# Set-up, build and every test under Wine. Exits non-zero when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh"
BUILD_DIR="$build" bash "$top/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
