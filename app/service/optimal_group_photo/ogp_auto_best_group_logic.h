#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

class OgpClusterRepository;

struct OgpAutoBestReplacement {
  OgpFaceModel source;  // donor on another photo
  OgpFaceModel target;  // the base face it replaces
};

struct OgpAutoBestGroupPlan {
  OgpImageModel baseImage;
  QList<OgpAutoBestReplacement> replacements;  // base-face order
  QList<OgpFaceModel> expressionEditTargets;   // base-face order
  int slotCount = 0;                           // base faces that needed work, resolved or not
};

// Where donor candidates come from: faces of the same person on the
// project's other live photos, or, for a face without a person, faces whose
// embedding is close to it.
struct OgpAutoBestCandidateSource {
  std::function<QFuture<QList<OgpFaceModel>>(qint64 clusterId, qint64 excludeImageId, qint64 projectId)>
      sameCluster;
  std::function<QFuture<QList<OgpFaceModel>>(qint64 excludeImageId, qint64 projectId, const OgpFaceModel& target)>
      similarFaces;
};
OgpAutoBestCandidateSource ogpAutoBestCandidatesFrom(OgpClusterRepository& repository);

// Open eyes first (1e6), then a frontal nose (up to 1e4), then detector
// confidence (x100).
double ogpFaceQualityScore(const OgpFaceModel& face);
// Replace landmarks and no primary mark.
bool ogpDonorAcceptableForAutoBest(const OgpFaceModel& face);
// A base face that needs a donor, or (with auto edits) an automatic edit.
bool ogpFaceNeedsAutoBestProcess(const OgpFaceModel& face, bool allowAutoFaceEdit);

// The base photo and what each of its defective faces gets; writes nothing.
// Null when there are no images, no photo has faces, or the manual base is
// not among the images. Progress fractions never decrease and end at 0.98.
// A failing load or candidate query fails the future.
class OgpAutoBestGroupLogic {
 public:
  using LoadFaces = std::function<QFuture<QList<OgpFaceModel>>(qint64 imageId)>;
  using Progress = std::function<void(double fraction, const QString& message)>;

  static QFuture<std::optional<OgpAutoBestGroupPlan>> buildPlan(bool allowAutoFaceEdit,
                                                                OgpAutoBestCandidateSource candidates,
                                                                LoadFaces loadFacesForImage,
                                                                std::optional<qint64> manualBaseImageId,
                                                                Progress onProgress, qint64 projectId,
                                                                QList<OgpImageModel> images);
};

}  // namespace zv::ogp
