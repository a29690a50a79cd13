#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/BusCallback.h"
#include "policy/RuleIndex.h"
#include "policy/RuleLists.h"
#include "standins/host/RecordingBus.h"
#include "testkit/NestedScan.h"
#include "testkit/SameRules.h"

using testhost::RecordingBus;

namespace {

// Small alphabets, so that case variants (ASCII and not), duplicates,
// shared file names and near-miss removal marks turn up all the time.
const std::vector<std::wstring> kTexts = {L"", L"a", L"A", L"ab", L"aB", L"Ab", L"ä", L"Ä", L"b", L"@", L"`"};
const std::vector<std::wstring> kFlags = {L"0", L"1"};
const std::vector<std::wstring> kAddRules = {L"0", L"1", L"01", L" 1", L"2"};

class Generator {
public:
    explicit Generator(uint32_t seed) : m_random(seed) {}

    size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(m_random); }
    const std::wstring& Pick(const std::vector<std::wstring>& from) { return from[Below(from.size())]; }

    IgnoreRuleItem Rule()
    {
        IgnoreRuleItem rule;
        rule.ruleType = Pick(kFlags);
        rule.fileName = Pick(kTexts);
        rule.fileExt = Pick(kTexts);
        rule.fileMon = Pick(kFlags);
        rule.hips = Pick(kFlags);
        rule.neglesuo = Pick(kFlags);
        rule.filebackup = Pick(kFlags);
        rule.addRule = Pick(kAddRules);
        rule.remark = Pick(kTexts);
        return rule;
    }

    IgnoreRuleVector List(size_t size)
    {
        IgnoreRuleVector rules;
        for (size_t i = 0; i < size; ++i)
            rules.push_back(Below(4) == 0 && !rules.empty() ? rules[Below(rules.size())] : Rule());
        return rules;
    }

    // Another order of `rules`, with a few fields rewritten (often only in
    // letter case) so that the answers are neither always "same" nor
    // always "changed".
    IgnoreRuleVector Variant(IgnoreRuleVector rules)
    {
        std::shuffle(rules.begin(), rules.end(), m_random);
        for (IgnoreRuleItem& rule : rules) {
            if (Below(3) != 0)
                continue;
            std::wstring& field = rule.*kIgnoreRuleFields[Below(9)].member;
            if (Below(2) == 0) {
                for (wchar_t& c : field)
                    c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
            } else {
                field = Pick(kTexts);
            }
        }
        return rules;
    }

private:
    std::mt19937 m_random;
};

TEST(RuleListsProperty, IndexedComparisonsAnswerAsTheNestedScans)
{
    SetMainBusCallback(RecordingBus::Callback());
    RecordingBus::SetQueryAnswer(0); // thousands of records nobody reads

    constexpr uint32_t kSeed = 20240611;
    Generator random(kSeed);
    int unchanged = 0;
    int withDeletions = 0;
    constexpr int kPairs = 4000;
    for (int i = 0; i < kPairs; ++i) {
        const IgnoreRuleVector locPlc = random.List(random.Below(8));
        IgnoreRuleVector newPlc;
        switch (random.Below(3)) {
        case 0: newPlc = random.List(random.Below(8)); break;
        case 1: newPlc = random.List(locPlc.size()); break;
        default: newPlc = random.Variant(locPlc); break;
        }

        const int changed = IsPolicyChanged(newPlc, locPlc);
        ASSERT_EQ(changed, nested::IsPolicyChanged(newPlc, locPlc)) << "seed " << kSeed << " pair " << i;
        IgnoreRuleVector out = {random.Rule()};
        IgnoreRuleVector expected;
        MarkDroppedRules(locPlc, newPlc, out);
        nested::MarkDroppedRules(locPlc, newPlc, expected);
        ASSERT_TRUE(SameRules(out, expected)) << "seed " << kSeed << " pair " << i;

        unchanged += changed == 0 ? 1 : 0;
        withDeletions += expected.empty() ? 0 : 1;
    }
    // The pairs must reach both answers often, or agreement proves little.
    EXPECT_GT(unchanged, kPairs / 10);
    EXPECT_LT(unchanged, kPairs * 9 / 10);
    EXPECT_GT(withDeletions, kPairs / 10);
    EXPECT_LT(withDeletions, kPairs * 9 / 10);
    RecordingBus::Reset();
}

// Unequal keys of equal hash are rare at full width but certain at scale;
// narrowing the hash makes them the rule, so every lookup has to step past
// slots whose hash matches and whose key does not.
TEST(RuleListsProperty, IndexAnswersRightWhenHashesCollide)
{
    Generator random(7);
    for (uint32_t mask : {0x0u, 0x3u}) {
        for (int i = 0; i < 500; ++i) {
            const IgnoreRuleVector indexed = random.List(random.Below(12));
            const IgnoreRuleVector probes = random.Below(2) ? random.Variant(indexed) : random.List(random.Below(12));
            for (RuleKey key : {RuleKey::WholeRule, RuleKey::FileName}) {
                const auto same = [key](const IgnoreRuleItem& a, const IgnoreRuleItem& b) {
                    return key == RuleKey::WholeRule ? IsSameRule(a, b) : EqualsAsciiNoCase(a.fileName, b.fileName);
                };
                std::vector<bool> expected;
                for (const IgnoreRuleItem& probe : probes)
                    expected.push_back(std::any_of(indexed.begin(), indexed.end(),
                                                   [&](const IgnoreRuleItem& rule) { return same(probe, rule); }));
                const bool all = std::find(expected.begin(), expected.end(), false) == expected.end();
                const bool covered = std::all_of(indexed.begin(), indexed.end(), [&](const IgnoreRuleItem& rule) {
                    return std::any_of(probes.begin(), probes.end(),
                                       [&](const IgnoreRuleItem& probe) { return same(probe, rule); });
                });
                const RuleIndex index(indexed, key, mask);
                ASSERT_EQ(index.ContainsEach(probes), expected) << "mask " << mask << " list " << i;
                ASSERT_EQ(index.ContainsAll(probes), all) << "mask " << mask << " list " << i;
                ASSERT_EQ(index.HoldsExactly(probes), all && covered) << "mask " << mask << " list " << i;
            }
        }
    }
}

} // namespace
