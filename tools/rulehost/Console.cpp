#include "tools/rulehost/Console.h"

#include <windows.h>

#include <mutex>

#include "store/Utf8.h"

namespace rulehost {
namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// Width of the status line on screen, so the next write can blank it.
size_t g_statusWidth = 0;

bool g_jsonMode = false;
bool g_documentWritten = false;
// Enough for any message; a run that writes more keeps its start.
constexpr size_t kErrorTextKept = 16384;
std::wstring g_errorText;

HANDLE HandleOf(Stream stream)
{
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsoleHandle(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// False when the text did not all reach the stream, with the system's
// error in `error`.
bool WriteRaw(HANDLE handle, std::wstring_view text, unsigned long* error = nullptr)
{
    if (text.empty())
        return true;
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        if (error)
            *error = ERROR_INVALID_HANDLE;
        return false;
    }
    DWORD written = 0;
    if (IsConsoleHandle(handle)) {
        if (::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size())
            return true;
    } else {
        const std::string bytes = store::ToUtf8(std::wstring(text));
        if (::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size())
            return true;
    }
    const DWORD lastError = ::GetLastError();
    if (error)
        *error = lastError ? lastError : ERROR_WRITE_FAULT;
    return false;
}

void ClearStatusLocked()
{
    if (g_statusWidth == 0)
        return;
    WriteRaw(HandleOf(Stream::Out), L"\r" + std::wstring(g_statusWidth, L' ') + L"\r");
    g_statusWidth = 0;
}

} // namespace

ConsoleSession::ConsoleSession()
{
    if (IsConsoleHandle(HandleOf(Stream::Out)) || IsConsoleHandle(HandleOf(Stream::Err))) {
        m_previousCodePage = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
    }
}

ConsoleSession::~ConsoleSession()
{
    ClearStatus();
    // The code page belongs to the console, which outlives this process.
    if (m_previousCodePage)
        ::SetConsoleOutputCP(m_previousCodePage);
}

bool IsConsole(Stream stream)
{
    return IsConsoleHandle(HandleOf(stream));
}

void Write(Stream stream, std::wstring_view text)
{
    std::lock_guard<std::mutex> guard(Lock());
    ClearStatusLocked();
    const Stream to = g_jsonMode ? Stream::Err : stream;
    if (to == Stream::Err && g_errorText.size() < kErrorTextKept)
        g_errorText.append(text.substr(0, kErrorTextKept - g_errorText.size()));
    WriteRaw(HandleOf(to), text);
}

bool OutChecked(std::wstring_view text, unsigned long& error)
{
    std::lock_guard<std::mutex> guard(Lock());
    ClearStatusLocked();
    return WriteRaw(HandleOf(Stream::Out), text, &error);
}

bool LineBuffer::Add(std::wstring_view line)
{
    m_text += line;
    return m_text.size() < kFlushAt || Flush();
}

bool LineBuffer::Flush()
{
    if (m_failed)
        return false;
    m_failed = !OutChecked(m_text, m_error);
    m_text.clear();
    return !m_failed;
}

void SetJsonMode(bool on)
{
    std::lock_guard<std::mutex> guard(Lock());
    g_jsonMode = on;
}

bool JsonMode()
{
    std::lock_guard<std::mutex> guard(Lock());
    return g_jsonMode;
}

void OutDocument(std::wstring_view json)
{
    std::lock_guard<std::mutex> guard(Lock());
    ClearStatusLocked();
    WriteRaw(HandleOf(Stream::Out), json);
    g_documentWritten = true;
}

bool DocumentWritten()
{
    std::lock_guard<std::mutex> guard(Lock());
    return g_documentWritten;
}

std::wstring ErrorText()
{
    std::lock_guard<std::mutex> guard(Lock());
    return g_errorText;
}

void Status(std::wstring_view text)
{
    const HANDLE handle = HandleOf(Stream::Out);
    if (!IsConsoleHandle(handle))
        return;
    std::lock_guard<std::mutex> guard(Lock());
    if (g_jsonMode)
        return;
    ClearStatusLocked();
    WriteRaw(handle, text);
    g_statusWidth = text.size();
}

void ClearStatus()
{
    std::lock_guard<std::mutex> guard(Lock());
    ClearStatusLocked();
}

} // namespace rulehost
