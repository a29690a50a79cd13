#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/ModuleDir.h"
#include "base/PathFolder.h"
#include "standins/engine/InstallFolder.h"
#include "win/UniqueHandle.h"

namespace {

// The built module's path; CTest passes it as a path of the build host.
std::wstring g_modulePath;

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, buffer);
    return buffer;
}

// Restores the module handle that GetModuleDir reads, whatever a test did.
class ModuleDirTest : public ::testing::Test {
protected:
    void TearDown() override { g_module = nullptr; }
};

} // namespace

TEST_F(ModuleDirTest, AnswersTheModulesFolderNotTheHostProgramsFolder)
{
    const win::UniqueModule module(::LoadLibraryW(g_modulePath.c_str()));
    ASSERT_TRUE(module);
    g_module = module.get();
    const std::wstring dir = GetModuleDir();
    EXPECT_EQ(dir, ModuleDirFromPath(g_modulePath));
    EXPECT_EQ(dir.back(), L'\\');

    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_NE(dir, ModuleDirFromPath(exe));
}

TEST_F(ModuleDirTest, ModulePathLongerThan1024CharactersIsNotCut)
{
    // A folder chain well past 1024 characters, each name below 255.
    std::wstring folder = L"\\\\?\\" + TempFolder() + L"moduledir-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring root = folder;
    // Removed however the test ends, skipped included.
    struct RemovedAtExit {
        const std::wstring& folder;
        ~RemovedAtExit() { engine::RemoveTree(folder); }
    } removed{root};
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    while (folder.size() < 1300) {
        folder += L"\\" + std::wstring(120, L'd');
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring copy = folder + L"\\AVIgnoreRulePolicy.dll";
    ASSERT_TRUE(::CopyFileW(g_modulePath.c_str(), copy.c_str(), FALSE)) << ::GetLastError();

    win::UniqueModule module(::LoadLibraryW(copy.c_str()));
    if (!module) {
        GTEST_SKIP() << "this platform does not load a module from a path of " << copy.size()
                     << " characters (error " << ::GetLastError() << ")";
    }
    g_module = module.get();
    const std::wstring dir = GetModuleDir();
    module.reset();
    g_module = nullptr;

    // The loader may answer with or without the long-path prefix.
    std::wstring expected = folder + L"\\";
    if (dir.rfind(L"\\\\?\\", 0) != 0)
        expected.erase(0, 4);
    EXPECT_EQ(dir, expected);
    EXPECT_GT(dir.size(), 1024u);
}

TEST_F(ModuleDirTest, EmptyWhenTheNameCannotBeRead)
{
    // Not a module handle: GetModuleFileNameW answers 0.
    g_module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(GetModuleDir(), L"");
}

TEST(ModuleDirFromPath, CutsAfterTheLastBackslash)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* dir;
    } cases[] = {
        {L"C:\\a\\b\\m.dll", L"C:\\a\\b\\"},
        {L"C:\\m.dll", L"C:\\"},
        {L"m.dll", L""},
        {L"", L""},
        {L"C:/a/m.dll", L""},
        {L"\\\\server\\share\\m.dll", L"\\\\server\\share\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleDirFromPath(c.path), c.dir) << c.path;
}

// Any path the module opens may be spelled with either separator; only the
// module's own name, above, is cut at backslashes alone.
TEST(FolderOf, CutsAfterTheLastSeparatorOfEitherKind)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\a\\b\\IgnoreRuleFile.xml", L"C:\\a\\b\\"},
        {L"C:/a/IgnoreRuleFile.xml", L"C:/a/"},
        {L"C:\\a/b\\c/f", L"C:\\a/b\\c/"},
        {L"C:\\a\\", L"C:\\a\\"},
        {L"f.xml", L""},
        {L"", L""},
        {L"\\\\?\\C:\\long\\f", L"\\\\?\\C:\\long\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameStart(c.path), std::wstring(c.folder).size()) << c.path;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s <full path of the module>\n", argv[0]);
        return 2;
    }
    g_modulePath = engine::WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
