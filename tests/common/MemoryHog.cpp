#include "tests/common/MemoryHog.h"

#include <cstdlib>

namespace testmemory {

bool MemoryHog::Keep(size_t bytes)
{
    m_kept = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return m_kept != nullptr;
}

void MemoryHog::Exhaust()
{
    for (SIZE_T size = 256u << 20; size >= 64 * 1024; size /= 2) {
        while (m_regionCount < kMaxRegions) {
            void* region = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!region)
                break;
            m_regions[m_regionCount++] = region;
        }
    }
    for (size_t size = 64 * 1024; size >= 16; size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = m_blocks;
            m_blocks = block;
        }
    }
}

void MemoryHog::Release() noexcept
{
    while (m_blocks) {
        void* next = *static_cast<void**>(m_blocks);
        std::free(m_blocks);
        m_blocks = next;
    }
    for (size_t i = 0; i < m_regionCount; ++i)
        ::VirtualFree(m_regions[i], 0, MEM_RELEASE);
    m_regionCount = 0;
    if (m_kept)
        ::VirtualFree(m_kept, 0, MEM_RELEASE);
    m_kept = nullptr;
}

} // namespace testmemory
