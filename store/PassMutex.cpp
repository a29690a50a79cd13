#include "store/PassMutex.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/PathFolder.h"

namespace store {
namespace {

// Global first: a host running as a service lives in session 0 and an
// administrator's tool in the session of its desktop, and only the global
// namespace is one for both. A process that may not create a global object
// (no SeCreateGlobalPrivilege) or may not open the one that exists falls
// back to its own session, where it still meets the objects of that session.
constexpr const wchar_t* kNamespaces[] = {L"Global\\", L"Local\\"};

// Short names, relative parts and letter case name one folder in many ways.
std::wstring CanonicalPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        full = path;
    else
        full.resize(length);

    // The folder exists where the file may not yet.
    const size_t nameStart = FileNameStart(full);
    if (nameStart != 0) {
        const std::wstring folder = full.substr(0, nameStart);
        std::wstring longFolder(folder.size() + MAX_PATH, L'\0');
        length = ::GetLongPathNameW(folder.c_str(), longFolder.data(), static_cast<DWORD>(longFolder.size()));
        if (length > longFolder.size()) {
            longFolder.resize(length);
            length = ::GetLongPathNameW(folder.c_str(), longFolder.data(), static_cast<DWORD>(longFolder.size()));
        }
        if (length != 0 && length < longFolder.size()) {
            longFolder.resize(length);
            full = longFolder + full.substr(nameStart);
        }
    }

    // The file system folds more than ASCII; the invariant upper case is
    // the nearest a process can ask for.
    const int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(),
                                     static_cast<int>(full.size()), nullptr, 0, nullptr, nullptr, 0);
    if (size > 0) {
        std::wstring upper(static_cast<size_t>(size), L'\0');
        if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), static_cast<int>(full.size()),
                            upper.data(), size, nullptr, nullptr, 0) == size)
            return upper;
    }
    for (wchar_t& c : full) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return full;
}

// FNV-1a over the UTF-16 units: stable across processes and builds.
uint64_t Hash(const std::wstring& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : text) {
        for (const unsigned byte : {static_cast<unsigned>(c) & 0xFFu, (static_cast<unsigned>(c) >> 8) & 0xFFu}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

} // namespace

std::wstring PassMutexName(const wchar_t* prefix, const std::wstring& storedPath)
{
    wchar_t hash[17];
    std::swprintf(hash, 17, L"%016llX", static_cast<unsigned long long>(Hash(CanonicalPath(storedPath))));
    return std::wstring(prefix) + L"AVIgnoreRulePolicy.Pass." + hash;
}

win::UniqueHandle OpenPassMutex(const std::wstring& storedPath)
{
    bool globalFailed = false;
    DWORD globalError = ERROR_SUCCESS;
    for (const wchar_t* prefix : kNamespaces) {
        const std::wstring name = PassMutexName(prefix, storedPath);
        // Waiting and releasing is all a pass does with it.
        win::UniqueHandle mutex(::CreateMutexExW(nullptr, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
        if (mutex) {
            if (globalFailed)
                LogMessage(LOG_LEVEL_INFO,
                           FormatText(L"The policy pass lock is shared within this session only, name=%s (global namespace errcode=%u)",
                                      OutsideText(name).c_str(), static_cast<unsigned>(globalError)));
            return mutex;
        }
        const DWORD error = ::GetLastError();
        if (!globalFailed) {
            globalFailed = true;
            globalError = error;
        } else {
            LogMessage(LOG_LEVEL_ERROR,
                       FormatText(L"Failure to open the policy pass lock, name=%s, errcode=%u (global namespace errcode=%u); the pass runs without it",
                                  OutsideText(name).c_str(), static_cast<unsigned>(error), static_cast<unsigned>(globalError)));
        }
    }
    return win::UniqueHandle();
}


bool EnterPass(PassLock& lock, const std::wstring& storedPath, HANDLE stopEvent)
{
    lock.mutex = OpenPassMutex(storedPath);
    if (!lock.mutex)
        return true; // logged; a pass without the lock is what one object alone would do
    // The stop request comes first, as in the wait for the engine, so that a
    // close is answered at once however long another pass holds the lock.
    const HANDLE handles[2] = {stopEvent, lock.mutex.get()};
    const DWORD ret = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    switch (ret) {
    case WAIT_OBJECT_0 + 1:
        lock.held = win::MutexLock(lock.mutex.get());
        return true;
    case WAIT_ABANDONED_0 + 1:
        // The holder ended inside its pass; the record it left on disk says
        // what of it may be in the engine, and the re-read finds it.
        lock.held = win::MutexLock(lock.mutex.get());
        LogMessage(LOG_LEVEL_INFO, L"The policy pass lock was left by a holder that ended inside its pass; taken over");
        return true;
    case WAIT_FAILED: {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to wait for the policy pass lock, errcode=%u",
                                               static_cast<unsigned>(error)));
        break;
    }
    default:
        break;
    }
    LogMessage(LOG_LEVEL_ERROR, FormatText(L"Policy setting thread exit, ret=%d", static_cast<int>(ret)));
    return false;
}

} // namespace store
