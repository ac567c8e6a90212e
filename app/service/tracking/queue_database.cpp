/*
 * Runs queue work synchronously and returns a future already finished with its result or its
 * exception.
 */
#include "service/tracking/queue_database.h"

#include <QPromise>

namespace zv {

QFuture<QVariant> DirectQueueDatabase::run(Work work) {
  QPromise<QVariant> p;
  p.start();
  try {
    p.addResult(work(db_));
  } catch (...) {
    p.setException(std::current_exception());
  }
  p.finish();
  return p.future();
}

}  // namespace zv
