#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "service/model/async_task.h"

class EyeDetectionService;

namespace zv::ogp {

class OgpProjectDetailController;

// What the eye checks are handed; empty members get the defaults.
struct OgpEyeCheckServices {
  // Whether the basic models are loaded (the model manager's readiness).
  std::function<bool()> basicModelsReady;
  // A fresh eye service per check (the state behind it is shared).
  std::function<std::shared_ptr<EyeDetectionService>()> eyes;
  std::function<void(const OgpNotice&)> showNotice;
};

// The detail screen's defect marks: which photo has the fewest marked faces,
// and the engine's closed-eye check of faces never analysed, for one photo
// or for the whole project at once. Faces come from and go back to the
// detail controller's face cache. Its runs read that controller after every
// wait, and it (their parent) goes when the page closes: they stop with it.
class OgpDetailEyeCheck : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  using Progress = std::function<void(double fraction, const QString& message)>;

  OgpDetailEyeCheck(OgpProjectDetailController& detail, OgpEyeCheckServices services, QObject* parent = nullptr);

  std::optional<qint64> leastDefectImageId() const { return least_defect_image_id_; }
  // Recomputes the least-defect photo and, when asked, selects it.
  QFuture<void> refreshLeastDefectImage(bool selectLeastDefect);

  // Checks the faces of the photo that have no openness yet and stores the
  // results on their rows (baked rows for a baked working base). False, with
  // a notice, when the models are not ready or the check failed; false
  // without one when the photo is gone.
  QFuture<bool> detectClosedEyeForImage(qint64 imageId, Progress onProgress);

  // The same for every live photo of the project in one engine batch. False
  // when the models are not ready, the check failed (with a notice) or
  // isCancelled turned true; nothing is written then.
  QFuture<bool> ensureClosedEyeBatchForAutoBest(std::function<bool()> isCancelled, Progress onProgress);

 private:
  AsyncTask<void> runRefreshLeastDefect(bool selectLeastDefect);
  AsyncTask<bool> runDetectForImage(qint64 imageId, Progress onProgress);
  AsyncTask<bool> runBatch(std::function<bool()> isCancelled, Progress onProgress);
  bool modelsReady() const;
  std::shared_ptr<EyeDetectionService> eyeService() const;
  void notice(const OgpNotice& n) const;
  void reportEyeFailure(const std::exception_ptr& error) const;

  OgpProjectDetailController& detail_;
  OgpEyeCheckServices services_;
  std::optional<qint64> least_defect_image_id_;
};

}  // namespace zv::ogp
