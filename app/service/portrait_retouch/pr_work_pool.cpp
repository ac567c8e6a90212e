/*
 * Makes thread pools whose threads start up front at a lowered scheduler share, and hands out one
 * such pool for shared use.
 */
#include "service/portrait_retouch/pr_work_pool.h"

#include "utils/application_pool.h"
#include "utils/pool_threads_up_front.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {

QThreadPool* makePrBackgroundPool(int threads, int nice) {
  QThreadPool* pool = makeApplicationPool(threads);
  makePoolThreadsUpFront(*pool, [nice] {
#ifdef Q_OS_LINUX
    // On Linux the nice value belongs to the thread.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
#else
    Q_UNUSED(nice);
#endif
  });
  return pool;
}

QThreadPool* prWorkPool() {
  // Half the processors, but at least two threads: 16 processors give 8, one gives 2.
  static QThreadPool* pool = makePrBackgroundPool(std::max(2, QThread::idealThreadCount() / 2), 10);
  return pool;
}

}  // namespace zv
