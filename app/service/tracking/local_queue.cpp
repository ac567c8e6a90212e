#include "service/tracking/local_queue.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>

namespace zv {

namespace {

// "?, ?, ?" with one placeholder per id: ids are always bound.
QString queuePlaceholders(qsizetype n) {
  QStringList marks;
  for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

QVariantList idArgs(const QList<qint64>& ids) {
  QVariantList args;
  for (qint64 id : ids) args << id;
  return args;
}

}  // namespace

QFuture<void> LocalQueue::enqueue(const QString& eventId, const QJsonObject& event) {
  const QString payload = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
  return db_->run([eventId, payload](SqliteConnection& db) -> QVariant {
               db.execute(QStringLiteral("INSERT INTO tracking_events (event_id, payload, retry_count, created_at) "
                                         "VALUES (?, ?, 0, ?)"),
                          {eventId, payload, QDateTime::currentMSecsSinceEpoch()});
               const qint64 rows = db.queryValue(QStringLiteral("SELECT COUNT(*) as cnt FROM tracking_events")).toLongLong();
               if (rows > kMaxRows) {
                 db.execute(QStringLiteral("DELETE FROM tracking_events WHERE id IN "
                                           "(SELECT id FROM tracking_events ORDER BY id ASC LIMIT ?)"),
                            {rows - kMaxRows});
               }
               return {};
             })
      .then([](const QVariant&) {});
}

QFuture<QList<QueuedEvent>> LocalQueue::dequeue(int limit) {
  return db_->run([limit](SqliteConnection& db) -> QVariant {
               QVariantList rows;
               for (const QVariantMap& r : db.query(QStringLiteral("SELECT id, event_id, payload, retry_count, created_at "
                                                                    "FROM tracking_events ORDER BY id ASC LIMIT ?"),
                                                     {limit})) {
                 rows << r;
               }
               return rows;
             })
      .then([](const QVariant& v) {
        QList<QueuedEvent> out;
        for (const QVariant& row : v.toList()) {
          const QVariantMap r = row.toMap();
          out << QueuedEvent{r.value("id").toLongLong(), r.value("event_id").toString(), r.value("payload").toString(),
                             r.value("retry_count").toInt(), r.value("created_at").toLongLong()};
        }
        return out;
      });
}

QFuture<int> LocalQueue::count() {
  return db_->run([](SqliteConnection& db) -> QVariant {
               return db.queryValue(QStringLiteral("SELECT COUNT(*) as cnt FROM tracking_events"));
             })
      .then([](const QVariant& v) { return v.isValid() ? v.toInt() : 0; });
}

QFuture<void> LocalQueue::removeByIds(const QList<qint64>& ids) {
  if (ids.isEmpty()) return db_->run([](SqliteConnection&) { return QVariant(); }).then([](const QVariant&) {});
  return db_->run([ids](SqliteConnection& db) -> QVariant {
               db.execute(QStringLiteral("DELETE FROM tracking_events WHERE id IN (%1)").arg(queuePlaceholders(ids.size())),
                          idArgs(ids));
               return {};
             })
      .then([](const QVariant&) {});
}

QFuture<void> LocalQueue::incrementRetry(const QList<qint64>& ids) {
  if (ids.isEmpty()) return db_->run([](SqliteConnection&) { return QVariant(); }).then([](const QVariant&) {});
  return db_->run([ids](SqliteConnection& db) -> QVariant {
               db.execute(QStringLiteral("UPDATE tracking_events SET retry_count = retry_count + 1 WHERE id IN (%1)")
                              .arg(queuePlaceholders(ids.size())),
                          idArgs(ids));
               return {};
             })
      .then([](const QVariant&) {});
}

QFuture<void> LocalQueue::removeExceededRetries() {
  return db_->run([](SqliteConnection& db) -> QVariant {
               db.execute(QStringLiteral("DELETE FROM tracking_events WHERE retry_count >= ?"), {kMaxRetries});
               return {};
             })
      .then([](const QVariant&) {});
}

}  // namespace zv
