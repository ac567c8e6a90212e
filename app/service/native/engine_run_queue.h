#pragma once

// Long engine runs leave their result in a process-wide slot that a separate
// take empties. Two overlapping runs of one kind would hand each other their
// results, so every run and its take go through the queue of their slot as
// one unit: the next unit starts only after the previous one's take has
// returned.

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "utils/future_chain.h"

namespace zv {

// One slot's queue. Units run one at a time, in the order they were added;
// everything happens on the event loop of the application object.
class EngineRunQueue {
 public:
  // A unit calls `done` exactly once when its take has returned (or failed).
  using Unit = std::function<void(std::function<void()> done)>;

  EngineRunQueue() = default;
  EngineRunQueue(const EngineRunQueue&) = delete;
  EngineRunQueue& operator=(const EngineRunQueue&) = delete;

  void enqueue(Unit unit);

 private:
  void startNext();

  std::deque<Unit> waiting_;
  bool busy_ = false;
  std::shared_ptr<EngineRunQueue*> self_ = std::make_shared<EngineRunQueue*>(this);  // guards late callbacks
};

// The queues of the engine's slots, shared by the whole process.
EngineRunQueue& clusterResultQueue();
EngineRunQueue& avatarBatchQueue();
EngineRunQueue& sceneSplitQueue();
EngineRunQueue& ocrBatchQueue();
EngineRunQueue& ogpImportQueue();
EngineRunQueue& eyeResultQueue();
EngineRunQueue& eyeBatchQueue();
EngineRunQueue& ogpPreviewQueue();
EngineRunQueue& ogpExportQueue();
EngineRunQueue& longJigsawQueue();
EngineRunQueue& superResolutionQueue();

// Runs `start` (which returns the engine's progress stream) as one unit of
// `queue`, forwarding every item to the returned stream, then calls `take`
// and hands its outcome to `result`. The engine stream is always read to its
// end, even when the caller cancels the returned stream, so that the take
// never meets a run still in flight; a caller that cancels before its unit
// starts skips the run and `result` is cancelled; otherwise `result` gets the
// take's value or error.
template <typename Item, typename R>
QFuture<Item> runThenTake(EngineRunQueue& queue, std::function<QFuture<Item>()> start,
                          std::function<QFuture<R>()> take, std::shared_ptr<QPromise<R>> result);

// Implementation.

namespace engine_run_queue_detail {

QObject* loopContext();

template <typename T>
void fail(QPromise<T>& p, std::exception_ptr e) {
  p.setException(e);
  p.finish();
}

// Reads `stream` item by item into `out` and calls `ended` once it is over,
// with the run's failure (null when it ended well).
template <typename Item>
void forwardStream(QFuture<Item> stream, std::shared_ptr<QPromise<Item>> out,
                   std::function<void(std::exception_ptr)> ended) {
  auto* watcher = new QFutureWatcher<Item>(loopContext());
  auto sent = std::make_shared<int>(0);
  auto drain = [watcher, out, sent] {
    const QFuture<Item> f = watcher->future();
    for (; *sent < f.resultCount(); ++*sent) {
      if (!out->isCanceled()) out->addResult(f.resultAt(*sent));
    }
  };
  QObject::connect(watcher, &QFutureWatcher<Item>::resultsReadyAt, watcher, drain);
  QObject::connect(watcher, &QFutureWatcher<Item>::finished, watcher, [watcher, drain, ended] {
    drain();
    std::exception_ptr failure;
    try {
      watcher->future().waitForFinished();
    } catch (...) {
      failure = std::current_exception();
    }
    watcher->deleteLater();
    ended(failure);
  });
  watcher->setFuture(stream);
}

}  // namespace engine_run_queue_detail

template <typename Item, typename R>
QFuture<Item> runThenTake(EngineRunQueue& queue, std::function<QFuture<Item>()> start,
                          std::function<QFuture<R>()> take, std::shared_ptr<QPromise<R>> result) {
  namespace d = engine_run_queue_detail;
  auto out = std::make_shared<QPromise<Item>>();
  out->start();
  result->start();
  queue.enqueue([out, result, start = std::move(start), take = std::move(take)](std::function<void()> done) {
    if (out->isCanceled()) {
      out->finish();
      result->future().cancel();
      result->finish();
      done();
      return;
    }
    QFuture<Item> stream;
    try {
      stream = start();
    } catch (...) {
      const auto error = std::current_exception();
      out->setException(error);
      out->finish();
      d::fail(*result, error);
      done();
      return;
    }
    d::forwardStream<Item>(stream, out, [out, result, take, done](std::exception_ptr runFailure) {
      // A failed run still stores its outcome; the take reports it. A run
      // that stored nothing leaves the take without a result: its own
      // failure is then the better answer.
      out->finish();
      QFuture<R> taken;
      try {
        taken = take();
      } catch (...) {
        d::fail(*result, runFailure ? runFailure : std::current_exception());
        done();
        return;
      }
      whenFinished(
          d::loopContext(), taken,
          [result, done](R value) {
            result->addResult(std::move(value));
            result->finish();
            done();
          },
          [result, done, runFailure](std::exception_ptr e) {
            d::fail(*result, runFailure ? runFailure : e);
            done();
          });
    });
  });
  return out->future();
}

// A result held for its caller until taken once.
template <typename T>
struct Held {
  std::optional<QFuture<T>> future;

  std::shared_ptr<QPromise<T>> replace() {
    auto p = std::make_shared<QPromise<T>>();
    future = p->future();
    return p;
  }
  std::optional<QFuture<T>> take() { return std::exchange(future, std::nullopt); }
};

// Where no run of this instance is pending, the take still goes through the
// slot's queue so that it cannot fall between another run and its take.
template <typename T>
QFuture<T> queuedTake(EngineRunQueue& queue, std::function<QFuture<T>()> take) {
  auto p = std::make_shared<QPromise<T>>();
  p->start();
  queue.enqueue([p, take = std::move(take)](std::function<void()> done) {
    QFuture<T> f;
    try {
      f = take();
    } catch (...) {
      p->setException(std::current_exception());
      p->finish();
      done();
      return;
    }
    whenFinished(
        engine_run_queue_detail::loopContext(), f,
        [p, done](T v) {
          p->addResult(std::move(v));
          p->finish();
          done();
        },
        [p, done](std::exception_ptr e) {
          p->setException(e);
          p->finish();
          done();
        });
  });
  return p->future();
}

}  // namespace zv
