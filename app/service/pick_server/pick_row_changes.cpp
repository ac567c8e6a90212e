#include "service/pick_server/pick_row_changes.h"

#include <sqlite3.h>

#include <cstring>

#include "data/database.h"

namespace zv {

namespace {

void onRowWritten(void* changes, int, const char*, const char* table, sqlite3_int64 rowId) {
  static_cast<PickRowChanges*>(changes)->noteRow(table, qint64(rowId));
}

}  // namespace

std::shared_ptr<PickRowChanges> PickRowChanges::of(AppDatabase& db) {
  // Never destroyed: a write queued while the program ends still reaches
  // its hook after the statics made later than the database are gone.
  static auto* mutex = new QMutex;
  static auto* all = new QHash<AppDatabase*, std::shared_ptr<PickRowChanges>>;
  QMutexLocker lock(mutex);
  std::shared_ptr<PickRowChanges>& slot = (*all)[&db];
  // A database made where an ended one was: its connection is new, which
  // watch() finds out.
  if (!slot) slot.reset(new PickRowChanges(db));
  return slot;
}

quint64 PickRowChanges::stamp() const {
  QMutexLocker lock(&mutex_);
  return clock_;
}

QFuture<void> PickRowChanges::watch() {
  return db_.read([this](SqliteConnection& c) { watchOnWorker(c.handle()); });
}

void PickRowChanges::watchOnWorker(sqlite3* connection) {
  if (!connection) return;
  // A connection has one update hook; nothing else in the program sets it.
  void* before = sqlite3_update_hook(connection, &onRowWritten, this);
  if (before == this) return;
  // Writes on this connection before now went unseen.
  QMutexLocker lock(&mutex_);
  everything_ = ++clock_;
  projects_.clear();
  images_.clear();
}

void PickRowChanges::noteRow(const char* table, qint64 rowId) {
  if (std::strncmp(table, "pp_", 3) != 0) return;
  QHash<qint64, quint64>* rows = nullptr;
  bool settings = false;
  if (std::strcmp(table, "pp_projects") == 0) {
    rows = &projects_;
  } else if (std::strcmp(table, "pp_images") == 0) {
    rows = &images_;
  } else if (std::strcmp(table, "pp_project_settings") == 0) {
    settings = true;
  } else {
    return;
  }
  QMutexLocker lock(&mutex_);
  const quint64 now = ++clock_;
  if (settings) {
    settings_ = now;
  } else {
    rows->insert(rowId, now);
  }
}

bool PickRowChanges::projectChangedSince(qint64 projectId, quint64 since) const {
  QMutexLocker lock(&mutex_);
  return everything_ > since || settings_ > since || projects_.value(projectId, 0) > since;
}

bool PickRowChanges::imageChangedSince(qint64 imageId, quint64 since) const {
  QMutexLocker lock(&mutex_);
  return everything_ > since || images_.value(imageId, 0) > since;
}

}  // namespace zv
