// The review against published guidance on exclusions, and every spelling
// of a risky place against the place itself.
#include <gtest/gtest.h>

#include <algorithm>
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

// The checks that judge how a rule is written, not the place it reaches.
bool AboutTheSpelling(const Check& check)
{
    static const std::wstring kSpelling[] = {L"quoted-path",    L"short-name",  L"user-variable",
                                             L"no-drive",       L"relative-path", L"drive-relative",
                                             L"mapped-drive",   L"many-wildcards"};
    return std::find(std::begin(kSpelling), std::end(kSpelling), check.id) != std::end(kSpelling);
}

// The findings about the place, as ids.
std::vector<std::wstring> PlaceIds(uint32_t checks)
{
    std::vector<std::wstring> ids;
    for (const Check& check : FlaggedChecks(checks)) {
        if (!AboutTheSpelling(check))
            ids.emplace_back(check.id);
    }
    return ids;
}

bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring other = b;
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The names a profile's folders had before Vista, whose junctions still
// lead to them, long and as their short names.
std::vector<Spelled> LegacyNames(const Spelled& p, bool shortNames)
{
    const auto name = [shortNames](const wchar_t* legacy) {
        return shortNames ? ShortNameOf(legacy) : std::wstring(legacy);
    };
    Spelled q = p;
    bool changed = false;
    std::vector<std::wstring>& s = q.segments;
    if (!s.empty() && EqualsIgnoringCase(s[0], L"Users")) {
        s[0] = name(L"Documents and Settings");
        changed = true;
        if (s.size() >= 3) {
            if (s.size() >= 4 && EqualsIgnoringCase(s[2], L"AppData") && EqualsIgnoringCase(s[3], L"Roaming")) {
                s.erase(s.begin() + 3);
                s[2] = name(L"Application Data");
            } else if (s.size() >= 4 && EqualsIgnoringCase(s[2], L"AppData") && EqualsIgnoringCase(s[3], L"Local")) {
                s.erase(s.begin() + 3);
                s[2] = name(L"Local Settings");
            } else if (EqualsIgnoringCase(s[2], L"Documents")) {
                s[2] = name(L"My Documents");
            } else {
                for (const wchar_t* kept : {L"Pictures", L"Music", L"Videos"}) {
                    if (EqualsIgnoringCase(s[2], kept)) {
                        s[2] = name((std::wstring(L"My ") + kept).c_str());
                        s.insert(s.begin() + 2, name(L"My Documents"));
                        break;
                    }
                }
            }
        }
    } else if (!s.empty() && EqualsIgnoringCase(s[0], L"ProgramData")) {
        s[0] = name(L"All Users");
        s.insert(s.begin(), L"Users");
        changed = true;
    }
    return changed ? std::vector<Spelled>{q} : std::vector<Spelled>{};
}

// The spellings the review resolves besides the first round's.
std::vector<std::pair<const char*, Inner>> MoreInnerSpellings()
{
    const auto each = [](const Spelled& p, const wchar_t* suffix) {
        std::vector<Spelled> out;
        for (size_t i = 0; i < p.segments.size(); ++i) {
            Spelled q = p;
            q.segments[i] += suffix;
            out.push_back(q);
        }
        return out;
    };
    return {
        {"a folder's index", [each](const Spelled& p) { return each(p, L"::$INDEX_ALLOCATION"); }},
        {"a folder's index by name", [each](const Spelled& p) { return each(p, L":$I30:$INDEX_ALLOCATION"); }},
        {"a named stream", [each](const Spelled& p) { return each(p, L":payload.exe"); }},
        {"a stream after trailing dots", [each](const Spelled& p) { return each(p, L". ::$DATA"); }},
        {"legacy names", [](const Spelled& p) { return LegacyNames(p, false); }},
        {"legacy names, short", [](const Spelled& p) { return LegacyNames(p, true); }},
    };
}

std::vector<std::pair<const char*, Outer>> MoreOuterSpellings()
{
    const auto below = [](const Spelled& p, const wchar_t* first) {
        return !p.segments.empty() && EqualsIgnoringCase(p.segments[0], first);
    };
    const auto rest = [](const Spelled& p, size_t from) {
        std::wstring text;
        for (size_t i = from; i < p.segments.size(); ++i)
            text += L"\\" + p.segments[i];
        return text;
    };
    return {
        {"the share of the Windows folder",
         [below, rest](const Spelled& p) {
             return below(p, L"Windows") ? L"\\\\fileserver\\ADMIN$" + rest(p, 1) : p.Text();
         }},
        {"a drive share through the redirector",
         [](const Spelled& p) { return L"\\Device\\Mup\\fileserver\\c$" + p.Text().substr(2); }},
        {"a drive share as a device path",
         [](const Spelled& p) { return L"\\\\?\\UNC\\fileserver\\c$" + p.Text().substr(2); }},
        {"a variable and more in its segment",
         [below, rest](const Spelled& p) {
             if (below(p, L"Windows"))
                 return L"%SystemRoot%::$INDEX_ALLOCATION" + rest(p, 1);
             if (below(p, L"ProgramData"))
                 return L"%ProgramData%. " + rest(p, 1);
             if (below(p, L"Program Files (x86)"))
                 return L"%ProgramFiles% (x86)" + rest(p, 1);
             if (below(p, L"Program Files") && p.segments.size() >= 5 &&
                 EqualsIgnoringCase(p.segments[3], L"Exchange Server"))
                 return L"%ExchangeInstallPath%" + rest(p, 5).substr(1);
             return L"%SystemDrive%%HOMEPATH%\\..\\.." + p.Text().substr(2);
         }},
    };
}

struct PlaceCase {
    const wchar_t* path;
    const wchar_t* check; // the finding that names it
};

const PlaceCase kPlaces[] = {
    {L"C:\\Windows", L"windows-folder"},
    {L"C:\\Windows\\System32\\spool", L"windows-folder"},
    {L"C:\\Windows\\Temp", L"windows-folder"},
    {L"C:\\ProgramData", L"programdata"},
    {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", L"startup-folder"},
    {L"C:\\Users", L"users-folder"},
    {L"C:\\Users\\alice", L"profile-root"},
    {L"C:\\Users\\alice\\AppData\\Roaming", L"appdata-folder"},
    {L"C:\\Users\\alice\\AppData\\Local\\Temp", L"temp-folder"},
    {L"C:\\Users\\bob\\Desktop", L"user-folder"},
    {L"C:\\Users\\bob\\Documents", L"user-folder"},
    {L"C:\\Users\\bob\\Downloads", L"download-folder"},
    {L"C:\\Users\\bob\\Pictures", L"user-folder"},
    {L"C:\\Users\\bob\\Music", L"user-folder"},
    {L"C:\\Users\\bob\\Videos", L"user-folder"},
    {L"C:\\Users\\bob\\Favorites", L"user-folder"},
    {L"C:\\Users\\bob\\Links", L"user-folder"},
    {L"C:\\Users\\bob\\Contacts", L"user-folder"},
    {L"C:\\Users\\bob\\Searches", L"user-folder"},
    {L"C:\\Users\\bob\\Saved Games", L"user-folder"},
    {L"C:\\Users\\bob\\3D Objects", L"user-folder"},
    {L"C:\\Users\\bob\\OneDrive - Contoso", L"user-folder"},
    {L"C:\\Users\\Public\\Documents", L"public-folder"},
    {L"C:\\Program Files", L"program-files"},
    {L"C:\\Program Files (x86)", L"program-files"},
    {L"C:\\Program Files\\Java", L"tool-folder"},
    {L"C:\\Temp", L"temp-folder"},
    {L"C:\\$Recycle.Bin", L"recycle-bin"},
    {L"C:\\PerfLogs", L"perflogs"},
    {L"C:\\inetpub\\wwwroot", L"server-folder"},
    {L"C:\\inetpub\\wwwroot\\aspnet_client", L"server-folder"},
    {L"C:\\Program Files\\Microsoft\\Exchange Server\\V15\\FrontEnd\\HttpProxy\\owa\\auth", L"server-folder"},
};

bool Holds(const std::vector<std::wstring>& ids, const std::wstring& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The worst finding about a place, as Rank gives it.
int RankOfPlaces(uint32_t checks)
{
    uint32_t places = 0;
    for (size_t i = 0; i < Checks().size(); ++i) {
        if ((checks >> i & 1u) && !AboutTheSpelling(Checks()[i]))
            places |= 1u << i;
    }
    return Rank(places);
}

// A spelling that resolves to the place itself must give the place's own
// findings, no more and no fewer; one that leaves a pattern (a wildcard, a
// short name) may reach more, and must name the place or another it
// reaches that is as bad.
TEST(ChecksSourcesTest, EverySpellingOfAPlaceGivesTheReasonThatNamesIt)
{
    // A whole name as '*' reaches every folder beside the place, the first
    // test's: here each spelling still names the place by some letter.
    std::vector<std::pair<const char*, Inner>> inner = InnerSpellings();
    inner.erase(std::remove_if(inner.begin(), inner.end(),
                               [](const auto& spelling) { return std::string(spelling.first) == "a name as '*'"; }),
                inner.end());
    for (auto& more : MoreInnerSpellings())
        inner.push_back(std::move(more));
    std::vector<std::pair<const char*, Outer>> outer = OuterSpellings();
    for (auto& more : MoreOuterSpellings())
        outer.push_back(std::move(more));
    for (const PlaceCase& place : kPlaces) {
        const uint32_t itself = CheckRule(Rule(L"2", place.path), {});
        const std::vector<std::wstring> own = PlaceIds(itself);
        ASSERT_TRUE(Holds(own, place.check)) << testing::PrintToString(place.path) << ": " << Ids(itself);
        for (const auto& [innerName, spell] : inner) {
            for (const Spelled& variant : spell(Split(place.path))) {
                for (const auto& [outerName, write] : outer) {
                    const std::wstring text = write(variant);
                    const uint32_t checks = CheckRule(Rule(L"2", text), {});
                    const std::vector<std::wstring> found = PlaceIds(checks);
                    const std::string where = testing::PrintToString(place.path) + " (" +
                                              testing::PrintToString(Ids(itself)) + ") written with " + innerName +
                                              " and " + outerName + " as " + testing::PrintToString(text) + ": " +
                                              testing::PrintToString(Ids(checks));
                    if (text.find_first_of(L"*?~") == std::wstring::npos) {
                        EXPECT_EQ(found, own) << where;
                    } else {
                        EXPECT_GE(Rank(checks), Rank(itself)) << where;
                        EXPECT_TRUE(Holds(found, place.check) || RankOfPlaces(checks) >= Rank(itself)) << where;
                    }
                }
            }
        }
    }
}

} // namespace

} // namespace review
