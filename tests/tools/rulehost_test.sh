#!/bin/sh
# rulehost as a person runs it: a process under Wine against an install
# folder of its own, judged by its exit code, its output and the files.
# usage: rulehost_test.sh CASE WINE_RUN RULEHOST MODULE ENGINE EXAMPLES HISTORY_MAKER
set -eu
case_name=$1 wine_run=$2 tool=$3 module=$4 engine=$5 examples=$6 maker=${7:-}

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
    expect_rc 4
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
    expect_rc 6
    expect_out '"reason":"record 1 does not match its hash: it was changed"'
    head -n 1 "$tmp/history" >"$inst/IgnoreRuleFile.history"
    rulehost --install "$inst" verify
    expect_rc 0
    rulehost --install "$inst" verify --anchor "$anchor"
    expect_rc 6
    expect_out "record 2 is missing"
    rulehost --install "$inst" verify --anchor 2:xyz
    expect_rc 2

    # A history of nothing but line ends is not a history, at any length.
    head -c 1500000 /dev/zero | tr '\0' '\n' >"$inst/IgnoreRuleFile.history"
    for command in history verify status; do
        rulehost --install "$inst" $command
        grep -q bad_alloc "$tmp/out" "$tmp/err" && fail "$command runs out of memory on line ends"
        [ "$rc" -ne 1 ] || fail "$command fails on line ends"
    done
}

# A history past its bound, made by hand: records 1 and 2 dropped, their
# rules in effect kept as the base, two generations kept. Each anchor gets
# its own answer and exit code.
record() { # BODY: the line with its hash; the hash alone in $hash
    hash=$(printf '%s' "$1" | sha256sum | cut -c1-64)
    line="$1 hash=$hash"
}
anchors_beyond_rotation() {
    inst=$tmp/inst
    make_install "$inst"
    h=$inst/IgnoreRuleFile.history
    none=$(printf '' | sha256sum | cut -c1-64)
    zeros=0000000000000000000000000000000000000000000000000000000000000000
    t=2027-01-0
    fields="storedSha=none pendingSha=none"
    pass="kind=pass end=completed received=0 removalsFound=0 removalsSent=0 rulesSent=1 overlong=0 noService=0 critical=0 high=0 medium=0 stored=unchanged $fields"
    record "AVIRH2 seq=1 time=${t}1T00:00:00.000Z $pass prev=$zeros set=$none changes=0"; h1=$hash
    record "AVIRH2 seq=2 time=${t}2T00:00:00.000Z $pass prev=$h1 set=$none changes=0"; h2=$hash
    record "AVIRH2 seq=2 time=${t}2T00:00:00.000Z kind=base $fields prev=$h2 set=$none"
    echo "$line" >"$h.base"
    # The generation after record 2 carries only record 2's anchor: record 1
    # is beyond what is kept.
    record "AVIRH2 seq=3 time=${t}3T00:00:00.000Z kind=generation $fields prev=$h2 set=$none anchor=2:$(echo $h2 | cut -c1-32)"; h3=$hash
    echo "$line" >"$h.1"
    record "AVIRH2 seq=4 time=${t}4T00:00:00.000Z $pass prev=$h3 set=$none changes=0"; h4=$hash
    echo "$line" >>"$h.1"
    record "AVIRH2 seq=5 time=${t}5T00:00:00.000Z kind=generation $fields prev=$h4 set=$none anchor=3:$(echo $h3 | cut -c1-32) anchor=4:$(echo $h4 | cut -c1-32)"; h5=$hash
    echo "$line" >"$h"
    rulehost --install "$inst" verify
    expect_rc 0
    expect_out "History intact: records 3 to 5"
    expect_out "without an anchor it cannot tell"
    # A kept record, one carried by the base, one beyond the history kept,
    # a forged one and one past the last record: anchor, exit code, answer.
    while IFS='|' read -r anchor code answer; do
        rulehost --install "$inst" verify --anchor "$anchor"
        expect_rc "$code"
        expect_out "$answer"
    done <<EOF
5:$(echo $h5 | cut -c1-32)|0|record 5 matches the anchor
2:$(echo $h2 | cut -c1-32)|0|record 2 is no longer kept; its hash, kept with the base, matches the anchor
1:$(echo $h1 | cut -c1-32)|7|record 1 is older than the history kept (it begins at record 3, ${t}3T00:00:00.000Z)
4:$(echo $h1 | cut -c1-32)|6|record 4 is not the one the anchor names
9:$(echo $h1 | cut -c1-32)|6|record 9 is missing: the history ends at record 5
EOF
    # The same anchors as a host's log gives them, in one file.
    printf 'x Policy pass summary: end=completed, history=4:%s\nno anchor here\n1:%s\n' \
        "$(echo $h4 | cut -c1-32)" "$(echo $h1 | cut -c1-32)" >"$tmp/anchors.txt"
    rulehost --install "$inst" verify --anchor "$tmp/anchors.txt"
    expect_rc 7
    expect_out "2 anchors from"
    expect_out "  4:$(echo $h4 | cut -c1-32)  matches"
    expect_out "  1:$(echo $h1 | cut -c1-32)  not known: record 1 is older than the history kept"
    # A log of any size: a line far longer than any log line, and more
    # anchors than the tool takes, which it refuses rather than grow on.
    { head -c 300000 /dev/zero | tr '\0' x; printf '\n4:%s\n' "$(echo $h4 | cut -c1-32)"; } >"$tmp/long.txt"
    rulehost --install "$inst" verify --anchor "$tmp/long.txt"
    expect_rc 0
    expect_out "1 anchors from"
    awk 'BEGIN { for (i = 0; i <= 1000000; i++) print "5:0123abcd" }' >"$tmp/many.txt"
    rulehost --install "$inst" verify --anchor "$tmp/many.txt"
    expect_rc 2
    expect_err "names more than 1000000 anchors"

    # Every answer says where the kept history begins and ends: the
    # arguments, the exit code and the answer.
    while IFS='|' read -r arguments code answer; do
        rulehost --install "$inst" $arguments
        expect_rc "$code"
        expect_out "$answer"
    done <<EOF
history|0|The history kept begins at record 3 (${t}3T00:00:00.000Z) and ends at record 5 (${t}5T00:00:00.000Z).
history --at ${t}1T12:00:00Z|7|Not known: ${t}1T12:00:00Z lies before the history kept.
history --at ${t}2T12:00:00Z --json|0|"answer":"known"
history --at 2030-01-01T00:00:00Z|0|in effect since the last record (${t}5T00:00:00.000Z)
history --path C:\\gone|7|Not known: no pass in the history kept added or removed C:\\gone
status --json|0|"begins":{"seq":3
EOF

    # A record changed: every query says so and answers from before it.
    cp "$h.1" "$tmp/generation"
    sed -i '2s/received=0/received=9/' "$h.1"
    for command in history status; do
        rulehost --install "$inst" $command
        expect_rc 6
        expect_out "History NOT intact"
    done
    rulehost --install "$inst" history --at 2030-01-01T00:00:00Z
    expect_rc 6
    expect_out "in effect since the last record (${t}3T00:00:00.000Z)"
    cp "$tmp/generation" "$h.1"

    rm "$h.base"
    rulehost --install "$inst" verify
    expect_rc 6
    expect_out "the base, the rules in effect before it, is missing"
}

# status holds the files on disk against the history's last record: a stored
# file replaced or deleted, a record of a policy in flight it does not name,
# and a byte of the history changed each have their own exit code.
status_drift() {
    inst=$tmp/inst
    make_install "$inst"
    rulehost --install "$inst" apply "$examples/policy-1.xml"
    expect_rc 0
    rulehost --install "$inst" status
    expect_rc 0
    cp "$inst/IgnoreRuleFile.xml" "$tmp/stored"

    printf '<!-- edited -->\r\n' >>"$inst/IgnoreRuleFile.xml"
    rulehost --install "$inst" status
    expect_rc 8
    expect_out "Stored file DIFFERS from the last record"
    rulehost --install "$inst" status --json
    expect_rc 8
    expect_out '"ok":false'
    grep -qE '"storedFileDrift":\{[^}]*"differs":true' "$tmp/out" || fail "status --json does not say the stored file differs"
    rm "$inst/IgnoreRuleFile.xml"
    rulehost --install "$inst" status
    expect_rc 8
    expect_out "is no file, the record names"
    cp "$tmp/stored" "$inst/IgnoreRuleFile.xml"
    rulehost --install "$inst" status
    expect_rc 0

    # The stored file's bytes are those the last pass recorded as in flight.
    { cat "$tmp/stored"; printf '<!-- another pass -->\r\n'; } >"$inst/IgnoreRuleFile.pending.xml"
    rulehost --install "$inst" status --json
    expect_rc 8
    grep -qE '"inFlightRecordDrift":\{[^}]*"differs":true' "$tmp/out" || fail "status --json does not say the record differs"
    rm "$inst/IgnoreRuleFile.pending.xml"

    sed -i '1s/kind=pass/kind=pasz/' "$inst/IgnoreRuleFile.history"
    rulehost --install "$inst" status
    expect_rc 6
    expect_out "History NOT intact"
}

# With --json every command, whether it succeeds or fails, writes one
# document to stdout that its schema in the package accepts; a failure's
# document carries the exit code and the message that stderr also shows.
json_schemas() {
    schemas=$examples/../package/schemas
    inst=$tmp/inst
    make_install "$inst"
    n=0
    # Runs rulehost with --json, keeps stdout for the check at the end.
    json_run() {
        want=$1 command=$2
        shift 2
        rulehost "$@" --json
        expect_rc "$want"
        n=$((n + 1))
        cp "$tmp/out" "$tmp/doc-$n-$command.json"
        if [ "$want" != 0 ] && ! grep -q '"schema"' "$tmp/out"; then
            fail "rulehost $* --json wrote no document"
        fi
    }
    json_run 0 apply --install "$inst" apply "$examples/policy-1.xml"
    grep -qE '"anchor":"[0-9]+:[0-9a-f]+"' "$tmp/out" || fail "apply --json gives no anchor"
    grep -qF '"storedOutcome":"changed-saved"' "$tmp/out" || fail "apply --json does not say the stored file was saved"
    json_run 0 apply --install "$inst" apply "$examples/policy-1.xml" --ready never
    json_run 0 plan --install "$inst" plan "$examples/policy-2.xml"
    json_run 0 show --install "$inst" show
    json_run 0 journal --install "$inst" journal
    json_run 3 review review "$examples/policy-2.xml"
    json_run 0 history --install "$inst" history
    # Not the clock's second: that may lie before the record's milliseconds.
    json_run 0 history --install "$inst" history --at 2099-01-01T00:00:00Z
    json_run 7 history --install "$inst" history --at 2000-01-01T00:00:00Z
    json_run 0 history --install "$inst" history --path 'e:\logs'
    json_run 0 verify --install "$inst" verify
    sed -n 's/.*"anchor":"\([0-9]*:[0-9a-f]*\)".*/\1/p' "$tmp/doc-1-apply.json" >"$tmp/anchors"
    json_run 0 verify --install "$inst" verify --anchor "$tmp/anchors"
    json_run 0 status --install "$inst" status
    json_run 0 withdraw --install "$inst" withdraw --dry-run
    json_run 0 withdraw --install "$inst" withdraw
    json_run 0 withdraw --install "$inst" withdraw
    printf '<!-- edited -->\r\n' >>"$inst/IgnoreRuleFile.xml"
    json_run 8 status --install "$inst" status

    # Failures: a missing folder, a policy that is missing or cannot be
    # parsed, a damaged stored file, an unreadable history, a bad option.
    json_run 2 status --install "$tmp/none" status
    json_run 2 review review "$tmp/missing.xml"
    printf '<IgnoreRule><item' >"$tmp/bad.xml"
    json_run 2 plan --install "$inst" plan "$tmp/bad.xml"
    cp "$tmp/bad.xml" "$inst/IgnoreRuleFile.xml"
    json_run 2 show --install "$inst" show
    rm "$inst/IgnoreRuleFile.xml"
    mkdir "$inst/IgnoreRuleFile.history.1"
    json_run 2 history --install "$inst" history
    json_run 2 verify --install "$inst" verify --bogus
    json_run 2 journal --install "$inst" journal --bogus
    json_run 2 apply --install "$inst" apply "$tmp/missing.xml"
    json_run 2 withdraw --install "$inst" withdraw --bogus
    grep -qF '"exitCode":2' "$tmp/out" && grep -qF 'unknown option' "$tmp/out" ||
        fail "a bad option's document lacks its exit code or message"
    expect_err "rulehost: "

    python3 - "$schemas" "$tmp"/doc-*.json <<'PY' || fail "a document does not follow its command's schema"
import json, sys, os, jsonschema
schemas, docs = sys.argv[1], sys.argv[2:]
bad = 0
for path in docs:
    command = os.path.basename(path)[:-5].split("-", 2)[2]
    with open(os.path.join(schemas, command + ".schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    text = open(path, encoding="utf-8").read()
    try:
        doc = json.loads(text)
        jsonschema.validate(doc, schema)
    except Exception as error:
        bad += 1
        print("FAIL: %s: %s" % (os.path.basename(path), str(error).splitlines()[0]))
print("%d documents checked against their schemas" % len(docs))
sys.exit(1 if bad else 0)
PY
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

# Every command that takes --install checks the folder first: a typo, an
# empty folder or a file is no fresh install. A module folder without a
# stored file is one; a module that is no library cannot be loaded.
install_folders() {
    make_install "$tmp/inst"
    mkdir -p "$tmp/empty" "$tmp/noengine" "$tmp/bad/AntiVirus"
    cp "$module" "$tmp/noengine/"
    printf 'no library' >"$tmp/bad/AVIgnoreRulePolicy.dll"
    : >"$tmp/file"
    policy=$examples/policy-1.xml
    printf '<IgnoreRule><item RuleType="2" FileName="D:\\Tools\\agent.exe" FileMon="1" /></IgnoreRule>' >"$tmp/clean.xml"
    for case in missing:"does not exist" file:"is a file, not a folder" empty:"holds no module" \
        noengine:"has no engine folder"; do
        name=${case%%:*} why=${case#*:}
        folder="the install folder Z:$(echo "$tmp/$name" | tr / '\\')\\"
        for command in "apply $policy" withdraw "withdraw --dry-run" journal "show" "show --json" "plan $policy" \
            "plan --json $policy" "review $tmp/clean.xml"; do
            rulehost --install "$tmp/$name" $command
            case $name:$command in
            noengine:show* | noengine:plan* | noengine:review* | empty:review* | empty:journal)
                # Needs no more than the folder has; an empty folder lacks the
                # engine folder before the module, for journal.
                if [ "$name:$command" = empty:journal ]; then
                    expect_rc 2
                    expect_err "$folder has no engine folder"
                else
                    expect_rc 0
                fi
                ;;
            *)
                expect_rc 2
                expect_err "$folder $why"
                ;;
            esac
        done
    done
    rulehost --install "$tmp/noengine" show
    expect_out "No stored policy"
    rulehost --install "$tmp/bad" apply "$policy"
    expect_rc 1
    expect_err "cannot load the module Z:$(echo "$tmp" | tr / '\\')\\bad\\AVIgnoreRulePolicy.dll: error 193"
    [ -z "$(find "$tmp/empty" "$tmp/noengine" -type f ! -name AVIgnoreRulePolicy.dll)" ] || fail "a command wrote a file"
}

# What the engine holds after every command the journal shows, by folded
# path, as "path", one a line (the stand-in engine's own rule: msgType 1
# removes the rule of its path, any other adds or replaces it).
engine_holds() {
    rulehost --install "$1" journal --json >&2
    json '"\n".join(sorted(p for p, held in __import__("functools").reduce(lambda h, e: {**h, e["enginePath"].lower(): e["msgType"] != 1}, [e for e in d["entries"] if e["hasEngineRecord"]], {}).items() if held))'
}

# withdraw takes away every path the module put into the engine, also one
# that only the record of a cut-short pass names, through the module: the
# engine then holds none, the stored file names only removals and no record
# is left; a second withdraw changes nothing and a later policy starts clean.
withdraw() {
    inst=$tmp/inst
    make_install "$inst"
    rulehost --install "$inst" withdraw
    expect_rc 0
    expect_out "Nothing to withdraw"
    rulehost --install "$inst" apply "$examples/policy-1.xml"
    rulehost --install "$inst" apply "$examples/policy-2.xml"
    # A pass cut short after it sent F:\Stale and before its save.
    cp "$inst/IgnoreRuleFile.xml" "$tmp/stored-2.xml"
    sed 's#^</IgnoreRule>#    <item RuleType="2" FileName="F:\\Stale" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />\n</IgnoreRule>#' \
        "$examples/policy-2.xml" >"$tmp/stale.xml"
    rulehost --install "$inst" apply "$tmp/stale.xml"
    expect_rc 0
    cp "$tmp/stored-2.xml" "$inst/IgnoreRuleFile.xml"
    cp "$tmp/stale.xml" "$inst/IgnoreRuleFile.pending.xml"
    [ "$(engine_holds "$inst" | grep -c .)" = 5 ] || fail "the engine does not hold the 5 paths before withdraw"

    (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/before"
    rulehost --install "$inst" withdraw --dry-run
    expect_rc 0
    expect_out "withdraw would send these 9 records to the engine"
    [ "$(rows '-')" = 4 ] && [ "$(rows 'x')" = 5 ] || fail "--dry-run does not list 4 stored and 5 recorded rules"
    grep -qE '^  x  2 +F:\\Stale ' "$tmp/out" || fail "--dry-run does not withdraw F:\\Stale"
    (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/after"
    cmp -s "$tmp/before" "$tmp/after" || fail "withdraw --dry-run changed the install folder"

    rulehost --install "$inst" withdraw
    expect_rc 0
    expect_out "Withdrew 4 rules of the stored policy and 5 of a policy in flight"
    expect_out "stored policy:  changed, saved to"
    [ -z "$(engine_holds "$inst")" ] || fail "the engine still holds: $(engine_holds "$inst" | tr '\n' ' ')"
    [ "$(grep -c '<item ' "$inst/IgnoreRuleFile.xml")" = 9 ] || fail "the stored file does not name the 9 removals"
    grep -q 'AddRule="[^1]' "$inst/IgnoreRuleFile.xml" && fail "the stored file names a rule that is no removal"
    [ ! -e "$inst/IgnoreRuleFile.pending.xml" ] || fail "withdraw left the record behind"
    rulehost --install "$inst" status --json
    expect_out '"kind":"withdraw"'
    rulehost --install "$inst" history
    expect_out "completed (withdraw)"

    (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/before"
    rulehost --install "$inst" withdraw
    expect_rc 0
    expect_out "Nothing to withdraw"
    (cd "$inst" && find . -type f -exec cksum {} + | sort) >"$tmp/after"
    cmp -s "$tmp/before" "$tmp/after" || fail "a second withdraw changed the engine or the stored file"

    rulehost --install "$inst" apply "$examples/policy-1.xml"
    expect_rc 0
    expect_out "removals sent:  0"
    expect_out "rules sent:     5"
    [ "$(engine_holds "$inst" | grep -c .)" = 5 ] || fail "the policy after withdraw is not all the engine holds"
    # A damaged stored file: the pass that saves over what was salvaged of it
    # is a kind of its own.
    rulehost --install "$inst" apply "$examples/policy-1.xml"
    printf '<?xml version="1.0"?>\n<IgnoreRule>\n    <item RuleType="2" FileName="D:\\Kept" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />\n    <item RuleType=' >"$inst/IgnoreRuleFile.xml"
    rulehost --install "$inst" apply "$examples/policy-2.xml"
    rulehost --install "$inst" status --json
    expect_out '"kind":"salvage"'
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

    # The engine reads AddRule as a number: "01" is a removal to it, and
    # the plan says so beside the rule.
    printf '<IgnoreRule>\r\n<item RuleType="2" FileName="R:\\Old" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="01" Remark="" />\r\n</IgnoreRule>\r\n' >"$tmp/leading-zero.xml"
    rulehost --install "$tmp/none" plan "$tmp/leading-zero.xml"
    expect_rc 0
    expect_out "the engine takes it as a removal of its path (AddRule <01>)"

    # A path one unit longer than the engine's record holds is left out,
    # and the plan names the limit the module applies.
    long="L:\\$(head -c 257 /dev/zero | tr '\0' d)"
    printf '<IgnoreRule>\r\n<item RuleType="2" FileName="%s" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />\r\n</IgnoreRule>\r\n' "$long" >"$tmp/overlong.xml"
    rulehost --install "$tmp/none" plan "$tmp/overlong.xml"
    expect_rc 0
    expect_out "! left out by the module: a text longer than 259 characters"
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
    [ "$(json '[d["counts"][k] for k in ("ruleCount", "findingCount", "critical", "high", "medium")]')" = "[4, 3, 1, 1, 1]" ] ||
        fail "review --json counts"
    [ "$(json '[(f["ruleNumber"], f["severity"], f["check"]) for f in d["findings"]]')" = \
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
    [ "$(json '[(r["mark"], r["rule"]["FileName"], r["risk"]) for r in d["rows"]]')" = \
      "[('+', 'C:\\\\Windows\\\\', 'critical'), ('+', 'D:\\\\Tools\\\\agent.exe', None), ('+', 'D:/Temp', 'high'), ('+', 'C:Tools', 'medium')]" ] ||
        fail "plan --json rows"

    # apply sends every rule as it stands and reports the findings.
    rulehost --install "$inst" apply "$tmp/risky.xml"
    expect_rc 0
    expect_out "review:         3 findings in 3 of 4 rules, critical=1, high=1, medium=1"
    expect_out "Risky ignore rule (critical, windows-folder)"
    grep -q "the module reported" "$tmp/out" && fail "apply takes findings for failures"
    rulehost --install "$inst" journal --json
    expect_rc 0
    [ "$(json '[e["enginePath"] for e in d["entries"]]')" = "['C:\\\\Windows\\\\', 'D:\\\\Tools\\\\agent.exe', 'D:/Temp', 'C:Tools']" ] ||
        fail "the engine did not receive every rule unchanged"
    [ "$(json 'd["counts"]')" = "{'calls': 4, 'add': 4, 'remove': 0}" ] || fail "journal --json counts"
    rulehost --install "$inst" show --json
    expect_rc 0
    [ "$(json '(d["exists"], len(d["rules"]), d["counts"]["critical"], d["inFlightRecord"])')" = "(True, 4, 1, None)" ] ||
        fail "show --json"
    rulehost --install "$inst" plan "$examples/policy-2.xml" --json
    [ "$(json '([r["mark"] for r in d["rows"]], d["storedWouldChange"])')" = \
      "(['-', '-', '-', '-', '+', '+', '+', '+'], True)" ] || fail "plan --json against the stored policy"
}

# Every exit code a command's --help names stands in the README's table of
# exit codes with that command (or "all"), and in INSTALL.txt's list.
exit_codes_documented() {
    readme=$examples/../README.md install_text=$examples/../package/INSTALL.txt
    rulehost --help
    commands=$(sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' "$tmp/out")
    [ -n "$commands" ] || fail "rulehost --help lists no commands"
    for command in $commands; do
        rulehost $command --help
        codes=$(tr -d '\r' <"$tmp/out" | sed -n '/^Exit codes:/,$p' | tr '\n' ' ' |
            grep -oE '(^|[:;] )[0-9]+ ' | grep -oE '[0-9]+' | sort -u)
        [ -n "$codes" ] || fail "rulehost $command --help names no exit codes"
        for code in $codes; do
            grep -E "^\| +$code \|" "$readme" | grep -qE "\`$command\`|\| all \|$" ||
                fail "README's exit codes lack $code for $command"
            sed -n '/^Exit codes:/,/^[A-Z][a-z]*ing/p' "$install_text" | grep -qE "^  $code  " ||
                fail "INSTALL.txt's exit codes lack $code"
        done
        # An option's text that names the code it ends with names the one
        # the README gives for that case.
        timeout_code=$(tr -d '\r' <"$tmp/out" | tr '\n' ' ' | grep -oE -- '--timeout MS +wait [^;]*exit code is [0-9]+' |
            grep -oE '[0-9]+$' || true)
        if [ -n "$timeout_code" ]; then
            grep -E "^\| +$timeout_code \|" "$readme" | grep -qF -- '--timeout' ||
                fail "rulehost $command --help ends --timeout with exit $timeout_code, the README's row for it does not"
        fi
    done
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

# A history of every kind of record, written with small bounds so that it
# rotates and drops its oldest generations.
make_history() { # INSTALL STEP...
    history_dir=$1
    shift
    "$wine_run" "$maker" "$history_dir/IgnoreRuleFile.history" 4096 16384 "$@" || fail "history_maker $*"
}

# Every line of an export checked: one JSON object that the event schema
# accepts; each record of the history once, in order, its own event first;
# replaying the events (a base starts afresh, a path's last event holds)
# gives the rules that history --at gives. usage: check_events EVENTS AT_JSON
check_events() {
    python3 - "$examples/../package/schemas/history-event.schema.json" "$1" "$2" <<'PY' || fail "the events of $1"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
at = json.load(open(sys.argv[3], encoding="utf-8"))
bad, records, held, number = 0, [], {}, 0
raw = open(sys.argv[2], "rb").read()
if raw and not raw.endswith(b"\n"):
    bad += 1; print("FAIL: the last line has no line end")
for number, line in enumerate(raw.decode("utf-8").split("\n")[:-1], 1):
    try:
        event = json.loads(line)
        jsonschema.validate(event, schema)
    except Exception as error:
        bad += 1; print("FAIL: line %d: %s" % (number, str(error).splitlines()[0])); continue
    seq, action, a = event["event"]["sequence"], event["event"]["action"], event["avirp"]
    if a["anchor"] != "%d:%s" % (seq, event["event"]["hash"][:32]):
        bad += 1; print("FAIL: line %d: anchor %s" % (number, a["anchor"]))
    if "pass" in a:
        if records and seq <= records[-1]:
            bad += 1; print("FAIL: line %d: record %d after %d" % (number, seq, records[-1]))
        records.append(seq)
        if action == "base":
            held = {}
    elif not records or records[-1] != seq:
        bad += 1; print("FAIL: line %d: an event of record %d before its record" % (number, seq))
    if action.startswith("exclusion-"):
        if action == "exclusion-removed":
            held.pop(a["pathKey"], None)
        else:
            held[a["pathKey"]] = a["rule"]
want = sorted(json.dumps(r, sort_keys=True) for r in at["rules"])
got = sorted(json.dumps(r, sort_keys=True) for r in held.values())
if want != got:
    bad += 1; print("FAIL: the events leave %d rules in effect, history --at gives %d" % (len(got), len(want)))
print("%d events of %d records" % (number, len(records)))
sys.exit(1 if bad else 0)
PY
}

# The history as events: every kind of record, the texts JSON must escape,
# rotated generations and the base, a torn tail.
ndjson_events() {
    inst=$tmp/inst
    make_install "$inst"
    # First the kinds of record a young history holds, then the same once
    # its oldest generations went.
    : >"$tmp/all"
    for steps in "v1 pass hostile finding resend pass withdraw salvage cut" \
        "passes=30 hostile finding cut resend pass withdraw salvage"; do
        make_history "$inst" $steps
        rulehost --install "$inst" history --at 2099-01-01T00:00:00Z --json
        cp "$tmp/out" "$tmp/at.json"
        rulehost --install "$inst" history --ndjson
        expect_rc 0
        expect_err "events."
        cp "$tmp/out" "$tmp/events"
        check_events "$tmp/events" "$tmp/at.json"
        cat "$tmp/events" >>"$tmp/all"
    done
    [ -e "$inst/IgnoreRuleFile.history.base" ] || fail "the history made did not drop a generation"
    for action in base generation pass withdraw salvage cut exclusion-added exclusion-changed exclusion-removed \
        exclusion-in-effect review-finding; do
        grep -qF "\"action\":\"$action\"" "$tmp/all" || fail "no event of action $action"
    done
    grep -qF '\u0000' "$tmp/all" && grep -qF '\uD800' "$tmp/all" && grep -qF '\r\n' "$tmp/all" &&
        grep -qF '😀' "$tmp/all" || fail "the hostile texts are not escaped as they must be"
    # Every finding of the root names it: those of the pass that added it,
    # and those of a pass that sent it again, after a cut too.
    python3 - "$tmp/all" <<'PY' || fail "a finding does not name its rule's path"
import json, sys
roots = [e for e in map(json.loads, open(sys.argv[1], encoding="utf-8"))
         if e["event"]["action"] == "review-finding" and e["avirp"]["finding"]["check"] == "drive-root"]
named = [e for e in roots if e.get("file", {}).get("path") == "C:\\"]
print("%d findings of the root, %d name it" % (len(roots), len(named)))
sys.exit(0 if len(roots) >= 4 and len(named) == len(roots) else 1)
PY
    grep -qE '"host":\{"name":"[^"]+"\},"agent":\{"name":"AVIgnoreRulePolicy","type":"avirp","version":"[0-9.]+"\}' \
        "$tmp/events" || fail "the events lack the host or the module's version"

    make_history "$inst" torn
    rulehost --install "$inst" history --ndjson
    expect_rc 6
    expect_err "History NOT intact"
    cmp -s "$tmp/out" "$tmp/events" || fail "a torn tail changed the events of the records before it"
    rulehost --install "$inst" history --ndjson --json
    expect_rc 2
}

# --since resumes: exported in steps across rotations and drops, the
# records come once each and in order, as one export of them would give
# them; records dropped before they were exported are said to be lost.
ndjson_since() {
    inst=$tmp/inst
    make_install "$inst"
    since_of() { python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["event"]["sequence"])' "$1"; }
    make_history "$inst" passes=30 cut
    rulehost --install "$inst" history --ndjson
    expect_rc 0
    cp "$tmp/out" "$tmp/part1"
    cursor=$(since_of "$tmp/part1")
    make_history "$inst" passes=12 salvage
    rulehost --install "$inst" history --ndjson --since "$cursor"
    expect_rc 0
    cp "$tmp/out" "$tmp/part2"
    rulehost --install "$inst" history --ndjson
    cp "$tmp/out" "$tmp/whole"
    python3 - "$tmp/part1" "$tmp/part2" "$tmp/whole" "$cursor" <<'PY' || fail "--since lost or doubled a record"
import json, sys
part1, part2, whole = ([json.loads(l) for l in open(p, encoding="utf-8")] for p in sys.argv[1:4])
cursor = int(sys.argv[4])
seqs = [e["event"]["sequence"] for e in part1 + part2 if "pass" in e["avirp"]]
if seqs != list(range(seqs[0], seqs[-1] + 1)):
    sys.exit("records not once each in order: %s" % seqs)
if [e for e in whole if e["event"]["sequence"] > cursor] != part2:
    sys.exit("the events after %d differ from those of one export" % cursor)
print("records %d to %d; %d events after the cursor %d" % (seqs[0], seqs[-1], len(part2), cursor))
PY
    grep -qF '"action":"base"' "$tmp/whole" || fail "no generation was dropped between the exports"

    # Records dropped before they were exported: said so, with 7, and the
    # base's rules in effect come first.
    cursor=$(since_of "$tmp/part2")
    make_history "$inst" passes=60
    rulehost --install "$inst" history --ndjson --since "$cursor"
    expect_rc 7
    expect_err "are no longer kept"
    head -n 1 "$tmp/out" | grep -qF '"action":"base"' || fail "the export after a gap does not begin with the base"
    while IFS='|' read -r arguments code answer; do
        rulehost --install "$inst" history $arguments
        expect_rc "$code"
        expect_err "$answer"
    done <<EOF
--ndjson --since 999999|7|lies past the history's last record
--ndjson --since 12x|2|--since needs a record number
--since 3|2|--since goes with --ndjson
--ndjson --at 2099-01-01T00:00:00Z|2|takes no --json, --at or --path
EOF
}

# The SQL of docs/fleet.md, as the page gives it, over the events of three
# installs with their own policies and one history past its bound (a base):
# each host's exclusions in effect are those history --at gives it, and the
# page's questions find the critical exclusion and every host's anchor.
fleet_sqlite() {
    stale='    <item RuleType="2" FileName="F:\\Stale" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="0" AddRule="0" Remark="" />'
    sed "s#^</IgnoreRule>#    <item RuleType=\"1\" FileName=\"C:\\\\\" FileExt=\"log\" FileMon=\"1\" Hips=\"0\" Neglesuo=\"0\" Filebackup=\"0\" AddRule=\"0\" Remark=\"whole drive\" />\n</IgnoreRule>#" \
        "$examples/policy-2.xml" >"$tmp/critical.xml"
    for n in 1 2 3 4; do make_install "$tmp/inst$n"; done
    rulehost --install "$tmp/inst1" apply "$examples/policy-1.xml"
    rulehost --install "$tmp/inst2" apply "$examples/policy-1.xml"
    rulehost --install "$tmp/inst2" apply "$examples/policy-2.xml"
    rulehost --install "$tmp/inst3" apply "$tmp/critical.xml"
    sed "s#^</IgnoreRule>#$stale\n</IgnoreRule>#" "$examples/policy-1.xml" >"$tmp/inst3/IgnoreRuleFile.pending.xml"
    rulehost --install "$tmp/inst3" apply "$examples/policy-1.xml"
    rulehost --install "$tmp/inst3" apply "$tmp/critical.xml"
    expect_rc 0
    make_history "$tmp/inst4" passes=40 cut passes=3
    for n in 1 2 3 4; do
        rulehost --install "$tmp/inst$n" history --ndjson
        cp "$tmp/out" "$tmp/events$n"
        rulehost --install "$tmp/inst$n" history --at 2099-01-01T00:00:00Z --json
        cp "$tmp/out" "$tmp/at$n.json"
    done
    grep -qF '"action":"base"' "$tmp/events4" || fail "the fourth history kept no base"
    grep -qF '"action":"cut"' "$tmp/events3" || fail "the third install's history has no cut"

    python3 - "$examples/../docs/fleet.md" "$tmp" <<'PY' >"$tmp/anchors" || fail "the SQL of docs/fleet.md"
import json, re, sqlite3, sys
page, tmp = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2]
blocks = re.findall(r"```sql\n(.*?)```", page, re.S)
db = sqlite3.connect(":memory:")
bad, answers = 0, []
for block in blocks:
    if block.lstrip().upper().startswith("SELECT"):
        answers.append(None)
    else:
        db.executescript(block)
# Four machines, not one: each install's events get a host of their own.
for n in range(1, 5):
    host = "endpoint-%d" % n
    lines = []
    for line in open("%s/events%d" % (tmp, n), encoding="utf-8"):
        event = json.loads(line)
        event["event"]["id"] = host + event["event"]["id"][len(event["host"]["name"]):]
        event["host"]["name"] = host
        lines.append(json.dumps(event))
    for _ in range(2):  # loaded twice: kept once
        db.executemany("INSERT OR IGNORE INTO event_line (line) VALUES (?)", ((l,) for l in lines))
    want = sorted(json.dumps(r, sort_keys=True) for r in json.load(open("%s/at%d.json" % (tmp, n), encoding="utf-8"))["rules"])
    got = sorted(json.dumps(json.loads(r), sort_keys=True)
                 for (r,) in db.execute("SELECT rule FROM exclusion_in_effect WHERE host = ?", (host,)))
    if got != want:
        bad += 1
        print("FAIL: %s: %d exclusions in effect in SQL, history --at gives %d" % (host, len(got), len(want)), file=sys.stderr)
answers = [db.execute(b.replace("'endpoint-1'", "'endpoint-3'")).fetchall() for b in blocks
           if b.lstrip().upper().startswith("SELECT")]
path_hosts = sorted(row[0] for row in answers[0])
if path_hosts != ["endpoint-1", "endpoint-2", "endpoint-3"]:
    bad += 1; print("FAIL: the path is excluded on %s" % path_hosts, file=sys.stderr)
critical = [(row[0], row[1]) for row in answers[1]]
if critical != [("endpoint-3", "C:\\")]:
    bad += 1; print("FAIL: critical exclusions %s" % critical, file=sys.stderr)
for (anchor,) in answers[2]:
    print(anchor)
if len(answers[3]) != 4:
    bad += 1; print("FAIL: newest anchors of %d hosts" % len(answers[3]), file=sys.stderr)
sys.exit(1 if bad else 0)
PY
    [ -s "$tmp/anchors" ] || fail "no anchor of the third host"
    rulehost --install "$tmp/inst3" verify --anchor "$tmp/anchors"
    expect_rc 0
    rulehost --install "$tmp/inst2" verify --anchor "$tmp/anchors"
    expect_rc 6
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
