// The module's whole road for 1k, 10k and 100k rules against a bare
// baseline of the same debug output, engine commands and TinyXML file work,
// both in this process and run. Prints figures; the goals are shown as met
// or not met and never decide the exit code.
//
//   bench_road [repeats] [size...]     defaults: 3 repeats; 1000 10000 100000
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/Baseline.h"
#include "bench/BenchRules.h"
#include "bench/RoadRun.h"
#include "policy/ReceivedReview.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "win/UniqueHandle.h"

namespace {

using testhost::kPolicy;
constexpr double kRatioGoal = 1.5;
constexpr double kGrowthGoal = 11.0;

struct SizeFigures {
    int rules = 0;
    long records = 0;
    bench::RoadTimes road;      // medians, step by step
    bench::BaselineTimes base;  // medians, part by part
    double review = 0;          // ms, the review the policy step makes, alone
    size_t findings = 0;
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

bench::RoadTimes TimedRoad(const IgnoreRuleVector& rules, std::vector<uint32_t>* lengths = nullptr)
{
    // Built before the clock starts: the host's parameter object exists
    // before it calls the module.
    testhost::LeanParam param(kPolicy, rules);
    const bench::RoadTimes times = bench::RunRoad(param, lengths);
    if (!times.ok)
        throw std::runtime_error("the road did not complete for " + std::to_string(rules.size()) + " rules");
    return times;
}

SizeFigures MeasureSize(int count, int repeats)
{
    SizeFigures figures;
    figures.rules = count;
    const IgnoreRuleVector rules = bench::RealisticRules(count);

    // Calibration, untimed: the bus writes every record so that its texts'
    // lengths are known; it also warms the file cache and the loader.
    std::vector<uint32_t> lengths;
    TimedRoad(rules, &lengths);
    figures.records = static_cast<long>(lengths.size());

    bench::Baseline baseline(rules, std::move(lengths));
    baseline.Run();

    std::vector<bench::RoadTimes> roads;
    std::vector<bench::BaselineTimes> bases;
    std::vector<double> reviews;
    for (int i = 0; i < repeats; ++i) {
        // What the policy step spends on the review, measured apart: the
        // same call on the same rules, without the host parameter's reads.
        const auto start = std::chrono::steady_clock::now();
        const RuleReview review = ReviewReceivedRules(rules);
        reviews.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        figures.findings = review.Findings();
        roads.push_back(TimedRoad(rules));
        if (roads.back().queries != figures.records)
            throw std::runtime_error("the module composed " + std::to_string(roads.back().queries) +
                                     " records, the calibration run " + std::to_string(figures.records));
        bases.push_back(baseline.Run());
    }
    using R = bench::RoadTimes;
    using B = bench::BaselineTimes;
    for (double R::*step : {&R::create, &R::open, &R::policy, &R::worker, &R::close, &R::release, &R::total})
        figures.road.*step = MedianOf(roads, step);
    for (double B::*part : {&B::debugOutput, &B::engine, &B::xml, &B::total})
        figures.base.*part = MedianOf(bases, part);
    figures.review = Median(reviews);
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
    std::printf("%8s %9s %11s %11s %7s %13s %13s  %s\n", "rules", "records", "road ms", "baseline ms", "ratio",
                "road ns/rule", "base ns/rule", "ratio <= 1.5");
    for (const SizeFigures& f : all) {
        const double total = f.road.total;
        const double ratio = total / f.base.total;
        std::printf("%8d %9ld %11.1f %11.1f %7.2f %13.0f %13.0f  %s\n", f.rules, f.records, total, f.base.total,
                    ratio, total * 1e6 / f.rules, f.base.total * 1e6 / f.rules, Met(ratio <= kRatioGoal));
    }
    const SizeFigures* tenK = Find(all, 10000);
    const SizeFigures* hundredK = Find(all, 100000);
    if (tenK && hundredK) {
        const double growth = hundredK->road.total / tenK->road.total;
        const double base = hundredK->base.total / tenK->base.total;
        std::printf("growth 10k -> 100k: road %.2fx (goal <= 11x: %s), baseline %.2fx (%s)\n", growth,
                    Met(growth <= kGrowthGoal), base, Met(base <= kGrowthGoal));
    }
}

void PrintSteps(const std::vector<SizeFigures>& all)
{
    std::printf("%8s %9s %9s %11s %11s %9s %9s\n", "rules", "create", "open", "policy", "worker", "close", "release");
    for (const SizeFigures& f : all) {
        const bench::RoadTimes& t = f.road;
        std::printf("%8d %9.2f %9.2f %11.1f %11.1f %9.2f %9.2f\n", f.rules, t.create, t.open, t.policy, t.worker,
                    t.close, t.release);
    }
}

void Print(const std::vector<SizeFigures>& all, int repeats)
{
    std::printf("median of %d runs per size. road: fresh install folder, stand-in engine DelayMs=0 Journal=0,\n"
                "bus query answers 0, from the object's creation to its release. baseline: the same number of\n"
                "debug-output calls with texts of the same lengths, the engine commands on prebuilt records,\n"
                "a TinyXML write and read of the list. records: texts the module composed per pass.\n\n",
                repeats);
    std::printf("policy sent through the host kit's parameter object, as rulehost sends it\n");
    PrintRatios(all);

    std::printf("\nroad by step, ms: create (reads the stored file), open, policy (parameter read, worker\n"
                "start), worker (its pass until its thread ended), close, release\n");
    PrintSteps(all);

    std::printf("\nthe review of the received rules (on the host's thread, inside the policy step), median ms,\n"
                "and its share of the policy step\n");
    std::printf("%8s %11s %9s %9s %9s\n", "rules", "review ms", "ns/rule", "findings", "share");
    for (const SizeFigures& f : all)
        std::printf("%8d %11.2f %9.0f %9zu %8.1f%%\n", f.rules, f.review, f.review * 1e6 / f.rules, f.findings,
                    100 * f.review / f.road.policy);

    std::printf("\nbaseline by part, ms\n");
    std::printf("%8s %13s %11s %15s\n", "rules", "debug output", "engine", "xml write+read");
    for (const SizeFigures& f : all)
        std::printf("%8d %13.1f %11.2f %15.1f\n", f.rules, f.base.debugOutput, f.base.engine, f.base.xml);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = 3;
    std::vector<int> sizes;
    if (argc > 1)
        repeats = std::max(1, std::atoi(argv[1]));
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    // The engine is ready from the start: the worker passes at once.
    win::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, testhost::kReadyEventName));
    if (!ready) {
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "bench_road: cannot make the readiness event, error %lu\n", error);
        return 1;
    }
    ::SetEvent(ready.get());
    int result = 0;
    try {
        std::vector<SizeFigures> all;
        for (int size : sizes) {
            all.push_back(MeasureSize(size, repeats));
            std::fprintf(stderr, "bench_road: %d rules done\n", size);
        }
        Print(all, repeats);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_road: %s\n", e.what());
        result = 1;
    }
    ::ResetEvent(ready.get());
    return result;
}
