#!/bin/sh
# INSTALL.txt's try-out, followed word for word from the zip: step 1
# unpacks it into a new folder and takes the folder it makes as the module
# folder; the commands of each step run there in its order, with the exit
# codes it names; the engine goes where its step says, with the lines of
# version.ini it shows; last, the uninstall removes every file INSTALL.txt
# names, after which nothing of the module's is left.
# usage: install_steps.sh PACKAGE_ZIP WINE_RUN ENGINE_DLL
set -u
zip=$1 wine_run=$2 engine=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: install steps: $*"; failed=1; }

# Step 1: the zip into a new folder; the folder it makes is the module folder.
mkdir "$tmp/new"
unzip -q "$zip" -d "$tmp/new" || { fail "cannot unpack $zip"; exit 1; }
made=$(ls "$tmp/new")
[ "$(echo "$made" | wc -l)" = 1 ] || fail "the zip makes more than one folder: $made"
try=$tmp/new/$made
guide=$(tr -d '\r' <"$try/INSTALL.txt")
echo "$guide" | grep -qF "It makes the folder" || fail "INSTALL.txt's step 1 does not name the folder the zip makes"
echo "$guide" | grep -qF "${made%-*-*}-<version>-win32" || fail "INSTALL.txt names another folder than $made"

steps=$(echo "$guide" | sed -n '/^Trying it on a test machine$/,$p')
# The commands of step N, as the guide lists them.
step_commands() {
    echo "$steps" | sed -n "/^  $1\\. /,/^  $(($1 + 1))\\. /p" | sed -n 's/^       rulehost \(.*\)$/\1/p'
}
run_step() {
    commands=$(step_commands "$1")
    [ -n "$commands" ] || fail "INSTALL.txt's step $1 lists no rulehost commands"
    echo "$commands" >"$tmp/commands"
    while IFS= read -r words; do
        echo "> rulehost $words"
        # The words as a console passes them: split at blanks, backslashes kept.
        # shellcheck disable=SC2086
        (cd "$try" && "$wine_run" rulehost.exe $words) >"$tmp/out" 2>&1
        rc=$?
        tr -d '\r' <"$tmp/out" | sed 's/^/  | /'
        want=0
        case $words in
        review*) want=3 ;;
        esac
        [ "$rc" = "$want" ] || fail "rulehost $words exits $rc, INSTALL.txt says $want"
        case $words in
        apply*) grep -q "stored policy:  changed, saved to" "$tmp/out" || fail "rulehost $words saved nothing" ;;
        esac
    done <"$tmp/commands"
}

# Step 2: with the package alone.
run_step 2
[ -f "$try/IgnoreRuleFile.xml" ] && fail "step 2 stored a policy"

# Step 3: the engine where the guide puts it.
engine_version=7.2.0
ini=$(echo "$steps" | sed -n 's/^       \(\[version\]\|softver=.*\)$/\1/p' | sed "s/<version>/$engine_version/")
[ "$(echo "$ini" | wc -l)" = 2 ] || fail "INSTALL.txt shows no two lines of version.ini: $ini"
echo "$steps" | grep -qF "must never be deployed" || fail "INSTALL.txt does not warn against deploying the stand-in engine"
mkdir -p "$try/AntiVirus/$engine_version"
printf '%s\r\n' $ini >"$try/AntiVirus/version.ini"
cp "$engine" "$try/AntiVirus/$engine_version/SvrSDK.dll"

# Step 4: the passes.
run_step 4
[ -f "$try/IgnoreRuleFile.xml" ] || fail "no stored policy after the steps"
grep -q 'AddRule="[^1]' "$try/IgnoreRuleFile.xml" && fail "after withdraw the stored file names a rule that is no removal"

# Step 5, the uninstall: the engine's part and the package's files aside,
# removing what INSTALL.txt names leaves nothing the module wrote.
names=$(echo "$guide" | sed -n '/^Uninstalling$/,/^Trying it/s/^  \(IgnoreRuleFile[^ ]*\).*$/\1/p')
[ -n "$names" ] || fail "INSTALL.txt's uninstall names no state files"
rm -f "$try/AVIgnoreRulePolicy.dll"
for name in $names; do
    # shellcheck disable=SC2086
    (cd "$try" && rm -f $name)
done
left=$(cd "$try" && ls -d IgnoreRuleFile* 2>/dev/null)
[ -z "$left" ] || fail "after the uninstall the module's files remain: $left"

[ $failed = 0 ] && echo "install steps: INSTALL.txt's try-out ran as written"
exit $failed
