// The module in an install folder deeper than MAX_PATH, through the plug-in
// table: the engine found and loaded, the policy applied and stored, the
// record written and removed, the history appended, a damaged stored file
// kept aside and salvaged.
#include <gtest/gtest.h>

#include "history/PassHistory.h"
#include "standins/host/PassEnds.h"
#include "standins/host/RecordingBus.h"
#include "testkit/EngineModel.h"
#include "tests/lifecycle/PolicyHost.h"
#include "tests/store/TestFolder.h"
#include "win/UniqueHandle.h"

using namespace lifecycle;
using namespace std::string_literals;
using testhost::RecordingBus;

namespace {

IgnoreRuleItem Rule(const std::wstring& path)
{
    return testhost::MakeRule(L"2", path, L"", L"1", L"0", L"0", L"0", L"0", L"r");
}

// One pass of a new object, from open to release; the messages it logged.
std::vector<std::wstring> Apply(const PolicyHost& host, const IgnoreRuleVector& rules)
{
    RecordingBus::Reset();
    testhost::PluginObject object = host.NewPolicyObject();
    EXPECT_TRUE(object);
    if (!object)
        return {};
    EXPECT_EQ(PolicyHost::Exec(object, kOpen), 0);
    EXPECT_EQ(PolicyHost::SendPolicy(object, rules), 0);
    host.SignalReady();
    EXPECT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    host.ResetReady();
    return MessageTexts();
}

// The stored file's and the record's fate, as the pass's summary tells it.
std::wstring Fates(const std::vector<std::wstring>& texts)
{
    for (const std::wstring& text : texts) {
        if (const auto summary = testhost::ParsePassSummary(text))
            return summary->storedFile + L"; record " + summary->recordMade + L"/" + summary->recordLeft;
    }
    return L"(no summary)";
}

size_t KeptCopies(const PolicyHost& host)
{
    size_t copies = 0;
    WIN32_FIND_DATAW found;
    const win::UniqueFind find(::FindFirstFileW((host.StoredPath() + L".damaged-*").c_str(), &found));
    if (find) {
        do
            ++copies;
        while (::FindNextFileW(find.get(), &found));
    }
    return copies;
}

} // namespace

TEST(LongPathTest, EveryFileWorksAtAnyInstallFolderLength)
{
    const IgnoreRuleVector first = {Rule(L"C:\\Old\\a"), Rule(L"C:\\Old\\b")};
    const IgnoreRuleVector next = {Rule(L"C:\\New\\c")};
    for (const wchar_t* segment : {L"deep-install-folder", L"\x6DF1\x5C42\x5B89\x88C5\x76EE\x5F55"}) {
        for (const size_t units : {200u, 250u, 300u, 600u}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(segment)) + " " + std::to_string(units));
            PolicyHost host(units, segment);
            ASSERT_EQ(host.Install().Dir().size(), units);
            host.LoadModule();

            std::vector<std::wstring> texts = Apply(host, first);
            EXPECT_GE(FindPrefix(texts, L"Policy in flight recorded, path=" + host.PendingPath()), 0);
            EXPECT_EQ(Fates(texts), L"changed-saved; record written/removed");
            EXPECT_FALSE(storetest::Exists(host.PendingPath()));
            EXPECT_TRUE(SameRules(host.StoredRules(), first));
            EXPECT_TRUE(storetest::Exists(host.Install().Dir() + history::kFileName)) << "the pass's history";

            // Damaged: kept aside beside itself, its rules salvaged and
            // removed by the next policy that lacks them.
            const std::string damaged = "<IgnoreRule><item RuleType=\"2\" FileName=\"C:\\Old\\a\" Remark=\"\0\"/>"
                                        "<item RuleType=\"2\" FileName=\"C:\\Old\\b\"/>"s;
            engine::InstallFolder::WriteBytes(host.StoredPath(), damaged);
            texts = Apply(host, next);
            EXPECT_GE(FindPrefix(texts, L"Salvaged <2> rules from " + host.StoredPath()), 0);
            EXPECT_EQ(KeptCopies(host), 1u);
            EXPECT_TRUE(SameRules(host.StoredRules(), next));

            testmodel::EngineModel model;
            model.Apply(host.Journal());
            const testmodel::ModelDifference difference = testmodel::Compare(model, next);
            EXPECT_TRUE(difference.Empty()) << difference.Describe();
        }
    }
}
