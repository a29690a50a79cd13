#include "standins/host/RuleDiff.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace testhost {
namespace {

// Enough to tell two paths apart by eye; a cut value shows this much of
// itself around where it differs.
constexpr size_t kShown = 64;
constexpr size_t kBefore = 16;

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One character, or a surrogate pair, that the system converts as it is.
void AppendUtf8(std::string& out, const wchar_t* units, int count)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    if (::WideCharToMultiByte(CP_UTF8, 0, units, count, &out[at], size, nullptr, nullptr) != size)
        out.resize(at);
}

void AppendEscaped(std::string& out, unsigned unit)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", unit);
    out += escaped;
}

// The units [from, to) of a value, quoted; what a terminal would not show
// as itself (controls, a half of a surrogate pair, a quote) is escaped.
std::string Printable(const std::wstring& value, size_t from, size_t to)
{
    std::string out = "\"";
    for (size_t i = from; i < to; ++i) {
        const wchar_t c = value[i];
        if (IsHigh(c) && i + 1 < to && IsLow(value[i + 1])) {
            AppendUtf8(out, &value[i], 2);
            ++i;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || IsHigh(c) || IsLow(c)) {
            AppendEscaped(out, static_cast<unsigned>(c));
        } else if (c == L'"') {
            out += "\\\"";
        } else {
            AppendUtf8(out, &value[i], 1);
        }
    }
    return out + "\"";
}

// The value in quotes; a long one shows up to kShown units from a little
// before `around` (the same place in both values of a field, so that the
// two line up), never splitting a surrogate pair, marks what it leaves out
// and gives its length.
std::string Shown(const std::wstring& value, size_t around = 0)
{
    if (value.size() <= kShown)
        return Printable(value, 0, value.size());
    size_t from = around > kBefore ? around - kBefore : 0;
    if (from > 0 && from < value.size() && IsLow(value[from]))
        --from;
    size_t to = std::min(from + kShown, value.size());
    if (to < value.size() && IsLow(value[to]))
        ++to;
    return (from > 0 ? "..." : "") + Printable(value, from, to) + (to < value.size() ? "..." : "") + " (length " +
           std::to_string(value.size()) + ")";
}

std::string Rule(const IgnoreRuleItem& rule)
{
    std::string out = "{";
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (out.size() > 1)
            out += ", ";
        out += std::string(field.nameA) + "=" + Shown(rule.*field.member);
    }
    return out + "}";
}

std::string FieldDifference(size_t index, const IgnoreRuleItem& actual, const IgnoreRuleItem& expected)
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        const std::wstring& a = actual.*field.member;
        const std::wstring& e = expected.*field.member;
        if (a == e)
            continue;
        const size_t common = std::min(a.size(), e.size());
        const size_t at = std::mismatch(a.begin(), a.begin() + common, e.begin()).first - a.begin();
        return "rule " + std::to_string(index) + " " + field.nameA + " is " + Shown(a, at) + ", expected " +
               Shown(e, at);
    }
    return {};
}

} // namespace

std::string RuleDifference(const IgnoreRuleVector& actual, const IgnoreRuleVector& expected)
{
    std::string counts;
    if (actual.size() != expected.size())
        counts = std::to_string(actual.size()) + " rules, expected " + std::to_string(expected.size()) + "; ";
    const size_t common = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < common; ++i) {
        if (std::string field = FieldDifference(i, actual[i], expected[i]); !field.empty())
            return counts + field;
    }
    if (actual.size() > common)
        return counts + "rule " + std::to_string(common) + " is extra: " + Rule(actual[common]);
    if (expected.size() > common)
        return counts + "rule " + std::to_string(common) + " is missing: " + Rule(expected[common]);
    return {};
}

} // namespace testhost
