#pragma once

class QThreadPool;

namespace zv {

// A pool of the application's own, of [threads] threads, owned by the
// application object and left idle before it goes: its work, queued and
// running, finishes first, as a pool's own end would. The application
// object deletes Qt's shared pool before its children, and a task still
// running then that scales or converts an image hands work to that deleted
// pool, which crashes or hangs the program's exit.
QThreadPool* makeApplicationPool(int threads);

}  // namespace zv
