#!/usr/bin/env python3
"""The log catalog against the module's source.

Every text or format the module's source hands to LogMessage, LogJoined,
FormatText or FormatTextInto must stand in the catalog (for a joined line,
its first piece), and every text the catalog lists
must still be in the source, so that the document an admin reads cannot
drift from what the module logs. A listed text is the first code span of a
line that starts with "- `"; a format is the literal as the source spells
it, adjacent literals joined and escapes read; the start of a line joined
in a variable that is then logged counts as well.

usage: log_catalog_test.py SOURCE_DIR [--list]
"""
import pathlib
import re
import sys

MODULE_FOLDERS = ("win", "abi", "base", "policy", "review", "store", "service", "plugin")
CALL = re.compile(r"\b(LogMessage|LogJoined|FormatTextInto|FormatText)\s*\(")
# A line joined in a variable before it is logged: LogMessage(level, line).
LOGGED_VARIABLE = re.compile(r"\bLogMessage\s*\([^,()]+,\s*(\w+)\s*\)")
ESCAPES = {"\\": "\\", '"': '"', "'": "'", "n": "\n", "t": "\t", "r": "\r", "0": "\0"}


def read_literal(text, i):
    """The literal whose opening quote is at i: its text and the index past it."""
    out = []
    i += 1
    while text[i] != '"':
        if text[i] == "\\":
            out.append(ESCAPES.get(text[i + 1], "\\" + text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out), i + 1


def skip_blank(text, i):
    while True:
        while i < len(text) and text[i].isspace():
            i += 1
        if text.startswith("//", i):
            i = text.index("\n", i)
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
        else:
            return i


def first_literal(text, i):
    """The first wide literal among a call's arguments from i, adjacent
    literals joined; None when the call has none."""
    depth = 0
    while i < len(text):
        c = text[i]
        if text.startswith('L"', i):
            parts = []
            while text.startswith('L"', i):
                part, i = read_literal(text, i + 1)
                parts.append(part)
                i = skip_blank(text, i)
            return "".join(parts)
        if c == '"':
            _, i = read_literal(text, i)
            continue
        if c == "'" or text.startswith("L'", i):
            i = text.index("'", i) + 1
            while text[i] != "'":
                i += 2 if text[i] == "\\" else 1
            i += 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            if depth == 0:
                return None
            depth -= 1
        i += 1
    return None


def source_formats(top):
    found = {}
    for folder in MODULE_FOLDERS:
        for path in sorted((top / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h", ".c"):
                continue
            text = path.read_text(encoding="utf-8")
            for match in CALL.finditer(text):
                literal = first_literal(text, match.end())
                if literal is not None:
                    line = text.count("\n", 0, match.start()) + 1
                    found.setdefault(literal, f"{path.relative_to(top)}:{line}")
            for match in LOGGED_VARIABLE.finditer(text):
                start = re.compile(r"\b" + match.group(1) + r"\s*[({=]\s*(?=L\")")
                for init in start.finditer(text):
                    line = text.count("\n", 0, init.start()) + 1
                    found.setdefault(first_literal(text, init.end()), f"{path.relative_to(top)}:{line}")
    return found


def catalog_formats(path):
    listed = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = re.match(r"- `([^`]*)`", line)
        if match:
            listed.setdefault(match.group(1), number)
    return listed


def main():
    top = pathlib.Path(sys.argv[1])
    found = source_formats(top)
    if "--list" in sys.argv:
        for literal, where in found.items():
            print(f"{where}\t{literal}")
        return 0
    catalog = top / "LOG-CATALOG.md"
    listed = catalog_formats(catalog)
    missing = [(where, text) for text, where in found.items() if text not in listed]
    stale = [(number, text) for text, number in listed.items() if text not in found]
    for where, text in missing:
        print(f"FAIL: {where} logs a text the catalog does not list: `{text}`")
    for number, text in stale:
        print(f"FAIL: {catalog.name}:{number} lists a text no source of the module logs: `{text}`")
    if missing or stale:
        return 1
    print(f"PASS: the catalog lists the {len(found)} texts and formats of the module, and no other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
