// A temporary database with the pick tables, the pick repositories over it
// and helpers that write and read rows directly, for the pick store and
// controller tests.
#pragma once

#include <QTemporaryDir>

#include <memory>

#include "temp_database_fixture.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/pick_photo/pp_upsell_package_repository.h"
#include "data/pick_photo/pp_upsell_template_repository.h"
#include "utils/app_documents_path.h"

namespace zv::testing_support {

// Builds the repositories on the database of the base fixture and hands them to tests as plain
// members. The add helpers bypass them: each fills a row with the least it needs, lays the
// caller's extra columns over it and inserts it.
class PpDbFixture : public TempDatabaseFixture {
 protected:
  PpDbFixture() : TempDatabaseFixture(QStringLiteral("pp.db")) {}

  void SetUp() override {
    // The base goes first because db() is needed by each repository below.
    TempDatabaseFixture::SetUp();
    projects = std::make_unique<PpProjectRepository>(db());
    images = std::make_unique<PpImageRepository>(db());
    settings = std::make_unique<PpSettingsRepository>(db());
    projectPackages = std::make_unique<PpProjectUpsellPackageRepository>(db());
    presetPackages = std::make_unique<PpGlobalDefaultUpsellPackageRepository>(db());
    templates = std::make_unique<PpUpsellTemplateRepository>(db());
  }
  void TearDown() override {
    // The repositories were built on db(), so they are released before the base tears the database
    // down.
    projects.reset();
    images.reset();
    settings.reset();
    projectPackages.reset();
    presetPackages.reset();
    templates.reset();
    TempDatabaseFixture::TearDown();
  }

  // A project row written directly (no folders).
  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere"),
                    QVariantMap extra = {}) {
    QVariantMap row{{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}};
    // For a key already in the row, the inserted map wins: extra {"created_at", 5} replaces the 1,
    // while updated_at stays 1.
    row.insert(extra);
    return insert(QStringLiteral("pp_projects"), row);
  }
  qint64 addImage(qint64 projectId, const QString& name, QVariantMap extra = {}) {
    // The path follows from the name, so "a.jpg" is stored at "/nowhere/a.jpg" unless extra gives
    // another path.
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

};

// The same with a temporary folder as the documents root, where the
// projects made through the screens go.
class PpDocumentsFixture : public PpDbFixture {
 protected:
  void SetUp() override {
    PpDbFixture::SetUp();
    ASSERT_TRUE(home_.isValid());
    // The documents root is kept outside the fixture, so what an earlier test left is cleared
    // before home_ is registered.
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(home_.path());
  }
  void TearDown() override {
    // home_ is deleted with the fixture, so its path must not stay registered for the next test.
    resetAppDocumentsPathCache();
    PpDbFixture::TearDown();
  }

  QTemporaryDir home_;
};

}  // namespace zv::testing_support
