#pragma once

namespace zv::system {

// Hands as much of the process's unused memory back to the system as it
// can (the answer is ignored), then logs "已释放工作集内存".
void trim_working_set();

}  // namespace zv::system
