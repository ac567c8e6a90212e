#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/model/async_task.h"

namespace zv {
struct TrackOptions;
}

namespace zv::ogp {

class OgpDetailEyeCheck;
class OgpProjectDetailController;

// The settings of one run, as the dialog offers them.
struct OgpAutoBestOptions {
  bool allowAutoFaceEdit = false;
  std::optional<qint64> manualBaseImageId;  // none: the least-defect base
  bool identityEnhance = true;
  double expressionWeight = 1.0;
  double eyeRetargetWeight = 0.0;
  double faceSharpenAmount = 0.2;
  double lipRetargetWeight = 0.0;
  double replaceRange = 2.3;
};

// The loading bar of a run: report(percent 0..100, text) and release().
struct OgpAutoBestLoadingBar {
  std::function<void(double percent, const QString& text)> report;
  std::function<void()> release;
};

// What a run is handed; empty members get the defaults or do nothing.
struct OgpAutoBestServices {
  std::function<bool()> basicModelsReady;
  std::function<void(const OgpNotice&)> showNotice;
  // Shows the loading bar with phases; its cancel action calls onCancel.
  std::function<OgpAutoBestLoadingBar(std::function<void()> onCancel)> showLoadingBar;
  // Composes the photo's fused preview from its stored replacements and
  // completes once its JPEG is written; default: the detail controller's
  // regeneration.
  std::function<QFuture<void>(qint64 imageId, std::function<void(double, const QString&)> onProgress)>
      regenerateFusedPreview;
  // Usage events; default: the process's usage tracking.
  std::function<void(const QString& event, const TrackOptions& options)> track;
};

// 1 (direct) when the donor's pose matches the target's, else 0 (smart).
int ogpAutoBestFusionModeForPair(const OgpFaceModel& target, const OgpFaceModel& donor);

// The one-click best group photo: checks every photo's eyes, plans a base
// and a donor or an automatic edit for each of its defective faces, stores
// them as one undoable edit, recomposes the base and makes it the cover.
class OgpAutoBestGroupRun : public QObject {
  Q_OBJECT
 public:
  OgpAutoBestGroupRun(OgpProjectDetailController& detail, OgpDetailEyeCheck& eyes, OgpAutoBestServices services,
                      QObject* parent = nullptr);

  // Every outcome is shown; nothing is written before the save phase but
  // the eye results, and the save is all or nothing.
  QFuture<void> runAutoBestGroup(OgpAutoBestOptions options);

  bool mergeCelebrationVisible() const { return celebration_visible_; }
  const QStringList& mergeCelebrationThumbPaths() const { return celebration_paths_; }
  std::optional<qint64> mergeCelebrationBaseImageId() const { return celebration_base_; }
  void dismissMergeCelebration();

 signals:
  void changed();

 private:
  struct Outcome;
  AsyncTask<void> run(OgpAutoBestOptions options);
  AsyncTask<bool> runSteps(OgpAutoBestOptions options, std::shared_ptr<bool> cancelled,
                           std::function<void(double, const QString&)> report, std::function<void()> release);
  void triggerMergeCelebrationAfterAutoBest(qint64 baseImageId);
  void notice(OgpNotice::Severity severity, const QString& title, const QString& text) const;
  void track(const QString& event, const TrackOptions& options) const;

  OgpProjectDetailController& detail_;
  OgpDetailEyeCheck& eyes_;
  OgpAutoBestServices services_;
  // Why this run's automatic edits were left out: the expression set
  // could not be tried.
  std::optional<QString> edits_untried_;
  bool celebration_visible_ = false;
  QStringList celebration_paths_;
  std::optional<qint64> celebration_base_;
};

}  // namespace zv::ogp
