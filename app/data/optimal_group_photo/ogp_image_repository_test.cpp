/*
 * Exercises the photo repository against a fixture database, mostly through the queued overloads,
 * whose futures are awaited before anything is checked. Rows are set up with fixture helpers or
 * raw SQL, which lets a test store values the repository itself would not write. Batch insertion
 * has no queued form, so it runs through the fixture's sql helper on a connection.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_image_repository.h"
#include "database/ogp_db_fixture.h"

namespace zv::ogp {
namespace {

using zv::testing_support::awaitResult;

// Each test starts with one project, whose id is p.
class OgpImageRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    p = addProject();
  }
  // Reduces paths to file names, so order checks do not depend on the folders.
  QStringList namesOf(const QList<OgpImageModel>& images) {
    QStringList names;
    for (const OgpImageModel& i : images) names << i.path.section('/', -1);
    return names;
  }
  qint64 p = 0;
};

TEST_F(OgpImageRepo, ListsLivePhotosInNaturalNameThenImportOrder) {
  // Names decide first, so IMG_2 leads although its created_at of 9 is the latest. IMG_3 and img_3
  // compare equal as names, and their times 2 and 5 settle the order.
  addImage(p, "/b/IMG_10.jpg", 1);
  const qint64 later = addImage(p, "/a/img_3.jpg", 5);
  addImage(p, "/c/IMG_3.jpg", 2);
  addImage(p, "/a/IMG_2.jpg", 9);
  addImage(p, "/a/IMG_1.jpg", 1, 2);  // is_deleted 2 counts as deleted
  OgpImageRepository repo(db());
  const QList<OgpImageModel> images = awaitResult(repo.getProjectImages(p));
  EXPECT_EQ(namesOf(images), QStringList({"IMG_2.jpg", "IMG_3.jpg", "img_3.jpg", "IMG_10.jpg"}));
  EXPECT_EQ(images[2].id, later);
  // The photo exists, but asking for it under another project id must find nothing.
  EXPECT_FALSE(awaitResult(repo.getImageById(later, p + 1)).has_value());
}

TEST_F(OgpImageRepo, CardPreviewsKeepNineInDisplayOrderPerProject) {
  const qint64 other = addProject("o");
  // Inserted from 12 down to 1, so row order would give the wrong nine. Plain text order would
  // fail too, since it puts IMG_10 to IMG_12 before IMG_2.
  for (int i = 12; i >= 1; --i) addImage(p, QStringLiteral("/x/IMG_%1.jpg").arg(i));
  addImage(other, "/y/a.jpg");
  const qint64 empty = addProject("e");
  OgpImageRepository repo(db());
  const auto cards = awaitResult(repo.getProjectsImagesLimit({p, other, empty}));
  ASSERT_EQ(cards.value(p).size(), 9);
  EXPECT_EQ(namesOf(cards.value(p)).first(), "IMG_1.jpg");
  EXPECT_EQ(namesOf(cards.value(p)).last(), "IMG_9.jpg");
  EXPECT_EQ(cards.value(other).size(), 1);
  EXPECT_FALSE(cards.contains(empty));
  EXPECT_TRUE(awaitResult(repo.getProjectsImagesLimit({})).isEmpty());
}

TEST_F(OgpImageRepo, StarRatingsAreClampedOnReadAndWrite) {
  const qint64 image = addImage(p, "/a.jpg");
  // Raw SQL bypasses the clamp on writing, so the 5 read back comes from the clamp in fromMap.
  exec("UPDATE ogp_images SET star_rating = 9 WHERE id = ?", {image});
  OgpImageRepository repo(db());
  EXPECT_EQ(awaitResult(repo.getImageById(image, p))->starRating, 5);
  const struct {
    int given, stored;
  } cases[] = {{-1, 0}, {7, 5}, {3, 3}};
  for (const auto& c : cases) {
    // The stored column is then checked with plain SQL, because reading through the repository
    // would clamp again and hide an unclamped write.
    ASSERT_TRUE(zv::testing_support::awaitFuture(repo.updateImageStarRating(image, c.given)));
    EXPECT_EQ(value("SELECT star_rating FROM ogp_images WHERE id = ?", {image}).toInt(), c.stored) << c.given;
  }
}

TEST_F(OgpImageRepo, InsertsNormalisedPathsAndFindsRawPhotosByBothPaths) {
  const QList<qint64> ids = sql([&](SqliteConnection& c) {
    return OgpImageRepository::batchInsertImages(
        c, {{{"path", "/p/cache/../cache/raw_1.jpg"}, {"source_path", "/shoot//A.CR3"}, {"width", 10}}, {{"path", "/p/b.jpg"}}},
        p);
  });
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(value("SELECT path FROM ogp_images WHERE id = ?", {ids[0]}).toString(), "/p/cache/raw_1.jpg");
  EXPECT_EQ(value("SELECT created_at FROM ogp_images WHERE id = ?", {ids[0]}),
            value("SELECT created_at FROM ogp_images WHERE id = ?", {ids[1]}));
  OgpImageRepository repo(db());
  // Three keys come from two photos: the first has a source path as well, the second only its own.
  EXPECT_EQ(awaitResult(repo.getExistingUserImagePathKeys(p)),
            QSet<QString>({"/p/cache/raw_1.jpg", "/shoot/A.CR3", "/p/b.jpg"}));

  EXPECT_EQ(awaitResult(repo.deleteImages({})), 0);
  // The id 999 matches no row, so just one change is counted.
  EXPECT_EQ(awaitResult(repo.deleteImages({ids[0], 999})), 1);
  EXPECT_EQ(awaitResult(repo.getProjectImages(p)).size(), 1);
  EXPECT_TRUE(sql([&](SqliteConnection& c) { return OgpImageRepository::batchInsertImages(c, {}, p); }).isEmpty());
}

}  // namespace
}  // namespace zv::ogp
