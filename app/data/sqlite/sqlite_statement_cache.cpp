/*
 * Lends prepared statements out by SQL text and takes them back when the Lease ends. acquire()
 * marks an entry as in use and hands the Lease a pointer to that flag, which its destructor
 * clears. A Lease therefore must not outlive the cache entry it points into.
 */
#include "data/sqlite/sqlite_statement_cache.h"

#include <utility>

namespace zv {

SqliteStatementCache::Lease::Lease(SqliteStatement own) : own_(std::move(own)) { statement_ = &*own_; }

// An owned statement lives inside the Lease, so the pointer is aimed at the new copy; own_ is
// declared first and is already moved by then.
SqliteStatementCache::Lease::Lease(Lease&& other) noexcept
    : own_(std::move(other.own_)),
      statement_(own_ ? &*own_ : std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)) {
  other.statement_ = nullptr;
  other.own_.reset();
}

SqliteStatementCache::Lease::~Lease() {
  if (in_use_ == nullptr) return;  // moved from, or a statement of its own
  statement_->reset();
  *in_use_ = false;
}

SqliteStatementCache::SqliteStatementCache(sqlite3* db, int capacity) : db_(db), capacity_(capacity) {}

SqliteStatementCache::Lease SqliteStatementCache::acquire(const QString& sql) {
  ++clock_;
  if (auto it = entries_.find(sql); it != entries_.end()) {
    Entry& entry = *it->second;
    if (entry.inUse) return Lease(SqliteStatement(db_, sql));
    entry.inUse = true;
    entry.lastUse = clock_;
    return Lease(&entry.statement, &entry.inUse);
  }
  // Prepared before evicting, so SQL that fails to compile costs no cached statement.
  SqliteStatement statement(db_, sql);
  if (size() >= capacity_) evictOne();
  if (size() >= capacity_) return Lease(std::move(statement));  // every entry is lent out
  auto& entry = entries_.emplace(sql, std::make_unique<Entry>(std::move(statement))).first->second;
  entry->inUse = true;
  entry->lastUse = clock_;
  return Lease(&entry->statement, &entry->inUse);
}

void SqliteStatementCache::evictOne() {
  auto oldest = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second->inUse) continue;
    if (oldest == entries_.end() || it->second->lastUse < oldest->second->lastUse) oldest = it;
  }
  if (oldest != entries_.end()) entries_.erase(oldest);
}

void SqliteStatementCache::clear() { entries_.clear(); }

}  // namespace zv
