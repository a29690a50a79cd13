#include "review/Checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <bit>
#include <cwchar>
#include <span>
#include <string_view>

#include "policy/EngineFit.h"
#include "review/PlaceReach.h"

namespace review {

namespace {

using Rule = CheckedRule;

// The first letter before the rest: nearly every name of a set differs in
// it, and the rest is a call into the runtime.
bool In(std::wstring_view text, std::span<const std::wstring_view> set) noexcept
{
    for (std::wstring_view item : set) {
        if (text.size() == item.size() && (text.empty() || (text[0] == item[0] && text == item)))
            return true;
    }
    return false;
}

// On the local volume the path names: a drive, a volume or the current one.
bool OnVolume(const Rule& r) noexcept
{
    return r.path.root == PathRoot::Drive || r.path.root == PathRoot::Volume || r.path.root == PathRoot::Rooted;
}

bool AnyExtension(const Rule& r, std::span<const std::wstring_view> set) noexcept
{
    if (!r.byExtension)
        return false;
    for (std::wstring_view ext : r.extensions) {
        if (In(ext, set))
            return true;
    }
    return false;
}

bool DriveRoot(const Rule& r)
{
    const NormalPath& p = r.path;
    switch (p.root) {
    case PathRoot::Drive:
    case PathRoot::DriveRelative:
    case PathRoot::Rooted:
    case PathRoot::Volume:
        return p.segments == 0;
    case PathRoot::Unc:
        return p.segments <= 2;
    default:
        return false;
    }
}

bool MatchAll(const Rule& r)
{
    return r.path.matchAll;
}

// Types that run, install or script, from Microsoft's list of file
// extensions not to exclude ("Common mistakes to avoid when defining
// exclusions", Microsoft Defender documentation), with the other script,
// installer and shortcut types Windows runs on a double-click.
constexpr std::wstring_view kExecExtensions[] = {
    L"exe", L"dll", L"sys", L"scr", L"com", L"bat", L"cmd", L"ps1", L"psm1", L"psd1", L"vbs", L"vbe", L"js", L"jse",
    L"wsf", L"wsh", L"wsc", L"hta", L"msi", L"msp", L"mst", L"msu", L"cpl", L"ocx", L"jar", L"java", L"py", L"pyw",
    L"inf", L"job", L"reg", L"lnk", L"pif", L"drv", L"url", L"scf", L"chm", L"appx", L"msix", L"ko", L"ko.gz",
    L"application",
};

bool ExecExtension(const Rule& r)
{
    return AnyExtension(r, kExecExtensions);
}

bool WildcardExtension(const Rule& r)
{
    if (!r.byExtension)
        return false;
    for (std::wstring_view ext : r.extensions) {
        if (ext.find_first_of(L"*?") != std::wstring_view::npos)
            return true;
    }
    return false;
}

bool ProfileRoot(const Rule& r)
{
    static constexpr PathSegment kUsers = PlaceSegment(L"users");
    if (!OnVolume(r) || r.segments.size() != 2 || !SegmentsMeet(r.segments[0], kUsers))
        return false;
    static constexpr std::wstring_view kShared[] = {L"public", L"all users"};
    return r.segments[1].pattern || !In(r.segments[1].text, kShared);
}

bool BareName(const Rule& r)
{
    return r.path.root == PathRoot::Relative && r.path.segments == 1 && !r.path.escapes;
}

// Processes not to exclude: Microsoft's list ("Common mistakes to avoid when
// defining exclusions", Microsoft Defender documentation: shells,
// interpreters, debuggers, Office and remote execution tools, with its
// Linux and macOS list: bash, java, python, sh, zsh); the binaries of the
// LOLBAS project (lolbas-project.github.io, "Binaries"), which run or fetch
// what an attacker hands them; and the script hosts and interpreters they
// lean on. Without ".exe", kept sorted for the binary search.
constexpr std::wstring_view kTools[] = {
    L"acrord32", L"addinprocess", L"addinprocess32", L"addinutil", L"appinstaller", L"aspnet_compiler", L"at",
    L"atbroker", L"bash", L"bginfo", L"bitsadmin", L"cdb", L"certoc", L"certreq", L"certutil", L"cmd", L"cmdkey",
    L"cmdl32", L"cmstp", L"colorcpl", L"comsvcs.dll", L"conhost", L"control", L"csc", L"cscript", L"csi",
    L"customshellhost", L"datasvcutil", L"dbghost", L"dbgsvc", L"desktopimgdownldr", L"devicecredentialdeployment",
    L"dfsvc", L"diantz", L"diskshadow", L"dnscmd", L"dnx", L"dotnet", L"esentutl", L"eventvwr", L"excel", L"expand",
    L"explorer", L"extexport", L"extrac32", L"findstr", L"finger", L"fltmc", L"forfiles", L"fsi", L"fsianycpu",
    L"fsutil", L"ftp", L"gpscript", L"hh", L"ie4uinit", L"iediagcmd", L"ieexec", L"iexplore", L"ilasm", L"imewdbld",
    L"infdefaultinstall", L"installutil", L"java", L"javaw", L"jsc", L"kd", L"ldifde", L"lxssmanager.dll",
    L"makecab", L"mavinject", L"microsoft.workflow.compiler", L"mmc", L"mpcmdrun", L"msaccess", L"msbuild",
    L"msconfig", L"msdt", L"msedge", L"mshta", L"msiexec", L"mspub", L"netsh", L"ngen", L"node", L"ntkd", L"ntsd",
    L"odbcconf", L"offlinescannershell", L"onedrivestandaloneupdater", L"onenote", L"outlook", L"paexec", L"pcalua",
    L"pcwrun", L"perl", L"php", L"pktmon", L"pnputil", L"powerpnt", L"powershell", L"powershell_ise",
    L"presentationhost", L"print", L"printbrm", L"provlaunch", L"psexec", L"psexesvc", L"psr", L"pwsh", L"python",
    L"python3", L"pythonw", L"rasautou", L"rcsi", L"rdrleakdiag", L"reg", L"regasm", L"regedit", L"regini",
    L"register-cimprovider", L"regsvcs", L"regsvr32", L"replace", L"rpcping", L"ruby", L"rundll32", L"runexehelper",
    L"runonce", L"runscripthelper", L"sc", L"schtasks", L"scriptrunner", L"setres", L"settingsynchost", L"sftp",
    L"sh", L"ssh", L"stordiag", L"svchost", L"syncappvpublishingserver", L"system.management.automation.dll", L"tar",
    L"ttdinject", L"tttracer", L"unregmp2", L"vbc", L"verclsid", L"visio", L"wab", L"wbadmin", L"wbemtest",
    L"windbg", L"winget", L"winrs", L"winword", L"wlrmdr", L"wmic", L"workfolders", L"wscript", L"wsl",
    L"wsmprovhost", L"wsreset", L"wuauclt", L"xwizard", L"zsh",
};
// Tool names that are also everyday folder names: they count only with
// ".exe", so that D:\Scans\Print stays a folder.
constexpr std::wstring_view kWordLikeTools[] = {L"at",  L"control", L"expand", L"explorer", L"finger", L"ftp",
                                                L"hh",  L"kd",      L"print",  L"psr",      L"reg",    L"replace",
                                                L"sc",  L"sftp",    L"ssh",    L"tar",      L"wab"};

constexpr bool SortedTools()
{
    for (size_t i = 1; i < std::size(kTools); ++i) {
        if (!(kTools[i - 1] < kTools[i]))
            return false;
    }
    return true;
}
static_assert(SortedTools(), "the tool names are searched by halves");

bool EndsWith(std::wstring_view text, std::wstring_view end) noexcept
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool SystemTool(const Rule& r)
{
    if (r.segments.empty())
        return false;
    const PathSegment& last = r.segments.back();
    const bool withExe = EndsWith(last.text, L".exe");
    const std::wstring_view stem = withExe ? last.text.substr(0, last.text.size() - 4) : last.text;
    if (!last.pattern) {
        if (!std::binary_search(std::begin(kTools), std::end(kTools), stem))
            return false;
        return withExe || stem.find(L'.') != std::wstring_view::npos ||
               std::find(std::begin(kWordLikeTools), std::end(kWordLikeTools), stem) == std::end(kWordLikeTools);
    }
    // A pattern names programs only by their type: "app*" is a folder.
    if (!withExe)
        return false;
    const bool wildcard = HasWildcard(stem);
    const PathSegment pattern{stem, wildcard, wildcard};
    for (std::wstring_view tool : kTools) {
        if (SegmentsMeet(pattern, PlaceSegment(tool)))
            return true;
    }
    return false;
}

bool ManyWildcards(const Rule& r)
{
    return r.path.wildcards > 3;
}

bool RelativePath(const Rule& r)
{
    return r.path.root == PathRoot::Relative && (r.path.segments > 1 || r.path.escapes);
}

bool DriveRelative(const Rule& r)
{
    return r.path.root == PathRoot::DriveRelative && r.path.segments > 0;
}

bool NoDrive(const Rule& r)
{
    return r.path.root == PathRoot::Rooted && r.path.segments > 0;
}

bool UserVariable(const Rule& r)
{
    return r.path.userVariable;
}

bool MappedDrive(const Rule& r)
{
    const wchar_t drive = r.path.drive;
    return !r.path.adminShare && drive >= L'a' && drive <= L'z' &&
           (r.context.remoteDrives >> (drive - L'a') & 1u) != 0;
}

bool ShortName(const Rule& r)
{
    return r.path.shortName;
}

bool QuotedPath(const Rule& r)
{
    return r.path.quoted;
}

// Archives from Microsoft's list of extensions not to exclude, with the
// other archive and disk-image types Windows opens like folders.
constexpr std::wstring_view kArchiveExtensions[] = {
    L"zip", L"rar", L"7z", L"7zip", L"cab", L"iso", L"gz", L"tgz", L"tar", L"bz2", L"xz", L"img", L"vhd", L"vhdx",
    L"arj", L"lzh", L"ace",
};

bool ListedFile(const Rule& r);

// The hypervisor's own stores hold its disks by their types.
bool ArchiveExtension(const Rule& r)
{
    return AnyExtension(r, kArchiveExtensions) && !ListedFile(r);
}

// The rest of Microsoft's list: images, Flash and raw binaries, which carry
// payloads; it allows images on machines that are kept up to date.
constexpr std::wstring_view kPayloadExtensions[] = {L"gif", L"jpg", L"jpeg", L"png", L"fla", L"bin"};
// And temporary files, the type droppers and loaders stage their payloads
// as: risky wherever users and their programs write, not in a program's
// own folder below Program Files, which only its installer writes.
constexpr std::wstring_view kStagingExtensions[] = {L"tmp"};

bool InProgramFolder(const Rule& r) noexcept
{
    static constexpr std::wstring_view kTrees[] = {L"program files", L"program files (x86)"};
    return OnVolume(r) && r.segments.size() >= 2 && !r.segments[0].pattern && In(r.segments[0].text, kTrees);
}

bool PayloadExtension(const Rule& r)
{
    return AnyExtension(r, kPayloadExtensions) || (AnyExtension(r, kStagingExtensions) && !InProgramFolder(r));
}

bool EmptyPath(const Rule& r)
{
    return r.path.root == PathRoot::None;
}

constexpr Severity C = Severity::Critical, H = Severity::High, M = Severity::Medium;

constexpr Check kChecks[] = {
    {L"drive-root", C, L"a whole drive, volume or share", &DriveRoot},
    {L"match-all", C, L"only wildcards: every file in every folder", &MatchAll},
    {L"exec-extension", C, L"an executable or script type excluded by extension", &ExecExtension},
    {L"wildcard-extension", C, L"a wildcard extension: every type, executables included", &WildcardExtension},
    {L"windows-folder", C, L"the Windows folder or a folder in it", nullptr},
    {L"programdata", C, L"ProgramData, which every program and user can write", nullptr},
    {L"users-folder", C, L"the Users folder: every profile", nullptr},
    {L"profile-root", C, L"a user's whole profile", &ProfileRoot},
    {L"temp-folder", H, L"a temporary folder, where downloads and droppers land", nullptr},
    {L"appdata-folder", H, L"AppData, which its user and every program they run can write", nullptr},
    {L"user-folder", H,
     L"a user's known folder (Desktop, Documents, Pictures, Music, Videos and their kin) or a folder in every "
     L"profile, where downloads and attachments land",
     nullptr},
    {L"download-folder", H, L"a downloads folder", nullptr},
    {L"public-folder", H, L"the Public profile, which every user can write", nullptr},
    {L"recycle-bin", H, L"the recycle bin", nullptr},
    {L"perflogs", H, L"PerfLogs, which every user can write", nullptr},
    {L"startup-folder", H, L"a startup folder: what runs at logon", nullptr},
    {L"program-files", H, L"a whole Program Files tree: every installed program", nullptr},
    {L"tool-folder", H, L"a folder of shells, interpreters or Office: what they run goes unseen", nullptr},
    {L"server-folder", H,
     L"a web server's root or ASP.NET folder, or a mail server's web front end: where web shells hide", nullptr},
    {L"bare-name", H, L"a bare name with no folder: that name in every folder", &BareName},
    {L"system-tool", H, L"a shell, script host or system tool: what it runs goes unseen", &SystemTool},
    {L"many-wildcards", H, L"more than three wildcards", &ManyWildcards},
    {L"archive-extension", H, L"an archive type for a whole folder: what archives hold goes unseen",
     &ArchiveExtension},
    {L"relative-path", M, L"a relative path: what it names depends on the engine's current folder", &RelativePath},
    {L"drive-relative", M, L"drive-relative (C:name): depends on that drive's current folder", &DriveRelative},
    {L"no-drive", M, L"rooted without a drive: on whichever drive is current", &NoDrive},
    {L"user-variable", M,
     L"a user environment variable: the engine runs as LocalSystem and may read it differently or not at all",
     &UserVariable},
    {L"mapped-drive", M, L"a mapped network drive: the engine may see another share or none", &MappedDrive},
    {L"short-name", M, L"an 8.3 short name (~1): may name another folder than the long name", &ShortName},
    {L"quoted-path", M, L"a path in double quotes: the engine may take the quotes as part of the name", &QuotedPath},
    {L"payload-extension", M,
     L"an image, Flash, raw binary or temporary type, which can carry a payload (temporary: outside a program's "
     L"own folder)",
     &PayloadExtension},
    {L"empty-path", M, L"an empty path: what the engine makes of it is unknown", &EmptyPath},
};
static_assert(std::size(kChecks) <= 32, "a rule's findings are one 32-bit mask");

constexpr bool OrderedBySeverity()
{
    for (size_t i = 1; i < std::size(kChecks); ++i) {
        if (kChecks[i - 1].severity > kChecks[i].severity)
            return false;
    }
    return true;
}
static_assert(OrderedBySeverity(), "WorstSeverity takes the first check flagged as the worst");

constexpr uint32_t kAllChecks = std::size(kChecks) == 32 ? ~0u : (1u << std::size(kChecks)) - 1;

struct SeverityChecks {
    uint32_t masks[kSeverities] = {};
    constexpr SeverityChecks()
    {
        for (size_t c = 0; c < std::size(kChecks); ++c)
            masks[static_cast<size_t>(kChecks[c].severity)] |= 1u << c;
    }
    constexpr uint32_t operator[](size_t severity) const { return masks[severity]; }
};
// Each severity's checks as a mask: a rule's findings are sorted by it
// twice, and a loop over the table each time cost as much as the checks.
constexpr SeverityChecks kSeverityChecks;

constexpr uint8_t kNoCheck = 0xff;

constexpr uint8_t CheckIndex(std::wstring_view id)
{
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        if (id == kChecks[i].id)
            return kChecks[i].flags ? kNoCheck : static_cast<uint8_t>(i); // only checks of places
    }
    return kNoCheck;
}

// A set of names by their first two characters, one of 64 bits each: two
// names meet only where these do, or where one holds a wildcard or a
// short name's '~' among them (a short name begins as its long name does,
// and no place's name has a blank or a dot among its first two).
constexpr uint64_t kAnyLetter = ~uint64_t{0};

constexpr bool Loose(wchar_t c) noexcept
{
    return c == L'*' || c == L'?' || c == L'~';
}

constexpr uint64_t FirstLetter(std::wstring_view name) noexcept
{
    if (name.empty())
        return 0;
    const wchar_t second = name.size() > 1 ? name[1] : 0;
    if (Loose(name[0]) || Loose(second))
        return kAnyLetter;
    return uint64_t{1} << ((name[0] * 7u + second) & 63);
}

struct Place {
    PlacePath path;
    PlaceAnchor anchor;
    bool subtree;
    uint8_t check;
    uint8_t refines = kNoCheck; // a broader check this place's own finding stands for
    // Its '*' stands for every name: only a rule from a volume's root with
    // a lone '*' there reaches it ("users\*\x": x in every profile). Its
    // finding stands for what `refines` names, which that '*' reaches, and
    // counts only where the rule reaches no other place.
    bool everyName = false;
    uint64_t firstLetter = 0; // of its first name
    uint64_t letters = 0;     // of all its names
};

constexpr Place WithLetters(Place place)
{
    place.firstLetter = FirstLetter(place.path.segments[0].text);
    for (size_t i = 0; i < place.path.count; ++i)
        place.letters |= FirstLetter(place.path.segments[i].text);
    return place;
}

constexpr Place Tree(std::wstring_view path, std::wstring_view check, std::wstring_view refines = {})
{
    return WithLetters({MakePlacePath(path), PlaceAnchor::Volume, true, CheckIndex(check),
                        refines.empty() ? kNoCheck : CheckIndex(refines)});
}

constexpr Place Folder(std::wstring_view path, std::wstring_view check)
{
    return WithLetters({MakePlacePath(path), PlaceAnchor::Volume, false, CheckIndex(check)});
}

constexpr Place EveryName(std::wstring_view path, std::wstring_view check, std::wstring_view refines)
{
    Place place = Tree(path, check, refines);
    place.everyName = true;
    return place;
}

constexpr Place Anywhere(std::wstring_view path, std::wstring_view check, std::wstring_view refines = {})
{
    return WithLetters({MakePlacePath(path), PlaceAnchor::Anywhere, true, CheckIndex(check),
                        refines.empty() ? kNoCheck : CheckIndex(refines)});
}

// The risky places, folded, '*' for any one name. Tree: the folder and all
// below it; Folder: the folder alone (what lies below may be a vendor's
// own); Anywhere: below any folder. A rule holding a place is rated by it
// when that is worse than what the rule itself lies in.
constexpr Place kPlaces[] = {
    // Microsoft's folders not to exclude ("Common mistakes to avoid when
    // defining exclusions": %Windir%\Prefetch, System32\Spool, CatRoot2,
    // %Windir%\Temp), taken as the whole Windows folder: everything in it
    // runs as the system or loads into it.
    Tree(L"windows", L"windows-folder"),
    // Its system folders by their own names, for a relative rule
    // (System32\*.exe) that may stand below it.
    Tree(L"windows\\system32", L"windows-folder"),
    Tree(L"windows\\syswow64", L"windows-folder"),
    Tree(L"windows\\sysnative", L"windows-folder"),
    Tree(L"windows\\microsoft.net", L"windows-folder"),
    Tree(L"windows\\prefetch", L"windows-folder"),
    Tree(L"windows\\winsxs", L"windows-folder"),
    Folder(L"programdata", L"programdata"),
    Folder(L"users", L"users-folder"),
    // Microsoft's list again: C:\Temp, AppData\Local\Temp,
    // AppData\LocalLow\Temp, AppData\Roaming\Temp.
    Tree(L"temp", L"temp-folder"),
    Tree(L"tmp", L"temp-folder"),
    Anywhere(L"appdata\\local\\temp", L"temp-folder", L"appdata-folder"),
    Anywhere(L"appdata\\locallow", L"temp-folder", L"appdata-folder"),
    Anywhere(L"appdata\\roaming\\temp", L"temp-folder", L"appdata-folder"),
    Anywhere(L"local settings\\temp", L"temp-folder"),
    // What its user can write, where public detection rules for exclusions
    // added by malware look first (AppData, Desktop, Documents, Public).
    Tree(L"users\\*\\appdata", L"appdata-folder"),
    Anywhere(L"appdata\\roaming", L"appdata-folder"),
    Anywhere(L"appdata\\local", L"appdata-folder"),
    Tree(L"users\\*\\desktop", L"user-folder"),
    Tree(L"users\\*\\documents", L"user-folder"),
    Anywhere(L"downloads", L"download-folder"),
    // The rest of a profile's known folders ("KNOWNFOLDERID", Microsoft's
    // Win32 documentation): what a user saves, syncs or is sent lands in
    // them as it does on the Desktop.
    Tree(L"users\\*\\pictures", L"user-folder"),
    Tree(L"users\\*\\music", L"user-folder"),
    Tree(L"users\\*\\videos", L"user-folder"),
    Tree(L"users\\*\\favorites", L"user-folder"),
    Tree(L"users\\*\\links", L"user-folder"),
    Tree(L"users\\*\\contacts", L"user-folder"),
    Tree(L"users\\*\\searches", L"user-folder"),
    Tree(L"users\\*\\saved games", L"user-folder"),
    Tree(L"users\\*\\3d objects", L"user-folder"),
    Tree(L"users\\*\\onedrive*", L"user-folder"),
    // A folder of every profile, the Public one among them.
    EveryName(L"users\\*", L"user-folder", L"public-folder"),
    Tree(L"users\\public", L"public-folder", L"user-folder"),
    Tree(L"$recycle.bin", L"recycle-bin"),
    Tree(L"recycler", L"recycle-bin"),
    Tree(L"recycled", L"recycle-bin"),
    Tree(L"perflogs", L"perflogs"),
    // MITRE ATT&CK T1547.001 (Registry Run Keys / Startup Folder): the
    // startup folders of every user and of all users.
    Anywhere(L"start menu\\programs\\startup", L"startup-folder", L"appdata-folder"),
    Tree(L"programdata\\microsoft\\windows\\start menu\\programs\\startup", L"startup-folder"),
    Tree(L"users\\*\\appdata\\roaming\\microsoft\\windows\\start menu\\programs\\startup", L"startup-folder",
         L"appdata-folder"),
    // The Program Files trees themselves; a vendor's folder in them is not.
    Folder(L"program files", L"program-files"),
    Folder(L"program files (x86)", L"program-files"),
    Folder(L"program files\\common files", L"program-files"),
    Folder(L"program files (x86)\\common files", L"program-files"),
    Folder(L"program files\\windowsapps", L"program-files"),
    // Where the processes of Microsoft's list live (PowerShell, Java,
    // Python, Office) outside the Windows folder.
    Tree(L"program files\\windowspowershell", L"tool-folder"),
    Tree(L"program files (x86)\\windowspowershell", L"tool-folder"),
    Tree(L"program files\\powershell", L"tool-folder"),
    Tree(L"program files\\java", L"tool-folder"),
    Tree(L"program files (x86)\\java", L"tool-folder"),
    Tree(L"program files\\python*", L"tool-folder"),
    Tree(L"program files (x86)\\python*", L"tool-folder"),
    Tree(L"python2*", L"tool-folder"),
    Tree(L"python3*", L"tool-folder"),
    Tree(L"program files\\microsoft office", L"tool-folder"),
    Tree(L"program files (x86)\\microsoft office", L"tool-folder"),
    Tree(L"program files\\git", L"tool-folder"),
    Tree(L"program files\\nodejs", L"tool-folder"),
    // Where web shells were dropped and hid: Microsoft Threat Intelligence,
    // "HAFNIUM targeting Exchange Servers with 0-day exploits" (the web
    // root's aspnet_client, the front end's owa\auth, in Program Files or
    // a custom install folder) and CISA's alert AA21-062A on the same
    // campaign; Microsoft's "Analyzing attacks taking advantage of the
    // Exchange Server vulnerabilities" (the compiled pages in Temporary
    // ASP.NET Files). Web roots are named wwwroot by the web server and by
    // hosted sites alike. The mail server's own exclusion list ("Running
    // Windows antivirus software on Exchange servers") names none of its
    // web front ends.
    Tree(L"inetpub\\wwwroot", L"server-folder"),
    Anywhere(L"wwwroot", L"server-folder"),
    Anywhere(L"aspnet_client", L"server-folder"),
    Anywhere(L"temporary asp.net files", L"server-folder"),
    Tree(L"program files\\microsoft\\exchange server\\v1*\\frontend\\httpproxy", L"server-folder"),
    Tree(L"program files\\microsoft\\exchange server\\v1*\\clientaccess\\owa", L"server-folder"),
    Tree(L"program files\\microsoft\\exchange server\\v1*\\clientaccess\\ecp", L"server-folder"),
    Anywhere(L"frontend\\httpproxy", L"server-folder"),
    Anywhere(L"clientaccess\\owa", L"server-folder"),
    Anywhere(L"clientaccess\\ecp", L"server-folder"),
};

constexpr bool EveryPlaceHasACheck()
{
    for (const Place& place : kPlaces) {
        if (place.check == kNoCheck || place.path.count == 0)
            return false;
    }
    return true;
}
static_assert(EveryPlaceHasACheck(), "each place names a check of places by its id");

constexpr size_t kListedNames = 9;

// Files of one folder that a vendor's own guidance tells admins to exclude.
struct ListedFiles {
    PlacePath folder;
    std::array<PathSegment, kListedNames> names{}; // folded, '*' for any text
    uint8_t count = 0;
};

constexpr ListedFiles Files(std::wstring_view folder, std::initializer_list<std::wstring_view> names)
{
    ListedFiles files{MakePlacePath(folder)};
    for (std::wstring_view name : names)
        files.names[files.count++] = PlaceSegment(name);
    return files;
}

// The hypervisor's virtual disks, saved states and their kin.
constexpr ListedFiles VirtualDisks(std::wstring_view folder)
{
    return Files(folder, {L"*.vhd", L"*.vhdx", L"*.avhd", L"*.avhdx", L"*.vsv", L"*.iso", L"*.rct", L"*.vmcx",
                          L"*.vmrs"});
}

// What scanning locks or corrupts, by the vendors' own lists, as narrowly
// as they name it: a rule for one of these files, for the same pattern, or
// of kind 1 for their folder with only their types, opens no hole in the
// folder; the folder itself, or another type in it, still does.
// - Microsoft, "Virus scanning recommendations for Enterprise computers
//   that are running currently supported versions of Windows": Windows
//   Update's database and logs, the security database, Group Policy's
//   settings.
// - Microsoft, "Microsoft Defender Antivirus exclusions on Windows Server"
//   (the exclusions of server roles): the directory database and its logs
//   on a domain controller, and the hypervisor's virtual disks in its
//   default stores.
constexpr ListedFiles kListedFiles[] = {
    Files(L"windows\\softwaredistribution\\datastore", {L"datastore.edb"}),
    Files(L"windows\\softwaredistribution\\datastore\\logs",
          {L"edb*.log", L"edb*.jrs", L"res*.log", L"res*.jrs", L"edb.chk", L"tmp.edb"}),
    Files(L"windows\\security\\database", {L"*.edb", L"*.sdb", L"*.log", L"*.chk", L"*.jrs"}),
    Files(L"windows\\system32\\grouppolicy", {L"registry.pol"}),
    Files(L"windows\\system32\\grouppolicy\\machine", {L"registry.pol"}),
    Files(L"windows\\system32\\grouppolicy\\user", {L"registry.pol"}),
    Files(L"windows\\ntds", {L"ntds.dit", L"ntds.pat", L"edb*.log", L"res*.log", L"edb*.jrs", L"temp.edb", L"edb.chk"}),
    VirtualDisks(L"programdata\\microsoft\\windows\\hyper-v"),
    VirtualDisks(L"programdata\\microsoft\\windows\\hyper-v\\snapshots"),
    VirtualDisks(L"users\\public\\documents\\hyper-v\\virtual hard disks"),
};

// The segment names the file, or the same pattern as the list.
bool NamesListedFile(const PathSegment& rule, const PathSegment& listed)
{
    return rule.pattern ? rule.text == listed.text : SegmentsMeet(rule, listed);
}

bool AnyListed(const PathSegment& name, const ListedFiles& files)
{
    for (size_t k = 0; k < files.count; ++k) {
        if (NamesListedFile(name, files.names[k]))
            return true;
    }
    return false;
}

// Every type names "*.<type>" of the list.
bool AllTypesListed(std::span<const std::wstring_view> types, const ListedFiles& files)
{
    for (std::wstring_view type : types) {
        bool listed = false;
        for (size_t k = 0; !listed && k < files.count; ++k) {
            const std::wstring_view name = files.names[k].text;
            listed = name.substr(0, 2) == L"*." && name.substr(2) == type;
        }
        if (!listed)
            return false;
    }
    return true;
}

bool ListedFile(const Rule& r)
{
    if (!OnVolume(r))
        return false;
    const size_t n = r.segments.size();
    // A rule of kind 1 names the files of its folder with its extensions.
    const bool byType = r.byExtension && !r.extensions.empty();
    for (const ListedFiles& files : kListedFiles) {
        const size_t folder = files.folder.count;
        if (n != (byType ? folder : folder + 1))
            continue;
        bool same = true;
        for (size_t i = 0; same && i < folder; ++i)
            same = NamesListedFile(r.segments[i], files.folder.segments[i]);
        if (same && (byType ? AllTypesListed(r.extensions, files) : AnyListed(r.segments.back(), files)))
            return true;
    }
    return false;
}

// Each '*' of the place met by a lone '*' of a rule from a volume's root.
bool EveryNameMet(const Rule& r, RuleAnchor anchor, const PlacePath& place) noexcept
{
    if (anchor != RuleAnchor::Volume)
        return false;
    for (size_t i = 0; i < place.count; ++i) {
        if (place.segments[i].text == L"*" &&
            (i >= r.segments.size() || r.segments[i].text.find_first_not_of(L'*') != std::wstring_view::npos))
            return false;
    }
    return true;
}

uint32_t Bit(uint8_t check) noexcept
{
    return 1u << check;
}

// The checks of a mask of the worst severity among them.
uint32_t WorstOnly(uint32_t checks) noexcept
{
    Severity worst;
    if (!WorstSeverity(checks, worst))
        return 0;
    return checks & kSeverityChecks[static_cast<size_t>(worst)];
}

// `others`: what the rule's other checks found. The places a rule names
// are findings; those it only may reach, through a wildcard or a short
// name, or holds as a folder above them, are findings when they are worse
// than everything else it is flagged for.
uint32_t PlaceFindings(const Rule& r, uint32_t others)
{
    RuleAnchor anchor;
    switch (r.path.root) {
    case PathRoot::Drive:
    case PathRoot::Rooted:
    case PathRoot::Volume:
        anchor = RuleAnchor::Volume;
        break;
    case PathRoot::Unc:
        anchor = RuleAnchor::Share;
        break;
    case PathRoot::Relative:
    case PathRoot::DriveRelative:
        anchor = RuleAnchor::Loose;
        break;
    default:
        return 0;
    }
    if (r.segments.empty())
        return 0;
    uint64_t letters = 0;
    for (const PathSegment& segment : r.segments)
        letters |= FirstLetter(segment.text);
    const uint64_t firstLetter = FirstLetter(r.segments[0].text);
    uint32_t named = 0, reachable = 0, refined = 0, every = 0, everyRefines = 0;
    for (const Place& place : kPlaces) {
        // A place that may lie anywhere begins where some name of the rule
        // does, or a loose rule begins with one of its names: most rules
        // are passed over here, before a window is tried.
        if (place.anchor == PlaceAnchor::Anywhere && !(letters & place.firstLetter) &&
            !(anchor == RuleAnchor::Loose && (firstLetter & place.letters)))
            continue;
        const PlaceReach found = ReachOf(r.segments, anchor, place.path, place.anchor, place.subtree);
        if (found.reach == Reach::None)
            continue;
        if (place.everyName) {
            if (found.reach == Reach::AtOrUnder && EveryNameMet(r, anchor, place.path)) {
                every |= Bit(place.check);
                everyRefines |= Bit(place.refines);
            }
        } else if (found.reach == Reach::AtOrUnder && !found.byPattern) {
            named |= Bit(place.check);
            if (place.refines != kNoCheck)
                refined |= Bit(place.refines);
        } else {
            reachable |= Bit(place.check);
        }
    }
    if ((named | reachable | every) && ListedFile(r))
        return 0;
    if (every) {
        reachable &= ~everyRefines;
        if (!(named | reachable))
            named = every;
    }
    named &= ~refined;
    reachable = WorstOnly(reachable & ~refined & ~named);
    named = WorstOnly(named);
    Severity reachableWorst, namedWorst;
    if (WorstSeverity(reachable, reachableWorst) &&
        (!WorstSeverity(named | others, namedWorst) || reachableWorst < namedWorst))
        named |= reachable;
    return named;
}

// Folded before it is split: folding leaves the separators, the dots and
// the wildcards as they are, and the parts are views into one buffer.
void SplitExtensions(const std::wstring& text, std::wstring& folded, std::vector<std::wstring_view>& out)
{
    folded.assign(text);
    for (wchar_t& c : folded)
        c = FoldAscii(c);
    std::wstring_view rest = folded;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of(L";,| \t");
        std::wstring_view part = rest.substr(0, end);
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
        while (part.size() > 1 && part[0] == L'*' && part[1] == L'.')
            part.remove_prefix(2);
        while (!part.empty() && part[0] == L'.')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == L'.')
            part.remove_suffix(1);
        if (part.empty())
            continue;
        out.push_back(part);
    }
}

void SplitSegments(const NormalPath& path, std::vector<PathSegment>& segments)
{
    std::wstring_view rest = path.tail;
    segments.clear();
    segments.reserve(path.segments);
    // A share's server and name are no folder of a volume.
    uint32_t skip = path.root == PathRoot::Unc ? 2 : 0;
    while (!rest.empty()) {
        const size_t end = rest.find(L'\\');
        if (skip)
            --skip;
        else
            segments.push_back(RuleSegment(rest.substr(0, end)));
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
    }
}

} // namespace

const wchar_t* SeverityName(Severity severity) noexcept
{
    switch (severity) {
    case Severity::Critical:
        return L"critical";
    case Severity::High:
        return L"high";
    case Severity::Medium:
        break;
    }
    return L"medium";
}

std::span<const Check> Checks() noexcept
{
    return kChecks;
}

FlaggedChecks::FlaggedChecks(uint32_t checks) noexcept : m_table(kChecks), m_checks(checks & kAllChecks) {}

namespace {

// What the review of one rule leaves for the next: the buffers of its path,
// its segments and its extensions, so that a list is reviewed without a
// trip to the heap for each rule.
struct RuleBuffers {
    NormalPath path;
    std::wstring work;
    std::vector<PathSegment> segments;
    std::wstring extensionText;
    std::vector<std::wstring_view> extensions;
};

uint32_t RunChecks(const IgnoreRuleItem& rule, const Context& context, RuleBuffers& buffers)
{
    if (IsEngineRemoval(rule))
        return 0;
    NormalisePath(rule.fileName, buffers.path, buffers.work);
    const bool byExtension = UsesExtension(rule);
    buffers.extensions.clear();
    if (byExtension)
        SplitExtensions(rule.fileExt, buffers.extensionText, buffers.extensions);
    SplitSegments(buffers.path, buffers.segments);
    const CheckedRule reviewed{rule, buffers.path, buffers.segments, byExtension, buffers.extensions, context};
    uint32_t checks = 0;
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        if (kChecks[i].flags && kChecks[i].flags(reviewed))
            checks |= 1u << i;
    }
    return checks | PlaceFindings(reviewed, checks);
}

} // namespace

uint32_t CheckRule(const IgnoreRuleItem& rule, const Context& context)
{
    RuleBuffers buffers;
    return RunChecks(rule, context, buffers);
}

namespace {

void Count(RuleReview& review, size_t at, uint32_t checks)
{
    if (!checks)
        return;
    review.rules.push_back({static_cast<uint32_t>(at), checks});
    for (size_t severity = 0; severity < kSeverities; ++severity)
        review.counts[severity] += static_cast<size_t>(std::popcount(checks & kSeverityChecks[severity]));
}

} // namespace

RuleReview ReviewList(const IgnoreRuleVector& rules, const Context& context)
{
    RuleReview review;
    RuleBuffers buffers;
    for (size_t i = 0; i < rules.size(); ++i)
        Count(review, i, RunChecks(rules[i], context, buffers));
    return review;
}

bool ReviewMemo::Fits(const IgnoreRuleVector& before, const Context& context) const noexcept
{
    return m_checks == kChecks && m_checkCount == std::size(kChecks) &&
           m_context.remoteDrives == context.remoteDrives && m_found.size() == before.size() && m_known.size() == before.size();
}

RuleReview ReviewMemo::Review(const IgnoreRuleVector& rules, const IgnoreRuleVector& before, const Context& context)
{
    if (!Fits(before, context)) {
        // Another list, context or table: what was known is of no use.
        m_found.assign(before.size(), 0);
        m_known.assign(before.size(), false);
        m_context = context;
        m_checks = kChecks;
        m_checkCount = std::size(kChecks);
    }
    RuleReview review;
    RuleBuffers buffers;
    for (size_t i = 0; i < rules.size(); ++i) {
        const bool alike = i < before.size() && IsIdenticalRule(rules[i], before[i]);
        uint32_t checks = 0;
        if (alike && m_known[i]) {
            checks = m_found[i];
        } else {
            checks = RunChecks(rules[i], context, buffers);
            if (alike) {
                m_found[i] = checks;
                m_known[i] = true;
            }
        }
        Count(review, i, checks);
    }
    return review;
}

bool WorstSeverity(uint32_t checks, Severity& severity) noexcept
{
    // The table is ordered by severity: the lowest bit is the worst.
    checks &= kAllChecks;
    if (!checks)
        return false;
    severity = kChecks[std::countr_zero(checks)].severity;
    return true;
}

} // namespace review
