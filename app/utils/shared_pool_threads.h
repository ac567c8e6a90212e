#pragma once

namespace zv {

// Makes every thread of Qt's shared pool now, on the calling thread, and
// keeps them for the program's life. Qt's painter hands smooth scaling and
// format conversions to that pool and waits for it; a pool thread takes the
// nice value of the thread that made it, so one made by a lowered batch
// worker would keep the interface thread waiting behind other programs.
// Call it from the interface thread before any worker starts; later calls
// do nothing.
void makeSharedPoolThreadsHere();

}  // namespace zv
