// The tracking queue on the application database's one connection.
#pragma once

#include "service/tracking/queue_database.h"

namespace zv {

class AppDatabase;

class AppDatabaseQueue : public QueueDatabase {
 public:
  // `db` defaults to the process-wide AppDatabase.
  explicit AppDatabaseQueue(AppDatabase* db = nullptr);
  QFuture<QVariant> run(Work work) override;

 private:
  AppDatabase* db_;
};

}  // namespace zv
