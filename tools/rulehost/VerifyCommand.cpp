// verify: every record of the pass history and the chain across its
// generations, optionally against an anchor from the host's log.
#include <string>

#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HistoryReport.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"verify";

int RunVerify(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const std::optional<std::wstring> anchorText = args.TakeValue(L"--anchor", kName);
    args.Positional(0, L"", kName);
    history::Anchor anchor;
    if (anchorText && !history::ParseAnchor(std::string(anchorText->begin(), anchorText->end()), anchor))
        throw UsageError{L"--anchor needs SEQ:HASH as a pass summary's history= gives it, not '" + *anchorText + L"'",
                         kName};
    history::Files files;
    if (!ReadInstallHistory(install, files))
        return EXIT_BAD_INPUT;
    const history::Verdict verdict = history::Verify(files, anchorText ? &anchor : nullptr);
    const auto entries = files.Entries();
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"historyPath").String(install.HistoryPath());
        out.Key(L"intact").Bool(verdict.intact).Key(L"entryCount").Number(static_cast<int64_t>(entries.size()));
        out.Key(L"firstSeq").Number(entries.empty() ? 0 : static_cast<int64_t>(entries.front()->entry.seq));
        out.Key(L"lastSeq").Number(entries.empty() ? 0 : static_cast<int64_t>(entries.back()->entry.seq));
        out.Key(L"anchor");
        if (anchorText)
            out.BeginObject().Key(L"seq").Number(static_cast<int64_t>(anchor.seq)).Key(L"hash").String(Wide(anchor.hash)).EndObject();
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
        return verdict.intact ? EXIT_OK : EXIT_NOT_INTACT;
    }
    if (!verdict.intact) {
        Out(L"History NOT intact: " + verdict.path + (verdict.line ? L":" + std::to_wstring(verdict.line) : L"") +
            L": " + Printable(Wide(verdict.reason)) + L"\n");
        return EXIT_NOT_INTACT;
    }
    if (entries.empty()) {
        Out(L"History intact: no record yet in " + install.HistoryPath() +
            (anchorText ? L"" : L" (an anchor would tell a removed history)") + L"\n");
        return EXIT_OK;
    }
    Out(L"History intact: records " + std::to_wstring(entries.front()->entry.seq) + L" to " +
        std::to_wstring(entries.back()->entry.seq) + L", each with its own hash and linked to the one before" +
        (anchorText ? L"; record " + std::to_wstring(anchor.seq) + L" matches the anchor" : L"") + L"\n");
    return EXIT_OK;
}

} // namespace

const Command kVerifyCommand = {
    kName,
    L"check the pass history's records and chain (exit 6 when not intact)",
    L"usage: rulehost [--install DIR] verify [--anchor SEQ:HASH] [--json]\n"
    L"\n"
    L"Checks every record of DIR\\IgnoreRuleFile.history and of the generation before\n"
    L"it: each readable, matching its own SHA-256, numbered one after the other and\n"
    L"linked to the hash of the one before; a new generation begins with the rules in\n"
    L"effect; no torn last record. Names the first record that fails, and why.\n"
    L"\n"
    L"  --anchor SEQ:HASH  a pass summary's history= from the host's log, kept off the\n"
    L"                     machine: the record must be there with that hash (a prefix\n"
    L"                     of 8 or more hex digits), so a history rewritten whole fails\n"
    L"  --json             one JSON document (see the README)\n"
    L"\n"
    L"Exit codes: 0 intact; 6 not intact, or not as the anchor says; 2 the history\n"
    L"cannot be read, DIR is no folder, or bad usage.\n",
    &RunVerify,
    kNeedsFolder,
};

} // namespace rulehost
