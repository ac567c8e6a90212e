/*
 * Finishes a shared promise from a zero-delay timer on the application object, so awaiting code
 * resumes after queued events.
 */
#include "controller/common/later_loop_turn.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv {

QFuture<void> laterLoopTurn() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(0, QCoreApplication::instance(), [promise] { promise->finish(); });
  return promise->future();
}

}  // namespace zv
