// The live preview of the expression editor: a square showing the face's
// aligned crop as the controls would edit it. Slider moves fetch after a
// quiet period of 400 ms, the end of a change at once; while every
// expression value is at its default only the plain crop is asked for,
// which needs no model. Each fetch has a request number and an answer that
// arrives after a newer request is dropped.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/model/async_task.h"

namespace zv::ogp {

class OgpProjectDetailController;

class OgpExpressionEditPreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kQuietPeriodMs = 400;

  // Starts the warm-up of the face (not awaited) and fetches at once.
  OgpExpressionEditPreview(OgpFaceModel face, OgpProjectDetailController* controller,
                           const OgpExpressionControls& controls, double faceSharpness, int refreshCounter,
                           QWidget* parent = nullptr);
  ~OgpExpressionEditPreview() override;

  // The owner's new values: a new refresh counter fetches at once, other
  // controls or sharpness after the quiet period, the same values not at all.
  void setParameters(const OgpExpressionControls& controls, double faceSharpness, int refreshCounter);

  bool isLoading() const { return loading_; }
  const std::optional<QString>& errorText() const { return error_; }
  const QImage& shownImage() const { return image_; }
  bool hasPendingFetch() const { return timer_.isActive(); }
  // Fetches started (skipped ones not counted).
  int generation() const { return generation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void scheduleFetch();
  void fetchNow();
  AsyncTask<void> fetchPreview();

  OgpFaceModel face_;
  QPointer<OgpProjectDetailController> controller_;
  OgpExpressionControls controls_;
  double sharpness_ = 0.2;
  int refresh_counter_ = 0;
  QImage image_;
  bool loading_ = false;
  std::optional<QString> error_;
  QTimer timer_;
  QTimer spin_;
  int spin_angle_ = 0;
  int generation_ = 0;
  std::optional<OgpExpressionControls> shown_controls_;
  std::optional<double> shown_sharpness_;
};

}  // namespace zv::ogp
