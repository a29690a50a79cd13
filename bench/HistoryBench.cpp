// What the pass history adds to a pass: the account at a pass's end (the
// last record read back, the record composed, hashed, appended and flushed,
// the stored file hashed) against the module's whole road for the same
// rules, both in this process and run, for a policy sent again unchanged;
// that record's size; and an append that begins a new generation. Prints
// figures only.
//
//   bench_history [repeats] [size...]     defaults: 3 repeats; 1000 10000 100000
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRules.h"
#include "bench/FileSize.h"
#include "bench/RoadRun.h"
#include "history/PassHistory.h"
#include "history/Sha256.h"
#include "history/Writer.h"
#include "review/Review.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "store/StoredFile.h"
#include "win/UniqueHandle.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    int rules = 0;
    double road = 0;     // ms, the module's whole road, its own account included
    double account = 0;  // ms, the account alone
    double rotation = 0; // ms, an append that begins a new generation
    uint64_t recordBytes = 0;
};

Figures Measure(int count, int repeats)
{
    Figures figures;
    figures.rules = count;
    const IgnoreRuleVector rules = bench::RealisticRules(count);
    testhost::LeanParam param(testhost::kPolicy, rules);
    bench::RunRoad(param); // warms the loader and the file cache

    engine::InstallFolder folder;
    const std::wstring stored = folder.Dir() + L"IgnoreRuleFile.xml";
    const std::wstring pending = folder.Dir() + L"IgnoreRuleFile.pending.xml";
    const std::wstring history = history::PathFor(stored);
    store::WriteRuleFile(stored, rules);
    const review::RuleReview review = review::ReviewList(rules, review::Context{});
    RuleRefs sends;
    sends.Append(rules);

    // The first account names every rule as added; those after it are
    // of a policy sent again unchanged, which the figures are of.
    std::vector<double> roads, accounts;
    for (int i = 0; i <= repeats; ++i) {
        testhost::LeanParam sent(testhost::kPolicy, rules);
        roads.push_back(bench::RunRoad(sent).total);

        history::PassFacts pass;
        pass.received = rules.size();
        pass.applied.rules = rules.size();
        pass.applied.rulesSent = rules.size();
        pass.changed = true;
        pass.saved = true;
        const uint64_t before = SizeOf(history);
        const auto start = Clock::now();
        const history::PassChange change = history::ChangeOfPass(history, rules, sends, pass.applied);
        history::AccountForPass(history::Paths{history, stored, pending}, false, pass, change, 0, review);
        const double ms = Ms(Clock::now() - start);
        if (i == 0)
            continue;
        accounts.push_back(ms);
        // The first record, of all rules, may fill a generation: the next
        // append then begins a new one and its own bytes are not told apart.
        if (SizeOf(history) > before)
            figures.recordBytes = SizeOf(history) - before;
    }
    figures.road = Median(roads);
    figures.account = Median(accounts);

    // A bound the next record passes: the old generation is replayed for the
    // rules in effect, which open the new one.
    history::Writer writer(history, SizeOf(history) + 1);
    if (writer.Open()) {
        history::Entry record;
        record.end = "completed";
        record.additions = rules;
        const auto start = Clock::now();
        writer.Append(record);
        figures.rotation = Ms(Clock::now() - start);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repeats < 1)
        repeats = 1;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    // The engine is ready from the start: the worker passes at once.
    win::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, testhost::kReadyEventName));
    if (!ready) {
        std::fprintf(stderr, "bench_history: cannot make the readiness event, error %lu\n", ::GetLastError());
        return 1;
    }
    ::SetEvent(ready.get());
    std::printf("%8s %10s %12s %9s %14s %14s %13s\n", "rules", "road ms", "account ms", "share", "record bytes",
                "bytes/rule", "rotation ms");
    std::printf("(a policy sent again unchanged: its account, and its record's bytes)\n");
    for (int count : sizes) {
        const Figures f = Measure(count, repeats);
        std::printf("%8d %10.1f %12.2f %8.1f%% %14llu %14.0f %13.1f\n", f.rules, f.road, f.account,
                    100.0 * f.account / f.road, static_cast<unsigned long long>(f.recordBytes),
                    static_cast<double>(f.recordBytes) / f.rules, f.rotation);
    }
    std::printf("share: the account's part of the road, which includes it; generations close at %llu MiB\n",
                static_cast<unsigned long long>(history::kGenerationBytes >> 20));
    // The account hashes its record and both policy files: most of its time
    // is the system's SHA-256, whose speed differs from one system to another.
    const std::string block(32u << 20, 'a');
    std::vector<double> hashes;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        history::Sha256Hex(block);
        hashes.push_back(Ms(Clock::now() - start));
    }
    std::printf("the system's SHA-256: %.0f MB/s (32 MiB, median of %d)\n", (block.size() / 1e6) / (Median(hashes) / 1000),
                repeats);
    ::ResetEvent(ready.get());
    return 0;
}
