// Handing memory that a finished run freed back to the system.
#pragma once

namespace korvalo {

// Sets the allocator up for the program's runs, once at start-up before any thread starts: a
// reply's buffers (ten megabytes each, several per reply) are taken from and given back to the
// allocator's pools instead of being mapped and unmapped one by one, which cost about a sixth
// of the time spent reading a large reply. Memory goes back to the system at the end of each
// run (returnFreedMemory), and on its own once more than 128 MB lie free at the top of a pool.
void prepareAllocatorForRuns();

// The allocator keeps freed memory in per-thread pools for reuse; a worker thread's pool is
// never reused once the thread is gone, so each run would otherwise leave its replies and rows
// resident. Called when a run ends; costs a few milliseconds.
void returnFreedMemory();

}  // namespace korvalo
