#pragma once
// A host that keeps memory for itself: committed address space it holds, or
// every free stretch of address space from a size up, as a long-running
// 32-bit host's fragmented address space is: small allocations succeed,
// large ones fail.
#include <windows.h>

#include <cstddef>

namespace testmemory {

class MemoryHog {
public:
    MemoryHog() = default;
    ~MemoryHog() { Release(); }
    MemoryHog(const MemoryHog&) = delete;
    MemoryHog& operator=(const MemoryHog&) = delete;

    // Commits `bytes` in one block; false when they are not to be had.
    bool Keep(size_t bytes);
    // Reserves every free stretch of `minBytes` or more.
    void TakeStretches(size_t minBytes);
    void Release() noexcept;

private:
    static constexpr size_t kMaxRegions = 4096;
    void* m_kept = nullptr;
    void* m_regions[kMaxRegions] = {};
    size_t m_regionCount = 0;
};

} // namespace testmemory
