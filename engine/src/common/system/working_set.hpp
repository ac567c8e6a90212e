#pragma once

namespace zv::system {

// Hands as much of the process's unused memory back to the system as it
// can (the answer is ignored), then logs "已释放工作集内存".
void trim_working_set();

// The same hand-back without the log line, for a batch that gives memory
// back after each of its items.
void release_free_heap();

}  // namespace zv::system
