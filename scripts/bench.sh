#!/usr/bin/env bash
# Set-up, build, then the road benchmark under Wine with its own persistent
# wineserver. Prints the date, the core count and the figures. Arguments go
# to the benchmark: [repeats] [size...].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh"
BUILD_DIR="$build" bash "$top/scripts/build.sh"

"$build/wineserver.sh" start
trap '"$build/wineserver.sh" stop' EXIT

echo "date: $(date '+%Y-%m-%d %H:%M:%S %Z')"
echo "cores: $(nproc)"
echo
"$build/wine-run.sh" "$build/bench/bench_road.exe" "$@"
