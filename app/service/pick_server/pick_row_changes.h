// Which rows of the pick tables were written since a moment, as the
// database connection itself reports each insert, update and delete. What
// the server keeps in memory from those rows thus stays true whichever code
// wrote them (a sharing dialog, the settings screen, a guest's mark, a
// test's own SQL), and nothing is asked of the database to know it.
#pragma once

#include <QFuture>
#include <QHash>
#include <QMutex>

#include <memory>

struct sqlite3;

namespace zv {

class AppDatabase;

class PickRowChanges {
 public:
  // The one of [db], kept for the process's life (a handful of bytes; the
  // connection's hook may outlive any owner).
  static std::shared_ptr<PickRowChanges> of(AppDatabase& db);

  // The moment to remember with what the reads queued after it answer: a
  // write noted after the stamp counts as a change (even one those reads
  // saw), one noted before it never does (they see it).
  quint64 stamp() const;
  // Watches the connection when it is not watched yet; queued before the
  // reads, it runs before them. A connection opened anew (after a reset)
  // makes every earlier stamp count as changed.
  QFuture<void> watch();

  // The project's row or any project's settings row (rare, the
  // photographer's edits) was written after [since].
  bool projectChangedSince(qint64 projectId, quint64 since) const;
  bool imageChangedSince(qint64 imageId, quint64 since) const;

  // What the hook reports; public for the hook's function.
  void noteRow(const char* table, qint64 rowId);
  void watchOnWorker(sqlite3* connection);

 private:
  explicit PickRowChanges(AppDatabase& db) : db_(db) {}

  AppDatabase& db_;
  mutable QMutex mutex_;
  quint64 clock_ = 1;
  quint64 everything_ = 0;  // when no earlier stamp holds any more
  quint64 settings_ = 0;
  QHash<qint64, quint64> projects_;  // the last write of each row written since `everything_`
  QHash<qint64, quint64> images_;
};

}  // namespace zv
