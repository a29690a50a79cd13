#include "tools/rulehost/CommandLine.h"

#include <climits>

namespace rulehost {

bool ArgList::TakeFlag(const std::wstring& name)
{
    bool found = false;
    for (auto it = m_words.begin(); it != m_words.end();) {
        if (*it == name) {
            it = m_words.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<std::wstring> ArgList::TakeValue(const std::wstring& name, const std::wstring& command)
{
    std::optional<std::wstring> value;
    const std::wstring joined = name + L"=";
    for (size_t i = 0; i < m_words.size();) {
        if (m_words[i] == name) {
            if (i + 1 >= m_words.size())
                throw UsageError{name + L" needs a value", command};
            value = m_words[i + 1];
            m_words.erase(m_words.begin() + static_cast<std::ptrdiff_t>(i),
                          m_words.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else if (m_words[i].compare(0, joined.size(), joined) == 0) {
            value = m_words[i].substr(joined.size());
            m_words.erase(m_words.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return value;
}

std::wstring ArgList::TakeFirst()
{
    if (m_words.empty())
        return std::wstring();
    std::wstring first = m_words.front();
    m_words.erase(m_words.begin());
    return first;
}

std::vector<std::wstring> ArgList::Positional(size_t count, const std::wstring& what, const std::wstring& command)
{
    for (const std::wstring& word : m_words) {
        if (word.size() > 1 && word[0] == L'-')
            throw UsageError{L"unknown option " + word, command};
    }
    if (m_words.size() < count)
        throw UsageError{L"missing " + what, command};
    if (m_words.size() > count)
        throw UsageError{L"unexpected argument " + m_words[count], command};
    return m_words;
}

unsigned long ParseMilliseconds(const std::wstring& text, const std::wstring& option, const std::wstring& command)
{
    unsigned long long value = 0;
    bool valid = !text.empty() && text.size() <= 10;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            valid = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (!valid || value > INT_MAX)
        throw UsageError{option + L" takes milliseconds (0 to 2147483647), not '" + text + L"'", command};
    return static_cast<unsigned long>(value);
}

} // namespace rulehost
