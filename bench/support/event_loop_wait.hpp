// Waiting on the application's futures in a benchmark that has no test
// framework: the event loop turns meanwhile, so the continuations and
// queued calls the futures depend on run as they do in the program.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>

#include <type_traits>

namespace zv::bench {

// The result of [f] once finished; its exception reaches the caller.
template <typename T>
T await_turning(QFuture<T> f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if constexpr (!std::is_void_v<T>) return f.result();
  else f.waitForFinished();
}

}  // namespace zv::bench
