/*
 * Checks the replacement repository against a real database: clamping, blend order, refused
 * writes, defaults, baked targets and remap snapshots. The fixture sets up one project with two
 * target faces on one image and a donor face on another. Tests write through the static upsert or
 * raw SQL, then compare stored columns or what the repository reads back. Raw SQL creates states
 * that upsert would not write, such as NULL weights or chosen blend numbers.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_db_fixture.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

// SetUp gives each test the same small scene: `target` and `second` share `image`, and `donor`
// sits on `donorImage`, so a default replacement crosses images.
class OgpReplacementRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the helpers below need its database.
    OgpDbFixture::SetUp();
    p = addProject();
    image = addImage(p, "/a.jpg");
    donorImage = addImage(p, "/b.jpg");
    target = addFace(image);
    second = addFace(image);
    donor = addFace(donorImage);
  }
  void upsert(OgpUpsertArgs args) {
    // Overrides whatever project the caller filled in, so tests cannot write to another one by
    // mistake.
    args.projectId = p;
    sql([&](SqliteConnection& c) { OgpReplacementRepository::upsert(c, args); });
  }
  OgpUpsertArgs args(qint64 t, OgpReplacementWeights w = {}) { return OgpUpsertArgs{p, t, donor, w, {}, {}}; }
  QVariant column(const char* name, qint64 t) {
    // A column name cannot be a bound parameter, so it is put into the text, while the face id is
    // bound.
    return value(QStringLiteral("SELECT %1 FROM ogp_face_replacements WHERE target_face_id = ?").arg(name), {t});
  }
  // Adds a baked image first because the baked face refers to its id. The face points back to
  // `target` as its original.
  qint64 bakedFace() {
    return sql([&](SqliteConnection& c) {
      const qint64 baked = c.insert("ogp_baked_images", {{"image_id", image}, {"path", "/k.jpg"}, {"baked_at", 1}});
      return c.insert("ogp_baked_faces", {{"baked_image_id", baked}, {"image_id", image}, {"original_face_id", target},
                                          {"x", 1.0}, {"y", 1.0}, {"width", 1.0}, {"height", 1.0},
                                          {"feature", QByteArray(4, 0)}});
    });
  }
  qint64 p = 0, image = 0, donorImage = 0, target = 0, second = 0, donor = 0;
};

TEST_F(OgpReplacementRepo, UpsertClampsWeightsAndNormalisesTheReplaceRange) {
  // The expected results fit 1.5 + 1.3 * v / 100 for large inputs: 50 gives 2.15, and 150 would
  // give 3.45 but stops at 2.8. The small inputs 1.0 and 10 are expected at the ends of the 1.5 to
  // 2.8 range.
  const struct {
    double range, stored;
  } ranges[] = {{150, 2.8}, {50, 2.15}, {1.0, 1.5}, {10, 2.8}};
  for (const auto& r : ranges) {
    OgpReplacementWeights w;
    w.expressionWeight = 1.7;
    w.eyeRetargetWeight = -0.2;
    w.fusionMode = 5;
    w.replaceRange = r.range;
    upsert(args(target, w));
    EXPECT_NEAR(column("replace_range", target).toDouble(), r.stored, 1e-9) << r.range;
  }
  EXPECT_EQ(column("expression_weight", target).toDouble(), 1.0);
  EXPECT_EQ(column("eye_retarget_weight", target).toDouble(), 0.0);
  EXPECT_EQ(column("fusion_mode", target).toInt(), 2);
  // The loop wrote the same target four times, so one row shows that each write replaced the last.
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 1);
}

TEST_F(OgpReplacementRepo, BlendSequenceFollowsReplacementsAndAiEditsOfTheImage) {
  upsert(args(target));
  // No earlier edits on the image: 0 + 1.
  EXPECT_EQ(column("blend_seq", target).toInt(), 1);
  exec("UPDATE ogp_face_replacements SET blend_seq = 3");
  OgpUpsertArgs fixed = args(second);
  // A given number skips allocation, leaving 3 and 5 among the replacements before the AI edit
  // adds 7.
  fixed.blendSeq = 5;
  upsert(fixed);
  sql([&](SqliteConnection& c) {
    return c.insert("ogp_ai_inpaint_edits",
                    {{"project_id", p}, {"image_id", image}, {"blend_seq", 7}, {"selection_left", 0.0},
                     {"selection_top", 0.0}, {"selection_width", 1.0}, {"selection_height", 1.0}, {"crop_left", 0.0},
                     {"crop_top", 0.0}, {"crop_width", 1.0}, {"crop_height", 1.0}, {"prompt", "p"},
                     {"patch_relpath", "patches/ai_inpaint_1.jpg"}, {"updated_at", 1}});
  });
  upsert(args(target));  // moves to the end
  // The highest of 5 (replacements), 0 (baked) and 7 (AI edit), plus one.
  EXPECT_EQ(column("blend_seq", target).toInt(), 8);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 2);

  // Equal numbers force the tie-break by target id, and `target` was added before `second`.
  exec("UPDATE ogp_face_replacements SET blend_seq = 4");
  const QList<OgpReplacementPair> pairs =
      sql([&](SqliteConnection& c) { return OgpReplacementRepository::pairsForImageOrdered(c, image, false); });
  ASSERT_EQ(pairs.size(), 2);
  EXPECT_EQ(pairs[0].targetFaceId, target);
  EXPECT_EQ(pairs[1].targetFaceId, second);
}

TEST_F(OgpReplacementRepo, MissingTargetsAndSecondRowsAreRefused) {
  EXPECT_THROW(upsert(args(9999)), StateError);
  OgpUpsertArgs baked = args(target);
  // The detected target is valid here, so the error shows that a given baked id is the one
  // checked.
  baked.targetBakedFaceId = 9999;
  try {
    upsert(baked);
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_EQ(e.message(), "烘焙目标脸不存在");
  }
  upsert(args(target));
  // Plain SQL skips the delete that upsert does first, so the table itself has to refuse a second
  // row for the target.
  EXPECT_THROW(exec("INSERT INTO ogp_face_replacements (project_id, target_face_id, source_face_id, updated_at) "
                    "VALUES (?, ?, ?, 1)",
                    {p, target, donor}),
               DataError);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 1);
}

TEST_F(OgpReplacementRepo, NullWeightsReadAsDefaultsAndStoredValuesAreClampedAgain) {
  // The weight columns are NULL here, so reading must supply the defaults. The next row holds
  // out-of-range values that no clamp saw on the way in.
  exec("INSERT INTO ogp_face_replacements (project_id, target_face_id, source_face_id, fusion_mode, "
       "replace_eyes_only, identity_enhance, expression_weight, eye_retarget_weight, lip_retarget_weight, "
       "face_sharpen_amount, replace_range, blend_seq, updated_at) VALUES (?, ?, ?, 0, 0, 0, NULL, NULL, NULL, "
       "NULL, NULL, 1, 1)",
       {p, target, donor});
  exec("INSERT INTO ogp_face_replacements (project_id, target_face_id, source_face_id, face_sharpen_amount, "
       "replace_range, updated_at) VALUES (?, ?, ?, 3, 40, 1)",
       {p, second, donor});
  OgpReplacementRepository repo(db());
  const OgpReplacementWeights defaults = *awaitResult(repo.weightsForTarget(target, std::nullopt));
  EXPECT_EQ(defaults, OgpReplacementWeights{});
  const OgpReplacementWeights stored = *awaitResult(repo.weightsForTarget(second, std::nullopt));
  EXPECT_EQ(stored.faceSharpenAmount, 1.0);
  // 40 reads as 1.5 + 1.3 * 0.4 = 2.02.
  EXPECT_NEAR(stored.replaceRange, 2.02, 1e-9);
  // `donor` is only a source, and being a source does not make it a target.
  EXPECT_FALSE(awaitResult(repo.pairForTarget(donor, std::nullopt)));
}

TEST_F(OgpReplacementRepo, BakedTargetsAreKeyedByTheBakedFaceAndRestoredExactly) {
  const qint64 baked = bakedFace();
  OgpUpsertArgs a = args(target);
  a.targetBakedFaceId = baked;
  upsert(a);
  // The second write must find the row by its baked id and replace it.
  upsert(a);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 1);
  // The detected id is stored beside the baked one, yet the map below uses the baked id as key.
  EXPECT_EQ(value("SELECT target_face_id FROM ogp_face_replacements").toLongLong(), target);
  OgpReplacementRepository repo(db());
  EXPECT_EQ(awaitResult(repo.mapForProject(p)).value(baked), donor);

  OgpReplacementPair pair = *awaitResult(repo.pairForTarget(0, baked));
  // Stands for NULL and must come back as NULL. The number 42 shows that a restore keeps the
  // pair's number instead of allocating one.
  pair.targetFaceId = 0;
  pair.blendSeq = 42;
  ASSERT_TRUE(awaitFuture(repo.restorePair(pair, p)));
  EXPECT_TRUE(value("SELECT target_face_id FROM ogp_face_replacements").isNull());
  EXPECT_EQ(value("SELECT blend_seq FROM ogp_face_replacements").toInt(), 42);
  // The row now has no detected target, so only the baked lookup can find it.
  EXPECT_EQ(sql([&](SqliteConnection& c) {
              return OgpReplacementRepository::imageHasReplacements(c, image, true);
            }),
            true);
  // No baked-target rows: falls back to rows of detected targets.
  exec("DELETE FROM ogp_face_replacements");
  upsert(args(second));
  EXPECT_TRUE(sql([&](SqliteConnection& c) { return OgpReplacementRepository::imageHasReplacements(c, image, true); }));
  exec("DELETE FROM ogp_baked_images");
  EXPECT_EQ(foreignKeyViolations(), 0);
}

TEST_F(OgpReplacementRepo, DonorCountsAndRemapSnapshotsSkipTheirOwnImageAndOpenTargets) {
  // Shares the donor's image, so this replacement must not count as use on another image.
  const qint64 onDonorImage = addFace(donorImage);
  upsert(args(target));
  upsert(OgpUpsertArgs{p, onDonorImage, donor, {}, {}, {}});
  EXPECT_EQ(sql([&](SqliteConnection& c) { return OgpReplacementRepository::countAsDonorOnOtherImages(c, donor, donorImage); }),
            1);
  // Without a detected target the row drops out of the snapshot's inner joins, leaving the one for
  // `target`.
  exec("UPDATE ogp_face_replacements SET target_face_id = NULL WHERE target_face_id = ?", {onDonorImage});
  const QList<OgpReplacementRemapSnapshot> snaps =
      sql([&](SqliteConnection& c) { return OgpReplacementRepository::snapshotsForRemap(c, p); });
  ASSERT_EQ(snaps.size(), 1);
  EXPECT_EQ(snaps[0].targetImageId, image);
  EXPECT_EQ(snaps[0].sourceImageId, donorImage);
  // Deleting the donor face cascades its rows away.
  exec("DELETE FROM ogp_faces WHERE id = ?", {donor});
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_face_replacements").toInt(), 0);
  EXPECT_EQ(foreignKeyViolations(), 0);
}

}  // namespace
}  // namespace zv::ogp
