#include "policy/RiskChecks.h"

#include <cwchar>
#include <string_view>

#include "policy/EngineFit.h"

namespace {

using Rule = ReviewedRule;

bool In(std::wstring_view text, std::initializer_list<std::wstring_view> set) noexcept
{
    for (std::wstring_view item : set) {
        if (text == item)
            return true;
    }
    return false;
}

// On the local volume the path names: a drive, a volume or the current one.
bool OnVolume(const Rule& r) noexcept
{
    return r.path.root == PathRoot::Drive || r.path.root == PathRoot::Volume || r.path.root == PathRoot::Rooted;
}

bool VolumeFolder(const Rule& r, std::initializer_list<std::wstring_view> folders) noexcept
{
    return OnVolume(r) && In(r.path.tail, folders);
}

bool VolumeSubtree(const Rule& r, std::initializer_list<std::wstring_view> folders) noexcept
{
    if (!OnVolume(r))
        return false;
    for (std::wstring_view folder : folders) {
        if (StartsWithSegments(r.path.tail, folder))
            return true;
    }
    return false;
}

bool AnyExtension(const Rule& r, std::initializer_list<std::wstring_view> set) noexcept
{
    if (!r.byExtension)
        return false;
    for (const std::wstring& ext : r.extensions) {
        if (In(ext, set))
            return true;
    }
    return false;
}

std::wstring_view FirstSegment(const std::wstring& tail) noexcept
{
    return std::wstring_view(tail).substr(0, tail.find(L'\\'));
}

bool IsUsersFolder(std::wstring_view segment) noexcept
{
    return segment == L"users" || segment == L"documents and settings";
}

bool DriveRoot(const Rule& r)
{
    const AnalysisPath& p = r.path;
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

bool ExecExtension(const Rule& r)
{
    return AnyExtension(r, {L"exe", L"dll", L"sys", L"scr", L"com", L"bat", L"cmd", L"ps1", L"psm1", L"vbs",
                            L"vbe", L"js", L"jse", L"wsf", L"wsh", L"hta", L"msi", L"msp", L"cpl", L"ocx",
                            L"jar", L"reg", L"lnk", L"pif", L"drv"});
}

bool WildcardExtension(const Rule& r)
{
    if (!r.byExtension)
        return false;
    for (const std::wstring& ext : r.extensions) {
        if (ext.find_first_of(L"*?") != std::wstring::npos)
            return true;
    }
    return false;
}

bool WindowsFolder(const Rule& r)
{
    return VolumeFolder(r, {L"windows", L"windows\\system32", L"windows\\syswow64", L"windows\\sysnative",
                            L"windows\\system32\\drivers"});
}

bool ProgramData(const Rule& r)
{
    return VolumeFolder(r, {L"programdata", L"users\\all users", L"documents and settings\\all users"});
}

bool UsersFolder(const Rule& r)
{
    return OnVolume(r) && r.path.segments == 1 && IsUsersFolder(r.path.tail);
}

bool ProfileRoot(const Rule& r)
{
    if (!OnVolume(r) || r.path.segments != 2 || !IsUsersFolder(FirstSegment(r.path.tail)))
        return false;
    return !In(LastSegment(r.path.tail), {L"public", L"all users"});
}

bool TempFolder(const Rule& r)
{
    const std::wstring& tail = r.path.tail;
    return VolumeSubtree(r, {L"windows\\temp", L"temp", L"tmp"}) || ContainsSegments(tail, L"appdata\\local\\temp") ||
           ContainsSegments(tail, L"appdata\\locallow") || ContainsSegments(tail, L"local settings\\temp");
}

bool DownloadFolder(const Rule& r)
{
    return ContainsSegments(r.path.tail, L"downloads");
}

bool PublicFolder(const Rule& r)
{
    return VolumeSubtree(r, {L"users\\public"});
}

bool RecycleBin(const Rule& r)
{
    return VolumeSubtree(r, {L"$recycle.bin", L"recycler", L"recycled"});
}

bool PerfLogs(const Rule& r)
{
    return VolumeSubtree(r, {L"perflogs"});
}

bool StartupFolder(const Rule& r)
{
    return ContainsSegments(r.path.tail, L"start menu\\programs\\startup") ||
           VolumeSubtree(r, {L"windows\\system32\\tasks", L"windows\\tasks"});
}

bool BareName(const Rule& r)
{
    return r.path.root == PathRoot::Relative && r.path.segments == 1 && !r.path.escapes;
}

bool SystemTool(const Rule& r)
{
    if (r.byExtension)
        return false;
    return In(LastSegment(r.path.tail),
              {L"cmd.exe", L"powershell.exe", L"powershell_ise.exe", L"pwsh.exe", L"wscript.exe", L"cscript.exe",
               L"mshta.exe", L"rundll32.exe", L"regsvr32.exe", L"msbuild.exe", L"svchost.exe", L"schtasks.exe",
               L"wmic.exe", L"bitsadmin.exe", L"certutil.exe", L"installutil.exe", L"msiexec.exe", L"regasm.exe",
               L"regsvcs.exe", L"cmstp.exe", L"conhost.exe", L"explorer.exe"});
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
    const std::wstring& tail = r.path.tail;
    for (size_t at = tail.find(L'~'); at != std::wstring::npos; at = tail.find(L'~', at + 1)) {
        if (at + 1 < tail.size() && tail[at + 1] >= L'0' && tail[at + 1] <= L'9')
            return true;
    }
    return false;
}

bool ArchiveExtension(const Rule& r)
{
    return AnyExtension(r, {L"zip", L"rar", L"7z", L"cab", L"iso", L"gz", L"tgz", L"tar", L"bz2", L"xz", L"img",
                            L"vhd", L"vhdx"});
}

bool EmptyPath(const Rule& r)
{
    return r.path.root == PathRoot::None;
}

constexpr RiskSeverity C = RiskSeverity::Critical, H = RiskSeverity::High, M = RiskSeverity::Medium;

constexpr RiskCheck kChecks[] = {
    {L"drive-root", C, L"a whole drive, volume or share", &DriveRoot},
    {L"exec-extension", C, L"an executable or script type excluded by extension", &ExecExtension},
    {L"wildcard-extension", C, L"a wildcard extension: every type, executables included", &WildcardExtension},
    {L"windows-folder", C, L"the Windows folder or its system folders", &WindowsFolder},
    {L"programdata", C, L"ProgramData, which every program and user can write", &ProgramData},
    {L"users-folder", C, L"the Users folder: every profile", &UsersFolder},
    {L"profile-root", C, L"a user's whole profile", &ProfileRoot},
    {L"temp-folder", H, L"a temporary folder, where downloads and droppers land", &TempFolder},
    {L"download-folder", H, L"a downloads folder", &DownloadFolder},
    {L"public-folder", H, L"the Public profile, which every user can write", &PublicFolder},
    {L"recycle-bin", H, L"the recycle bin", &RecycleBin},
    {L"perflogs", H, L"PerfLogs, which every user can write", &PerfLogs},
    {L"startup-folder", H, L"a startup or scheduled-tasks folder: what runs at logon", &StartupFolder},
    {L"bare-name", H, L"a bare name with no folder: that name in every folder", &BareName},
    {L"system-tool", H, L"a shell, script host or system tool: what it runs goes unseen", &SystemTool},
    {L"many-wildcards", H, L"more than three wildcards", &ManyWildcards},
    {L"relative-path", M, L"a relative path: what it names depends on the engine's current folder", &RelativePath},
    {L"drive-relative", M, L"drive-relative (C:name): depends on that drive's current folder", &DriveRelative},
    {L"no-drive", M, L"rooted without a drive: on whichever drive is current", &NoDrive},
    {L"user-variable", M,
     L"a user environment variable: the engine runs as LocalSystem and may read it differently or not at all",
     &UserVariable},
    {L"mapped-drive", M, L"a mapped network drive: the engine may see another share or none", &MappedDrive},
    {L"short-name", M, L"an 8.3 short name (~1): may name another folder than the long name", &ShortName},
    {L"archive-extension", M, L"an archive type for a whole folder: what archives hold goes unseen",
     &ArchiveExtension},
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

void SplitExtensions(const std::wstring& text, std::vector<std::wstring>& out)
{
    std::wstring_view rest = text;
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
        out.push_back(FoldedAscii(std::wstring(part)));
    }
}

} // namespace

const wchar_t* SeverityName(RiskSeverity severity) noexcept
{
    switch (severity) {
    case RiskSeverity::Critical:
        return L"critical";
    case RiskSeverity::High:
        return L"high";
    case RiskSeverity::Medium:
        break;
    }
    return L"medium";
}

std::span<const RiskCheck> RiskChecks() noexcept
{
    return kChecks;
}

uint32_t ReviewRule(const IgnoreRuleItem& rule, const ReviewContext& context)
{
    if (IsEngineRemoval(rule))
        return 0;
    ReviewedRule reviewed{rule, NormalisePath(rule.csFileName), UsesExtension(rule), {}, context};
    if (reviewed.byExtension)
        SplitExtensions(rule.csFileExt, reviewed.extensions);
    uint32_t checks = 0;
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        if (kChecks[i].flags(reviewed))
            checks |= 1u << i;
    }
    return checks;
}

RuleReview ReviewRules(const IgnoreRuleVector& rules, const ReviewContext& context)
{
    RuleReview review;
    for (size_t i = 0; i < rules.size(); ++i) {
        const uint32_t checks = ReviewRule(rules[i], context);
        if (!checks)
            continue;
        review.rules.push_back({static_cast<uint32_t>(i), checks});
        for (size_t c = 0; c < std::size(kChecks); ++c) {
            if (checks >> c & 1u)
                ++review.counts[static_cast<size_t>(kChecks[c].severity)];
        }
    }
    return review;
}

bool WorstSeverity(uint32_t checks, RiskSeverity& severity) noexcept
{
    // The table is ordered by severity: the lowest bit is the worst.
    for (size_t c = 0; c < std::size(kChecks); ++c) {
        if (checks >> c & 1u) {
            severity = kChecks[c].severity;
            return true;
        }
    }
    return false;
}
