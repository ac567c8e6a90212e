#pragma once

namespace zv::system {

// Puts the calling thread behind the interface: a batch's workers then take
// the processors the interface thread and the toolkit's paint helpers leave,
// instead of making them wait their turn behind a whole import. On Linux
// the nice value belongs to the thread; a refusal is logged once.
void lower_this_thread_priority();

// The nice value given to such workers.
inline constexpr int kBatchWorkerNice = 10;

}  // namespace zv::system
