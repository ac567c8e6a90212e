// Where the tracking queue's SQL runs: the application database's connection
// (on its own thread) in the program, a plain connection in tests.
#pragma once

#include "data/sqlite/sqlite_connection.h"

#include <QFuture>
#include <QVariant>

#include <functional>

namespace zv {

class QueueDatabase {
 public:
  using Work = std::function<QVariant(SqliteConnection&)>;
  virtual ~QueueDatabase() = default;
  // Runs `work` with the connection; the future fails with its exception.
  virtual QFuture<QVariant> run(Work work) = 0;
};

// Runs the work at once on the calling thread.
class DirectQueueDatabase : public QueueDatabase {
 public:
  explicit DirectQueueDatabase(SqliteConnection& db) : db_(db) {}
  QFuture<QVariant> run(Work work) override;

 private:
  SqliteConnection& db_;
};

}  // namespace zv
