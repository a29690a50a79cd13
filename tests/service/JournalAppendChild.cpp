// Appends one process's records to a journal file, for the test that runs
// several of these at once: journal_append_child FILE TAG COUNT.
#include <windows.h>

#include <cwchar>
#include <string>

#include "standins/engine/Journal.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::wstring tag(argv[2]);
    const int count = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    // Records of a few hundred bytes, as long as the engine's with paths.
    const std::string line = "record " + std::string(tag.begin(), tag.end()) + " " + std::string(400, 'x') + "\n";
    for (int i = 0; i < count; ++i)
        engine::AppendToFile(argv[1], line);
    return 0;
}
