#!/usr/bin/env bash
# scripts/check-floors.sh against scratch copies of the tree, each changed in
# one way: it must pass the tree as it is and fail, naming the culprit, when
# a folder of sources has no place in scripts/floors.txt or a module file
# includes up or sideways.
# usage: floors_test.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# case | file to add | its text | expected exit code | text the output must hold
cases=(
    "as it is|||0|no include reaches up"
    "a new folder of sources|extras/Thing.cpp|int Thing() { return 0; }|1|extras/ holds sources"
    "a module file that includes upward|base/Upward.h|#include \"plugin/PolicyWorker.h\"|1|base/Upward.h includes"
    "a module file that includes sideways|store/Sideways.h|#include \"service/EngineBinding.h\"|1|store/Sideways.h includes"
    "a module file that includes a tool|policy/Tool.h|#include \"tools/rulehost/Args.h\"|1|policy/Tool.h includes from outside"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name file text want_rc want_out <<<"$entry"
    tree=$tmp/tree
    rm -rf "$tree"
    mkdir "$tree"
    for item in "$src"/* "$src"/.[!.]*; do
        [ -e "$item" ] || continue
        case ${item##*/} in .git | .deps | build* | dist | demo) continue ;; esac
        cp -r "$item" "$tree/"
    done
    if [ -n "$file" ]; then
        mkdir -p "$tree/$(dirname "$file")"
        printf '%s\n' "$text" >"$tree/$file"
    fi
    set +e
    out=$(bash "$tree/scripts/check-floors.sh" 2>&1)
    rc=$?
    set -e
    if [ "$rc" != "$want_rc" ] || ! grep -qF -- "$want_out" <<<"$out"; then
        echo "FAIL: $name: exit code $rc, expected $want_rc with '$want_out'; output:"
        printf '%s\n' "$out" | sed 's/^/  | /'
        failed=1
    else
        echo "ok: $name"
    fi
done
exit "$failed"
