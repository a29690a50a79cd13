#include "standins/host/RecordingBus.h"

#include <cstdarg>
#include <mutex>

#include "standins/host/BusCall.h"
#include "standins/host/HostCodes.h"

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
    const BusCall call = DecodeBusCall(code, args);
    va_end(args);
    BusRecord record;
    record.code = code;
    record.moduleId = call.moduleId;
    record.level = call.level;
    record.threadId = ::GetCurrentThreadId();
    if (call.IsWrite()) {
        record.sourcePath = call.sourcePath ? call.sourcePath : "";
        record.line = call.line;
        record.format = call.format ? call.format : L"";
        record.text = call.text ? call.text : L"";
    }
    std::lock_guard<std::mutex> guard(Lock());
    Store().push_back(std::move(record));
    return call.IsQuery() ? g_queryAnswer : 0;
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
        if (record.code == kBusLogWrite)
            texts.push_back(record.text);
    }
    return texts;
}

std::vector<std::pair<uint32_t, std::wstring>> RecordingBus::MessagesFrom(size_t& next)
{
    std::vector<std::pair<uint32_t, std::wstring>> messages;
    std::lock_guard<std::mutex> guard(Lock());
    const std::vector<BusRecord>& records = Store();
    if (next > records.size())
        next = 0;
    for (; next < records.size(); ++next) {
        if (records[next].code == kBusLogWrite)
            messages.emplace_back(records[next].level, WithoutModulePrefix(records[next].text));
    }
    return messages;
}

std::vector<std::pair<uint32_t, std::wstring>> RecordingBus::Messages()
{
    size_t first = 0;
    return MessagesFrom(first);
}

} // namespace testhost
