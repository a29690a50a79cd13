#include "tests/fuzz/Mutator.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace fuzz {
namespace {

// Pieces a reader treats specially: markup, references, byte-order marks,
// bytes that are no UTF-8 (a lone surrogate in its three-byte form, an
// overlong slash, bytes never used), NUL and line ends.
const char* const kTokens[] = {
    "<", ">", "/>", "</", "<!--", "-->", "<![CDATA[", "]]>", "<?xml", "?>", "<!DOCTYPE x>", "<!", "=", "=\"", "\"",
    "'", "&amp;", "&lt;", "&#x", "&#x4E2D;", "&#20013;", "&#xD800;", "&#0;", "&", ";", "&#x110000;",
    "" /* NUL */, "\xEF\xBB\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xC0\xAF", "\xFF", "\xFE",
    "\xF4\x90\x80\x80", "\xE4\xB8", "\r", "\r\n", "\n", "\t", " ", " RuleType=\"1\"", " FileName=\"C:\\x\"",
    " Remark=\"r\"", " ruletype=\"2\"", " AddRule=\"1\"", "<item", "<item/>", "<IgnoreRule>", "</IgnoreRule>",
    "<item RuleType=\"1\" FileName=\"D:\\d\" FileExt=\"e\" FileMon=\"1\" Hips=\"0\" Neglesuo=\"0\" Filebackup=\"0\" "
    "AddRule=\"0\" Remark=\"\" />",
    " encoding=\"UTF-8\"", " encoding=\"ISO-8859-1\"", "%s", "%n", "\\", "/", ":", "..", ".",
};

std::string Token(Random& random)
{
    const size_t i = Below(random, sizeof(kTokens) / sizeof(kTokens[0]));
    // The NUL token is the one whose C string is empty.
    return kTokens[i][0] ? std::string(kTokens[i]) : std::string(1, '\0');
}

// Mostly short, now and then long: runs cross the value and nesting bounds.
size_t RunLength(Random& random)
{
    switch (Below(random, 8)) {
    case 0:
        return 1 + Below(random, 1u << 21);
    case 1:
        return 1 + Below(random, 70000);
    case 2:
        return 1 + Below(random, 1000);
    default:
        return 1 + Below(random, 40);
    }
}

// Where tags start and end: a '<' up to the next '>'.
std::vector<std::pair<size_t, size_t>> Tags(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> tags;
    for (size_t start = text.find('<'); start != std::string::npos; start = text.find('<', start + 1)) {
        const size_t end = text.find('>', start);
        if (end == std::string::npos)
            break;
        tags.emplace_back(start, end + 1);
        if (tags.size() >= 4096)
            break;
    }
    return tags;
}

// Attributes of one tag: a blank, a name, '=', a quoted value.
std::vector<std::pair<size_t, size_t>> Attributes(const std::string& text, size_t from, size_t to)
{
    std::vector<std::pair<size_t, size_t>> attributes;
    for (size_t at = from; at < to; ++at) {
        if (text[at] != ' ')
            continue;
        const size_t equals = text.find('=', at);
        if (equals == std::string::npos || equals + 1 >= to)
            break;
        const char quote = text[equals + 1];
        if (quote != '"' && quote != '\'')
            continue;
        const size_t close = text.find(quote, equals + 2);
        if (close == std::string::npos || close >= to)
            break;
        attributes.emplace_back(at, close + 1);
        at = close;
    }
    return attributes;
}

std::string Nest(size_t levels, const std::string& inner, bool close)
{
    std::string out;
    for (size_t i = 0; i < levels; ++i)
        out += "<n>";
    out += inner;
    if (close) {
        for (size_t i = 0; i < levels; ++i)
            out += "</n>";
    }
    return out;
}

void MutateOnce(std::string& data, const std::string& other, Random& random)
{
    const size_t size = data.size();
    const size_t at = Below(random, size + 1);
    const std::vector<std::pair<size_t, size_t>> tags = Tags(data);
    switch (Below(random, 16)) {
    case 0: // flip a bit
        if (size)
            data[Below(random, size)] ^= static_cast<char>(1u << Below(random, 8));
        break;
    case 1: // a random byte
        data.insert(at, 1, static_cast<char>(Below(random, 256)));
        break;
    case 2: { // drop a range
        if (size)
            data.erase(Below(random, size), 1 + Below(random, std::min<size_t>(size, 64)));
        break;
    }
    case 3: { // copy a range elsewhere
        if (!size)
            break;
        const size_t from = Below(random, size);
        const std::string piece = data.substr(from, 1 + Below(random, std::min<size_t>(size - from, 256)));
        data.insert(Below(random, data.size() + 1), piece);
        break;
    }
    case 4: // a long run of one byte
        data.insert(at, RunLength(random), size && Below(random, 2) ? data[Below(random, size)] : 'x');
        break;
    case 5:
    case 6: // a token
        data.insert(at, Token(random));
        break;
    case 7: { // splice in a piece of another input
        if (other.empty())
            break;
        const size_t from = Below(random, other.size());
        data.insert(at, other.substr(from, 1 + Below(random, other.size() - from)));
        break;
    }
    case 8: { // duplicate a tag
        if (tags.empty())
            break;
        const auto [from, to] = tags[Below(random, tags.size())];
        const std::string tag = data.substr(from, to - from);
        const size_t copies = Below(random, 4) ? 1 : RunLength(random) % 5000 + 1;
        std::string run;
        for (size_t i = 0; i < copies; ++i)
            run += tag;
        data.insert(tags[Below(random, tags.size())].first, run);
        break;
    }
    case 9: { // drop a tag
        if (tags.empty())
            break;
        const auto [from, to] = tags[Below(random, tags.size())];
        data.erase(from, to - from);
        break;
    }
    case 10: { // swap two tags
        if (tags.size() < 2)
            break;
        auto a = tags[Below(random, tags.size())];
        auto b = tags[Below(random, tags.size())];
        if (a.first > b.first)
            std::swap(a, b);
        if (a.second > b.first)
            break;
        const std::string first = data.substr(a.first, a.second - a.first);
        const std::string second = data.substr(b.first, b.second - b.first);
        data.replace(b.first, second.size(), first);
        data.replace(a.first, first.size(), second);
        break;
    }
    case 11: { // nest a stretch, closed or not, a few levels or far too many
        const size_t levels = Below(random, 3) ? 1 + Below(random, 24) : 1 + Below(random, 30000);
        const size_t from = tags.empty() ? at : tags[Below(random, tags.size())].first;
        const size_t length = tags.empty() ? 0 : Below(random, data.size() - from + 1);
        data.replace(from, length, Nest(levels, data.substr(from, length), Below(random, 4) != 0));
        break;
    }
    case 12:
    case 13: { // an attribute duplicated, dropped, swapped or renamed
        if (tags.empty())
            break;
        const auto [from, to] = tags[Below(random, tags.size())];
        const std::vector<std::pair<size_t, size_t>> attributes = Attributes(data, from, to);
        if (attributes.empty()) {
            data.insert(from + 1 + (to - from > 2 ? Below(random, to - from - 2) : 0), Token(random));
            break;
        }
        const auto [start, end] = attributes[Below(random, attributes.size())];
        const std::string attribute = data.substr(start, end - start);
        switch (Below(random, 5)) {
        case 0:
            data.insert(end, attribute);
            break;
        case 1:
            data.erase(start, end - start);
            break;
        case 2: {
            const auto other2 = attributes[Below(random, attributes.size())];
            if (other2.first > end) {
                const std::string second = data.substr(other2.first, other2.second - other2.first);
                data.replace(other2.first, second.size(), attribute);
                data.replace(start, attribute.size(), second);
            }
            break;
        }
        case 3:
            for (size_t i = start + 1; i < end && data[i] != '='; ++i) {
                if (Below(random, 2))
                    data[i] = static_cast<char>(data[i] ^ 0x20);
            }
            break;
        default: { // many distinct attributes
            std::string many;
            const size_t count = Below(random, 3) ? 1 + Below(random, 80) : 1 + Below(random, 20000);
            for (size_t i = 0; i < count; ++i)
                many += " a" + std::to_string(i) + "=\"\"";
            data.insert(end, many);
            break;
        }
        }
        break;
    }
    case 14: { // a character in another encoding
        if (!size)
            break;
        const size_t where = Below(random, size);
        static const char* const kOdd[] = {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC3\xA4", "\xE4",
                                           "\x80", "\xEF\xBF\xBD"};
        data.replace(where, 1, kOdd[Below(random, sizeof(kOdd) / sizeof(kOdd[0]))]);
        break;
    }
    default: // cut short
        if (size)
            data.resize(Below(random, size));
        break;
    }
}

} // namespace

size_t Below(Random& random, size_t bound)
{
    if (bound <= 1)
        return 0;
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random);
}

std::string Mutate(const std::string& seed, const std::string& other, Random& random)
{
    std::string data = seed;
    const size_t count = 1 + Below(random, 4);
    for (size_t i = 0; i < count; ++i) {
        MutateOnce(data, other, random);
        if (data.size() > kMaxInputBytes)
            data.resize(kMaxInputBytes);
    }
    return data;
}

} // namespace fuzz
