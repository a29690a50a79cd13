#include "review/NormalPath.h"

#include "policy/IgnoreRule.h"
#include "review/SegmentMatch.h"

namespace review {

namespace {

struct Variable {
    std::wstring_view name;
    std::wstring_view folder;
    bool user;
};
// The engine runs as LocalSystem: a user's variables may mean another
// folder to it, or nothing. Their usual folders still tell what is meant.
constexpr Variable kVariables[] = {
    {L"%systemroot%", L"c:\\windows", false},
    {L"%windir%", L"c:\\windows", false},
    {L"%systemdrive%", L"c:", false},
    {L"%programdata%", L"c:\\programdata", false},
    {L"%allusersprofile%", L"c:\\programdata", false},
    {L"%public%", L"c:\\users\\public", false},
    {L"%programfiles%", L"c:\\program files", false},
    {L"%programfiles(x86)%", L"c:\\program files (x86)", false},
    {L"%programw6432%", L"c:\\program files", false},
    {L"%commonprogramfiles%", L"c:\\program files\\common files", false},
    {L"%commonprogramfiles(x86)%", L"c:\\program files (x86)\\common files", false},
    {L"%commonprogramw6432%", L"c:\\program files\\common files", false},
    {L"%comspec%", L"c:\\windows\\system32\\cmd.exe", false},
    {L"%driverdata%", L"c:\\windows\\system32\\drivers\\driverdata", false},
    {L"%homedrive%%homepath%", L"c:\\users\\%username%", true},
    {L"%userprofile%", L"c:\\users\\%username%", true},
    {L"%homepath%", L"\\users\\%username%", true},
    {L"%homedrive%", L"c:", true},
    {L"%appdata%", L"c:\\users\\%username%\\appdata\\roaming", true},
    {L"%localappdata%", L"c:\\users\\%username%\\appdata\\local", true},
    {L"%onedrive%", L"c:\\users\\%username%\\onedrive", true},
    {L"%temp%", L"c:\\users\\%username%\\appdata\\local\\temp", true},
    {L"%tmp%", L"c:\\users\\%username%\\appdata\\local\\temp", true},
    // Set by the mail server's setup, with its trailing separator: its own
    // exclusion list ("Running Windows antivirus software on Exchange
    // servers", Microsoft) writes "%ExchangeInstallPath%Logging".
    {L"%exchangeinstallpath%", L"c:\\program files\\microsoft\\exchange server\\v15\\", false},
};
constexpr std::wstring_view kUserOnly[] = {L"%username%"};

struct Junction {
    std::wstring_view from;
    std::wstring_view to;
};
// The junctions every Windows volume keeps for programs written for older
// folder names; each leads into the folder a rule through it reaches.
constexpr Junction kVolumeJunctions[] = {
    {L"documents and settings", L"users"},
    {L"users\\all users", L"programdata"},
    {L"users\\default user", L"users\\default"},
    {L"programdata\\application data", L"programdata"},
    {L"programdata\\desktop", L"users\\public\\desktop"},
    {L"programdata\\documents", L"users\\public\\documents"},
    {L"programdata\\favorites", L"users\\public\\favorites"},
    {L"programdata\\start menu", L"programdata\\microsoft\\windows\\start menu"},
    {L"programdata\\templates", L"programdata\\microsoft\\windows\\templates"},
};
// The shares every Windows machine keeps of folders, beside those of its
// drives: they lead into its Windows folder on its system drive.
constexpr Junction kFolderShares[] = {
    {L"admin$", L"windows"},
    {L"print$", L"windows\\system32\\spool\\drivers"},
};
// The same inside each profile, after "users\<name>\".
constexpr Junction kProfileJunctions[] = {
    {L"application data", L"appdata\\roaming"},
    {L"local settings", L"appdata\\local"},
    {L"my documents", L"documents"},
    {L"cookies", L"appdata\\local\\microsoft\\windows\\inetcookies"},
    {L"nethood", L"appdata\\roaming\\microsoft\\windows\\network shortcuts"},
    {L"printhood", L"appdata\\roaming\\microsoft\\windows\\printer shortcuts"},
    {L"recent", L"appdata\\roaming\\microsoft\\windows\\recent"},
    {L"sendto", L"appdata\\roaming\\microsoft\\windows\\sendto"},
    {L"start menu", L"appdata\\roaming\\microsoft\\windows\\start menu"},
    {L"templates", L"appdata\\roaming\\microsoft\\windows\\templates"},
    {L"appdata\\local\\application data", L"appdata\\local"},
    {L"appdata\\local\\history", L"appdata\\local\\microsoft\\windows\\history"},
    {L"appdata\\local\\temporary internet files", L"appdata\\local\\microsoft\\windows\\inetcache"},
    {L"documents\\my music", L"music"},
    {L"documents\\my pictures", L"pictures"},
    {L"documents\\my videos", L"videos"},
};

bool IsBlank(wchar_t c) noexcept
{
    return c == L' ' || c == L'\t';
}

bool IsWildcard(wchar_t c) noexcept
{
    return c == L'*' || c == L'?';
}

// Compared in place: most names differ in their first letter, and a call
// into the runtime's wmemcmp would cost more than the whole comparison.
bool StartsWith(std::wstring_view text, std::wstring_view start) noexcept
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (text[i] != start[i])
            return false;
    }
    return true;
}

bool HasSegmentPrefix(std::wstring_view text, std::wstring_view prefix) noexcept
{
    return StartsWith(text, prefix) && (text.size() == prefix.size() || text[prefix.size()] == L'\\');
}

bool OnlyWildcards(std::wstring_view segment) noexcept
{
    bool any = false;
    for (wchar_t c : segment) {
        if (IsWildcard(c))
            any = true;
        else if (c != L'.')
            return false;
    }
    return any;
}

std::wstring_view LastSegment(const std::wstring& tail) noexcept
{
    const size_t cut = tail.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring_view(tail) : std::wstring_view(tail).substr(cut + 1);
}

void PopSegment(NormalPath& path)
{
    const size_t cut = path.tail.rfind(L'\\');
    path.tail.erase(cut == std::wstring::npos ? 0 : cut);
    --path.segments;
}

// `colons`: the path holds one past its drive, which few do; looked for
// once, not in each segment.
void AddSegment(NormalPath& path, std::wstring_view segment, uint32_t floor, bool colons)
{
    // No name holds a colon: what follows one names a stream or an attribute
    // of the file or folder before it ("::$DATA", a folder's index
    // ":$I30:$INDEX_ALLOCATION", a named stream), which opens that file or
    // folder, or lies in it.
    if (colons)
        segment = segment.substr(0, segment.find(L':'));
    if (segment == L".")
        return;
    if (segment == L"..") {
        if (path.segments > floor)
            PopSegment(path);
        else if (path.root == PathRoot::Relative || path.root == PathRoot::None)
            path.escapes = true;
        return;
    }
    while (!segment.empty() && (segment.back() == L'.' || IsBlank(segment.back())))
        segment.remove_suffix(1);
    if (segment.empty())
        return;
    for (wchar_t c : segment)
        path.wildcards += IsWildcard(c);
    if (!path.tail.empty())
        path.tail += L'\\';
    path.tail.append(segment);
    ++path.segments;
}

// A '~' followed by a digit: a generated short name in some segment.
bool HasShortName(const std::wstring& tail) noexcept
{
    for (size_t at = tail.find(L'~'); at != std::wstring::npos; at = tail.find(L'~', at + 1)) {
        if (at + 1 < tail.size() && tail[at + 1] >= L'0' && tail[at + 1] <= L'9')
            return true;
    }
    return false;
}

uint32_t SegmentCount(std::wstring_view segments) noexcept
{
    uint32_t count = 1;
    for (wchar_t c : segments)
        count += c == L'\\';
    return count;
}

// Where in `tail` the segments of `from` end, read from `at` on, each the
// same name or a short name that may abbreviate it ("docume~1" for
// "documents and settings"); npos where they differ.
size_t ShortPrefixEnd(std::wstring_view tail, size_t at, std::wstring_view from)
{
    for (;;) {
        const size_t fromEnd = from.find(L'\\');
        const std::wstring_view want = from.substr(0, fromEnd);
        const size_t end = std::min(tail.find(L'\\', at), tail.size());
        const std::wstring_view have = tail.substr(at, end - at);
        // A short name begins with its long name's first letter.
        if (have.empty() || want.empty() || have[0] != want[0])
            return std::wstring_view::npos;
        if (have != want && (!IsShortName(have) || HasWildcard(have) ||
                             !SegmentsMeet(RuleSegment(have), PlaceSegment(want))))
            return std::wstring_view::npos;
        if (fromEnd == std::wstring_view::npos)
            return end;
        if (end == tail.size())
            return std::wstring_view::npos;
        from.remove_prefix(fromEnd + 1);
        at = end + 1;
    }
}

// Replaces `from` by `to` where tail, from `at` on, begins with it; with
// `shortNames`, also where it begins with short names of it.
bool MapPrefix(NormalPath& path, size_t at, const Junction& junction, bool shortNames)
{
    if (at > path.tail.size())
        return false;
    size_t end = std::wstring::npos;
    if (HasSegmentPrefix(std::wstring_view(path.tail).substr(at), junction.from))
        end = at + junction.from.size();
    else if (shortNames)
        end = ShortPrefixEnd(path.tail, at, junction.from);
    if (end == std::wstring::npos)
        return false;
    path.tail.replace(at, end - at, junction.to);
    path.segments = path.segments - SegmentCount(junction.from) + SegmentCount(junction.to);
    return true;
}

void MapJunctions(NormalPath& path)
{
    // Each junction leads to a real folder, and a mapped name may begin
    // another junction ("Documents and Settings\x\Local Settings"): a few
    // rounds reach every chain the tables hold. A short name is read as
    // the junction it may abbreviate: it leads where the junction does.
    const bool shortNames = path.shortName;
    for (int round = 0; round < 4; ++round) {
        bool mapped = false;
        for (const Junction& junction : kVolumeJunctions)
            mapped |= MapPrefix(path, 0, junction, shortNames);
        if (path.segments > 2 && StartsWith(path.tail, L"users\\")) {
            const size_t profileEnd = path.tail.find(L'\\', 6);
            for (const Junction& junction : kProfileJunctions)
                mapped |= MapPrefix(path, profileEnd + 1, junction, shortNames);
        }
        if (!mapped)
            return;
    }
}

// `name`: the share's, in `path`'s tail, which from `below` on holds what
// lies below the share.
void ApplyFolderShare(NormalPath& path, std::wstring_view name, size_t below)
{
    for (const Junction& share : kFolderShares) {
        if (name != share.from)
            continue;
        path.root = PathRoot::Drive;
        path.drive = L'c';
        path.adminShare = true;
        path.tail.replace(0, below, std::wstring(share.to) + (below < path.tail.size() ? L"\\" : L""));
        path.segments = path.segments - 2 + SegmentCount(share.to);
        return;
    }
}

} // namespace

NormalPath NormalisePath(std::wstring_view fileName)
{
    NormalPath path;
    std::wstring work;
    NormalisePath(fileName, path, work);
    return path;
}

void NormalisePath(std::wstring_view fileName, NormalPath& path, std::wstring& work)
{
    std::wstring tail = std::move(path.tail);
    tail.clear();
    path = NormalPath();
    path.tail = std::move(tail);
    const auto trimBlanks = [&fileName] {
        while (!fileName.empty() && IsBlank(fileName.front()))
            fileName.remove_prefix(1);
        while (!fileName.empty() && IsBlank(fileName.back()))
            fileName.remove_suffix(1);
    };
    trimBlanks();
    // "Copy as path" puts a path in double quotes, which no file name holds.
    if (fileName.size() >= 2 && fileName.front() == L'"' && fileName.back() == L'"') {
        fileName = fileName.substr(1, fileName.size() - 2);
        path.quoted = true;
        trimBlanks();
    }
    work.assign(fileName);
    for (wchar_t& c : work)
        c = c == L'/' ? L'\\' : FoldAscii(c);

    std::wstring_view rest = work;
    bool device = false;
    if (StartsWith(rest, L"\\\\?\\") || StartsWith(rest, L"\\\\.\\") || StartsWith(rest, L"\\??\\")) {
        rest.remove_prefix(4);
        device = true;
    }
    // An NT device path names a volume, or through the network redirector
    // (Mup) a share, by the device that holds it.
    bool ntDevice = false;
    if (device && StartsWith(rest, L"globalroot\\device\\")) {
        rest.remove_prefix(18);
        ntDevice = true;
    } else if (!device && StartsWith(rest, L"\\device\\")) {
        rest.remove_prefix(8);
        ntDevice = true;
    }

    std::wstring expanded;
    if (rest.find(L'%') != std::wstring_view::npos) {
        for (std::wstring_view user : kUserOnly)
            path.userVariable |= rest.find(user) != std::wstring_view::npos;
        for (const Variable& variable : kVariables)
            path.userVariable |= variable.user && rest.find(variable.name) != std::wstring_view::npos;
        // Expanded as the system expands them, as text: what follows in
        // the same segment ("%ProgramFiles% (x86)", "%windir%::$DATA")
        // belongs to the name, and a variable may follow the one before
        // ("%SystemDrive%%HOMEPATH%").
        size_t at = 0;
        for (bool more = true; more;) {
            more = false;
            for (const Variable& variable : kVariables) {
                if (!StartsWith(rest.substr(at), variable.name))
                    continue;
                // The first into `expanded` itself, which it does not view.
                std::wstring next;
                std::wstring& into = at == 0 ? expanded : next;
                into.assign(rest.substr(0, at));
                into.append(variable.folder);
                into.append(rest.substr(at + variable.name.size()));
                at += variable.folder.size();
                if (&into == &next)
                    expanded.swap(next);
                rest = expanded;
                more = true;
                break;
            }
        }
    }

    // One allocation, unless a junction leads to a longer name: the tail
    // never outgrows the text it comes from.
    path.tail.reserve(rest.size());
    uint32_t floor = 0;
    const auto skipSegment = [&rest] {
        const size_t end = rest.find(L'\\');
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end);
    };
    if (ntDevice && StartsWith(rest, L"mup\\")) {
        path.root = PathRoot::Unc;
        rest.remove_prefix(4);
        floor = 2;
    } else if (ntDevice || (device && StartsWith(rest, L"volume{"))) {
        path.root = PathRoot::Volume;
        skipSegment();
    } else if (device && StartsWith(rest, L"unc\\")) {
        path.root = PathRoot::Unc;
        rest.remove_prefix(4);
        floor = 2;
    } else if (StartsWith(rest, L"\\\\")) {
        path.root = PathRoot::Unc;
        rest.remove_prefix(2);
        floor = 2;
    } else if (rest.size() >= 2 && rest[1] == L':' &&
               ((rest[0] >= L'a' && rest[0] <= L'z') || IsWildcard(rest[0]))) {
        path.drive = rest[0];
        path.wildcards += IsWildcard(rest[0]);
        path.root = rest.size() > 2 && rest[2] == L'\\' ? PathRoot::Drive : PathRoot::DriveRelative;
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == L'\\') {
        path.root = PathRoot::Rooted;
    } else {
        path.root = PathRoot::Relative;
    }

    const bool colons = rest.find(L':') != std::wstring_view::npos;
    while (!rest.empty()) {
        const size_t end = rest.find(L'\\');
        AddSegment(path, rest.substr(0, end), path.segments >= floor ? floor : path.segments, colons);
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
    }
    bool onlyWildcards = false;
    while (path.segments > (path.root == PathRoot::Unc ? 1u : 0u) && OnlyWildcards(LastSegment(path.tail))) {
        PopSegment(path);
        onlyWildcards = true;
    }

    // \\server\c$ is the whole of that server's drive c, \\server\admin$ its
    // Windows folder.
    if (path.root == PathRoot::Unc && path.segments >= 2) {
        const size_t share = path.tail.find(L'\\') + 1;
        const size_t shareEnd = path.tail.find(L'\\', share);
        const std::wstring_view name = std::wstring_view(path.tail).substr(share, shareEnd - share);
        const size_t below = shareEnd == std::wstring::npos ? path.tail.size() : shareEnd + 1;
        if (name.size() == 2 && name[1] == L'$' && name[0] >= L'a' && name[0] <= L'z') {
            path.root = PathRoot::Drive;
            path.drive = name[0];
            path.adminShare = true;
            path.tail.erase(0, below);
            path.segments -= 2;
        } else {
            ApplyFolderShare(path, name, below);
        }
    }
    path.shortName = HasShortName(path.tail);
    if (path.segments > 0 &&
        (path.root == PathRoot::Drive || path.root == PathRoot::Volume || path.root == PathRoot::Rooted))
        MapJunctions(path);
    if (path.root == PathRoot::Relative && path.segments == 0 && !path.escapes) {
        if (onlyWildcards)
            path.matchAll = true;
        else
            path.root = PathRoot::None;
    }
}

} // namespace review
