#include "bench/RoadRun.h"

#include <psapi.h>

#include <chrono>
#include <stdexcept>

#include "bench/BenchBus.h"
#include "bench/DebugOutputMeter.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "standins/host/PluginClient.h"

#ifndef AVIRP_MODULE
#error "the build names the module's file"
#endif

namespace bench {
namespace {

using testhost::kClose;
using testhost::kOpen;
using testhost::kPolicyPluginId;
using testhost::kSetMainBusPluginId;
using testhost::kStoredFileName;
constexpr wchar_t kVersion[] = L"5.0.1";
constexpr DWORD kWorkerTimeoutMs = 600000;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

PROCESS_MEMORY_COUNTERS MemoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)))
        counters = PROCESS_MEMORY_COUNTERS();
    return counters;
}

} // namespace

struct Install::State {
    engine::InstallFolder install;
    testhost::PluginModule module;
    std::wstring dir;
};

Install::Install() : m_state(std::make_unique<State>())
{
    engine::InstallFolder& install = m_state->install;
    m_state->dir = install.Dir();
    const std::wstring modulePath = install.Dir() + L"AVIgnoreRulePolicy.dll";
    engine::InstallFolder::CopyIn(engine::WindowsPath(AVIRP_MODULE), modulePath);
    install.WriteVersionIni(kVersion);
    engine::EngineSettings settings;
    settings.delayMs = 0;
    settings.journal = false;
    install.AddEngine(kVersion, engine::EngineBuild::Exported, settings);

    testhost::PluginModule& module = m_state->module;
    DWORD error = 0;
    if (!module.Load(modulePath, &error))
        throw std::runtime_error("cannot load the module: error " + std::to_string(error));
    if (!MeterDebugOutput(module.handle()))
        throw std::runtime_error("cannot meter the module's debug output");
    module.Create(kSetMainBusPluginId).SetMainBusCall(reinterpret_cast<void*>(BenchBus::Callback()));
}

Install::~Install() = default;

const std::wstring& Install::Dir() const
{
    return m_state->dir;
}

RoadTimes RunRoad(IFunParam& param, std::vector<uint32_t>* lengths)
{
    Install install;
    return install.Road(param, lengths);
}

RoadTimes Install::Road(IFunParam& param, std::vector<uint32_t>* lengths)
{
    RoadTimes times;
    testhost::PluginModule& module = m_state->module;
    testhost::LeanParam openParam(kOpen, {});
    testhost::LeanParam closeParam(kClose, {});

    BenchBus::Begin(lengths != nullptr);
    times.workingSetBefore = MemoryCounters().WorkingSetSize;
    ResetDebugOutputMeter(::GetCurrentThreadId());
    const Clock::time_point t0 = Clock::now();
    const testhost::PluginObject object = module.Create(kPolicyPluginId);
    const Clock::time_point t1 = Clock::now();
    if (!object)
        throw std::runtime_error("no policy object");
    const int opened = object.ExecFunCode(&openParam);
    const long hostQueriesBefore = BenchBus::HostQueries();
    const double hostOutputBefore = ReadDebugOutputMeter().hostMs;
    const Clock::time_point t2 = Clock::now();
    const int sent = object.ExecFunCode(&param);
    const Clock::time_point t3 = Clock::now();
    times.policyQueries = BenchBus::HostQueries() - hostQueriesBefore;
    times.policyDebugOutput = ReadDebugOutputMeter().hostMs - hostOutputBefore;
    const bool ended = sent == 0 && BenchBus::WaitWorkerEnd(kWorkerTimeoutMs);
    const Clock::time_point t4 = Clock::now();
    const int closed = object.ExecFunCode(&closeParam);
    const Clock::time_point t5 = Clock::now();
    const long left = object.Release();
    const Clock::time_point t6 = Clock::now();
    times.peakAfter = MemoryCounters().PeakWorkingSetSize;
    const DebugOutputTime output = ReadDebugOutputMeter();
    times.debugOutput = output.ms;
    times.debugCalls = output.calls;

    times.create = Ms(t0, t1);
    times.open = Ms(t1, t2);
    times.policy = Ms(t2, t3);
    times.worker = Ms(t3, t4);
    times.close = Ms(t4, t5);
    times.release = Ms(t5, t6);
    times.total = Ms(t0, t6);
    times.queries = BenchBus::Queries();
    times.ok = opened == 0 && sent == 0 && ended && closed == 0 && left == 0 &&
               ::GetFileAttributesW((m_state->dir + kStoredFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (lengths)
        *lengths = BenchBus::TakeLengths();
    return times;
}

} // namespace bench
