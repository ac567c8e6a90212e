/*
 * Keeps the record of which source face replaces which target face, with the blending settings, in
 * ogp_face_replacements, and reads it back as pairs, maps and remap snapshots. The static methods
 * run on the connection they are given, and the QFuture forms at the end hand copies of their
 * arguments to them through the database's runWrite or read. A write clamps the weights, deletes
 * the target's old row and inserts a complete new one. Pair reads share one column list and one
 * row parser, which fill in defaults for NULL and clamp again. A target is looked up by its baked
 * face id when one is given, else by its detected face id.
 */
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sql_null.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_defaults.h"
#include "utils/data_errors.h"

#include <algorithm>

namespace zv::ogp {

namespace {

// The selection every pair read shares, with its defaults for NULL.
const QString& pairColumns() {
  // The aliases are the keys that weightsFromRow and pairFromRow look up, so a rename has to be
  // made on both sides. A query using this list must name the replacements table r, and extra
  // columns need aliases of their own, because each row arrives as a map keyed by name.
  static const QString columns = QStringLiteral(
      "r.target_face_id AS t, r.source_face_id AS s, r.target_baked_face_id AS tb, r.source_baked_face_id AS sb, "
      "COALESCE(r.fusion_mode, 0) AS fm, COALESCE(r.replace_eyes_only, 0) AS eo, "
      "COALESCE(r.identity_enhance, 0) AS ie, COALESCE(r.expression_weight, 1.0) AS ew, "
      "COALESCE(r.eye_retarget_weight, 0.0) AS eye_w, COALESCE(r.lip_retarget_weight, 0.0) AS lip_w, "
      "COALESCE(r.face_sharpen_amount, 0.2) AS fs, COALESCE(r.replace_range, 2.3) AS rr, "
      "r.expression_controls_json AS ecj, COALESCE(r.blend_seq, 0) AS bs");
  return columns;
}

// Limits a weight to 0..1: 1.7 gives 1.0 and -0.2 gives 0.0.
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

// The clamps every write and read applies.
OgpReplacementWeights clamped(OgpReplacementWeights w) {
  // An unknown mode moves to the nearest end instead of being refused: 5 becomes 2 and -1 becomes
  // 0.
  w.fusionMode = std::clamp(w.fusionMode, 0, 2);
  w.expressionWeight = unit(w.expressionWeight);
  w.eyeRetargetWeight = unit(w.eyeRetargetWeight);
  w.lipRetargetWeight = unit(w.lipRetargetWeight);
  w.faceSharpenAmount = unit(w.faceSharpenAmount);
  // Not a 0..1 weight: the default is 2.3, so it has its own normalisation.
  w.replaceRange = ogpNormalizeCropScale(w.replaceRange);
  return w;
}

// The fallbacks here repeat the COALESCE values in pairColumns and the initialisers of
// OgpReplacementWeights. The three sets must stay equal, so that a row full of NULLs reads the
// same as a default-constructed value.
OgpReplacementWeights weightsFromRow(const QVariantMap& row) {
  OgpReplacementWeights w;
  // Clamped as a 64-bit number before narrowing to int. In the other order 4294967297 would wrap
  // to 1 and pass as a valid mode, while here it becomes 2.
  w.fusionMode = int(std::clamp<qint64>(fc::optInt(row, "fm").value_or(0), 0, 2));
  w.replaceEyesOnly = fc::optInt(row, "eo").value_or(0) != 0;
  w.identityEnhance = fc::optInt(row, "ie").value_or(0) != 0;
  w.expressionWeight = unit(fc::optReal(row, "ew").value_or(1.0));
  w.eyeRetargetWeight = unit(fc::optReal(row, "eye_w").value_or(0.0));
  w.lipRetargetWeight = unit(fc::optReal(row, "lip_w").value_or(0.0));
  w.faceSharpenAmount = unit(fc::optReal(row, "fs").value_or(0.2));
  // Passes the optional on without a fallback, so ogpNormalizeCropScale also decides what a
  // missing value means.
  w.replaceRange = ogpNormalizeCropScale(fc::optReal(row, "rr"));
  w.expressionControlsJson = fc::optText(row, "ecj");
  return w;
}

OgpReplacementPair pairFromRow(const QVariantMap& row) {
  OgpReplacementPair p;
  p.targetFaceId = fc::optInt(row, "t").value_or(0);
  p.sourceFaceId = fc::requireInt(row, "s");
  p.weights = weightsFromRow(row);
  p.blendSeq = fc::optInt(row, "bs").value_or(0);
  p.targetBakedFaceId = fc::optInt(row, "tb");
  p.sourceBakedFaceId = fc::optInt(row, "sb");
  return p;
}


// Writes the weights as given, so callers clamp first. `targetFaceId` is a QVariant to let a baked
// target be stored without a detected face. updated_at is the time of this insert, also when an
// older pair is being restored.
void insertRow(SqliteConnection& c, qint64 projectId, const QVariant& targetFaceId, qint64 sourceFaceId,
               const OgpReplacementWeights& w, qint64 blendSeq, const std::optional<qint64>& targetBaked,
               const std::optional<qint64>& sourceBaked) {
  c.insert(QStringLiteral("ogp_face_replacements"),
           {{"project_id", projectId},
            {"target_face_id", targetFaceId},
            {"target_baked_face_id", sqlOrNull(targetBaked)},
            {"source_face_id", sourceFaceId},
            {"source_baked_face_id", sqlOrNull(sourceBaked)},
            {"fusion_mode", w.fusionMode},
            {"replace_eyes_only", w.replaceEyesOnly ? 1 : 0},
            {"identity_enhance", w.identityEnhance ? 1 : 0},
            {"expression_weight", w.expressionWeight},
            {"eye_retarget_weight", w.eyeRetargetWeight},
            {"lip_retarget_weight", w.lipRetargetWeight},
            {"face_sharpen_amount", w.faceSharpenAmount},
            {"replace_range", w.replaceRange},
            {"expression_controls_json", w.expressionControlsJson ? QVariant(*w.expressionControlsJson) : QVariant()},
            {"blend_seq", blendSeq},
            {"updated_at", fc::nowMs()}});
}

// The baked id decides alone when present, and `targetFaceId` is then ignored. Without it, the
// match is on target_face_id, which a baked row written by upsert carries too. Deleting nothing is
// not an error.
void deleteTargetRow(SqliteConnection& c, qint64 targetFaceId, const std::optional<qint64>& targetBaked) {
  if (targetBaked) {
    c.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_baked_face_id = ?"), {*targetBaked});
  } else {
    c.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_face_id = ?"), {targetFaceId});
  }
}

}  // namespace

// Takes the highest number in three places and adds one: with 5 among detected targets, none among
// baked ones and 7 among AI edits, the result is 8. Nothing is reserved, so the caller should
// store the number in the same transaction that read it.
qint64 ogpAllocateBlendSeqForImage(SqliteConnection& c, qint64 imageId) {
  // MAX over no rows is NULL, which COALESCE turns into 0, so the first edit of an image gets
  // number 1.
  const qint64 detected =
      c.queryValue(QStringLiteral("SELECT COALESCE(MAX(r.blend_seq), 0) FROM ogp_face_replacements r INNER JOIN "
                                  "ogp_faces f ON r.target_face_id = f.id WHERE f.image_id = ?"),
                   {imageId})
          .toLongLong();
  const qint64 baked =
      c.queryValue(QStringLiteral("SELECT COALESCE(MAX(r.blend_seq), 0) FROM ogp_face_replacements r INNER JOIN "
                                  "ogp_baked_faces b ON r.target_baked_face_id = b.id WHERE b.image_id = ?"),
                   {imageId})
          .toLongLong();
  const qint64 ai = c.queryValue(QStringLiteral("SELECT COALESCE(MAX(blend_seq), 0) FROM ogp_ai_inpaint_edits WHERE "
                                                "image_id = ?"),
                                 {imageId})
                        .toLongLong();
  return std::max({detected, baked, ai}) + 1;
}

// Only a reference is kept, so the database must outlive the repository.
OgpReplacementRepository::OgpReplacementRepository(AppDatabase& db) : db_(db) {}
OgpReplacementRepository::OgpReplacementRepository() : db_(AppDatabase::instance()) {}

// Replaces the target's row as a whole: settings of the old row that are not in `args` are lost,
// not merged.
void OgpReplacementRepository::upsert(SqliteConnection& c, const OgpUpsertArgs& args) {
  const OgpReplacementWeights w = clamped(args.weights);
  c.transaction([&] {
    // The image is needed for the blend number, and looking it up doubles as the check that the
    // target exists. With a baked id, only that id is checked here.
    const QVariant imageId =
        args.targetBakedFaceId
            ? c.queryValue(QStringLiteral("SELECT image_id FROM ogp_baked_faces WHERE id = ? LIMIT 1"),
                           {*args.targetBakedFaceId})
            : c.queryValue(QStringLiteral("SELECT image_id FROM ogp_faces WHERE id = ? LIMIT 1"), {args.targetFaceId});
    // Comes before the delete, so a missing target ends the call with no row touched.
    if (imageId.isNull()) {
      throw StateError(args.targetBakedFaceId ? QStringLiteral("烘焙目标脸不存在") : QStringLiteral("目标脸不存在"));
    }
    // Allocated while the old row is still there, so its own number counts as well. An image whose
    // only edit has number 1 gets 2 when that target is set again; after the delete it would get 1
    // again. A given number is taken unchecked and may equal another row's.
    const qint64 seq = args.blendSeq ? *args.blendSeq : ogpAllocateBlendSeqForImage(c, imageId.toLongLong());
    deleteTargetRow(c, args.targetFaceId, args.targetBakedFaceId);
    // The source baked id is always cleared here; restorePair is the write that keeps it.
    insertRow(c, args.projectId, args.targetFaceId, args.sourceFaceId, w, seq, args.targetBakedFaceId, std::nullopt);
  });
}

// Puts back a pair read earlier, with its own blend number and both baked ids. Unlike upsert it
// does not look up the target or allocate a number, so the edit returns to its old place in the
// sequence.
void OgpReplacementRepository::restorePair(SqliteConnection& c, const OgpReplacementPair& pair, qint64 projectId) {
  c.transaction([&] {
    deleteTargetRow(c, pair.targetFaceId, pair.targetBakedFaceId);
    // Ids below 1 stand for "no detected face" and go back to NULL, the reverse of the 0 that
    // pairFromRow gives.
    insertRow(c, projectId, pair.targetFaceId < 1 ? QVariant() : QVariant(pair.targetFaceId), pair.sourceFaceId,
              clamped(pair.weights), pair.blendSeq, pair.targetBakedFaceId, pair.sourceBakedFaceId);
  });
}

// Makes the image's replacements equal to `pairs`; an empty list just clears them. The removal and
// each restore are separate steps here, so a caller that needs all or nothing must already hold a
// transaction.
void OgpReplacementRepository::restorePairsForImage(SqliteConnection& c, bool usesBakedFaces, qint64 imageId,
                                                    const QList<OgpReplacementPair>& pairs, qint64 projectId) {
  removeAllForTargetFacesOnImage(c, imageId, usesBakedFaces);
  for (const OgpReplacementPair& pair : pairs) restorePair(c, pair, projectId);
}

void OgpReplacementRepository::removeByTargetFace(SqliteConnection& c, qint64 targetFaceId,
                                                  std::optional<qint64> targetBakedFaceId) {
  deleteTargetRow(c, targetFaceId, targetBakedFaceId);
}

// With baked faces in use, rows of both kinds go. Otherwise the rows are chosen by detected target
// alone.
void OgpReplacementRepository::removeAllForTargetFacesOnImage(SqliteConnection& c, qint64 imageId,
                                                              bool usesBakedFaces) {
  if (usesBakedFaces) {
    c.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_baked_face_id IN (SELECT id FROM "
                             "ogp_baked_faces WHERE image_id = ?)"),
              {imageId});
  }
  c.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_face_id IN (SELECT id FROM ogp_faces "
                           "WHERE image_id = ?)"),
            {imageId});
}

// Returns pairs in the order they were applied. Equal blend numbers fall back to the target id,
// which keeps the order stable, and a NULL number counts as 0 and comes first. Only one kind of
// target is read, with no fallback to the other.
QList<OgpReplacementPair> OgpReplacementRepository::pairsForImageOrdered(SqliteConnection& c, qint64 imageId,
                                                                         bool usesBakedFaces) {
  const QString sql =
      usesBakedFaces
          ? QStringLiteral("SELECT %1 FROM ogp_face_replacements r INNER JOIN ogp_baked_faces b ON "
                           "r.target_baked_face_id = b.id WHERE b.image_id = ? ORDER BY bs ASC, r.target_baked_face_id ASC")
          : QStringLiteral("SELECT %1 FROM ogp_face_replacements r INNER JOIN ogp_faces f ON r.target_face_id = f.id "
                           "WHERE f.image_id = ? ORDER BY bs ASC, r.target_face_id ASC");
  QList<OgpReplacementPair> pairs;
  for (const QVariantMap& row : c.query(sql.arg(pairColumns()), {imageId})) pairs.append(pairFromRow(row));
  return pairs;
}

// With a baked id, `targetFaceId` plays no part and may be 0. LIMIT 1 needs no ORDER BY because a
// target has at most one row.
std::optional<OgpReplacementPair> OgpReplacementRepository::pairForTarget(SqliteConnection& c, qint64 targetFaceId,
                                                                         std::optional<qint64> targetBakedFaceId) {
  const QList<QVariantMap> rows =
      targetBakedFaceId
          ? c.query(QStringLiteral("SELECT %1 FROM ogp_face_replacements r WHERE r.target_baked_face_id = ? LIMIT 1")
                        .arg(pairColumns()),
                    {*targetBakedFaceId})
          : c.query(QStringLiteral("SELECT %1 FROM ogp_face_replacements r WHERE r.target_face_id = ? LIMIT 1")
                        .arg(pairColumns()),
                    {targetFaceId});
  if (rows.isEmpty()) return std::nullopt;
  return pairFromRow(rows.first());
}

// An empty result means the target has no row, which differs from a row whose NULL weights read as
// defaults.
std::optional<OgpReplacementWeights> OgpReplacementRepository::weightsForTarget(
    SqliteConnection& c, qint64 targetFaceId, std::optional<qint64> targetBakedFaceId) {
  const std::optional<OgpReplacementPair> pair = pairForTarget(c, targetFaceId, targetBakedFaceId);
  if (!pair) return std::nullopt;
  return pair->weights;
}

// Maps each target to its source face, under the same key as OgpReplacementPair::targetKey. Rows
// come in id order and insert overwrites, so for equal keys the later row wins.
QHash<qint64, qint64> OgpReplacementRepository::mapForProject(SqliteConnection& c, qint64 projectId) {
  QHash<qint64, qint64> map;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT target_face_id, target_baked_face_id, source_face_id FROM ogp_face_replacements "
                              "WHERE project_id = ? ORDER BY id"),
               {projectId})) {
    const std::optional<qint64> key =
        fc::optInt(row, "target_baked_face_id") ? fc::optInt(row, "target_baked_face_id") : fc::optInt(row, "target_face_id");
    // A row with neither target id has no key and is left out.
    if (key) map.insert(*key, fc::requireInt(row, "source_face_id"));
  }
  return map;
}

// Keyed like mapForProject. This query has no COALESCE, so a NULL range reaches
// ogpNormalizeCropScale as an empty optional.
QHash<qint64, double> OgpReplacementRepository::replaceRangeMapForProject(SqliteConnection& c, qint64 projectId) {
  QHash<qint64, double> map;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT target_face_id, target_baked_face_id, replace_range FROM ogp_face_replacements "
                              "WHERE project_id = ? ORDER BY id"),
               {projectId})) {
    const std::optional<qint64> key =
        fc::optInt(row, "target_baked_face_id") ? fc::optInt(row, "target_baked_face_id") : fc::optInt(row, "target_face_id");
    if (key) map.insert(*key, ogpNormalizeCropScale(fc::optReal(row, "replace_range")));
  }
  return map;
}

// Collects the images of the targets, not of the donors. The project id is bound twice because
// each half of the UNION has its own placeholder.
QSet<qint64> OgpReplacementRepository::imageIdsWithReplacementsInProject(SqliteConnection& c, qint64 projectId) {
  QSet<qint64> ids;
  for (const QVariantMap& row : c.query(
           QStringLiteral("SELECT f.image_id AS iid FROM ogp_face_replacements r INNER JOIN ogp_faces f ON "
                          "r.target_face_id = f.id WHERE r.project_id = ? UNION SELECT b.image_id AS iid FROM "
                          "ogp_face_replacements r INNER JOIN ogp_baked_faces b ON r.target_baked_face_id = b.id "
                          "WHERE r.project_id = ?"),
           {projectId, projectId})) {
    ids.insert(row.value(QStringLiteral("iid")).toLongLong());
  }
  return ids;
}

// Baked targets are tried first, but finding none is not the final answer: rows of detected
// targets still count, even with `usesBakedFaces` set.
bool OgpReplacementRepository::imageHasReplacements(SqliteConnection& c, qint64 imageId, bool usesBakedFaces) {
  if (usesBakedFaces &&
      c.queryValue(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements r INNER JOIN ogp_baked_faces b ON "
                                  "r.target_baked_face_id = b.id WHERE b.image_id = ?"),
                   {imageId})
              .toLongLong() > 0) {
    return true;
  }
  return c.queryValue(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements r INNER JOIN ogp_faces f ON "
                                     "r.target_face_id = f.id WHERE f.image_id = ?"),
                      {imageId})
             .toLongLong() > 0;
}

// Counts the rows using this face as source whose target lies on a different image. The inner join
// leaves out rows with a NULL detected target.
int OgpReplacementRepository::countAsDonorOnOtherImages(SqliteConnection& c, qint64 faceId, qint64 imageId) {
  return c.queryValue(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements r INNER JOIN ogp_faces t ON "
                                     "r.target_face_id = t.id WHERE r.source_face_id = ? AND t.image_id != ?"),
                      {faceId, imageId})
      .toInt();
}

// Each row needs both faces and both images to exist, because all joins are inner. A replacement
// with only a baked target therefore yields no snapshot.
QList<OgpReplacementRemapSnapshot> OgpReplacementRepository::snapshotsForRemap(SqliteConnection& c, qint64 projectId) {
  QList<OgpReplacementRemapSnapshot> out;
  const QString sql = QStringLiteral(
      "SELECT %1, ti.id AS timg, si.id AS simg, tf.x AS tx, tf.y AS ty, tf.width AS tw, tf.height AS th, "
      "sf.x AS sx, sf.y AS sy, sf.width AS sw, sf.height AS sh "
      "FROM ogp_face_replacements r INNER JOIN ogp_faces tf ON r.target_face_id = tf.id "
      "INNER JOIN ogp_images ti ON tf.image_id = ti.id INNER JOIN ogp_faces sf ON "
      "r.source_face_id = sf.id INNER JOIN ogp_images si ON sf.image_id = si.id "
      "WHERE r.project_id = ? ORDER BY r.id ASC");
  for (const QVariantMap& row : c.query(sql.arg(pairColumns()), {projectId})) {
    OgpReplacementRemapSnapshot s;
    // The full pair travels along so that its weights and blend number can be written back once
    // the faces are matched again.
    s.pair = pairFromRow(row);
    s.targetFaceId = s.pair.targetFaceId;
    s.sourceFaceId = s.pair.sourceFaceId;
    s.targetImageId = fc::requireInt(row, "timg");
    s.sourceImageId = fc::requireInt(row, "simg");
    s.targetBox = QRectF(fc::requireReal(row, "tx"), fc::requireReal(row, "ty"), fc::requireReal(row, "tw"),
                         fc::requireReal(row, "th"));
    s.sourceBox = QRectF(fc::requireReal(row, "sx"), fc::requireReal(row, "sy"), fc::requireReal(row, "sw"),
                         fc::requireReal(row, "sh"));
    out.append(s);
  }
  return out;
}

// The lambda owns a copy of `args`, as it may run after this call has returned. Its two-argument
// call selects the static overload.
QFuture<void> OgpReplacementRepository::upsert(OgpUpsertArgs args) {
  return db_.runWrite([args](SqliteConnection& c) { upsert(c, args); });
}

QFuture<void> OgpReplacementRepository::restorePair(OgpReplacementPair pair, qint64 projectId) {
  return db_.runWrite([pair, projectId](SqliteConnection& c) { restorePair(c, pair, projectId); });
}

QFuture<void> OgpReplacementRepository::removeByTargetFace(qint64 targetFaceId,
                                                           std::optional<qint64> targetBakedFaceId) {
  return db_.runWrite([=](SqliteConnection& c) { removeByTargetFace(c, targetFaceId, targetBakedFaceId); });
}

// Goes through read, not runWrite, as do the other lookups below.
QFuture<QList<OgpReplacementPair>> OgpReplacementRepository::pairsForImageOrdered(qint64 imageId, bool usesBakedFaces) {
  return db_.read([=](SqliteConnection& c) { return pairsForImageOrdered(c, imageId, usesBakedFaces); });
}

QFuture<std::optional<OgpReplacementPair>> OgpReplacementRepository::pairForTarget(
    qint64 targetFaceId, std::optional<qint64> targetBakedFaceId) {
  return db_.read([=](SqliteConnection& c) { return pairForTarget(c, targetFaceId, targetBakedFaceId); });
}

QFuture<std::optional<OgpReplacementWeights>> OgpReplacementRepository::weightsForTarget(
    qint64 targetFaceId, std::optional<qint64> targetBakedFaceId) {
  return db_.read([=](SqliteConnection& c) { return weightsForTarget(c, targetFaceId, targetBakedFaceId); });
}

QFuture<QHash<qint64, qint64>> OgpReplacementRepository::mapForProject(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return mapForProject(c, projectId); });
}

}  // namespace zv::ogp
