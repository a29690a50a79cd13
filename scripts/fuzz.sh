#!/usr/bin/env bash
# A longer fuzz campaign of every reader than the one CI runs:
#   scripts/fuzz.sh [seconds] [seed]
# (default 600 s and a random seed). Prints the inputs run and any failure;
# each failing input is saved in build/fuzz-failures with the line that
# replays it. A failure worth keeping goes into tests/fuzz/corpus, named
# after its target ("<target>-<what>.bin"), where every campaign runs it;
# one too large to keep is written by tests/fuzz/CMakeLists.txt instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
seconds=${1:-600}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
bash "$top/scripts/setup.sh" >/dev/null
BUILD_DIR="$build" bash "$top/scripts/build.sh" >/dev/null
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
save="$build/fuzz-failures"
mkdir -p "$save"
set +e
"$build/wine-run.sh" "$build/tests/fuzz/fuzz_readers.exe" --seconds "$seconds" --seed "$seed" \
    --corpus "$top/examples" --corpus "$top/tests/fuzz/corpus" \
    --corpus "$build/tests/fuzz/corpus" --save "$save"
rc=$?
set -e
# The history's line parser natively, as long again.
set +e
BUILD_DIR="$build" bash "$top/scripts/fuzz-native.sh" "$seconds"
native=$?
set -e
[ $native = 0 ] || echo "fuzz: the native history line campaign failed (exit $native); see build/fuzz-native"
[ $rc != 0 ] || rc=$native
case $rc in
0) echo "fuzz: no failure (seed $seed)" ;;
3) echo "fuzz: an input hung (seed $seed); see the FAIL line above" ;;
4) echo "fuzz: an input crashed the driver (seed $seed); see the FAIL line above" ;;
*) echo "fuzz: failures found (seed $seed, exit $rc); saved in $save" ;;
esac
exit $rc
