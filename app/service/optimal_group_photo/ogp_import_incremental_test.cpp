/*
 * Exercises the helpers that let stored faces stand in for a new detection: rows turned into
 * engine results, faces matched by box overlap, and replacement pairs carried across a save. The
 * first two tests work on models built in memory, the OgpRemapTest ones on a fixture database.
 * There a pair is captured while its faces still exist, the faces are deleted and inserted again,
 * and only then is the pair put back. The last test drives the recluster entry point through its
 * early exits, so it returns before any clustering starts.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_db_fixture.h"
#include "service/native/face_cluster_service.h"
#include "service/optimal_group_photo/ogp_import_incremental.h"
#include "service/optimal_group_photo/ogp_recluster_service.h"

namespace zv::ogp {
namespace {

// The lowest byte comes first: 00 00 80 3f reads as 0x3f800000, which is 1.0f. A feature of two
// bytes cannot fill one float, so that face must vanish from the face list and the embedding list
// alike.
TEST(OgpImportIncremental, StoredFeaturesAreLittleEndianAndShortOnesAreLeftOut) {
  OgpImageModel image;
  image.id = 3;
  image.path = QStringLiteral("/p/a.jpg");
  OgpFaceModel kept;
  kept.id = 1;
  kept.x = 10;
  kept.width = 20;
  kept.height = 30;
  kept.feature = QByteArray::fromHex("0000803f000000c0");  // 1.0f, -2.0f
  kept.headYawDeg = 1.0;
  OgpFaceModel shortFeature = kept;
  shortFeature.id = 2;
  shortFeature.feature = QByteArray::fromHex("0000");
  const bridge::ImageFaceResult r = ogpImageFaceResultFromCachedFaces({kept, shortFeature}, image);
  EXPECT_EQ(r.path, "/p/a.jpg");
  ASSERT_EQ(r.faces.size(), 1u);
  EXPECT_EQ(r.embeddings, (std::vector<std::vector<float>>{{1.0f, -2.0f}}));
  EXPECT_FLOAT_EQ(r.faces[0].score, 1.0f);  // no stored confidence
  EXPECT_FALSE(r.faces[0].landmarks.has_value());
  EXPECT_EQ(r.faces[0].headYawDeg, std::optional<float>(1.0f));
  // Only the photos kept outside the batch decide the incremental import.
  EXPECT_FALSE(ogpCanReuseCachedFacesForIncremental({{3, {shortFeature}}}, {QStringLiteral("/p/new.jpg")}, {image}));
  // With the photo's own path in the batch, its unusable face no longer counts against reuse.
  EXPECT_TRUE(ogpCanReuseCachedFacesForIncremental({{3, {shortFeature}}}, {QStringLiteral("/p/a.jpg")}, {image}));
  // A photo outside the batch with no stored faces at all also rules out reuse, just like one with
  // a short feature.
  EXPECT_FALSE(ogpCanReuseCachedFacesForIncremental({}, {}, {image}));
}

TEST(OgpImportIncremental, OverlapOfAtLeastHalfMatchesAndTiesKeepTheEarlierFace) {
  EXPECT_DOUBLE_EQ(ogpBoxIou(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)), 1.0);
  EXPECT_DOUBLE_EQ(ogpBoxIou(QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)), 0.0);
  auto face = [](qint64 id, double x) {
    OgpFaceModel f;
    f.id = id;
    f.x = x;
    f.width = 30;
    f.height = 10;
    return f;
  };
  // 30 wide boxes 10 apart overlap by exactly half of their union; 11 apart less.
  const QRectF box(0, 0, 30, 10);
  // Shifted by 10, the boxes share 20 x 10 = 200 of a union of 300 + 300 - 200 = 400, exactly 0.5,
  // and the limit itself counts as a match. Shifted by 11, they share 190 of 410, about 0.46.
  EXPECT_EQ(ogpFaceIdMatchingBox(box, {face(1, 10)}), std::optional<qint64>(1));
  EXPECT_EQ(ogpFaceIdMatchingBox(box, {face(1, 11)}), std::nullopt);
  // Shifts of 1 and -1 give the same ratio, 290 / 310, so list order decides. In the next line the
  // later face wins because 290 / 310 beats 250 / 350.
  EXPECT_EQ(ogpFaceIdMatchingBox(box, {face(4, 1), face(5, -1)}), std::optional<qint64>(4));
  EXPECT_EQ(ogpFaceIdMatchingBox(box, {face(4, 5), face(5, 1)}), std::optional<qint64>(5));
}

class OgpRemapTest : public testing::OgpDbFixture {};

// Covers the whole round trip of one pair: capture, loss of the old faces, insertion under new
// ids, and the column values afterwards.
TEST_F(OgpRemapTest, ARePairIsFoundByItsBoxesNotByItsPositionAndKeepsEveryColumn) {
  const qint64 p = addProject();
  const qint64 image = addImage(p, QStringLiteral("/p/a.jpg"));
  const qint64 donorImage = addImage(p, QStringLiteral("/p/b.jpg"));
  auto faceAt = [&](qint64 img, double x) {
    return sql([&](SqliteConnection& c) {
      return c.insert("ogp_faces", {{"image_id", img}, {"x", x}, {"y", 0.0}, {"width", 50.0}, {"height", 50.0},
                                    {"feature", QByteArray(8, '\0')}});
    });
  };
  const qint64 left = faceAt(image, 0);
  faceAt(image, 300);
  const qint64 donor = faceAt(donorImage, 0);
  // The mode, the controls and the sequence 9 are set explicitly so that a column lost on the way
  // back shows up in the row comparison below.
  OgpUpsertArgs edit{p, left, donor, {}, {}, std::optional<qint64>(9)};
  edit.weights.fusionMode = kOgpFusionExpression;
  edit.weights.expressionControlsJson = QStringLiteral("{\"smile\":10}");
  sql([&](SqliteConnection& c) { OgpReplacementRepository::upsert(c, edit); });
  // Must run before the faces are deleted: the snapshot carries the boxes by which the new faces
  // are found.
  const QList<OgpReplacementRemapSnapshot> snaps =
      sql([&](SqliteConnection& c) { return OgpReplacementRepository::snapshotsForRemap(c, p); });
  ASSERT_EQ(snaps.size(), 1);
  EXPECT_EQ(snaps[0].targetBox, QRectF(0, 0, 50, 50));

  // Saved again in the other order: the left face now comes second.
  exec(QStringLiteral("DELETE FROM ogp_faces"));
  // The far face goes in first, so matching by position would pick it for the left one. By
  // overlap, the face at x = 2 shares 48 of 52 columns with the old box and the one at 302 shares
  // none.
  faceAt(image, 302);
  const qint64 newLeft = faceAt(image, 2);
  const qint64 newDonor = faceAt(donorImage, 1);
  sql([&](SqliteConnection& c) { ogpReinsertRemappedReplacements(c, p, snaps); });
  const QList<QVariant> row = sql([](SqliteConnection& c) {
    const QVariantMap r = c.query(QStringLiteral("SELECT * FROM ogp_face_replacements")).value(0);
    return QList<QVariant>{r.value("target_face_id"), r.value("source_face_id"), r.value("fusion_mode"),
                           r.value("expression_controls_json"), r.value("blend_seq")};
  });
  EXPECT_EQ(row, (QList<QVariant>{newLeft, newDonor, 2, QStringLiteral("{\"smile\":10}"), 9}));
  // A face that moved too far is no match: the pair is dropped, not misplaced.
  exec(QStringLiteral("DELETE FROM ogp_faces"));
  // The target now starts at 100 while the old box ends at 50, so nothing overlaps. The donor
  // still fits exactly, which shows that one matching side is not enough.
  faceAt(image, 100);
  faceAt(donorImage, 0);
  sql([&](SqliteConnection& c) { ogpReinsertRemappedReplacements(c, p, snaps); });
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements")).toInt(), 0);
}

// Each call ends at an earlier or later exit, and the recorded fractions tell how far it got.
TEST_F(OgpRemapTest, ReclusteringNeedsPhotosWithStoredFaces) {
  const qint64 p = addProject();
  FaceClusterService faces;
  QList<double> fractions;
  OgpReclusterCallbacks callbacks{[] { return false; }, [&](double f, const QString&) { fractions << f; }};
  // A project without photos counts as done, and it returns before the first progress report.
  EXPECT_TRUE(testing_support::awaitResult(reclusterFromCachedFaces(db(), faces, p, callbacks)));
  EXPECT_TRUE(fractions.isEmpty());
  addImage(p, QStringLiteral("/p/a.jpg"));
  // With a photo but no stored face, the run reports 0.05 for gathering the faces and gives up
  // before reaching 0.12.
  EXPECT_FALSE(testing_support::awaitResult(reclusterFromCachedFaces(db(), faces, p, callbacks)));
  EXPECT_EQ(fractions, QList<double>{0.05});
  // A cancel before anything is read changes nothing and says no.
  fractions.clear();
  callbacks.isCancelled = [] { return true; };
  EXPECT_FALSE(testing_support::awaitResult(reclusterFromCachedFaces(db(), faces, p, callbacks)));
  EXPECT_TRUE(fractions.isEmpty());
}

}  // namespace
}  // namespace zv::ogp
