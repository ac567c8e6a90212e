#pragma once

#include <QFuture>
#include <QRectF>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "data/database_fwd.h"

namespace zv::ogp {

// Fusion modes of a replacement row.
inline constexpr int kOgpFusionSmart = 0;
inline constexpr int kOgpFusionDirect = 1;
inline constexpr int kOgpFusionExpression = 2;

// The settings of one target, clamped and defaulted as read.
struct OgpReplacementWeights {
  int fusionMode = 0;
  bool replaceEyesOnly = false;
  bool identityEnhance = false;
  double expressionWeight = 1.0;
  double eyeRetargetWeight = 0.0;
  double lipRetargetWeight = 0.0;
  double faceSharpenAmount = 0.2;
  double replaceRange = 2.3;
  std::optional<QString> expressionControlsJson;
  bool operator==(const OgpReplacementWeights&) const = default;
};

// One row of ogp_face_replacements as read.
struct OgpReplacementPair {
  qint64 targetFaceId = 0;  // 0 when NULL
  qint64 sourceFaceId = 0;
  OgpReplacementWeights weights;
  qint64 blendSeq = 0;
  std::optional<qint64> targetBakedFaceId;
  std::optional<qint64> sourceBakedFaceId;
  // The id the photo shows the target under.
  qint64 targetKey() const { return targetBakedFaceId.value_or(targetFaceId); }
  bool operator==(const OgpReplacementPair&) const = default;
};

// One replacement captured, with every column, before re-clustering
// rewrites its faces; the boxes find the faces again afterwards.
struct OgpReplacementRemapSnapshot {
  qint64 targetFaceId = 0;
  qint64 sourceFaceId = 0;
  qint64 targetImageId = 0;
  qint64 sourceImageId = 0;
  OgpReplacementPair pair;
  QRectF targetBox;
  QRectF sourceBox;
};

struct OgpUpsertArgs {
  qint64 projectId = 0;
  qint64 targetFaceId = 0;
  qint64 sourceFaceId = 0;
  OgpReplacementWeights weights;
  std::optional<qint64> targetBakedFaceId;
  std::optional<qint64> blendSeq;
};

// The next number of an image's one edit sequence: face replacements of its
// detected and baked faces and its AI region edits.
qint64 ogpAllocateBlendSeqForImage(SqliteConnection& c, qint64 imageId);

// ogp_face_replacements: at most one row per target. The static forms run
// on the caller's connection and join its transaction.
class OgpReplacementRepository {
 public:
  explicit OgpReplacementRepository(AppDatabase& db);
  OgpReplacementRepository();

  // StateError "目标脸不存在" / "烘焙目标脸不存在" for a missing target; the
  // row moves to the end of the image's sequence unless `blendSeq` is given.
  static void upsert(SqliteConnection& c, const OgpUpsertArgs& args);
  static void restorePair(SqliteConnection& c, const OgpReplacementPair& pair, qint64 projectId);
  static void restorePairsForImage(SqliteConnection& c, bool usesBakedFaces, qint64 imageId,
                                   const QList<OgpReplacementPair>& pairs, qint64 projectId);
  static void removeByTargetFace(SqliteConnection& c, qint64 targetFaceId, std::optional<qint64> targetBakedFaceId);
  static void removeAllForTargetFacesOnImage(SqliteConnection& c, qint64 imageId, bool usesBakedFaces);

  static QList<OgpReplacementPair> pairsForImageOrdered(SqliteConnection& c, qint64 imageId, bool usesBakedFaces);
  static std::optional<OgpReplacementPair> pairForTarget(SqliteConnection& c, qint64 targetFaceId,
                                                         std::optional<qint64> targetBakedFaceId);
  static std::optional<OgpReplacementWeights> weightsForTarget(SqliteConnection& c, qint64 targetFaceId,
                                                               std::optional<qint64> targetBakedFaceId);
  static QHash<qint64, qint64> mapForProject(SqliteConnection& c, qint64 projectId);
  static QHash<qint64, double> replaceRangeMapForProject(SqliteConnection& c, qint64 projectId);
  static QSet<qint64> imageIdsWithReplacementsInProject(SqliteConnection& c, qint64 projectId);
  static bool imageHasReplacements(SqliteConnection& c, qint64 imageId, bool usesBakedFaces);
  static int countAsDonorOnOtherImages(SqliteConnection& c, qint64 faceId, qint64 imageId);
  static QList<OgpReplacementRemapSnapshot> snapshotsForRemap(SqliteConnection& c, qint64 projectId);

  QFuture<void> upsert(OgpUpsertArgs args);
  QFuture<void> restorePair(OgpReplacementPair pair, qint64 projectId);
  QFuture<void> removeByTargetFace(qint64 targetFaceId, std::optional<qint64> targetBakedFaceId);
  QFuture<QList<OgpReplacementPair>> pairsForImageOrdered(qint64 imageId, bool usesBakedFaces);
  QFuture<std::optional<OgpReplacementPair>> pairForTarget(qint64 targetFaceId, std::optional<qint64> targetBakedFaceId);
  QFuture<std::optional<OgpReplacementWeights>> weightsForTarget(qint64 targetFaceId,
                                                                 std::optional<qint64> targetBakedFaceId);
  QFuture<QHash<qint64, qint64>> mapForProject(qint64 projectId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::ogp
