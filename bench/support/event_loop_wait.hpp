// Waiting on the application's futures in a benchmark that has no test
// framework: the event loop turns meanwhile, so the continuations and
// queued calls the futures depend on run as they do in the program.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

#include <type_traits>

namespace zv::bench {

// The result of [f] once finished; its exception reaches the caller. The
// loop sleeps until an event comes: a loop that polled would take a core
// from the work it measures.
template <typename T>
T await_turning(QFuture<T> f) {
  if (!f.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(f);  // a future already finished still reports it
    loop.exec();
  }
  if constexpr (!std::is_void_v<T>) return f.result();
  else f.waitForFinished();
}

}  // namespace zv::bench
