// How far back the pass history reaches within its bound: the history's
// own writer, with a clock set in place of the system's, takes a pass every
// 15 minutes of a policy that is sent again and again, either with some
// rules changed once a day or with 1 % changed every pass. Each record is
// the one a pass's account writes for it (counts, the files' hashes, what
// it changed of the rules in effect). Per case it prints the days the kept
// history reaches back, at its shortest once generations were dropped, the
// bytes on disk, and an unchanged pass's record. Prints figures only.
//
//   bench_reach [days] [size...]     defaults: at most 1000 days; 1000 10000 100000
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRules.h"
#include "bench/FileSize.h"
#include "history/Compose.h"
#include "history/PassHistory.h"
#include "history/Writer.h"
#include "standins/engine/InstallFolder.h"

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;
constexpr int64_t kCadence = 15 * kMinute;
constexpr int64_t kStart = 1798761600000; // 2027-01-01

int64_t g_now = kStart;
int64_t Now()
{
    return g_now;
}

struct Case {
    int rules = 0;
    int changedPerDay = 0;  // rules changed once a day, or
    int changedPerPass = 0; // rules changed every pass
};

struct Figures {
    double reachDays = 0; // at its shortest after the first drop; the whole run when nothing was dropped
    bool dropped = false;
    uint64_t bytes = 0;       // all history files at the end
    uint64_t unchangedBytes = 0; // an unchanged pass's record
    int passes = 0;
};

std::string Hex(uint64_t n)
{
    std::string text(64, '0');
    for (size_t i = 64; i > 48 && n; --i, n >>= 4)
        text[i - 1] = "0123456789abcdef"[n & 15];
    return text;
}

history::Entry PassRecord(const Case& c, uint64_t pass)
{
    history::Entry record;
    record.end = "completed";
    record.received = static_cast<uint64_t>(c.rules);
    record.rulesSent = static_cast<uint64_t>(c.rules);
    record.storedSha = Hex(pass / 96 + 1);
    record.set = Hex(pass + 1);
    return record;
}

// The base's time from the start of its line, without reading its rules.
int64_t BaseTime(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return 0;
    char head[256] = {};
    const size_t got = std::fread(head, 1, sizeof(head) - 1, file);
    std::fclose(file);
    const std::string text(head, got);
    const size_t at = text.find(" time=");
    const size_t end = at == std::string::npos ? at : text.find(' ', at + 6);
    int64_t ms = 0;
    if (end == std::string::npos || !history::ParseUtcTime(text.substr(at + 6, end - at - 6), ms))
        return 0;
    return ms;
}

Figures Run(const Case& c, int days)
{
    Figures figures;
    engine::InstallFolder folder;
    const std::wstring path = folder.Dir() + history::kFileName;
    IgnoreRuleVector rules = bench::RealisticRules(c.rules);
    g_now = kStart;
    bool firstDrop = false;
    int64_t lastBaseAt = 0;
    double shortest = 1e9;
    // Until half as long again as the history reached when it first
    // dropped a generation, so that the shortest reach after drops is seen.
    int64_t end = kStart + days * kDay;
    uint64_t pass = 0;
    for (; g_now < end; g_now += kCadence, ++pass) {
        history::Entry record = PassRecord(c, pass);
        int changed = 0;
        if (pass == 0)
            changed = c.rules;
        else if (c.changedPerPass > 0)
            changed = c.changedPerPass;
        else if (pass % 96 == 0)
            changed = c.changedPerDay;
        if (pass == 0) {
            record.namedAdded.Append(rules);
            record.stored = "saved";
        } else if (changed > 0) {
            // A different stretch of the policy each time.
            const size_t from = static_cast<size_t>((pass * 7919u) % static_cast<uint64_t>(c.rules));
            for (int i = 0; i < changed; ++i) {
                IgnoreRuleItem& rule = rules[(from + static_cast<size_t>(i)) % rules.size()];
                rule.remark = L"changed in pass " + std::to_wstring(pass);
                record.namedChanged.push_back(rule);
            }
            record.stored = "saved";
        }
        record.changes = static_cast<uint64_t>(changed);
        history::Writer writer(path);
        if (!writer.Open() || writer.Append(record).empty()) {
            std::fprintf(stderr, "bench_reach: the history could not be written at pass %llu\n",
                         static_cast<unsigned long long>(pass));
            break;
        }
        if (changed == 0 && figures.unchangedBytes == 0)
            figures.unchangedBytes = history::BodySize(record) + history::kHashTail + 1;
        // Shortest just after a drop: then the rules in effect are known
        // from the base's time, the last record dropped.
        const int64_t baseAt = BaseTime(path + history::kBaseSuffix);
        if (baseAt != 0 && baseAt != lastBaseAt) {
            lastBaseAt = baseAt;
            shortest = std::min(shortest, static_cast<double>(g_now - baseAt) / kDay);
            if (!firstDrop)
                end = std::min(end, g_now + std::max<int64_t>((g_now - kStart) / 2, 2 * kDay));
            firstDrop = true;
        }
    }
    figures.passes = static_cast<int>(pass);
    figures.dropped = firstDrop;
    figures.reachDays = firstDrop ? shortest : static_cast<double>(g_now - kStart) / kDay;
    figures.bytes = SizeOf(path) + SizeOf(path + history::kBaseSuffix);
    for (unsigned n = 1; n <= history::kMostGenerations; ++n)
        figures.bytes += SizeOf(history::GenerationPath(path, n));
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    history::SetClock(&Now);
    std::printf("a pass every 15 minutes for up to %d days; the history kept within %llu MiB, generations of %llu MiB\n",
                days, static_cast<unsigned long long>(history::kHistoryBytes >> 20),
                static_cast<unsigned long long>(history::kGenerationBytes >> 20));
    std::printf("%8s %-28s %12s %12s %16s\n", "rules", "changes", "reach days", "MiB on disk", "unchanged bytes");
    for (const int count : sizes) {
        const Case cases[] = {{count, std::min(count, 1000), 0}, {count, 0, std::max(1, count / 100)}};
        for (const Case& c : cases) {
            const Figures f = Run(c, days);
            char label[64];
            if (c.changedPerPass > 0)
                std::snprintf(label, sizeof(label), "%d every pass", c.changedPerPass);
            else
                std::snprintf(label, sizeof(label), "%d once a day", c.changedPerDay);
            const std::string unchanged = f.unchangedBytes ? std::to_string(f.unchangedBytes) : std::string("-");
            std::printf("%8d %-28s %11.1f%s %12.1f %16s\n", c.rules, label, f.reachDays, f.dropped ? " " : "+",
                        static_cast<double>(f.bytes) / (1 << 20), unchanged.c_str());
        }
    }
    std::printf("reach: days from the oldest record kept (or the base) back from the newest, at its shortest once\n"
                "the oldest generations were dropped; '+': nothing dropped within the run, which it spans\n");
    history::SetClock(nullptr);
    return 0;
}
