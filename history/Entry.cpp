#include "history/Entry.h"

namespace history {
namespace {

// Stands in for a field's text where the rules are only checked.
struct NoText {
    void clear() noexcept {}
    void reserve(size_t) noexcept {}
    NoText& operator+=(wchar_t) noexcept { return *this; }
};

int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <typename Text>
bool DecodeField(std::string_view text, Text& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        size_t digits = 0;
        if (c == '%')
            digits = 2;
        else if (c == '~')
            digits = 4;
        if (digits == 0) {
            if (!PlainUnit(static_cast<wchar_t>(static_cast<unsigned char>(c))))
                return false;
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        if (i + 1 + digits > text.size())
            return false;
        unsigned value = 0;
        for (size_t k = 1; k <= digits; ++k) {
            const int digit = HexValue(text[i + k]);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // One spelling per unit, so that two texts of one record cannot both verify.
        if ((digits == 2 && PlainUnit(static_cast<wchar_t>(value))) || (digits == 4 && value < 0x80))
            return false;
        out += static_cast<wchar_t>(value);
        i += 1 + digits;
    }
    return true;
}

// `rule` null: checked only.
bool DecodeRule(std::string_view text, IgnoreRuleItem* rule)
{
    size_t at = 0;
    for (size_t f = 0; f < 9; ++f) {
        const size_t comma = f < 8 ? text.find(',', at) : text.size();
        if (comma == std::string_view::npos)
            return false;
        NoText none;
        const std::string_view field = text.substr(at, comma - at);
        if (rule ? !DecodeField(field, (*rule).*kIgnoreRuleFields[f].member) : !DecodeField(field, none))
            return false;
        at = comma + 1;
    }
    // The last field holds no ',': DecodeField refuses one.
    return true;
}

bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return text.size() == 1 || text[0] != '0';
}

} // namespace

bool IsHash(std::string_view text) noexcept
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

namespace {

bool IsWord(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!PlainUnit(static_cast<wchar_t>(static_cast<unsigned char>(c))) && c != ':' && c != ',')
            return false;
    }
    return true;
}

} // namespace

const char* KindName(EntryKind kind) noexcept
{
    switch (kind) {
    case EntryKind::CutShort:
        return "cut";
    case EntryKind::Generation:
        return "generation";
    case EntryKind::Base:
        return "base";
    case EntryKind::Withdraw:
        return "withdraw";
    case EntryKind::Salvage:
        return "salvage";
    case EntryKind::Pass:
        break;
    }
    return "pass";
}

bool ParseEntryLine(std::string_view line, Entry& r, std::string_view& body, std::string& claimed,
                      std::string& error)
{
    r = Entry();
    const size_t hashAt = line.rfind(kHashKey);
    if (hashAt == std::string_view::npos) {
        error = "no hash";
        return false;
    }
    body = line.substr(0, hashAt);
    claimed.assign(line.substr(hashAt + sizeof(kHashKey) - 1));
    if (!IsHash(claimed)) {
        error = "the hash is not 64 hex digits";
        return false;
    }
    BodyReader reader(r, BodyReader::Rules::Read);
    if (reader.Add(body) && reader.Finish())
        return true;
    error = reader.Error();
    return false;
}

bool BodyReader::Fail(std::string error)
{
    m_failed = true;
    m_error = std::move(error);
    return false;
}

bool BodyReader::Add(std::string_view piece)
{
    if (m_failed)
        return false;
    constexpr size_t magic = sizeof(kMagic) - 1;
    if (!m_begun) {
        // The magic and the space after it may come in pieces of their own.
        const size_t want = magic + 1 - m_pending.size();
        const size_t take = piece.size() < want ? piece.size() : want;
        m_pending.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (m_pending.size() <= magic)
            return true;
        static_assert(sizeof(kMagic) == sizeof(kFirstMagic));
        if (m_pending[magic] != ' ')
            return Fail("not a history record");
        if (m_pending.compare(0, magic, kMagic) == 0)
            m_entry.version = 2;
        else if (m_pending.compare(0, magic, kFirstMagic) == 0)
            m_entry.version = 1;
        else
            return Fail("not a history record");
        m_pending.clear();
        m_begun = true;
    }
    for (;;) {
        const size_t space = piece.find(' ');
        if (space == std::string_view::npos) {
            m_pending.append(piece);
            return true;
        }
        bool ok;
        if (m_pending.empty()) {
            ok = Member(piece.substr(0, space));
        } else {
            m_pending.append(piece.substr(0, space));
            ok = Member(m_pending);
            m_pending.clear();
        }
        if (!ok)
            return false;
        piece.remove_prefix(space + 1);
    }
}

bool BodyReader::Finish()
{
    if (m_failed)
        return false;
    if (!m_begun) {
        // A body of the magic alone holds no member and fails below.
        if (m_pending != kMagic)
            return Fail("not a history record");
    } else if (!Member(m_pending)) {
        return false;
    }
    m_pending.clear();
    if (!m_seq || !m_time || !m_kind || !m_prev)
        return Fail(!m_seq ? "no seq" : !m_time ? "no time" : !m_kind ? "no kind" : "no link to the record before");
    return true;
}

bool BodyReader::Member(std::string_view token)
{
    Entry& r = m_entry;
    const size_t eq = token.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return Fail("a member without a name");
    const std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    IgnoreRuleVector* list = key == "rem"    ? &r.removals
                             : key == "add"  ? &r.additions
                             : key == "held" ? &r.held
                             : key == "left" ? &r.left
                             : key == "rule" ? &r.inEffect
                             : key == "added" ? &r.added
                             : key == "changed" ? &r.changed
                             : key == "removed" ? &r.removed
                                             : nullptr;
    if (list) {
        IgnoreRuleItem* rule = nullptr;
        if (m_rules == Rules::Read)
            rule = &list->emplace_back();
        if (!DecodeRule(value, rule))
            return Fail("a rule that cannot be read: " + std::string(key));
        return true;
    }
    struct NumberMember {
        const char* name;
        uint64_t Entry::*member;
    };
    static const NumberMember kNumbers[] = {
        {"seq", &Entry::seq},           {"received", &Entry::received},
        {"removalsFound", &Entry::removalsFound}, {"removalsSent", &Entry::removalsSent},
        {"rulesSent", &Entry::rulesSent}, {"overlong", &Entry::overlong},
        {"noService", &Entry::noService}, {"critical", &Entry::critical},
        {"high", &Entry::high},           {"medium", &Entry::medium},
        {"changes", &Entry::changes},
    };
    for (const NumberMember& member : kNumbers) {
        if (key != member.name)
            continue;
        if (!ParseNumber(value, r.*member.member))
            return Fail("not a number: " + std::string(key));
        m_seq = m_seq || key == "seq";
        return true;
    }
    static const char* const kTexts[] = {"time", "kind", "end", "stored", "storedSha", "pendingSha", "prev", "set", "anchor", "finding"};
    bool known = false;
    for (const char* text : kTexts)
        known = known || key == text;
    if (!known)
        return true; // a member of a later writer
    if (!IsWord(value))
        return Fail("a member that cannot be read: " + std::string(key));
    if (key == "time") {
        r.time.assign(value);
        m_time = true;
    } else if (key == "kind") {
        m_kind = true;
        if (value == "pass")
            r.kind = EntryKind::Pass;
        else if (value == "cut")
            r.kind = EntryKind::CutShort;
        else if (value == "generation")
            r.kind = EntryKind::Generation;
        else if (value == "base")
            r.kind = EntryKind::Base;
        else if (value == "withdraw")
            r.kind = EntryKind::Withdraw;
        else if (value == "salvage")
            r.kind = EntryKind::Salvage;
        else
            return Fail("an unknown kind");
    } else if (key == "end") {
        r.end.assign(value);
    } else if (key == "stored") {
        r.stored.assign(value);
    } else if (key == "storedSha") {
        r.storedSha.assign(value);
    } else if (key == "pendingSha") {
        r.pendingSha.assign(value);
    } else if (key == "set") {
        if (value != "none" && !IsHash(value))
            return Fail("the hash of the rules in effect is not 64 hex digits");
        r.set.assign(value);
    } else if (key == "prev") {
        if (!IsHash(value))
            return Fail("the link to the record before is not 64 hex digits");
        r.prev.assign(value);
        m_prev = true;
    } else if (key == "anchor") {
        const size_t colon = value.find(':');
        uint64_t seq = 0;
        if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), seq) ||
            value.size() - colon - 1 != kAnchorDigits || !IsHash(std::string(value.substr(colon + 1)) + std::string(64 - kAnchorDigits, '0')))
            return Fail("an anchor that cannot be read");
        if (m_rules == Rules::Read)
            r.anchors.emplace_back(value);
    } else if (key == "finding") {
        const size_t colon = value.find(':');
        uint64_t rule = 0;
        if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), rule) || rule > UINT32_MAX)
            return Fail("a finding that cannot be read");
        r.findings.push_back(EntryFinding{static_cast<uint32_t>(rule), std::string(value.substr(colon + 1))});
    }
    return true;
}

} // namespace history
