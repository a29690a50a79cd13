// The readers' fuzz driver: mutated inputs for every reader, in-process, on
// a thread with the stack of an MSVC host's main thread, each input bounded
// by a watchdog. A property that fails, a crash or a hang saves the input
// with the line that replays it.
//
// usage: fuzz_readers [--seconds N] [--inputs N] [--seed S] [--target NAME]
//                     [--corpus DIR]... [--save DIR] [--watchdog SECONDS]
//        fuzz_readers --target NAME --replay FILE
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "standins/engine/InstallFolder.h"
#include "store/Utf8.h"
#include "tests/fuzz/Mutator.h"
#include "tests/fuzz/Targets.h"

namespace {

struct Options {
    double seconds = 60;
    unsigned long long inputs = 0; // 0: until the time is up
    unsigned seed = 0;
    bool seeded = false;
    std::string target;
    std::vector<std::string> corpus;
    std::string save = "fuzz-failures";
    std::string replay;
    double watchdog = 10;
};

struct Current {
    const fuzz::Target* target = nullptr;
    std::string input;
    unsigned long long index = 0;
};

Options g_options;
Current g_current;
unsigned long long g_mutatorOutOfMemory = 0;
std::atomic<unsigned long long> g_started{0}; // tick of the input's start plus one, 0 between inputs
std::atomic<bool> g_stop{false};
std::atomic<bool> g_saving{false};
unsigned long long g_done = 0;
int g_failures = 0;
std::map<std::string, unsigned long long> g_perTarget;
std::string g_self;
fuzz::Work g_work;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(dir + "\\" + found.cFileName);
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    return files;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Written with nothing but the system's calls: it also runs after a crash.
void SaveCurrent(const char* what, const std::string& detail)
{
    if (g_saving.exchange(true))
        return;
    ::CreateDirectoryA(g_options.save.c_str(), nullptr);
    char name[512];
    std::snprintf(name, sizeof name, "%s\\%s-%s-%llu.bin", g_options.save.c_str(), what,
                  g_current.target ? g_current.target->name : "none", g_current.index);
    HANDLE file = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, g_current.input.data(), static_cast<DWORD>(g_current.input.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    std::printf("FAIL %s, target %s, input %llu (%zu bytes): %s\n  saved: %s\n  replay: build/wine-run.sh '%s' --target %s --replay '%s'\n",
                what, g_current.target ? g_current.target->name : "none", g_current.index, g_current.input.size(),
                detail.c_str(), name, g_self.c_str(), g_current.target ? g_current.target->name : "none", name);
    std::fflush(stdout);
    g_saving = false;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info)
{
    char code[64];
    std::snprintf(code, sizeof code, "exception 0x%08lX", info->ExceptionRecord->ExceptionCode);
    SaveCurrent("crash", code);
    ::TerminateProcess(::GetCurrentProcess(), 4);
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int)
{
    SaveCurrent("crash", "abort (a library assertion)");
    ::TerminateProcess(::GetCurrentProcess(), 4);
}

std::string RunOne(const fuzz::Target& target, const std::string& input, unsigned long long index)
{
    g_current.target = &target;
    g_current.input = input;
    g_current.index = index;
    g_started = ::GetTickCount64() + 1;
    std::string failure;
    try {
        failure = target.run(g_current.input, g_work);
    } catch (const std::bad_alloc&) {
        // The readers' bounds keep what one input costs small.
        failure = "out of memory";
    }
    g_started = 0;
    return failure;
}

void Report(const std::string& failure)
{
    if (failure.empty())
        return;
    ++g_failures;
    SaveCurrent("property", failure);
}

// Inputs to start from: each target's own seeds, the corpus's XML files for
// the XML readers, and the corpus's files saved under a target's name.
std::map<std::string, std::vector<std::string>> SeedPools()
{
    std::map<std::string, std::vector<std::string>> pools;
    for (const fuzz::Target& target : fuzz::Targets())
        pools[target.name] = target.seeds();
    for (const std::string& dir : g_options.corpus) {
        for (const std::string& file : FilesIn(dir)) {
            const std::string name = file.substr(file.find_last_of("\\/") + 1);
            for (const fuzz::Target& target : fuzz::Targets()) {
                const bool own = name.rfind(std::string(target.name) + "-", 0) == 0 ||
                                 name.find(std::string("-") + target.name + "-") != std::string::npos;
                if (own || (target.takesXml && EndsWith(name, ".xml")))
                    pools[target.name].push_back(ReadFile(file));
            }
        }
    }
    return pools;
}

DWORD WINAPI Campaign(void*)
{
    ULONG guarantee = 64 * 1024;
    ::SetThreadStackGuarantee(&guarantee);
    const std::map<std::string, std::vector<std::string>> pools = SeedPools();
    std::vector<const fuzz::Target*> targets;
    for (const fuzz::Target& target : fuzz::Targets()) {
        if (g_options.target.empty() || g_options.target == target.name)
            targets.push_back(&target);
    }
    if (!g_options.replay.empty()) {
        Report(RunOne(*targets.front(), ReadFile(g_options.replay), 0));
        g_done = 1;
        return 0;
    }
    // The saved cases first: each stays mended.
    unsigned long long index = 0;
    for (const fuzz::Target* target : targets) {
        for (const std::string& seed : pools.at(target->name)) {
            Report(RunOne(*target, seed, index++));
            ++g_perTarget[target->name];
        }
    }
    while (!g_stop && (!g_options.inputs || index < g_options.inputs)) {
        const fuzz::Target& target = *targets[index % targets.size()];
        const std::vector<std::string>& pool = pools.at(target.name);
        // One generator per input, so that seed and index replay it.
        fuzz::Random random(g_options.seed ^ static_cast<unsigned>(index * 0x9E3779B9u));
        const std::string& seed = pool[fuzz::Below(random, pool.size())];
        const std::string& other = pool[fuzz::Below(random, pool.size())];
        std::string input;
        try {
            input = fuzz::Mutate(seed, other, random);
        } catch (const std::bad_alloc&) {
            // The driver's own copies of a large seed, in an address space
            // the campaign has fragmented: no reader ran, so nothing failed.
            ++g_mutatorOutOfMemory;
            ++index;
            continue;
        }
        Report(RunOne(target, input, index));
        ++g_perTarget[target.name];
        ++index;
    }
    g_done = index;
    return 0;
}

bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--seconds" && hasValue)
            g_options.seconds = std::atof(argv[++i]);
        else if (option == "--inputs" && hasValue)
            g_options.inputs = std::strtoull(argv[++i], nullptr, 10);
        else if (option == "--seed" && hasValue) {
            g_options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            g_options.seeded = true;
        } else if (option == "--target" && hasValue)
            g_options.target = argv[++i];
        else if (option == "--corpus" && hasValue)
            g_options.corpus.push_back(argv[++i]);
        else if (option == "--save" && hasValue)
            g_options.save = argv[++i];
        else if (option == "--replay" && hasValue)
            g_options.replay = argv[++i];
        else if (option == "--watchdog" && hasValue)
            g_options.watchdog = std::atof(argv[++i]);
        else
            return false;
    }
    if (!g_options.target.empty() && !fuzz::FindTarget(g_options.target))
        return false;
    return g_options.replay.empty() || !g_options.target.empty();
}

} // namespace

int main(int argc, char** argv)
{
    g_self = argv[0];
    if (!ParseOptions(argc, argv)) {
        std::printf("usage: fuzz_readers [--seconds N] [--inputs N] [--seed S] [--target NAME] [--corpus DIR]...\n"
                    "                    [--save DIR] [--watchdog SECONDS]\n"
                    "       fuzz_readers --target NAME --replay FILE\n");
        return 2;
    }
    if (!g_options.seeded)
        g_options.seed = static_cast<unsigned>(::GetTickCount64() ^ ::GetCurrentProcessId());
    ::SetUnhandledExceptionFilter(OnCrash);
    std::signal(SIGABRT, OnAbort);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // rulehost's reader reports on the error stream; the driver reports here.
    ::SetStdHandle(STD_ERROR_HANDLE, ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    g_work.dir = std::wstring(temp) + L"avirp-fuzz-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    engine::InstallFolder::MakeFolders(g_work.dir + L"AntiVirus");

    std::printf("fuzz: seed %u%s\n", g_options.seed, g_options.replay.empty() ? "" : " (replay)");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    // The stack an MSVC host gives its main thread.
    HANDLE thread = ::CreateThread(nullptr, 1024 * 1024, Campaign, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return 2;
    for (;;) {
        if (::WaitForSingleObject(thread, 100) == WAIT_OBJECT_0)
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= g_options.seconds)
            g_stop = true;
        const unsigned long long began = g_started;
        if (began && ::GetTickCount64() + 1 - began > static_cast<unsigned long long>(g_options.watchdog * 1000)) {
            SaveCurrent("hang", "no end within the watchdog's " + std::to_string(g_options.watchdog) + " s");
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
    }
    ::CloseHandle(thread);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine::RemoveTree(g_work.dir);

    std::printf("fuzz: seed %u, %llu inputs in %.1f s (%.0f inputs/s), %d failures\n", g_options.seed, g_done,
                elapsed, elapsed > 0 ? g_done / elapsed : 0.0, g_failures);
    for (const auto& [name, count] : g_perTarget)
        std::printf("  %-10s %llu inputs\n", name.c_str(), count);
    if (g_mutatorOutOfMemory)
        std::printf("  %llu inputs not made: the driver ran out of memory while mutating\n", g_mutatorOutOfMemory);
    return g_failures ? 1 : 0;
}
