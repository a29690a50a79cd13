// The review's checks, each with a rule it must flag and a near miss it
// must not, through the ways one folder can be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/NormalPath.h"
#include "review/Review.h"
#include "standins/host/FakeParam.h"

namespace review {

namespace {

IgnoreRuleItem Rule(const wchar_t* type, const wchar_t* fileName, const wchar_t* ext = L"",
                    const wchar_t* addRule = L"0")
{
    return testhost::MakeRule(type, fileName, ext, L"1", L"0", L"0", L"0", addRule, L"");
}

// The ids of the checks that flag the rule, in table order, joined by ' '.
std::wstring Flags(const IgnoreRuleItem& rule, const Context& context = {})
{
    const uint32_t checks = CheckRule(rule, context);
    std::wstring ids;
    for (const Check& check : FlaggedChecks(checks))
        ids += (ids.empty() ? L"" : L" ") + std::wstring(check.id);
    return ids;
}

struct PathCase {
    const wchar_t* fileName;
    const wchar_t* flags; // check ids, as Flags writes them
};

// RuleType 2: FileName alone counts.
const PathCase kPathCases[] = {
    // drive roots and volumes
    {L"C:", L"drive-root"},
    {L"C:\\", L"drive-root"},
    {L"c:/", L"drive-root"},
    {L"C:\\*", L"drive-root"},
    {L"C:\\*.*", L"drive-root"},
    {L"C:\\\\\\", L"drive-root"},
    {L"C:\\Windows\\..", L"drive-root"},
    {L"C:\\.\\", L"drive-root"},
    {L"\\\\?\\C:\\", L"drive-root"},
    {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\", L"drive-root"},
    {L"\\\\fileserver\\share\\", L"drive-root"},
    {L"\\\\?\\UNC\\fileserver\\share", L"drive-root"},
    {L"\\\\fileserver\\c$\\", L"drive-root"},
    {L"\\", L"drive-root"},
    {L"C:\\Data", L""},
    {L"\\\\fileserver\\share\\builds", L""},
    {L"\\\\?\\UNC\\fileserver\\share\\builds", L""},
    // the Windows folder, ProgramData, Users and a profile
    {L"C:\\Windows", L"windows-folder"},
    {L"c:\\WINDOWS\\", L"windows-folder"},
    {L"C:/Windows/System32/", L"windows-folder"},
    {L"C:\\Windows.", L"windows-folder"},
    {L"C:\\Windows \\", L"windows-folder"},
    {L"C:\\Windows::$DATA", L"windows-folder"},
    {L"\\\\?\\C:\\Windows\\SysWOW64", L"windows-folder"},
    {L"C:\\Windows\\*", L"windows-folder"},
    {L"C:\\Temp\\..\\Windows", L"windows-folder"},
    {L"%SystemRoot%", L"windows-folder"},
    {L"%windir%\\system32", L"windows-folder"},
    {L"\\\\admin-pc\\c$\\windows", L"windows-folder"},
    {L"C:\\WindowsApps\\Tool", L""},
    {L"C:\\Windows\\System32\\spool\\drivers\\color", L"windows-folder"},
    {L"C:\\ProgramData", L"programdata"},
    {L"C:\\ProgramData\\\\", L"programdata"},
    {L"%ProgramData%", L"programdata"},
    {L"C:\\ProgramData\\Contoso\\Agent", L""},
    {L"C:\\Users", L"users-folder"},
    {L"C:\\Documents and Settings", L"users-folder"},
    {L"C:\\Users\\alice", L"profile-root"},
    {L"C:\\Users\\*", L"users-folder"},
    {L"C:\\Users\\*\\Desktop", L"user-folder"},
    {L"C:\\Users\\alice\\Documents\\Invoices", L"user-folder"},
    {L"C:\\UsersData", L""},
    {L"C:\\Users\\*\\Projects", L"user-folder"},
    {L"C:\\Users\\P*\\Projects", L"public-folder"},
    {L"C:\\Users\\*\\AppData\\Local\\Temp", L"temp-folder"},
    {L"C:\\Users\\alice\\Pictures\\Screenshots", L"user-folder"},
    {L"C:\\Users\\alice\\OneDrive - Contoso\\Desktop", L"user-folder"},
    {L"C:\\Users\\alice\\Pictureframes", L""},
    {L"\\\\fileserver\\admin$", L"windows-folder"},
    {L"\\\\fileserver\\admin$\\System32\\Tasks", L"windows-folder"},
    {L"\\\\fileserver\\print$", L"windows-folder"},
    {L"\\\\fileserver\\adminshare", L"drive-root"},
    {L"C:\\Windows:$I30:$INDEX_ALLOCATION", L"windows-folder"},
    {L"C:\\ProgramData:hidden.dll", L"programdata"},
    {L"D:\\Data:report.txt", L""},
    {L"%ProgramFiles% (x86)", L"program-files"},
    {L"%windir%x", L""},
    {L"C:\\DOCUME~1\\alice\\APPLIC~1", L"appdata-folder short-name"},
    {L"D:\\Sites\\wwwroot", L"server-folder"},
    {L"C:\\inetpub", L"server-folder"},
    {L"C:\\inetpub\\logs\\LogFiles", L""},
    {L"D:\\Sites\\wwwrootbackup", L""},
    // temporary, download and shared folders
    {L"D:\\Temp\\", L"temp-folder"},
    {L"C:\\Windows\\Temp", L"windows-folder"},
    {L"C:\\tmp\\build", L"temp-folder"},
    {L"C:\\Users\\alice\\AppData\\Local\\Temp", L"temp-folder"},
    {L"C:\\Users\\*\\AppData\\Local\\Temp\\", L"temp-folder"},
    {L"C:\\Users\\alice\\AppData\\LocalLow\\Game", L"temp-folder"},
    {L"%TEMP%", L"temp-folder user-variable"},
    {L"D:\\Templates\\", L""},
    {L"D:\\Work\\Temp", L""},
    {L"C:\\Users\\alice\\AppData\\Local\\Temporary Internet Cache", L"appdata-folder"},
    {L"C:\\Users\\bob\\Downloads", L"download-folder"},
    {L"D:\\Downloads\\Setup", L"download-folder"},
    {L"D:\\DownloadsArchive", L""},
    {L"C:\\Users\\Public", L"public-folder"},
    {L"C:\\Users\\Public\\Documents\\Quarterly report.xlsx", L"public-folder"},
    {L"C:\\Users\\Publications", L"profile-root"},
    {L"C:\\$Recycle.Bin", L"recycle-bin"},
    {L"C:\\$Recycle.Bin\\S-1-5-21-1", L"recycle-bin"},
    {L"C:\\PerfLogs", L"perflogs"},
    {L"C:\\PerfLogsOld", L""},
    {L"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", L"startup-folder"},
    {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\", L"startup-folder"},
    {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", L"startup-folder"},
    // names, tools and wildcards
    {L"agent.exe", L"bare-name"},
    {L"  agent.exe  ", L"bare-name"},
    {L"D:\\Tools\\agent.exe", L""},
    {L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", L"windows-folder system-tool"},
    {L"C:\\Windows\\System32\\cmd.exe", L"windows-folder system-tool"},
    {L"D:\\Tools\\PsExec\\RUNDLL32.EXE", L"system-tool"},
    {L"C:\\Windows\\System32\\cmd.exe.config", L"windows-folder"},
    {L"D:\\Tools\\cmdlets.exe", L""},
    {L"D:\\Logs\\*\\*\\*\\*.log", L"many-wildcards"},
    {L"D:\\Logs\\*\\*\\*.log", L""},
    {L"D:\\*\\*\\*.log", L"windows-folder"},
    // where the path is unclear
    {L"Tools\\agent", L"relative-path"},
    {L"..\\agent", L"relative-path"},
    {L"C:Tools", L"drive-relative"},
    {L"\\Tools", L"no-drive"},
    {L"%USERPROFILE%\\Projects", L"user-variable"},
    {L"%LOCALAPPDATA%\\Contoso", L"appdata-folder user-variable"},
    {L"%APPDATA%", L"appdata-folder user-variable"},
    {L"%ProgramFiles%\\Contoso", L""},
    {L"%ProgramFiles(x86)%", L"program-files"},
    {L"%UnknownVar%\\Contoso", L"relative-path"},
    {L"C:\\PROGRA~1\\Contoso", L"short-name"},
    {L"C:\\Program Files\\Contoso~Labs", L""},
    {L"", L"empty-path"},
    {L"   ", L"empty-path"},
    {L".", L"empty-path"},
};

TEST(ChecksTest, PathsAreFlaggedThroughEveryWayOfWritingThem)
{
    for (const PathCase& c : kPathCases)
        EXPECT_EQ(Flags(Rule(L"2", c.fileName)), c.flags) << "FileName " << testing::PrintToString(c.fileName);
}

struct ExtensionCase {
    const wchar_t* type;
    const wchar_t* ext;
    const wchar_t* flags;
};

const ExtensionCase kExtensionCases[] = {
    {L"1", L"exe", L"exec-extension"},
    {L"1", L"EXE", L"exec-extension"},
    {L"1", L"*.dll", L"exec-extension"},
    {L"1", L".ps1", L"exec-extension"},
    {L"1", L"log;js", L"exec-extension"},
    {L"1", L"exe.", L"exec-extension"},
    {L"1", L"exec", L""},
    {L"1", L"json", L""},
    {L"2", L"exe", L""},
    {L"1", L"*", L"wildcard-extension"},
    {L"1", L"*.*", L"wildcard-extension"},
    {L"1", L"ex?", L"wildcard-extension"},
    {L"1", L"zip", L"archive-extension"},
    {L"1", L"7Z", L"archive-extension"},
    {L"1", L"tmp", L"payload-extension"},
    {L"1", L"vhdx", L"archive-extension"},
    {L"1", L"zipx", L""},
    {L"2", L"zip", L""},
    {L"01", L"bat", L"exec-extension"},
};

TEST(ChecksTest, ExtensionsCountOnlyForRuleKindOne)
{
    for (const ExtensionCase& c : kExtensionCases)
        EXPECT_EQ(Flags(Rule(c.type, L"D:\\BuildServer\\Output", c.ext)), c.flags)
            << "RuleType " << testing::PrintToString(c.type) << " FileExt " << testing::PrintToString(c.ext);
}

TEST(ChecksTest, AMappedDriveCountsOnlyWhereTheMachineSaysSo)
{
    Context context;
    context.remoteDrives = 1u << ('m' - 'a');
    EXPECT_EQ(Flags(Rule(L"2", L"M:\\Projects"), context), L"mapped-drive");
    EXPECT_EQ(Flags(Rule(L"2", L"m:Projects"), context), L"drive-relative mapped-drive");
    EXPECT_EQ(Flags(Rule(L"2", L"N:\\Projects"), context), L"");
    EXPECT_EQ(Flags(Rule(L"2", L"M:\\Projects")), L"");
}

TEST(ChecksTest, ARuleCanOpenSeveralHolesAndARemovalOpensNone)
{
    EXPECT_EQ(Flags(Rule(L"1", L"C:\\", L"exe")), L"drive-root exec-extension");
    EXPECT_EQ(Flags(Rule(L"1", L"C:\\Users\\Public\\Downloads", L"*")),
              L"wildcard-extension download-folder public-folder");
    EXPECT_EQ(Flags(Rule(L"2", L"C:\\", L"", L"1")), L"");
    EXPECT_EQ(Flags(Rule(L"2", L"C:\\", L"", L"01")), L"");
}

TEST(ChecksTest, ReviewCountsFindingsBySeverityForFlaggedRulesOnly)
{
    const IgnoreRuleVector rules = {
        Rule(L"2", L"D:\\Tools\\agent.exe"), Rule(L"1", L"C:\\", L"exe"), Rule(L"2", L"D:\\Temp"),
        Rule(L"2", L"D:\\Data"), Rule(L"2", L"C:Tools"),
    };
    const RuleReview review = ReviewList(rules, {});
    ASSERT_EQ(review.rules.size(), 3u);
    EXPECT_EQ(review.rules[0].rule, 1u);
    EXPECT_EQ(review.rules[1].rule, 2u);
    EXPECT_EQ(review.rules[2].rule, 4u);
    EXPECT_EQ(review.counts[0], 2u);
    EXPECT_EQ(review.counts[1], 1u);
    EXPECT_EQ(review.counts[2], 1u);
    EXPECT_TRUE(review.Risky());
    Severity worst = Severity::Medium;
    ASSERT_TRUE(WorstSeverity(review.rules[2].checks, worst));
    EXPECT_EQ(worst, Severity::Medium);
    EXPECT_FALSE(ReviewList({Rule(L"2", L"D:\\Data"), Rule(L"2", L"C:Tools")}, {}).Risky());
}

TEST(ChecksTest, EveryCheckHasAStableIdAndAReason)
{
    std::vector<std::wstring> ids;
    for (const Check& check : Checks()) {
        EXPECT_NE(std::wstring(check.reason), L"");
        for (const std::wstring& id : ids)
            EXPECT_NE(id, check.id);
        ids.emplace_back(check.id);
    }
}

struct NormalCase {
    const wchar_t* fileName;
    PathRoot root;
    const wchar_t* tail;
};

TEST(NormalPathTest, NormalisedCopyKeepsOnlyWhatTheFileSystemResolves)
{
    const NormalCase cases[] = {
        {L"C:/Program Files//Contoso\\\\App\\", PathRoot::Drive, L"program files\\contoso\\app"},
        {L"\\\\?\\UNC\\Server\\Share\\a\\..\\b", PathRoot::Unc, L"server\\share\\b"},
        {L"\\\\server\\share\\..\\..", PathRoot::Unc, L"server\\share"},
        {L"\\??\\D:\\x\\.\\y. . \\z::$DATA", PathRoot::Drive, L"x\\y\\z"},
        {L"\\\\.\\D:\\x", PathRoot::Drive, L"x"},
        {L"C:\\..\\..\\x", PathRoot::Drive, L"x"},
        {L"a\\..\\..\\b", PathRoot::Relative, L"b"},
        {L"数据\\Ü", PathRoot::Relative, L"数据\\Ü"},
        {L" \"C:\\x\\\" ", PathRoot::Drive, L"x"},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\Windows", PathRoot::Volume, L"windows"},
        {L"\\Device\\HarddiskVolumeShadowCopy1", PathRoot::Volume, L""},
        {L"\\Device\\Mup\\server\\share\\x", PathRoot::Unc, L"server\\share\\x"},
        {L"\\??\\UNC\\server\\share", PathRoot::Unc, L"server\\share"},
        {L"C:\\Documents and Settings\\a\\Local Settings\\Application Data\\x", PathRoot::Drive,
         L"users\\a\\appdata\\local\\x"},
        {L"C:\\Users\\All Users\\Start Menu", PathRoot::Drive, L"programdata\\microsoft\\windows\\start menu"},
        {L"D:\\Data\\Application Data", PathRoot::Drive, L"data\\application data"},
        {L"%CommonProgramFiles(x86)%\\x", PathRoot::Drive, L"program files (x86)\\common files\\x"},
        {L"*.*", PathRoot::Relative, L""},
        {L"C:\\Windows:$I30:$INDEX_ALLOCATION\\System32", PathRoot::Drive, L"windows\\system32"},
        {L"C:\\ProgramData:payload.exe", PathRoot::Drive, L"programdata"},
        {L"C:\\Windows. ::$DATA", PathRoot::Drive, L"windows"},
        {L"%ProgramFiles% (x86)\\x", PathRoot::Drive, L"program files (x86)\\x"},
        {L"%windir%::$INDEX_ALLOCATION", PathRoot::Drive, L"windows"},
        {L"%SystemDrive%%HOMEPATH%\\x", PathRoot::Drive, L"users\\%username%\\x"},
        {L"%ExchangeInstallPath%Logging", PathRoot::Drive, L"program files\\microsoft\\exchange server\\v15\\logging"},
        {L"%windirx%", PathRoot::Relative, L"%windirx%"},
        {L"\\\\srv\\ADMIN$", PathRoot::Drive, L"windows"},
        {L"\\\\?\\UNC\\srv\\admin$\\Temp", PathRoot::Drive, L"windows\\temp"},
        {L"\\\\srv\\print$\\x64", PathRoot::Drive, L"windows\\system32\\spool\\drivers\\x64"},
        {L"\\\\srv\\admins", PathRoot::Unc, L"srv\\admins"},
        {L"C:\\DOCUME~1\\alice\\LOCALS~1\\Temp", PathRoot::Drive, L"users\\alice\\appdata\\local\\temp"},
        {L"\\\\srv\\c$\\DOCUME~1\\ALLUSE~1", PathRoot::Drive, L"programdata"},
        {L"C:\\Users\\bob\\MYDOCU~1", PathRoot::Drive, L"users\\bob\\documents"},
        {L"C:\\DOCUME~2\\x", PathRoot::Drive, L"users\\x"},
        {L"C:\\Users\\bob\\DOCUME~1", PathRoot::Drive, L"users\\bob\\docume~1"},
    };
    for (const NormalCase& c : cases) {
        const NormalPath path = NormalisePath(c.fileName);
        EXPECT_EQ(path.root, c.root) << testing::PrintToString(c.fileName);
        EXPECT_EQ(path.tail, c.tail) << testing::PrintToString(c.fileName);
    }
    EXPECT_TRUE(NormalisePath(L"a\\..\\..\\b").escapes);
    EXPECT_TRUE(NormalisePath(L"\"C:\\x\"").quoted);
    EXPECT_TRUE(NormalisePath(L"*\\*.*").matchAll);
    EXPECT_FALSE(NormalisePath(L"C:\\*").matchAll);
    EXPECT_EQ(NormalisePath(L"E:\\x").drive, L'e');
    EXPECT_TRUE(NormalisePath(L"C:\\DOCUME~1\\x").shortName);
    EXPECT_FALSE(NormalisePath(L"C:\\Program Files\\Contoso~Labs").shortName);
}

} // namespace

} // namespace review
