// Runs asynchronous steps strictly one after another, in the order added.
#pragma once

#include <QFuture>

#include <deque>
#include <functional>

namespace zv {

class SerialChain {
 public:
  using Step = std::function<QFuture<void>()>;

  void append(Step step);
  // Completes once every step added before this call has finished.
  QFuture<void> whenIdle();
  bool isIdle() const { return !running_ && steps_.empty(); }

 private:
  void runNext();

  std::deque<Step> steps_;
  bool running_ = false;
};

}  // namespace zv
