#include "history/Compose.h"

namespace history {
namespace {

struct StringSink {
    std::string& text;
    void Put(char c) { text += c; }
    void Put(const char* data, size_t size) { text.append(data, size); }
};

} // namespace

std::string ComposeBody(const Entry& entry)
{
    std::string text;
    StringSink sink{text};
    ComposeBody(entry, sink);
    return text;
}

} // namespace history
