/*
 * Keeps a queue of steps and starts the next one when the current step's future settles, on the
 * application object's thread. A failed or cancelled step does not stop the chain.
 */
#include "service/tracking/serial_chain.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPromise>

#include <memory>

namespace zv {

void SerialChain::append(Step step) {
  steps_.push_back(std::move(step));
  if (!running_) runNext();
}

QFuture<void> SerialChain::whenIdle() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> f = done->future();
  // The marker step queues behind earlier steps; on an idle chain it runs at once.
  append([done] {
    done->finish();
    return done->future();
  });
  return f;
}

void SerialChain::runNext() {
  if (steps_.empty()) {
    running_ = false;
    return;
  }
  // Set before the step is called, so a step that appends another only queues it.
  running_ = true;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  QFuture<void> f;
  try {
    f = step();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Tracking] step error:" << e.what();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { runNext(); }, Qt::QueuedConnection);
    return;
  }
  f.then(QCoreApplication::instance(), [this] { runNext(); })
      .onFailed(QCoreApplication::instance(), [this] { runNext(); })
      .onCanceled(QCoreApplication::instance(), [this] { runNext(); });
}

}  // namespace zv
