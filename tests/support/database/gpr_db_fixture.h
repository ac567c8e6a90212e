// A temporary database with the roster tables and helpers that write and
// read rows directly, for the roster repository tests.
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

class GprDbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("gpr.db")), {}});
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
  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere")) {
    return sql([&](SqliteConnection& c) {
      return c.insert("gpr_projects", {{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}});
    });
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::testing_support
