#pragma once
// The runtime allocates a thread's exception state and its threading record
// on the thread's first throw; with the heap exhausted that allocation fails
// and the runtime reads through a null pointer before any handler runs. Every
// entry from a thread the module does not own may be that thread's first, so
// each one throws once while there is memory: a failed allocation later is
// then an ordinary std::bad_alloc. It costs a couple of microseconds.
void PrepareThreadForThrow() noexcept;
