// What the export of the pass history to a fleet's tools costs: the
// history's own writer, with a clock set in place of the system's, takes a
// pass every 15 minutes for 180 days of a policy of 100 000 rules with 1000
// of them changed once a day; then rulehost, as a process, exports it whole
// and from the last day's first record on, its events read from a pipe.
// Prints the events, their rate, the bytes and the process's peak memory
// against the history's size on disk. Prints figures only.
//
//   bench_export [days] [rules]     defaults: 180 100000
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/BenchRules.h"
#include "bench/FileSize.h"
#include "history/PassHistory.h"
#include "history/Replay.h"
#include "history/Writer.h"
#include "standins/engine/InstallFolder.h"
#include "win/UniqueHandle.h"

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;
constexpr int64_t kStart = 1798761600000; // 2027-01-01
constexpr int kPassesADay = 96;
constexpr int kChangedADay = 1000;

int64_t g_now = kStart;
int64_t Now()
{
    return g_now;
}

std::string Hex(uint64_t n)
{
    std::string text(64, '0');
    for (size_t i = 64; i > 48 && n; --i, n >>= 4)
        text[i - 1] = "0123456789abcdef"[n & 15];
    return text;
}

// The seq of the first record of the last day.
bool WriteHistory(const std::wstring& path, int days, int count, uint64_t& lastDaySeq)
{
    IgnoreRuleVector rules = bench::RealisticRules(count);
    // The rules in effect kept as the module's replay keeps them, so that
    // each record's set is the true one and the history reads as intact.
    history::Replay replay;
    std::string set;
    for (int pass = 0; pass < days * kPassesADay; ++pass, g_now += kDay / kPassesADay) {
        history::Entry record;
        record.end = "completed";
        record.received = record.rulesSent = static_cast<uint64_t>(count);
        record.storedSha = Hex(static_cast<uint64_t>(pass / kPassesADay + 1));
        if (pass == 0) {
            record.namedAdded.Append(rules);
        } else if (pass % kPassesADay == 0) {
            const size_t from = (static_cast<size_t>(pass) * 7919u) % rules.size();
            for (int i = 0; i < kChangedADay && i < count; ++i) {
                IgnoreRuleItem& rule = rules[(from + static_cast<size_t>(i)) % rules.size()];
                rule.remark = L"changed in pass " + std::to_wstring(pass);
                record.namedChanged.push_back(rule);
            }
        }
        record.changes = record.namedAdded.size() + record.namedChanged.size();
        if (record.changes) {
            history::Entry change;
            change.added = record.namedAdded.Copy();
            change.changed = record.namedChanged.Copy();
            replay.Apply(change);
            set = replay.SetSha();
        }
        record.set = set;
        record.stored = record.changes ? "saved" : "unchanged";
        history::Writer writer(path);
        if (!writer.Open() || writer.Append(record).empty())
            return false;
        if (pass == (days - 1) * kPassesADay)
            lastDaySeq = record.seq;
    }
    return true;
}

struct Run {
    bool ok = false;
    uint64_t lines = 0, bytes = 0;
    double seconds = 0;
    size_t peakBytes = 0;
    DWORD exitCode = 0;
};

Run Export(std::wstring dir, const std::wstring& options)
{
    // A backslash before the closing quote would escape it.
    if (!dir.empty() && dir.back() == L'\\')
        dir.pop_back();
    Run run;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!::CreatePipe(&readRaw, &writeRaw, &inherit, 1 << 16))
        return run;
    win::UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    win::UniqueFile nul(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = nul.get();
    std::wstring command =
        L"\"" + engine::WindowsPath(AVIRP_RULEHOST) + L"\" --install \"" + dir + L"\" history --ndjson " + options;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return run;
    win::UniqueHandle child(process.hProcess), thread(process.hThread);
    writeEnd.reset();
    // Sampled while it runs: the system forgets a process's counters once
    // it has ended.
    std::atomic<bool> running{true};
    std::atomic<size_t> peak{0};
    std::thread sampler([&] {
        while (running) {
            PROCESS_MEMORY_COUNTERS counters{};
            if (::GetProcessMemoryInfo(child.get(), &counters, sizeof(counters)))
                peak = std::max<size_t>({peak.load(), counters.PeakWorkingSetSize, counters.PagefileUsage,
                                         counters.WorkingSetSize});
            ::Sleep(5);
        }
    });
    static char buffer[1 << 16];
    DWORD got = 0;
    while (::ReadFile(readEnd.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        run.bytes += got;
        for (DWORD i = 0; i < got; ++i)
            run.lines += buffer[i] == '\n';
    }
    ::WaitForSingleObject(child.get(), INFINITE);
    ::QueryPerformanceCounter(&end);
    running = false;
    sampler.join();
    run.peakBytes = peak;
    run.seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    ::GetExitCodeProcess(child.get(), &run.exitCode);
    run.ok = true;
    return run;
}

void Print(const char* label, const Run& run, uint64_t historyBytes)
{
    if (!run.ok) {
        std::printf("%-28s could not run rulehost\n", label);
        return;
    }
    std::printf("%-28s %10llu %9.2f %12.0f %10.1f %10.1f %8.2f %5lu\n", label, static_cast<unsigned long long>(run.lines),
                run.seconds, run.seconds > 0 ? static_cast<double>(run.lines) / run.seconds : 0.0,
                static_cast<double>(run.bytes) / (1 << 20), static_cast<double>(run.peakBytes) / (1 << 20),
                historyBytes ? static_cast<double>(run.peakBytes) / static_cast<double>(historyBytes) : 0.0,
                static_cast<unsigned long>(run.exitCode));
}

} // namespace

int main(int argc, char** argv)
{
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 180;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    engine::InstallFolder folder;
    // The module beside its history, so that the events carry its version.
    engine::InstallFolder::CopyIn(engine::WindowsPath(AVIRP_MODULE), folder.Dir() + L"AVIgnoreRulePolicy.dll");
    const std::wstring path = folder.Dir() + history::kFileName;
    history::SetClock(&Now);
    uint64_t lastDaySeq = 0;
    const bool written = WriteHistory(path, days, count, lastDaySeq);
    history::SetClock(nullptr);
    if (!written) {
        std::fprintf(stderr, "bench_export: the history could not be written\n");
        return 1;
    }
    uint64_t bytes = SizeOf(path) + SizeOf(path + history::kBaseSuffix);
    for (unsigned n = 1; n <= history::kMostGenerations; ++n)
        bytes += SizeOf(history::GenerationPath(path, n));
    std::printf("%d days of a pass every 15 minutes, %d rules, %d changed once a day: %.1f MiB of history\n", days,
                count, kChangedADay, static_cast<double>(bytes) / (1 << 20));
    std::printf("%-28s %10s %9s %12s %10s %10s %8s %5s\n", "export", "events", "seconds", "events/s", "MiB out",
                "peak MiB", "peak/his", "exit");
    Print("whole", Export(folder.Dir(), L""), bytes);
    Print("the last day (--since)", Export(folder.Dir(), L"--since " + std::to_wstring(lastDaySeq - 1)), bytes);
    std::printf("peak: the rulehost process's peak memory; peak/his: against the history's bytes on disk\n");
    return 0;
}
