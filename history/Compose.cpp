#include "history/Compose.h"

namespace history {
namespace {

struct StringSink {
    std::string& text;
    void Put(char c) { text += c; }
    void Put(const char* data, size_t size) { text.append(data, size); }
};

} // namespace

std::string ComposeBody(const Entry& record)
{
    std::string text;
    StringSink sink{text};
    ComposeBody(record, sink);
    return text;
}

} // namespace history
