#include "store/StoredFileMemo.h"

#include <windows.h>

namespace store {
namespace {

// One version of one file: a process holds one install's stored file.
struct Memo {
    std::wstring path;
    FileIdentity id;
    StoredFileFacts facts;
};

SRWLOCK g_lock = SRWLOCK_INIT;
Memo g_memo;

class Exclusive {
public:
    Exclusive() noexcept { ::AcquireSRWLockExclusive(&g_lock); }
    ~Exclusive() { ::ReleaseSRWLockExclusive(&g_lock); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
};

} // namespace

StoredFileFacts RecallStoredFile(const std::wstring& path, const FileIdentity& id) noexcept
{
    try {
        Exclusive lock;
        if (id.state == FileIdentity::State::Present && g_memo.id == id && g_memo.path == path)
            return g_memo.facts;
    } catch (...) {
    }
    return StoredFileFacts();
}

void KeepStoredFile(const std::wstring& path, const FileIdentity& id, const StoredFileFacts& facts) noexcept
{
    if (id.state != FileIdentity::State::Present)
        return;
    try {
        Memo copy{path, id, facts};
        // The facts it replaces go after the lock, with the copy.
        Exclusive lock;
        std::swap(g_memo, copy);
    } catch (...) {
    }
}

} // namespace store
