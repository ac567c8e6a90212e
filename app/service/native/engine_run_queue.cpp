#include "engine_run_queue.h"

#include <QCoreApplication>
#include <QTimer>

namespace zv {

void EngineRunQueue::enqueue(Unit unit) {
  waiting_.push_back(std::move(unit));
  if (!busy_) startNext();
}

void EngineRunQueue::startNext() {
  if (waiting_.empty()) {
    busy_ = false;
    return;
  }
  busy_ = true;
  Unit unit = std::move(waiting_.front());
  waiting_.pop_front();
  auto called = std::make_shared<bool>(false);
  // The next unit starts on a later turn of the loop, so a unit finishing
  // inside its own start never re-enters the queue.
  std::weak_ptr<EngineRunQueue*> self = self_;
  unit([self, called] {
    if (*called) return;
    *called = true;
    QTimer::singleShot(0, engine_run_queue_detail::loopContext(), [self] {
      if (auto q = self.lock()) (*q)->startNext();
    });
  });
}

EngineRunQueue& clusterResultQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& avatarBatchQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& sceneSplitQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& ocrBatchQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& ogpImportQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& eyeResultQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& eyeBatchQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& ogpPreviewQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& ogpExportQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& longJigsawQueue() {
  static EngineRunQueue q;
  return q;
}

EngineRunQueue& superResolutionQueue() {
  static EngineRunQueue q;
  return q;
}

namespace engine_run_queue_detail {

QObject* loopContext() { return QCoreApplication::instance(); }

}  // namespace engine_run_queue_detail

}  // namespace zv
