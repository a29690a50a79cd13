#include "store/HistoryCompose.h"

namespace store {
namespace {

struct StringSink {
    std::string& text;
    void Put(char c) { text += c; }
    void Put(const char* data, size_t size) { text.append(data, size); }
};

} // namespace

std::string ComposeHistoryBody(const HistoryRecord& record)
{
    std::string text;
    StringSink sink{text};
    ComposeHistoryBody(record, sink);
    return text;
}

} // namespace store
