// Runs jobs on a thread pool, one after another per key and in the order
// they were queued; jobs of different keys run side by side. A failed job
// fails only its own future and never blocks the next one.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace zv {

class KeyedSerialQueue {
 public:
  explicit KeyedSerialQueue(QThreadPool* pool = QThreadPool::globalInstance());
  ~KeyedSerialQueue();
  KeyedSerialQueue(const KeyedSerialQueue&) = delete;
  KeyedSerialQueue& operator=(const KeyedSerialQueue&) = delete;

  // Queues `fn` behind every job queued for `key` before it.
  template <typename F>
  auto run(const QString& key, F fn) -> QFuture<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    enqueue(key, [promise, fn = std::move(fn)]() mutable {
      try {
        if constexpr (std::is_void_v<T>) {
          fn();
        } else {
          promise->addResult(fn());
        }
      } catch (const QException& e) {
        promise->setException(e);
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

  // Whether a job of `key` is queued or running.
  bool isBusy(const QString& key) const;

 private:
  struct Impl;
  void enqueue(const QString& key, std::function<void()> job);
  std::shared_ptr<Impl> impl_;
};

}  // namespace zv
