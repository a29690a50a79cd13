#include "files/FileReplace.h"

#include <windows.h>

#include <atomic>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "base/PathFolder.h"
#include "files/CFile.h"
#include "win/UniqueHandle.h"

namespace files {
namespace {

constexpr wchar_t kReplacementMark[] = L".tmp-";

std::atomic<unsigned> g_replacementCounter{0};

// The process id keeps two processes apart, the counter two writes of one
// process; a leftover that still holds a name is stepped over.
std::wstring NextReplacementPath(const std::wstring& target)
{
    return target + kReplacementMark + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(g_replacementCounter.fetch_add(1));
}

bool AllDigits(const std::wstring& text, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    }
    return true;
}

// The names a replacement of the file named `targetName` bears while it is
// being written: "<name>.tmp-<process id>-<counter>".
bool IsReplacementName(const std::wstring& targetName, const std::wstring& name)
{
    const std::wstring prefix = targetName + kReplacementMark;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t dash = name.find(L'-', prefix.size());
    return dash != std::wstring::npos && AllDigits(name, prefix.size(), dash) &&
           AllDigits(name, dash + 1, name.size());
}

// A killed writer leaves its replacement behind. One still being written is
// open without sharing, so only the abandoned ones can be deleted.
void RemoveLeftovers(const std::wstring& target)
{
    const std::wstring folder = FolderOf(target);
    const std::wstring targetName = target.substr(folder.size());
    WIN32_FIND_DATAW found;
    win::UniqueFind find(::FindFirstFileExW(LongPathName(target + kReplacementMark + L"*").c_str(), FindExInfoBasic,
                                            &found, FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            IsReplacementName(targetName, found.cFileName))
            ::DeleteFileW(LongPathName(folder + found.cFileName).c_str());
    } while (::FindNextFileW(find.get(), &found));
}

// Owns the replacement while it is written: closes it and removes it unless
// it has taken the target's place, so an exception leaves nothing behind.
class Replacement {
public:
    Replacement(std::wstring path, UniqueCFile stream) : m_path(std::move(path)), m_stream(std::move(stream)) {}
    ~Replacement()
    {
        m_stream.reset();
        if (!m_placed)
            ::DeleteFileW(LongPathName(m_path).c_str());
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    const std::wstring& Path() const noexcept { return m_path; }
    FILE* Stream() const noexcept { return m_stream.get(); }
    bool Close() noexcept { return std::fclose(m_stream.release()) == 0; }
    void Placed() noexcept { m_placed = true; }

private:
    const std::wstring m_path;
    UniqueCFile m_stream;
    bool m_placed = false;
};

} // namespace

bool ReplaceFileWith(const std::wstring& target, const std::function<bool(FILE*)>& print)
{
    RemoveLeftovers(target);

    std::wstring path;
    UniqueCFile stream;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 16 && !stream; ++attempt) {
        path = NextReplacementPath(target);
        stream = CreateForWriting(path, error);
        if (!stream && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!stream) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Create %s failure, errcode=%u", OutsideText(path).c_str(),
                                               static_cast<unsigned>(error)));
        return false;
    }
    Replacement replacement(std::move(path), std::move(stream));

    // The C library reports a failed write without a system error of its
    // own; the code left by the failing WriteFile is the best there is.
    ::SetLastError(ERROR_SUCCESS);
    bool written = print(replacement.Stream());
    if (!written)
        error = ::GetLastError();
    if (written && std::fflush(replacement.Stream()) != 0) {
        error = ::GetLastError();
        written = false;
    }
    if (written && !::FlushFileBuffers(HandleOf(replacement.Stream()))) {
        error = ::GetLastError();
        written = false;
    }
    if (!replacement.Close() && written) {
        error = ::GetLastError();
        written = false;
    }
    if (!written) {
        if (error == ERROR_SUCCESS)
            error = ERROR_WRITE_FAULT;
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Write %s failure, errcode=%u", OutsideText(replacement.Path()).c_str(),
                                               static_cast<unsigned>(error)));
        return false;
    }

    // A rename within one folder is atomic: a reader finds the old file or
    // the new one, never a mixture and never none. ReplaceFileW is not used
    // because it may move the old file away before the new one is in place.
    if (!::MoveFileExW(LongPathName(replacement.Path()).c_str(), LongPathName(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Replace %s failure, errcode=%u", OutsideText(target).c_str(),
                                               static_cast<unsigned>(error)));
        return false;
    }
    replacement.Placed();
    return true;
}

} // namespace files
