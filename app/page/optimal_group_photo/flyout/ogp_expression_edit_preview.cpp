#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "constants/theme.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"
#include "service/errors/error_format.h"
#include "utils/application_pool.h"

namespace zv::ogp {

namespace {

QImage ogpDecodePreviewJpeg(const QByteArray& bytes) { return QImage::fromData(bytes); }

// A pool of its own: a crop is decoded at once, never queued behind other work.
QThreadPool* ogpPreviewDecodePool() {
  static QThreadPool* pool = makeApplicationPool(1);
  return pool;
}

bool ogpSameControls(const OgpExpressionControls& a, const OgpExpressionControls& b) {
  for (const OgpExpressionSliderDef& d : kOgpExpressionEditSliders()) {
    if (readExpressionControlValue(a, d.key) != readExpressionControlValue(b, d.key)) return false;
  }
  return true;
}

}  // namespace

OgpExpressionEditPreview::OgpExpressionEditPreview(OgpFaceModel face, OgpProjectDetailController* controller,
                                                   const OgpExpressionControls& controls, double faceSharpness,
                                                   int refreshCounter, QWidget* parent)
    : QWidget(parent),
      face_(std::move(face)),
      controller_(controller),
      controls_(controls),
      sharpness_(faceSharpness),
      refresh_counter_(refreshCounter) {
  setObjectName(QStringLiteral("expr_preview_%1").arg(face_.id));
  timer_.setSingleShot(true);
  timer_.setInterval(kQuietPeriodMs);
  connect(&timer_, &QTimer::timeout, this, [this] { fetchPreview(); });
  spin_.setInterval(40);
  connect(&spin_, &QTimer::timeout, this, [this] {
    spin_angle_ = (spin_angle_ + 24) % 360;
    update();
  });
  if (controller_) controller_->warmExpressionEditPreview(face_);
  fetchNow();
}

OgpExpressionEditPreview::~OgpExpressionEditPreview() { timer_.stop(); }

void OgpExpressionEditPreview::setParameters(const OgpExpressionControls& controls, double faceSharpness,
                                             int refreshCounter) {
  const bool counterChanged = refreshCounter != refresh_counter_;
  const bool valuesChanged =
      !ogpSameControls(controls, controls_) || std::abs(faceSharpness - sharpness_) > kOgpWeightTolerance;
  controls_ = controls;
  sharpness_ = faceSharpness;
  refresh_counter_ = refreshCounter;
  if (counterChanged) {
    fetchNow();
  } else if (valuesChanged) {
    scheduleFetch();
  }
}

void OgpExpressionEditPreview::scheduleFetch() { timer_.start(); }

void OgpExpressionEditPreview::fetchNow() {
  timer_.stop();
  fetchPreview();
}

AsyncTask<void> OgpExpressionEditPreview::fetchPreview() {
  QPointer<OgpExpressionEditPreview> self(this);
  const OgpExpressionControls controls = controls_;
  const double sharpness = sharpness_;
  if (shown_controls_ && !ogpExpressionControlsDirty(controls, *shown_controls_) && shown_sharpness_ &&
      std::abs(sharpness - *shown_sharpness_) <= kOgpWeightTolerance)
    co_return;  // the picture on screen is already right
  const int generation = ++generation_;
  loading_ = true;
  error_.reset();
  spin_.start();
  update();
  QPointer<OgpProjectDetailController> controller = controller_;
  bool failed = false;
  try {
    if (!controller) throw std::runtime_error("detail controller gone");
    // Only an edited expression needs the model chain (and waits for its pack).
    QFuture<std::optional<QByteArray>> fetching;
    if (ogpExpressionControlsNeedOnnxPreview(controls)) {
      fetching = controller->expressionEditCropPreview(face_, controls, sharpness);
    } else {
      fetching = controller->expressionEditSourceCropPreview(face_, double(controls.cropFactor));
    }
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!self || generation != self->generation_) co_return;
    if (!bytes || bytes->isEmpty()) {
      loading_ = false;
      spin_.stop();
      error_ = QStringLiteral("预览生成失败");
      update();
      co_return;
    }
    const QByteArray data = *bytes;
    QFuture<QImage> decoding = QtConcurrent::run(ogpPreviewDecodePool(), ogpDecodePreviewJpeg, data);
    const QImage image = co_await decoding;
    if (!self || generation != self->generation_) co_return;
    loading_ = false;
    spin_.stop();
    if (image.isNull()) {
      error_ = QStringLiteral("预览生成失败");
    } else {
      image_ = image;
      shown_controls_ = controls;
      shown_sharpness_ = sharpness;
    }
    update();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("表情编辑预览失败: ") + formatUserError(e);
    failed = true;
  }
  if (failed && self && generation == self->generation_) {
    loading_ = false;
    spin_.stop();
    error_ = QStringLiteral("预览加载失败");
    update();
  }
}

void OgpExpressionEditPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath frame;
  frame.addRoundedRect(box, 6, 6);
  p.fillPath(frame, QColor(0x2A, 0x2A, 0x2D));
  p.save();
  p.setClipPath(frame);
  if (!image_.isNull()) {
    // Cover the square, centred.
    const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    p.drawImage(target, image_);
  } else if (!loading_ && error_) {
    p.setPen(theme::white(0.55));
    p.setFont(theme::font(12));
    p.drawText(box, Qt::AlignCenter, *error_);
  }
  if (loading_) {
    p.fillRect(box, theme::black(0.28));
    const QRectF panel(box.center().x() - 26, box.center().y() - 26, 52, 52);
    p.setPen(QPen(theme::white(0.12), 1));
    p.setBrush(theme::black(0.52));
    p.drawRoundedRect(panel, 8, 8);
    const QRectF ring(panel.center().x() - 14, panel.center().y() - 14, 28, 28);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::white(0.18), 3));
    p.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), -spin_angle_ * 16, 90 * 16);
  }
  p.restore();
  p.setPen(QPen(theme::white(0.10), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
}

}  // namespace zv::ogp

#include "moc_ogp_expression_edit_preview.cpp"
