#include "tests/policy/FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

size_t g_failFromSize = 0; // 0: no size limit
bool g_countdownArmed = false;
size_t g_countdown = 0;

bool ShouldFail(size_t bytes)
{
    if (g_failFromSize != 0 && bytes >= g_failFromSize)
        return true;
    if (!g_countdownArmed)
        return false;
    if (g_countdown == 0)
        return true;
    --g_countdown;
    return false;
}

} // namespace

namespace testalloc {

void FailFromSize(size_t bytes)
{
    g_failFromSize = bytes;
}

void FailAfter(size_t count)
{
    g_countdown = count;
    g_countdownArmed = true;
}

void Disarm()
{
    g_failFromSize = 0;
    g_countdownArmed = false;
}

} // namespace testalloc

// The runtime's array and nothrow forms all come here.
void* operator new(size_t bytes)
{
    if (ShouldFail(bytes))
        throw std::bad_alloc();
    if (void* memory = std::malloc(bytes ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
