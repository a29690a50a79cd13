#pragma once
// Handle count and working set of this process. Wine answers 0 from
// GetProcessHandleCount, so handles are counted from the system's handle
// table instead.
#include <windows.h>

#include <cstddef>

namespace testcounters {

// Number of handles this process holds; -1 when the table cannot be read.
long CountProcessHandles();

// Bytes of the working set; 0 when it cannot be read.
size_t WorkingSetBytes();

} // namespace testcounters
