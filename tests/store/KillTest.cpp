#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "store/StoredFile.h"
#include "tests/store/KillLists.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;

namespace {

constexpr int kKills = 240;

struct ViewUnmapper {
    void operator()(void* view) const noexcept { ::UnmapViewOfFile(view); }
};

// The writer never ends by itself: whatever ends a round, a failed check
// included, the writer does not outlive it.
struct KilledAtExit {
    HANDLE process;
    ~KilledAtExit()
    {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, 10000);
    }
};

std::wstring WriterPath()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"store_kill_writer.exe";
}

unsigned Seed()
{
    if (const char* fixed = std::getenv("AVIRP_KILL_SEED"))
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void SpinFor(std::chrono::microseconds delay)
{
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
    }
}

} // namespace

// A writer killed at any moment leaves the file holding the old list or the
// new one, byte for byte, and what it leaves beside the file is cleared by
// the next write.
TEST(KillTest, FileIsAlwaysTheOldOrTheNewList)
{
    TestFolder folder;
    const std::wstring target = folder.File(kFileName);
    const IgnoreRuleVector lists[2] = {MakeKillList(0), MakeKillList(1)};
    std::string images[2];
    store::WriteStoredFile(target, lists[1]);
    images[1] = ReadBytes(target);
    const auto started = std::chrono::steady_clock::now();
    store::WriteStoredFile(target, lists[0]);
    const auto oneWrite =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    images[0] = ReadBytes(target);
    ASSERT_NE(images[0], images[1]);
    for (int which = 0; which < 2; ++which) {
        IgnoreRuleVector back;
        WriteBytes(target, images[which]);
        ASSERT_TRUE(store::LoadRuleFile(target, back, nullptr));
        EXPECT_TRUE(SameRules(back, lists[which]));
    }

    const std::wstring boardName = L"avirp-kill-board-" + std::to_wstring(::GetCurrentProcessId());
    win::UniqueHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                   sizeof(KillBoard), boardName.c_str()));
    ASSERT_TRUE(mapping);
    std::unique_ptr<void, ViewUnmapper> view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(KillBoard)));
    ASSERT_TRUE(view);
    auto* board = static_cast<KillBoard*>(view.get());

    const unsigned seed = Seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delays(0, 3 * oneWrite.count());
    std::printf("seed %u (AVIRP_KILL_SEED repeats it), one write %lld us, images %zu and %zu bytes\n", seed,
                static_cast<long long>(oneWrite.count()), images[0].size(), images[1].size());

    int inWrite = 0, withReplacement = 0, changes = 0;
    long writesDone = 0;
    size_t mostLeftovers = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::string before = ReadBytes(target);
        const int holding = before == images[0] ? 0 : 1;
        *board = KillBoard{};
        std::wstring command = L"\"" + WriterPath() + L"\" \"" + target + L"\" " + boardName + L" " +
                               std::to_wstring(1 - holding);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &info));
        win::UniqueHandle process(info.hProcess);
        win::UniqueHandle thread(info.hThread);
        const KilledAtExit killed{process.get()};

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (board->writesStarted == 0) {
            ASSERT_EQ(::WaitForSingleObject(process.get(), 1), static_cast<DWORD>(WAIT_TIMEOUT)) << "writer ended";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "writer never started";
        }
        const std::chrono::microseconds delay(delays(random));
        SpinFor(delay);
        ASSERT_TRUE(::TerminateProcess(process.get(), 1));
        ASSERT_EQ(::WaitForSingleObject(process.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));

        inWrite += board->inWrite;
        writesDone += board->writesDone;
        const std::vector<std::wstring> names = folder.Names();
        mostLeftovers = std::max(mostLeftovers, names.size() - 1);
        withReplacement += names.size() > 1;
        ASSERT_TRUE(Exists(target)) << "kill " << kill << " after " << delay.count() << " us left no file";
        const std::string after = ReadBytes(target);
        changes += after != before;
        ASSERT_TRUE(after == images[0] || after == images[1])
            << "kill " << kill << " after " << delay.count() << " us left " << after.size() << " other bytes";
    }
    std::printf("%d kills: %d during a write, %d with a replacement half written, %ld writes completed, "
                "%d changed the file, at most %zu leftover(s) at once\n",
                kKills, inWrite, withReplacement, writesDone, changes, mostLeftovers);
    EXPECT_GT(inWrite, 0);
    EXPECT_LE(mostLeftovers, 2u) << "leftovers must not pile up";

    store::WriteStoredFile(target, lists[0]);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{kFileName});
    EXPECT_EQ(ReadBytes(target), images[0]);
}
