// Times the two list comparisons, through the index and as the nested scans
// they replaced, at 1k, 10k and 100k rules. Prints figures only; it fails
// on nothing, since a slow machine is not a fault.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "policy/RuleLists.h"
#include "testkit/NestedScan.h"

namespace {

using Clock = std::chrono::steady_clock;

// A nested scan is skipped where it is expected to take longer than this.
constexpr double kMaxNestedSeconds = 60.0;

// Paths of one width with a long shared prefix, as a managed estate has
// them: comparisons must read far into each name before they differ.
IgnoreRuleVector MakeLocal(size_t count, std::mt19937& random)
{
    static const wchar_t* const kExt[] = {L"", L"exe", L"dll"};
    IgnoreRuleVector rules;
    rules.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        wchar_t name[96];
        swprintf(name, 96, L"C:\\Program Files\\Vendor%06u\\bin\\module%06u.exe", unsigned(i * 7919 % 1000003),
                 unsigned(i));
        IgnoreRuleItem rule;
        rule.ruleType = std::to_wstring(random() % 3);
        rule.fileName = name;
        rule.fileExt = kExt[random() % 3];
        rule.fileMon = (random() & 1) ? L"1" : L"0";
        rule.hips = (random() & 1) ? L"1" : L"0";
        rule.neglesuo = (random() & 1) ? L"1" : L"0";
        rule.filebackup = (random() & 1) ? L"1" : L"0";
        rule.addRule = L"0";
        rule.remark = L"rule " + std::to_wstring(i);
        rules.push_back(std::move(rule));
    }
    return rules;
}

void UpperAscii(std::wstring& text)
{
    for (wchar_t& c : text)
        c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
}

// Copies of the rules in another order, made one after the other as a
// policy read from the host is, so that each list's texts lie in its own
// order in memory.
template <typename Change>
IgnoreRuleVector Reordered(const IgnoreRuleVector& rules, std::mt19937& random, Change change)
{
    std::vector<size_t> order(rules.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    IgnoreRuleVector out;
    out.reserve(rules.size());
    for (size_t i : order) {
        IgnoreRuleItem rule = rules[i];
        UpperAscii(rule.fileName);
        change(rule);
        out.push_back(std::move(rule));
    }
    return out;
}

// The same rules, paths in other letter case: no change, and every rule
// must be looked up.
IgnoreRuleVector SamePolicyReordered(const IgnoreRuleVector& rules, std::mt19937& random)
{
    return Reordered(rules, random, [](IgnoreRuleItem& rule) { UpperAscii(rule.remark); });
}

// Every file name kept, settings changed: nothing to delete.
IgnoreRuleVector SameNamesNewSettings(const IgnoreRuleVector& rules, std::mt19937& random)
{
    return Reordered(rules, random, [](IgnoreRuleItem& rule) {
        rule.hips = rule.hips == L"1" ? L"0" : L"1";
        rule.remark = L"changed";
    });
}

// The median of several runs, each at least `minimum` seconds in all: the
// machine may be busy with other work, and the median shrugs that off.
template <typename Op>
double SecondsPerCall(Op op, double minimum)
{
    std::vector<double> runs;
    double total = 0;
    while (runs.size() < 5 || total < minimum) {
        const auto start = Clock::now();
        op();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        runs.push_back(seconds);
        total += seconds;
        if (seconds > 5.0)
            break; // one run of a slow scan is figure enough
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

volatile int g_sink;

} // namespace

int main()
{
    const size_t sizes[] = {1000, 10000, 100000};
    std::map<std::pair<std::string, size_t>, double> seconds;
    std::printf("%-8s %-20s %-7s %12s %12s\n", "rules", "operation", "method", "ms/call", "ns/rule");

    for (size_t n : sizes) {
        std::mt19937 random(12345);
        const IgnoreRuleVector local = MakeLocal(n, random);
        const IgnoreRuleVector reordered = SamePolicyReordered(local, random);
        const IgnoreRuleVector renewed = SameNamesNewSettings(local, random);
        IgnoreRuleVector out;
        MarkDroppedRules(local, renewed, out);
        if (IsPolicyChanged(reordered, local) != 0 || !out.empty()) {
            std::printf("the lists are not what the figures need\n");
            return 1;
        }

        struct Row {
            std::string name;
            bool isNested;
            double (*run)(const IgnoreRuleVector&, const IgnoreRuleVector&, const IgnoreRuleVector&);
        };
        const Row rows[] = {
            {"IsPolicyChanged/index", false,
             [](const IgnoreRuleVector& loc, const IgnoreRuleVector& reo, const IgnoreRuleVector&) {
                 return SecondsPerCall([&] { g_sink = IsPolicyChanged(reo, loc); }, 0.3);
             }},
            {"IsPolicyChanged/nested", true,
             [](const IgnoreRuleVector& loc, const IgnoreRuleVector& reo, const IgnoreRuleVector&) {
                 return SecondsPerCall([&] { g_sink = nested::IsPolicyChanged(reo, loc); }, 0.3);
             }},
            {"MarkDroppedRules/index", false,
             [](const IgnoreRuleVector& loc, const IgnoreRuleVector&, const IgnoreRuleVector& ren) {
                 IgnoreRuleVector out;
                 return SecondsPerCall([&] { MarkDroppedRules(loc, ren, out); g_sink = int(out.size()); }, 0.3);
             }},
            {"MarkDroppedRules/nested", true,
             [](const IgnoreRuleVector& loc, const IgnoreRuleVector&, const IgnoreRuleVector& ren) {
                 IgnoreRuleVector out;
                 return SecondsPerCall([&] { nested::MarkDroppedRules(loc, ren, out); g_sink = int(out.size()); },
                                       0.3);
             }},
        };
        for (const Row& row : rows) {
            const std::string op = row.name.substr(0, row.name.find('/'));
            const std::string method = row.name.substr(row.name.find('/') + 1);
            if (row.isNested && n > 10000) {
                // Quadratic: ten times the rules cost a hundred times the time.
                const double estimate = seconds[{row.name, n / 10}] * 100.0;
                if (estimate > kMaxNestedSeconds) {
                    std::printf("%-8zu %-20s %-7s %12s %12s  skipped, estimated %.0f s\n", n, op.c_str(),
                                method.c_str(), "-", "-", estimate);
                    continue;
                }
            }
            const double s = row.run(local, reordered, renewed);
            seconds[{row.name, n}] = s;
            std::printf("%-8zu %-20s %-7s %12.3f %12.1f\n", n, op.c_str(), method.c_str(), s * 1e3, s * 1e9 / n);
        }
    }

    std::printf("\ngrowth 10k -> 100k (time ratio; linear is 10x, goal for the index <= 11x):\n");
    for (const char* name : {"IsPolicyChanged/index", "MarkDroppedRules/index", "IsPolicyChanged/nested",
                             "MarkDroppedRules/nested"}) {
        const auto small = seconds.find({name, 10000});
        const auto large = seconds.find({name, 100000});
        if (small == seconds.end() || large == seconds.end())
            std::printf("  %-28s not measured at 100k\n", name);
        else
            std::printf("  %-28s %.1fx\n", name, large->second / small->second);
    }
    return 0;
}
