#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

namespace zv {

// The thread the pick server's ports, connections and pick service run on,
// on the epoll dispatcher: with thousands of held connections the stock
// loop's walk of every socket left no time to accept, and the interface
// must never wait on a flood. Others reach what lives there only through
// the calls below. Without a thread of its own (tests that drive the
// server from their own thread), the calls run on the caller's loop.
class PickServerThread {
 public:
  explicit PickServerThread(bool ownThread);
  // Joins the thread; what lives there must have been freed or moved out.
  ~PickServerThread();
  PickServerThread(const PickServerThread&) = delete;
  PickServerThread& operator=(const PickServerThread&) = delete;

  // The thread objects are moved to (moveToThread) and made on.
  QThread* thread() const { return context_->thread(); }
  bool isOwnThread() const { return thread_ != nullptr; }
  bool onIt() const { return QThread::currentThread() == thread(); }

  // Runs on the thread, later; never waits.
  void post(std::function<void()> fn) const;
  // Runs on the thread and waits for it to have run: for quick work only
  // (binding a port, reading a count), never for what waits on others.
  void run(const std::function<void()>& fn) const;
  // Starts `fn` on the thread; the future ends with the one it returns.
  template <typename T>
  QFuture<T> ask(std::function<QFuture<T>()> fn) const {
    if (onIt()) return fn();
    return QtFuture::makeReadyFuture().then(context_.get(), [fn = std::move(fn)] { return fn(); }).unwrap();
  }

  // Quits and joins the thread within `ms`; whether it ended.
  bool join(int ms);

 private:
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<QObject> context_;  // lives on the thread
};

}  // namespace zv
