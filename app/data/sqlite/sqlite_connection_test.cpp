/*
 * Runs SqliteConnection against a real database file and checks both what it returns and what it
 * leaves behind after a failure. The fixture opens a connection and creates table t before a test
 * body starts, so row ids and counts begin from an empty table. Failure cases pair the expected
 * exception with a later read through the same connection, which shows that no partial write or
 * held lock remains.
 */
#include "data/sqlite/sqlite_connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "data/sqlite/sqlite_error.h"

namespace zv {
namespace {

// GoogleTest builds a new fixture for each test, so no rows carry over from one test to the next.
class SqliteConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so db_ is not used while still
    // null.
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<SqliteConnection>(dir_.filePath("t.db"), SqliteConnection::OpenMode::ReadWriteCreate);
    db_->execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, i INTEGER, r REAL, s TEXT, b BLOB)");
  }
  int count() { return db_->queryValue("SELECT COUNT(*) FROM t").toInt(); }

  // Declared before db_ so that it is destroyed after it: the connection closes before the
  // directory holding its file is removed.
  QTemporaryDir dir_;
  std::unique_ptr<SqliteConnection> db_;
};

TEST_F(SqliteConnectionTest, BoundValuesRoundTripWithTheirTypes) {
  // Text that would break the statement if it were spliced into SQL.
  const QString hostile = QStringLiteral("x'); DROP TABLE t; -- 照片");
  // The length is explicit because the first byte is NUL; without it the array would end there and
  // be empty.
  const QByteArray blob("\x00\x01\xff\x7f", 4);
  // 1 << 40 does not fit in 32 bits, so a binding or read that narrowed to int would show up.
  db_->execute("INSERT INTO t (i, r, s, b) VALUES (?, ?, ?, ?)",
               {QVariant(qint64(1) << 40), 2.5, hostile, blob});
  db_->execute("INSERT INTO t (i, r, s, b) VALUES (?, ?, ?, ?)", {true, QVariant(), QString(), QVariant()});

  const auto rows = db_->query("SELECT i, r, s, b FROM t ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]["i"].toLongLong(), qint64(1) << 40);
  EXPECT_DOUBLE_EQ(rows[0]["r"].toDouble(), 2.5);
  EXPECT_EQ(rows[0]["s"].toString(), hostile);
  EXPECT_EQ(rows[0]["b"].toByteArray(), blob);
  // toByteArray() would also convert a text value, so the stored type is checked apart from the
  // bytes.
  EXPECT_EQ(rows[0]["b"].metaType().id(), QMetaType::QByteArray);
  EXPECT_EQ(rows[1]["i"].toLongLong(), 1);
  EXPECT_FALSE(rows[1]["r"].isValid()) << "QVariant() binds NULL and NULL reads back invalid";
  EXPECT_EQ(rows[1]["s"].toString(), QString(""));
  EXPECT_TRUE(rows[1]["s"].isValid()) << "a null QString binds the empty text";
}

TEST_F(SqliteConnectionTest, TransactionCommitsOrRollsBackAndNestsAsSavepoint) {
  db_->transaction([&] { db_->execute("INSERT INTO t (i) VALUES (?)", {1}); });
  EXPECT_EQ(count(), 1);

  // The exception must reach the caller after the rollback: row 2 was inserted, yet the count
  // stays at 1.
  EXPECT_THROW(db_->transaction([&] {
    db_->execute("INSERT INTO t (i) VALUES (?)", {2});
    throw StateError("stop");
  }),
               StateError);
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(db_->inTransaction());

  // An inner failure undoes only the inner work.
  db_->transaction([&] {
    db_->execute("INSERT INTO t (i) VALUES (?)", {3});
    // Caught inside the outer function, so the outer transaction sees a normal return and commits
    // row 3.
    try {
      db_->transaction([&] {
        db_->execute("INSERT INTO t (i) VALUES (?)", {4});
        throw StateError("inner");
      });
    } catch (const StateError&) {
    }
  });
  // Row 2 went with its whole transaction and row 4 with the inner one, which leaves 1 and 3. The
  // subquery puts the rows in id order before they are joined.
  EXPECT_EQ(db_->queryValue("SELECT group_concat(i) FROM (SELECT i FROM t ORDER BY id)").toString(), "1,3");
}

// queryEach holds the connection's lock across its rows: a reader that
// throws mid-way must leave it free, or the connection's next user (the
// database worker after a failed read) would wait on it for ever.
TEST_F(SqliteConnectionTest, ARowReaderThatThrowsLeavesTheConnectionFreeForTheNextThread) {
  for (int i = 0; i < 3; ++i) db_->execute("INSERT INTO t (i) VALUES (?)", {i});
  int seen = 0;
  // The rows are 0, 1 and 2: the reader counts 0, throws at 1 and does not reach 2, hence seen ==
  // 1.
  EXPECT_THROW(db_->queryEach("SELECT i FROM t ORDER BY i", {},
                              [&](const SqliteStatement& row) {
                                if (row.columnInt64(0) == 1) throw std::runtime_error("stop");
                                ++seen;
                              }),
               std::runtime_error);
  EXPECT_EQ(seen, 1);

  // The future of a packaged_task does not block when destroyed, as one from std::async would, so
  // a stuck lock gives a failed test and not a hang.
  std::packaged_task<int()> next([&] { return count(); });
  std::future<int> counted = next.get_future();
  std::thread other(std::move(next));
  const bool done = counted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Joining a thread that still waits for the lock would hang, and destroying a joinable
  // std::thread terminates the process.
  if (!done) other.detach();
  else other.join();
  ASSERT_TRUE(done) << "the lock stayed held after the reader threw";
  EXPECT_EQ(counted.get(), 3);
}

TEST_F(SqliteConnectionTest, NamesInSqlTextMustBePlainIdentifiers) {
  EXPECT_EQ(db_->insert("t", {{"i", 7}, {"s", "a"}}), 1);
  EXPECT_EQ(db_->update("t", {{"s", "b"}}, "i = ?", {7}), 1);
  EXPECT_THROW(db_->insert("t; DROP TABLE t", {{"i", 1}}), StateError);
  EXPECT_THROW(db_->update("t", {{"s = 'x', i", 1}}), StateError);
  // Still the one row from the valid insert: the refused calls neither dropped the table nor
  // changed it.
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(db_->queryValue("SELECT s FROM t").toString(), "b");
}

TEST_F(SqliteConnectionTest, MisuseFailsWithAnError) {
  EXPECT_THROW(db_->prepare("SELECT 1; DROP TABLE t"), StateError) << "a second statement is refused";
  EXPECT_THROW(db_->execute("INSERT INTO t (i) VALUES (?)", {}), StateError) << "parameter count checked";
  EXPECT_THROW(db_->execute("INSERT INTO t (i) VALUES (?)", {QVariant::fromValue(QStringList{"a"})}), StateError);
  // A try block in place of EXPECT_THROW, because the code and message are checked too; FAIL()
  // covers the case where nothing is thrown.
  try {
    db_->execute("INSERT INTO missing VALUES (1)");
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.code(), 1);
    EXPECT_TRUE(e.message().contains("no such table: missing")) << e.message().toStdString();
  }
  EXPECT_EQ(count(), 0);
}

TEST_F(SqliteConnectionTest, ReadOnlyConnectionReportsReadonlyDatabase) {
  db_->close();
  // Built outside the try block, so a failure to open cannot pass for the expected write error.
  SqliteConnection reader(dir_.filePath("t.db"), SqliteConnection::OpenMode::ReadOnly);
  try {
    reader.execute("INSERT INTO t (i) VALUES (?)", {1});
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.code(), 8);  // SQLITE_READONLY
    EXPECT_TRUE(e.message().contains("readonly database")) << e.message().toStdString();
  }
  // ReadWrite does not create a missing file, unlike the ReadWriteCreate mode used in SetUp.
  EXPECT_THROW(SqliteConnection(dir_.filePath("absent.db"), SqliteConnection::OpenMode::ReadWrite), SqliteError);
}

}  // namespace
}  // namespace zv
