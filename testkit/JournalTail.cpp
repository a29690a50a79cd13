#include "testkit/JournalTail.h"

#include <windows.h>

#include <stdexcept>

#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace testmodel {

std::vector<engine::JournalEntry> JournalTail::ReadNew()
{
    const win::UniqueFile file(::CreateFileW(m_file.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (win::IsFileMissing(error))
            return {};
        throw std::runtime_error("journal: cannot open, error " + std::to_string(error));
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_offset);
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("journal: cannot seek, error " + std::to_string(error));
    }
    std::string content;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
        content.append(chunk, got);

    std::vector<engine::JournalEntry> entries;
    size_t start = 0;
    for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
        const std::string line = content.substr(start, end - start);
        if (line.find_first_not_of(" \r") != std::string::npos)
            entries.push_back(engine::ParseJournalLine(line));
        start = end + 1;
    }
    m_offset += start;
    return entries;
}

} // namespace testmodel
