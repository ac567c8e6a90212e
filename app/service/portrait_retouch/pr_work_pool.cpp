#include "service/portrait_retouch/pr_work_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace zv {

QThreadPool* prWorkPool() {
  // Owned by the application so its threads end before the process does.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    return p;
  }();
  return pool;
}

}  // namespace zv
