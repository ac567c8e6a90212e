/*
 * Bakes one photo through the static repository calls inside a transaction, then reads the rows
 * back through the queued members and through plain SQL. The fixture sets up a project, a photo
 * and one stored face, the anchor that the first baked face points back to. One test bakes twice
 * and checks what the second bake leaves behind. The other marks the photo deleted, then removes
 * its baked rows and checks that dependent rows go with them.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "database/ogp_db_fixture.h"

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

// Boxes lie 10 apart in x, so a face read back shows its detection index: x = 10 is index 1. Faces
// and embeddings grow together because replaceForImage writes nothing when their counts differ.
bridge::ImageFaceResult bakedFaces(int count) {
  bridge::ImageFaceResult r;
  r.path = "/p/.ogp_preview/baked_1.jpg";
  for (int i = 0; i < count; ++i) {
    bridge::FaceDetection d;
    d.box = {float(10 * i), 0, 5, 5};
    d.score = 0.8f;
    r.faces.push_back(d);
    r.embeddings.push_back({1.0f});
  }
  return r;
}

class OgpBakedRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    p = addProject();
    image = addImage(p, "/a.jpg");
    anchor = addFace(image);
  }
  // The old faces go first, then the image row is replaced. upsert returns nothing, so the new
  // row's id is read back before the faces that refer to it are written. Index 0 alone maps to an
  // anchor; a second face is stored without an original face.
  qint64 bake(const bridge::ImageFaceResult& faces, const std::optional<bridge::OgpEyeBatchOutput>& eyes = {}) {
    return sql([&](SqliteConnection& c) {
      return c.transaction([&] {
        OgpBakedFaceRepository::removeForImage(c, image);
        OgpBakedImageRepository::upsert(c, 100, 20, image, "/p/.ogp_preview/./baked_1.jpg", 30);
        const qint64 baked = OgpBakedImageRepository::getByImageId(c, image)->id;
        OgpBakedFaceRepository::replaceForImage(c, baked, {}, eyes, image, faces, {{0, anchor}});
        return baked;
      });
    });
  }
  qint64 p = 0, image = 0, anchor = 0;
};

TEST_F(OgpBakedRepo, ReBakeReplacesRowAndFacesInDetectionOrder) {
  const qint64 first = bake(bakedFaces(2));
  bridge::OgpEyeBatchOutput eyes;
  // One flag for two faces: index 1 lies past the end of the list and has to read as open with no
  // probability.
  eyes.faceClosedEyes = {true};
  const qint64 second = bake(bakedFaces(2), eyes);
  EXPECT_NE(first, second);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_baked_images").toInt(), 1);
  // bake passes the path with a "/./" step in it; the stored path has lost that step.
  EXPECT_EQ(value("SELECT path FROM ogp_baked_images").toString(), "/p/.ogp_preview/baked_1.jpg");
  OgpBakedFaceRepository faces(db());
  const QList<OgpFaceModel> read = awaitResult(faces.getFacesForImage(image));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].x, 0.0);
  EXPECT_EQ(read[1].x, 10.0);
  EXPECT_TRUE(read[0].isBakedFace);
  EXPECT_EQ(read[0].originalFaceId, anchor);
  EXPECT_FALSE(read[1].originalFaceId);
  EXPECT_TRUE(read[0].hasClosedEye);
  EXPECT_FALSE(read[1].hasClosedEye);
  EXPECT_FALSE(read[1].minEyeOpenProb);
  ASSERT_TRUE(read[0].image);
  EXPECT_EQ(awaitResult(faces.getByOriginalFaceId(image, anchor))->id, read[0].id);

  // The anchor read through the face repository is not a baked face.
  const std::optional<OgpFaceModel> plain = awaitResult(OgpClusterRepository(db()).getRepresentativeFace(anchor));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->isBakedFace);

  // Mismatched counts leave the previous faces alone.
  bridge::ImageFaceResult broken = bakedFaces(3);
  // Three faces against two embeddings.
  broken.embeddings.pop_back();
  sql([&](SqliteConnection& c) { OgpBakedFaceRepository::replaceForImage(c, second, {}, {}, image, broken, {}); });
  EXPECT_EQ(awaitResult(faces.getFacesForImage(image)).size(), 2);
}

TEST_F(OgpBakedRepo, DeletedPhotosDropOutAndCascadesClearReplacements) {
  bake(bakedFaces(1));
  OgpBakedImageRepository images(db());
  EXPECT_EQ(awaitResult(images.imageIdsWithBakedInProject(p)), QSet<qint64>({image}));
  const qint64 bakedFace = value("SELECT id FROM ogp_baked_faces").toLongLong();
  // This row refers to the baked face, so it has to disappear when removeForImage drops that face
  // below.
  exec("INSERT INTO ogp_face_replacements (project_id, target_face_id, source_face_id, target_baked_face_id, "
       "updated_at) VALUES (?, ?, ?, ?, 1)",
       {p, anchor, anchor, bakedFace});
  exec("UPDATE ogp_images SET is_deleted = 1");
  EXPECT_TRUE(awaitResult(images.imageIdsWithBakedInProject(p)).isEmpty());
  sql([&](SqliteConnection& c) {
    c.transaction([&] {
      OgpBakedFaceRepository::removeForImage(c, image);
      OgpBakedImageRepository::removeForImage(c, image);
    });
  });
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 0);
  EXPECT_EQ(foreignKeyViolations(), 0);
}

}  // namespace
}  // namespace zv::ogp
