// journal: what the stand-in engine received, one ExecCmd call a line.
#include <windows.h>

#include <stdexcept>

#include "service/AVService.h"
#include "standins/engine/Journal.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/Json.h"
#include "tools/rulehost/SystemError.h"
#include "tools/rulehost/TextTable.h"
#include "store/Utf8.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"journal";

std::wstring Action(int msgType)
{
    if (msgType == 0)
        return L"add";
    if (msgType == 1)
        return L"remove";
    return L"msgType " + std::to_wstring(msgType);
}

std::wstring Modules(int modType)
{
    static const struct {
        int bit;
        const wchar_t* name;
    } kModules[] = {
        {MOD_FILE_MON, L"FileMon"}, {MOD_HIPS, L"Hips"}, {MOD_NEGLESUO, L"Neglesuo"}, {MOD_FILE_BACKUP, L"Filebackup"}};
    std::wstring text;
    for (const auto& module : kModules) {
        if (modType & module.bit)
            text += (text.empty() ? L"" : L"+") + std::wstring(module.name);
    }
    if (const int rest = modType & ~(MOD_FILE_MON | MOD_HIPS | MOD_NEGLESUO | MOD_FILE_BACKUP))
        text += (text.empty() ? L"" : L"+") + std::to_wstring(rest);
    return text.empty() ? L"-" : text;
}

std::wstring Unterminated(bool terminated)
{
    return terminated ? L"" : L" (no NUL in " + std::to_wstring(AV_RULE_TEXT_UNITS) + L" units)";
}

bool ClearJournal(const std::wstring& path)
{
    if (::DeleteFileW(path.c_str()))
        return true;
    const DWORD error = ::GetLastError();
    Err(L"rulehost: cannot clear " + path + L": " + SystemErrorText(error) + L"\n");
    return false;
}

void WriteJournalJson(const std::wstring& path, const std::vector<engine::JournalEntry>& entries, bool cleared)
{
    JsonWriter json;
    json.BeginDocument(kName).Key(L"journalPath").String(path).Key(L"entries").BeginArray();
    size_t adds = 0, removes = 0;
    for (const engine::JournalEntry& entry : entries) {
        json.BeginObject().Key(L"cmd");
        if (entry.nullBlock)
            json.Null();
        else
            json.Number(entry.cmd);
        json.Key(L"hasEngineRecord").Bool(entry.hasRecord);
        if (entry.hasRecord) {
            adds += entry.msgType == 0;
            removes += entry.msgType == 1;
            json.Key(L"action").String(Action(entry.msgType)).Key(L"msgType").Number(entry.msgType);
            json.Key(L"fileType").Number(entry.fileType).Key(L"modType").Number(entry.modType);
            json.Key(L"modules").String(Modules(entry.modType)).Key(L"enginePath").String(entry.path);
            json.Key(L"pathTerminated").Bool(entry.pathTerminated).Key(L"fileExtCon").String(entry.fileExtCon);
            json.Key(L"extTerminated").Bool(entry.extTerminated);
        }
        json.EndObject();
    }
    json.EndArray().Key(L"counts").BeginObject().Key(L"calls").Number(static_cast<int64_t>(entries.size()));
    json.Key(L"add").Number(static_cast<int64_t>(adds)).Key(L"remove").Number(static_cast<int64_t>(removes));
    json.EndObject().Key(L"cleared").Bool(cleared).EndObject();
    OutDocument(json.Text());
}

int RunJournal(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const bool clear = args.TakeFlag(L"--clear");
    args.Positional(0, L"", kName);
    const std::wstring folder = EngineVersionDir(install);
    if (folder.empty()) {
        Err(L"rulehost: no engine version in " + install.EngineDir() +
            L"version.ini (section version, key softver) nor in the registry\n");
        return EXIT_FAILED;
    }
    const std::wstring path = folder + engine::JOURNAL_FILE_NAME;
    std::vector<engine::JournalEntry> entries;
    try {
        entries = engine::ReadJournal(path);
    } catch (const std::exception& error) {
        Err(L"rulehost: cannot read " + path + L": " + store::FromUtf8(error.what()) +
            L"\n");
        return EXIT_FAILED;
    }
    if (json) {
        // Cleared first, so the document tells whether it worked.
        bool cleared = false;
        if (clear && !entries.empty()) {
            if (!ClearJournal(path))
                return EXIT_FAILED;
            cleared = true;
        }
        WriteJournalJson(path, entries, cleared);
        return EXIT_OK;
    }
    if (entries.empty()) {
        Out(L"Engine journal " + path + L": nothing received.\n");
    } else {
        Out(L"Engine journal " + path + L": " + std::to_wstring(entries.size()) + L" calls of ExecCmd\n\n");
        TextTable table({L"#", L"action", L"fileType", L"modules", L"path", L"fileExtCon"});
        for (size_t i = 0; i < entries.size(); ++i) {
            const engine::JournalEntry& entry = entries[i];
            const std::wstring number = std::to_wstring(i + 1);
            if (entry.nullBlock) {
                table.AddRow({number, L"(no command block)"});
            } else if (!entry.hasRecord) {
                table.AddRow({number, L"cmd " + std::to_wstring(entry.cmd) + L" (no rule record)"});
            } else {
                table.AddRow({number, Action(entry.msgType), std::to_wstring(entry.fileType), Modules(entry.modType),
                              entry.path + Unterminated(entry.pathTerminated),
                              entry.fileExtCon + Unterminated(entry.extTerminated)});
            }
        }
        Out(table.Render());
    }
    if (clear && !entries.empty()) {
        if (!ClearJournal(path))
            return EXIT_FAILED;
        Out(L"\n(journal cleared)\n");
    }
    return EXIT_OK;
}

} // namespace

const Command kJournalCommand = {
    kName,
    L"print what the stand-in engine received, as a table",
    L"usage: rulehost [--install DIR] journal [--clear] [--json]\n"
    L"\n"
    L"Prints the journal that the stand-in engine SvrSDK.dll keeps in its version\n"
    L"folder (DIR\\AntiVirus\\<softver of version.ini>\\SvrSDK.journal): one line per\n"
    L"ExecCmd call with the rule record it received. action is the record's msgType\n"
    L"(0 add, 1 remove); modules are the bits of modType.\n"
    L"\n"
    L"  --clear   empty the journal after printing it, so the next journal shows\n"
    L"            only what a later apply sends\n"
    L"  --json    one JSON document: the calls in order and their counts (see the\n"
    L"            README)\n"
    L"\n"
    L"Exit codes: 0 done; 1 no engine version found, or the journal cannot be read\n"
    L"or cleared; 2 DIR is missing, no folder or has no AntiVirus folder, or bad\n"
    L"usage.\n",
    &RunJournal,
    kNeedsEngine,
};

} // namespace rulehost
