/*
 * Tests the blur mark in two steps: the comparison on plain numbers, then the mark as it comes
 * back with faces loaded from a database. In the second part each person is a cluster and each
 * face carries an x that names it in the results.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_face_blur.h"
#include "database/ogp_db_fixture.h"

namespace zv::ogp {
namespace {

TEST(OgpFaceBlurrierThanOthers, UnderAThirdOfHerMedianAndNeverAlone) {
  struct Case {
    const char* name;
    std::optional<double> own;
    QList<double> others;
    bool marked;
  };
  // For {300} the limit is 0.35 * 300 = 105, so 104 and 106 fall on either side of it.
  const Case cases[] = {
      {"far under", 30, {300, 320}, true},
      {"just under the ratio", 104, {300}, true},
      {"just over the ratio", 106, {300}, false},
      {"as sharp", 310, {300, 320}, false},
      {"median of an even count", 90, {100, 200, 300, 10000}, false},
      {"alone in the burst", 5, {}, false},
      {"never read", std::nullopt, {300}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ogpFaceBlurrierThanOthers(k.own, k.others), k.marked);
  }
}

class OgpFaceBlurRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    p = addProject();
  }
  void face(qint64 image, std::optional<qint64> cluster, std::optional<double> sharpness, double x) {
    exec(QStringLiteral("INSERT INTO ogp_faces (image_id, cluster_id, x, y, width, height, feature, sharpness) "
                        "VALUES (?, ?, ?, 0, 10, 10, X'00', ?)"),
         {image, cluster ? QVariant(*cluster) : QVariant(), x, sharpness ? QVariant(*sharpness) : QVariant()});
  }
  qint64 cluster() {
    exec(QStringLiteral("INSERT INTO ogp_clusters (project_id, name, created_at, updated_at) VALUES (?, '', 1, 1)"),
         {p});
    return value(QStringLiteral("SELECT MAX(id) FROM ogp_clusters")).toLongLong();
  }
  // Nothing here calls ogpMarkBlurrierThanBurst, so the test passes only if getFacesForImage
  // returns faces with the mark already set.
  QList<double> blurredXs(qint64 image) {
    const QList<OgpFaceModel> faces =
        sql([&](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, image); });
    QList<double> out;
    for (const OgpFaceModel& f : faces)
      if (f.blurrierThanBurst) out << f.x;
    return out;
  }
  qint64 p = 0;
};

// Her blurred frame alone is marked, against her own other frames; a person
// sharp throughout, one in a single photo, a face of no person and one whose
// only sharper frame is deleted are not.
TEST_F(OgpFaceBlurRepo, MarksTheFrameWhereThePersonIsFarBlurrierThanHerOthers) {
  const qint64 a = addImage(p, "/a.jpg"), b = addImage(p, "/b.jpg"), c = addImage(p, "/c.jpg");
  const qint64 gone = addImage(p, "/gone.jpg", 1, 1);
  const qint64 her = cluster(), sharp = cluster(), once = cluster(), lost = cluster();
  // Her frame in b has 20 against a median of 290, a limit of 101.5. In a, 300 is held against the
  // median of 20 and 280, so the blurred frame does not get the sharp ones marked.
  face(a, her, 300, 1);
  face(b, her, 20, 1);
  face(c, her, 280, 1);
  face(a, sharp, 150, 2);
  face(b, sharp, 140, 2);
  face(c, sharp, 160, 2);
  face(b, once, 5, 3);
  face(b, std::nullopt, 1, 4);
  // If the deleted photo counted, the limit would be 0.35 * 400 = 140 and this face would be
  // marked.
  face(a, lost, 20, 5);
  face(gone, lost, 400, 5);
  face(c, her, std::nullopt, 6);  // imported before sharpness was read
  EXPECT_EQ(blurredXs(a), QList<double>{});
  EXPECT_EQ(blurredXs(b), QList<double>{1});
  EXPECT_EQ(blurredXs(c), QList<double>{});
}

}  // namespace
}  // namespace zv::ogp
