#pragma once
// Output in UTF-8 whatever the system's code pages: the module logs Chinese
// texts, and a terminal running Wine reads UTF-8. A console gets wide text
// with its output code page set to UTF-8 for the run; a pipe or file gets
// UTF-8 bytes. Writes from the bus callback's thread and the main thread are
// kept whole.
#include <string>
#include <string_view>

namespace rulehost {

enum class Stream { Out, Err };

// Sets the consoles' output code page for the process's life and puts the
// previous one back at the end.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    unsigned m_previousCodePage = 0;
};

// Whether the stream is a console (a terminal), not a pipe or a file.
bool IsConsole(Stream stream);

void Write(Stream stream, std::wstring_view text);
inline void Out(std::wstring_view text) { Write(Stream::Out, text); }
inline void Err(std::wstring_view text) { Write(Stream::Err, text); }

// To stdout whatever the mode; false when not all of it got there (a full
// disk, a closed pipe), with the system's error.
bool OutChecked(std::wstring_view text, unsigned long& error);

// Lines for stdout gathered into writes of some size, so that a stream of
// many small lines costs few writes and a bounded buffer. Once a write
// failed, nothing more is written.
class LineBuffer {
public:
    bool Add(std::wstring_view line);
    bool Flush();
    unsigned long Error() const noexcept { return m_error; }

private:
    static constexpr size_t kFlushAt = 32768;
    std::wstring m_text;
    bool m_failed = false;
    unsigned long m_error = 0;
};

// With --json, stdout holds one JSON document and nothing else: the
// document goes there through OutDocument, every other text (Out's too) to
// stderr. What went to stderr is kept, so that a command that fails before
// its document can still answer with one that says why.
void SetJsonMode(bool on);
bool JsonMode();
void OutDocument(std::wstring_view json);
bool DocumentWritten();
std::wstring ErrorText();

// A status line on a console that later writes may replace: Status shows it
// (replacing the one before), ClearStatus removes it. No-ops elsewhere.
void Status(std::wstring_view text);
void ClearStatus();

} // namespace rulehost
