#include "service/tracking/app_database_queue.h"

#include "data/database.h"

namespace zv {

AppDatabaseQueue::AppDatabaseQueue(AppDatabase* db) : db_(db ? db : &AppDatabase::instance()) {}

QFuture<QVariant> AppDatabaseQueue::run(Work work) {
  return db_->runWrite([work = std::move(work)](SqliteConnection& connection) { return work(connection); });
}

}  // namespace zv
