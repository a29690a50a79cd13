// Copies of a damaged file kept beside it: one per damage, and never more
// than their bound in number and in bytes, the oldest going first.
#include <windows.h>

#include <algorithm>

#include "store/KeepAside.h"
#include "store/KeptAsideBound.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;
using testhost::RecordingBus;

namespace {

// A damage of its own: the file replaced by a new one (as a save does) or
// only written again in place, with a last write `minute` minutes in.
void Damage(const std::wstring& path, const std::string& bytes, int minute, bool replace)
{
    if (replace)
        ::DeleteFileW(path.c_str());
    const win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    if (replace || minute == 0) {
        ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    SYSTEMTIME when = {2026, 12, 5, 25, 10, 0, 0, 0};
    when.wHour = static_cast<WORD>(minute / 60);
    when.wMinute = static_cast<WORD>(minute % 60);
    FILETIME time;
    ASSERT_TRUE(::SystemTimeToFileTime(&when, &time));
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

std::vector<std::wstring> Copies(const TestFolder& place)
{
    std::vector<std::wstring> copies;
    for (const std::wstring& name : place.Names()) {
        if (store::IsKeptCopyName(kFileName, name))
            copies.push_back(name);
    }
    return copies;
}

unsigned long long BytesOf(const TestFolder& place, const std::vector<std::wstring>& names)
{
    unsigned long long bytes = 0;
    for (const std::wstring& name : names) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (::GetFileAttributesExW(place.File(name).c_str(), GetFileExInfoStandard, &data))
            bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return bytes;
}

std::vector<std::wstring> RemovalLines()
{
    std::vector<std::wstring> lines;
    for (const auto& message : RecordingBus::Messages()) {
        if (message.second.find(L" is removed: at most <5> copies of <128> MiB together stay") != std::wstring::npos)
            lines.push_back(message.second);
    }
    return lines;
}

class KeepAsideTest : public StoreTest {};

} // namespace

// Thirty damages in a row leave the five newest, each removal named; the
// same damage found again makes no second copy.
TEST_F(KeepAsideTest, ManyDamagesKeepTheNewestFew)
{
    TestFolder place;
    const std::wstring path = place.File(kFileName);
    std::vector<std::wstring> made;
    for (int damage = 0; damage < 30; ++damage) {
        SCOPED_TRACE(damage);
        Damage(path, "<IgnoreRule><item FileName=\"C:\\" + std::to_string(damage), damage, true);
        RecordingBus::Reset();
        store::KeepAside(path);
        const std::vector<std::wstring> copies = Copies(place);
        ASSERT_FALSE(copies.empty());
        made.push_back(copies.back());
        const size_t kept = std::min<size_t>(made.size(), store::kMaxKeptCopies);
        EXPECT_EQ(copies, std::vector<std::wstring>(made.end() - kept, made.end())) << "the newest stay";
        EXPECT_EQ(ReadBytes(place.File(copies.back())), ReadBytes(path));
        const std::vector<std::wstring> removals = RemovalLines();
        if (made.size() > store::kMaxKeptCopies) {
            ASSERT_EQ(removals.size(), 1u);
            EXPECT_EQ(removals[0].rfind(L"The kept-aside damaged file " + place.File(made[made.size() - 6]), 0), 0u);
            EXPECT_EQ(Logged().back().first, unsigned(LOG_LEVEL_INFO));
        } else {
            EXPECT_TRUE(removals.empty());
        }
    }

    RecordingBus::Reset();
    const std::vector<std::wstring> before = Copies(place);
    store::KeepAside(path);
    EXPECT_EQ(Copies(place), before);
    EXPECT_TRUE(RemovalLines().empty());
    EXPECT_EQ(Logged(), (Messages{{LOG_LEVEL_ERROR, L"The damaged file is kept as " + place.File(before.back()) +
                                                          L" already"}}));

    // A name an admin gave a copy is not the module's to remove.
    WriteBytes(path + L".damaged-keep", "mine");
    Damage(path, "other", 100, true);
    store::KeepAside(path);
    EXPECT_TRUE(Exists(path + L".damaged-keep"));
}

// Large damaged files: copies are kept within 128 MiB together; second links
// of the file itself cost nothing while the file still has those bytes.
TEST_F(KeepAsideTest, LargeDamagesStayWithinTheByteBound)
{
    struct Case {
        const char* label;
        size_t megabytes;
        bool replace;        // each damage a new file, else the same file written again
        size_t keptAtLeast;  // copies after five damages
    };
    const Case cases[] = {
        {"60 MiB copies", 60, true, 2},
        {"65 MiB links, each file new", 65, true, 2},
        {"65 MiB links of one file", 65, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder place;
        const std::wstring path = place.File(kFileName);
        const std::string bytes(c.megabytes << 20, 'x');
        for (int damage = 0; damage < 5; ++damage) {
            SCOPED_TRACE(damage);
            Damage(path, bytes, damage, c.replace);
            store::KeepAside(path);
            const std::vector<std::wstring> copies = Copies(place);
            ASSERT_FALSE(copies.empty());
            // Bytes that only the copies hold: all but a link of the file.
            std::vector<std::wstring> own = copies;
            if (c.megabytes > 64)
                own.pop_back();
            if (!c.replace)
                own.clear();
            EXPECT_LE(BytesOf(place, own), store::kMaxKeptBytes);
            if (damage == 4) {
                EXPECT_EQ(copies.size(), c.keptAtLeast);
            }
        }
    }
}
