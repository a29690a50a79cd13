#!/usr/bin/env bash
# The main job: set-up, build, and show where the module is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh"
BUILD_DIR="$build" bash "$top/scripts/build.sh"
echo "module: $build/plugin/AVIgnoreRulePolicy.dll"
