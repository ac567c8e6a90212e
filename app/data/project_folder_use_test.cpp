/*
 * Runs the folder check on a small real database and a real link, with and without a claimed
 * folder.
 */
#include "data/project_folder_use.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/sqlite/sqlite_connection.h"

namespace zv {
namespace {

TEST(ProjectFolderUse, StoredAndClaimedFoldersCountForOtherRowsOnlyThroughLinksToo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString shared = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QFile::link(shared, dir.filePath("link")));
  SqliteConnection c(dir.filePath("t.db"), SqliteConnection::OpenMode::ReadWriteCreate);
  c.execute("CREATE TABLE things (id INTEGER PRIMARY KEY, name TEXT, path TEXT)");
  // Row 1 stores the real folder, row 2 has an empty path and row 3 reaches "own" by way of "..",
  // so each row tests a different way to match.
  c.execute("INSERT INTO things VALUES (1, 'a', ?), (2, 'b', ''), (3, 'c', ?)", {shared, dir.filePath("c/../own")});
  const ProjectFolderRows storedOnly{"things", {}};
  // Only a row without a path claims a folder, named after it: row 2 claims "b", which storedOnly
  // does not see.
  const ProjectFolderRows byName{"things", [&](qint64, const QString& name, const QString& stored) {
                                   return stored.isEmpty() ? dir.filePath(name) : QString();
                                 }};
  EXPECT_TRUE(folderUsedByAnotherProject(c, storedOnly, dir.filePath("link"), 2)) << "a link names the same folder";
  EXPECT_FALSE(folderUsedByAnotherProject(c, storedOnly, shared, 1)) << "the row's own folder";
  EXPECT_TRUE(folderUsedByAnotherProject(c, storedOnly, dir.filePath("own"), 1)) << "a '..' hides nothing";
  EXPECT_FALSE(folderUsedByAnotherProject(c, storedOnly, dir.filePath("b"), 1));
  EXPECT_TRUE(folderUsedByAnotherProject(c, byName, dir.filePath("b"), 1)) << "claimed by a row without a path";
  EXPECT_FALSE(folderUsedByAnotherProject(c, byName, QString(), 1));
  // The bad table name must be refused with an exception, before any row is compared.
  EXPECT_THROW(folderUsedByAnotherProject(c, {"things; DROP TABLE things", {}}, shared, 1), std::exception);
}

}  // namespace
}  // namespace zv
