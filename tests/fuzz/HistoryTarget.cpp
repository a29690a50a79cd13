#include "tests/fuzz/HistoryTarget.h"

#include <windows.h>

#include <cwchar>
#include <map>

#include "history/Compose.h"
#include "history/PassHistory.h"
#include "history/Sha256.h"
#include "history/Writer.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RuleDiff.h"
#include "tests/store/TestFolder.h"

namespace fuzz {
namespace {

std::wstring Folded(std::wstring key)
{
    for (wchar_t& c : key) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return key;
}

// The engine's way with rules, written again apart from the module's.
void Take(std::map<std::wstring, IgnoreRuleItem>& held, const IgnoreRuleItem& rule)
{
    if (rule.fileName.size() > 259 || (std::wcstol(rule.ruleType.c_str(), nullptr, 10) == 1 && rule.fileExt.size() > 259))
        return;
    const std::wstring key = Folded(rule.fileName);
    if (std::wcstol(rule.addRule.c_str(), nullptr, 10) == 1)
        held.erase(key);
    else
        held[key] = rule;
}

IgnoreRuleVector PlainReplay(const history::Files& files)
{
    std::map<std::wstring, IgnoreRuleItem> held;
    for (const history::Line* entry : files.Entries()) {
        const history::Entry& r = entry->entry;
        const bool carriedOn = r.kind == history::EntryKind::Generation && r.version != 1;
        if (!history::IsPass(r.kind) && !carriedOn)
            held.clear();
        const IgnoreRuleVector none;
        for (const IgnoreRuleVector* list : {carriedOn ? &none : &r.inEffect, &r.held, &r.left, &r.removals, &r.additions}) {
            for (const IgnoreRuleItem& rule : *list)
                Take(held, rule);
        }
        // Named as in effect: taken as they are, the engine's way aside.
        for (const IgnoreRuleVector* list : {&r.added, &r.changed}) {
            for (const IgnoreRuleItem& rule : *list)
                held[Folded(rule.fileName)] = rule;
        }
        for (const IgnoreRuleItem& rule : r.removed)
            held.erase(Folded(rule.fileName));
    }
    IgnoreRuleVector rules;
    for (const auto& [key, rule] : held)
        rules.push_back(rule);
    return rules;
}

std::string Line(history::Entry record, uint64_t seq, std::string& prev)
{
    record.seq = seq;
    record.prev = prev;
    record.time = history::UtcText(1798081920000 + static_cast<int64_t>(seq) * 1000);
    const std::string body = history::ComposeBody(record);
    prev = history::Sha256Hex(body);
    return body + " hash=" + prev + "\n";
}

} // namespace

std::string RunHistory(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + history::kFileName;
    ::DeleteFileW((path + history::kPreviousSuffix).c_str());
    storetest::WriteBytes(path, input);
    history::Files files;
    std::wstring error;
    if (!history::ReadFiles(path, files, error))
        return {};
    files.current.tornBytes = 0; // what the writer below cuts off
    const bool intact = history::Verify(files, nullptr).intact;
    if (intact) {
        const IgnoreRuleVector effective = history::EffectiveNow(files);
        const std::string replayed = testhost::RuleDifference(effective, PlainReplay(files));
        if (!replayed.empty())
            return "the rules in effect against a plain replay: " + replayed;
        const auto entries = files.Entries();
        int64_t last = 0;
        IgnoreRuleVector at;
        if (!entries.empty() && history::ParseUtcTime(entries.back()->entry.time, last) &&
            history::EffectiveAt(files, last, at) && !testhost::RuleDifference(at, effective).empty())
            return "the rules in effect at the last record's time differ from those after it";
    }
    history::Writer writer(path, 1u << 16);
    if (!writer.Open())
        return {};
    history::Entry record;
    record.end = "completed";
    record.additions = {testhost::MakeRule(L"2", L"C:\\fuzz", L"", L"1", L"0", L"0", L"0", L"0", L"")};
    if (writer.Append(record).empty())
        return {};
    history::Files after;
    if (!history::ReadFiles(path, after, error))
        return "the history cannot be read after an append";
    const history::Verdict verdict = history::Verify(after, nullptr);
    if (intact && !verdict.intact)
        return "an append broke an intact history: " + verdict.reason;
    return {};
}

std::vector<std::string> HistorySeeds()
{
    const IgnoreRuleItem a = testhost::MakeRule(L"1", L"D:\\Tools", L"exe", L"1", L"1", L"0", L"0", L"0", L"R&D, 中");
    const IgnoreRuleItem b = testhost::MakeRule(L"2", L"D:\\tools", L"", L"1", L"0", L"0", L"1", L"0", L"");
    IgnoreRuleItem removal = a;
    removal.addRule = L"1";
    std::string prev = history::kNoEntryHash;
    history::Entry pass;
    pass.end = "completed";
    pass.additions = {a, b};
    pass.version = 1; // as the first version wrote it
    pass.findings = {{1, "exec-extension"}};
    std::string chain = Line(pass, 1, prev);
    history::Entry cut;
    cut.kind = history::EntryKind::CutShort;
    cut.version = 1; // as the first version wrote it
    cut.held = {a};
    cut.left = {b, a};
    chain += Line(cut, 2, prev);
    history::Entry dropped;
    dropped.end = "completed";
    dropped.version = 1; // as the first version wrote it
    dropped.removals = {removal};
    dropped.additions = {b};
    chain += Line(dropped, 3, prev);
    std::string generation = history::kNoEntryHash;
    history::Entry first;
    first.kind = history::EntryKind::Generation;
    first.version = 1; // as the first version wrote it
    first.inEffect = {b};
    const std::string rotated = Line(first, 40, generation) + Line(pass, 41, generation);
    std::string named = history::kNoEntryHash;
    history::Entry change;
    change.end = "completed";
    change.set = std::string(64, 'a');
    change.changes = 2;
    change.added = {a};
    change.changed = {b};
    history::Entry none = change;
    none.changes = 0;
    none.added.clear();
    none.changed.clear();
    history::Entry gone = change;
    gone.changes = 1;
    gone.added.clear();
    gone.changed.clear();
    gone.removed = {b};
    const std::string second = Line(change, 1, named) + Line(none, 2, named) + Line(gone, 3, named);
    return {chain, chain.substr(0, chain.size() - 30), rotated, second, ""};
}

} // namespace fuzz
