#pragma once
// A host that keeps memory for itself: committed address space it holds, or
// with Exhaust() every piece of address space and heap the process has left,
// so that the next allocation of any size fails. Nothing here allocates
// from the heap while memory is exhausted.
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
    // Takes all address space left, then every heap block that can still
    // be had, down to 16 bytes.
    void Exhaust();
    void Release() noexcept;

private:
    static constexpr size_t kMaxRegions = 65536;
    void* m_kept = nullptr;
    void* m_regions[kMaxRegions] = {};
    size_t m_regionCount = 0;
    void* m_blocks = nullptr; // a chain through the blocks' first word
};

} // namespace testmemory
