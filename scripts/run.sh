#!/usr/bin/env bash
# The main job: set-up, build, then the demo of rulehost driving the module.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh"
BUILD_DIR="$build" bash "$top/scripts/build.sh"
BUILD_DIR="$build" bash "$top/scripts/demo.sh"
