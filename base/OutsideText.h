#pragma once
// Text that comes from outside the module (a rule's fields, a path read from
// a file or the registry, a version, a file's name), made fit for a log
// line. A host may write its log line by line and a SIEM may split it so, so
// no outside text may carry a line break, or anything else that makes a line
// look like one the module did not write.
//
// The form, the one way back for a reader of the log:
// 1. A control character, C0 (U+0000 to U+001F), DEL (U+007F) or C1 (U+0080
//    to U+009F), becomes "\x" and its two hex digits, in capitals: CR is
//    "\x0D".
// 2. U+2028 and U+2029, which some readers take as line ends, become "\u" and
//    four hex digits: "\u2028".
// 3. A backslash that would read as such an escape (followed by "x" and two
//    hex digits, or by "u" and four, in either case) becomes "\x5C"; every
//    other backslash stays as it is, so a path reads as it always has
//    (C:\users too).
// 4. Every other unit stays as it is: text without these reads byte for byte
//    as before.
// Undoing it: "\x" and two hex digits, and "\u" and four, stand for the unit
// they name; everything else stands for itself.
#include <string>
#include <string_view>

// The escaped form of `text`, whole (a NUL inside it is escaped too).
std::wstring EscapeOutsideText(std::wstring_view text);

// The escaped form for a log call: the text itself when nothing in it needs
// escaping, so that the lines a pass writes for every rule cost no copy.
// Pass it where a "%s" takes the text (c_str()) or as a piece of a joined
// line. It never throws: when memory for the escaped form runs out, the text
// shows as "?", never unescaped.
class OutsideText {
public:
    explicit OutsideText(const std::wstring& text) noexcept;
    explicit OutsideText(const wchar_t* text) noexcept;
    OutsideText(const OutsideText&) = delete;
    OutsideText& operator=(const OutsideText&) = delete;

    const wchar_t* c_str() const noexcept { return m_text; }
    operator std::wstring_view() const noexcept { return {m_text, m_length}; }

private:
    void Take(std::wstring_view text, const wchar_t* terminated) noexcept;

    std::wstring m_escaped;
    const wchar_t* m_text = L"";
    size_t m_length = 0;
};
