// A temporary data root with its database, for the retouch repository and
// controller tests, and helpers that write rows directly.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "../future_wait.h"
#include "data/database.h"
#include "utils/app_documents_path.h"
#include "utils/app_paths.h"

namespace zv::testing_support {

class PrDbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(
        AppDatabase::Options{dir_.filePath(QStringLiteral("zorvik_ai/db/zorvik_ai.db")), {}});
  }
  void TearDown() override {
    db_.reset();
    resetAppDocumentsPathCache();
  }

  AppDatabase& db() { return *db_; }
  // Waits for a future without a result; its failure is thrown here.
  static void finish(QFuture<void> future) {
    if (awaitFuture(future)) future.waitForFinished();
  }
  QString tempPath(const QString& name) const { return dir_.filePath(name); }
  QString root() const { return AppPaths::getDefaultPrProjectsRoot(); }

  template <typename F>
  auto sql(F fn) {
    return awaitResult(db_->runWrite(std::move(fn)));
  }
  QVariant value(const QString& query, const QVariantList& args = {}) {
    return sql([&](SqliteConnection& c) { return c.queryValue(query, args); });
  }
  void exec(const QString& statement, const QVariantList& args = {}) {
    sql([&](SqliteConnection& c) { return c.execute(statement, args); });
  }

  // A row as an older layout left it (the caller chooses the path).
  qint64 addProjectRow(const QString& name, const QString& path, qint64 createdAt = 1) {
    return sql([&](SqliteConnection& c) {
      return c.insert("pr_projects", {{"name", name}, {"path", path}, {"created_at", createdAt}, {"updated_at", createdAt}});
    });
  }
  qint64 addImageRow(qint64 project, const QString& path, qint64 createdAt) {
    return sql([&](SqliteConnection& c) {
      return c.insert("pr_images", {{"project_id", project}, {"path", path}, {"created_at", createdAt}});
    });
  }
  // A folder with one file in it.
  static QString folderWithFile(const QString& path) {
    EXPECT_TRUE(QDir().mkpath(path));
    QFile f(path + QStringLiteral("/keep.txt"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::testing_support
