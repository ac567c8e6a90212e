/*
 * Plans an automatic best group photo: it loads the faces of each photo, settles on a base, finds
 * the base's faces that need work and looks for a donor face for each, with expression editing as
 * the fallback. One coroutine awaits one query at a time, so photos and slots are handled in list
 * order. Base photos and donors are ranked with the same ogpFaceQualityScore. The result is empty
 * when there are no photos, no faces at all, or a manual base that is not in the list.
 */
#include "service/optimal_group_photo/ogp_auto_best_group_logic.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "service/model/async_task.h"
#include "service/optimal_group_photo/ogp_face_landmark_geom.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"

namespace zv::ogp {
namespace {

struct AutoBestBaseRank {
  qsizetype marked = 0;
  double meanScore = 0;
  qint64 area = 0;
};

AutoBestBaseRank autoBestRankOf(const OgpImageModel& image, const QList<OgpFaceModel>& faces) {
  AutoBestBaseRank r;
  double sum = 0;
  for (const OgpFaceModel& f : faces) {
    if (ogpFaceHasDefectHighlightReplaceIssue(f)) ++r.marked;
    sum += ogpFaceQualityScore(f);
  }
  r.meanScore = faces.isEmpty() ? 0.0 : sum / double(faces.size());
  // A missing width or height makes the area 0, so such a photo loses the area tie-break to one of
  // known size.
  r.area = image.width.value_or(0) * image.height.value_or(0);
  return r;
}

bool autoBestBaseBetter(const AutoBestBaseRank& a, qint64 idA, const AutoBestBaseRank& b, qint64 idB) {
  if (a.marked != b.marked) return a.marked < b.marked;
  // Means closer than 1e-9 count as equal, so rounding noise in the sums cannot decide ahead of
  // area and id.
  if (std::abs(a.meanScore - b.meanScore) >= 1e-9) return a.meanScore > b.meanScore;
  if (a.area != b.area) return a.area > b.area;
  return idA < idB;
}

bool autoBestEditable(const OgpFaceModel& face) {
  return face.leftEyeX.has_value() && face.landmarks106 && face.landmarks106->size() == 106;
}

// The parameters are taken by value because the coroutine goes on using them after a suspension,
// when the caller's own objects may be gone.
AsyncTask<std::optional<OgpAutoBestGroupPlan>> autoBestBuildPlanTask(
    bool allowAutoFaceEdit, OgpAutoBestCandidateSource candidates, OgpAutoBestGroupLogic::LoadFaces loadFaces,
    std::optional<qint64> manualBaseImageId, OgpAutoBestGroupLogic::Progress onProgress, qint64 projectId,
    QList<OgpImageModel> images) {
  if (images.isEmpty()) co_return std::nullopt;
  double p = 0.01;
  const auto report = [&](double value, const QString& message) {
    // Holds the highest value so far, so the reported progress never falls.
    p = std::max(p, value);
    if (onProgress) onProgress(p, message);
  };
  report(0.01, QStringLiteral("准备分析…"));

  QHash<qint64, QList<OgpFaceModel>> facesById;
  qsizetype largest = 0;
  const qsizetype n = images.size();
  for (qsizetype i = 1; i <= n; ++i) {
    QFuture<QList<OgpFaceModel>> loading = loadFaces(images[i - 1].id);
    QList<OgpFaceModel> faces = co_await loading;
    largest = std::max(largest, faces.size());
    facesById.insert(images[i - 1].id, std::move(faces));
    report(double(i) * 0.06 / double(n) + 0.02, QStringLiteral("分析照片 %1/%2").arg(i).arg(n));
  }
  if (largest == 0) co_return std::nullopt;

  std::optional<OgpImageModel> base;
  if (manualBaseImageId) {
    // A manual base is taken as it is, even when another photo shows more faces.
    for (const OgpImageModel& image : images) {
      if (image.id == *manualBaseImageId) {
        base = image;
        break;
      }
    }
    if (!base) co_return std::nullopt;
  } else {
    AutoBestBaseRank bestRank;
    for (const OgpImageModel& image : images) {
      const QList<OgpFaceModel>& faces = facesById[image.id];
      // Only photos with the highest face count compete, so one with fewer faces cannot win on
      // quality.
      if (faces.size() != largest) continue;
      const AutoBestBaseRank rank = autoBestRankOf(image, faces);
      if (!base || autoBestBaseBetter(rank, image.id, bestRank, base->id)) {
        base = image;
        bestRank = rank;
      }
    }
  }
  report(0.1, QStringLiteral("已选定底图"));

  OgpAutoBestGroupPlan plan;
  plan.baseImage = *base;
  const QList<OgpFaceModel> baseFaces = facesById.value(base->id);
  QList<OgpFaceModel> slotFaces;
  const qsizetype m = baseFaces.size();
  for (qsizetype j = 1; j <= m; ++j) {
    report(double(j) * 0.08 / double(std::max<qsizetype>(m, 1)) + 0.11,
           QStringLiteral("检查底图人脸 %1/%2").arg(j).arg(m));
    if (ogpFaceNeedsAutoBestProcess(baseFaces[j - 1], allowAutoFaceEdit)) slotFaces << baseFaces[j - 1];
  }
  plan.slotCount = int(slotFaces.size());

  const qsizetype k = slotFaces.size();
  for (qsizetype s = 1; s <= k; ++s) {
    // Only s - 1 slots are done at this point: with two slots this reports 0.26 and then 0.61.
    report(double(s - 1) * 0.7 / double(std::max<qsizetype>(k, 1)) + 0.26,
           QStringLiteral("第 %1/%2 处：查找无瑕疵人脸…").arg(s).arg(k));
    const OgpFaceModel& slot = slotFaces[s - 1];
    QFuture<QList<OgpFaceModel>> query = slot.clusterId
                                             ? candidates.sameCluster(*slot.clusterId, base->id, projectId)
                                             : candidates.similarFaces(base->id, projectId, slot);
    QList<OgpFaceModel> found = co_await query;
    found.removeIf([](const OgpFaceModel& f) { return !ogpDonorAcceptableForAutoBest(f); });
    // The sort is stable, so donors with equal scores stay in the order the query returned them.
    std::stable_sort(found.begin(), found.end(), [](const OgpFaceModel& a, const OgpFaceModel& b) {
      return ogpFaceQualityScore(a) > ogpFaceQualityScore(b);
    });
    // The slot needs replace landmarks too, not just the donor. A slot that passes neither branch
    // still counts in slotCount but appears in neither list.
    if (!found.isEmpty() && ogpFaceHasReplaceLandmarks(slot)) {
      plan.replacements.append({found.first(), slot});
    } else if (allowAutoFaceEdit && autoBestEditable(slot)) {
      plan.expressionEditTargets.append(slot);
    }
  }
  report(0.98, QStringLiteral("分析完成"));
  co_return plan;
}

}  // namespace

// The lambdas hold the repository by reference and the plan calls them between suspensions, so the
// repository has to outlive the running plan.
OgpAutoBestCandidateSource ogpAutoBestCandidatesFrom(OgpClusterRepository& repository) {
  OgpAutoBestCandidateSource source;
  source.sameCluster = [&repository](qint64 clusterId, qint64 excludeImageId, qint64 projectId) {
    return repository.getReplacementCandidates(clusterId, excludeImageId, projectId);
  };
  source.similarFaces = [&repository](qint64 excludeImageId, qint64 projectId, const OgpFaceModel& target) {
    return repository.getSimilarFaceReplacementCandidates(excludeImageId, projectId, target);
  };
  return source;
}

double ogpFaceQualityScore(const OgpFaceModel& face) {
  // Open eyes outweigh the nose term, which is at most 10000. Open eyes, a nose offset of 0.11 and
  // a confidence of 0.9 give 1000000 + 5000 + 90 = 1005090. Without landmarks the middle term is
  // 0, the same as for an offset of 0.22 or more.
  double score = face.hasClosedEye ? 0.0 : 1000000.0;
  if (const auto lm = ogpResolveFaceLm5(face)) {
    if (const auto dev = ogpFaceNoseOffsetOverEyeDist(*lm)) {
      score += (1.0 - std::clamp(*dev / 0.22, 0.0, 1.0)) * 10000.0;
    }
  }
  return score + face.confidence.value_or(0.0) * 100.0;
}

bool ogpDonorAcceptableForAutoBest(const OgpFaceModel& face) {
  return ogpFaceHasReplaceLandmarks(face) && !ogpFaceHasDefectHighlightReplaceIssue(face);
}

bool ogpFaceNeedsAutoBestProcess(const OgpFaceModel& face, bool allowAutoFaceEdit) {
  if (ogpFaceNeedsAutoBestReplace(face)) return true;
  // With editing allowed, any defect is enough, but only on a face that can be edited; otherwise
  // it would take up a slot that the fallback could not serve.
  return allowAutoFaceEdit && !ogpFaceAllDefectIssues(face).isEmpty() && autoBestEditable(face);
}

QFuture<std::optional<OgpAutoBestGroupPlan>> OgpAutoBestGroupLogic::buildPlan(
    bool allowAutoFaceEdit, OgpAutoBestCandidateSource candidates, LoadFaces loadFacesForImage,
    std::optional<qint64> manualBaseImageId, Progress onProgress, qint64 projectId, QList<OgpImageModel> images) {
  return autoBestBuildPlanTask(allowAutoFaceEdit, std::move(candidates), std::move(loadFacesForImage),
                               manualBaseImageId, std::move(onProgress), projectId, std::move(images));
}

}  // namespace zv::ogp
