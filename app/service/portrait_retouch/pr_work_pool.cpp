#include "service/portrait_retouch/pr_work_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <latch>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {

QThreadPool* makePrBackgroundPool(int threads, int nice) {
  // Owned by the application so its threads end before the process does.
  auto* pool = new QThreadPool(QCoreApplication::instance());
  pool->setMaxThreadCount(threads);
  pool->setExpiryTimeout(-1);
  // One task per thread, each held until all have started, so every thread
  // is made now and takes its share once.
  auto started = std::make_shared<std::latch>(threads);
  for (int i = 0; i < threads; ++i) {
    pool->start([started, nice] {
#ifdef Q_OS_LINUX
      // On Linux the nice value belongs to the thread.
      setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
#else
      Q_UNUSED(nice);
#endif
      started->arrive_and_wait();
    });
  }
  return pool;
}

QThreadPool* prWorkPool() {
  static QThreadPool* pool = makePrBackgroundPool(std::max(2, QThread::idealThreadCount() / 2), 10);
  return pool;
}

}  // namespace zv
