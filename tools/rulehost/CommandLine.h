#pragma once
// The words after the program name, taken apart option by option. Options
// may stand anywhere among a command's words, as "--name value" or
// "--name=value"; whatever is left is positional.
#include <optional>
#include <string>
#include <vector>

namespace rulehost {

// Bad usage: the text says what is wrong; `command` names the command whose
// --help would help (empty for the program's own).
struct UsageError {
    std::wstring text;
    std::wstring command;
};

class ArgList {
public:
    explicit ArgList(std::vector<std::wstring> words) : m_words(std::move(words)) {}

    bool TakeFlag(const std::wstring& name);
    // Throws UsageError when the option has no value.
    std::optional<std::wstring> TakeValue(const std::wstring& name, const std::wstring& command);
    // The first remaining word, whatever it is; empty when none is left.
    std::wstring TakeFirst();
    // The remaining words, which must be exactly `count` positional ones.
    std::vector<std::wstring> Positional(size_t count, const std::wstring& what, const std::wstring& command);

private:
    std::vector<std::wstring> m_words;
};

// A count of milliseconds, 0 to 2^31-1; throws UsageError otherwise.
unsigned long ParseMilliseconds(const std::wstring& text, const std::wstring& option, const std::wstring& command);

} // namespace rulehost
