#include "standins/engine/InstallFolder.h"

#include <windows.h>

#include <stdexcept>

#include "win/UniqueHandle.h"

#ifndef AVIRP_STANDIN_ENGINE
#error "the build names the stand-in engine's file"
#endif

namespace engine {
namespace {

std::wstring WithBackslash(std::wstring folder)
{
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}


[[noreturn]] void Fail(const char* what, const std::wstring& path, DWORD error)
{
    throw std::runtime_error(std::string(what) + " " + Narrow(path) + ": error " + std::to_string(error));
}

} // namespace

std::wstring BuiltEngine(EngineBuild build)
{
    return WindowsPath(build == EngineBuild::Exported ? AVIRP_STANDIN_ENGINE : AVIRP_STANDIN_ENGINE_NOEXPORT);
}

InstallFolder::InstallFolder() : InstallFolder(0, L"") {}

InstallFolder::InstallFolder(size_t dirUnits, const std::wstring& segment)
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        Fail("no temporary folder", L"", ::GetLastError());
    static volatile LONG s_sequence = 0;
    for (int attempt = 0; attempt < 100 && m_root.empty(); ++attempt) {
        const std::wstring candidate = std::wstring(temp) + L"avirp-" + std::to_wstring(::GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(::InterlockedIncrement(&s_sequence)) + L"-" +
                                       std::to_wstring(::GetTickCount()) + L"\\";
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            m_root = candidate;
        } else {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                Fail("cannot make", candidate, error);
        }
    }
    if (m_root.empty())
        Fail("no unique folder in", temp, ERROR_ALREADY_EXISTS);
    m_dir = m_root + L"inst\\";
    if (dirUnits > 0) {
        if (segment.size() < 2 || segment.size() > 60 || dirUnits < m_dir.size() + 2) {
            RemoveTree(m_root);
            Fail("no folder of that length below", m_root, ERROR_BAD_LENGTH);
        }
        while (m_dir.size() < dirUnits) {
            const size_t room = dirUnits - m_dir.size();
            size_t take = room - 1 < segment.size() ? room - 1 : segment.size();
            // Never leave room for a backslash alone.
            if (room - (take + 1) == 1)
                --take;
            m_dir += segment.substr(0, take) + L"\\";
        }
    }
    try {
        MakeFolders(EngineDir());
    } catch (...) {
        RemoveTree(m_root);
        throw;
    }
}

InstallFolder::~InstallFolder()
{
    RemoveTree(m_root);
}

void InstallFolder::WriteVersionIni(const std::wstring& version) const
{
    const std::wstring text = L"\xFEFF[version]\r\nsoftver=" + version + L"\r\n";
    WriteBytes(EngineDir() + L"version.ini",
               std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

std::wstring InstallFolder::AddEngine(const std::wstring& version, EngineBuild build,
                                      const EngineSettings& settings) const
{
    return PlaceEngine(VersionDir(version), build, settings);
}

std::wstring InstallFolder::PlaceEngine(const std::wstring& folder, EngineBuild build,
                                        const EngineSettings& settings) const
{
    const std::wstring dir = WithBackslash(folder);
    MakeFolders(dir);
    CopyIn(BuiltEngine(build), dir + L"SvrSDK.dll");
    WriteEngineSettings(dir, settings);
    return dir + L"SvrSDK.dll";
}

void InstallFolder::MakeFolders(const std::wstring& folder)
{
    const std::wstring dir = WithBackslash(folder);
    // Each prefix up to a backslash, skipping the drive or share part.
    for (size_t at = dir.find(L'\\', 3); at != std::wstring::npos; at = dir.find(L'\\', at + 1)) {
        const std::wstring part = dir.substr(0, at);
        if (!::CreateDirectoryW(part.c_str(), nullptr)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
                Fail("cannot make", part, error);
        }
    }
    const DWORD attributes = ::GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail("no folder", dir, ::GetLastError());
}

void InstallFolder::CopyIn(const std::wstring& from, const std::wstring& to)
{
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE))
        Fail("cannot copy to", to, ::GetLastError());
}

void InstallFolder::WriteBytes(const std::wstring& file, const std::string& bytes)
{
    const win::UniqueFile handle(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        Fail("cannot write", file, ::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        Fail("cannot write", file, ::GetLastError());
}

std::string InstallFolder::ReadBytes(const std::wstring& file)
{
    const win::UniqueFile handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        Fail("cannot read", file, ::GetLastError());
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(handle.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

void InstallFolder::WriteEngineSettings(const std::wstring& folder, const EngineSettings& settings)
{
    WriteBytes(WithBackslash(folder) + SETTINGS_FILE_NAME, FormatEngineSettings(settings));
}

std::vector<JournalEntry> InstallFolder::Journal(const std::wstring& folder)
{
    return ReadJournal(WithBackslash(folder) + JOURNAL_FILE_NAME);
}

bool InstallFolder::WasAttached(const std::wstring& folder)
{
    return ::GetFileAttributesW((WithBackslash(folder) + ATTACH_FILE_NAME).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveTree(const std::wstring& folder) noexcept
{
    try {
        const std::wstring dir = WithBackslash(folder);
        WIN32_FIND_DATAW found;
        const win::UniqueFind search(::FindFirstFileW((dir + L"*").c_str(), &found));
        bool removed = true;
        if (search) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = dir + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removed = RemoveTree(path) && removed;
                } else {
                    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    removed = ::DeleteFileW(path.c_str()) && removed;
                }
            } while (::FindNextFileW(search.get(), &found));
        }
        return ::RemoveDirectoryW(dir.c_str()) && removed;
    } catch (...) {
        return false;
    }
}

} // namespace engine
