#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_logical_size.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/optimal_group_photo/ogp_fusion_compose_service.h"

namespace zv::ogp {

// What the screen reads of a photo's fused preview; it rebuilds the photo
// whenever this changes.
struct OgpFusedPreviewView {
  int epoch = 0;
  QString path;
  std::optional<QByteArray> rgba;
};

// What the detail controller lends the fused previews.
struct OgpFusedPreviewHost {
  QString projectFolder;
  std::shared_ptr<OgpFusionComposeService> compose;
  std::function<QFuture<QList<OgpFusionTimelineEntry>>(qint64 imageId)> timelineFor;
  std::function<QFuture<std::optional<OgpImageModel>>(qint64 imageId)> resolveImage;
  std::function<QFuture<OgpLogicalSize>(qint64 imageId)> logicalSizeForId;
  std::function<QString(const OgpImageModel&)> workBaseAbsPath;
  OgpBuildReplaceOps buildReplaceOps;
  // Re-reads whether the photo still has replacements or AI edits.
  std::function<QFuture<void>(qint64 imageId)> refreshEditFlags;
  std::function<void(qint64 imageId)> purgeLegacyPreview;
  std::function<void()> notify;
  qint64 heldBudgetBytes = qint64(640) << 20;
};

// The fused preview of each photo: packed RGBA held in memory for the screen,
// an epoch raised whenever what the screen must show changed, and a JPEG
// copy written in the background (`fused_<id>.jpg`, quality 95) that a later
// opening reloads. Per photo, a newer regeneration, save or reload makes the
// older one's late result harmless. The held pixels are bounded by the
// host's budget (640 MB: 6 to 23 previews of 27 to 96 MB, more than a
// screen shows at once), the least recently used photo going first (it then shows
// its file); a photo whose save is still running is kept.
class OgpFusedPreviewState {
 public:
  explicit OgpFusedPreviewState(OgpFusedPreviewHost host);
  ~OgpFusedPreviewState();
  OgpFusedPreviewState(const OgpFusedPreviewState&) = delete;
  OgpFusedPreviewState& operator=(const OgpFusedPreviewState&) = delete;

  // Composes the photo's edits again, shows the result at once and saves it
  // in the background; with no edits left, deletes the file and the held
  // copy. Fails with "图片不存在" or the composition's error.
  QFuture<void> regenerate(qint64 imageId, OgpProgressCallback onProgress = {});
  // Loads the saved file into memory when nothing is held for the photo.
  QFuture<void> hydrateFromDisk(qint64 imageId);
  // Completes when the photo's latest background save has ended.
  QFuture<void> waitJpegWrite(qint64 imageId) const;
  QFuture<void> scheduleJpegSave(qint64 imageId, QByteArray rgba, QString path);

  int epochFor(qint64 imageId) const;
  void bumpEpoch(qint64 imageId);
  // Counts as a use for the memory bound.
  std::optional<QByteArray> rgbaFor(qint64 imageId);
  // Drops the held copy (a photo gone or baked anew).
  void forget(qint64 imageId);
  void keepOnly(const QSet<qint64>& imageIds);
  qint64 heldBytes() const;
  int heldCount() const;

  struct Data;

 private:
  std::shared_ptr<Data> d_;
};

}  // namespace zv::ogp
