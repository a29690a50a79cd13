#include "testkit/MemoryHog.h"

namespace testmemory {

bool MemoryHog::Keep(size_t bytes)
{
    m_kept = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return m_kept != nullptr;
}

void MemoryHog::TakeStretches(size_t minBytes)
{
    for (SIZE_T size = 256u << 20; size >= minBytes; size /= 2) {
        while (m_regionCount < kMaxRegions) {
            void* region = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!region)
                break;
            m_regions[m_regionCount++] = region;
        }
    }
}

void MemoryHog::Release() noexcept
{
    for (size_t i = 0; i < m_regionCount; ++i)
        ::VirtualFree(m_regions[i], 0, MEM_RELEASE);
    m_regionCount = 0;
    if (m_kept)
        ::VirtualFree(m_kept, 0, MEM_RELEASE);
    m_kept = nullptr;
}

} // namespace testmemory
