// The queue of usage events in the table `tracking_events`, oldest first,
// bounded at 10000 rows.
#pragma once

#include "service/tracking/queue_database.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace zv {

struct QueuedEvent {
  qint64 id = 0;
  QString eventId;
  QString payload;
  int retryCount = 0;
  qint64 createdAt = 0;
};

class LocalQueue {
 public:
  static constexpr int kMaxRows = 10000;
  static constexpr int kMaxRetries = 5;

  explicit LocalQueue(std::shared_ptr<QueueDatabase> db) : db_(std::move(db)) {}

  // Inserts the event, then deletes the oldest rows above kMaxRows.
  QFuture<void> enqueue(const QString& eventId, const QJsonObject& event);
  QFuture<QList<QueuedEvent>> dequeue(int limit);
  QFuture<int> count();
  QFuture<void> removeByIds(const QList<qint64>& ids);
  QFuture<void> incrementRetry(const QList<qint64>& ids);
  QFuture<void> removeExceededRetries();

 private:
  std::shared_ptr<QueueDatabase> db_;
};

}  // namespace zv
