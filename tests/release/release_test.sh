#!/bin/sh
# The release package as an integrator gets it: built by scripts/package.sh
# twice from this commit, in two fresh clones in different folders, at two
# times, with SOURCE_DATE_EPOCH once derived from the commit and once given,
# under another time zone and umask. Both packages must be the same bytes,
# and so must the images of a third build in a folder of its own; then the
# package is opened and checked: its entries, SHA256SUMS, the one version in
# every resource and in rulehost --version, each PDB against its image, the
# public symbols, the image flags, the import list, and no folder of the
# build in any image.
# Last, INSTALL.txt's try-out is followed as written (install_steps.sh).
# usage: release_test.sh SOURCE_DIR WINE_RUN OBJDUMP ENGINE_DLL
set -u
src=$1 wine_run=$2 objdump=$3 engine=$4
here=$(cd "$(dirname "$0")" && pwd)
strings_tool=$(dirname "$objdump")/i686-w64-mingw32-strings
command -v "$strings_tool" >/dev/null 2>&1 || strings_tool=i686-w64-mingw32-strings

if ! git -C "$src" rev-parse --verify HEAD >/dev/null 2>&1; then
    echo "release: $src is no git checkout; the package is built from a commit"
    exit 77
fi
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "note: the working tree has changes that are not committed; the package is built from HEAD"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

commit_time=$(git -C "$src" log -1 --format=%ct)
version=$(sed -n 's/^project(AVIgnoreRulePolicy VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no project version in CMakeLists.txt"; exit 1; }
name=AVIgnoreRulePolicy-$version-win32

# Two clones whose folders differ in name and depth. The fetched sources are
# copied rather than fetched again.
one=$tmp/one
two=$tmp/second-folder/clone-two
for dir in "$one" "$two"; do
    git clone -q "$src" "$dir" || exit 1
    [ -d "$src/.deps" ] && cp -a "$src/.deps" "$dir/"
done

package() {
    log=$1; shift
    if ! env "$@" >"$log" 2>&1; then
        echo "FAIL: package.sh failed:"; tail -n 30 "$log"; exit 1
    fi
}
start=$(date +%s)
package "$tmp/one.log" -u SOURCE_DATE_EPOCH TZ=UTC bash "$one/scripts/package.sh"
# Another second for the linker's clock, another zone and umask.
sleep 2
package "$tmp/two.log" SOURCE_DATE_EPOCH="$commit_time" TZ=Asia/Tokyo DIST_DIR="$tmp/dist-two" \
    sh -c 'umask 077 && exec bash "$0"' "$two/scripts/package.sh"
echo "two release builds: $(( $(date +%s) - start )) s"

zip_one=$one/dist/$name.zip
zip_two=$tmp/dist-two/$name.zip
[ -f "$zip_one" ] && [ -f "$zip_two" ] || { echo "FAIL: no $name.zip"; exit 1; }
cmp "$zip_one" "$zip_two" || fail "the two packages differ"

# The entries, sorted, with the commit's time (zip keeps even seconds, rounded up).
expected="AVIgnoreRulePolicy.dll AVIgnoreRulePolicy.pdb INSTALL.txt LICENSE.txt LOG-CATALOG.md SHA256SUMS
TinyXML-LICENSE.txt examples/policy-1.xml examples/policy-2.xml rulehost.exe rulehost.pdb
schemas/apply.schema.json schemas/history-event.schema.json schemas/history.schema.json schemas/journal.schema.json schemas/plan.schema.json
schemas/review.schema.json schemas/show.schema.json schemas/status.schema.json schemas/verify.schema.json
schemas/withdraw.schema.json"
entries=$(unzip -Z1 "$zip_one")
want=$(for entry in $expected; do echo "$name/$entry"; done)
[ "$entries" = "$want" ] || fail "entries are
$entries
expected
$want"
stamp=$(TZ=UTC date -d "@$(( commit_time + commit_time % 2 ))" +%Y%m%d.%H%M%S)
TZ=UTC zipinfo -T "$zip_one" | awk -v s="$stamp" '$7 ~ /^[0-9]+\.[0-9]+$/ && $7 != s { print; bad = 1 } END { exit bad }' ||
    fail "entries whose time is not the commit's ($stamp)"

unzip -q "$zip_one" -d "$tmp/unpacked" || { echo "FAIL: cannot unpack"; exit 1; }
pkg=$tmp/unpacked/$name

# The same release built straight with CMake in a build folder of the
# test's own: the images are the same bytes. Only the PDBs name the folder
# they were linked in, which is why package.sh always links in one folder.
other=$tmp/another/build-folder
if cmake -S "$two" -B "$other" -DCMAKE_TOOLCHAIN_FILE="$two/cmake/toolchain-i686-mingw.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVIRP_RELEASE=ON >"$tmp/other.log" 2>&1 &&
   cmake --build "$other" -j"$(nproc)" >>"$tmp/other.log" 2>&1; then
    cmp "$other/plugin/AVIgnoreRulePolicy.dll" "$pkg/AVIgnoreRulePolicy.dll" ||
        fail "the module built in another folder differs"
    cmp "$other/tools/rulehost/rulehost.exe" "$pkg/rulehost.exe" || fail "rulehost built in another folder differs"
else
    fail "the release build in $other failed:"; tail -n 30 "$tmp/other.log"
fi

(cd "$pkg" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
listed=$(awk '{ print $2 }' "$pkg/SHA256SUMS")
present=$(cd "$pkg" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists
$listed
but the package holds
$present"

# The one version, in both version resources and in rulehost --version; the
# module it names is the one beside it (its default install).
for image in AVIgnoreRulePolicy.dll rulehost.exe; do
    for key in FileVersion ProductVersion; do
        value=$("$strings_tool" -el "$pkg/$image" | sed -n "/^$key\$/{n;p;q}")
        [ "$value" = "$version" ] || fail "$image: $key is '$value', expected $version"
    done
done
out=$("$wine_run" "$pkg/rulehost.exe" --version 2>&1 | tr -d '\r')
echo "$out" | grep -qx "rulehost $version" || fail "rulehost --version says: $out"
echo "$out" | grep -q "AVIgnoreRulePolicy.dll: file version $version.0\$" || fail "rulehost --version says: $out"

# Each image names its PDB by file name, with the GUID and age the PDB has;
# the PDB's time stamp is the commit's.
guid_of_image() {
    llvm-readobj --coff-debug-directory "$1" | sed -n 's/.*PDBGUID: (\(.*\))/\1/p' |
        awk '{ printf "{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}\n", $4,$3,$2,$1, $6,$5, $8,$7, $9,$10, $11,$12,$13,$14,$15,$16 }'
}
for base in AVIgnoreRulePolicy rulehost; do
    image=$pkg/$base.dll
    [ -f "$image" ] || image=$pkg/$base.exe
    pdb=$pkg/$base.pdb
    debug=$(llvm-readobj --coff-debug-directory "$image")
    summary=$(llvm-pdbutil dump -summary "$pdb")
    image_guid=$(guid_of_image "$image")
    pdb_guid=$(echo "$summary" | sed -n 's/^ *GUID: //p')
    [ -n "$image_guid" ] && [ "$image_guid" = "$pdb_guid" ] || fail "$base: image GUID $image_guid, PDB GUID $pdb_guid"
    image_age=$(echo "$debug" | sed -n 's/^ *PDBAge: //p')
    pdb_age=$(echo "$summary" | sed -n 's/^ *Age: //p')
    [ -n "$image_age" ] && [ "$image_age" = "$pdb_age" ] || fail "$base: image age $image_age, PDB age $pdb_age"
    pdb_name=$(echo "$debug" | sed -n 's/^ *PDBFileName: //p')
    [ "$pdb_name" = "$base.pdb" ] || fail "$base: the image names its PDB '$pdb_name'"
    signature=$(echo "$summary" | sed -n 's/^ *Signature: //p')
    [ "$signature" = "$commit_time" ] || fail "$base: PDB time stamp $signature, expected $commit_time"
done

# Public symbols: the export, the module's entry points and pass, the tool's
# main, and the stack protector in both.
publics() { llvm-pdbutil dump -publics "$pkg/$1" | sed -n 's/.*S_PUB32 .*`\(.*\)`$/\1/p'; }
publics AVIgnoreRulePolicy.pdb >"$tmp/module.publics"
publics rulehost.pdb >"$tmp/rulehost.publics"
for symbol in '_CreateFunPlugin' '_DllMain@12' '___stack_chk_fail' \
              '__ZN19CAVIgnoreRulePolicy11ExecFunCodeE.*' '__ZN12PolicyWorker16PolicyThreadProcE.*' \
              '__ZN19CAVIgnoreRulePolicy11ApplyPolicyE.*' '__ZN13EngineBinding4LoadE.*'; do
    grep -qx "$symbol" "$tmp/module.publics" || fail "AVIgnoreRulePolicy.pdb: no public symbol $symbol"
done
for symbol in '_wmain' '___stack_chk_fail' '__ZN8rulehost13kApplyCommandE'; do
    grep -qx "$symbol" "$tmp/rulehost.publics" || fail "rulehost.pdb: no public symbol $symbol"
done

# The images as a loader meets them: PE32, ASLR and DEP, Windows DLLs only,
# the one export (none for the tool), no cryptographic provider for the stack
# canary's seed; no time stamp, symbol table or DWARF.
no_crypt="--no-import CryptAcquireContextA --no-import CryptGenRandom"
sh "$here/../../testkit/check_dll.sh" "$objdump" "$pkg/AVIgnoreRulePolicy.dll" --export CreateFunPlugin@2 $no_crypt || failed=1
sh "$here/../../testkit/check_dll.sh" "$objdump" "$pkg/rulehost.exe" --no-exports $no_crypt || failed=1
for image in AVIgnoreRulePolicy.dll rulehost.exe; do
    headers=$("$objdump" -p "$pkg/$image")
    echo "$headers" | grep -q '^Time/Date.*1970$' || fail "$image has a time stamp"
    echo "$headers" | grep -q 'symbols stripped' || fail "$image keeps its symbol table"
    "$objdump" -h "$pkg/$image" | grep -q '\.debug_' && fail "$image keeps DWARF sections"
    for folder in "$tmp" "$src" /tmp/AVIgnoreRulePolicy-release; do
        if "$strings_tool" -a "$pkg/$image" | grep -qF "$folder" ||
           "$strings_tool" -a -el "$pkg/$image" | grep -qF "$folder"; then
            fail "$image names the build's folder $folder"
        fi
    done
done
# The PDBs name the one release folder only, never the clone's.
for pdb in AVIgnoreRulePolicy.pdb rulehost.pdb; do
    "$strings_tool" -a "$pkg/$pdb" | grep -qF "$tmp" && fail "$pdb names the clone's folder"
done

sh "$here/install_steps.sh" "$zip_one" "$wine_run" "$engine" || failed=1

if [ $failed = 0 ]; then
    echo "release: $name.zip ok, the same bytes from both builds:"
    unzip -Z -l "$zip_one" | sed 's/^/  /'
fi
exit $failed
