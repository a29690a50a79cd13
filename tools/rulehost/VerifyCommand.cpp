// verify: every record of the pass history and the chain across its
// generations, optionally against an anchor from the host's log.
#include <windows.h>

#include <string>
#include <vector>

#include "tools/rulehost/AnchorFile.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HistoryReport.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"verify";

// What cannot be told without an anchor kept off the machine.
constexpr wchar_t kWithoutAnchor[] =
    L"; without an anchor it cannot tell a removed last record, a removed older generation, a chain rewritten whole "
    L"or a history copied from another install";

const wchar_t* AnchoredName(history::Verdict::Anchored anchored)
{
    switch (anchored) {
    case history::Verdict::Anchored::Kept:
        return L"kept";
    case history::Verdict::Anchored::Carried:
        return L"carried";
    case history::Verdict::Anchored::Older:
        return L"older";
    case history::Verdict::Anchored::None:
        break;
    }
    return L"none";
}

int ExitOf(const history::Verdict& verdict)
{
    if (!verdict.intact)
        return EXIT_NOT_INTACT;
    return verdict.anchored == history::Verdict::Anchored::Older ? EXIT_NOT_KNOWN : EXIT_OK;
}

// The anchors of a file as collected from hosts' logs: one a line, bare or
// as a pass summary's "history=SEQ:HASH"; lines without one are skipped.
std::wstring RecordsText(const history::Files& files)
{
    const history::Reach reach = history::ReachOf(files);
    return L"records " + std::to_wstring(reach.firstSeq) + L" to " + std::to_wstring(reach.lastSeq) +
           L", each with its own hash and linked to the one before";
}

int VerifyAnchorFile(const Install& install, const history::Files& files, const std::wstring& path, bool json)
{
    std::vector<history::Anchor> anchors;
    std::vector<std::string> texts;
    std::wstring error;
    if (!ReadAnchorFile(path, anchors, texts, error)) {
        Err(L"rulehost: " + path + L": " + error + L"\n");
        return EXIT_BAD_INPUT;
    }
    const history::Verdict whole = history::Verify(files, nullptr);
    // The history is read and checked once; each anchor is then a look-up.
    const history::AnchorIndex index(files);
    int code = whole.intact ? EXIT_OK : EXIT_NOT_INTACT;
    JsonWriter out;
    out.BeginDocument(kName).Key(L"historyPath").String(install.HistoryPath());
    out.Key(L"intact").Bool(whole.intact).Key(L"anchors").BeginArray();
    std::wstring text = whole.intact ? L"History intact" : L"History NOT intact: " + whole.path +
                                                               (whole.line ? L":" + std::to_wstring(whole.line) : L"") +
                                                               L": " + Printable(Wide(whole.reason));
    text += L"; " + std::to_wstring(anchors.size()) + L" anchors from " + path + L"\n";
    for (size_t i = 0; i < anchors.size(); ++i) {
        const history::Verdict verdict = whole.intact ? index.Check(anchors[i]) : whole;
        if (!verdict.intact)
            code = EXIT_NOT_INTACT;
        else if (verdict.anchored == history::Verdict::Anchored::Older && code == EXIT_OK)
            code = EXIT_NOT_KNOWN;
        const std::string& said = verdict.intact ? verdict.note : verdict.reason;
        const std::wstring answer = !verdict.intact ? L"NOT as the anchor says"
                                    : verdict.anchored == history::Verdict::Anchored::Older ? L"not known"
                                                                                              : L"matches";
        out.BeginObject().Key(L"anchor").String(Wide(texts[i])).Key(L"intact").Bool(verdict.intact);
        out.Key(L"anchored").String(AnchoredName(verdict.anchored)).Key(L"note").String(Wide(said)).EndObject();
        text += L"  " + Wide(texts[i]) + L"  " + answer + (said.empty() ? L"" : L": " + Printable(Wide(said))) + L"\n";
    }
    out.EndArray().Key(L"exitCode").Number(code);
    if (json)
        OutDocument(out.EndObject().Text());
    else
        Out(text);
    return code;
}

int RunVerify(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const std::optional<std::wstring> anchorText = args.TakeValue(L"--anchor", kName);
    args.Positional(0, L"", kName);
    history::Anchor anchor;
    bool anchorFile = false;
    if (anchorText && !history::ParseAnchor(std::string(anchorText->begin(), anchorText->end()), anchor)) {
        if (::GetFileAttributesW(anchorText->c_str()) == INVALID_FILE_ATTRIBUTES)
            throw UsageError{L"--anchor needs SEQ:HASH as a pass summary's history= gives it, or a file of them, not '" +
                                 *anchorText + L"'",
                             kName};
        anchorFile = true;
    }
    history::Files files;
    if (!ReadInstallHistory(install, files))
        return EXIT_BAD_INPUT;
    if (anchorFile)
        return VerifyAnchorFile(install, files, *anchorText, json);
    const history::Verdict verdict = history::Verify(files, anchorText ? &anchor : nullptr);
    const auto entries = files.Entries();
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"historyPath").String(install.HistoryPath());
        out.Key(L"intact").Bool(verdict.intact).Key(L"entryCount").Number(static_cast<int64_t>(entries.size()));
        WriteReach(out, files);
        const history::Reach reach = history::ReachOf(files);
        out.Key(L"firstSeq").Number(static_cast<int64_t>(reach.firstSeq)).Key(L"lastSeq").Number(static_cast<int64_t>(reach.lastSeq));
        out.Key(L"anchor");
        if (anchorText)
            out.BeginObject().Key(L"seq").Number(static_cast<int64_t>(anchor.seq)).Key(L"hash").String(Wide(anchor.hash))
                .Key(L"anchored").String(AnchoredName(verdict.anchored)).Key(L"note").String(Wide(verdict.note)).EndObject();
        else
            out.Null();
        out.Key(L"failure");
        if (verdict.intact) {
            out.Null();
        } else {
            out.BeginObject().Key(L"path").String(verdict.path).Key(L"line").Number(static_cast<int64_t>(verdict.line));
            out.Key(L"seq").Number(static_cast<int64_t>(verdict.seq)).Key(L"reason").String(Wide(verdict.reason)).EndObject();
        }
        OutDocument(out.EndObject().Text());
        return ExitOf(verdict);
    }
    if (!verdict.intact) {
        Out(L"History NOT intact: " + verdict.path + (verdict.line ? L":" + std::to_wstring(verdict.line) : L"") +
            L": " + Printable(Wide(verdict.reason)) + L"\n");
        return EXIT_NOT_INTACT;
    }
    if (entries.empty()) {
        Out(L"History intact: no record yet in " + install.HistoryPath() +
            (anchorText ? L"" : L" (an anchor would tell a removed history)") + L"\n");
        return ExitOf(verdict);
    }
    std::wstring said;
    if (!anchorText)
        said = kWithoutAnchor;
    else if (verdict.anchored == history::Verdict::Anchored::Kept)
        said = L"; record " + std::to_wstring(anchor.seq) + L" matches the anchor";
    else
        said = L"; " + Printable(Wide(verdict.note));
    Out(L"History intact: " + RecordsText(files) + said + L"\n");
    return ExitOf(verdict);
}

} // namespace

const Command kVerifyCommand = {
    kName,
    L"check the pass history's records and chain (exit 6 when not intact)",
    L"usage: rulehost [--install DIR] verify [--anchor SEQ:HASH|FILE] [--json]\n"
    L"\n"
    L"Checks every record of DIR\\IgnoreRuleFile.history, of the generations before it\n"
    L"and of its base (the rules in effect before the oldest record kept): each\n"
    L"readable, matching its own SHA-256, numbered one after the other and linked to\n"
    L"the hash of the one before; a new generation begins with the hash of the rules\n"
    L"in effect; no torn last record. Names the first record that fails, and why.\n"
    L"Without an anchor it cannot tell a removed last record, a removed older\n"
    L"generation, a chain rewritten whole or a history copied from another install,\n"
    L"and says so.\n"
    L"\n"
    L"  --anchor SEQ:HASH  a pass summary's history= from the host's log, kept off the\n"
    L"                     machine: the record must be there with that hash (a prefix\n"
    L"                     of 8 or more hex digits; passes give 32), or no longer kept\n"
    L"                     but its hash carried on; so a history rewritten whole fails\n"
    L"  --anchor FILE      each anchor of FILE, one a line (bare, or history=SEQ:HASH\n"
    L"                     within a line as collected from hosts' logs)\n"
    L"  --json             one JSON document (see the README)\n"
    L"\n"
    L"Exit codes: 0 intact; 6 not intact, or not as an anchor says; 7 intact, but an\n"
    L"anchor's record is older than the history kept; 2 the history cannot be read,\n"
    L"DIR is no folder, or bad usage.\n",
    &RunVerify,
    kNeedsFolder,
};

} // namespace rulehost
