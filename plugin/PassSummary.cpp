#include "plugin/PassSummary.h"

#include "base/Log.h"

namespace {

const wchar_t* EndName(PassSummary::End end)
{
    switch (end) {
    case PassSummary::End::Stopped:
        return L"stopped";
    case PassSummary::End::Empty:
        return L"empty";
    case PassSummary::End::Completed:
        return L"completed";
    case PassSummary::End::Abandoned:
        break;
    }
    return L"abandoned";
}

const wchar_t* RecordName(store::RecordMade record)
{
    switch (record) {
    case store::RecordMade::Written:
        return L"written";
    case store::RecordMade::NotWritten:
        return L"not written";
    case store::RecordMade::None:
        break;
    }
    return L"none";
}

// "none" when the pass sent nothing, so had nothing to account for.
void HistoryText(const history::Mark& mark, wchar_t (&text)[64]) noexcept
{
    switch (mark.state) {
    case history::Mark::State::Written:
        FormatTextInto(text, 64, L"%I64u:%hs", static_cast<unsigned long long>(mark.seq), mark.hash);
        return;
    case history::Mark::State::NotWritten:
        FormatTextInto(text, 64, L"not written");
        return;
    case history::Mark::State::None:
        break;
    }
    FormatTextInto(text, 64, L"none");
}

unsigned Count(size_t n)
{
    return static_cast<unsigned>(n);
}

unsigned Milliseconds(std::chrono::steady_clock::duration duration)
{
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

} // namespace

void PassSummary::Log(size_t critical, size_t high, size_t medium, bool recordLeft) const noexcept
{
    const auto now = std::chrono::steady_clock::now();
    const auto waitEnd = through ? passed : now;
    // Only a save this pass completed counts: a pass given up before its
    // save has not saved, whatever the object's state says.
    // Each value free of ", " and "=", so that a reader splits the line at
    // every ", " and each field at its "=", and nothing else.
    const wchar_t* stored = !changed ? L"unchanged" : saved ? L"changed-saved" : L"changed-not-saved";
    const wchar_t* recordEnd =
        recordLeft ? L"kept" : record == store::RecordMade::Written || recordBefore ? L"removed" : L"none";
    // Composed on the stack: a pass abandoned for want of memory still ends
    // with its summary.
    wchar_t history[64];
    HistoryText(this->history, history);
    wchar_t line[560];
    FormatTextInto(line, sizeof(line) / sizeof(line[0]),
                   L"Policy pass summary: end=%s, removals sent=%u/%u, rules sent=%u/%u, left out=%u, "
                   L"overlong=%u, no service=%u, findings critical=%u, high=%u, medium=%u, "
                   L"stored file=%s, record=%s/%s, waited=%u ms, took=%u ms, history=%s",
                   EndName(end), Count(applied.removalsSent), Count(removalsFound), Count(applied.rulesSent),
                   Count(received), Count(applied.LeftOut()), Count(applied.overlong), Count(applied.noService),
                   Count(critical), Count(high), Count(medium), stored,
                   RecordName(record), recordEnd, Milliseconds(waitEnd - started), Milliseconds(now - waitEnd),
                   history);
    LogMessage(end == End::Abandoned ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO, line);
}
