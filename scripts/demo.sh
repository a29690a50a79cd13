#!/usr/bin/env bash
# The demo: a fresh install folder in the build tree with the module and the
# stand-in engine, then two policies planned and applied by rulehost, with
# what the engine received and what the module stored after each apply.
# Needs a build (scripts/build.sh); scripts/run.sh does both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$top/build}"
install="$build/demo/install"
version=9.1.0.1024

tool="$build/tools/rulehost/rulehost.exe"
module="$build/plugin/AVIgnoreRulePolicy.dll"
engine="$build/standins/engine/SvrSDK.dll"
for file in "$tool" "$module" "$engine"; do
    [ -f "$file" ] || { echo "demo: $file is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
done

# A prefix of the demo's own, kept between runs (making one takes seconds),
# with a persistent server of its own so each rulehost run starts at once.
export WINEPREFIX="$build/wineprefix-demo"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1 || true

# Headings in bold on a terminal.
if [ -t 1 ]; then bold=$(printf '\033[1m') plain=$(printf '\033[0m'); else bold='' plain=''; fi
heading() {
    printf '\n%s== %s%s\n\n' "$bold" "$*" "$plain"
}
# Shows the command as a person would type it after the demo.
rulehost() {
    printf '$ rulehost %s\n' "$*"
    wine "$tool" "$@"
}

heading "Demo install: $install"
rm -rf "$build/demo"
mkdir -p "$install/AntiVirus/$version"
cp "$module" "$install/"
cp "$engine" "$install/AntiVirus/$version/"
printf '[version]\r\nsoftver=%s\r\n' "$version" >"$install/AntiVirus/version.ini"
(cd "$install" && find . -type f | sort | sed 's|^\./|  |')

cd "$top"
heading "1. Plan the first policy (nothing is stored yet)"
rulehost plan examples/policy-1.xml

heading "2. Apply it: rulehost loads the module, sends the policy and signals the engine's readiness"
rulehost apply examples/policy-1.xml

heading "3. What the engine received"
rulehost journal --clear

heading "4. What the module stored"
rulehost show
echo
echo "IgnoreRuleFile.xml as stored:"
tr -d '\r' <"$install/IgnoreRuleFile.xml" | sed 's/^/  /'

heading "5. Plan the second policy: it drops E:\\Logs and changes the flags of D:\\Database\\Data\\"
rulehost plan examples/policy-2.xml

heading "6. Apply it, with every log record of the module (--verbose)"
rulehost apply examples/policy-2.xml --verbose

heading "7. What the engine received: the removal first, then every rule of the policy"
rulehost journal --clear

heading "8. What the module stored"
rulehost show

heading "9. Plan the second policy again: nothing left to change"
rulehost plan examples/policy-2.xml

heading "10. Review the second policy: only the risky exclusions, exit code 3 when one is critical or high"
rulehost review examples/policy-2.xml || echo "(exit code $?)"

echo
echo "Demo done. Try it yourself: wine $tool --help"
