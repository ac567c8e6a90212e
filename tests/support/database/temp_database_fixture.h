// A temporary database for repository tests, with helpers that write and
// read rows directly; the fixtures of each area add their own rows.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "../future_wait.h"
#include "data/database.h"

namespace zv::testing_support {

// Waits for a write and passes on its failure.
inline void settle(QFuture<void> f) {
  EXPECT_TRUE(awaitFuture(f));
  f.waitForFinished();
}

class TempDatabaseFixture : public ::testing::Test {
 protected:
  explicit TempDatabaseFixture(QString fileName) : file_name_(std::move(fileName)) {}

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(file_name_), {}});
  }
  void TearDown() override {
    if (db_) {
      // Every cascade and SET NULL left the references sound.
      EXPECT_TRUE(rows("PRAGMA foreign_key_check").isEmpty());
    }
    db_.reset();
  }

  AppDatabase& db() { return *db_; }
  QString tempPath(const QString& name) const { return dir_.filePath(name); }

  template <typename F>
  auto sql(F fn) {
    return awaitResult(db_->runWrite(std::move(fn)));
  }
  QVariant value(const QString& query, const QVariantList& args = {}) {
    return sql([&](SqliteConnection& c) { return c.queryValue(query, args); });
  }
  QList<QVariantMap> rows(const QString& query, const QVariantList& args = {}) {
    return sql([&](SqliteConnection& c) { return c.query(query, args); });
  }
  void exec(const QString& statement, const QVariantList& args = {}) {
    sql([&](SqliteConnection& c) { return c.execute(statement, args); });
  }
  qint64 insert(const QString& table, const QVariantMap& values) {
    return sql([&](SqliteConnection& c) { return c.insert(table, values); });
  }

 private:
  QString file_name_;
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::testing_support
