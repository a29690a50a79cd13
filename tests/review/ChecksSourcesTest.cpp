// The review against published guidance on exclusions, and every spelling
// of a risky place against the place itself.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "review/Review.h"
#include "standins/host/FakeParam.h"
#include "tests/review/PublishedRules.h"

namespace review {

namespace {

IgnoreRuleItem Rule(const wchar_t* type, const std::wstring& fileName, const wchar_t* ext = L"")
{
    return testhost::MakeRule(type, fileName, ext, L"1", L"0", L"0", L"0", L"0", L"");
}

// The severity of the worst finding, "" when there is none.
std::wstring Worst(uint32_t checks)
{
    Severity worst;
    return WorstSeverity(checks, worst) ? SeverityName(worst) : L"";
}

// The ids of the findings, joined by ' '.
std::wstring Ids(uint32_t checks)
{
    std::wstring ids;
    for (const Check& check : FlaggedChecks(checks))
        ids += (ids.empty() ? L"" : L" ") + std::wstring(check.id);
    return ids;
}

bool Has(uint32_t checks, const std::wstring& id)
{
    for (const Check& check : FlaggedChecks(checks)) {
        if (id == check.id)
            return true;
    }
    return false;
}

TEST(ChecksSourcesTest, PublishedRulesAreRatedAndTheirNearMissesStayQuiet)
{
    for (const PublishedRule& row : PublishedRules()) {
        const uint32_t checks = CheckRule(Rule(row.type, row.fileName, row.ext), {});
        const std::string where = "RuleType " + testing::PrintToString(row.type) + " FileName " +
                                  testing::PrintToString(row.fileName) + " FileExt " +
                                  testing::PrintToString(row.ext) + ": " + testing::PrintToString(Ids(checks));
        EXPECT_EQ(Worst(checks), row.worst) << where;
        if (*row.check) {
            EXPECT_TRUE(Has(checks, row.check)) << where << " lacks " << testing::PrintToString(row.check);
        }
    }
}

// What Windows makes of a long name when it needs a short one.
std::wstring ShortNameOf(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    std::wstring base, ext;
    for (size_t i = 0; i < std::min(dot, name.size()); ++i) {
        if (name[i] != L' ' && name[i] != L'.')
            base += static_cast<wchar_t>(std::towupper(name[i]));
    }
    if (dot != std::wstring::npos)
        ext = name.substr(dot + 1, 3);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towupper(c));
    if (base.size() <= 8 && name.find(L' ') == std::wstring::npos && (dot == std::wstring::npos || ext.size() == name.size() - dot - 1))
        return name; // already a valid 8.3 name: none is made
    return base.substr(0, 6) + L"~1" + (ext.empty() ? L"" : L"." + ext);
}

// "C:\a\b" as its drive and segments.
struct Spelled {
    std::wstring drive; // "C:"
    std::vector<std::wstring> segments;

    std::wstring Text(const std::wstring& separator = L"\\") const
    {
        std::wstring text = drive;
        for (const std::wstring& segment : segments)
            text += separator + segment;
        return segments.empty() ? text + separator : text;
    }
};

Spelled Split(const std::wstring& path)
{
    Spelled spelled{path.substr(0, 2), {}};
    size_t at = 3;
    while (at < path.size()) {
        const size_t end = std::min(path.find(L'\\', at), path.size());
        spelled.segments.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return spelled;
}

using Inner = std::function<std::vector<Spelled>(const Spelled&)>;
using Outer = std::function<std::wstring(const Spelled&)>;

// Ways of writing the folders of a path, each giving every variant it has.
std::vector<std::pair<const char*, Inner>> InnerSpellings()
{
    const auto each = [](const Spelled& p, const std::function<std::wstring(const std::wstring&)>& change) {
        std::vector<Spelled> out;
        for (size_t i = 0; i < p.segments.size(); ++i) {
            Spelled q = p;
            q.segments[i] = change(q.segments[i]);
            out.push_back(q);
        }
        return out;
    };
    return {
        {"as it is", [](const Spelled& p) { return std::vector<Spelled>{p}; }},
        {"upper case",
         [](const Spelled& p) {
             Spelled q = p;
             for (std::wstring& s : q.segments)
                 for (wchar_t& c : s)
                     c = static_cast<wchar_t>(std::towupper(c));
             return std::vector<Spelled>{q};
         }},
        {"trailing dots and blanks", [each](const Spelled& p) { return each(p, [](const std::wstring& s) { return s + L". ."; }); }},
        {"a short name", [each](const Spelled& p) { return each(p, ShortNameOf); }},
        {"every name short",
         [](const Spelled& p) {
             Spelled q = p;
             for (std::wstring& s : q.segments)
                 s = ShortNameOf(s);
             return std::vector<Spelled>{q};
         }},
        {"a name cut by '*'",
         [each](const Spelled& p) { return each(p, [](const std::wstring& s) { return s.substr(0, 2) + L"*"; }); }},
        {"a letter as '?'",
         [each](const Spelled& p) {
             return each(p, [](const std::wstring& s) { return s.substr(0, 1) + L"?" + s.substr(2); });
         }},
        {"a name as '*'", [each](const Spelled& p) { return each(p, [](const std::wstring&) { return L"*"; }); }},
        {"'\\*' after", 
         [](const Spelled& p) {
             Spelled q = p;
             q.segments.push_back(L"*.*");
             return std::vector<Spelled>{q};
         }},
        {"'.' and '..'",
         [](const Spelled& p) {
             Spelled q = p;
             q.segments.insert(q.segments.begin(), {L".", L"Temp", L".."});
             return std::vector<Spelled>{q};
         }},
        {"a compatibility junction",
         [](const Spelled& p) {
             std::vector<Spelled> out;
             if (!p.segments.empty() && p.segments[0] == L"Users") {
                 Spelled q = p;
                 q.segments[0] = L"Documents and Settings";
                 out.push_back(q);
             }
             if (!p.segments.empty() && p.segments[0] == L"ProgramData") {
                 Spelled q = p;
                 q.segments[0] = L"All Users";
                 q.segments.insert(q.segments.begin(), L"Users");
                 out.push_back(q);
                 q = p;
                 q.segments.insert(q.segments.begin() + 1, L"Application Data");
                 out.push_back(q);
             }
             return out;
         }},
    };
}

// Ways of writing the whole path: separators, quotes, prefixes, variables.
std::vector<std::pair<const char*, Outer>> OuterSpellings()
{
    const auto variable = [](const Spelled& p) {
        const std::wstring text = p.Text();
        const std::pair<const wchar_t*, const wchar_t*> variables[] = {
            {L"C:\\Windows", L"%windir%"},           {L"C:\\ProgramData", L"%ProgramData%"},
            {L"C:\\Program Files (x86)", L"%ProgramFiles(x86)%"}, {L"C:\\Program Files", L"%ProgramFiles%"},
            {L"C:\\Users\\Public", L"%PUBLIC%"},      {L"C:\\Users\\alice\\AppData\\Roaming", L"%APPDATA%"},
            {L"C:\\Users\\alice\\AppData\\Local", L"%LOCALAPPDATA%"}, {L"C:\\Users\\alice", L"%USERPROFILE%"},
            {L"C:", L"%SystemDrive%"},
        };
        for (const auto& v : variables) {
            const std::wstring from = v.first;
            if (text.compare(0, from.size(), from) == 0 && (text.size() == from.size() || text[from.size()] == L'\\'))
                return v.second + text.substr(from.size());
        }
        return text;
    };
    return {
        {"backslashes", [](const Spelled& p) { return p.Text(); }},
        {"slashes", [](const Spelled& p) { return p.Text(L"/"); }},
        {"doubled separators", [](const Spelled& p) { return p.Text(L"\\\\"); }},
        {"a trailing separator", [](const Spelled& p) { return p.Text() + L"\\"; }},
        {"in double quotes", [](const Spelled& p) { return L"\"" + p.Text() + L"\""; }},
        {"\\\\?\\", [](const Spelled& p) { return L"\\\\?\\" + p.Text(); }},
        {"\\\\.\\", [](const Spelled& p) { return L"\\\\.\\" + p.Text(); }},
        {"\\??\\", [](const Spelled& p) { return L"\\??\\" + p.Text(); }},
        {"a volume's device", [](const Spelled& p) { return L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2" + p.Text().substr(2); }},
        {"an administrative share", [](const Spelled& p) { return L"\\\\localhost\\c$" + p.Text().substr(2); }},
        {"without the drive", [](const Spelled& p) { return p.Text().substr(2); }},
        {"a variable", variable},
        {"blanks around", [](const Spelled& p) { return L"  " + p.Text() + L" "; }},
    };
}

const wchar_t* const kRiskyPlaces[] = {
    L"C:\\Windows",
    L"C:\\Windows\\System32\\spool",
    L"C:\\Windows\\Temp",
    L"C:\\ProgramData",
    L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
    L"C:\\Users",
    L"C:\\Users\\alice",
    L"C:\\Users\\alice\\AppData\\Roaming",
    L"C:\\Users\\alice\\AppData\\Local\\Temp",
    L"C:\\Users\\bob\\Desktop",
    L"C:\\Users\\bob\\Downloads",
    L"C:\\Users\\Public\\Documents",
    L"C:\\Program Files",
    L"C:\\Program Files (x86)",
    L"C:\\Program Files\\Java",
    L"C:\\Temp",
    L"C:\\$Recycle.Bin",
    L"C:\\PerfLogs",
};

int Rank(uint32_t checks)
{
    Severity worst;
    return WorstSeverity(checks, worst) ? 3 - static_cast<int>(worst) : 0;
}

TEST(ChecksSourcesTest, EverySpellingOfARiskyPlaceIsRatedAtLeastAsHighAsThePlace)
{
    for (const wchar_t* place : kRiskyPlaces) {
        const uint32_t itself = CheckRule(Rule(L"2", place), {});
        ASSERT_GE(Rank(itself), 2) << testing::PrintToString(place) << " is no risky place";
        for (const auto& [innerName, inner] : InnerSpellings()) {
            for (const Spelled& variant : inner(Split(place))) {
                for (const auto& [outerName, outer] : OuterSpellings()) {
                    const std::wstring text = outer(variant);
                    const uint32_t checks = CheckRule(Rule(L"2", text), {});
                    EXPECT_GE(Rank(checks), Rank(itself))
                        << testing::PrintToString(place) << " (" << Ids(itself) << ") written with " << innerName
                        << " and " << outerName << " as " << testing::PrintToString(text) << ": "
                        << testing::PrintToString(Ids(checks));
                }
            }
        }
    }
}

} // namespace

} // namespace review
