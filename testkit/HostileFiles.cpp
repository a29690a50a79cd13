#include "testkit/HostileFiles.h"

#include "policy/RuleBounds.h"

namespace hostile {
namespace {

std::string ManyAttributes(size_t count)
{
    std::string out = "<IgnoreRule><item";
    for (size_t i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"\"";
    return out + "/></IgnoreRule>";
}

} // namespace

std::vector<HostileFile> HostileFiles()
{
    const std::string item = "<item RuleType=\"1\" FileName=\"C:\\x\" />";
    const size_t fileBytes = kMaxRuleFileBytes + 1;
    const std::string head = "<IgnoreRule><item Remark=\"";
    const std::string tail = "\" /></IgnoreRule>";
    const std::string oversize = head + std::string(fileBytes - head.size() - tail.size(), 'x') + tail;
    return {
        {"deep at the first level", Repeat("<a>", 100000), L"elements nested deeper than 16 levels"},
        {"deep inside an item", "<IgnoreRule>" + Repeat("<item RuleType=\"1\">", 100000),
         L"elements nested deeper than 16 levels"},
        {"many attributes", ManyAttributes(100000), L"an element with more than 64 attributes"},
        {"many items", "<IgnoreRule>" + Repeat(item, kMaxRules + 1) + "</IgnoreRule>",
         L"100001 items, more than 100000"},
        {"many nodes", "<IgnoreRule><item>" + Repeat("<!---->", kMaxNodes) + "</item></IgnoreRule>",
         L"more than 1500000 elements, attributes and other nodes"},
        {"over the size bound", oversize, L"a file of 67108865 bytes, more than 67108864"},
        {"a huge value", "<IgnoreRule><item RuleType=\"1\" Remark=\"" + std::string(kMaxValueBytes + 1, 'v') +
                             "\" /></IgnoreRule>",
         L"a value of 1048577 bytes, more than 1048576"},
        // Each byte that is no UTF-8 is read as U+FFFD, three bytes once stored.
        {"a value that grows once decoded",
         "<IgnoreRule><item RuleType=\"1\" Remark=\"" + std::string(400000, '\xBB') + "\" /></IgnoreRule>",
         L"a value of 1200000 bytes, more than 1048576"},
    };
}

} // namespace hostile
