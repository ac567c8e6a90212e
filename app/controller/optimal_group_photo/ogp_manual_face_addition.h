#pragma once

#include <QFuture>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/model/async_task.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class FaceClusterService;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

class OgpDetailEyeCheck;
class OgpProjectDetailController;

// What the progress dialog of a manual face addition shows: a fraction in
// 0..1, a text and whether it still runs. Closing sets (1, text, not
// running) once; later sets and closes change nothing.
class OgpManualAddFaceProgress : public QObject {
  Q_OBJECT
 public:
  double fraction() const { return fraction_; }
  QString message() const { return message_; }
  bool running() const { return running_; }
  bool closed() const { return closed_; }
  void set(double fraction, const QString& message);
  void close(const QString& message);

 signals:
  void changed();

 private:
  double fraction_ = 0.05;
  QString message_ = QStringLiteral("准备中…");
  bool running_ = true;
  bool closed_ = false;
};

// What the manual face addition is handed; empty members get the defaults.
struct OgpManualAddFaceServices {
  std::function<bool()> modelsReady;
  std::shared_ptr<OptimalGroupPhotoService> groupPhoto;
  std::shared_ptr<FaceClusterService> faces;
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  std::function<QFuture<bridge::GprCropRegionJpegResult>(const QString& path, double x, double y, double width,
                                                          double height, const QString& outputPath)>
      cropToJpeg;
  std::function<void(const OgpNotice&)> showNotice;
  // Shows the progress dialog over the value (its cancel button calls
  // cancelManualAddFace); completes once it is drawn. Empty: no dialog.
  std::function<QFuture<void>(OgpManualAddFaceProgress* progress)> showProgress;
};

// A face the import missed, added by framing it: the framed region with a
// margin is cut into a temporary JPEG, the import pipeline runs on it, the
// new faces are mapped back, repeats of known faces dropped, the rest stored,
// the project re-clustered and the photo's eyes checked.
class OgpManualFaceAddition : public QObject {
  Q_OBJECT
 public:
  OgpManualFaceAddition(OgpProjectDetailController& detail, OgpDetailEyeCheck& eyes, OgpManualAddFaceServices services,
                        QObject* parent = nullptr);

  bool manualAddFaceRunning() const { return running_; }
  // The frame (left, top, right, bottom) in pixels of the image row's size.
  // A request while one runs does nothing. Every outcome is shown.
  QFuture<void> addFacesInSelectedRegion(qint64 imageId, const QRectF& region);
  // Asks the running addition to stop and tells the engine's import and
  // face tasks to stop, without waiting.
  void cancelManualAddFace();

 private:
  AsyncTask<void> run(qint64 imageId, QRectF region);
  AsyncTask<void> runSteps(OgpImageModel photo, QRectF region, OgpManualAddFaceProgress* progress, QString* tempPath);
  void notice(OgpNotice::Severity severity, const QString& title, const QString& text) const;
  bool modelsReady() const;

  OgpProjectDetailController& detail_;
  OgpDetailEyeCheck& eyes_;
  OgpManualAddFaceServices services_;
  bool running_ = false;
  bool cancel_requested_ = false;
};

}  // namespace zv::ogp
