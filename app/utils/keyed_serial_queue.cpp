#include "utils/keyed_serial_queue.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <deque>

namespace zv {

struct KeyedSerialQueue::Impl : std::enable_shared_from_this<KeyedSerialQueue::Impl> {
  QThreadPool* pool = nullptr;
  mutable QMutex mutex;
  // The jobs of a key waiting behind its running one; a key is present
  // while one of its jobs runs.
  QHash<QString, std::deque<std::function<void()>>> waiting;

  void start(const QString& key, std::function<void()> job) {
    auto self = shared_from_this();
    pool->start([self, key, job = std::move(job)] {
      job();
      self->next(key);
    });
  }

  void next(const QString& key) {
    std::function<void()> job;
    {
      QMutexLocker lock(&mutex);
      auto it = waiting.find(key);
      if (it->empty()) {
        waiting.erase(it);
        return;
      }
      job = std::move(it->front());
      it->pop_front();
    }
    start(key, std::move(job));
  }
};

KeyedSerialQueue::KeyedSerialQueue(QThreadPool* pool) : impl_(std::make_shared<Impl>()) { impl_->pool = pool; }

// Queued jobs keep the shared state alive and still run.
KeyedSerialQueue::~KeyedSerialQueue() = default;

bool KeyedSerialQueue::isBusy(const QString& key) const {
  QMutexLocker lock(&impl_->mutex);
  return impl_->waiting.contains(key);
}

void KeyedSerialQueue::enqueue(const QString& key, std::function<void()> job) {
  {
    QMutexLocker lock(&impl_->mutex);
    auto it = impl_->waiting.find(key);
    if (it != impl_->waiting.end()) {
      it->push_back(std::move(job));
      return;
    }
    impl_->waiting.insert(key, {});
  }
  impl_->start(key, std::move(job));
}

}  // namespace zv
