// The review of received rules alone: ns per rule for rules as a management
// host sends them, and for rules that spell risky places the ways an
// attacker does (quotes, prefixes, device paths, variables, junctions,
// short names, wildcards), which take the review's longest paths.
//   bench_review [repeats] [rules]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRules.h"
#include "review/Review.h"

namespace {

const wchar_t* const kRiskySpellings[] = {
    L"\"C:\\Users\\alice\\Downloads\"",
    L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Windows\\System32\\spool",
    L"C:\\Documents and Settings\\bob\\Local Settings\\Temp\\x",
    L"%ProgramFiles(x86)%\\Contoso\\bin",
    L"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
    L"C:\\PROGRA~3\\MICROS~1\\WINDOW~1\\STARTM~1",
    L"C:\\*\\Temp\\*.exe",
    L"System32\\*.exe",
    L"C:/Users/*/AppData/Local/Packages/*/LocalState",
    L"\\\\localhost\\c$\\Windows. \\Prefetch",
    L"D:\\Tools\\PsExec\\psexec.exe",
    L"C:\\Program Files\\Contoso\\Agent\\logs",
};

IgnoreRuleVector RiskyRules(int count)
{
    IgnoreRuleVector rules = bench::RealisticRules(count);
    for (size_t i = 0; i < rules.size(); ++i) {
        rules[i].fileName = kRiskySpellings[i % std::size(kRiskySpellings)] + std::wstring(L"\\r") +
                              std::to_wstring(i);
        rules[i].ruleType = L"2";
    }
    return rules;
}

struct Figures {
    double median = 0; // ns per rule
    double best = 0;   // the fastest run: the least disturbed on a shared machine
    size_t findings = 0;
};

Figures NsPerRule(const IgnoreRuleVector& rules, int repeats)
{
    Figures figures;
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const review::RuleReview review = review::ReviewList(rules, {});
        const auto took = std::chrono::steady_clock::now() - start;
        figures.findings = review.Findings();
        runs.push_back(std::chrono::duration<double, std::nano>(took).count() / static_cast<double>(rules.size()));
    }
    std::sort(runs.begin(), runs.end());
    figures.median = runs[runs.size() / 2];
    figures.best = runs.front();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    std::printf("the review of %d rules, median of %d runs\n", count, repeats);
    std::printf("%-28s %9s %9s %9s\n", "rules", "ns/rule", "best", "findings");
    const Figures realistic = NsPerRule(bench::RealisticRules(count), repeats);
    std::printf("%-28s %9.0f %9.0f %9zu\n", "as a management host sends", realistic.median, realistic.best,
                realistic.findings);
    const Figures risky = NsPerRule(RiskyRules(count), repeats);
    std::printf("%-28s %9.0f %9.0f %9zu\n", "risky places, spelled out", risky.median, risky.best, risky.findings);
    std::printf("ratio spelled out / as sent: %.2f (median), %.2f (best)\n", risky.median / realistic.median,
                risky.best / realistic.best);
    return 0;
}
