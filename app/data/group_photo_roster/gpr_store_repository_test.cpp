#include "data/group_photo_roster/gpr_store_repository.h"

#include <gtest/gtest.h>

#include <QFile>

#include "database/database_test_support.h"
#include "database/gpr_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

GprFaceRowInput gprFaceRow(double x, std::optional<int> row = std::nullopt,
                           std::optional<QString> name = std::nullopt) {
  GprFaceRowInput r;
  r.x = x;
  r.y = 20;
  r.width = 40;
  r.height = 50;
  r.confidence = 0.9;
  r.feature = gprFeatureBlob({1.0f, 2.0f});
  r.landmarkBlob = gprEncodeLandmarkBlob(FaceLandmark{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
  r.gridRow = row;
  r.gridCol = row ? std::optional<int>(1) : std::nullopt;
  r.matchedName = name;
  r.matchScore = name ? std::optional<double>(0.8) : std::nullopt;
  return r;
}

class GprStore : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    p = addProject();
    other = addProject(QStringLiteral("other"));
  }
  qint64 faceCount(qint64 project) {
    return value("SELECT COUNT(*) FROM gpr_group_face WHERE project_id = ?", {project}).toLongLong();
  }
  qint64 p = 0;
  qint64 other = 0;
};

TEST_F(GprStore, FacesAreReplacedAndAppendedWithOneTimestamp) {
  GprStoreRepository repo(db());
  awaitResult(repo.insertGroupFaces(other, {gprFaceRow(1)}));
  const QList<qint64> first = awaitResult(repo.insertGroupFaces(p, {gprFaceRow(10), gprFaceRow(20), gprFaceRow(30)}));
  ASSERT_EQ(first.size(), 3);
  const QList<qint64> second =
      awaitResult(repo.insertGroupFaces(p, {gprFaceRow(40, 2, QStringLiteral("甲")), gprFaceRow(50)}));
  ASSERT_EQ(second.size(), 2);
  EXPECT_GT(second[1], second[0]);
  const QList<qint64> added = awaitResult(repo.appendGroupFaces(p, {gprFaceRow(60), gprFaceRow(70)}));

  const QList<GprGroupFace> faces = awaitResult(repo.listGroupFaces(p));
  ASSERT_EQ(faces.size(), 4);
  EXPECT_EQ(faces[0].id, second[0]);
  EXPECT_EQ(faces[0].x, 40);
  EXPECT_EQ(faces[0].gridRow, 2);
  EXPECT_EQ(faces[0].matchedName, QStringLiteral("甲"));
  EXPECT_EQ(faces[0].landmarkBlob->size(), 80);
  EXPECT_EQ(faces[0].updatedAt, faces[1].updatedAt);
  EXPECT_EQ(faces[2].id, added[0]);
  EXPECT_EQ(faces[2].updatedAt, faces[3].updatedAt);
  EXPECT_EQ(faceCount(other), 1);

  EXPECT_TRUE(awaitResult(repo.insertGroupFaces(p, {})).isEmpty());
  EXPECT_EQ(faceCount(p), 0);
  EXPECT_EQ(faceCount(other), 1);
}

TEST(GprStoreNoDatabase, AnEmptyAppendTouchesNoDatabase) {
  QTemporaryDir dir;
  // A folder where the database file should be: any statement fails.
  const QString blocked = dir.filePath(QStringLiteral("blocked.db"));
  ASSERT_TRUE(QDir().mkpath(blocked));
  AppDatabase db(AppDatabase::Options{blocked, {}});
  GprStoreRepository repo(db);
  EXPECT_TRUE(awaitResult(repo.appendGroupFaces(1, {})).isEmpty());
  EXPECT_NE(testing::failureOf(repo.appendGroupFaces(1, {gprFaceRow(1)})), nullptr);
}

TEST_F(GprStore, AWriteForAnUnknownProjectFailsAndLeavesNothing) {
  GprStoreRepository repo(db());
  awaitResult(repo.insertGroupFaces(p, {gprFaceRow(1)}));
  EXPECT_NE(testing::failureOf(repo.insertGroupFaces(999, {gprFaceRow(1), gprFaceRow(2)})), nullptr);
  EXPECT_NE(testing::failureOf(repo.setGroupImage(999, QStringLiteral("/x.jpg"), 10, 10)), nullptr);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face").toInt(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_image").toInt(), 0);
  EXPECT_FALSE(awaitResult(repo.getGroupImage(999)).has_value());
}

TEST_F(GprStore, RecycleBinKeepsSeatNameAndScore) {
  GprStoreRepository repo(db());
  const QList<qint64> ids =
      awaitResult(repo.insertGroupFaces(p, {gprFaceRow(10, 3, QStringLiteral("乙")), gprFaceRow(20)}));
  const QList<GprGroupFace> faces = awaitResult(repo.listGroupFaces(p));
  settle(repo.moveGroupFaceToRecycle(faces[0]));
  // The same face again: its row is gone, so nothing more enters the bin.
  settle(repo.moveGroupFaceToRecycle(faces[0]));
  settle(repo.insertRecycledGroupFaceSnapshot(p, 5, 6, 7, 8, std::nullopt, gprFeatureBlob({1}), std::nullopt));
  EXPECT_EQ(faceCount(p), 1);

  const QList<GprRecycledGroupFace> bin = awaitResult(repo.listRecycledGroupFaces(p));
  ASSERT_EQ(bin.size(), 2);
  EXPECT_EQ(bin[0].x, 5);  // most recently recycled first
  const QList<GprFaceRect> boxes = awaitResult(repo.listGroupFaceRecycleBoxesForFilter(p));
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(gprGroupFaceBoxSuppressedByList({boxes.begin(), boxes.end()}, 10, 20, 40, 50));

  // Another project's id, and an id that is not in the bin, change nothing.
  settle(repo.restoreRecycledGroupFace(other, bin[1].id));
  settle(repo.restoreRecycledGroupFace(p, 12345));
  EXPECT_EQ(awaitResult(repo.listRecycledGroupFaces(p)).size(), 2);
  EXPECT_EQ(faceCount(other) + faceCount(p), 1);

  settle(repo.restoreRecycledGroupFace(p, bin[1].id));
  const QList<GprGroupFace> after = awaitResult(repo.listGroupFaces(p));
  ASSERT_EQ(after.size(), 2);
  const GprGroupFace& restored = after[1];
  EXPECT_NE(restored.id, ids[0]);
  EXPECT_EQ(restored.x, 10);
  EXPECT_EQ(restored.gridRow, 3);
  EXPECT_EQ(restored.gridCol, 1);
  EXPECT_EQ(restored.matchedName, QStringLiteral("乙"));
  EXPECT_EQ(restored.matchScore, 0.8);
  EXPECT_EQ(restored.confidence, 0.9);
  EXPECT_EQ(restored.feature, faces[0].feature);
  EXPECT_EQ(restored.landmarkBlob, faces[0].landmarkBlob);
  EXPECT_EQ(awaitResult(repo.listRecycledGroupFaces(p)).size(), 1);
}

TEST_F(GprStore, PersonPhotosBindUnbindAndDelete) {
  GprStoreRepository repo(db());
  const QString file = tempPath(QStringLiteral("id.jpg"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const qint64 person =
      awaitResult(repo.insertIdImage(p, QStringLiteral("丙"), file, 100, std::nullopt, gprFeaturePlaceholder()));
  const qint64 fromFace = awaitResult(
      repo.insertIdImage(p, QStringLiteral("丁"), QString(), std::nullopt, std::nullopt, gprFeaturePlaceholder()));
  const QList<qint64> ids = awaitResult(repo.insertGroupFaces(p, {gprFaceRow(1), gprFaceRow(2), gprFaceRow(3)}));
  settle(repo.batchUpdateFaceGridAndMatch({{2, 1, ids[0], person, 0.7, QStringLiteral("丙")},
                                           {1, 1, ids[1], fromFace, std::nullopt, QStringLiteral("丁")},
                                           {1, 1, 99999, person, 0.1, QStringLiteral("无")}}));
  settle(repo.updateIdImageDisplayName(QStringLiteral("丙二"), person));
  settle(repo.syncGroupFaceMatchedNamesForIdImage(person, QStringLiteral("丙二"), p));
  QList<GprGroupFace> faces = awaitResult(repo.listGroupFaces(p));
  EXPECT_EQ(faces[0].matchedName, QStringLiteral("丙二"));
  EXPECT_EQ(faces[0].gridCol, 2);
  EXPECT_EQ(faces[0].idImageId, person);
  EXPECT_EQ(faceCount(p), 3);

  // Of another project: nothing happens.
  settle(repo.deleteIdImage(person, other));
  EXPECT_EQ(awaitResult(repo.listIdImages(p)).size(), 2);
  EXPECT_TRUE(QFile::exists(file));

  settle(repo.deleteIdImage(person, p));
  EXPECT_FALSE(QFile::exists(file));
  faces = awaitResult(repo.listGroupFaces(p));
  EXPECT_FALSE(faces[0].idImageId.has_value());
  EXPECT_FALSE(faces[0].matchedName.has_value());
  EXPECT_FALSE(faces[0].matchScore.has_value());
  EXPECT_EQ(faces[0].gridRow, 1);
  EXPECT_EQ(faces[1].idImageId, fromFace);

  // Made from a group face: no file to touch.
  settle(repo.deleteIdImage(fromFace, p));
  const QList<GprIdImage> left = awaitResult(repo.listIdImages(p));
  EXPECT_TRUE(left.isEmpty());
}

TEST_F(GprStore, GroupImageIsReplacedAndClearedWithItsFaces) {
  GprStoreRepository repo(db());
  settle(repo.setGroupImage(p, QStringLiteral("/a.jpg"), std::nullopt, std::nullopt));
  settle(repo.setGroupImage(p, QStringLiteral("/b.jpg"), 4000, 3000));
  std::optional<GprGroupImage> image = awaitResult(repo.getGroupImage(p));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->storedPath, QStringLiteral("/b.jpg"));
  EXPECT_EQ(image->width, 4000);
  settle(repo.updateGroupImageDimensions(p, 10, 20));
  EXPECT_EQ(awaitResult(repo.getGroupImage(p))->height, 20);

  awaitResult(repo.insertGroupFaces(p, {gprFaceRow(1), gprFaceRow(2)}));
  settle(repo.moveGroupFaceToRecycle(awaitResult(repo.listGroupFaces(p)).first()));
  settle(repo.setGroupImage(other, QStringLiteral("/o.jpg"), 1, 1));
  settle(repo.deleteGroupImageAndFaces(p));
  EXPECT_FALSE(awaitResult(repo.getGroupImage(p)).has_value());
  EXPECT_EQ(faceCount(p), 0);
  EXPECT_TRUE(awaitResult(repo.listRecycledGroupFaces(p)).isEmpty());
  EXPECT_TRUE(awaitResult(repo.getGroupImage(other)).has_value());
}

TEST_F(GprStore, ARowThatDoesNotFitFailsTheListRead) {
  GprStoreRepository repo(db());
  awaitResult(repo.insertGroupFaces(p, {gprFaceRow(1), gprFaceRow(2)}));
  exec("UPDATE gpr_group_face SET x = 'left' WHERE id = (SELECT MAX(id) FROM gpr_group_face)");
  EXPECT_NE(testing::failureOf(repo.listGroupFaces(p)), nullptr);
  // Integers stored in real columns read as reals.
  exec("UPDATE gpr_group_face SET x = 7, width = 30");
  const QList<GprGroupFace> faces = awaitResult(repo.listGroupFaces(p));
  ASSERT_EQ(faces.size(), 2);
  EXPECT_EQ(faces[1].x, 7.0);
}

}  // namespace
}  // namespace zv
