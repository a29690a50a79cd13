#!/usr/bin/env bash
# Lists every include of the module's sources that reaches a higher floor,
# or a folder of its own floor, and fails when there is one. The floors and
# the folders apart from the module (the stand-ins, the tools, the tests'
# shared helpers, the benchmarks and the tests) are those of floors.txt
# beside this script; nothing but a test includes from tests/, and the
# module includes none of the folders apart. A top-level folder holding
# C or C++ sources that floors.txt does not name fails as well, so that a
# new folder is never passed unchecked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

declare -A floor_of=()
module="" apart=""
level=0
while IFS= read -r line; do
    line=${line%%#*}
    case $line in
    apart:*)
        apart="$apart ${line#apart:}"
        continue
        ;;
    esac
    [ -n "${line// /}" ] || continue
    for folder in $line; do
        floor_of[$folder]=$level
        module="$module $folder"
    done
    level=$((level + 1))
done <scripts/floors.txt
# Folders listed that are not there yet have nothing to check.
present() {
    local folder
    for folder in "$@"; do
        [ -d "$folder" ] && printf '%s ' "$folder"
    done
    return 0
}
module_here=$(present $module)

found=0

# A top-level folder with sources must have its place; a build tree (one
# with a CMakeCache.txt) and hidden folders hold none of the project's own.
for dir in */; do
    dir=${dir%/}
    [ -f "$dir/CMakeCache.txt" ] && continue
    case " $module $apart " in *" $dir "*) continue ;; esac
    if [ -n "$(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print -quit)" ]; then
        echo "$dir/ holds sources but is neither a floor nor apart in scripts/floors.txt"
        found=1
    fi
done

if [ -n "$module_here" ]; then
    while IFS= read -r line; do
        file=${line%%:*}
        rest=${line#*:}
        rest=${rest#*:}
        from=${file%%/*}
        target=$(printf '%s' "$rest" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/.*/\1/p')
        [ -n "$target" ] || continue
        [ "$target" = "$from" ] && continue
        to=${floor_of[$target]-}
        [ -n "$to" ] || continue
        if [ "$to" -ge "${floor_of[$from]}" ]; then
            echo "$file includes ${rest#*include } (floor $to) from floor ${floor_of[$from]}"
            found=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '#[[:space:]]*include[[:space:]]*"' $module_here || true)
fi

# Every include, from the given folders, of a file under one of the named
# folders.
includes_of() {
    local folders=$1
    shift
    local pattern
    pattern=$(printf '%s' "$folders" | sed 's/^ *//; s/ *$//; s/  */\\|/g')
    [ $# -gt 0 ] || return 0
    grep -rn --include='*.h' --include='*.cpp' --include='*.c' \
        "#[[:space:]]*include[[:space:]]*\"\($pattern\)/" "$@" || true
}

apart_but_tests=$(printf '%s\n' $apart | { grep -vx tests || true; } | tr '\n' ' ')

while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "${line%%:*} includes a test's file: ${line#*include }"
    found=1
done < <(includes_of tests $(present $apart_but_tests) $module_here)

while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "${line%%:*} includes from outside the module: ${line#*include }"
    found=1
done < <(includes_of "$apart_but_tests" $module_here)

if [ "$found" = 0 ]; then
    echo "floors: every folder of sources is a floor or apart, and no include reaches up or sideways"
    echo "floors: nothing outside tests/ includes from it, and the module includes nothing from outside its folders"
fi
exit "$found"
