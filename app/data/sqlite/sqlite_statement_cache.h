#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "data/sqlite/sqlite_statement.h"

struct sqlite3;

namespace zv {

// Prepared statements of one connection kept by their SQL text, so that a
// statement run row after row is compiled once. Holds at most `capacity`
// statements and drops the least recently used one to make room.
//
// acquire() lends the statement out; the Lease resets it and clears its
// bindings when it ends, so a statement never stays active (holding a read
// lock) between calls. When the statement for that text is already lent out
// (a query run while its own earlier run is still stepping), the Lease
// holds a fresh statement of its own that is finalised at the end.
//
// Same thread rules as the connection; clear() before the connection closes.
class SqliteStatementCache {
 public:
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    SqliteStatement& operator*() { return *statement_; }
    SqliteStatement* operator->() { return statement_; }

   private:
    friend class SqliteStatementCache;
    Lease(SqliteStatement* cached, bool* inUse) : statement_(cached), in_use_(inUse) {}
    explicit Lease(SqliteStatement own);

    std::optional<SqliteStatement> own_;
    SqliteStatement* statement_ = nullptr;
    bool* in_use_ = nullptr;
  };

  explicit SqliteStatementCache(sqlite3* db, int capacity = 32);
  SqliteStatementCache(const SqliteStatementCache&) = delete;
  SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

  // The statement for `sql`, prepared on first use; throws what preparing
  // throws (SqliteError, StateError), and then caches nothing.
  Lease acquire(const QString& sql);

  // Finalises every statement; none may be lent out.
  void clear();

  int size() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    explicit Entry(SqliteStatement s) : statement(std::move(s)) {}
    SqliteStatement statement;
    bool inUse = false;
    std::uint64_t lastUse = 0;
  };

  void evictOne();

  sqlite3* db_;
  int capacity_;
  std::uint64_t clock_ = 0;
  std::unordered_map<QString, std::unique_ptr<Entry>> entries_;
};

}  // namespace zv
