#include "data/sqlite/sqlite_statement_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_error.h"

namespace zv {
namespace {

class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<SqliteConnection>(dir_.filePath("t.db"), SqliteConnection::OpenMode::ReadWriteCreate);
    db_->execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, i INTEGER UNIQUE, s TEXT, b BLOB)");
    db_->execute("INSERT INTO t (i) VALUES (1), (2), (3)");
  }
  int count() { return db_->queryValue("SELECT COUNT(*) FROM t").toInt(); }

  QTemporaryDir dir_;
  std::unique_ptr<SqliteConnection> db_;
};

TEST_F(StatementCacheTest, ReusesAStatementOnlyWhenItIsNotLentOut) {
  SqliteStatementCache cache(db_->handle());
  const QString sql = "SELECT i FROM t ORDER BY i";
  const SqliteStatement* first = nullptr;
  {
    auto lease = cache.acquire(sql);
    first = &*lease;
  }
  auto outer = cache.acquire(sql);
  EXPECT_EQ(&*outer, first) << "the returned statement is used again";
  ASSERT_TRUE(outer->step());
  EXPECT_EQ(outer->columnInt64(0), 1);

  // The same text while the first run is still stepping gets its own
  // statement, and neither run disturbs the other.
  {
    auto inner = cache.acquire(sql);
    EXPECT_NE(&*inner, first);
    int rows = 0;
    while (inner->step()) ++rows;
    EXPECT_EQ(rows, 3);
  }
  ASSERT_TRUE(outer->step());
  EXPECT_EQ(outer->columnInt64(0), 2);
  EXPECT_EQ(cache.size(), 1);
}

TEST_F(StatementCacheTest, EndOfLeaseResetsAndClearsBindings) {
  SqliteStatementCache cache(db_->handle());
  {
    auto lease = cache.acquire("SELECT i FROM t WHERE i >= ?");
    lease->bind(1, 2);
    ASSERT_TRUE(lease->step());  // stopped half way: the read is still open
  }
  {
    auto lease = cache.acquire("SELECT i FROM t WHERE i >= ?");
    EXPECT_FALSE(lease->step()) << "the old binding is gone: NULL matches no row";
  }
  // An active statement would make SQLite refuse to drop the table.
  EXPECT_NO_THROW(db_->execute("DROP TABLE t"));
}

TEST_F(StatementCacheTest, DropsTheLeastRecentlyUsedAndCachesNoFailure) {
  SqliteStatementCache cache(db_->handle(), 2);
  const SqliteStatement* a = &*cache.acquire("SELECT 1");
  cache.acquire("SELECT 2");
  cache.acquire("SELECT 1");
  cache.acquire("SELECT 3");  // "SELECT 2" was used least recently
  EXPECT_EQ(cache.size(), 2);
  EXPECT_EQ(&*cache.acquire("SELECT 1"), a);

  EXPECT_THROW(cache.acquire("SELEC 1"), SqliteError);
  EXPECT_THROW(cache.acquire("SELECT 1; SELECT 2"), StateError);
  EXPECT_EQ(cache.size(), 2);

  // With every statement lent out, a new text still runs, uncached.
  auto one = cache.acquire("SELECT 1");
  auto three = cache.acquire("SELECT 3");
  auto four = cache.acquire("SELECT 4");
  ASSERT_TRUE(four->step());
  EXPECT_EQ(four->columnInt64(0), 4);
  EXPECT_EQ(cache.size(), 2);
}

// Row after row through the connection's reused statements: each row keeps
// its own values, also right after a failed run of the same statement.
TEST_F(StatementCacheTest, RepeatedStatementsKeepEachRowsValues) {
  const QString sql = "INSERT INTO t (i, s, b) VALUES (?, ?, ?)";
  for (int i = 10; i < 20; ++i) {
    db_->execute(sql, {i, QStringLiteral("行%1").arg(i), QByteArray(i, char('a' + i - 10))});
  }
  EXPECT_THROW(db_->execute(sql, {10, "dup", QByteArray("x")}), SqliteError) << "i is unique";
  db_->execute(sql, {20, "after", QByteArray("after")});

  const auto rows = db_->query("SELECT i, s, b FROM t WHERE i >= 10 ORDER BY i");
  ASSERT_EQ(rows.size(), 11);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rows[k]["s"].toString(), QStringLiteral("行%1").arg(10 + k));
    EXPECT_EQ(rows[k]["b"].toByteArray(), QByteArray(10 + k, char('a' + k)));
  }
  EXPECT_EQ(rows[10]["b"].toByteArray(), QByteArray("after"));
}

// insert() keeps the SQL of recent column lists; a list that differs by one
// column, or the same list for another table, must not take it.
TEST_F(StatementCacheTest, InsertMatchesColumnsAndTableExactly) {
  db_->execute("CREATE TABLE u (i INTEGER, s TEXT, b BLOB)");
  struct Case {
    const char* table;
    QVariantMap values;
  };
  const Case cases[] = {
      {"t", {{"i", 30}, {"s", "x"}}},
      {"t", {{"i", 31}, {"b", QByteArray("y")}}},
      {"u", {{"i", 32}, {"s", "z"}}},
      {"t", {{"i", 33}, {"s", "w"}}},
      {"t", {{"i", 34}}},
  };
  for (const Case& c : cases) db_->insert(c.table, c.values);

  EXPECT_EQ(db_->queryValue("SELECT group_concat(i || ':' || ifnull(s, '-') || ':' || ifnull(b, '-'), ' ') FROM "
                            "(SELECT * FROM t WHERE i >= 30 ORDER BY i)")
                .toString(),
            "30:x:- 31:-:y 33:w:- 34:-:-");
  EXPECT_EQ(db_->queryValue("SELECT i || ':' || s FROM u").toString(), "32:z");
  EXPECT_THROW(db_->insert("t", {{"i", 35}, {"s;", "x"}}), StateError) << "a new column list is still checked";
}

}  // namespace
}  // namespace zv
