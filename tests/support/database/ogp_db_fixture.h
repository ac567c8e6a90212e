// A temporary schema-50 database with helpers that write group-photo rows
// directly, for the group-photo repository tests.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <type_traits>

#include "../future_wait.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "utils/app_paths.h"

namespace zv::ogp::testing {

// Gives each test its own database file, which SetUp opens and TearDown closes. The row helpers
// pass a lambda to sql(), which runs it on the database worker and waits, so a row is written
// before the helper returns and the lambdas may capture the caller's locals by reference.
class OgpDbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion leaves SetUp at once with db_ still null; gtest then skips the test body
    // but still runs TearDown, where reset() on null does nothing.
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("ogp.db")), {}});
    // Project folders outlive a test's database; ids start again at 1.
    QDir(AppPaths::getDefaultOgpProjectsRoot()).removeRecursively();
  }
  void TearDown() override { db_.reset(); }

  AppDatabase& db() { return *db_; }
  QString dbPath() const { return dir_.filePath(QStringLiteral("ogp.db")); }

  // Runs `fn(SqliteConnection&)` on the database worker and waits.
  template <typename F>
  auto sql(F fn) {
    auto future = db_->runWrite(std::move(fn));
    // A QFuture<void> has no result to take, so statements without a value need a branch of their
    // own.
    if constexpr (std::is_void_v<std::invoke_result_t<F, SqliteConnection&>>) {
      future.waitForFinished();  // rethrows the action's error
    } else {
      return zv::testing_support::awaitResult(future);
    }
  }
  QVariant value(const QString& query, const QVariantList& args = {}) {
    return sql([&](SqliteConnection& c) { return c.queryValue(query, args); });
  }
  void exec(const QString& statement, const QVariantList& args = {}) {
    sql([&](SqliteConnection& c) { return c.execute(statement, args); });
  }
  // Rows that break a foreign key; empty after sound cascades.
  int foreignKeyViolations() {
    return sql([](SqliteConnection& c) { return int(c.query(QStringLiteral("PRAGMA foreign_key_check")).size()); });
  }

  // A project made as the application makes one, its folder on disk.
  OgpProject createStoredProject(const QString& name = QStringLiteral("合影"), bool detectClosedEyes = true) {
    // SetUp removed the projects root, so it is made again before a project is created.
    AppPaths::ensureOgpProjectsRootExists();
    OgpProjectRepository projects(db());
    // createProject yields only the id; reading the project back gives the test the stored values,
    // its folder path included.
    return *zv::testing_support::awaitResult(
        projects.getProject(zv::testing_support::awaitResult(projects.createProject(name, detectClosedEyes))));
  }
  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere")) {
    return sql([&](SqliteConnection& c) {
      return c.insert("ogp_projects", {{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}});
    });
  }
  qint64 addImage(qint64 project, const QString& path, qint64 createdAt = 1, int deleted = 0) {
    return sql([&](SqliteConnection& c) {
      return c.insert("ogp_images",
                      {{"project_id", project}, {"path", path}, {"created_at", createdAt}, {"is_deleted", deleted}});
    });
  }
  qint64 addCluster(qint64 project, bool isolated = false) {
    return sql([&](SqliteConnection& c) {
      return c.insert("ogp_clusters",
                      {{"project_id", project}, {"is_isolated", isolated ? 1 : 0}, {"created_at", 1}, {"updated_at", 1}});
    });
  }
  qint64 addFace(qint64 image, std::optional<qint64> cluster = {}, const QByteArray& feature = QByteArray(8, '\0')) {
    return sql([&](SqliteConnection& c) {
      // Without a cluster the QVariant is null, so cluster_id is stored as NULL and the face
      // belongs to no cluster.
      return c.insert("ogp_faces", {{"image_id", image},
                                    {"cluster_id", cluster ? QVariant(*cluster) : QVariant()},
                                    {"x", 1.0},
                                    {"y", 2.0},
                                    {"width", 30.0},
                                    {"height", 40.0},
                                    {"feature", feature}});
    });
  }

 private:
  // Members are destroyed in reverse order, so with dir_ declared first the database is gone
  // before its folder is deleted.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::ogp::testing
