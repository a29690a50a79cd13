// The stack protector's canary and its failure paths, defined in the image
// so that GCC's libssp contributes neither: libssp seeds its canary in a
// constructor that loads a cryptographic provider (CryptAcquireContextA).
// In a DLL, constructors run under the loader lock inside the host's
// LoadLibrary, where loading another DLL can deadlock the host.
#include "win/StackGuard.h"

#include <windows.h>

// Nothing here may check the canary it reports or seeds.
#define AVIRP_UNGUARDED __attribute__((no_stack_protector))

namespace {

// int 0x29 (Windows 8 and later) ends the process with
// STATUS_STACK_BUFFER_OVERRUN without running any handler, unwinding or
// atexit function of the process: nothing that a corrupt stack may have
// redirected runs. On Windows 7 the trap would be an access violation that a
// host's handler could catch, so there the process terminates itself.
[[noreturn]] AVIRP_UNGUARDED void FailFast(unsigned int code)
{
    if (::IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE))
        __asm__ volatile("int $0x29" : : "c"(code) : "memory");
    ::TerminateProcess(::GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

// Priority 101 runs before every other constructor of the image that a
// program may have. What runs before it (the runtime's start-up, its TLS
// callbacks) is built without the stack protector, so no live frame holds
// the unseeded canary when it changes. Only clocks, ids and the stack's
// place: none of them loads a DLL or takes a lock the loader might hold.
__attribute__((constructor(101))) AVIRP_UNGUARDED void SeedStackGuard()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    std::uintptr_t seed = now.dwLowDateTime ^ now.dwHighDateTime;
    seed ^= ::GetCurrentProcessId();
    seed ^= ::GetCurrentThreadId();
    seed ^= ::GetTickCount();
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    seed ^= counter.LowPart ^ static_cast<std::uintptr_t>(counter.HighPart);
    // The stack's address differs between processes under ASLR.
    seed ^= reinterpret_cast<std::uintptr_t>(&counter);
    // Zero bytes are what an overrun most often writes (terminators, zeroed
    // data): the canary is never 0 and its upper half never zero.
    if (seed == win::kUnseededStackGuard)
        seed = win::kUnseededStackGuard + 1;
    else if ((seed & 0xFFFF0000u) == 0)
        seed |= (seed | 0x4711u) << 16;
    __stack_chk_guard = seed;
}

} // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = win::kUnseededStackGuard;

// A protected function found its canary overwritten.
[[noreturn]] AVIRP_UNGUARDED void __stack_chk_fail()
{
    FailFast(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

// A checked string or memory function (_FORTIFY_SOURCE) was asked to write
// past its buffer; nothing was written yet.
[[noreturn]] AVIRP_UNGUARDED void __cdecl __chk_fail()
{
    FailFast(FAST_FAIL_RANGE_CHECK_FAILURE);
}

} // extern "C"
