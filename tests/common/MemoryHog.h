#pragma once
// A host that keeps memory for itself: committed address space it holds.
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
    void Release() noexcept;

private:
    void* m_kept = nullptr;
};

} // namespace testmemory
