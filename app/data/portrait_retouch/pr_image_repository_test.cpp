#include "data/portrait_retouch/pr_image_repository.h"

#include <gtest/gtest.h>

#include "database/pr_db_fixture.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class PrImageRepo : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    repo_ = std::make_unique<PrImageRepository>(db());
    project_ = addProjectRow(QStringLiteral("p"), QString());
  }
  PrImageRepository& repo() { return *repo_; }
  qint64 project_ = 0;
  std::unique_ptr<PrImageRepository> repo_;
};

TEST_F(PrImageRepo, ImagesComeInImportOrderAndCoversStopAtNine) {
  const qint64 other = addProjectRow(QStringLiteral("q"), QString());
  const qint64 empty = addProjectRow(QStringLiteral("r"), QString());
  QList<qint64> ids;
  for (int i = 0; i < 12; ++i) ids << addImageRow(project_, QStringLiteral("/p/%1.jpg").arg(i), 100 - i);
  addImageRow(other, QStringLiteral("/q/x.jpg"), 1);

  const QList<PrImage> all = awaitResult(repo().getProjectImages(project_));
  ASSERT_EQ(all.size(), 12);
  EXPECT_EQ(all.first().id, ids.last());  // imported first (smallest time)

  const QHash<qint64, QList<PrImage>> covers = awaitResult(repo().getProjectsImagesLimit({project_, other, empty}));
  ASSERT_EQ(covers.value(project_).size(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(covers.value(project_)[i].id, ids[11 - i]);
  EXPECT_EQ(covers.value(other).size(), 1);
  EXPECT_FALSE(covers.contains(empty));
  EXPECT_TRUE(awaitResult(repo().getProjectsImagesLimit({})).isEmpty());
}

TEST_F(PrImageRepo, AddUpdateAndDeleteSingleRows) {
  const qint64 a = awaitResult(repo().addImage(2048, QStringLiteral("/p/a'; DROP TABLE pr_images;--.jpg"), project_));
  const qint64 b = awaitResult(repo().addImage(std::nullopt, QStringLiteral("/p/b.jpg"), project_));
  QList<PrImage> rows = awaitResult(repo().getProjectImages(project_));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].fileSize, 2048);
  EXPECT_EQ(rows[0].path, QStringLiteral("/p/a'; DROP TABLE pr_images;--.jpg"));
  EXPECT_FALSE(rows[0].shootTimeMs.has_value());
  EXPECT_FALSE(rows[1].fileSize.has_value());

  finish(repo().updateShootTimeMs(a, 1683894191000));
  EXPECT_EQ(awaitResult(repo().getProjectImages(project_))[0].shootTimeMs, 1683894191000);
  EXPECT_EQ(awaitResult(repo().deleteImage(b)), 1);
  EXPECT_EQ(awaitResult(repo().deleteImage(b)), 0);
  EXPECT_EQ(awaitResult(repo().deleteImages({})), 0);
}

// More ids than SQLite binds in one statement: every row goes, and a
// failure in a later part leaves every row in place.
TEST_F(PrImageRepo, LargeSelectionsAreDeletedInOneTransaction) {
  constexpr int kCount = 40000;
  const QList<qint64> ids = sql([this](SqliteConnection& c) {
    return c.transaction([&] {
      QList<qint64> out;
      for (int i = 0; i < kCount; ++i) {
        out << c.insert("pr_images", {{"project_id", project_}, {"path", QStringLiteral("/p/%1.jpg").arg(i)}, {"created_at", i}});
      }
      return out;
    });
  });
  ASSERT_EQ(ids.size(), kCount);

  exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON pr_images WHEN old.id = %1 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
           .arg(ids.last()));
  EXPECT_THROW(awaitResult(repo().deleteImages(ids)), DataError);
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pr_images")).toInt(), kCount);

  exec(QStringLiteral("DROP TRIGGER refuse"));
  EXPECT_EQ(awaitResult(repo().deleteImages(ids)), kCount);
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pr_images")).toInt(), 0);
}

}  // namespace
}  // namespace zv
