#include "store/Salvage.h"

#include <unordered_set>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/LongPath.h"
#include "win/UniqueHandle.h"

namespace store {
namespace {

// Longer than every one of the nine names, so that a longer name never
// matches one by its start.
constexpr size_t kNameUnits = 16;
constexpr DWORD kChunkBytes = 64 * 1024;
constexpr size_t kFileNameField = 1;
static_assert(kIgnoreRuleFields[kFileNameField].member == &IgnoreRuleItem::fileName, "FileName's place");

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

void AppendCodePoint(std::wstring& out, uint32_t value)
{
    if (value > 0xFFFF) {
        value -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (value >> 10));
        out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
    } else {
        out += static_cast<wchar_t>(value);
    }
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
                AppendCodePoint(out, value);
                i = j;
                done = true;
            }
        }
        if (!done)
            out += c;
    }
    return out;
}

// The bytes of a UTF-8 sequence that `lead` starts, 0 for no sequence.
size_t SequenceLength(uint32_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Bytes that are not UTF-8 still leave the rest of a value readable: each
// byte that starts no valid sequence reads as U+FFFD, the replacement
// character, and the next byte is read afresh.
std::wstring FromLenientUtf8(const std::wstring& bytes)
{
    static const uint32_t kLeadBits[] = {0, 0xFF, 0x1F, 0x0F, 0x07};
    std::wstring out;
    out.reserve(bytes.size());
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        const uint32_t lead = bytes[i] & 0xFF;
        size_t length = SequenceLength(lead);
        uint32_t value = lead & kLeadBits[length];
        for (size_t k = 1; length > 0 && k < length; ++k) {
            const uint32_t next = i + k < size ? (bytes[i + k] & 0xFF) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
            length = 0;
        if (length == 0) {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        AppendCodePoint(out, value);
        i += length;
    }
    return out;
}

// A state machine over code units: bytes of UTF-8, or UTF-16 units. Every
// '<' outside a comment starts a new candidate, so each unit is looked at
// once.
//
// The salvage is there to find every path the file may have put into the
// engine, and a removal of a path the next policy does not name is always
// safe; so an element start from which a FileName value can be read whole
// (closed by its quote) yields a rule whatever else in it is broken:
//  - a NUL in a value, which reads as U+FFFD (the stored layout cannot hold
//    a NUL), and any other control byte, which stays as it is;
//  - a reference that does not decode, which stays as it stands;
//  - bytes that are not UTF-8, each read as U+FFFD;
//  - a tag cut by the end of the file or by the next '<', with the values
//    read until then (a value cut there keeps what was read of it);
//  - an attribute without a value or without quotes, or any unit that fits
//    no attribute: the tag is read on from the next blank;
//  - a missing attribute, which stays empty; a repeated one, of which the
//    first counts, except FileName: each FileName read yields a rule of its
//    own with the element's other values, since either may be in the engine.
// A tag that is broken and holds no FileName yields nothing (it names no
// path); one that is whole yields a rule when it holds any of the nine
// attributes.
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
        if (!m_started && !m_head.empty() && !StartWithHead())
            return;
        // A tag cut by the end of the file.
        if (m_state != State::Outside && m_state != State::Comment)
            CompleteBroken();
    }

private:
    enum class State {
        Outside, Open, Bang, BangDash, Comment, ElementName, BetweenAttrs, AttrName, AfterAttrName,
        BeforeValue, Value, AfterValue, SelfClose, Broken,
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
        m_fileNames.clear();
        m_any = false;
        m_broken = false;
    }

    void Break()
    {
        m_broken = true;
        m_state = State::Broken;
    }

    void AppendValue(uint32_t c)
    {
        if (m_field < 0)
            return;
        std::wstring& value = m_values[m_field];
        if (value.size() >= kMaxSalvagedValueUnits) {
            if (!m_valueCut)
                ++m_outcome.cutValues;
            m_valueCut = true;
            return;
        }
        if (c != 0) {
            value += static_cast<wchar_t>(c);
        } else if (m_encoding == Encoding::Utf8) {
            value += L"\xEF\xBF\xBD";
        } else {
            value += static_cast<wchar_t>(0xFFFD);
        }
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
        if (f == static_cast<int>(kFileNameField)) {
            // Every FileName counts: each may name a path in the engine.
            m_field = f;
            m_values[f].clear();
            m_any = true;
            return;
        }
        // The first of two spellings counts, as when the file loads.
        if (f >= 0 && !m_taken[f]) {
            m_field = f;
            m_taken[f] = true;
            m_any = true;
        }
    }

    std::wstring TextOf(const std::wstring& raw) const
    {
        // Not the system's converter (store/Utf8.h): a text it cannot
        // convert comes back empty, and a salvage must not lose a name to it.
        return DecodeReferences(m_encoding == Encoding::Utf8 ? FromLenientUtf8(raw) : raw);
    }

    // A tag closed by '>'. False once the rule limit is reached.
    bool Complete()
    {
        return m_broken ? CompleteBroken() : Emit(m_any);
    }

    // A tag broken, or cut short by the next '<' or the end of the file.
    bool CompleteBroken()
    {
        return Emit(!m_fileNames.empty());
    }

    // One rule for each FileName read (or one without when none was), each
    // once in the whole file, within the bounds of a stored file. False once
    // the rule limit is reached.
    bool Emit(bool yields)
    {
        m_state = State::Outside;
        if (!yields)
            return true;
        IgnoreRuleItem rule;
        for (size_t f = 0; f < kIgnoreRuleFieldCount; ++f) {
            if (m_taken[f])
                rule.*kIgnoreRuleFields[f].member = TextOf(m_values[f]);
        }
        if (m_fileNames.empty())
            return Keep(std::move(rule));
        std::vector<std::wstring> names = std::move(m_fileNames);
        m_fileNames.clear();
        for (const std::wstring& name : names) {
            IgnoreRuleItem named = rule;
            named.fileName = TextOf(name);
            if (!Keep(std::move(named)))
                return false;
        }
        return true;
    }

    bool Keep(IgnoreRuleItem rule)
    {
        // A rule repeated exactly adds nothing to what the file stood for,
        // and each repeat would cost a removal in the next pass.
        std::wstring key;
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            key += rule.*field.member;
            key += L'\0';
        }
        if (m_seen.count(key) != 0)
            return true;
        // The salvaged rules stand as the stored policy and may be stored
        // again: a set the module could not read back from its own file
        // would be refused at the next start.
        const size_t bytes = StoredRuleBytes(rule);
        if (bytes > kMaxSalvagedStoredBytes - m_storedBytes) {
            ++m_outcome.leftOutForSize;
            return true;
        }
        m_storedBytes += bytes;
        m_seen.insert(std::move(key));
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
            // Never part of a tag or a value: a tag still open ends here.
            if (m_state != State::Outside && !CompleteBroken())
                return false;
            BeginCandidate();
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
                Break();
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
                Break();
            }
            break;
        case State::AfterAttrName:
            if (c == '=') {
                m_state = State::BeforeValue;
            } else if (IsSpace(c)) {
            } else if (IsNameStart(c)) {
                // The one before had no value.
                m_broken = true;
                BeginName(c);
            } else if (c == '>') {
                m_broken = true;
                return Complete();
            } else {
                Break();
            }
            break;
        case State::BeforeValue:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_valueCut = false;
                m_state = State::Value;
            } else if (!IsSpace(c)) {
                Break();
            }
            break;
        case State::Value:
            if (c != m_quote) {
                AppendValue(c);
            } else {
                if (m_field == static_cast<int>(kFileNameField))
                    m_fileNames.push_back(m_values[kFileNameField]);
                m_state = State::AfterValue;
            }
            break;
        case State::SelfClose:
            if (c == '>')
                return Complete();
            Break();
            break;
        case State::Broken:
            if (IsSpace(c))
                m_state = State::BetweenAttrs;
            else if (c == '>')
                return Complete();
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
    bool m_broken = false;
    bool m_valueCut = false;
    bool m_taken[kIgnoreRuleFieldCount] = {};
    std::wstring m_values[kIgnoreRuleFieldCount];
    std::vector<std::wstring> m_fileNames; // raw, each read whole
    size_t m_storedBytes = 0;
};

} // namespace

SalvageOutcome SalvageRules(const std::wstring& path, IgnoreRuleVector& rules)
{
    SalvageOutcome outcome;
    const win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), GENERIC_READ,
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
