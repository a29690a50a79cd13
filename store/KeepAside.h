#pragma once
// A damaged file stays where it is, since it may still be all there is of a
// policy, and gets a second name beside it for an admin to look at.
#include <string>

namespace store {

// "<path>.damaged-<UTC time of its last write>": the same damage found again
// finds its copy made, and a later damage gets a name of its own, so no copy
// is ever overwritten. A copy, or a second link for a file too large to copy
// at once. Logs what it did, then keeps the copies of the file within their
// bound (KeptAsideBound.h), the oldest going first.
void KeepAside(const std::wstring& path);

} // namespace store
