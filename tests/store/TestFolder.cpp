#include "tests/store/TestFolder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "win/UniqueHandle.h"
#include "win/UniqueHandle.h"

namespace storetest {
namespace {

std::atomic<unsigned> g_counter{0};

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    win::UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.get(), &found));
    }
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

TestFolder::TestFolder(const std::wstring& leaf)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    m_root = std::wstring(temp) + L"avirp-store-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(g_counter.fetch_add(1));
    if (!::CreateDirectoryW(m_root.c_str(), nullptr))
        throw std::runtime_error("cannot create the test folder");
    m_path = m_root;
    if (!leaf.empty()) {
        m_path += L"\\" + leaf;
        if (!::CreateDirectoryW(m_path.c_str(), nullptr))
            throw std::runtime_error("cannot create the test folder");
    }
    m_path += L"\\";
}

TestFolder::~TestFolder()
{
    RemoveTree(m_root);
}

std::vector<std::wstring> TestFolder::Names() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    win::UniqueFind find(::FindFirstFileW((m_path + L"*").c_str(), &found));
    if (find) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(find.get(), &found));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::wstring& path)
{
    win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        throw std::runtime_error("cannot open a file to read");
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD put = 0;
    if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put != bytes.size())
        throw std::runtime_error("cannot write a file");
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace storetest
