// Writes a pass history of every kind of record, with the history's own
// writer, for the tests of what reads it as a process:
//
//   history_maker HISTORY GENERATION_BYTES HISTORY_BYTES STEP...
//
// Each step appends to what is there (replayed first, so that every record
// names the rules in effect it leaves): "v1" a pass of the first version,
// "pass" one that adds, changes and removes a rule, "hostile" rules whose
// every field holds texts that JSON and the record's own syntax must
// escape, "finding" rules the review flags with the pass's findings,
// "resend" the rules in effect sent again with the findings of the root,
// "withdraw", "salvage", "cut", "passes=N" N plain passes (small bounds
// make them rotate), and "torn" half a record without its line end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/PassHistory.h"
#include "history/Replay.h"
#include "history/Writer.h"

namespace {

IgnoreRuleItem Rule(const std::wstring& path, const std::wstring& remark = L"", const std::wstring& text = L"")
{
    return IgnoreRuleItem{L"2", path, text, L"1", L"0", L"0", L"0", L"0", remark};
}

// NUL, both lone surrogates, CR LF, a pair beyond the BMP, a line
// separator, DEL, quotes and backslashes, and the record's own separators.
std::wstring HostileText(int n)
{
    std::wstring text = L"x";
    text += wchar_t(0);
    text += wchar_t(0xD800);
    text += L"\r\n";
    text += wchar_t(0xDC00);
    text += L"\U0001F600 \u2028\x7F\t\"\\ %,=;:~ \u4E2D ";
    return text + std::to_wstring(n);
}

struct Maker {
    std::wstring path;
    uint64_t generationBytes;
    uint64_t historyBytes;
    history::Replay replay;
    uint64_t made = 0;

    bool Read()
    {
        history::Files files;
        std::wstring error;
        if (!history::ReadFiles(path, files, error))
            return false;
        for (const history::Line* line : files.Entries()) {
            if (line->readable)
                replay.Apply(line->entry);
            made = line->entry.seq;
        }
        return true;
    }

    bool Append(history::Entry& entry)
    {
        if (entry.version != 1) {
            history::Replay after = replay;
            after.Apply(entry);
            entry.set = after.SetSha();
        }
        history::Writer writer(path, generationBytes, historyBytes);
        if (!writer.Open() || writer.Append(entry).empty())
            return false;
        replay.Apply(entry);
        ++made;
        return true;
    }

    history::Entry Pass(history::EntryKind kind = history::EntryKind::Pass)
    {
        history::Entry entry;
        entry.kind = kind;
        entry.end = "completed";
        entry.stored = "saved";
        return entry;
    }

    void Count(history::Entry& entry)
    {
        entry.received = entry.added.size() + entry.changed.size();
        entry.rulesSent = entry.received;
        entry.removalsSent = entry.removed.size();
        entry.changes = entry.added.size() + entry.changed.size() + entry.removed.size();
    }

    bool Step(const std::string& step)
    {
        const std::wstring n = std::to_wstring(made + 1);
        const auto& now = replay.ByPath();
        if (step == "v1") {
            history::Entry entry = Pass();
            entry.version = 1;
            entry.additions = {Rule(L"D:\\First" + n), Rule(L"D:\\Second" + n)};
            entry.rulesSent = 2;
            return Append(entry);
        }
        if (step == "pass") {
            history::Entry entry = Pass();
            entry.added = {Rule(L"D:\\Pass" + n)};
            if (!now.empty()) {
                IgnoreRuleItem changed = now.rbegin()->second;
                changed.remark = L"changed by " + n;
                entry.changed = {changed};
            }
            if (now.size() > 4)
                entry.removed = {now.begin()->second};
            Count(entry);
            return Append(entry);
        }
        if (step == "hostile") {
            history::Entry entry = Pass();
            IgnoreRuleItem rule;
            for (const IgnoreRuleField& field : kIgnoreRuleFields)
                rule.*field.member = HostileText(static_cast<int>(made));
            rule.addRule = L"0";
            rule.fileName = L"E:\\" + HostileText(static_cast<int>(made));
            entry.added = {rule};
            Count(entry);
            return Append(entry);
        }
        if (step == "finding") {
            history::Entry entry = Pass();
            entry.added = {Rule(L"C:\\"), Rule(L"C:\\Users\\Public\\Drop" + n)};
            entry.findings = {{1, "drive-root"}, {2, "public-folder"}};
            entry.critical = 1;
            entry.high = 1;
            Count(entry);
            return Append(entry);
        }
        if (step == "resend") {
            // The rules in effect sent again: the record names none of
            // them, only the findings of those the review flags.
            history::Entry entry = Pass();
            uint32_t number = 0;
            for (const auto& [key, rule] : now) {
                ++number;
                if (rule.fileName == L"C:\\")
                    entry.findings.push_back({number, "drive-root"});
            }
            entry.critical = entry.findings.size();
            entry.received = entry.rulesSent = now.size();
            return Append(entry);
        }
        if (step == "withdraw") {
            history::Entry entry = Pass(history::EntryKind::Withdraw);
            for (const auto& [key, rule] : now)
                entry.removed.push_back(rule);
            Count(entry);
            return Append(entry);
        }
        if (step == "salvage") {
            history::Entry entry = Pass(history::EntryKind::Salvage);
            entry.added = {Rule(L"D:\\Salvaged" + n)};
            Count(entry);
            return Append(entry);
        }
        if (step == "cut") {
            history::Entry entry;
            entry.kind = history::EntryKind::CutShort;
            entry.held = replay.Rules();
            entry.left = {Rule(L"D:\\Left" + n)};
            return Append(entry);
        }
        if (step.rfind("passes=", 0) == 0) {
            for (int i = std::atoi(step.c_str() + 7); i > 0; --i) {
                if (!Step("pass"))
                    return false;
            }
            return true;
        }
        if (step == "torn") {
            FILE* file = _wfopen(path.c_str(), L"ab");
            if (!file)
                return false;
            std::fputs("AVIRH2 seq=999 time=2027-01-01T00:00:00.000Z kind=pa", file);
            return std::fclose(file) == 0;
        }
        std::fprintf(stderr, "history_maker: no step '%s'\n", step.c_str());
        return false;
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: history_maker HISTORY GENERATION_BYTES HISTORY_BYTES STEP...\n");
        return 2;
    }
    Maker maker{argv[1], std::wcstoull(argv[2], nullptr, 10), std::wcstoull(argv[3], nullptr, 10), {}, 0};
    if (!maker.Read()) {
        std::fprintf(stderr, "history_maker: the history cannot be read\n");
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const std::wstring wide = argv[i];
        if (!maker.Step(std::string(wide.begin(), wide.end()))) {
            std::fprintf(stderr, "history_maker: step %d failed\n", i - 3);
            return 1;
        }
        // Records a millisecond apart at least, as passes are.
        ::Sleep(2);
    }
    return 0;
}
