#include "store/HistoryRecord.h"

#include <cstring>

namespace store {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool PlainUnit(wchar_t c) noexcept
{
    return c > 0x20 && c < 0x7F && std::strchr("%,=;:~", static_cast<char>(c)) == nullptr;
}

void AppendField(std::string& out, const std::wstring& text)
{
    for (const wchar_t c : text) {
        const unsigned u = static_cast<unsigned>(c) & 0xFFFFu;
        if (PlainUnit(c)) {
            out += static_cast<char>(c);
        } else if (u < 0x80) {
            const char escaped[3] = {'%', kHex[u >> 4], kHex[u & 15]};
            out.append(escaped, 3);
        } else {
            const char escaped[5] = {'~', kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
            out.append(escaped, 5);
        }
    }
}

void AppendRule(std::string& out, const char* key, const IgnoreRuleItem& rule)
{
    out += ' ';
    out += key;
    out += '=';
    bool first = true;
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (!first)
            out += ',';
        first = false;
        AppendField(out, rule.*field.member);
    }
}

template <typename Rules>
void AppendRules(std::string& out, const char* key, const Rules& rules)
{
    for (const IgnoreRuleItem& rule : rules)
        AppendRule(out, key, rule);
}

void AppendNumber(std::string& out, const char* key, uint64_t value)
{
    out += ' ';
    out += key;
    out += '=';
    out += std::to_string(value);
}

void AppendText(std::string& out, const char* key, const std::string& value)
{
    out += ' ';
    out += key;
    out += '=';
    out += value;
}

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

bool DecodeField(std::string_view text, std::wstring& out)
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

bool DecodeRule(std::string_view text, IgnoreRuleItem& rule)
{
    size_t at = 0;
    for (size_t f = 0; f < 9; ++f) {
        const size_t comma = f < 8 ? text.find(',', at) : text.size();
        if (comma == std::string_view::npos)
            return false;
        if (!DecodeField(text.substr(at, comma - at), rule.*kIgnoreRuleFields[f].member))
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

bool IsHash(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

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

const char* KindName(HistoryKind kind) noexcept
{
    switch (kind) {
    case HistoryKind::CutShort:
        return "cut";
    case HistoryKind::Generation:
        return "generation";
    case HistoryKind::Pass:
        break;
    }
    return "pass";
}

std::string ComposeHistoryBody(const HistoryRecord& r)
{
    std::string out = kHistoryMagic;
    AppendNumber(out, "seq", r.seq);
    AppendText(out, "time", r.time);
    AppendText(out, "kind", KindName(r.kind));
    if (r.kind == HistoryKind::Pass) {
        AppendText(out, "end", r.end);
        AppendNumber(out, "received", r.received);
        AppendNumber(out, "removalsFound", r.removalsFound);
        AppendNumber(out, "removalsSent", r.removalsSent);
        AppendNumber(out, "rulesSent", r.rulesSent);
        AppendNumber(out, "overlong", r.overlong);
        AppendNumber(out, "noService", r.noService);
        AppendNumber(out, "critical", r.critical);
        AppendNumber(out, "high", r.high);
        AppendNumber(out, "medium", r.medium);
        AppendText(out, "stored", r.stored);
    }
    AppendText(out, "storedSha", r.storedSha);
    AppendText(out, "pendingSha", r.pendingSha);
    AppendText(out, "prev", r.prev);
    for (const HistoryFinding& finding : r.findings)
        AppendText(out, "finding", std::to_string(finding.rule) + ":" + finding.check);
    AppendRules(out, "rem", r.removals);
    AppendRules(out, "rem", r.sentRemovals);
    AppendRules(out, "add", r.additions);
    AppendRules(out, "add", r.sentAdditions);
    AppendRules(out, "held", r.held);
    AppendRules(out, "left", r.left);
    AppendRules(out, "rule", r.inEffect);
    return out;
}

bool ParseHistoryLine(std::string_view line, HistoryRecord& r, std::string_view& body, std::string& claimed,
                      std::string& error)
{
    r = HistoryRecord();
    const size_t hashAt = line.rfind(" hash=");
    if (hashAt == std::string_view::npos) {
        error = "no hash";
        return false;
    }
    body = line.substr(0, hashAt);
    claimed.assign(line.substr(hashAt + 6));
    if (!IsHash(claimed)) {
        error = "the hash is not 64 hex digits";
        return false;
    }
    const size_t magic = sizeof(kHistoryMagic) - 1;
    if (body.substr(0, magic) != kHistoryMagic || (body.size() > magic && body[magic] != ' ')) {
        error = "not a history record";
        return false;
    }
    bool seq = false, time = false, kind = false, prev = false;
    size_t at = magic;
    while (at < body.size()) {
        const size_t start = at + 1;
        size_t stop = body.find(' ', start);
        if (stop == std::string_view::npos)
            stop = body.size();
        const std::string_view token = body.substr(start, stop - start);
        at = stop;
        const size_t eq = token.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            error = "a member without a name";
            return false;
        }
        const std::string_view key = token.substr(0, eq);
        const std::string_view value = token.substr(eq + 1);
        IgnoreRuleVector* list = key == "rem"    ? &r.removals
                                 : key == "add"  ? &r.additions
                                 : key == "held" ? &r.held
                                 : key == "left" ? &r.left
                                 : key == "rule" ? &r.inEffect
                                                 : nullptr;
        if (list) {
            list->emplace_back();
            if (!DecodeRule(value, list->back())) {
                error = "a rule that cannot be read: " + std::string(key);
                return false;
            }
            continue;
        }
        struct NumberMember {
            const char* name;
            uint64_t HistoryRecord::*member;
        };
        static const NumberMember kNumbers[] = {
            {"seq", &HistoryRecord::seq},           {"received", &HistoryRecord::received},
            {"removalsFound", &HistoryRecord::removalsFound}, {"removalsSent", &HistoryRecord::removalsSent},
            {"rulesSent", &HistoryRecord::rulesSent}, {"overlong", &HistoryRecord::overlong},
            {"noService", &HistoryRecord::noService}, {"critical", &HistoryRecord::critical},
            {"high", &HistoryRecord::high},           {"medium", &HistoryRecord::medium},
        };
        bool number = false;
        for (const NumberMember& member : kNumbers) {
            if (key != member.name)
                continue;
            number = true;
            if (!ParseNumber(value, r.*member.member)) {
                error = "not a number: " + std::string(key);
                return false;
            }
            seq = seq || key == "seq";
        }
        if (number)
            continue;
        static const char* const kTexts[] = {"time", "kind", "end", "stored", "storedSha", "pendingSha", "prev", "finding"};
        bool known = false;
        for (const char* text : kTexts)
            known = known || key == text;
        if (!known)
            continue; // a member of a later writer
        if (!IsWord(value)) {
            error = "a member that cannot be read: " + std::string(key);
            return false;
        }
        if (key == "time") {
            r.time.assign(value);
            time = true;
        } else if (key == "kind") {
            kind = true;
            if (value == "pass")
                r.kind = HistoryKind::Pass;
            else if (value == "cut")
                r.kind = HistoryKind::CutShort;
            else if (value == "generation")
                r.kind = HistoryKind::Generation;
            else {
                error = "an unknown kind";
                return false;
            }
        } else if (key == "end") {
            r.end.assign(value);
        } else if (key == "stored") {
            r.stored.assign(value);
        } else if (key == "storedSha") {
            r.storedSha.assign(value);
        } else if (key == "pendingSha") {
            r.pendingSha.assign(value);
        } else if (key == "prev") {
            if (!IsHash(value)) {
                error = "the link to the record before is not 64 hex digits";
                return false;
            }
            r.prev.assign(value);
            prev = true;
        } else if (key == "finding") {
            const size_t colon = value.find(':');
            uint64_t rule = 0;
            if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), rule) || rule > UINT32_MAX) {
                error = "a finding that cannot be read";
                return false;
            }
            r.findings.push_back(HistoryFinding{static_cast<uint32_t>(rule), std::string(value.substr(colon + 1))});
        }
    }
    if (!seq || !time || !kind || !prev) {
        error = !seq ? "no seq" : !time ? "no time" : !kind ? "no kind" : "no link to the record before";
        return false;
    }
    return true;
}

} // namespace store
