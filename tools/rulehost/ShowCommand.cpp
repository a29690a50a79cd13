// show: the stored policy as a table.
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/RuleReport.h"
#include "tools/rulehost/StoredPolicy.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"show";

void ShowPending(const Install& install)
{
    const StoredPolicy pending = ReadStoredPolicy(install.PendingPath());
    if (!pending.exists)
        return;
    if (!pending.readable) {
        Out(L"\nA pass was cut short; its record is damaged (" + DescribeRuleFileError(install.PendingPath(), pending.error) +
            L"); the next policy object keeps it aside and salvages " + std::to_wstring(pending.rules.size()) +
            L" rules from it as rules that may be in the engine.\n");
        return;
    }
    Out(L"\nA pass was cut short: " + install.PendingPath() + L" records " + std::to_wstring(pending.rules.size()) +
        L" rules that may be in the engine; the next pass removes those its policy drops.\n");
}

void WriteShowJson(const Install& install, const StoredPolicy& stored)
{
    JsonWriter json;
    json.BeginDocument(kName).Key(L"storedPath").String(install.StoredPath());
    json.Key(L"exists").Bool(stored.exists);
    WriteRulesAndFindings(json, stored.rules, ReviewForTool(stored.rules));
    json.EndObject().Key(L"inFlightRecord");
    const StoredPolicy pending = ReadStoredPolicy(install.PendingPath());
    if (pending.exists) {
        json.BeginObject().Key(L"path").String(install.PendingPath()).Key(L"readable").Bool(pending.readable);
        json.Key(L"rules").BeginArray();
        for (const IgnoreRuleItem& rule : pending.rules)
            WriteRule(json, rule);
        json.EndArray().EndObject();
    } else {
        json.Null();
    }
    OutDocument(json.EndObject().Text());
}

int RunShow(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    args.Positional(0, L"", kName);
    const std::wstring path = install.StoredPath();
    const StoredPolicy stored = ReadStoredPolicy(path);
    if (json && (!stored.exists || stored.readable)) {
        WriteShowJson(install, stored);
        return EXIT_OK;
    }
    if (!stored.exists) {
        Out(L"No stored policy: " + path + L" does not exist yet (the module starts from an empty policy).\n");
        ShowPending(install);
        return EXIT_OK;
    }
    if (!stored.readable) {
        Err(L"rulehost: " + DescribeRuleFileError(path, stored.error) +
            L"\n  (the module keeps a damaged stored policy aside and goes on with the " +
            std::to_wstring(stored.rules.size()) + L" rules it can salvage)\n");
        return EXIT_BAD_INPUT;
    }
    Out(L"Stored policy " + path + L": " + std::to_wstring(stored.rules.size()) + L" rules\n\n");
    if (stored.rules.empty()) {
        ShowPending(install);
        return EXIT_OK;
    }
    TextTable table(RuleHeader(L"#"));
    for (size_t i = 0; i < stored.rules.size(); ++i)
        table.AddRow(RuleCells(std::to_wstring(i + 1), stored.rules[i]));
    Out(table.Render());
    ShowPending(install);
    return EXIT_OK;
}

} // namespace

const Command kShowCommand = {
    kName,
    L"print the stored policy (IgnoreRuleFile.xml) as a table",
    L"usage: rulehost [--install DIR] show [--json]\n"
    L"\n"
    L"Prints DIR\\IgnoreRuleFile.xml, the policy the module applied last, one rule a\n"
    L"line with its nine fields in aligned columns. A missing file is reported as no\n"
    L"stored policy yet.\n"
    L"\n"
    L"  --json   one JSON document: the stored rules, the review's findings, counts\n"
    L"           and the record of a cut-short pass (see the README)\n"
    L"\n"
    L"Exit codes: 0 done; 2 the file cannot be read or parsed, DIR is missing, no\n"
    L"folder or holds no AVIgnoreRulePolicy.dll, or bad usage.\n",
    &RunShow,
    kNeedsModule,
};

} // namespace rulehost
