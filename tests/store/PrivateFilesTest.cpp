// Every file that holds the exclusion list is open to SYSTEM, the
// Administrators and the account that wrote it, and to nobody else,
// whatever its folder allows: read back from the file itself.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "base/PrivateAccess.h"
#include "history/PassHistory.h"
#include "history/Writer.h"
#include "store/InFlightRecord.h"
#include "store/KeepAside.h"
#include "store/StoredFile.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;

namespace {

std::wstring ProcessUserSid()
{
    HANDLE raw = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw));
    const win::UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size));
    wchar_t* text = nullptr;
    EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
    const win::UniqueLocal owned(text);
    return text ? text : L"";
}

std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor)
{
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"(no SDDL)";
    const win::UniqueLocal owned(text);
    return text;
}

// The file's DACL as the system reads it back, in SDDL.
std::wstring DaclOf(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                 nullptr, nullptr, nullptr, &descriptor);
    if (result != ERROR_SUCCESS)
        return L"(unreadable, errcode=" + std::to_wstring(result) + L")";
    const win::UniqueLocal owned(descriptor);
    return SddlOf(descriptor);
}

class PrivateFilesTest : public StoreTest {
protected:
    const std::wstring expected = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + ProcessUserSid() + L")";

    // Whether this platform keeps a file's descriptor as it was given at
    // creation. Wine 8 does not: it answers one made from the file's mode.
    bool KeepsDescriptors()
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(expected.c_str(), SDDL_REVISION_1,
                                                                           &descriptor, nullptr));
        const win::UniqueLocal owned(descriptor);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
        const std::wstring probe = folder.File(L"probe.txt");
        const win::UniqueFile file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr));
        EXPECT_TRUE(file);
        return DaclOf(probe) == expected;
    }
};

// What the module asks for when it makes a file, whether or not the
// platform keeps it.
TEST_F(PrivateFilesTest, TheDescriptorAFileIsMadeWithIsProtectedAndNamesOnlyThoseAllowed)
{
    PrivateAccess access(target);
    ASSERT_NE(access.Attributes(), nullptr);
    EXPECT_EQ(SddlOf(access.Attributes()->lpSecurityDescriptor), expected);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(access.Attributes()->lpSecurityDescriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "a DACL that inherits from the folder";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(PrivateFilesTest, EveryFileTheModuleWritesIsOpenOnlyToThoseAllowed)
{
    if (!KeepsDescriptors())
        GTEST_SKIP() << "this platform does not keep a file's descriptor (Wine 8 answers one made from the "
                        "file's mode); the descriptor the module builds is checked on its own";
    // What the folder gives a file made without a descriptor of its own:
    // the test shows nothing unless that is something else.
    const std::wstring plain = folder.File(L"plain.txt");
    WriteBytes(plain, "plain");
    ASSERT_NE(DaclOf(plain), expected) << "the folder itself gives only what the module's files get";

    const IgnoreRuleVector rules = WorkedExample();
    ASSERT_TRUE(store::WriteStoredFile(target, rules));
    RuleRefs refs;
    refs.Append(rules);
    const std::wstring record = folder.File(L"IgnoreRuleFile.pending.xml");
    ASSERT_TRUE(store::WriteInFlightRecord(record, refs));

    // A damaged stored file kept aside, once as a copy of a file the module
    // did not write.
    const std::wstring damaged = folder.File(L"damaged.xml");
    WriteBytes(damaged, "<IgnoreRule><item");
    store::KeepAside(damaged);
    std::wstring keptAside;
    for (const std::wstring& name : folder.Names()) {
        if (name.rfind(L"damaged.xml.damaged-", 0) == 0)
            keptAside = folder.File(name);
    }
    ASSERT_FALSE(keptAside.empty());

    // The history: its file, the generation before it (a bound of one byte
    // closes it at the next entry), and a torn tail set aside.
    const std::wstring history = folder.File(history::kFileName);
    {
        history::Writer writer(history, 1);
        ASSERT_TRUE(writer.Open());
        history::Entry entry;
        ASSERT_FALSE(writer.Append(entry).empty());
    }
    {
        history::Writer writer(history, 1);
        ASSERT_TRUE(writer.Open());
        history::Entry entry;
        ASSERT_FALSE(writer.Append(entry).empty());
    }
    {
        const win::UniqueFile file(::CreateFileW(history.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), "AVIRH1 torn", 11, &written, nullptr));
    }
    {
        history::Writer writer(history);
        ASSERT_TRUE(writer.Open());
    }

    for (const std::wstring& path : {target, record, keptAside, history, history + history::kPreviousSuffix,
                                     history + history::kTornSuffix}) {
        ASSERT_TRUE(Exists(path)) << testing::PrintToString(path);
        EXPECT_EQ(DaclOf(path), expected) << testing::PrintToString(path);
    }
    for (const auto& message : Logged())
        EXPECT_EQ(message.second.find(L"cannot be limited"), std::wstring::npos) << testing::PrintToString(message.second);
}

} // namespace
