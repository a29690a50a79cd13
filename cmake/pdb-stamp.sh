#!/bin/sh
# Sets the time stamp in a PDB's info stream (stream 1: version, then the
# time stamp) to SOURCE_DATE_EPOCH, or 0 without it, so that the same link
# writes the same bytes. The GUID and age that tie the PDB to its image
# are left alone.
# usage: pdb-stamp.sh FILE.pdb
set -eu
pdb=$1
stamp=${SOURCE_DATE_EPOCH:-0}

# A little-endian 32-bit number at a byte offset of the file.
u32() {
    od -An -tu1 -j "$1" -N4 "$pdb" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }'
}

magic=$(head -c 26 "$pdb" | tr -d '\r')
[ "$magic" = "Microsoft C/C++ MSF 7.00" ] || { echo "pdb-stamp: $pdb is not an MSF 7.00 file" >&2; exit 1; }
block=$(u32 32)
blockmap=$(u32 52)
# The n-th 32-bit word of the stream directory, whose blocks the block map lists.
dir_word() {
    index=$(( $1 * 4 / block ))
    dir_block=$(u32 $(( blockmap * block + index * 4 )))
    u32 $(( dir_block * block + $1 * 4 % block ))
}
streams=$(dir_word 0)
size0=$(dir_word 1)
[ "$size0" = 4294967295 ] && size0=0
blocks0=$(( (size0 + block - 1) / block ))
first=$(dir_word $(( 1 + streams + blocks0 )))
offset=$(( first * block + 4 ))

bytes=$(awk -v v="$stamp" 'BEGIN { for (i = 0; i < 4; i++) { printf "\\%03o", v % 256; v = int(v / 256) } }')
printf "$bytes" | dd of="$pdb" bs=1 seek="$offset" conv=notrunc status=none
[ "$(u32 "$offset")" = "$stamp" ] || { echo "pdb-stamp: could not stamp $pdb" >&2; exit 1; }
