#!/bin/sh
# rulehost as a person runs it: a process under Wine against an install
# folder of its own, judged by its exit code, its output and the files.
# usage: rulehost_test.sh CASE WINE_RUN RULEHOST MODULE ENGINE EXAMPLES
set -eu
case_name=$1 wine_run=$2 tool=$3 module=$4 engine=$5 examples=$6

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

fail() { echo "FAIL: $*"; failed=1; }

# A module folder as a host installs it, with the stand-in engine.
make_install() {
    mkdir -p "$1/AntiVirus/7.2.0"
    cp "$module" "$1/"
    cp "$engine" "$1/AntiVirus/7.2.0/"
    printf '[version]\r\nsoftver=7.2.0\r\n' >"$1/AntiVirus/version.ini"
}

# Runs rulehost; its exit code in $rc, its output in $tmp/out and $tmp/err.
rulehost() {
    echo "\$ rulehost $*"
    set +e
    "$wine_run" "$tool" "$@" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    set -e
    sed 's/^/  | /' "$tmp/out" "$tmp/err"
}
expect_rc() { [ "$rc" = "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { grep -qF -- "$1" "$tmp/out" || fail "no '$1' in the output"; }
expect_err() { grep -qF -- "$1" "$tmp/err" || fail "no '$1' in the error output"; }
# Rows of plan's table that carry the mark (-, +, ~ or =).
rows() { grep -cE "^  [$1]  [0-9]" "$tmp/out" || true; }

apply_then_plan() {
    inst=$tmp/inst
    make_install "$inst"
    rulehost --install "$inst" apply "$examples/policy-1.xml" --ready never
    expect_rc 0
    expect_out "Nothing was applied"
    [ ! -e "$inst/IgnoreRuleFile.xml" ] || fail "--ready never stored a policy"

    rulehost --install "$inst" apply "$examples/policy-1.xml"
    expect_rc 0
    expect_out "removals sent:  0"
    expect_out "rules sent:     5"
    expect_out "stored policy:  changed"
    rulehost --install "$inst" plan "$examples/policy-1.xml"
    expect_rc 0
    expect_out "No change"
    [ "$(rows '-+~')" = 0 ] || fail "plan right after apply shows differences"
    [ "$(rows '=')" = 5 ] || fail "plan does not list the 5 rules as unchanged"

    # What plan foresees for the second policy is what apply then sends.
    rulehost --install "$inst" plan "$examples/policy-2.xml"
    expect_rc 0
    [ "$(rows '-')" = 1 ] && grep -qE '^  -  1 +E:\\Logs ' "$tmp/out" || fail "plan does not foresee removing E:\\Logs"
    [ "$(rows '~')" = 1 ] && grep -qE '^  ~  2 +D:\\Database\\Data\\ ' "$tmp/out" || fail "plan does not foresee the change"
    expect_out "The stored policy would change"
    rulehost --install "$inst" apply "$examples/policy-2.xml"
    expect_rc 0
    expect_out "removals sent:  1"
    expect_out "rules sent:     4"
    rulehost --install "$inst" journal
    expect_out ": 10 calls of ExecCmd"
    grep -qE '^  6 +remove +1 +FileMon +E:\\Logs +log$' "$tmp/out" || fail "the engine got no removal of E:\\Logs"
    rulehost --install "$inst" plan "$examples/policy-2.xml"
    expect_out "No change"
    [ "$(rows '-+~')" = 0 ] || fail "plan after the second apply shows differences"
    rulehost --install "$inst" show
    expect_out "数据库文件 (database files)"
}

# A record left by a cut-short pass: plan foresees removing what only it
# names, apply removes it and drops the record, show reports it until then.
cut_short_pass() {
    inst=$tmp/inst
    make_install "$inst"
    rulehost --install "$inst" apply "$examples/policy-1.xml"
    expect_rc 0
    sed 's#^</IgnoreRule>#    <item RuleType="2" FileName="F:\\Stale" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />\n</IgnoreRule>#' \
        "$examples/policy-1.xml" >"$inst/IgnoreRuleFile.pending.xml"
    rulehost --install "$inst" show
    expect_out "records 6 rules that may be in the engine"
    rulehost --install "$inst" plan "$examples/policy-2.xml"
    expect_rc 0
    [ "$(rows '-')" = 1 ] || fail "plan does not foresee removing E:\\Logs once"
    [ "$(rows 'x')" = 1 ] && grep -qE '^  x  2 +F:\\Stale ' "$tmp/out" || fail "plan does not foresee removing F:\\Stale"
    expect_out "The stored policy would change"
    rulehost --install "$inst" apply "$examples/policy-2.xml"
    expect_rc 0
    expect_out "removals sent:  2"
    expect_out "rules sent:     4"
    [ ! -e "$inst/IgnoreRuleFile.pending.xml" ] || fail "apply left the record behind"
    rulehost --install "$inst" journal
    grep -qE '^  7 +remove +2 +FileMon +F:\\Stale' "$tmp/out" || fail "the engine got no removal of F:\\Stale"
    rulehost --install "$inst" show
    grep -qF "cut short" "$tmp/out" && fail "show still reports a cut-short pass"
    true
}

# The pass history through the three commands that read it: the passes, what
# was in effect and since when, the chain against the summary's anchor, and
# the last pass's state.
history_commands() {
    inst=$tmp/inst
    make_install "$inst"
    rulehost --install "$inst" status
    expect_rc 5
    expect_out "No pass recorded"
    rulehost --install "$inst" apply "$examples/policy-1.xml"
    expect_rc 0
    sleep 1
    between=$(date -u +%Y-%m-%dT%H:%M:%SZ)
    sleep 1
    rulehost --install "$inst" apply "$examples/policy-2.xml" --verbose
    expect_rc 0
    anchor=$(grep -o 'history=[0-9]*:[0-9a-f]*' "$tmp/out" | tail -n 1 | cut -d= -f2)
    [ -n "$anchor" ] || fail "the pass summary carries no history anchor"

    rulehost --install "$inst" history
    expect_rc 0
    expect_out ": 2 records"
    rulehost --install "$inst" history --at "$between" --json
    expect_rc 0
    grep -qF '"known":true' "$tmp/out" && grep -qF '"FileName":"E:\\Logs"' "$tmp/out" ||
        fail "history --at between the passes does not hold E:\Logs"
    rulehost --install "$inst" history --at "$(date -u -d "+1 min" +%Y-%m-%dT%H:%M:%SZ)" --json
    grep -qF 'E:\\Logs' "$tmp/out" && fail "history --at now still holds E:\Logs"
    rulehost --install "$inst" history --path 'e:\logs'
    expect_rc 0
    grep -qE '^  1 +[0-9T:.Z-]+ +completed +add ' "$tmp/out" || fail "history --path does not show record 1 adding E:\Logs"
    grep -qE '^  2 +[0-9T:.Z-]+ +completed +remove ' "$tmp/out" || fail "history --path does not show record 2 removing E:\Logs"
    rulehost --install "$inst" history --at yesterday
    expect_rc 2

    rulehost --install "$inst" verify --anchor "$anchor"
    expect_rc 0
    expect_out "History intact: records 1 to 2"
    rulehost --install "$inst" status --json
    expect_rc 0
    expect_out '"ok":true'

    cp "$inst/IgnoreRuleFile.history" "$tmp/history"
    sed -i '1s/E%3A\\Logs/E%3A\\Loga/' "$inst/IgnoreRuleFile.history"
    cmp -s "$inst/IgnoreRuleFile.history" "$tmp/history" && fail "the test's change did not reach the history"
    rulehost --install "$inst" verify --json
    expect_rc 4
    expect_out '"reason":"record 1 does not match its hash: it was changed"'
    head -n 1 "$tmp/history" >"$inst/IgnoreRuleFile.history"
    rulehost --install "$inst" verify
    expect_rc 0
    rulehost --install "$inst" verify --anchor "$anchor"
    expect_rc 4
    expect_out "record 2 is missing"
    rulehost --install "$inst" verify --anchor 2:xyz
    expect_rc 2
}

syntax_error() {
    make_install "$tmp/inst"
    printf '<?xml version="1.0"?>\n<IgnoreRule>\n    <item RuleType="1" FileName="x />\n</IgnoreRule>\n' >"$tmp/bad.xml"
    for command in plan apply; do
        rulehost --install "$tmp/inst" $command "$tmp/bad.xml"
        expect_rc 2
        expect_err "bad.xml:3:24: "
        rulehost --install "$tmp/inst" $command "$tmp/missing.xml"
        expect_rc 2
        expect_err "cannot read $tmp/missing.xml"
    done
    [ ! -e "$tmp/inst/IgnoreRuleFile.xml" ] || fail "a broken policy reached the module"
}

missing_module() {
    mkdir -p "$tmp/empty"
    rulehost --install "$tmp/empty" apply "$examples/policy-1.xml"
    expect_rc 1
    expect_err "cannot load the module Z:$(echo "$tmp" | tr / '\\')\\empty\\AVIgnoreRulePolicy.dll: error 126"
}

plan_writes_nothing() {
    for stored in none policy-2 broken salvage; do
        inst=$tmp/$stored
        make_install "$inst"
        case $stored in
        policy-2) cp "$examples/policy-2.xml" "$inst/IgnoreRuleFile.xml" ;;
        broken) printf '<IgnoreRule><item' >"$inst/IgnoreRuleFile.xml" ;;
        salvage) printf '<IgnoreRule>\r\n<item RuleType="2" FileName="Q:\\Gone" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />\r\n<item Rule' >"$inst/IgnoreRuleFile.xml" ;;
        esac
        (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/before"
        rulehost --install "$inst" plan "$examples/policy-1.xml"
        expect_rc 0
        (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/after"
        cmp -s "$tmp/before" "$tmp/after" || fail "plan with stored $stored changed the install folder"
    done
    expect_out "the module goes on with the 1 rules it can salvage"
    # The salvaged rule is what the module would remove.
    grep -q '^  -  2 *Q:\\Gone' "$tmp/out" || fail "plan does not remove the rule salvaged from a damaged stored file"
}

# Reads a JSON document from $tmp/out and prints what the Python expression
# `$1` makes of it (as `d`); fails when the output is no JSON.
json() {
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' \
        "$tmp/out" "$1" || { fail "the output is no JSON document"; echo "(no JSON)"; }
}

# review names the risky rules, gates on critical and high, and every
# command's --json is one document a script can read.
review_and_json() {
    inst=$tmp/inst
    make_install "$inst"
    cat >"$tmp/risky.xml" <<'XML'
<IgnoreRule>
    <item RuleType="2" FileName="C:\Windows\" FileMon="1" Hips="1" Remark="tab&#9;and &quot;quotes&quot;" />
    <item RuleType="2" FileName="D:\Tools\agent.exe" FileMon="1" Remark="数据库" />
    <item RuleType="1" FileName="D:/Temp" FileExt="log" Neglesuo="1" />
    <item RuleType="2" FileName="C:Tools" FileMon="1" />
</IgnoreRule>
XML
    printf '<IgnoreRule><item RuleType="2" FileName="C:Tools" FileMon="1" /></IgnoreRule>' >"$tmp/medium.xml"
    printf '<IgnoreRule><item RuleType="2" FileName="D:\\Tools\\agent.exe" FileMon="1" /></IgnoreRule>' >"$tmp/clean.xml"

    rulehost review "$tmp/risky.xml"
    expect_rc 3
    expect_out "3 findings in 3 of 4 rules (critical 1, high 1, medium 1)"
    grep -qE '^  1  critical  windows-folder +2 +C:\\Windows\\ ' "$tmp/out" || fail "no critical row for C:\\Windows\\"
    grep -qE '^  3  high +temp-folder' "$tmp/out" || fail "no high row for D:/Temp"
    grep -q 'agent.exe' "$tmp/out" && fail "review lists a rule without findings"
    rulehost review "$tmp/medium.xml"
    expect_rc 0
    expect_out "drive-relative"
    rulehost review "$tmp/clean.xml"
    expect_rc 0
    expect_out "no findings"
    rulehost review "$tmp/missing.xml"
    expect_rc 2

    rulehost review "$tmp/risky.xml" --json
    expect_rc 3
    [ "$(json '[d["counts"][k] for k in ("rules", "findings", "critical", "high", "medium")]')" = "[4, 3, 1, 1, 1]" ] ||
        fail "review --json counts"
    [ "$(json '[(f["rule"], f["severity"], f["check"]) for f in d["findings"]]')" = \
      "[(1, 'critical', 'windows-folder'), (3, 'high', 'temp-folder'), (4, 'medium', 'drive-relative')]" ] ||
        fail "review --json findings"
    [ "$(json 'd["rules"][0]["Remark"] == "tab\tand \"quotes\"" and d["rules"][1]["Remark"] == "数据库"')" = True ] ||
        fail "review --json does not keep the rules' texts"

    rulehost --install "$inst" plan "$tmp/risky.xml"
    expect_rc 0
    grep -qE '^  \+  2 +C:\\Windows\\ .* critical$' "$tmp/out" || fail "plan has no risk column"
    expect_out "! critical windows-folder: "
    rulehost --install "$inst" plan "$tmp/risky.xml" --json
    expect_rc 0
    [ "$(json '[(r["mark"], r["rule"]["FileName"], r["risk"]) for r in d["records"]]')" = \
      "[('+', 'C:\\\\Windows\\\\', 'critical'), ('+', 'D:\\\\Tools\\\\agent.exe', None), ('+', 'D:/Temp', 'high'), ('+', 'C:Tools', 'medium')]" ] ||
        fail "plan --json records"

    # apply sends every rule as it stands and reports the findings.
    rulehost --install "$inst" apply "$tmp/risky.xml"
    expect_rc 0
    expect_out "review:         3 findings in 3 of 4 rules, critical=1, high=1, medium=1"
    expect_out "Risky ignore rule (critical, windows-folder)"
    grep -q "the module reported" "$tmp/out" && fail "apply takes findings for failures"
    rulehost --install "$inst" journal --json
    expect_rc 0
    [ "$(json '[e["path"] for e in d["entries"]]')" = "['C:\\\\Windows\\\\', 'D:\\\\Tools\\\\agent.exe', 'D:/Temp', 'C:Tools']" ] ||
        fail "the engine did not receive every rule unchanged"
    [ "$(json 'd["counts"]')" = "{'calls': 4, 'add': 4, 'remove': 0}" ] || fail "journal --json counts"
    rulehost --install "$inst" show --json
    expect_rc 0
    [ "$(json '(d["exists"], len(d["rules"]), d["counts"]["critical"], d["pending"])')" = "(True, 4, 1, None)" ] ||
        fail "show --json"
    rulehost --install "$inst" plan "$examples/policy-2.xml" --json
    [ "$(json '([r["mark"] for r in d["records"]], d["storedWouldChange"])')" = \
      "(['-', '-', '-', '-', '+', '+', '+', '+'], True)" ] || fail "plan --json against the stored policy"
}

# --version names the build's one version and reads the module's file
# version from its resource, or says why there is none.
version() {
    inst=$tmp/inst
    want=$(sed -n 's/^project(AVIgnoreRulePolicy VERSION \([0-9.]*\).*/\1/p' "$examples/../CMakeLists.txt")
    mkdir -p "$inst"
    for module_file in "$module" "$engine" none; do
        rm -f "$inst/AVIgnoreRulePolicy.dll"
        [ "$module_file" = none ] || cp "$module_file" "$inst/AVIgnoreRulePolicy.dll"
        rulehost --install "$inst" --version
        expect_rc 0
        expect_out "rulehost $want"
        case $module_file in
        "$module") expect_out "AVIgnoreRulePolicy.dll: file version $want.0" ;;
        "$engine") expect_out "AVIgnoreRulePolicy.dll: no version resource" ;;
        none) expect_out "AVIgnoreRulePolicy.dll: not found" ;;
        esac
    done
    rulehost --version show
    expect_rc 2
}

# Files beyond the readers' bounds, as policy files and as the stored file:
# refused with the bound named, exit code 2, and nothing reaches the module.
bounded_files() {
    make_install "$tmp/inst"
    repeat() { yes "$2" | head -n "$1" | tr -d "\\n"; }
    repeat 100000 '<a>' >"$tmp/deep.xml"
    { printf '<IgnoreRule>'; repeat 100000 '<item RuleType="1">'; } >"$tmp/deep-item.xml"
    { printf '<IgnoreRule><item'; seq 0 99999 | sed 's/.*/ a&=""/' | tr -d '\n'; printf '/></IgnoreRule>'; } \
        >"$tmp/attributes.xml"
    { printf '<IgnoreRule>'; repeat 100001 '<item RuleType="1" FileName="C:\x" />'; printf '</IgnoreRule>'; } \
        >"$tmp/items.xml"
    head -c 67108865 /dev/zero | tr '\0' ' ' >"$tmp/size.xml"
    { printf '<IgnoreRule><item Remark="'; head -c 1048577 /dev/zero | tr '\0' v; printf '" /></IgnoreRule>'; } \
        >"$tmp/value.xml"
    for file in deep:"elements nested deeper than 16 levels" deep-item:"elements nested deeper than 16 levels" \
        attributes:"an element with more than 64 attributes" items:"100001 items, more than 100000" \
        size:"a file of 67108865 bytes, more than 67108864" value:"a value of 1048577 bytes, more than 1048576"; do
        name=${file%%:*} refusal=${file#*:}
        rulehost --install "$tmp/inst" plan "$tmp/$name.xml"
        expect_rc 2
        expect_err "$tmp/$name.xml: $refusal"
        cp "$tmp/$name.xml" "$tmp/inst/IgnoreRuleFile.xml"
        rulehost --install "$tmp/inst" show
        expect_rc 2
        expect_err "IgnoreRuleFile.xml: $refusal"
        rm "$tmp/inst/IgnoreRuleFile.xml"
    done
    rulehost --install "$tmp/inst" apply "$tmp/deep.xml"
    expect_rc 2
    expect_err "$tmp/deep.xml: elements nested deeper than 16 levels"
    [ ! -e "$tmp/inst/IgnoreRuleFile.xml" ] || fail "a refused policy reached the module"
}

$case_name
[ $failed = 0 ] && echo "PASS: $case_name"
exit $failed
