#!/usr/bin/env bash
# Set-up, build, then the road benchmark and the review's under Wine with
# its own persistent wineserver. Prints the date, the core count and the
# figures. Arguments go to the road benchmark: [repeats] [size...].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh"
BUILD_DIR="$build" bash "$top/scripts/build.sh"

# A server already serving the build tree's prefix (a test run, say) is
# used as it is and left running.
if "$build/wineserver.sh" start; then
    trap '"$build/wineserver.sh" stop' EXIT
else
    echo "bench: using the wineserver already running for $build/wineprefix" >&2
fi

echo "date: $(date '+%Y-%m-%d %H:%M:%S %Z')"
echo "cores: $(nproc)"
echo
"$build/wine-run.sh" "$build/bench/bench_road.exe" "$@"
echo
"$build/wine-run.sh" "$build/bench/bench_history.exe" "$@"
echo
"$build/wine-run.sh" "$build/bench/bench_reach.exe"
echo
"$build/wine-run.sh" "$build/bench/bench_review.exe"
