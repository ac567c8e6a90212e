// Loops that load project covers slice by slice without freezing the screen:
// after each slice control returns to the event loop.
#pragma once

#include "utils/future_chain.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

namespace zv {

inline constexpr int kCoverBatchSize = 6;
inline constexpr int kCoverConcurrency = 4;

// Runs [action] on items 0..5, then 6..11, ..., one slice at a time. A
// failing action fails the call; later slices do not run. Nothing runs once
// [context] is gone.
template <typename T>
QFuture<void> runInBatches(QObject* context, QList<T> items, std::function<QFuture<void>(QList<T>)> action) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto step = std::make_shared<std::function<void(qsizetype)>>();
  *step = [context, items = std::move(items), action = std::move(action), promise, weak = std::weak_ptr(step)](
              qsizetype from) {
    if (from >= items.size()) {
      promise->finish();
      return;
    }
    QFuture<void> slice;
    try {
      slice = action(items.mid(from, kCoverBatchSize));
    } catch (...) {
      slice = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    auto self = weak.lock();
    whenFinished(
        context, slice, [self, from] { (*self)(from + kCoverBatchSize); },
        [promise](std::exception_ptr error) {
          promise->setException(error);
          promise->finish();
        });
  };
  // From here the watchers of the running slice keep the chain alive.
  (*step)(0);
  return promise->future();
}

// Starts [task] for items 0..3 at once, waits for all four, then reports each
// (item, result) in item order, then the next four, and so on. A failing task
// fails the call; later slices do not run.
template <typename T, typename R>
QFuture<void> runWithConcurrency(QObject* context, QList<T> items, std::function<QFuture<R>(const T&)> task,
                                 std::function<void(const T&, const R&)> onResult) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto step = std::make_shared<std::function<void(qsizetype)>>();
  *step = [context, items = std::move(items), task = std::move(task), onResult = std::move(onResult), promise,
           weak = std::weak_ptr(step)](qsizetype from) {
    if (from >= items.size()) {
      promise->finish();
      return;
    }
    const QList<T> slice = items.mid(from, kCoverConcurrency);
    QList<QFuture<R>> running;
    for (const T& item : slice) {
      try {
        running << task(item);
      } catch (...) {
        running << QtFuture::makeExceptionalFuture<R>(std::current_exception());
      }
    }
    auto self = weak.lock();
    whenFinished(
        context, QtFuture::whenAll(running.begin(), running.end()),
        [self, slice, from, promise, onResult](QList<QFuture<R>> finished) {
          QList<R> values;
          for (QFuture<R>& f : finished) {
            try {
              f.waitForFinished();
              values << f.result();
            } catch (...) {
              promise->setException(std::current_exception());
              promise->finish();
              return;
            }
          }
          for (qsizetype i = 0; i < slice.size(); ++i) onResult(slice[i], values[i]);
          (*self)(from + kCoverConcurrency);
        },
        [promise](std::exception_ptr error) {
          promise->setException(error);
          promise->finish();
        });
  };
  // From here the watchers of the running slice keep the chain alive.
  (*step)(0);
  return promise->future();
}

}  // namespace zv
