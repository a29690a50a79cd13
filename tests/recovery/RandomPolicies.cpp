#include "tests/recovery/RandomPolicies.h"

#include <algorithm>
#include <set>

namespace recovery {
namespace {

constexpr size_t kLongestText = 259;

const wchar_t* const kWords[] = {
    L"Program Files", L"Vendor", L"Data", L"cache", L"Logs", L"build", L"Tools", L"Backup", L"temp",
    L"Projects", L"数据", L"Überwachung", L"release x86", L"node_modules", L"App Data", L"bin", L"ΑΒΓ",
};
const wchar_t* const kExtensions[] = {L"exe", L"dll", L"sys;exe", L"log;tmp;bak", L"", L"TXT", L"js"};
// Remarks take characters that the file must escape or encode in several bytes.
const wchar_t kRemarkChars[] = L"abcdefghij KLMNOP 0123456789 &<>\"' 中文备注 ÄÖÜ";

template <typename T, size_t N>
const T& Pick(std::mt19937& random, const T (&items)[N])
{
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

bool Chance(std::mt19937& random, double p)
{
    return std::bernoulli_distribution(p)(random);
}

std::wstring Flag(std::mt19937& random)
{
    const int draw = std::uniform_int_distribution<int>(0, 99)(random);
    return draw < 50 ? L"1" : draw < 95 ? L"0" : L"";
}

std::wstring WithRandomCase(std::mt19937& random, std::wstring text)
{
    for (wchar_t& c : text) {
        if (((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) && Chance(random, 0.5))
            c ^= 0x20;
    }
    return text;
}

} // namespace

RandomPolicies::RandomPolicies(std::mt19937& random, const PolicyShape& shape) : m_random(random), m_shape(shape)
{
    // The index in every path keeps them apart once case is folded.
    for (size_t i = 0; i < m_shape.universe; ++i) {
        std::wstring path = std::wstring(1, static_cast<wchar_t>(L'C' + i % 4)) + L":\\";
        const size_t depth = std::uniform_int_distribution<size_t>(1, 6)(m_random);
        for (size_t d = 0; d < depth; ++d)
            path += std::wstring(Pick(m_random, kWords)) + L"\\";
        path += L"item" + std::to_wstring(i);
        if (Chance(m_random, 0.3))
            path += L"\\";
        m_paths.push_back(path.substr(0, kLongestText));
    }
}

IgnoreRuleItem RandomPolicies::MakeRule(size_t pathIndex)
{
    IgnoreRuleItem rule;
    const int kind = std::uniform_int_distribution<int>(0, 9)(m_random);
    rule.ruleType = kind < 5 ? L"1" : kind < 8 ? L"2" : L"3";
    rule.fileName = Chance(m_random, 0.25) ? WithRandomCase(m_random, m_paths[pathIndex]) : m_paths[pathIndex];
    rule.fileExt = Pick(m_random, kExtensions);
    rule.fileMon = Flag(m_random);
    rule.hips = Flag(m_random);
    rule.neglesuo = Flag(m_random);
    rule.filebackup = Flag(m_random);
    const int action = std::uniform_int_distribution<int>(0, 99)(m_random);
    // "01" and " 1" are removals to the engine though not the lists' mark.
    rule.addRule = action < 80   ? L"0"
                     : action < 85 ? L""
                     : action < 90 ? L"2"
                     : action < 94 ? L"1"
                     : action < 97 ? L"01"
                                   : L" 1";
    const size_t length = std::uniform_int_distribution<size_t>(m_shape.remarkChars, kLongestText)(m_random);
    std::uniform_int_distribution<size_t> letter(0, std::size(kRemarkChars) - 2);
    for (size_t i = 0; i < length; ++i)
        rule.remark += kRemarkChars[letter(m_random)];
    return rule;
}

IgnoreRuleVector RandomPolicies::Fresh()
{
    const size_t count = std::uniform_int_distribution<size_t>(m_shape.fewestRules, m_shape.mostRules)(m_random);
    std::vector<size_t> all(m_shape.universe);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    std::shuffle(all.begin(), all.end(), m_random);
    m_last.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
    IgnoreRuleVector rules;
    for (size_t index : m_last)
        rules.push_back(MakeRule(index));
    return rules;
}

IgnoreRuleVector RandomPolicies::Grown()
{
    std::vector<size_t> indexes;
    IgnoreRuleVector rules;
    std::set<size_t> held;
    for (size_t i = 0; i < m_last.size(); ++i) {
        if (Chance(m_random, 0.15))
            continue;
        indexes.push_back(m_last[i]);
        if (!Chance(m_random, 0.2)) {
            rules.push_back(m_lastRules[i]);
        } else {
            // Now and then a kept path is withdrawn by a removal rule.
            rules.push_back(MakeRule(m_last[i]));
            if (Chance(m_random, 0.25))
                rules.back().addRule = L"1";
        }
        held.insert(m_last[i]);
    }
    const size_t target = std::uniform_int_distribution<size_t>(m_shape.fewestRules, m_shape.mostRules)(m_random);
    std::uniform_int_distribution<size_t> anyPath(0, m_shape.universe - 1);
    while (indexes.size() < target) {
        const size_t index = anyPath(m_random);
        if (!held.insert(index).second)
            continue;
        // New rules go anywhere, not only at the end.
        const size_t at = std::uniform_int_distribution<size_t>(0, indexes.size())(m_random);
        indexes.insert(indexes.begin() + static_cast<std::ptrdiff_t>(at), index);
        rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), MakeRule(index));
    }
    m_last = indexes;
    return rules;
}

// A few paths of the policy once more, with rules of their own, anywhere.
void RandomPolicies::AddRepeats(IgnoreRuleVector& rules)
{
    if (m_last.empty() || !Chance(m_random, 0.4))
        return;
    const size_t repeats = std::uniform_int_distribution<size_t>(1, 3)(m_random);
    for (size_t r = 0; r < repeats; ++r) {
        const size_t index = m_last[std::uniform_int_distribution<size_t>(0, m_last.size() - 1)(m_random)];
        const size_t at = std::uniform_int_distribution<size_t>(0, m_last.size())(m_random);
        m_last.insert(m_last.begin() + static_cast<std::ptrdiff_t>(at), index);
        rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), MakeRule(index));
    }
}

IgnoreRuleVector RandomPolicies::Next()
{
    IgnoreRuleVector rules;
    if (!m_earlier.empty() && Chance(m_random, 0.12)) {
        const auto& earlier = m_earlier[std::uniform_int_distribution<size_t>(0, m_earlier.size() - 1)(m_random)];
        m_last = earlier.first;
        rules = earlier.second;
    } else {
        rules = m_last.empty() || Chance(m_random, 0.3) ? Fresh() : Grown();
        AddRepeats(rules);
    }
    m_lastRules = rules;
    constexpr size_t kKept = 8;
    if (m_earlier.size() == kKept)
        m_earlier.erase(m_earlier.begin());
    m_earlier.emplace_back(m_last, rules);
    return rules;
}

} // namespace recovery
