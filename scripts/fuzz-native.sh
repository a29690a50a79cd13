#!/usr/bin/env bash
# The history's line parser under clang's libFuzzer with AddressSanitizer
# and UBSan, natively (the Wine campaign is scripts/fuzz.sh):
#   scripts/fuzz-native.sh [seconds]     default 60
# Builds into build/fuzz-native, starts from the Wine campaign's corpus and
# its own, and keeps what it finds there; a crash's input is saved as
# build/fuzz-native/crash-* with the line that replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}/fuzz-native"
seconds=${1:-60}
mkdir -p "$build/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$top" "$top/tests/fuzz/native/HistoryLineFuzz.cpp" "$top/history/Entry.cpp" "$top/history/Compose.cpp" \
    "$top/policy/IgnoreRule.cpp" -o "$build/history_line_fuzz"
cd "$build"
seeds=()
for dir in "$top/tests/fuzz/corpus" "${BUILD_DIR:-$top/build}/tests/fuzz/corpus"; do
    [ -d "$dir" ] && seeds+=("$dir")
done
./history_line_fuzz -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=1024 -max_len=65536 \
    corpus "${seeds[@]}" 2>&1 | tail -n 40
