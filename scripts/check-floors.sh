#!/usr/bin/env bash
# Lists every include of the module's sources that reaches a higher floor,
# or a folder of its own floor, and fails when there is one. The floors,
# from the ground up: what every subsystem may use, then the rules and
# lists, then the two things the rules are kept in (the files and the
# engine), then the plug-in object on top. Above them all, apart: the
# stand-ins, the tools, the tests' shared helpers (testkit), the benchmarks
# and the tests; nothing but a test includes from tests/, and the module
# includes none of them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

floor() {
    case $1 in
    win | abi) echo 0 ;;
    base) echo 1 ;;
    policy) echo 2 ;;
    review) echo 3 ;;
    store | service) echo 4 ;;
    plugin) echo 5 ;;
    *) echo "" ;;
    esac
}

found=0
while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    rest=${rest#*:}
    from=${file%%/*}
    target=$(printf '%s' "$rest" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/.*/\1/p')
    [ -n "$target" ] || continue
    [ "$target" = "$from" ] && continue
    to=$(floor "$target")
    [ -n "$to" ] || continue
    if [ "$to" -ge "$(floor "$from")" ]; then
        echo "$file includes ${rest#*include } (floor $to) from floor $(floor "$from")"
        found=1
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*"' win abi base policy review store service plugin)

module="win abi base policy review store service plugin"

# Every include, from the given folders, of a file under one of the named
# folders.
includes_of() {
    local folders=$1
    shift
    local pattern
    pattern=$(printf '%s' "$folders" | sed 's/ /\\|/g')
    grep -rn --include='*.h' --include='*.cpp' --include='*.c' \
        "#[[:space:]]*include[[:space:]]*\"\($pattern\)/" "$@" || true
}

while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "${line%%:*} includes a test's file: ${line#*include }"
    found=1
done < <(includes_of tests bench tools standins testkit $module)

while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "${line%%:*} includes from outside the module: ${line#*include }"
    found=1
done < <(includes_of "standins testkit tools bench" $module)

if [ "$found" = 0 ]; then
    echo "floors: no include reaches up or sideways"
    echo "floors: nothing outside tests/ includes from it, and the module includes nothing from outside its folders"
fi
exit "$found"
