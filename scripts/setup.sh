#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, as root.
# Safe to run again: every step checks whether its work is already done.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
export DEBIAN_FRONTEND=noninteractive

# clang and its runtime libraries: the history parser's native libFuzzer harness.
# python3-jsonschema: the tests hold rulehost's JSON against the package's schemas.
need_pkgs=(g++-mingw-w64-i686 wine wine32:i386 cmake googletest dpkg-dev make patch llvm zip unzip python3
    python3-jsonschema clang libclang-rt-14-dev)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    fresh_index=1
fi

# apt-get source needs a deb-src entry; derive one from the machine's own
# sources so the same mirror and snapshot are used, and keep it in a file of
# its own so the existing lists stay untouched.
src_list=/etc/apt/sources.list.d/avignorerule-src.sources
if [ ! -f "$src_list" ]; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        case "$f" in *avignorerule-src.sources) continue ;; esac
        grep -q 'deb.debian.org\|debian' "$f" || continue
        awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ && !/deb-src/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -v 'deb-src' \
            | sed -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?/deb-src \1/' >"$tmp.list" || true
        if [ -s "$tmp.list" ]; then
            cp "$tmp.list" /etc/apt/sources.list.d/avignorerule-src.list
        fi
        rm -f "$tmp.list"
    fi
    if [ -s "$tmp" ]; then
        cp "$tmp" "$src_list"
    else
        : >"$src_list"
    fi
    rm -f "$tmp"
    fresh_index=1
fi

missing=()
for p in "${need_pkgs[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${fresh_index:-0}" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
    apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian's tinyxml source, with Debian's patches applied by dpkg-source.
mkdir -p "$deps"
if [ ! -f "$deps/tinyxml/tinyxml.h" ]; then
    rm -rf "$deps/tinyxml-src"
    mkdir -p "$deps/tinyxml-src"
    (cd "$deps/tinyxml-src" && apt-get source -q tinyxml)
    dir=$(find "$deps/tinyxml-src" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml-*' | head -n 1)
    [ -n "$dir" ] && [ -f "$dir/tinyxml.h" ] || { echo "setup: tinyxml source not found" >&2; exit 1; }
    rm -rf "$deps/tinyxml"
    mv "$dir" "$deps/tinyxml"
    rm -rf "$deps/tinyxml-src"
fi

# The module's own bounds on TinyXML's parser (nesting depth, attributes per
# element, nodes per document), applied on top of Debian's patches. The
# marker is a name the patch adds, so a tree patched once is left alone.
if ! grep -q 'SetParseBounds' "$deps/tinyxml/tinyxml.h"; then
    patch -d "$deps/tinyxml" -p1 --forward -s <"$top/cmake/tinyxml-bounds.patch"
fi

echo "setup: done"
