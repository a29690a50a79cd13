#pragma once
// A fresh folder under the temporary folder for each test, removed with all
// it holds; and whole-file byte access through the wide-character API.
#include <string>
#include <vector>

namespace storetest {

class TestFolder {
public:
    explicit TestFolder(const std::wstring& leaf = L"");
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder with a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + name; }
    // Bare names of everything in the folder, sorted.
    std::vector<std::wstring> Names() const;

private:
    std::wstring m_root;
    std::wstring m_path;
};

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);

} // namespace storetest
