// The review of a received policy through the plug-in table: the findings
// and the pass's summary in the log, and every rule still applied as sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <stdexcept>
#include <tuple>

#include "review/Review.h"
#include "standins/engine/WindowsPath.h"
#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "tests/lifecycle/PolicyTest.h"
#include "tests/review/PublishedRules.h"
#include "win/UniqueHandle.h"

#ifndef AVIRP_RULEHOST
#error "the build names the host tool's file"
#endif

using namespace lifecycle;
using testhost::MakeRule;
using testhost::RecordingBus;

namespace {

class ReviewTest : public PolicyTest {
protected:
    // The records from the first finding on, with their levels.
    std::vector<std::pair<uint32_t, std::wstring>> ReviewRecords() const
    {
        std::vector<std::pair<uint32_t, std::wstring>> records;
        for (const auto& message : RecordingBus::Messages()) {
            if (message.second.rfind(L"Risky ignore rule ", 0) == 0 ||
                message.second.rfind(L"Ignore rule review: ", 0) == 0)
                records.push_back(message);
        }
        return records;
    }

    // The pass's summary up to its timings; it must be the worker's last
    // record, with only the close code's own after it.
    std::wstring SummaryBeforeTimes() const
    {
        auto messages = RecordingBus::Messages();
        while (!messages.empty() && (messages.back().second == L"FUN CODE NOTIFY CLOSE!" ||
                                     messages.back().second == L"Close fun end!"))
            messages.pop_back();
        if (messages.empty())
            return L"(no record)";
        const std::wstring& last = messages.back().second;
        // The history's anchor differs with every pass; its own tests check it.
        static const std::wregex kTimes(L", waited=[0-9]+ ms, took=[0-9]+ ms, history=[^,]*$");
        if (!std::regex_search(last, kTimes))
            return L"(no timings) " + last;
        return std::regex_replace(last, kTimes, L"");
    }
};

const IgnoreRuleVector kOneOfEach = {
    MakeRule(L"2", L"C:\\Windows\\", L"", L"1", L"1", L"0", L"0", L"0", L"system"),
    MakeRule(L"2", L"D:\\Tools\\agent.exe", L"", L"1", L"0", L"0", L"0", L"0", L"clean"),
    MakeRule(L"1", L"D:/Temp", L"log", L"0", L"0", L"1", L"0", L"0", L""),
    MakeRule(L"2", L"C:Tools", L"", L"0", L"0", L"0", L"0", L"0", L""),
};

// Rules that open no hole the review knows of.
IgnoreRuleVector Clean(int n)
{
    IgnoreRuleVector rules = Rules(n, L"D:\\Build\\out");
    for (IgnoreRuleItem& rule : rules)
        rule.fileExt = L"obj";
    return rules;
}

// A finding as (rule from 1, severity, check).
using Finding = std::tuple<int, std::string, std::string>;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // the parts compared are ASCII
}

// `rulehost review POLICY --json`, its standard output as written.
std::string RulehostReview(const std::wstring& policyFile, const std::wstring& outputFile)
{
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    win::UniqueFile output(::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                         CREATE_ALWAYS, 0, nullptr));
    if (!output)
        throw std::runtime_error("cannot create the output file: error " + std::to_string(::GetLastError()));
    std::wstring command = L"\"" + engine::WindowsPath(AVIRP_RULEHOST) + L"\" review \"" + policyFile + L"\" --json";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                          &startup, &info))
        throw std::runtime_error("cannot start rulehost: error " + std::to_string(::GetLastError()));
    const win::UniqueHandle thread(info.hThread);
    const win::UniqueHandle process(info.hProcess);
    if (::WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0)
        throw std::runtime_error("rulehost review did not end");
    output.reset();
    std::string text;
    if (FILE* in = _wfopen(outputFile.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), in)) > 0;)
            text.append(buffer, got);
        fclose(in);
    }
    return text;
}

} // namespace

TEST_F(ReviewTest, PublishedRulesGiveTheSameFindingsInTheLogAsInRulehostReview)
{
    IgnoreRuleVector rules;
    size_t expected = 0;
    for (const PublishedRule& row : PublishedRules()) {
        rules.push_back(MakeRule(row.type, row.fileName, row.ext, L"1", L"0", L"0", L"0", L"0", L""));
        const uint32_t checks = review::CheckRule(rules.back(), {});
        for (uint32_t bits = checks; bits; bits &= bits - 1)
            ++expected;
    }
    Apply(rules);

    std::multiset<Finding> logged;
    static const std::wregex kLine(L"^Risky ignore rule \\(([a-z]+), ([a-z-]+)\\): .*; rule ([0-9]+) of [0-9]+: .*");
    for (const auto& record : ReviewRecords()) {
        std::wsmatch m;
        if (std::regex_match(record.second, m, kLine))
            logged.emplace(std::stoi(m[3].str()), Narrow(m[1].str()), Narrow(m[2].str()));
    }

    const std::wstring policyFile = host.Install().Dir() + L"published.xml";
    ASSERT_TRUE(store::WriteRuleFile(policyFile, rules));
    const std::string json = RulehostReview(policyFile, host.Install().Dir() + L"review.json");
    std::multiset<Finding> reviewed;
    static const std::regex kFinding("\\{\"ruleNumber\":([0-9]+),\"severity\":\"([a-z]+)\",\"check\":\"([a-z-]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kFinding); it != std::sregex_iterator(); ++it)
        reviewed.emplace(std::stoi((*it)[1].str()), (*it)[2].str(), (*it)[3].str());

    EXPECT_EQ(logged.size(), expected);
    EXPECT_EQ(logged, reviewed) << json.substr(0, 400);
}

TEST_F(ReviewTest, OneRuleOfEachSeverityGivesItsLinesAndEveryRuleIsSentAsReceived)
{
    Apply(kOneOfEach);

    using Record = std::pair<uint32_t, std::wstring>;
    const std::vector<Record> expected = {
        {0x80000u, L"Risky ignore rule (critical, windows-folder): the Windows folder or a folder in it; "
                   L"rule 1 of 4: RuleType=<2>,FileName=<C:\\Windows\\>,FileExt=<>,modules=<FileMon+Hips>"},
        {0x80000u, L"Risky ignore rule (high, temp-folder): a temporary folder, where downloads and droppers land; "
                   L"rule 3 of 4: RuleType=<1>,FileName=<D:/Temp>,FileExt=<log>,modules=<Neglesuo>"},
        {0x20000u, L"Risky ignore rule (medium, drive-relative): drive-relative (C:name): depends on that drive's "
                   L"current folder; rule 4 of 4: RuleType=<2>,FileName=<C:Tools>,FileExt=<>,modules=<none>"},
        {0x80000u, L"Ignore rule review: 3 findings in 3 of 4 rules, critical=1, high=1, medium=1"},
    };
    EXPECT_EQ(ReviewRecords(), expected);
    // Logged by the pass, before it sends anything.
    EXPECT_LT(FindPrefix(texts, L"Ignore rule review: "), FindPrefix(texts, L"input.csRuleType=="));
    EXPECT_GT(FindPrefix(texts, L"Risky ignore rule "), FindMessage(texts, L"After WaitForMultipleObjects()..."));

    const auto journal = host.Journal();
    ASSERT_EQ(journal.size(), kOneOfEach.size());
    for (size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].path, kOneOfEach[i].fileName) << i;
        EXPECT_EQ(journal[i].msgType, 0) << i;
    }
    EXPECT_EQ(journal[2].fileExtCon, L"log");
    EXPECT_EQ(journal[0].modType, 3);
    EXPECT_TRUE(SameRules(host.StoredRules(), kOneOfEach));

    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=completed, removals sent=0/0, rules sent=4/4, left out=0, overlong=0, "
              L"no service=0, findings critical=1, high=1, medium=1, stored file=changed-saved, "
              L"record=written/removed");
}

TEST_F(ReviewTest, PolicyWithoutFindingsLogsNothingNewButTheSummary)
{
    Apply(Clean(3));
    EXPECT_TRUE(ReviewRecords().empty());
    Apply(Clean(2));
    EXPECT_TRUE(ReviewRecords().empty());
    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=completed, removals sent=1/1, rules sent=2/2, left out=0, overlong=0, "
              L"no service=0, findings critical=0, high=0, medium=0, stored file=changed-saved, record=none/none");
    Apply(Clean(2));
    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=completed, removals sent=0/0, rules sent=2/2, left out=0, overlong=0, "
              L"no service=0, findings critical=0, high=0, medium=0, stored file=unchanged, record=none/none");
}

TEST_F(ReviewTest, SummaryEndsEveryKindOfPass)
{
    // An overlong rule is reviewed as received but left out of the engine.
    IgnoreRuleVector rules = Clean(2);
    rules.push_back(MakeRule(L"2", L"C:\\" + std::wstring(300, L'n'), L"", L"1", L"0", L"0", L"0", L"0", L""));
    Apply(rules);
    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=completed, removals sent=0/0, rules sent=2/3, left out=1, overlong=1, "
              L"no service=0, findings critical=0, high=0, medium=0, stored file=changed-saved, "
              L"record=written/removed");

    Apply({});
    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=empty, removals sent=0/0, rules sent=0/0, left out=0, overlong=0, "
              L"no service=0, findings critical=0, high=0, medium=0, stored file=unchanged, record=none/none");

    // Stopped before the engine is ready: the findings are counted, not logged.
    host.ResetReady();
    const testhost::PluginObject object = NewObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, kOneOfEach), 0);
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...", std::chrono::seconds(5)));
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    EXPECT_TRUE(ReviewRecords().empty());
    EXPECT_EQ(SummaryBeforeTimes(),
              L"Policy pass summary: end=stopped, removals sent=0/0, rules sent=0/4, left out=0, overlong=0, "
              L"no service=0, findings critical=1, high=1, medium=1, stored file=unchanged, record=none/none");
}
