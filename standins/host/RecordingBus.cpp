#include "standins/host/RecordingBus.h"

#include <cstdarg>
#include <mutex>

namespace testhost {
namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
std::vector<BusRecord>& Store()
{
    static std::vector<BusRecord> records;
    return records;
}
volatile LONG g_queryAnswer = 1;

int __cdecl BusProc(int code, ...)
{
    va_list args;
    va_start(args, code);
    BusRecord record;
    record.code = code;
    record.moduleId = va_arg(args, int);
    record.level = va_arg(args, uint32_t);
    record.threadId = ::GetCurrentThreadId();
    int answer = 0;
    if (code == 0x700003) {
        answer = g_queryAnswer;
    } else if (code == 0x700002) {
        const char* source = va_arg(args, const char*);
        record.sourcePath = source ? source : "";
        record.line = va_arg(args, int);
        const wchar_t* format = va_arg(args, const wchar_t*);
        record.format = format ? format : L"";
        va_list inner = va_arg(args, va_list);
        const wchar_t* text = va_arg(inner, const wchar_t*);
        record.text = text ? text : L"";
    }
    va_end(args);
    std::lock_guard<std::mutex> guard(Lock());
    Store().push_back(std::move(record));
    return answer;
}

} // namespace

MainBusProc RecordingBus::Callback() noexcept
{
    return &BusProc;
}

void RecordingBus::Reset()
{
    std::lock_guard<std::mutex> guard(Lock());
    Store().clear();
    g_queryAnswer = 1;
}

void RecordingBus::SetQueryAnswer(int answer)
{
    ::InterlockedExchange(&g_queryAnswer, answer);
}

std::vector<BusRecord> RecordingBus::Records()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Store();
}

std::vector<std::wstring> RecordingBus::Texts()
{
    std::vector<std::wstring> texts;
    for (const BusRecord& record : Records()) {
        if (record.code == 0x700002)
            texts.push_back(record.text);
    }
    return texts;
}

std::vector<std::pair<uint32_t, std::wstring>> RecordingBus::Messages()
{
    static const std::wstring prefix = L"AVIgnoreRulePolicy:";
    std::vector<std::pair<uint32_t, std::wstring>> messages;
    for (const BusRecord& record : Records()) {
        if (record.code != 0x700002)
            continue;
        std::wstring text = record.text;
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        messages.emplace_back(record.level, text);
    }
    return messages;
}

} // namespace testhost
