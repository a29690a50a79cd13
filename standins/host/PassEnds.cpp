#include "standins/host/PassEnds.h"

#include <cwchar>

namespace testhost {
namespace {

constexpr wchar_t kPrefix[] = L"Policy pass summary: ";

// The line's own rule: fields separated by ", ", each name=value, and no
// value holds ", " or "=". A piece without "=" is no field.
std::map<std::wstring, std::wstring> SplitFields(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L", ", start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring piece = text.substr(start, end - start);
        const size_t equals = piece.find(L'=');
        if (equals != std::wstring::npos)
            fields[piece.substr(0, equals)] = piece.substr(equals + 1);
        start = end + 2;
    }
    return fields;
}

std::optional<size_t> Number(const std::wstring& text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    size_t n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        n = n * 10 + static_cast<size_t>(c - L'0');
    }
    return n;
}

std::optional<SentCount> Sent(const std::wstring& text)
{
    const size_t slash = text.find(L'/');
    if (slash == std::wstring::npos)
        return std::nullopt;
    const std::optional<size_t> sent = Number(text.substr(0, slash));
    const std::optional<size_t> of = Number(text.substr(slash + 1));
    if (!sent || !of)
        return std::nullopt;
    return SentCount{*sent, *of};
}

std::wstring Field(const std::map<std::wstring, std::wstring>& fields, const wchar_t* name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::wstring() : found->second;
}

PassEnd EndOf(const std::wstring& end, const std::wstring& stored)
{
    if (end == L"completed") {
        if (stored == L"unchanged")
            return PassEnd::Unchanged;
        if (stored == L"changed-saved")
            return PassEnd::Changed;
        if (stored == L"changed-not-saved")
            return PassEnd::NotSaved;
        return PassEnd::None;
    }
    if (end == L"empty")
        return PassEnd::EmptyPolicy;
    if (end == L"stopped")
        return PassEnd::Stopped;
    if (end == L"abandoned")
        return PassEnd::Abandoned;
    return PassEnd::None;
}

} // namespace

std::optional<PassSummaryLine> ParsePassSummary(const std::wstring& message)
{
    if (message.compare(0, std::wcslen(kPrefix), kPrefix) != 0)
        return std::nullopt;
    PassSummaryLine line;
    line.fields = SplitFields(message.substr(std::wcslen(kPrefix)));
    line.endName = Field(line.fields, L"end");
    line.storedFile = Field(line.fields, L"stored file");
    line.end = EndOf(line.endName, line.storedFile);
    if (line.end == PassEnd::None)
        return std::nullopt;
    if (const auto removals = Sent(Field(line.fields, L"removals sent")))
        line.removals = *removals;
    if (const auto rules = Sent(Field(line.fields, L"rules sent")))
        line.rules = *rules;
    if (const auto n = Number(Field(line.fields, L"left out")))
        line.leftOut = *n;
    const std::wstring record = Field(line.fields, L"record");
    const size_t slash = record.find(L'/');
    line.recordMade = record.substr(0, slash);
    if (slash != std::wstring::npos)
        line.recordLeft = record.substr(slash + 1);
    return line;
}

PassEnd PassEndOf(const std::wstring& message)
{
    const std::optional<PassSummaryLine> line = ParsePassSummary(message);
    return line ? line->end : PassEnd::None;
}

} // namespace testhost
