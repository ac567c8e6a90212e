// A temporary database with the smart-pick tables, both smart-pick
// repositories over it and helpers that write rows directly.
#pragma once

#include <memory>

#include "temp_database_fixture.h"
#include "data/smart_pick/sp_image_repository.h"
#include "data/smart_pick/sp_project_repository.h"

namespace zv::testing_support {

// Each test gets repositories newly built on the database the base fixture opens, while addProject
// and addImage seed rows without going through them. The id that addProject returns is meant to be
// passed to addImage as its project.
class SpDbFixture : public TempDatabaseFixture {
 protected:
  SpDbFixture() : TempDatabaseFixture(QStringLiteral("sp.db")) {}

  void SetUp() override {
    TempDatabaseFixture::SetUp();
    projects = std::make_unique<SpProjectRepository>(db());
    images = std::make_unique<SpImageRepository>(db());
  }
  void TearDown() override {
    // The repositories go before the base teardown, which destroys the database they were built
    // on.
    projects.reset();
    images.reset();
    TempDatabaseFixture::TearDown();
  }

  // A project row written directly (no folder).
  qint64 addProject(const QString& name = QStringLiteral("p"), QVariantMap extra = {}) {
    QVariantMap row{{"name", name}, {"path", QStringLiteral("/nowhere/") + name}, {"settings_json", "{}"},
                    {"created_at", 1}, {"updated_at", 1}};
    // Keys in extra replace the defaults, but nothing is derived again: overriding name with "x"
    // still leaves path as "/nowhere/p".
    row.insert(extra);
    return insert(QStringLiteral("sp_projects"), row);
  }
  qint64 addImage(qint64 projectId, const QString& name, QVariantMap extra = {}) {
    QVariantMap row{{"project_id", projectId}, {"path", QStringLiteral("/photos/") + name}, {"created_at", 1}};
    row.insert(extra);
    return insert(QStringLiteral("sp_images"), row);
  }

  std::unique_ptr<SpProjectRepository> projects;
  std::unique_ptr<SpImageRepository> images;
};

}  // namespace zv::testing_support
