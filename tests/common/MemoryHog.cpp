#include "tests/common/MemoryHog.h"

namespace testmemory {

bool MemoryHog::Keep(size_t bytes)
{
    m_kept = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return m_kept != nullptr;
}

void MemoryHog::Release() noexcept
{
    if (m_kept)
        ::VirtualFree(m_kept, 0, MEM_RELEASE);
    m_kept = nullptr;
}

} // namespace testmemory
