#include "tests/store/TestFolder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "standins/engine/InstallFolder.h"
#include "win/UniqueHandle.h"

namespace storetest {
namespace {

std::atomic<unsigned> g_counter{0};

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
        if (!::CreateDirectoryW(m_path.c_str(), nullptr)) {
            // No destructor runs for an object that was never made.
            engine::RemoveTree(m_root);
            throw std::runtime_error("cannot create the test folder");
        }
    }
    m_path += L"\\";
}

TestFolder::~TestFolder()
{
    engine::RemoveTree(m_root);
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
    return engine::InstallFolder::ReadBytes(path);
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    engine::InstallFolder::WriteBytes(path, bytes);
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace storetest
