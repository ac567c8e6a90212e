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
EngineRunQueue& eyeResultQueue();
EngineRunQueue& eyeBatchQueue();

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

// Reads `stream` item by item into `out` and calls `ended` once it is over.
template <typename Item>
void forwardStream(QFuture<Item> stream, std::shared_ptr<QPromise<Item>> out, std::function<void()> ended) {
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
    watcher->deleteLater();
    ended();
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
    d::forwardStream<Item>(stream, out, [out, result, take, done] {
      // A failed run still stores its outcome; the take reports it.
      out->finish();
      QFuture<R> taken;
      try {
        taken = take();
      } catch (...) {
        d::fail(*result, std::current_exception());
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
          [result, done](std::exception_ptr e) {
            d::fail(*result, e);
            done();
          });
    });
  });
  return out->future();
}

}  // namespace zv
