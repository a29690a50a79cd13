// Each question about a rule's fields, answered by one function.
#include <gtest/gtest.h>

#include "policy/EngineFit.h"
#include "policy/IgnoreRule.h"
#include "standins/host/FakeParam.h"

namespace {

IgnoreRuleItem WithAddRule(const wchar_t* addRule)
{
    return testhost::MakeRule(L"2", L"C:\\Data", L"", L"1", L"0", L"0", L"0", addRule);
}

IgnoreRuleItem OfKind(const wchar_t* ruleType)
{
    return testhost::MakeRule(ruleType, L"C:\\Data", L"exe");
}

} // namespace

// The engine reads a number; the list comparison reads the text "1".
TEST(RuleFields, RemovalAsTheEngineReadsItAndAsTheListsMarkIt)
{
    const struct {
        const wchar_t* addRule;
        bool engine;
        bool marked;
    } cases[] = {
        {L"1", true, true},    {L"01", true, false},  {L" 1", true, false}, {L"1x", true, false},
        {L"+1", true, false},  {L"0", false, false},  {L"", false, false},  {L"2", false, false},
        {L"11", false, false}, {L"x1", false, false}, {L"-1", false, false},
    };
    for (const auto& c : cases) {
        const IgnoreRuleItem rule = WithAddRule(c.addRule);
        EXPECT_EQ(IsEngineRemoval(rule), c.engine) << c.addRule;
        EXPECT_EQ(IsMarkedForRemoval(rule), c.marked) << c.addRule;
    }
    IgnoreRuleItem rule = WithAddRule(L"01");
    MarkForRemoval(rule);
    EXPECT_TRUE(IsMarkedForRemoval(rule));
    EXPECT_TRUE(IsEngineRemoval(rule));
}

TEST(RuleFields, ExtensionUsedByKindOneAsTheEngineReadsIt)
{
    const struct {
        const wchar_t* ruleType;
        bool uses;
    } cases[] = {
        {L"1", true}, {L"01", true}, {L" 1", true}, {L"1.5", true}, {L"2", false},
        {L"", false}, {L"10", false}, {L"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsesExtension(OfKind(c.ruleType)), c.uses) << c.ruleType;
}

TEST(RuleFields, ModuleOnOnlyForExactlyOne)
{
    const struct {
        const wchar_t* flag;
        bool on;
    } cases[] = {
        {L"1", true}, {L"01", false}, {L" 1", false}, {L"true", false}, {L"0", false}, {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsModuleOn(c.flag), c.on) << c.flag;
}

TEST(RuleFields, AttributeNameToFieldIgnoresAsciiCaseOnly)
{
    const struct {
        const wchar_t* name;
        std::wstring IgnoreRuleItem::*member; // null: no field
    } cases[] = {
        {L"RuleType", &IgnoreRuleItem::ruleType}, {L"filename", &IgnoreRuleItem::fileName},
        {L"FILEEXT", &IgnoreRuleItem::fileExt},   {L"FileMon", &IgnoreRuleItem::fileMon},
        {L"hIPS", &IgnoreRuleItem::hips},         {L"Neglesuo", &IgnoreRuleItem::neglesuo},
        {L"FileBackup", &IgnoreRuleItem::filebackup}, {L"addrule", &IgnoreRuleItem::addRule},
        {L"Remark", &IgnoreRuleItem::remark},     {L"Remarks", nullptr},
        {L"File Name", nullptr},                    {L"", nullptr},
        // U+0130 and U+212A fold to "i" and "k" only outside ASCII.
        {L"H\u0130ps", nullptr},                    {L"Remar\u212A", nullptr},
    };
    for (const auto& c : cases) {
        const int index = FieldIndexNamed(c.name);
        if (!c.member) {
            EXPECT_EQ(index, -1) << c.name;
            continue;
        }
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(kIgnoreRuleFields[index].member, c.member) << c.name;
    }
}
