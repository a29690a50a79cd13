// The stack canary as the shipped images have it: seeded before the image's
// other constructors run, and a broken canary or an over-long checked copy
// ends the process at once with STATUS_STACK_BUFFER_OVERRUN. Each fault runs
// in a child process (this program, started with --fault NAME).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "win/StackGuard.h"
#include "win/UniqueHandle.h"

namespace {

// The earliest constructor after the seed that a program may have.
std::uintptr_t g_guardInConstructor = 0;
struct GuardRecorder {
    GuardRecorder() { g_guardInConstructor = __stack_chk_guard; }
};
const GuardRecorder g_guardRecorder __attribute__((init_priority(102)));

// Keeps the compiler from dropping writes to a buffer nobody reads.
void Escape(void* p)
{
    __asm__ volatile("" : : "r"(p) : "memory");
}

// A protected frame (it has an array) that writes past its array and then
// returns through the canary it overwrote.
__attribute__((noinline)) void OverrunFrame(std::size_t length)
{
    char buffer[16];
    volatile char* out = buffer;
    for (std::size_t i = 0; i < length; ++i)
        out[i] = 'x';
    Escape(buffer);
}

// A checked copy (_FORTIFY_SOURCE) told to write past its destination; in a
// build without the checks the overrun breaks the canary instead.
__attribute__((noinline)) void OverlongCopy(std::size_t length)
{
    static const char source[256] = {};
    char buffer[16];
    std::memcpy(buffer, source, length);
    Escape(buffer);
}

// The length comes from outside, so the compiler cannot see the overrun.
volatile std::size_t g_overrunLength = 16 + 32;

int RunFault(std::string_view fault)
{
    if (fault == "overrun")
        OverrunFrame(g_overrunLength);
    else if (fault == "overlong-copy")
        OverlongCopy(g_overrunLength);
    else if (fault != "none")
        return 2;
    return 0;
}

DWORD ExitCodeOfFault(const wchar_t* fault)
{
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        throw std::runtime_error("cannot name this program");
    std::wstring command = L"\"" + std::wstring(self) + L"\" --fault " + fault;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot start the child: error " + std::to_string(error));
    }
    const win::UniqueHandle thread(info.hThread);
    const win::UniqueHandle process(info.hProcess);
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        throw std::runtime_error("the child did not end");
    }
    DWORD code = STILL_ACTIVE;
    if (!::GetExitCodeProcess(process.get(), &code)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("no exit code: error " + std::to_string(error));
    }
    return code;
}

TEST(StackGuard, SeededBeforeOtherConstructors)
{
    const std::uintptr_t guard = __stack_chk_guard;
    EXPECT_NE(guard, win::kUnseededStackGuard);
    EXPECT_NE(guard & 0xFFFF0000u, 0u) << std::hex << guard;
    EXPECT_EQ(g_guardInConstructor, guard);
}

TEST(StackGuard, FaultEndsTheProcess)
{
    struct Case {
        const wchar_t* fault;
        DWORD exitCode;
    };
    const Case cases[] = {
        {L"none", 0},
        {L"overrun", STATUS_STACK_BUFFER_OVERRUN},
        {L"overlong-copy", STATUS_STACK_BUFFER_OVERRUN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << c.fault);
        EXPECT_EQ(ExitCodeOfFault(c.fault), c.exitCode) << std::hex;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--fault")
        return RunFault(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
