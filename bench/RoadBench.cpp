// The module's whole road for 1k, 10k and 100k rules against its floor: the
// work the module cannot do without, done plainly in the same process and
// run (bench/Baseline.h), in each cadence a policy comes in: a first policy
// into a new install, the policy the install holds sent again, and that
// policy with 1 % of its rules changed. An install that holds a policy was
// sent it twice before the road timed, by the same loaded module, as a
// host's install has been once a management side sends it again. The cost of one debug-output call is measured in
// the same run, so that the ratios can be given with and without it: under
// Wine each call raises an exception whose cost swings with the machine's
// load. The working set of one pass is measured in a fresh process per size.
// Prints figures; the goals are shown as met or not met and never decide
// the exit code. The last lines, one per size, begin with "summary:".
//
//   bench_road [repeats] [size...]     defaults: 3 repeats; 1000 10000 100000
//   bench_road --memory <size> <cadence>   one pass in this process: its memory
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <psapi.h>
#include <string>
#include <vector>

#include "bench/Baseline.h"
#include "bench/BenchBus.h"
#include "bench/BenchRules.h"
#include "bench/PassSteps.h"
#include "bench/RoadRun.h"
#include "review/Review.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "win/UniqueHandle.h"

namespace {

using testhost::kPolicy;
constexpr double kRatioGoal = 1.3;
constexpr double kGrowthGoal = 11.0;
constexpr double kHostUsGoal = 5.0;
constexpr double kCopiesGoal = 2.0;

// One pass's memory, from a fresh process.
struct MemoryFigures {
    bool ok = false;
    size_t listBytes = 0; // the working set one copy of the rule list takes
    size_t growth = 0;    // the pass's peak working set above where it began
};

struct SizeFigures {
    int rules = 0;
    bench::Cadence cadence = bench::Cadence::First;
    double accountShare = 0;    // the history's steps' share of one pass's steps
    long records = 0;
    bench::RoadTimes road;      // medians, step by step
    bench::BaselineTimes base;  // medians, part by part
    double debugCallUs = 0;     // one debug-output call of the road
    double floorDebugCallUs = 0; // one of the floor, with its bus query
    double ratio = 0;           // medians of the runs' own ratios
    double ratioWithoutDebug = 0;
    double hostUsPerRule = 0;   // the policy step less its debug output
    double review = 0;          // ms, the review of the received rules alone
    size_t findings = 0;
    MemoryFigures memory;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename T>
double MedianOf(const std::vector<T>& runs, double T::*member)
{
    std::vector<double> values;
    for (const T& run : runs)
        values.push_back(run.*member);
    return Median(values);
}

// The road of `policy` in `cadence`: into a new install, or into one that
// holds `held`, sent to it twice before.
bench::RoadTimes CadenceRoad(bench::Cadence cadence, const IgnoreRuleVector& held, const IgnoreRuleVector& policy,
                             std::vector<uint32_t>* lengths = nullptr)
{
    bench::Install install;
    if (cadence != bench::Cadence::First) {
        testhost::LeanParam before(kPolicy, held);
        for (int i = 0; i < 2; ++i) {
            if (!install.Road(before).ok)
                throw std::runtime_error("the install could not be given its policy");
        }
    }
    // Built before the clock starts: the host's parameter object exists
    // before it calls the module.
    testhost::LeanParam param(kPolicy, policy);
    const bench::RoadTimes times = install.Road(param, lengths);
    if (!times.ok)
        throw std::runtime_error("the road did not complete for " + std::to_string(policy.size()) + " rules");
    return times;
}

SizeFigures MeasureSize(int count, int repeats, bench::Cadence cadence)
{
    SizeFigures figures;
    figures.rules = count;
    figures.cadence = cadence;
    const IgnoreRuleVector held = bench::RealisticRules(count);
    const IgnoreRuleVector rules = bench::CadencePolicy(held, cadence);
    const auto TimedRoad = [&](const IgnoreRuleVector&, std::vector<uint32_t>* lengths = nullptr) {
        return CadenceRoad(cadence, held, rules, lengths);
    };

    // Calibration, untimed: the bus writes every record so that its texts'
    // lengths are known; it also warms the file cache and the loader.
    std::vector<uint32_t> lengths;
    TimedRoad(rules, &lengths);
    figures.records = static_cast<long>(lengths.size());

    bench::Baseline baseline(rules, std::move(lengths), cadence == bench::Cadence::First ? nullptr : &held);
    baseline.Run(bench::BenchBus::Callback());

    std::vector<bench::RoadTimes> roads;
    std::vector<bench::BaselineTimes> bases;
    std::vector<double> reviews, ratios, ratiosWithout, hostUs, callUs, floorCallUs;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const review::RuleReview review = review::ReviewReceived(rules);
        reviews.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        figures.findings = review.Findings();
        roads.push_back(TimedRoad(rules));
        const bench::RoadTimes& road = roads.back();
        if (road.queries != figures.records)
            throw std::runtime_error("the module composed " + std::to_string(road.queries) +
                                     " records, the calibration run " + std::to_string(figures.records));
        bases.push_back(baseline.Run(bench::BenchBus::Callback()));
        const bench::BaselineTimes& base = bases.back();
        // Each road is paired with the floor run right after it; the debug
        // output each of them spent is taken out of its own time.
        callUs.push_back(road.debugCalls ? road.debugOutput * 1000 / road.debugCalls : 0);
        floorCallUs.push_back(base.calls ? base.debugOutput * 1000 / base.calls : 0);
        ratios.push_back(road.total / base.total);
        ratiosWithout.push_back((road.total - road.debugOutput) / (base.total - base.debugOutput));
        hostUs.push_back((road.policy - road.policyDebugOutput) * 1000 / count);
    }
    using R = bench::RoadTimes;
    using B = bench::BaselineTimes;
    for (double R::*step : {&R::create, &R::open, &R::policy, &R::worker, &R::close, &R::release, &R::total})
        figures.road.*step = MedianOf(roads, step);
    figures.road.policyQueries = roads.front().policyQueries;
    for (double B::*part : {&B::debugOutput, &B::read, &B::engine, &B::file, &B::total})
        figures.base.*part = MedianOf(bases, part);
    figures.review = Median(reviews);
    figures.debugCallUs = Median(callUs);
    figures.floorDebugCallUs = Median(floorCallUs);
    figures.ratio = Median(ratios);
    figures.ratioWithoutDebug = Median(ratiosWithout);
    figures.hostUsPerRule = Median(hostUs);
    // From its steps through the module's libraries in this process.
    figures.accountShare = bench::HistoryShare(bench::StepCadence(cadence, held));
    return figures;
}

size_t WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)) ? counters.WorkingSetSize : 0;
}

// The child's side: nothing is freed before the pass, so that the pass's
// allocations cannot reuse memory the process already holds, and the copy
// that gives the size of one list stays alive.
// The peak working set while a road runs, sampled: a process's own peak
// also holds the roads that prepared its install.
class PeakSampler {
public:
    PeakSampler() : m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        if (m_stop)
            m_thread.reset(::CreateThread(nullptr, 0, &PeakSampler::Run, this, 0, nullptr));
    }
    ~PeakSampler() { Stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    size_t Stop()
    {
        if (m_thread) {
            ::SetEvent(m_stop.get());
            ::WaitForSingleObject(m_thread.get(), INFINITE);
            m_thread.reset();
        }
        return m_peak;
    }

private:
    static DWORD WINAPI Run(void* self)
    {
        auto* sampler = static_cast<PeakSampler*>(self);
        do {
            const size_t now = WorkingSet();
            if (now > sampler->m_peak)
                sampler->m_peak = now;
        } while (::WaitForSingleObject(sampler->m_stop.get(), 1) == WAIT_TIMEOUT);
        return 0;
    }
    win::UniqueHandle m_stop;
    win::UniqueHandle m_thread;
    volatile size_t m_peak = 0;
};

// The child's side: nothing is freed before the pass, so that the pass's
// allocations cannot reuse memory the process already holds, and the copy
// that gives the size of one list stays alive.
int MemoryChild(int count, bench::Cadence cadence)
{
    const IgnoreRuleVector held = bench::RealisticRules(count);
    const IgnoreRuleVector rules = bench::CadencePolicy(held, cadence);
    testhost::LeanParam param(kPolicy, rules);
    bench::Install install;
    if (cadence != bench::Cadence::First) {
        testhost::LeanParam before(kPolicy, held);
        for (int i = 0; i < 2; ++i) {
            if (!install.Road(before).ok)
                return 1;
        }
        // What the roads before gave back goes from the working set.
        ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    }
    const size_t before = WorkingSet();
    const IgnoreRuleVector copy(rules);
    const size_t listBytes = WorkingSet() - before;
    PeakSampler sampler;
    const bench::RoadTimes road = install.Road(param);
    const size_t sampled = sampler.Stop();
    if (!road.ok || copy.size() != rules.size())
        return 1;
    const size_t peak = cadence == bench::Cadence::First ? road.peakAfter : std::max(sampled, WorkingSet());
    std::printf("memory list-bytes=%zu growth=%zu\n", listBytes,
                peak > road.workingSetBefore ? peak - road.workingSetBefore : 0);
    return 0;
}

MemoryFigures MeasureMemory(int count, bench::Cadence cadence)
{
    MemoryFigures figures;
    wchar_t self[MAX_PATH] = {};
    if (!::GetModuleFileNameW(nullptr, self, MAX_PATH))
        return figures;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readRaw = nullptr;
    HANDLE writeRaw = nullptr;
    if (!::CreatePipe(&readRaw, &writeRaw, &inherit, 0))
        return figures;
    win::UniqueHandle reader(readRaw);
    win::UniqueHandle writer(writeRaw);
    ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --memory " + std::to_wstring(count) + L" " +
                           std::to_wstring(static_cast<int>(cadence));
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return figures;
    win::UniqueHandle child(process.hProcess);
    win::UniqueHandle thread(process.hThread);
    writer.reset();
    std::string output;
    char chunk[256];
    DWORD got = 0;
    while (::ReadFile(reader.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
        output.append(chunk, got);
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.get(), &code);
    unsigned long long listBytes = 0, growth = 0;
    const size_t at = output.find("memory ");
    if (code == 0 && at != std::string::npos &&
        std::sscanf(output.c_str() + at, "memory list-bytes=%llu growth=%llu", &listBytes, &growth) == 2 &&
        listBytes > 0) {
        figures.ok = true;
        figures.listBytes = static_cast<size_t>(listBytes);
        figures.growth = static_cast<size_t>(growth);
    }
    return figures;
}

const char* Met(bool met)
{
    return met ? "met" : "not met";
}

const SizeFigures* Find(const std::vector<SizeFigures>& all, int rules)
{
    for (const SizeFigures& f : all) {
        if (f.rules == rules)
            return &f;
    }
    return nullptr;
}

void PrintRatios(const std::vector<SizeFigures>& all)
{
    std::printf("%8s %-7s %9s %11s %11s %7s %13s %13s %13s  %s\n", "rules", "cadence", "records", "road ms", "floor ms", "ratio",
                "w/o debug", "road ns/rule", "floor ns/rule", "both <= 1.3");
    for (const SizeFigures& f : all) {
        std::printf("%8d %-7s %9ld %11.1f %11.1f %7.2f %13.2f %13.0f %13.0f  %s\n", f.rules, bench::CadenceName(f.cadence), f.records, f.road.total,
                    f.base.total, f.ratio, f.ratioWithoutDebug, f.road.total * 1e6 / f.rules,
                    f.base.total * 1e6 / f.rules, Met(f.ratio <= kRatioGoal && f.ratioWithoutDebug <= kRatioGoal));
    }
    const SizeFigures* tenK = Find(all, 10000);
    const SizeFigures* hundredK = Find(all, 100000);
    if (tenK && hundredK) {
        const double growth = hundredK->road.total / tenK->road.total;
        const double base = hundredK->base.total / tenK->base.total;
        std::printf("growth 10k -> 100k: road %.2fx (goal <= 11x: %s), floor %.2fx (%s)\n", growth,
                    Met(growth <= kGrowthGoal), base, Met(base <= kGrowthGoal));
    }
}

void PrintSteps(const std::vector<SizeFigures>& all)
{
    std::printf("%8s %-7s %9s %9s %11s %11s %9s %9s %12s %12s\n", "rules", "cadence", "create", "open", "policy", "worker", "close",
                "release", "host calls", "host us/rule");
    for (const SizeFigures& f : all) {
        const bench::RoadTimes& t = f.road;
        std::printf("%8d %-7s %9.2f %9.2f %11.1f %11.1f %9.2f %9.2f %12ld %12.2f\n", f.rules, bench::CadenceName(f.cadence), t.create, t.open, t.policy,
                    t.worker, t.close, t.release, t.policyQueries, f.hostUsPerRule);
    }
}

void PrintMemory(const std::vector<SizeFigures>& all)
{
    std::printf("%8s %-7s %14s %14s %14s %14s\n", "rules", "cadence", "list bytes", "pass peak", "bytes/rule", "copies");
    for (const SizeFigures& f : all) {
        if (!f.memory.ok) {
            std::printf("%8d %-7s %14s\n", f.rules, bench::CadenceName(f.cadence), "not measured");
            continue;
        }
        std::printf("%8d %-7s %14zu %14zu %14.0f %14.2f\n", f.rules, bench::CadenceName(f.cadence), f.memory.listBytes, f.memory.growth,
                    static_cast<double>(f.memory.growth) / f.rules,
                    static_cast<double>(f.memory.growth) / f.memory.listBytes);
    }
}

void Print(const std::vector<SizeFigures>& all, int repeats)
{
    std::printf("median of %d runs per size. road: fresh install folder, stand-in engine DelayMs=0 Journal=0,\n"
                "bus query answers 0, from the object's creation to its release, the policy sent through the host\n"
                "kit's parameter object. floor: the same debug-output calls (texts of the same lengths) with their\n"
                "bus queries, one per rule read and two per rule sent among that work, as the module makes them;\n"
                "every attribute read into a zero-filled buffer of 10240 characters, the rules kept;\n"
                "the engine library loaded, every record made and sent, the library freed; one stored file printed,\n"
                "flushed and renamed. records: texts the module composed per pass. Ratios are the medians of each\n"
                "road over the floor run right after it; w/o debug: each less the time inside its own debug-output\n"
                "calls (the road's timed through the module's import of OutputDebugStringW).\n\n",
                repeats);
    PrintRatios(all);

    std::printf("\nroad by step, ms: create (reads the stored file), open, policy (parameter read, worker\n"
                "start), worker (its pass until its thread ended), close, release; host calls: debug-output\n"
                "calls of the policy step; host us/rule: the policy step less the time inside those calls, per rule\n"
                "(goal <= 5)\n");
    PrintSteps(all);

    std::printf("\none debug-output call, us (medians): in the road, timed through the module's import of\n"
                "OutputDebugStringW; in the floor, timed around each call\n");
    std::printf("%8s %-7s %9s %9s\n", "rules", "cadence", "road", "floor");
    for (const SizeFigures& f : all)
        std::printf("%8d %-7s %9.1f %9.1f\n", f.rules, bench::CadenceName(f.cadence), f.debugCallUs, f.floorDebugCallUs);

    std::printf("\nthe review of the received rules (on the worker, before the engine's readiness), median ms\n");
    std::printf("%8s %-7s %11s %9s %9s\n", "rules", "cadence", "review ms", "ns/rule", "findings");
    for (const SizeFigures& f : all)
        std::printf("%8d %-7s %11.2f %9.0f %9zu\n", f.rules, bench::CadenceName(f.cadence), f.review, f.review * 1e6 / f.rules, f.findings);

    std::printf("\nfloor by part, ms; the parts less the debug output inside them\n");
    std::printf("%8s %-7s %13s %9s %9s %9s\n", "rules", "cadence", "debug output", "read", "engine", "file");
    for (const SizeFigures& f : all)
        std::printf("%8d %-7s %13.1f %9.1f %9.1f %9.1f\n", f.rules, bench::CadenceName(f.cadence), f.base.debugOutput, f.base.read, f.base.engine,
                    f.base.file);

    std::printf("\none pass's memory in a fresh process: the working set of one copy of the rule list, the\n"
                "pass's peak working set above where it began, per rule and in copies of the list (goal <= 2)\n");
    PrintMemory(all);

    std::printf("\n");
    for (const SizeFigures& f : all) {
        const double perRule = f.memory.ok ? static_cast<double>(f.memory.growth) / f.rules : -1;
        const double copies = f.memory.ok ? static_cast<double>(f.memory.growth) / f.memory.listBytes : -1;
        std::printf("summary: rules=%d cadence=%s ratio=%.2f ratio-without-debug-output=%.2f "
                    "host-us-per-rule-without-debug-output=%.2f peak-bytes-per-rule=%.0f copies-at-peak=%.2f "
                    "account-share=%.3f\n",
                    f.rules, bench::CadenceName(f.cadence), f.ratio, f.ratioWithoutDebug, f.hostUsPerRule, perRule,
                    copies, f.accountShare);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The engine is ready from the start: the worker passes at once. A
    // child measuring memory opens the parent's event, already set.
    win::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, testhost::kReadyEventName));
    if (!ready) {
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "bench_road: cannot make the readiness event, error %lu\n", error);
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        try {
            return MemoryChild(std::max(1, std::atoi(argv[2])), static_cast<bench::Cadence>(std::atoi(argv[3]) % 3));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_road --memory: %s\n", e.what());
            return 1;
        }
    }

    int repeats = 3;
    std::vector<int> sizes;
    if (argc > 1)
        repeats = std::max(1, std::atoi(argv[1]));
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    ::SetEvent(ready.get());
    int result = 0;
    try {
        std::vector<SizeFigures> all;
        for (const bench::Cadence cadence : bench::kCadences) {
            for (int size : sizes) {
                all.push_back(MeasureSize(size, repeats, cadence));
                all.back().memory = MeasureMemory(size, cadence);
                std::fprintf(stderr, "bench_road: %d rules, cadence=%s done\n", size, bench::CadenceName(cadence));
            }
        }
        Print(all, repeats);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_road: %s\n", e.what());
        result = 1;
    }
    ::ResetEvent(ready.get());
    return result;
}
