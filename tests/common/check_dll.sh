#!/bin/sh
# Checks a built DLL as a host's loader would meet it: PE32 for i386, ASLR and
# DEP on, only Windows system DLLs imported, and its exports: with
# --export NAME[@ORDINAL] that one export and nothing else, with --no-exports
# none at all.
# usage: check_dll.sh OBJDUMP DLL [--export NAME[@ORDINAL] | --no-exports]
set -u
objdump=$1; dll=$2; shift 2
want_export=""; no_exports=0
case "${1:-}" in
--export) want_export=$2 ;;
--no-exports) no_exports=1 ;;
esac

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
    kernel32.dll|msvcrt.dll|advapi32.dll|shlwapi.dll|user32.dll|ntdll.dll|shell32.dll|ole32.dll|version.dll) ;;
    *) say "imports a DLL that is not a Windows system DLL: $name" ;;
    esac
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
