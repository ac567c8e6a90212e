#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/optimal_group_photo/ogp_records.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_fusion_timeline.h"
#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

inline constexpr std::int32_t kOgpComposeFaceStep = 0;
inline constexpr std::int32_t kOgpComposeAiPatchStep = 1;

// The engine's replace operations of stored pairs, one per pair in order.
using OgpBuildReplaceOps =
    std::function<QFuture<std::vector<bridge::OgpReplaceOp>>(const QList<OgpReplacementPair>& pairs)>;

// Where the replace operations of stored pairs find their faces and photos.
struct OgpReplaceOpSources {
  std::function<QFuture<std::optional<OgpFaceModel>>(const OgpReplacementPair&)> targetFace;
  std::function<QFuture<std::optional<OgpFaceModel>>(const OgpReplacementPair&)> sourceFace;
  std::function<QFuture<std::optional<OgpImageModel>>(qint64 imageId)> image;
  std::function<QString(const OgpImageModel&)> workBaseAbsPath;
};

// The operation of one pair; `donor` and `donorImage` are ignored for an
// expression edit, which works on the target's own photo.
bridge::OgpReplaceOp ogpReplaceOpForPair(const OgpReplacementPair& pair, const OgpFaceModel& target,
                                         const OgpFaceModel& donor, const QString& donorWorkBaseAbsPath);

// All or nothing: a face or photo that cannot be found fails the whole list
// ("人脸数据缺失", "目标图不存在", "用于替换的照片不存在").
QFuture<std::vector<bridge::OgpReplaceOp>> ogpBuildReplaceOpsForPairs(OgpReplaceOpSources sources,
                                                                      QList<OgpReplacementPair> pairs);

// Turns a photo's fusion timeline into the engine's compose steps and asks
// the engine for the fused preview. Holds nothing but the engine client.
class OgpFusionComposeService {
 public:
  explicit OgpFusionComposeService(std::shared_ptr<OptimalGroupPhotoService> engine);

  // The fused preview as packed RGBA in preview size, or none when the
  // timeline gives nothing to compose. Progress runs 0.02, then 0.05 to 0.92.
  QFuture<std::optional<QByteArray>> composePreviewPacked(const QString& basePath, OgpBuildReplaceOps buildReplaceOps,
                                                          OgpProgressCallback onProgress, const QString& projectFolder,
                                                          const QList<OgpFusionTimelineEntry>& timeline);

  // Consecutive replacements become one face step; every AI edit closes the
  // face step before it, even when its own patch is missing and left out.
  static QFuture<std::vector<bridge::OgpFusionComposeStep>> buildComposeSteps(
      OgpBuildReplaceOps buildReplaceOps, const QString& projectFolder, const QList<OgpFusionTimelineEntry>& timeline);

  const std::shared_ptr<OptimalGroupPhotoService>& engine() const { return engine_; }

 private:
  std::shared_ptr<OptimalGroupPhotoService> engine_;
};

}  // namespace zv::ogp
