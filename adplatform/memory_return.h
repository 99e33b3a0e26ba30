// Handing memory that a finished run freed back to the system.
#pragma once

namespace korvalo {

// The allocator keeps freed memory in per-thread pools for reuse; a worker thread's pool is
// never reused once the thread is gone, so each run would otherwise leave its replies and rows
// resident. Called when a run ends; costs a few milliseconds.
void returnFreedMemory();

}  // namespace korvalo
