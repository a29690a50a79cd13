#pragma once
// An entry's text before " hash=", composed into any sink that takes bytes
// (Put(char) and Put(const char*, size_t)): a string, a counter, or the
// hasher and the file at once, so that an entry of any size is written
// without holding its text and its length is known before it is written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "history/Entry.h"

namespace history {
namespace compose {

inline constexpr char kHex[] = "0123456789ABCDEF";

template <typename Sink>
void Field(Sink& out, const std::wstring& text)
{
    for (const wchar_t c : text) {
        const unsigned u = static_cast<unsigned>(c) & 0xFFFFu;
        if (PlainUnit(c)) {
            out.Put(static_cast<char>(c));
        } else if (u < 0x80) {
            const char escaped[3] = {'%', kHex[u >> 4], kHex[u & 15]};
            out.Put(escaped, 3);
        } else {
            const char escaped[5] = {'~', kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
            out.Put(escaped, 5);
        }
    }
}

template <typename Sink>
void Key(Sink& out, const char* key)
{
    out.Put(' ');
    while (*key)
        out.Put(*key++);
    out.Put('=');
}

template <typename Sink>
void Number(Sink& out, uint64_t value)
{
    char digits[20];
    size_t n = 0;
    do {
        digits[sizeof(digits) - ++n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.Put(digits + sizeof(digits) - n, n);
}

template <typename Sink>
void Text(Sink& out, const std::string& value)
{
    out.Put(value.data(), value.size());
}

template <typename Sink>
void RuleText(Sink& out, const IgnoreRuleItem& rule)
{
    bool first = true;
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (!first)
            out.Put(',');
        first = false;
        Field(out, rule.*field.member);
    }
}

template <typename Sink, typename Rules>
void RuleMembers(Sink& out, const char* key, const Rules& rules)
{
    for (const IgnoreRuleItem& rule : rules) {
        Key(out, key);
        RuleText(out, rule);
    }
}

} // namespace compose

template <typename Sink>
void ComposeBody(const Entry& r, Sink& out)
{
    using namespace compose;
    if (r.version == 1)
        out.Put(kFirstMagic, sizeof(kFirstMagic) - 1);
    else
        out.Put(kMagic, sizeof(kMagic) - 1);
    const auto number = [&out](const char* key, uint64_t value) {
        Key(out, key);
        Number(out, value);
    };
    const auto text = [&out](const char* key, const std::string& value) {
        Key(out, key);
        Text(out, value);
    };
    number("seq", r.seq);
    text("time", r.time);
    Key(out, "kind");
    for (const char* name = KindName(r.kind); *name; ++name)
        out.Put(*name);
    if (IsPass(r.kind)) {
        text("end", r.end);
        number("received", r.received);
        number("removalsFound", r.removalsFound);
        number("removalsSent", r.removalsSent);
        number("rulesSent", r.rulesSent);
        number("overlong", r.overlong);
        number("noService", r.noService);
        number("critical", r.critical);
        number("high", r.high);
        number("medium", r.medium);
        text("stored", r.stored);
    }
    text("storedSha", r.storedSha);
    text("pendingSha", r.pendingSha);
    text("prev", r.prev);
    if (r.version != 1) {
        text("set", r.set);
        if (IsPass(r.kind))
            number("changes", r.changes);
    }
    for (const std::string& anchor : r.anchors)
        text("anchor", anchor);
    for (const EntryFinding& finding : r.findings) {
        number("finding", finding.rule);
        out.Put(':');
        Text(out, finding.check);
    }
    RuleMembers(out, "rem", r.removals);
    RuleMembers(out, "rem", r.sentRemovals);
    RuleMembers(out, "add", r.additions);
    RuleMembers(out, "add", r.sentAdditions);
    RuleMembers(out, "held", r.held);
    RuleMembers(out, "left", r.left);
    RuleMembers(out, "rule", r.inEffect);
    RuleMembers(out, "added", r.added);
    RuleMembers(out, "added", r.namedAdded);
    RuleMembers(out, "changed", r.changed);
    RuleMembers(out, "changed", r.namedChanged);
    RuleMembers(out, "removed", r.removed);
    RuleMembers(out, "removed", r.namedRemoved);
}

// The entry's text before " hash=" as one text. Throws std::bad_alloc.
std::string ComposeBody(const Entry& entry);

// The length of the entry's text before " hash=", exactly as composed.
struct ByteCount {
    uint64_t bytes = 0;
    void Put(char) noexcept { ++bytes; }
    void Put(const char*, size_t size) noexcept { bytes += size; }
};

inline uint64_t BodySize(const Entry& entry) noexcept
{
    ByteCount count;
    ComposeBody(entry, count);
    return count.bytes;
}

} // namespace history
