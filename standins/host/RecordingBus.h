#pragma once
// A host bus callback for tests: records every query and write, thread-safe.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "abi/HostInterfaces.h"

namespace testhost {

struct BusRecord {
    int code = 0;          // kBusLogEnabled or kBusLogWrite
    int moduleId = 0;
    uint32_t level = 0;
    std::string sourcePath; // writes only
    int line = 0;           // writes only
    std::wstring format;    // writes only
    std::wstring text;      // writes only: the one argument behind the format
    DWORD threadId = 0;
};

class RecordingBus {
public:
    static MainBusProc Callback() noexcept;
    static void Reset();
    // What the query answers (non-zero: write the record). Default 1.
    static void SetQueryAnswer(int answer);
    static std::vector<BusRecord> Records();
    // The texts of the write calls, in order.
    static std::vector<std::wstring> Texts();
    // The write texts with the module's prefix removed, with their levels.
    static std::vector<std::pair<uint32_t, std::wstring>> Messages();
    // The same from record `next` on, with `next` moved past the last
    // record: a waiter that polls a long pass copies each record once, not
    // all of them at every look (which held the module's bus calls back).
    // After a reset it starts again from the first record.
    static std::vector<std::pair<uint32_t, std::wstring>> MessagesFrom(size_t& next);
};

} // namespace testhost
