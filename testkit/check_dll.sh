#!/bin/sh
# Checks a built DLL as a host's loader would meet it: PE32 for i386, ASLR and
# DEP on, only Windows system DLLs imported, and its exports: with
# --export NAME[@ORDINAL] that one export and nothing else, with --no-exports
# none at all; with --no-import FUNCTION (repeatable) that no DLL's FUNCTION is
# imported.
# usage: check_dll.sh OBJDUMP DLL [--export NAME[@ORDINAL] | --no-exports] [--no-import FUNCTION]...
set -u
objdump=$1; dll=$2; shift 2
want_export=""; no_exports=0; unwanted_imports=""
while [ $# -gt 0 ]; do
    case $1 in
    --export) want_export=$2; shift ;;
    --no-exports) no_exports=1 ;;
    --no-import) unwanted_imports="$unwanted_imports $2"; shift ;;
    *) echo "check_dll: unknown option $1"; exit 2 ;;
    esac
    shift
done

fail=0
say() { echo "check_dll: $*"; fail=1; }

headers=$("$objdump" -p "$dll") || { echo "check_dll: cannot read $dll"; exit 1; }

echo "$headers" | grep -q 'file format pei-i386' || say "not a pei-i386 file"
echo "$headers" | grep -qE '^Magic[[:space:]]+010b' || say "not PE32 (Magic 010b)"

chars=$(echo "$headers" | awk '/^DllCharacteristics/ {print $2}')
[ -n "$chars" ] || say "no DllCharacteristics"
if [ -n "$chars" ]; then
    value=$((0x$chars))
    [ $((value & 0x40)) -ne 0 ] || say "DYNAMIC_BASE is off (DllCharacteristics $chars)"
    [ $((value & 0x100)) -ne 0 ] || say "NX_COMPAT is off (DllCharacteristics $chars)"
fi

imports=$(echo "$headers" | awk '/DLL Name:/ {print $3}')
for name in $imports; do
    case $(echo "$name" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|advapi32.dll|shlwapi.dll|user32.dll|ntdll.dll|shell32.dll|ole32.dll|version.dll|bcrypt.dll) ;;
    *) say "imports a DLL that is not a Windows system DLL: $name" ;;
    esac
done

# Imported by name: "vma hint name" lines under each "DLL Name:".
functions=$(echo "$headers" | sed -n '/^The Import Tables/,/^The Export Tables\|^PE File Base Relocations/p' |
    awk '$1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF == 3 {print $3}')
for name in $unwanted_imports; do
    echo "$functions" | grep -qx "$name" && say "imports $name"
done

# Each exported address is listed as "[i] +base[ord] rva Export RVA".
eat=$(echo "$headers" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' | grep -cE '^\s+\[')
if [ $no_exports = 1 ]; then
    [ "$eat" = 0 ] || say "expected no export, found $eat exported addresses"
fi

if [ -n "$want_export" ]; then
    name=${want_export%@*}; ordinal=${want_export#*@}
    [ "$ordinal" = "$want_export" ] && ordinal=""
    base=$(echo "$headers" | awk '/^Ordinal Base/ {print $3}')
    exports=$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' )
    count=$(echo "$exports" | grep -c '\[' )
    [ "$count" = 1 ] || say "expected one named export, found $count: $exports"
    echo "$exports" | grep -q "\] $name\$" || say "export $name missing"
    [ "$eat" = 1 ] || say "expected one exported address, found $eat"
    [ -z "$ordinal" ] || [ "$base" = "$ordinal" ] || say "export at ordinal $base, expected $ordinal"
fi

[ $fail = 0 ] && echo "check_dll: $dll ok"
exit $fail
