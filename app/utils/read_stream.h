#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <functional>
#include <memory>

namespace zv {

// Reads a progress stream (a future with one result per record) on the
// event loop: `onItem` sees each record in order and returns false to stop
// reading. The answer is true when the stream ended, false when reading
// stopped; a stream that failed fails it with the stream's error.
template <typename T>
QFuture<bool> readStream(QFuture<T> stream, std::function<bool(const T&)> onItem) {
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> out = promise->future();
  promise->start();
  auto* watcher = new QFutureWatcher<T>();
  auto stopped = std::make_shared<bool>(false);
  auto next = std::make_shared<int>(0);
  auto finish = [watcher, promise](bool ended) {
    watcher->disconnect();
    watcher->deleteLater();
    promise->addResult(ended);
    promise->finish();
  };
  QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher,
                   [watcher, onItem, stopped, next, finish](int, int end) {
                     while (!*stopped && *next < end) {
                       const T item = watcher->future().resultAt((*next)++);
                       if (!onItem(item)) {
                         *stopped = true;
                         finish(false);
                         return;
                       }
                     }
                   });
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise, stopped, onItem, next, finish] {
    if (*stopped) return;
    QFuture<T> f = watcher->future();
    // Records that arrived with the end are read before it.
    while (*next < f.resultCount()) {
      if (!onItem(f.resultAt((*next)++))) {
        *stopped = true;
        finish(false);
        return;
      }
    }
    try {
      f.waitForFinished();
    } catch (...) {
      watcher->disconnect();
      watcher->deleteLater();
      promise->setException(std::current_exception());
      promise->finish();
      return;
    }
    finish(true);
  });
  watcher->setFuture(stream);
  return out;
}

}  // namespace zv
