#pragma once
// Replaces the global operator new of the test program so that a test can
// make allocations fail on purpose. Disarmed, it behaves as the default.
#include <cstddef>

namespace testalloc {

// Every request of at least `bytes` fails until Disarm.
void FailFromSize(size_t bytes);
// The next `count` requests succeed; every one after them fails until Disarm.
void FailAfter(size_t count);
void Disarm();

} // namespace testalloc
