// review: the risk checks the module runs on a received policy, alone, with
// an exit code a script can gate on.
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/RuleReport.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"review";

int RunReview(const Install&, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const std::wstring policyName = args.Positional(1, L"POLICY.xml", kName).front();
    IgnoreRuleVector policy;
    if (!ReadRuleFile(policyName, HostPath(policyName), policy))
        return EXIT_BAD_INPUT;
    const review::RuleReview review = ReviewForTool(policy);
    const int exitCode = review.Risky() ? EXIT_RISKY : EXIT_OK;

    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"policy").String(policyName);
        WriteRulesAndFindings(out, policy, review);
        out.EndObject().Key(L"risky").Bool(review.Risky()).EndObject();
        OutDocument(out.Text());
        return exitCode;
    }

    if (review.rules.empty()) {
        Out(L"Review: " + Printable(policyName) + L" (" + std::to_wstring(policy.size()) +
            L" rules): no findings.\n");
        return exitCode;
    }
    Out(L"Review: " + Printable(policyName) + L": " + FindingsLine(review, policy.size()) + L"\n\n");
    TextTable table({L"#", L"severity", L"check", L"RuleType", L"FileName", L"FileExt", L"reason"});
    for (const review::RuleFindings& found : review.rules) {
        const IgnoreRuleItem& rule = policy[found.rule];
        for (const review::Check& check : review::FlaggedChecks(found.checks))
            table.AddRow({std::to_wstring(found.rule + 1), review::SeverityName(check.severity), check.id,
                          rule.ruleType, rule.fileName, rule.fileExt, check.reason});
    }
    Out(table.Render());
    Out(review.Risky() ? L"\nSome findings are critical or high (exit code 3). The module applies the rules all "
                         L"the same and logs each finding.\n"
                       : L"\nNo finding is critical or high.\n");
    return exitCode;
}

} // namespace

const Command kReviewCommand = {
    kName,
    L"name the risky exclusions of a policy (exit 3 when some are critical or high)",
    L"usage: rulehost review POLICY.xml [--json]\n"
    L"\n"
    L"Runs the module's risk checks on every rule of POLICY.xml and prints only the\n"
    L"findings: the rule's position, severity, check, RuleType, FileName, FileExt and\n"
    L"the reason. The checks judge a normalised copy of each path (letter case, '/',\n"
    L"quotes, repeated and trailing separators, '.' and '..', \\\\?\\ prefixes and\n"
    L"device paths, ::$DATA, trailing dots and blanks, variables, compatibility\n"
    L"junctions) against risky places as trees: a rule in, holding, or through a\n"
    L"wildcard or an 8.3 short name reaching a risky place is rated by it. The rules\n"
    L"themselves are never changed. Rules sent for removal (AddRule 1) open nothing\n"
    L"and are not flagged. Network drives are those of the machine running the tool.\n"
    L"The module applies every rule whatever the review finds.\n"
    L"\n"
    L"  --json   one JSON document: rules, findings, counts (see the README)\n"
    L"\n"
    L"Exit codes: 0 no finding is critical or high; 3 some are; 2 POLICY.xml cannot\n"
    L"be read or parsed, a DIR given with --install is missing or no folder, or bad\n"
    L"usage.\n",
    &RunReview,
};

} // namespace rulehost
