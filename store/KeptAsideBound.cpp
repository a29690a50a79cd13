#include "store/KeptAsideBound.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "win/UniqueHandle.h"

namespace store {
namespace {

constexpr wchar_t kAsideMark[] = L".damaged-";
// "YYYYMMDD-HHMMSS-mmm"
constexpr wchar_t kTimeForm[] = L"00000000-000000-000";

using Identity = std::pair<uint64_t, uint64_t>; // volume, file index

struct KeptCopy {
    std::wstring name;
    Identity identity;
    uint64_t bytes = 0;
    bool known = false; // whether its identity could be read
};

bool IdentityOf(const std::wstring& path, Identity& identity, uint64_t& bytes)
{
    const win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !::GetFileInformationByHandle(file.get(), &info))
        return false;
    identity = {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    bytes = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

std::vector<KeptCopy> ListCopies(const std::wstring& path, const std::wstring& folder, const std::wstring& fileName)
{
    std::vector<KeptCopy> copies;
    WIN32_FIND_DATAW found;
    const win::UniqueFind search(::FindFirstFileW(LongPathName(path + kAsideMark + L"*").c_str(), &found));
    if (!search)
        return copies;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsKeptCopyName(fileName, found.cFileName))
            continue;
        KeptCopy copy;
        copy.name = found.cFileName;
        copy.known = IdentityOf(folder + copy.name, copy.identity, copy.bytes);
        if (!copy.known)
            copy.bytes = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        copies.push_back(std::move(copy));
    } while (::FindNextFileW(search.get(), &found));
    // The time in the name sorts as text, oldest first.
    std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) { return a.name < b.name; });
    return copies;
}

// Bytes the copies hold of their own: each set of links once, none for the
// links of the file itself.
class KeptBytes {
public:
    KeptBytes(const std::vector<KeptCopy>& copies, const std::wstring& path)
    {
        Identity live;
        uint64_t liveBytes = 0;
        m_haveLive = IdentityOf(path, live, liveBytes);
        m_live = live;
        for (const KeptCopy& copy : copies)
            Add(copy);
    }

    uint64_t Total() const noexcept { return m_total; }

    void Remove(const KeptCopy& copy)
    {
        if (!copy.known) {
            m_total -= copy.bytes;
            return;
        }
        auto links = m_links.find(copy.identity);
        if (links == m_links.end() || --links->second > 0)
            return;
        m_links.erase(links);
        if (!IsLive(copy))
            m_total -= copy.bytes;
    }

private:
    void Add(const KeptCopy& copy)
    {
        if (!copy.known) {
            m_total += copy.bytes;
            return;
        }
        if (++m_links[copy.identity] == 1 && !IsLive(copy))
            m_total += copy.bytes;
    }

    bool IsLive(const KeptCopy& copy) const noexcept { return m_haveLive && copy.identity == m_live; }

    bool m_haveLive = false;
    Identity m_live;
    std::map<Identity, unsigned> m_links;
    uint64_t m_total = 0;
};

} // namespace

bool IsKeptCopyName(const std::wstring& fileName, const std::wstring& name)
{
    const std::wstring prefix = fileName + kAsideMark;
    const size_t timeUnits = sizeof(kTimeForm) / sizeof(kTimeForm[0]) - 1;
    if (name.size() != prefix.size() + timeUnits || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = 0; i < timeUnits; ++i) {
        const wchar_t c = name[prefix.size() + i];
        if (kTimeForm[i] == L'-' ? c != L'-' : (c < L'0' || c > L'9'))
            return false;
    }
    return true;
}

void BoundKeptCopies(const std::wstring& path, const std::wstring& newest)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring folder = path.substr(0, slash == std::wstring::npos ? 0 : slash + 1);
    const std::wstring newestName = newest.substr(folder.size());
    std::vector<KeptCopy> copies = ListCopies(path, folder, path.substr(folder.size()));
    KeptBytes bytes(copies, path);
    size_t count = copies.size();
    for (const KeptCopy& copy : copies) {
        if (count <= kMaxKeptCopies && bytes.Total() <= kMaxKeptBytes)
            break;
        if (copy.name == newestName)
            continue;
        const std::wstring copyPath = folder + copy.name;
        if (!::DeleteFileW(LongPathName(copyPath).c_str())) {
            const DWORD error = ::GetLastError();
            LogMessage(LOG_LEVEL_ERROR, FormatText(L"The kept-aside damaged file %s cannot be removed, errcode=%u",
                                                   OutsideText(copyPath).c_str(), static_cast<unsigned>(error)));
            continue;
        }
        --count;
        bytes.Remove(copy);
        LogMessage(LOG_LEVEL_INFO,
                   FormatText(L"The kept-aside damaged file %s is removed: at most <%u> copies of <%u> MiB together "
                              L"stay, the oldest go first",
                              OutsideText(copyPath).c_str(), static_cast<unsigned>(kMaxKeptCopies),
                              static_cast<unsigned>(kMaxKeptBytes >> 20)));
    }
}

} // namespace store
