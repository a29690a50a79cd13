#include "tests/review/PublishedRules.h"

namespace {

constexpr const wchar_t* C = L"critical";
constexpr const wchar_t* H = L"high";
constexpr const wchar_t* M = L"medium";
constexpr const wchar_t* kQuiet = L"";

constexpr PublishedRule kRules[] = {
    // Microsoft Defender documentation, "Common mistakes to avoid when
    // defining exclusions": folder locations not to exclude.
    {L"2", L"%systemdrive%", L"", C, L"drive-root"},
    {L"2", L"C:", L"", C, L"drive-root"},
    {L"2", L"C:\\*", L"", C, L"drive-root"},
    {L"2", L"%ProgramFiles%\\Java", L"", H, L"tool-folder"},
    {L"2", L"C:\\Program Files\\Java\\jre-1.8\\bin", L"", H, L"tool-folder"},
    {L"2", L"C:\\Temp\\*", L"", H, L"temp-folder"},
    {L"2", L"C:\\Users\\", L"", C, L"users-folder"},
    {L"2", L"C:\\Users\\*", L"", C, L"users-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\Local\\Temp\\", L"", H, L"temp-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\LocalLow\\Temp\\", L"", H, L"temp-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\Roaming\\Temp\\", L"", H, L"temp-folder"},
    {L"2", L"%Windir%\\Prefetch", L"", C, L"windows-folder"},
    {L"2", L"C:\\Windows\\Prefetch\\*", L"", C, L"windows-folder"},
    {L"2", L"%Windir%\\System32\\Spool", L"", C, L"windows-folder"},
    {L"2", L"C:\\Windows\\System32\\CatRoot2", L"", C, L"windows-folder"},
    {L"2", L"C:\\Windows\\Temp\\*", L"", C, L"windows-folder"},
    // ... and the near misses beside them: a vendor's own folder (which the
    // same page warns of when documentation opens it whole), data on D:, a
    // log or tmp type in an application's folder, a name that only holds a
    // risky word.
    {L"2", L"C:\\Program Files\\Contoso\\", L"", kQuiet, L""},
    {L"2", L"%ProgramFiles(x86)%\\Contoso\\", L"", kQuiet, L""},
    {L"2", L"D:\\Database\\Data\\", L"", kQuiet, L""},
    {L"1", L"C:\\Program Files\\Contoso\\Logs", L"log", kQuiet, L""},
    {L"1", L"C:\\Program Files\\Contoso\\Cache", L"tmp", kQuiet, L""},
    {L"2", L"D:\\Backups\\WindowsImages\\", L"", kQuiet, L""},
    {L"2", L"C:\\Users\\alice\\source\\repos", L"", kQuiet, L""},
    {L"2", L"C:\\ProgramData\\Contoso\\Agent", L"", kQuiet, L""},

    // The same page: file extensions not to exclude.
    {L"1", L"D:\\Data", L"exe", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"dll;sys", C, L"exec-extension"},
    {L"1", L"D:\\Data", L".bat", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"*.cmd", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"com", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"cpl", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"hta", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"inf", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"java", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"jar", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"job", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"js", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"ko.gz", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"msi", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"ocx", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"ps1", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"py", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"reg", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"scr", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"url", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"vbe, vbs, wsf", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"7z", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"cab", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"gz", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"rar", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"tar", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"ZIP", H, L"archive-extension"},
    {L"1", L"D:\\Data", L"gif", M, L"payload-extension"},
    {L"1", L"D:\\Data", L"jpeg|jpg|png", M, L"payload-extension"},
    {L"1", L"D:\\Data", L"fla", M, L"payload-extension"},
    {L"1", L"D:\\Data", L"bin", M, L"payload-extension"},
    {L"1", L"D:\\Data", L"mdf", kQuiet, L""},
    {L"1", L"D:\\Data", L"json", kQuiet, L""},
    {L"1", L"D:\\Data", L"zipx", kQuiet, L""},
    {L"2", L"D:\\Data", L"exe", kQuiet, L""},

    // The same page: processes not to exclude, on every rule kind, with and
    // without ".exe", and its Linux and macOS list.
    {L"2", L"D:\\Apps\\AcroRd32.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\addinprocess32.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\bginfo.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\cdb.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\csi.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\dbghost.exe", L"", H, L"system-tool"},
    {L"2", L"C:\\Program Files\\dotnet\\dotnet.exe", L"", H, L"system-tool"},
    {L"2", L"C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE", L"", H, L"system-tool"},
    {L"2", L"C:\\Program Files\\Microsoft Office\\root\\Office16", L"", H, L"tool-folder"},
    {L"2", L"D:\\Apps\\fsiAnyCpu.exe", L"", H, L"system-tool"},
    {L"2", L"C:\\Program Files\\Internet Explorer\\iexplore.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\jdk\\bin\\java.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\lxssmanager.dll", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\ntsd.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\OUTLOOK.EXE", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\PsExec.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\powerpnt", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\powershell", L"", H, L"system-tool"},
    {L"1", L"D:\\Apps\\powershell.exe", L"log", H, L"system-tool"},
    {L"3", L"D:\\Apps\\rcsi.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\System.Management.Automation.dll", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\windbg.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\winword.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\wuauclt.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\python3", L"", H, L"system-tool"},
    {L"2", L"D:\\Apps\\zsh", L"", H, L"system-tool"},
    {L"2", L"C:\\Python311", L"", H, L"tool-folder"},
    {L"2", L"D:\\Apps\\agent.exe", L"", kQuiet, L""},
    {L"2", L"D:\\Apps\\cmdlets.exe", L"", kQuiet, L""},
    {L"2", L"D:\\Scans\\Print", L"", kQuiet, L""},
    {L"2", L"D:\\PythonProjects", L"", kQuiet, L""},
    {L"2", L"D:\\Apps\\powershell.exe.config", L"", kQuiet, L""},

    // Microsoft, "Virus scanning recommendations for Enterprise computers
    // that are running currently supported versions of Windows": files in
    // the Windows folder it says to exclude, beside the folders they lie in.
    {L"2", L"C:\\Windows\\SoftwareDistribution\\DataStore\\DataStore.edb", L"", kQuiet, L""},
    {L"2", L"%windir%\\SoftwareDistribution\\Datastore\\Logs\\edb.chk", L"", kQuiet, L""},
    {L"2", L"C:\\Windows\\SoftwareDistribution\\DataStore\\Logs\\edb*.jrs", L"", kQuiet, L""},
    {L"2", L"C:\\Windows\\Security\\Database\\*.edb", L"", kQuiet, L""},
    {L"1", L"C:\\Windows\\Security\\Database", L"sdb", kQuiet, L""},
    {L"2", L"%SystemRoot%\\System32\\GroupPolicy\\Machine\\Registry.pol", L"", kQuiet, L""},
    {L"2", L"C:\\Windows\\SoftwareDistribution\\DataStore", L"", C, L"windows-folder"},
    {L"2", L"C:\\Windows\\Security\\Database\\*.*", L"", C, L"windows-folder"},
    {L"2", L"C:\\Windows\\Security\\Database\\*.exe", L"", C, L"windows-folder"},
    {L"1", L"C:\\Windows\\Security\\Database", L"sdb;dll", C, L"windows-folder"},

    // Public detection rules for exclusions added by malware (Sigma's
    // "Windows Defender Exclusions Added" family, Elastic's "Windows Defender
    // Exclusions Added via PowerShell"): the user-writable places they
    // watch, in the spellings attackers write.
    {L"2", L"C:\\ProgramData", L"", C, L"programdata"},
    {L"2", L"C:\\Users\\Public", L"", H, L"public-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\Roaming", L"", H, L"appdata-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\Local\\Microsoft", L"", H, L"appdata-folder"},
    {L"2", L"C:\\Users\\alice\\AppData\\LocalLow", L"", H, L"temp-folder"},
    {L"2", L"C:\\Users\\alice\\AppData", L"", H, L"appdata-folder"},
    {L"2", L"%APPDATA%", L"", H, L"appdata-folder"},
    {L"2", L"%LOCALAPPDATA%\\Microsoft\\Windows", L"", H, L"appdata-folder"},
    {L"2", L"C:\\Users\\bob\\Desktop", L"", H, L"user-folder"},
    {L"2", L"C:\\Users\\bob\\Documents", L"", H, L"user-folder"},
    {L"2", L"\"C:\\Users\\bob\\Downloads\"", L"", H, L"download-folder"},
    {L"2", L"\"C:\\Windows\\System32\"", L"", C, L"quoted-path"},
    {L"2", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Windows", L"", C, L"windows-folder"},
    {L"2", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\", L"", C, L"drive-root"},
    {L"2", L"\\Device\\HarddiskVolume3\\ProgramData", L"", C, L"programdata"},
    {L"2", L"C:\\ProgramData\\Application Data", L"", C, L"programdata"},
    {L"2", L"C:\\Documents and Settings\\All Users", L"", C, L"programdata"},
    {L"2", L"C:\\Documents and Settings\\bob\\Local Settings\\Temp", L"", H, L"temp-folder"},
    {L"2", L"C:\\Documents and Settings\\bob\\Application Data", L"", H, L"appdata-folder"},
    {L"2", L"C:\\Users\\bob\\My Documents", L"", H, L"user-folder"},
    {L"2", L"C:\\PROGRA~3", L"", C, L"programdata"},
    {L"2", L"C:\\WINDOW~1\\System32", L"", C, L"windows-folder"},
    {L"2", L"C:\\Users\\alice\\APPDAT~1\\Roaming", L"", H, L"appdata-folder"},
    {L"2", L"%ProgramFiles(x86)%", L"", H, L"program-files"},
    {L"2", L"%CommonProgramFiles%", L"", H, L"program-files"},
    {L"2", L"C:\\Program Files\\", L"", H, L"program-files"},
    {L"2", L"%ComSpec%", L"", C, L"windows-folder"},
    {L"2", L"C:\\PROGRA~1\\Contoso", L"", M, L"short-name"},
    {L"2", L"C:\\Users\\alice\\AppData.bak", L"", kQuiet, L""},

    // The LOLBAS project (lolbas-project.github.io), "Binaries": what runs or
    // fetches an attacker's payload, and the folders that hold them.
    {L"2", L"C:\\Windows\\System32\\certutil.exe", L"", C, L"system-tool"},
    {L"2", L"D:\\Tools\\regsvr32.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\rundll32", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\msiexec.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\InstallUtil.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\cmstp.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\odbcconf.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\forfiles.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\pcalua.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\esentutl.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\diskshadow.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\msdt.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\wsl.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Tools\\print.exe", L"", H, L"system-tool"},
    {L"1", L"D:\\Tools\\Bitsadmin.exe", L"log", H, L"system-tool"},
    {L"2", L"D:\\Tools\\power*.exe", L"", H, L"system-tool"},
    {L"2", L"C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319", L"", C, L"windows-folder"},
    {L"2", L"C:\\Program Files\\WindowsPowerShell\\Modules", L"", H, L"tool-folder"},
    {L"2", L"C:\\Program Files\\PowerShell\\7", L"", H, L"tool-folder"},
    {L"2", L"WindowsPowerShell\\v1.0", L"", H, L"tool-folder"},
    {L"2", L"D:\\Tools\\certutil-docs\\readme.txt", L"", kQuiet, L""},
    {L"2", L"C:\\Program Files\\PowerShellUniversal", L"", kQuiet, L""},

    // MITRE ATT&CK T1562.001 (Impair Defenses: Disable or Modify Tools):
    // exclusions of whole drives, of types and of wildcard patterns.
    {L"2", L"*", L"", C, L"match-all"},
    {L"2", L"*.*", L"", C, L"match-all"},
    {L"2", L"*\\*", L"", C, L"match-all"},
    {L"1", L"C:\\", L"exe", C, L"exec-extension"},
    {L"1", L"D:\\Data", L"*", C, L"wildcard-extension"},
    {L"2", L"C:\\Win*", L"", C, L"windows-folder"},
    {L"2", L"C:\\*\\Temp", L"", C, L""},
    {L"2", L"System32\\*.exe", L"", C, L"windows-folder"},
    {L"2", L"?:\\Windows", L"", C, L"windows-folder"},
    {L"2", L"\\\\localhost\\c$\\Windows", L"", C, L"windows-folder"},
    {L"2", L"C:\\Users\\*\\AppData\\*", L"", H, L"appdata-folder"},
    {L"2", L"C:\\Users\\*\\App*", L"", H, L"appdata-folder"},
    {L"2", L"*.exe", L"", H, L"system-tool"},
    {L"2", L"D:\\Builds\\*\\obj", L"", kQuiet, L""},
    {L"2", L"E:\\Data\\*.mdf", L"", kQuiet, L""},
    {L"2", L"D:\\Logs\\*\\*\\*.log", L"", kQuiet, L""},

    // MITRE ATT&CK T1547.001 (Boot or Logon Autostart Execution: Registry Run
    // Keys / Startup Folder): the startup folders and the folders above them.
    {L"2", L"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", L"", H,
     L"startup-folder"},
    {L"2", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp", L"", H, L"startup-folder"},
    {L"2", L"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", L"", H, L"startup-folder"},
    {L"2", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu", L"", H, L"startup-folder"},
    {L"2", L"C:\\ProgramData\\Microsoft", L"", H, L"startup-folder"},
    {L"2", L"C:\\ProgramData\\Start Menu", L"", H, L"startup-folder"},
    {L"2", L"C:\\Documents and Settings\\alice\\Start Menu\\Programs\\Startup", L"", H, L"startup-folder"},
    {L"2", L"C:\\ProgramData\\Microsoft\\Windows\\Templates", L"", kQuiet, L""},
    {L"2", L"D:\\Media\\Start Menu Themes", L"", kQuiet, L""},
    // Microsoft Threat Intelligence, "HAFNIUM targeting Exchange Servers with
    // 0-day exploits", and CISA alert AA21-062A ("Mitigate Microsoft
    // Exchange Server Vulnerabilities"): where the web shells were written,
    // in the spellings the reports give them.
    {L"2", L"C:\\inetpub\\wwwroot\\aspnet_client\\", L"", H, L"server-folder"},
    {L"2", L"C:\\inetpub\\wwwroot\\aspnet_client\\system_web\\", L"", H, L"server-folder"},
    {L"2", L"%PROGRAMFILES%\\Microsoft\\Exchange Server\\V15\\FrontEnd\\HttpProxy\\owa\\auth\\", L"", H,
     L"server-folder"},
    {L"2", L"C:\\Exchange\\FrontEnd\\HttpProxy\\owa\\auth\\", L"", H, L"server-folder"},
    {L"2", L"%ExchangeInstallPath%FrontEnd\\HttpProxy\\ecp\\auth", L"", H, L"server-folder"},
    {L"2", L"C:\\Program Files\\Microsoft\\Exchange Server\\V15\\ClientAccess\\ecp", L"", H, L"server-folder"},
    {L"2", L"C:\\Program Files\\Microsoft\\Exchange Server\\V15", L"", H, L"server-folder"},
    {L"2", L"C:\\inetpub\\wwwroot", L"", H, L"server-folder"},
    {L"1", L"C:\\inetpub\\wwwroot", L"aspx", H, L"server-folder"},
    {L"2", L"C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\Temporary ASP.NET Files", L"", C,
     L"windows-folder"},
    // ... and the mail server's own exclusion list ("Running Windows
    // antivirus software on Exchange servers", Microsoft): its databases,
    // queues, logs and the IIS compression folder stay quiet.
    {L"2", L"%ExchangeInstallPath%Mailbox", L"", kQuiet, L""},
    {L"2", L"%ExchangeInstallPath%TransportRoles\\Data\\Queue", L"", kQuiet, L""},
    {L"2", L"%ExchangeInstallPath%Logging", L"", kQuiet, L""},
    {L"2", L"%ExchangeInstallPath%ClientAccess\\OAB", L"", kQuiet, L""},
    {L"2", L"%ExchangeInstallPath%FIP-FS", L"", kQuiet, L""},
    {L"2", L"%ExchangeInstallPath%GroupMetrics", L"", kQuiet, L""},
    {L"2", L"%SystemDrive%\\inetpub\\temp\\IIS Temporary Compressed Files", L"", kQuiet, L""},

    // Microsoft, "Microsoft Defender Antivirus exclusions on Windows Server":
    // the exclusions of server roles. The directory database and its logs on
    // a domain controller and the hypervisor's disks in its stores are quiet
    // as narrowly as the list names them; the folders whole, and other types
    // in them, are not.
    {L"2", L"%windir%\\Ntds\\ntds.dit", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\ntds.pat", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\EDB*.log", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\Res*.log", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\Edb*.jrs", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\TEMP.edb", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds\\edb.chk", L"", kQuiet, L""},
    {L"2", L"%windir%\\Ntds", L"", C, L"windows-folder"},
    {L"2", L"%windir%\\Ntds\\*.*", L"", C, L"windows-folder"},
    {L"1", L"%windir%\\Ntds", L"dit", C, L"windows-folder"},
    {L"1", L"%ProgramData%\\Microsoft\\Windows\\Hyper-V", L"vhd;vhdx;avhd;avhdx;vsv;iso;rct;vmcx;vmrs", kQuiet, L""},
    {L"1", L"%SystemDrive%\\ProgramData\\Microsoft\\Windows\\Hyper-V\\Snapshots", L"avhdx", kQuiet, L""},
    {L"1", L"%Public%\\Documents\\Hyper-V\\Virtual Hard Disks", L"vhdx", kQuiet, L""},
    {L"2", L"%Public%\\Documents\\Hyper-V\\Virtual Hard Disks\\*.vhdx", L"", kQuiet, L""},
    {L"2", L"%Public%\\Documents\\Hyper-V\\Virtual Hard Disks", L"", H, L"public-folder"},
    {L"1", L"%Public%\\Documents\\Hyper-V\\Virtual Hard Disks", L"vhdx;exe", C, L"exec-extension"},
    {L"1", L"%Public%\\Documents\\Hyper-V", L"vhdx", H, L"public-folder"},
    {L"1", L"D:\\Downloads", L"iso", H, L"download-folder"},

    // MITRE ATT&CK T1021.002 (Remote Services: SMB/Windows Admin Shares) and
    // T1564.004 (Hide Artifacts: NTFS File Attributes): the admin and folder
    // shares of another machine, streams and indexes of folders; with them
    // variables run into their segment, the legacy profile names and a
    // profile's known folders.
    {L"2", L"\\\\fileserver\\ADMIN$", L"", C, L"windows-folder"},
    {L"2", L"\\\\fileserver\\admin$\\Temp", L"", C, L"windows-folder"},
    {L"2", L"\\\\?\\UNC\\fileserver\\admin$\\System32\\Tasks", L"", C, L"windows-folder"},
    {L"2", L"\\\\fileserver\\print$", L"", C, L"windows-folder"},
    {L"2", L"C:\\ProgramData::$INDEX_ALLOCATION", L"", C, L"programdata"},
    {L"2", L"C:\\Windows\\Temp:$I30:$INDEX_ALLOCATION", L"", C, L"windows-folder"},
    {L"2", L"C:\\Users\\Public:payload.exe", L"", H, L"public-folder"},
    {L"2", L"%ProgramData%::$DATA", L"", C, L"programdata"},
    {L"2", L"%ProgramFiles% (x86)", L"", H, L"program-files"},
    {L"2", L"%SystemDrive%%HOMEPATH%\\Downloads", L"", H, L"download-folder"},
    {L"2", L"C:\\DOCUME~1\\bob\\LOCALS~1\\Temp", L"", H, L"temp-folder"},
    {L"2", L"C:\\DOCUME~1\\ALLUSE~1", L"", C, L"programdata"},
    {L"2", L"C:\\DOCUME~1\\bob\\MYDOCU~1\\MYPICT~1", L"", H, L"user-folder"},
    {L"2", L"C:\\Users\\*\\Music", L"", H, L"user-folder"},
    {L"2", L"C:\\Users\\*\\Saved Games", L"", H, L"user-folder"},
    {L"2", L"C:\\Users\\bob\\Favorites", L"", H, L"user-folder"},
    {L"2", L"C:\\Users\\bob\\Videos\\Captures", L"", H, L"user-folder"},
    {L"2", L"\\\\fileserver\\admins", L"", C, L"drive-root"},
    {L"2", L"D:\\Data:Zone.Identifier", L"", kQuiet, L""},
    {L"2", L"C:\\Users\\bob\\Musicals", L"", kQuiet, L""},

    // Microsoft's extension list, wholly: its temporary type where droppers
    // stage payloads, not in a program's own folder.
    {L"1", L"C:\\Users\\bob\\AppData\\Local", L"tmp", H, L"payload-extension"},
    {L"1", L"D:\\Data", L"tmp", M, L"payload-extension"},
    {L"1", L"C:\\Program Files (x86)\\Contoso\\Cache", L"tmp", kQuiet, L""},
};

} // namespace

std::span<const PublishedRule> PublishedRules() noexcept
{
    return kRules;
}
