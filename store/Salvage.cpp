#include "store/Salvage.h"

#include <unordered_set>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "store/Utf8.h"
#include "win/UniqueHandle.h"

namespace store {
namespace {

// Longer than every one of the nine names, so that a longer name never
// matches one by its start.
constexpr size_t kNameUnits = 16;
constexpr DWORD kChunkBytes = 64 * 1024;

enum class Encoding { Utf8, Utf16Le, Utf16Be };

bool IsSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(uint32_t c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The five predefined entities and character references, as the parser
// reads them; anything else stays as it stands.
std::wstring DecodeReferences(const std::wstring& raw)
{
    static const struct {
        const wchar_t* text;
        wchar_t c;
    } kNamed[] = {{L"amp;", L'&'}, {L"lt;", L'<'}, {L"gt;", L'>'}, {L"quot;", L'"'}, {L"apos;", L'\''}};
    std::wstring out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const wchar_t c = raw[i];
        if (c == L'\r') {
            // Line breaks read as LF, as the parser normalises them.
            out += L'\n';
            if (i + 1 < raw.size() && raw[i + 1] == L'\n')
                ++i;
            continue;
        }
        if (c != L'&') {
            out += c;
            continue;
        }
        bool done = false;
        for (const auto& named : kNamed) {
            const size_t length = std::wcslen(named.text);
            if (raw.compare(i + 1, length, named.text) == 0) {
                out += named.c;
                i += length;
                done = true;
                break;
            }
        }
        if (!done && i + 2 < raw.size() && raw[i + 1] == L'#') {
            const bool hex = raw[i + 2] == L'x' || raw[i + 2] == L'X';
            size_t j = i + (hex ? 3 : 2);
            uint32_t value = 0;
            size_t digits = 0;
            for (; j < raw.size() && digits < 8; ++j, ++digits) {
                const wchar_t d = raw[j];
                uint32_t v;
                if (d >= L'0' && d <= L'9')
                    v = d - L'0';
                else if (hex && d >= L'a' && d <= L'f')
                    v = d - L'a' + 10;
                else if (hex && d >= L'A' && d <= L'F')
                    v = d - L'A' + 10;
                else
                    break;
                value = value * (hex ? 16 : 10) + v;
            }
            if (digits > 0 && j < raw.size() && raw[j] == L';' && value > 0 && value <= 0x10FFFF &&
                (value < 0xD800 || value > 0xDFFF)) {
                if (value > 0xFFFF) {
                    value -= 0x10000;
                    out += static_cast<wchar_t>(0xD800 + (value >> 10));
                    out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
                } else {
                    out += static_cast<wchar_t>(value);
                }
                i = j;
                done = true;
            }
        }
        if (!done)
            out += c;
    }
    return out;
}

// A state machine over code units: bytes of UTF-8, or UTF-16 units. Every
// '<' outside a comment starts a new candidate and drops the one before, so
// each unit is looked at once.
class RuleScanner {
public:
    RuleScanner(IgnoreRuleVector& rules, SalvageOutcome& outcome) : m_rules(rules), m_outcome(outcome) {}

    // False once the rule limit is reached.
    bool Feed(const unsigned char* data, size_t size)
    {
        size_t i = 0;
        if (!m_started) {
            // Enough of the start to tell the encoding.
            while (i < size && m_head.size() < 3)
                m_head.push_back(data[i++]);
            if (m_head.size() < 3)
                return true;
            if (!StartWithHead())
                return false;
        }
        return FeedBody(data + i, size - i);
    }

    void Finish()
    {
        if (!m_started && !m_head.empty())
            StartWithHead();
    }

private:
    enum class State {
        Outside, Open, Bang, BangDash, Comment, ElementName, BetweenAttrs, AttrName, AfterAttrName,
        BeforeValue, Value, AfterValue, SelfClose,
    };

    bool StartWithHead()
    {
        m_started = true;
        const std::vector<unsigned char> head = std::move(m_head);
        size_t skip = 0;
        if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
            m_encoding = Encoding::Utf16Le;
            skip = 2;
        } else if (head.size() >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
            m_encoding = Encoding::Utf16Be;
            skip = 2;
        } else if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
            skip = 3;
        } else if (head.size() >= 2 && head[0] == '<' && head[1] == 0) {
            m_encoding = Encoding::Utf16Le;
        } else if (head.size() >= 2 && head[0] == 0 && head[1] == '<') {
            m_encoding = Encoding::Utf16Be;
        }
        return FeedBody(head.data() + skip, head.size() - skip);
    }

    bool FeedBody(const unsigned char* data, size_t size)
    {
        if (m_encoding == Encoding::Utf8) {
            for (size_t i = 0; i < size; ++i) {
                if (m_state == State::Outside) {
                    // Most of a large file lies between tags.
                    const void* open = std::memchr(data + i, '<', size - i);
                    if (!open)
                        return true;
                    i = static_cast<size_t>(static_cast<const unsigned char*>(open) - data);
                }
                if (!Step(data[i]))
                    return false;
            }
            return true;
        }
        for (size_t i = 0; i < size; ++i) {
            if (!m_haveOdd) {
                m_odd = data[i];
                m_haveOdd = true;
                continue;
            }
            m_haveOdd = false;
            const uint32_t unit =
                m_encoding == Encoding::Utf16Le ? (m_odd | (data[i] << 8)) : ((m_odd << 8) | data[i]);
            if (!Step(unit))
                return false;
        }
        return true;
    }

    void BeginCandidate()
    {
        m_state = State::Open;
        for (size_t f = 0; f < kIgnoreRuleFieldCount; ++f) {
            m_taken[f] = false;
            m_values[f].clear();
        }
        m_any = false;
    }

    void BeginName(uint32_t c)
    {
        m_name.clear();
        m_nameTooLong = false;
        AppendName(c);
        m_state = State::AttrName;
    }

    void AppendName(uint32_t c)
    {
        if (m_name.size() < kNameUnits)
            m_name += static_cast<wchar_t>(c);
        else
            m_nameTooLong = true;
    }

    void EndName()
    {
        m_field = -1;
        if (m_nameTooLong)
            return;
        const int f = FieldIndexNamed(m_name);
        // The first of two spellings counts, as when the file loads.
        if (f >= 0 && !m_taken[f]) {
            m_field = f;
            m_taken[f] = true;
            m_any = true;
        }
    }

    std::wstring TextOf(const std::wstring& raw) const
    {
        if (m_encoding != Encoding::Utf8)
            return DecodeReferences(raw);
        std::string bytes(raw.size(), '\0');
        for (size_t i = 0; i < raw.size(); ++i)
            bytes[i] = static_cast<char>(raw[i]);
        return DecodeReferences(FromUtf8Bytes(bytes));
    }

    // False once the rule limit is reached.
    bool Complete()
    {
        m_state = State::Outside;
        if (!m_any)
            return true;
        IgnoreRuleItem rule;
        for (size_t f = 0; f < kIgnoreRuleFieldCount; ++f) {
            if (m_taken[f])
                rule.*kIgnoreRuleFields[f].member = TextOf(m_values[f]);
        }
        // A rule repeated exactly adds nothing to what the file stood for,
        // and each repeat would cost a removal in the next pass.
        std::wstring key;
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            key += rule.*field.member;
            key += L'\0';
        }
        if (!m_seen.insert(std::move(key)).second)
            return true;
        m_rules.push_back(std::move(rule));
        if (++m_outcome.rules < kMaxSalvagedRules)
            return true;
        m_outcome.stoppedAtLimit = true;
        return false;
    }

    bool Step(uint32_t c)
    {
        if (m_state == State::Comment) {
            if (c == '>' && m_dashes >= 2)
                m_state = State::Outside;
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            return true;
        }
        if (c == '<') {
            // Never part of a tag or a value: a candidate still open is cut.
            BeginCandidate();
            return true;
        }
        if (c == 0) {
            m_state = State::Outside;
            return true;
        }
        switch (m_state) {
        case State::Outside:
        case State::Comment:
            break;
        case State::Open:
            if (c == '!')
                m_state = State::Bang;
            else
                m_state = IsNameStart(c) ? State::ElementName : State::Outside;
            break;
        case State::Bang:
            m_state = c == '-' ? State::BangDash : State::Outside;
            break;
        case State::BangDash:
            m_state = c == '-' ? State::Comment : State::Outside;
            m_dashes = 0;
            break;
        case State::ElementName:
            if (IsNameChar(c))
                break;
            [[fallthrough]];
        case State::BetweenAttrs:
        case State::AfterValue:
            if (IsSpace(c))
                m_state = State::BetweenAttrs;
            else if (c == '/')
                m_state = State::SelfClose;
            else if (c == '>')
                return Complete();
            else if (IsNameStart(c))
                BeginName(c);
            else
                m_state = State::Outside;
            break;
        case State::AttrName:
            if (IsNameChar(c)) {
                AppendName(c);
            } else if (IsSpace(c)) {
                EndName();
                m_state = State::AfterAttrName;
            } else if (c == '=') {
                EndName();
                m_state = State::BeforeValue;
            } else {
                m_state = State::Outside;
            }
            break;
        case State::AfterAttrName:
            if (c == '=')
                m_state = State::BeforeValue;
            else if (!IsSpace(c))
                m_state = State::Outside;
            break;
        case State::BeforeValue:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Value;
            } else if (!IsSpace(c)) {
                m_state = State::Outside;
            }
            break;
        case State::Value:
            if (c == m_quote)
                m_state = State::AfterValue;
            else if (m_field >= 0 && m_values[m_field].size() < kMaxSalvagedValueUnits)
                m_values[m_field] += static_cast<wchar_t>(c);
            break;
        case State::SelfClose:
            if (c == '>')
                return Complete();
            m_state = State::Outside;
            break;
        }
        return true;
    }

    IgnoreRuleVector& m_rules;
    std::unordered_set<std::wstring> m_seen;
    SalvageOutcome& m_outcome;
    bool m_started = false;
    std::vector<unsigned char> m_head;
    Encoding m_encoding = Encoding::Utf8;
    bool m_haveOdd = false;
    uint32_t m_odd = 0;

    State m_state = State::Outside;
    int m_dashes = 0;
    uint32_t m_quote = 0;
    std::wstring m_name;
    bool m_nameTooLong = false;
    int m_field = -1;
    bool m_any = false;
    bool m_taken[kIgnoreRuleFieldCount] = {};
    std::wstring m_values[kIgnoreRuleFieldCount];
};

} // namespace

SalvageOutcome SalvageRules(const std::wstring& path, IgnoreRuleVector& rules)
{
    SalvageOutcome outcome;
    const win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        outcome.readError = ::GetLastError();
        return outcome;
    }
    RuleScanner scanner(rules, outcome);
    std::vector<unsigned char> chunk(kChunkBytes);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk.data(), kChunkBytes, &got, nullptr)) {
            outcome.readError = ::GetLastError();
            break;
        }
        if (got == 0)
            break;
        if (!scanner.Feed(chunk.data(), got))
            return outcome;
    }
    scanner.Finish();
    return outcome;
}

SalvageOutcome SalvageRulesFromBytes(const std::string& bytes, IgnoreRuleVector& rules)
{
    SalvageOutcome outcome;
    RuleScanner scanner(rules, outcome);
    if (scanner.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        scanner.Finish();
    return outcome;
}

} // namespace store
