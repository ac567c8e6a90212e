// The threads that read and decode photo files for the retouch screens'
// strip and capture-time pass. Qt's own drawing splits large fills and
// image conversions over the shared pool and waits for them: a queue of
// hundreds of decodes there would hold up every paint of the window.
#pragma once

class QThreadPool;

namespace zv {

QThreadPool* prWorkPool();

// A pool of `threads` threads made at once and kept for the pool's life,
// each a few steps behind the interface thread in the scheduler's share
// (`nice`, Linux only). Threads made on demand would be made by the
// interface thread, which then waits on the process's memory map while
// busy workers fault in large pictures; at equal share a full pool of
// decodes keeps the interface thread waiting for a processor.
QThreadPool* makePrBackgroundPool(int threads, int nice);

}  // namespace zv
