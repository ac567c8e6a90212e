// The batch work of a retouch project page: export of retouched photos
// (locally or into a new pick project), the copy of one photo's adjustments
// to other photos, and the re-render of their strip thumbnails. Holds no
// widgets: the page passes snapshots of its photos in, listens to
// `busyChanged` / `regeneratingChanged`, and shows the notices it is given.
//
// The runs render from the sidecars, one photo at a time, and go on to their
// end when the page closes (the flows object is destroyed); from then on
// they only skip what the page would have shown.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "controller/portrait_retouch/pr_notice.h"
#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_sync_settings.h"
#include "service/tracking/tracking_service.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class PortraitRetouchingService;
class PrPickProjectHandOver;
class XmpUtil;
struct RetouchExportOptions;
struct RetouchExportWritten;

struct PrFlowServices {
  // The engine's retouch of a photo into a file (PortraitRetouchingService).
  std::function<QFuture<RetouchExportWritten>(const QString& inputPath, const QString& outputPath,
                                              const bridge::PortraitRetouchParams& params,
                                              const RetouchExportOptions& options)>
      retouchPortraitImage;
  std::function<QFuture<void>()> releaseAllPreviewSessions;
  XmpUtil* sidecars = nullptr;
  std::function<QFuture<void>()> trimMemory;
  // Usage events of the module "portrait_retouch".
  std::function<void(const QString& event, const TrackOptions& options)> track;
  std::function<void(const PrNotice& notice)> notify;
  std::function<void(const QString& folder)> openFolder;
  PrPickProjectHandOver* pickProjects = nullptr;  // none: not available
  int pickPageDelayMs = 700;
};

struct PrPhotoRef {
  qint64 id = 0;
  QString path;
};

struct PrExportJob {
  QString outputFolder;
  QList<PrPhotoRef> photos;  // the scope's photos in page order
  QStringList protectedPaths;  // every photo file of the project
  int quality = 98;
  int maxSize = 0;  // 0 keeps the photo's size
  std::function<bool()> isCancelled;
};

class PrRetouchFlows : public QObject {
  Q_OBJECT
 public:
  PrRetouchFlows(PrFlowServices services, QString projectPath, QObject* parent = nullptr);
  ~PrRetouchFlows() override;

  bool isExporting() const;
  bool isSyncing() const;
  QSet<qint64> regeneratingIds() const;
  QString cacheDir() const;

  // Clears the exporting flag at once; the run itself stops through its
  // cancel test before the next photo.
  void cancelTask();
  // Releases every preview session (after "pr_export_memory_prepare") and
  // trims the engine's memory.
  QFuture<void> prepareExportMemory();
  // The export run: true when it went through to its end (single photos
  // may have failed), false when cancelled or failed as a whole.
  QFuture<bool> doExport(PrExportJob job);
  // A run whose end opens the output folder.
  QFuture<bool> startExport(PrExportJob job);
  // The export into `job.outputFolder`, then a pick project named `name`
  // over it. Completes when the project page was opened or the attempt ended.
  QFuture<void> startExportToPickProject(PrExportJob job, QString name);

  // Copies the chosen groups of `source` onto each target's sidecar, in the
  // given order; `onTargetSynced(id, merged)` lets the page refresh its
  // records of that photo (crop summary, retouched mark, undo history).
  // Then starts the thumbnail regeneration of the targets (not awaited).
  QFuture<void> syncParamsToSelected(PrAdjustState source, QList<PrPhotoRef> targets, PrSyncSettings settings,
                                     std::function<void(qint64 id, const PrAdjustState& merged)> onTargetSynced);
  // Renders the strip thumbnails of the photos anew from their sidecars.
  QFuture<void> regenerateThumbnails(QList<PrPhotoRef> photos);

  struct Core;

 signals:
  void busyChanged();
  void regeneratingChanged();

 private:
  std::shared_ptr<Core> core_;
};

// Options of a render to a file from a sidecar state.
RetouchExportOptions prExportOptionsOf(const PrAdjustState& state, int quality, int maxSize);

// The application's services: `service` for the engine (none: every render
// fails with "修图引擎不可用"), the engine's memory trim, the shared sidecar
// store and usage tracking. The page adds `notify`,
// `openFolder` and the pick-project hand-over.
PrFlowServices prDefaultFlowServices(PortraitRetouchingService* service);

}  // namespace zv
