// Usage tracking for tests: the process's tracking service writing into an
// in-memory queue database, with the recorded events read back in order.
#pragma once

#include "data/sqlite/sqlite_connection.h"
#include "future_wait.h"
#include "service/tracking/queue_database.h"
#include "service/tracking/tracking_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace zv::testing_support {

class TrackingSink {
 public:
  // Starts the tracking service afresh against the online service at [baseUrl].
  explicit TrackingSink(std::function<QString()> baseUrl)
      : db_(std::make_unique<SqliteConnection>(QStringLiteral(":memory:"), SqliteConnection::OpenMode::ReadWriteCreate)) {
    db_->execute(QStringLiteral("CREATE TABLE tracking_events (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "event_id TEXT NOT NULL UNIQUE, payload TEXT NOT NULL, retry_count INTEGER DEFAULT 0, "
                                "created_at INTEGER NOT NULL)"));
    TrackingService::instance().resetForTesting();
    TrackingService::instance().init(std::make_shared<DirectQueueDatabase>(*db_), std::move(baseUrl));
  }
  // Events still being queued must not reach a database that is gone.
  ~TrackingSink() {
    (void)awaitFuture(TrackingService::instance().flushPendingForTesting());
    TrackingService::instance().resetForTesting();
  }
  TrackingSink(const TrackingSink&) = delete;
  TrackingSink& operator=(const TrackingSink&) = delete;

  TrackingService& service() { return TrackingService::instance(); }

  // Every queued event, oldest first, after the pending ones are written.
  QList<QJsonObject> events() {
    (void)awaitFuture(TrackingService::instance().flushPendingForTesting());
    return queued();
  }
  // The queued events as they are now, without waiting.
  QList<QJsonObject> queued() {
    QList<QJsonObject> out;
    for (const QVariantMap& row : db_->query(QStringLiteral("SELECT payload FROM tracking_events ORDER BY id")))
      out << QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object();
    return out;
  }

 private:
  std::unique_ptr<SqliteConnection> db_;
};

}  // namespace zv::testing_support
