#include "service/tools/tool_work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include "service/portrait_retouch/pr_work_pool.h"

namespace zv {

QThreadPool* toolWorkPool() {
  static QThreadPool* pool = makePrBackgroundPool(std::max(2, QThread::idealThreadCount() / 2), 10);
  return pool;
}

}  // namespace zv
