#pragma once

#include <QFuture>
#include <QPromise>

#include <deque>
#include <memory>

namespace zv {

// At most `limit` engine jobs of the guests' requests at once; the others
// wait their turn in order. Lives on the application's event loop.
class PickEngineJobGate {
 public:
  static constexpr int kDefaultLimit = 4;

  explicit PickEngineJobGate(int limit = kDefaultLimit) : limit_(limit) {}

  // Finishes once the caller holds a slot; give it back with release().
  QFuture<void> acquire();
  void release();

  int running() const { return running_; }
  int peak() const { return peak_; }
  int waiting() const { return int(waiting_.size()); }

 private:
  int limit_;
  int running_ = 0;
  int peak_ = 0;
  std::deque<std::shared_ptr<QPromise<void>>> waiting_;
};

// Holds one slot for a scope, released on every way out; it shares the
// gate, since a request's frame may end after the routes that made it.
class PickEngineJobSlot {
 public:
  explicit PickEngineJobSlot(std::shared_ptr<PickEngineJobGate> gate) : gate_(std::move(gate)) {}
  ~PickEngineJobSlot() {
    if (gate_) gate_->release();
  }
  PickEngineJobSlot(const PickEngineJobSlot&) = delete;
  PickEngineJobSlot& operator=(const PickEngineJobSlot&) = delete;

 private:
  std::shared_ptr<PickEngineJobGate> gate_;
};

}  // namespace zv
