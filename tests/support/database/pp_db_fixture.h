// A temporary database with the pick tables, the pick repositories over it
// and helpers that write and read rows directly, for the pick store and
// controller tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "../future_wait.h"
#include "data/database.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/pick_photo/pp_upsell_package_repository.h"
#include "data/pick_photo/pp_upsell_template_repository.h"

namespace zv::testing_support {

// Waits for a write and passes on its failure.
inline void ppSettle(QFuture<void> f) {
  EXPECT_TRUE(awaitFuture(f));
  f.waitForFinished();
}

class PpDbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("pp.db")), {}});
    projects = std::make_unique<PpProjectRepository>(*db_);
    images = std::make_unique<PpImageRepository>(*db_);
    settings = std::make_unique<PpSettingsRepository>(*db_);
    projectPackages = std::make_unique<PpProjectUpsellPackageRepository>(*db_);
    presetPackages = std::make_unique<PpGlobalDefaultUpsellPackageRepository>(*db_);
    templates = std::make_unique<PpUpsellTemplateRepository>(*db_);
  }
  void TearDown() override {
    if (db_) {
      // Every cascade and SET NULL left the references sound.
      EXPECT_TRUE(rows("PRAGMA foreign_key_check").isEmpty());
    }
    projects.reset();
    images.reset();
    settings.reset();
    projectPackages.reset();
    presetPackages.reset();
    templates.reset();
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
  // A project row written directly (no folders).
  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere"),
                    QVariantMap extra = {}) {
    QVariantMap row{{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}};
    row.insert(extra);
    return insert(QStringLiteral("pp_projects"), row);
  }
  qint64 addImage(qint64 projectId, const QString& name, QVariantMap extra = {}) {
    QVariantMap row{{"project_id", projectId}, {"path", QStringLiteral("/nowhere/") + name}, {"name", name},
                    {"created_at", 1}};
    row.insert(extra);
    return insert(QStringLiteral("pp_images"), row);
  }
  qint64 addPackage(qint64 projectId, const QString& name, QVariantMap extra = {}) {
    QVariantMap row{{"project_id", projectId}, {"name", name}};
    row.insert(extra);
    return insert(QStringLiteral("pp_project_upsell_package"), row);
  }

  std::unique_ptr<PpProjectRepository> projects;
  std::unique_ptr<PpImageRepository> images;
  std::unique_ptr<PpSettingsRepository> settings;
  std::unique_ptr<PpProjectUpsellPackageRepository> projectPackages;
  std::unique_ptr<PpGlobalDefaultUpsellPackageRepository> presetPackages;
  std::unique_ptr<PpUpsellTemplateRepository> templates;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::testing_support
