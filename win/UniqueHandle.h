#pragma once
// Move-only owners for Win32 resources. Each kind keeps its own invalid value
// and its own way of being given back, so they are separate types.
#include <windows.h>

namespace win {

template <typename Traits>
class Unique {
public:
    using Type = typename Traits::Type;

    Unique() noexcept = default;
    explicit Unique(Type value) noexcept : m_value(value) {}
    ~Unique() { reset(); }

    Unique(Unique&& other) noexcept : m_value(other.release()) {}
    Unique& operator=(Unique&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    Type get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::Invalid(); }

    Type release() noexcept
    {
        Type value = m_value;
        m_value = Traits::Invalid();
        return value;
    }

    // Keeps the thread's last error across the close, so that an owner
    // reset with a failed call's result still lets the caller read why the
    // call failed.
    void reset(Type value = Traits::Invalid()) noexcept
    {
        if (m_value != Traits::Invalid()) {
            const DWORD error = ::GetLastError();
            Traits::Close(m_value);
            ::SetLastError(error);
        }
        m_value = value;
    }

private:
    Type m_value = Traits::Invalid();
};

// Events and threads: null means no handle.
struct HandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

// Files: INVALID_HANDLE_VALUE means no handle.
struct FileTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

// Directory searches: INVALID_HANDLE_VALUE, given back with FindClose.
struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};

struct RegKeyTraits {
    using Type = HKEY;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::RegCloseKey(h); }
};

// Memory the system allocated for the caller and gives back with LocalFree
// (security descriptors and SID texts made from SDDL).
struct LocalTraits {
    using Type = HLOCAL;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::LocalFree(h); }
};

using UniqueHandle = Unique<HandleTraits>;
using UniqueFile = Unique<FileTraits>;
using UniqueFind = Unique<FindTraits>;
using UniqueModule = Unique<ModuleTraits>;
using UniqueRegKey = Unique<RegKeyTraits>;
using UniqueLocal = Unique<LocalTraits>;

} // namespace win
