// The policy object's states as the host drives them through the table.
#include <gtest/gtest.h>

#include <chrono>

#include "standins/host/RecordingBus.h"
#include "tests/lifecycle/PolicyHost.h"
#include "win/UniqueHandle.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::RecordingBus;

namespace {

class StatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.LoadModule();
        object = host.NewPolicyObject();
        ASSERT_TRUE(object);
        RecordingBus::Reset();
    }
    void TearDown() override
    {
        if (object) {
            PolicyHost::Exec(object, kClose);
            EXPECT_EQ(object.Release(), 0);
        }
    }

    int CountMessages(const std::wstring& text) const
    {
        int count = 0;
        for (const std::wstring& message : MessageTexts())
            count += message == text;
        return count;
    }

    PolicyHost host;
    testhost::PluginObject object;
};


} // namespace

TEST_F(StatesTest, SecondPolicyIsRefusedEvenLongAfterTheWorkerEnded)
{
    host.SignalReady();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 0);
    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    ::Sleep(200);
    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 1);
    EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>{L"Receive policy!", L"There is a policy running!"}));
    EXPECT_EQ(host.Journal().size(), 1u);
}

TEST_F(StatesTest, AfterACloseTheLibraryIsLoadedAnewForTheNextPolicy)
{
    host.SignalReady();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 0);
    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_TRUE(PolicyHost::IsLoaded(host.EnginePath()));
    ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_FALSE(PolicyHost::IsLoaded(host.EnginePath()));

    RecordingBus::Reset();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 0);
    EXPECT_TRUE(PolicyHost::IsLoaded(host.EnginePath()));
    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(host.Journal().size(), 3u);
}

TEST_F(StatesTest, CloseOnANewObjectDoesNothingButLog)
{
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>{L"FUN CODE NOTIFY CLOSE!", L"Close fun end!"}));
    EXPECT_FALSE(PolicyHost::IsLoaded(host.EnginePath()));
}

TEST_F(StatesTest, BadParametersAndUnknownCodes)
{
    EXPECT_EQ(object.ExecFunCode(nullptr), 5);
    testhost::FakeParam failing(kPolicy, Rules(1));
    failing.funCodeAnswer = false;
    EXPECT_EQ(object.ExecFunCode(&failing), 5);
    EXPECT_EQ(CountMessages(L"pParam is empty or FUNCODE failed!"), 2);
    for (const auto& message : RecordingBus::Messages())
        EXPECT_EQ(message.first, 0x80000u);

    RecordingBus::Reset();
    for (uint32_t code : {0u, 1u, 2u, 5u, 0x9010400u, 0x9010402u, 0xffffffffu})
        EXPECT_EQ(PolicyHost::Exec(object, code), 1) << code;
    EXPECT_EQ(CountMessages(L"Receive the unknown FunCode"), 7);

    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::Exec(object, kOpen), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"FUN CODE NOTIFY OPEN!"});
    EXPECT_FALSE(PolicyHost::IsLoaded(host.EnginePath()));
}

TEST(StatesNoEngine, FailedLoadKeepsThePolicyRunningUntilAClose)
{
    PolicyHost host({}, /*withEngine=*/false);
    host.LoadModule();
    testhost::PluginObject object = host.NewPolicyObject();
    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 1);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Load " + host.EnginePath() + L" failure, errcode=126", 0ms));

    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 1);
    EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>{L"Receive policy!", L"There is a policy running!"}));

    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 1);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Load ", 0ms));
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
}

namespace {

// Takes the process's free address space in 64 KiB pieces, then gives back
// every second piece of the last few, so that small allocations still
// succeed but no thread stack (a contiguous reservation of a megabyte or
// more) fits anywhere.
class AddressSpaceSqueeze {
public:
    AddressSpaceSqueeze()
    {
        // Room for the heap first, while there is room.
        std::vector<void*> warm;
        for (int i = 0; i < 256; ++i)
            warm.push_back(::malloc(16 * 1024));
        for (void* block : warm)
            ::free(block);
        m_blocks.reserve(65536); // 4 GiB in 64 KiB pieces: never grown while squeezing
        for (SIZE_T size = 256u << 20; size >= 64 * 1024; size /= 2) {
            while (void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                m_blocks.push_back(block);
        }
        for (size_t i = m_blocks.size(); i >= 2 && m_freed < 32; i -= 2) {
            MEMORY_BASIC_INFORMATION info = {};
            ::VirtualQuery(m_blocks[i - 1], &info, sizeof info);
            if (info.RegionSize != 64 * 1024)
                continue;
            ::VirtualFree(m_blocks[i - 1], 0, MEM_RELEASE);
            m_blocks[i - 1] = nullptr;
            ++m_freed;
        }
    }
    ~AddressSpaceSqueeze()
    {
        for (void* block : m_blocks) {
            if (block)
                ::VirtualFree(block, 0, MEM_RELEASE);
        }
    }
    AddressSpaceSqueeze(const AddressSpaceSqueeze&) = delete;
    AddressSpaceSqueeze& operator=(const AddressSpaceSqueeze&) = delete;

private:
    std::vector<void*> m_blocks;
    int m_freed = 0;
};

} // namespace

TEST_F(StatesTest, ThreadThatCannotStartIsAFailure)
{
    // The engine is loaded beforehand, so that loading it again needs no
    // address space: only the thread's stack does not fit.
    win::UniqueModule engine(::LoadLibraryW(host.EnginePath().c_str()));
    ASSERT_TRUE(engine);
    int result = -1;
    {
        AddressSpaceSqueeze squeeze;
        result = PolicyHost::SendPolicy(object, Rules(1));
    }
    engine.reset();
    if (PolicyHost::WaitForMessage(L"Out of memory while handling FunCode", std::chrono::milliseconds(0)))
        GTEST_SKIP() << "the heap ran out before the thread start";
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Failure to start the policy thread, errcode=", std::chrono::milliseconds(0)));
    // Events and library given back at once; the running mark stays.
    EXPECT_FALSE(PolicyHost::IsLoaded(host.EnginePath()));
    RecordingBus::Reset();
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 1);
    EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>{L"Receive policy!", L"There is a policy running!"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
