// A tool's project and photo repositories over a fresh database (see
// PrDbFixture): both made on first use, a project read back, and a bare row
// of the projects table as older versions wrote them.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "data/sqlite/sqlite_connection.h"
#include "pr_db_fixture.h"

namespace zv::testing_support {

template <class Project, class ProjectRepo, class ImageRepo>
class KindReposFixture : public PrDbFixture {
 protected:
  explicit KindReposFixture(QString projectsTable) : projects_table_(std::move(projectsTable)) {}

  ProjectRepo& projects() {
    if (!projects_) projects_ = std::make_unique<ProjectRepo>(this->db());
    return *projects_;
  }
  ImageRepo& images() {
    if (!images_) images_ = std::make_unique<ImageRepo>(this->db());
    return *images_;
  }
  Project read(qint64 id) {
    const std::optional<Project> p = awaitResult(projects().getProject(id));
    EXPECT_TRUE(p.has_value()) << id;
    return p.value_or(Project{});
  }
  qint64 addProjectRow(const QString& name, const QString& path, qint64 createdAt = 1) {
    return this->sql([&](SqliteConnection& c) {
      return c.insert(projects_table_,
                      {{"name", name}, {"path", path}, {"created_at", createdAt}, {"updated_at", createdAt}});
    });
  }

 private:
  QString projects_table_;
  std::unique_ptr<ProjectRepo> projects_;
  std::unique_ptr<ImageRepo> images_;
};

}  // namespace zv::testing_support
