#include "base/ThrowReady.h"

#include <new>

void PrepareThreadForThrow() noexcept
{
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
}
