#!/usr/bin/env bash
# Set-up, then the release from scratch: the module and rulehost with their
# PDBs, laid out by cmake --install and zipped as
# dist/AVIgnoreRulePolicy-<version>-win32.zip (or $DIST_DIR). The same commit
# gives the same bytes wherever and whenever it is built.
# SOURCE_DATE_EPOCH, when set, is the time stamped into the package;
# otherwise the time of the last commit is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
mkdir -p "${DIST_DIR:-$top/dist}"
dist=$(cd "${DIST_DIR:-$top/dist}" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
        { echo "package: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 2; }
fi
# zip writes local times; everything else here sorts and prints the same.
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

# GNU ld writes the real path of every object it links into the PDB, so the
# release is always built in this one folder, whatever folder the sources
# are in; the lock keeps two runs on one machine apart.
build=/tmp/AVIgnoreRulePolicy-release
exec 9>"$build.lock"
flock 9
rm -rf "$build"
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVIRP_RELEASE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

name=$(cat "$build/package-name.txt")
stage="$build/stage"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
# zip keeps each file's mode and time: the same for every file and build.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

zipfile="$dist/$name.zip"
rm -f "$zipfile"
# -X leaves out owners and extra time fields, -D directory entries; the
# names come sorted.
(cd "$stage" && find "$name" -type f | sort | zip -X -D -q "$zipfile" -@)
echo "package: $zipfile"
(cd "$stage/$name" && find . -type f | sort | sed 's|^\./||' | while read -r file; do
    printf '  %-26s %9d\n' "$file" "$(stat -c %s "$file")"
done)
