// The pass mutex's name and namespace, and the identity check that decides
// whether a pass reads the policy files again.
#include <windows.h>

#include <gtest/gtest.h>

#include "store/FileIdentity.h"
#include "store/StoredFile.h"
#include "store/PassMutex.h"
#include "tests/store/StoreTest.h"

using namespace storetest;

namespace {

class PassLockTest : public StoreTest {};

std::wstring GlobalName(const std::wstring& path)
{
    return store::PassMutexName(L"Global\\", path);
}

bool IsMutexOpen(const std::wstring& name)
{
    const win::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    return static_cast<bool>(mutex);
}

} // namespace

TEST_F(PassLockTest, OneFolderInAnySpellingNamesOneMutex)
{
    const std::wstring name = GlobalName(target);
    EXPECT_EQ(name.rfind(L"Global\\AVIgnoreRulePolicy.Pass.", 0), 0u) << name.c_str();
    EXPECT_EQ(name.find(L'\\', 7), std::wstring::npos) << "a backslash would name a namespace";

    std::wstring upper = target;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(::towupper(c));
    const std::wstring folderName = folder.Path().substr(0, folder.Path().size() - 1);
    const size_t leaf = folderName.find_last_of(L'\\');
    const std::wstring dotted = folderName + L"\\..\\" + folderName.substr(leaf + 1) + L"\\" + kFileName;
    std::wstring slashed = target;
    for (wchar_t& c : slashed)
        c = c == L'\\' ? L'/' : c;
    for (const std::wstring& spelling : {upper, dotted, slashed}) {
        SCOPED_TRACE(std::string(spelling.begin(), spelling.end()));
        EXPECT_EQ(GlobalName(spelling), name);
    }

    EXPECT_NE(GlobalName(folder.File(L"IgnoreRuleFile2.xml")), name);
    TestFolder other;
    EXPECT_NE(GlobalName(other.File(kFileName)), name);
}

// The global namespace serves every session; where the name is taken there
// by an object of another kind, the session's own namespace serves instead.
TEST_F(PassLockTest, GlobalNamespaceFirstThenTheSession)
{
    {
        const win::UniqueHandle mutex = store::OpenPassMutex(target);
        ASSERT_TRUE(mutex);
        EXPECT_TRUE(IsMutexOpen(GlobalName(target)));
        EXPECT_TRUE(Logged().empty());
    }

    const win::UniqueHandle squatter(::CreateEventW(nullptr, TRUE, FALSE, GlobalName(target).c_str()));
    ASSERT_TRUE(squatter);
    const win::UniqueHandle mutex = store::OpenPassMutex(target);
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(IsMutexOpen(store::PassMutexName(L"Local\\", target)));
    const Messages logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, LOG_LEVEL_INFO);
    EXPECT_EQ(logged[0].second.rfind(L"The policy pass lock is shared within this session only, name=Local\\", 0), 0u);
}

TEST_F(PassLockTest, IdentityChangesWithEveryWriteAndOnlyThen)
{
    using State = store::FileIdentity::State;
    const store::FileIdentity absent = store::IdentityOf(target);
    EXPECT_EQ(absent.state, State::Absent);
    EXPECT_TRUE(absent == store::IdentityOf(target));
    EXPECT_EQ(store::IdentityOf(folder.File(L"no\\such\\file")).state, State::Absent);

    ASSERT_TRUE(store::WriteRuleFile(target, WorkedExample()));
    const store::FileIdentity first = store::IdentityOf(target);
    EXPECT_EQ(first.state, State::Present);
    EXPECT_FALSE(first == absent);
    IgnoreRuleVector rules;
    ASSERT_TRUE(store::LoadRuleFile(target, rules, nullptr));
    EXPECT_TRUE(first == store::IdentityOf(target)) << "reading changes nothing";

    // The same bytes again, at once: a new file all the same.
    ASSERT_TRUE(store::WriteRuleFile(target, WorkedExample()));
    EXPECT_FALSE(first == store::IdentityOf(target));

    const store::FileIdentity unknown;
    EXPECT_FALSE(unknown == unknown) << "what could not be asked is read again";
}
