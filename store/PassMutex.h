#pragma once
// The mutex that lets one pass at a time work on the policy files of one
// install folder, whichever object, process or session runs it.
#include <string>

#include "win/MutexLock.h"
#include "win/UniqueHandle.h"

namespace store {

// "<prefix>AVIgnoreRulePolicy.Pass.<hash>": the hash is over the full path
// of the stored policy file, case folded, so that every spelling of one
// folder names one mutex.
std::wstring PassMutexName(const wchar_t* prefix, const std::wstring& storedPath);

// Opens the mutex, creating it when nobody holds it open; null, logged, when
// it cannot be had in any namespace.
win::UniqueHandle OpenPassMutex(const std::wstring& storedPath);

// A held pass lock: the acquisition goes before the handle that it needs.
struct PassLock {
    win::UniqueHandle mutex;
    win::MutexLock held;
};

// Waits until no other pass on the files of `storedPath` runs, in any
// object, process or session, or until `stopEvent` asks to stop; false,
// logged, when the pass must end here. Without the mutex the pass goes on
// unlocked, as one object alone would.
bool EnterPass(PassLock& lock, const std::wstring& storedPath, HANDLE stopEvent);

} // namespace store
