// The folder rules the matting, retouch and inpaint project repositories
// share: a new project never takes an id folder an older row keeps its
// files in (and leaves no row behind when refused), and a rename never
// replaces another project's folder.
#include "data/kind_project_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include "data/inpaint/ip_project_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "database/pr_db_fixture.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;

struct KindRepoCase {
  const char* label;
  ProjectKind kind;
  QString table;
  std::function<QFuture<qint64>(AppDatabase&, const QString&)> create;
  std::function<QFuture<void>(AppDatabase&, qint64, const QString&)> rename;
};

template <class Repo>
KindRepoCase kindRepoCase(const char* label, ProjectKind kind, const QString& table) {
  return {label, kind, table, [](AppDatabase& db, const QString& name) { return Repo(db).createProject(name); },
          [](AppDatabase& db, qint64 id, const QString& name) { return Repo(db).renameProject(id, name); }};
}

class KindProjectFolders : public testing_support::PrDbFixture {
 protected:
  QString folderWithFile(const QString& folder) {
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile f(folder + QStringLiteral("/keep.txt"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return folder;
  }
  qint64 addRow(const KindRepoCase& c, const QString& name, const QString& path) {
    return sql([&](SqliteConnection& db) {
      return db.insert(c.table, {{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}});
    });
  }
  // The text of the error `run` fails with; empty when it does not.
  static QString failure(const std::function<void()>& run) {
    try {
      run();
    } catch (const FileSystemError& e) {
      return e.message();
    }
    return {};
  }
};

TEST_F(KindProjectFolders, CreationAndRenamingNeverTakeAFolderAnotherProjectKeeps) {
  const KindRepoCase cases[] = {
      kindRepoCase<PmProjectRepository>("matting", ProjectKind::Pm, QStringLiteral("pm_projects")),
      kindRepoCase<PrProjectRepository>("retouch", ProjectKind::Pr, QStringLiteral("pr_projects")),
      kindRepoCase<IpProjectRepository>("inpaint", ProjectKind::Ip, QStringLiteral("ip_projects")),
  };
  for (const KindRepoCase& c : cases) {
    SCOPED_TRACE(c.label);
    // An older row keeps its files in the folder the next id would get.
    const qint64 old = addRow(c, QStringLiteral("旧"), QString());
    const QString next = folderWithFile(AppPaths::projectPathById(c.kind, old + 1));
    exec(QStringLiteral("UPDATE %1 SET path = ? WHERE id = ?").arg(c.table), {next, old});
    EXPECT_EQ(failure([&] { awaitResult(c.create(db(), QStringLiteral("新"))); }),
              QStringLiteral("项目文件夹已被其他项目使用: ") + next);
    EXPECT_TRUE(QFileInfo::exists(next + QStringLiteral("/keep.txt")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.table)).toInt(), 1) << "no half-made row";

    // Renaming a name-based project onto another project's folder.
    const QString kept = folderWithFile(AppPaths::legacyProjectPath(c.kind, QStringLiteral("占用")));
    addRow(c, QStringLiteral("占用"), kept);
    const QString own = folderWithFile(AppPaths::legacyProjectPath(c.kind, QStringLiteral("自己")));
    const qint64 mover = addRow(c, QStringLiteral("自己"), own);
    EXPECT_EQ(failure([&] { finish(c.rename(db(), mover, QStringLiteral("占用"))); }),
              QStringLiteral("目标文件夹已被其他项目使用: ") + kept);
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/keep.txt")));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(c.table), {mover}).toString(),
              QStringLiteral("自己"));
  }
}

}  // namespace
}  // namespace zv
