#include "history/LineOut.h"

#include <cstring>

#include "history/Entry.h"

namespace history {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

bool SeekTo(HANDLE file, uint64_t offset) noexcept
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
}

} // namespace

LineOut::LineOut(HANDLE file, uint64_t offset) : m_file(file), m_offset(offset), m_buffer(kBufferBytes)
{
    m_ok = SeekTo(m_file, m_offset);
    if (!m_ok)
        m_error = ::GetLastError();
}

LineOut::~LineOut()
{
    // What reached the file without its line end is a torn tail that the
    // next writer cuts off; cut here already where the file allows it.
    if (!m_done && m_written > 0 && SeekTo(m_file, m_offset))
        ::SetEndOfFile(m_file);
}

void LineOut::Put(const char* data, size_t size) noexcept
{
    while (size > 0) {
        if (m_used == m_buffer.size())
            Drain();
        const size_t room = m_buffer.size() - m_used;
        const size_t take = size < room ? size : room;
        std::memcpy(m_buffer.data() + m_used, data, take);
        m_used += take;
        data += take;
        size -= take;
    }
}

void LineOut::Drain() noexcept
{
    if (m_hashing)
        m_hasher.Add(m_buffer.data(), m_used);
    size_t done = 0;
    while (m_ok && done < m_used) {
        const DWORD want = static_cast<DWORD>(m_used - done);
        DWORD wrote = 0;
        m_ok = ::WriteFile(m_file, m_buffer.data() + done, want, &wrote, nullptr) && wrote == want;
        if (!m_ok)
            m_error = ::GetLastError();
        done += wrote;
        m_written += wrote;
    }
    m_used = 0;
}

LineOut::Result LineOut::Finish(std::string& hash, unsigned long& error) noexcept
{
    m_hasher.Add(m_buffer.data(), m_used);
    m_hashing = false;
    hash = m_hasher.Hex();
    if (hash.empty())
        return Result::NoHash;
    Put(kHashKey, sizeof(kHashKey) - 1);
    Put(hash.data(), hash.size());
    Put('\n');
    Drain();
    if (m_ok && !::FlushFileBuffers(m_file)) {
        m_ok = false;
        m_error = ::GetLastError();
    }
    if (!m_ok) {
        error = m_error;
        hash.clear();
        return Result::NotWritten;
    }
    m_done = true;
    return Result::Written;
}

} // namespace history
