#pragma once

namespace zv::system {

// Hands as much of the process's unused memory back to the system as it
// can (the answer is ignored), then logs "已释放工作集内存".
void trim_working_set();

// The same hand-back without the log line, for a batch that gives memory
// back after each of its items.
void release_free_heap();

// Another holder of freed memory kept for reuse, handed back with the heap
// from then on (the runtime's block allocator; one at most).
void also_release_with_heap(void (*release)());

// Caps glibc's heap arenas for the whole process (once; later calls do
// nothing). Without a cap every thread that allocates gets an arena of its
// own and keeps its freed pages: a long import held gigabytes that a trim
// could not give back. Made at the engine's start, before its threads run.
void bound_allocator_arenas();

// Huge pages back only the regions of this process that ask for them (set
// when the engine loads, whatever the system's default); false where the
// kernel cannot restrict them so (before Linux 6.18).
bool huge_pages_only_where_advised();

// From the first call on, for the whole process: blocks of a few MiB and
// more (decoded photos) are mapped on their own and unmapped when freed,
// instead of staying in the arena of the thread that freed them.
void return_large_blocks_on_free();

}  // namespace zv::system
