// The threads that read and decode photo files for the retouch screens'
// strip and capture-time pass. Qt's own drawing splits large fills and
// image conversions over the shared pool and waits for them: a queue of
// hundreds of decodes there would hold up every paint of the window.
#pragma once

class QThreadPool;

namespace zv {

QThreadPool* prWorkPool();

}  // namespace zv
