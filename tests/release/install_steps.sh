#!/bin/sh
# The try-out in INSTALL.txt, followed word for word in a fresh copy of the
# unpacked package: version.ini gets the lines INSTALL.txt shows, and the
# commands it lists run, in its order, in the module folder.
# usage: install_steps.sh PACKAGE_DIR WINE_RUN ENGINE_DLL
set -u
pkg=$1 wine_run=$2 engine=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: install steps: $*"; failed=1; }

engine_version=7.2.0
try=$tmp/module-folder
cp -r "$pkg" "$try"
steps=$(sed -n '/^Trying it on a test machine$/,$p' "$try/INSTALL.txt" | tr -d '\r')
ini=$(echo "$steps" | sed -n 's/^       \(\[version\]\|softver=.*\)$/\1/p' | sed "s/<version>/$engine_version/")
commands=$(echo "$steps" | sed -n 's/^       rulehost \(.*\)$/\1/p')
[ "$(echo "$ini" | wc -l)" = 2 ] || fail "INSTALL.txt shows no two lines of version.ini: $ini"
[ -n "$commands" ] || fail "INSTALL.txt lists no rulehost commands"
mkdir -p "$try/AntiVirus/$engine_version"
printf '%s\r\n' $ini >"$try/AntiVirus/version.ini"
cp "$engine" "$try/AntiVirus/$engine_version/SvrSDK.dll"

echo "$commands" >"$tmp/commands"
while IFS= read -r words; do
    echo "> rulehost $words"
    # The words as a console passes them: split at blanks, backslashes kept.
    # shellcheck disable=SC2086
    (cd "$try" && "$wine_run" rulehost.exe $words) >"$tmp/out" 2>&1
    rc=$?
    tr -d '\r' <"$tmp/out" | sed 's/^/  | /'
    [ "$rc" = 0 ] || fail "rulehost $words exits $rc"
    case $words in
    apply*) grep -q "stored policy:  changed, saved to" "$tmp/out" || fail "rulehost $words saved nothing" ;;
    esac
done <"$tmp/commands"
[ -f "$try/IgnoreRuleFile.xml" ] || fail "no stored policy after the steps"
grep -q 'AddRule="[^1]' "$try/IgnoreRuleFile.xml" && fail "after withdraw the stored file names a rule that is no removal"
[ $failed = 0 ] && echo "install steps: INSTALL.txt's try-out ran as written"
exit $failed
