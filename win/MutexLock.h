#pragma once
// One acquisition of a mutex, given back when its owner goes. A mutex is
// released by the thread that acquired it, so the owner stays on that thread.
#include <windows.h>

namespace win {

class MutexLock {
public:
    MutexLock() noexcept = default;
    // `mutex` must be held by the calling thread; it is not closed here.
    explicit MutexLock(HANDLE mutex) noexcept : m_mutex(mutex) {}
    ~MutexLock() { reset(); }

    MutexLock(MutexLock&& other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
    MutexLock& operator=(MutexLock&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_mutex = other.m_mutex;
            other.m_mutex = nullptr;
        }
        return *this;
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    explicit operator bool() const noexcept { return m_mutex != nullptr; }

    void reset() noexcept
    {
        if (m_mutex)
            ::ReleaseMutex(m_mutex);
        m_mutex = nullptr;
    }

private:
    HANDLE m_mutex = nullptr;
};

} // namespace win
