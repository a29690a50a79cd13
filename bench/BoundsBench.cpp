// Reading a rule file at each of the readers' bounds: the time and the peak
// working set of one read, each case in a process of its own.
//   bench_bounds [case]   (no case: the list of cases)
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "policy/RuleBounds.h"
#include "store/StoredFile.h"
#include "testkit/HostileFiles.h"

namespace {

using hostile::Repeat;

std::string Item(size_t i)
{
    return "    <item RuleType=\"1\" FileName=\"D:\\Build\\Output\\folder-" + std::to_string(i) +
           "\" FileExt=\"obj\" FileMon=\"1\" Hips=\"0\" Neglesuo=\"0\" Filebackup=\"0\" AddRule=\"0\" "
           "Remark=\"compiler output\" />\r\n";
}

std::string Case(const std::string& name)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<IgnoreRule>\r\n";
    const std::string tail = "</IgnoreRule>\r\n";
    if (name == "items") { // the rule bound in the module's layout
        std::string body;
        for (size_t i = 0; i < kMaxRules; ++i)
            body += Item(i);
        return head + body + tail;
    }
    if (name == "depth") // the nesting bound, inside one item
        return head + Repeat("<n>", kMaxNesting - 2) + Repeat("</n>", kMaxNesting - 2) + tail;
    if (name == "attributes") { // the attribute bound in every item the node bound allows
        std::string item = "<item";
        for (int i = 0; i < kMaxAttributesPerElement; ++i)
            item += " a" + std::to_string(i) + "=\"\"";
        item += "/>";
        return head + Repeat(item, kMaxNodes / (kMaxAttributesPerElement + 1) - 1) + tail;
    }
    if (name == "nodes") // the node bound in comments
        return head + "<item>" + Repeat("<!---->", kMaxNodes - 3) + "</item>" + tail;
    if (name == "size") { // the size bound in values at the value bound
        const std::string item = "<item Remark=\"" + std::string(kMaxValueBytes, 'r') + "\"/>";
        return head + Repeat(item, (kMaxRuleFileBytes - 200) / item.size()) + tail;
    }
    if (name == "value") // one value at the value bound
        return head + "<item Remark=\"" + std::string(kMaxValueBytes, 'r') + "\"/>" + tail;
    return {};
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("cases: items depth attributes nodes size value\n");
        return 0;
    }
    const std::string name = argv[1];
    const size_t atStart = PeakWorkingSet();
    const std::string bytes = Case(name);
    if (bytes.empty())
        return 2;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"avirp-bench-bounds-" + std::to_wstring(::GetCurrentProcessId()) + L".xml";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    const size_t fileBytes = bytes.size();
    std::string().swap(const_cast<std::string&>(bytes));

    IgnoreRuleVector rules;
    store::RuleFileError error;
    const auto start = std::chrono::steady_clock::now();
    const bool read = store::LoadRuleFile(path, rules, &error);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const size_t peak = PeakWorkingSet();
    ::DeleteFileW(path.c_str());
    // The peak includes the file's bytes as this program made them.
    std::printf("%-10s file %9zu bytes  %s %6zu rules  %8.0f ms  peak working set +%zu MiB\n", name.c_str(), fileBytes,
                read ? "read   " : "REFUSED", rules.size(), ms, (peak - atStart) >> 20);
    return read ? 0 : 1;
}
