// Writes the two kill-test lists alternately, for ever, until it is killed.
// Arguments: the policy file, the name of the board, the list to start with.
#include <windows.h>

#include <shellapi.h>

#include "store/StoredFile.h"
#include "tests/store/KillLists.h"
#include "win/UniqueHandle.h"

int main()
{
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        return 2;
    const std::wstring target = argv[1];
    win::UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, argv[2]));
    int next = argv[3][0] == L'1' ? 1 : 0;
    ::LocalFree(argv);
    if (!mapping)
        return 3;
    auto* board = static_cast<storetest::KillBoard*>(
        ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(storetest::KillBoard)));
    if (!board)
        return 4;

    const IgnoreRuleVector lists[2] = {storetest::MakeKillList(0), storetest::MakeKillList(1)};
    for (;;) {
        ::InterlockedExchange(&board->inWrite, 1);
        ::InterlockedIncrement(&board->writesStarted);
        store::WriteStoredFile(target, lists[next]);
        ::InterlockedExchange(&board->inWrite, 0);
        ::InterlockedIncrement(&board->writesDone);
        next = 1 - next;
    }
}
