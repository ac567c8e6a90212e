#include "service/pick_server/pick_server_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>

#include "service/model/async_task.h"
#include "service/pick_server/transport/pick_epoll_dispatcher.h"
#include "service/pick_server/transport/pick_loop_anchor.h"

namespace zv {

namespace {

// Its coroutines resume on it, not on the interface's thread.
class ServerLoopThread : public QThread {
 protected:
  void run() override {
    AsyncResumesHere here;
    PickLoopAnchor anchor;
    exec();
    // Posted frees of what ended last (deleteLater) run before the thread goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

PickServerThread::PickServerThread(bool ownThread) : context_(std::make_unique<QObject>()) {
  if (!ownThread) return;
  auto thread = std::make_unique<ServerLoopThread>();
  thread->setObjectName(QStringLiteral("pick server"));
  auto dispatcher = std::make_unique<PickEpollDispatcher>();
  if (dispatcher->isValid()) {
    thread->setEventDispatcher(dispatcher.release());
  } else {
    // The stock loop still serves, only slower under a flood.
    qWarning().noquote() << QStringLiteral("[Server] 无法创建 epoll，服务线程改用默认事件循环");
  }
  context_->moveToThread(thread.get());
  thread->start();
  thread_ = std::move(thread);
}

PickServerThread::~PickServerThread() {
  if (thread_ && !join(10000)) {
    // Freeing a running thread ends the program; a stuck one is left to
    // the process's end instead.
    qWarning().noquote() << QStringLiteral("[Server] 服务线程未能在 10 秒内结束");
    (void)thread_.release();
    (void)context_.release();
  }
}

void PickServerThread::post(std::function<void()> fn) const {
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void PickServerThread::run(const std::function<void()>& fn) const {
  if (onIt()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(context_.get(), fn, Qt::BlockingQueuedConnection);
}

bool PickServerThread::join(int ms) {
  if (!thread_ || thread_->isFinished()) return true;
  thread_->quit();
  return thread_->wait(QDeadlineTimer(ms));
}

}  // namespace zv
