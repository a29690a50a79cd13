// The history's line format is plain bytes: its parser, built natively
// under libFuzzer with AddressSanitizer and UBSan, where it runs about a
// hundred times faster than under Wine. Each line of the input is read
// whole and in pieces of sizes the input also gives: both readers must
// agree, and a record read must compose back to the text it was read from
// once composed again (one spelling per record).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/Compose.h"
#include "history/Entry.h"

namespace {

[[noreturn]] void Failed(const char* what)
{
    __builtin_printf("history line fuzz: %s\n", what);
    std::abort();
}

void OneLine(std::string_view line, uint8_t pieceSeed)
{
    history::Entry whole;
    std::string_view body;
    std::string claimed, error;
    const bool read = history::ParseEntryLine(line, whole, body, claimed, error);
    if (body.empty() && read)
        Failed("a record without a body");
    if (line.rfind(history::kHashKey) == std::string_view::npos || !history::IsHash(claimed))
        return;
    // The same body in pieces, checked only.
    history::Entry pieces;
    history::BodyReader reader(pieces, history::BodyReader::Rules::Check);
    bool ok = true;
    size_t piece = pieceSeed % 17 + 1;
    for (size_t at = 0; ok && at < body.size(); at += piece, piece = piece % 13 + 1)
        ok = reader.Add(body.substr(at, piece));
    ok = ok && reader.Finish();
    if (ok != read)
        Failed("the streamed reader and the whole one disagree");
    if (!read)
        return;
    if (pieces.seq != whole.seq || pieces.kind != whole.kind || pieces.prev != whole.prev || pieces.set != whole.set)
        Failed("the streamed reader read other members");
    // Composed again and read again, a record stays the same text.
    const std::string once = history::ComposeBody(whole);
    history::Entry again;
    history::BodyReader second(again, history::BodyReader::Rules::Read);
    if (!second.Add(once) || !second.Finish())
        Failed("a record composed again cannot be read");
    if (history::ComposeBody(again) != once)
        Failed("a record composed twice differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const uint8_t seed = size > 0 ? data[0] : 0;
    size_t at = 0;
    while (at < input.size()) {
        const size_t end = input.find('\n', at);
        OneLine(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), seed);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return 0;
}
