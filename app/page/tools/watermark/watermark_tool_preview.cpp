/*
 * Shows the current photo with its watermark in a zoomable view, where everything is laid out in
 * the photo's own pixels. sync() copies the controller's state into the view and the layer and
 * starts any image read that is needed; workers decode, and their results are kept only if still
 * wanted. Nine-grid and tiled layouts are painted by the shared layer, while the custom layout
 * (wmLayout 2) is measured and painted here and moved by dragging through the event filter.
 */
#include "page/tools/watermark/watermark_tool_preview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "constants/theme.h"
#include "controller/tools/watermark_tool_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "page/tools/tool_settings_widgets.h"
#include "utils/scaled_image_read.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

namespace {

// Limits the decoded picture, not the coordinates: paintContent() stretches whatever was decoded
// over the photo's full size, so watermark positions do not depend on this number.
constexpr int kWmPreviewDecodeWidth = 2400;
constexpr int kWmMaxSide = 200000;

QColor wmArgbColour(quint32 argb) { return QColor::fromRgba(argb); }

// The lower bound of 1 keeps later divisions by a side from dividing by zero, and a size not yet
// known ends up as 1, which sync() takes to mean that there is no photo to show.
int wmClampSide(int v) { return std::clamp(v, 1, kWmMaxSide); }

}  // namespace

WatermarkToolPreview::WatermarkToolPreview(WatermarkToolController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("wmToolPreview"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  column->addWidget(toolZoomBar(this, &zoom_, &fit_));
  zoom_->setObjectName(QStringLiteral("wmPreviewZoom"));
  fit_->setObjectName(QStringLiteral("wmPreviewFit"));
  stack_ = new QStackedWidget(this);
  stack_->setStyleSheet(QStringLiteral("background: black;"));
  auto* ringBox = new QWidget(stack_);
  auto* ringLayout = new QVBoxLayout(ringBox);
  ringLayout->addWidget(new ProgressRing(40, 4, ringBox), 0, Qt::AlignCenter);
  stack_->addWidget(ringBox);
  viewport_ = new ZoomableViewport(stack_);
  viewport_->setObjectName(QStringLiteral("wmPreviewViewport"));
  viewport_->setPanEnabled(true);
  viewport_->setContentPainter([this](QPainter& p, const QRectF&, double) { paintContent(p); });
  // The filter sees the viewport's mouse events before the viewport does, which lets a drag move
  // the watermark while panning stays switched on for the other layouts.
  viewport_->installEventFilter(this);
  stack_->addWidget(viewport_);
  column->addWidget(stack_, 1);
  layer_ = new PpWatermarkLayer(viewport_);
  connect(fit_, &QPushButton::clicked, viewport_, [this] {
    viewport_->fitToViewport();
    viewport_->update();
  });
  // The label is written only for a photo of known size; until then sync() shows "--". A scale of
  // 0.374 reads 37%.
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double scale) {
    scaleKnown_ = true;
    if (controller_->previewWidth > 1 && controller_->previewHeight > 1)
      zoom_->setText(QStringLiteral("%1%").arg(std::lround(scale * 100)));
  });
}

WatermarkToolPreview::~WatermarkToolPreview() = default;

void WatermarkToolPreview::sync() {
  const auto& c = *controller_;
  const QString path = c.currentPath();
  const int W = wmClampSide(c.previewWidth), H = wmClampSide(c.previewHeight);
  const bool sized = W > 1 && H > 1;
  stack_->setCurrentIndex(sized ? 1 : 0);
  if (!sized || !scaleKnown_) zoom_->setText(QStringLiteral("--"));
  if (path != shownPath_) requestPhoto(path);
  if (sized) {
    viewport_->setContentSize(QSizeF(W, H));
    // The key changes with the photo and with its size: a.jpg at 1200 by 800 gives
    // "a.jpg|1200x800".
    viewport_->setContentKey(QStringLiteral("%1|%2x%3").arg(path).arg(W).arg(H));
  }
  const bool picture = c.wmType == 1;
  // The percentage applies to picture watermarks only, where 50 halves both unit sizes. Text stays
  // at 1.0 here because its scale already goes into look.fontSize.
  const double scale = picture ? c.imageScalePercent / 100.0 : 1.0;
  PpWatermarkVisualConfig config;
  config.enabled = 1;
  config.type = c.wmType;
  config.layout = c.wmLayout;
  config.gridIndex = c.wmGridIndex;
  config.opacity = c.wmOpacity;
  config.text = c.wmText;
  config.textColor = qint64(c.wmTextColor);
  if (picture) config.imageFile = QStringLiteral("wm_custom.png");
  PpWatermarkLook look;
  look.gridUnitSize = wmToolGridUnitMaxPx(W, H) * scale;
  look.tiledUnitSize = wmToolTiledUnitMaxPx(W, H) * scale;
  look.unitInset = 16;
  look.fontSize = wmToolTextFontPxFromMinSide(std::min(W, H), c.fontSizeLogical);
  look.textShadow = false;
  look.rotation = c.angleDeg * M_PI / 180.0;
  // In the custom layout the layer gets no configuration, since paintCustom() draws the watermark
  // instead.
  layer_->setInputs(c.wmLayout == 2 ? std::nullopt : std::optional(config), c.wmDir, c.wmImageEpoch, look);
  if (c.wmLayout == 2 && picture) requestStamp();
  viewport_->update();
}

// Only the tiled layout is waited for, as its pattern is drawn in the background; the others count
// as drawn at once.
bool WatermarkToolPreview::watermarkDrawn() const {
  if (controller_->wmLayout != 1) return true;
  const QSizeF box(wmClampSide(controller_->previewWidth), wmClampSide(controller_->previewHeight));
  return !layer_->snapshotFor(box).isNull() && layer_->settled();
}

void WatermarkToolPreview::requestPhoto(const QString& path) {
  // The wanted path is recorded before the read starts, and the continuation compares against it.
  // If A and then B are requested, a late result for A finds B here and is dropped, whichever read
  // ends first.
  shownPath_ = path;
  if (path.isEmpty()) return;
  QPointer<WatermarkToolPreview> self(this);
  // The old picture stays until the new one has arrived.
  QtConcurrent::run(toolWorkPool(), [path] { return readImageAtWidth(path, kWmPreviewDecodeWidth); })
      .then(this, [self, path](const QImage& image) {
        if (!self || self->shownPath_ != path) return;
        self->photo_ = image;
        self->photoPath_ = path;
        self->viewport_->update();
      });
}

// Works like requestPhoto(), but the key also carries the epoch, so a replaced picture at the same
// cache path is read again. Repeated calls with the same key return at once.
void WatermarkToolPreview::requestStamp() {
  const QString path = controller_->wmImageCachePath();
  const QString key = path + QLatin1Char('#') + QString::number(controller_->wmImageEpoch);
  if (key == stampKey_) return;
  stampKey_ = key;
  QPointer<WatermarkToolPreview> self(this);
  QtConcurrent::run(toolWorkPool(), [path] { return QImage(path); }).then(this, [self, key](const QImage& image) {
    if (!self || self->stampKey_ != key) return;
    self->stamp_ = image;
    self->viewport_->update();
  });
}

void WatermarkToolPreview::paintContent(QPainter& p) {
  const auto& c = *controller_;
  const QRectF box(0, 0, wmClampSide(c.previewWidth), wmClampSide(c.previewHeight));
  // Smooth scaling is kept for the photo that was asked for. While another is loading, the
  // previous one is stretched over the new box, and plain grey appears only when nothing has been
  // decoded yet.
  if (photoPath_ == shownPath_ && !photo_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, photo_);
  } else if (!photo_.isNull()) {
    p.drawImage(box, photo_);
  } else {
    p.fillRect(box, QColor(0x2A, 0x2A, 0x2D));
  }
  if (c.wmLayout == 2) {
    paintCustom(p);
  } else {
    layer_->paint(p, box);
  }
}

// Gives the size before rotation, in photo pixels. A picture is fitted into a square: a 200 by 100
// stamp in a square of 400 becomes 400 by 200. Until the stamp is decoded the size is empty, which
// makes paintCustom() draw nothing.
QSizeF WatermarkToolPreview::customStampSize() const {
  const auto& c = *controller_;
  const int W = wmClampSide(c.previewWidth), H = wmClampSide(c.previewHeight);
  if (c.wmType == 1) {
    if (stamp_.isNull()) return {};
    const double side = wmToolGridUnitMaxPx(W, H) * c.imageScalePercent / 100.0;
    return QSizeF(stamp_.size()).scaled(side, side, Qt::KeepAspectRatio);
  }
  const QString text = c.wmText.trimmed().isEmpty() ? QStringLiteral(" ") : c.wmText.trimmed();
  const QFontMetricsF metrics(theme::font(wmToolTextFontPxFromMinSide(std::min(W, H), c.fontSizeLogical), 600));
  return {metrics.horizontalAdvance(text), metrics.height()};
}

QRectF WatermarkToolPreview::customWatermarkRect() const {
  const auto& c = *controller_;
  const double W = wmClampSide(c.previewWidth), H = wmClampSide(c.previewHeight);
  const QSizeF s = customStampSize();
  const double a = c.angleDeg * M_PI / 180.0;
  // The turned box, as the export places it.
  const double w1 = std::abs(s.width() * std::cos(a)) + std::abs(s.height() * std::sin(a));
  // Width and height of the upright box around the turned watermark: text of 100 by 40 at 90
  // degrees takes 40 by 100. At position 1, 1 on a 1200 by 800 photo its corner is then at 1160,
  // 700, so it ends at the edges.
  const double h1 = std::abs(s.width() * std::sin(a)) + std::abs(s.height() * std::cos(a));
  if (c.wmType == 1) {
    // For a picture the position moves the square of side T, not the turned box, which is then
    // centred in it. With W 1200, T 400, w1 300 and position 1, the left edge is 800 + 50 = 850.
    // Rotation can make the box larger than T, and the centring offset is then negative.
    const double T = wmToolGridUnitMaxPx(int(W), int(H)) * c.imageScalePercent / 100.0;
    return {std::round((W - T) * c.customNormX) + std::round((T - w1) / 2),
            std::round((H - T) * c.customNormY) + std::round((T - h1) / 2), w1, h1};
  }
  return {std::round((W - w1) * c.customNormX), std::round((H - h1) * c.customNormY), w1, h1};
}

void WatermarkToolPreview::paintCustom(QPainter& p) {
  const auto& c = *controller_;
  const double alpha = std::clamp(c.wmOpacity, 0, 100) / 100.0;
  const QSizeF s = customStampSize();
  if (alpha <= 0 || s.isEmpty()) return;
  const QRectF at = customWatermarkRect();
  p.save();
  p.setOpacity(alpha);
  // The origin is moved to the centre of the box before turning, and unit is centred on the
  // origin, so the watermark turns about its own middle and fits the box computed for it.
  p.translate(at.center());
  p.rotate(c.angleDeg);
  const QRectF unit(-s.width() / 2, -s.height() / 2, s.width(), s.height());
  if (c.wmType == 1) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // the export samples the nearest pixel
    p.drawImage(unit, stamp_);
  } else {
    const int W = wmClampSide(c.previewWidth), H = wmClampSide(c.previewHeight);
    p.setFont(theme::font(wmToolTextFontPxFromMinSide(std::min(W, H), c.fontSizeLogical), 600));
    p.setPen(wmArgbColour(c.wmTextColor));
    p.drawText(unit, Qt::AlignCenter, c.wmText.trimmed().isEmpty() ? QStringLiteral(" ") : c.wmText.trimmed());
  }
  p.restore();
}

// Takes the left-button drag only in the custom layout and outside an export; otherwise events
// pass on to the viewport, which pans.
bool WatermarkToolPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_ || controller_->wmLayout != 2 || controller_->exporting) return QWidget::eventFilter(watched, event);
  const double scale = std::max(viewport_->scale(), 1e-6);
  const double W = wmClampSide(controller_->previewWidth), H = wmClampSide(controller_->previewHeight);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      dragFrom_ = e->position();
      return true;  // the drag moves the watermark, not the view
    }
    case QEvent::MouseMove: {
      if (!dragFrom_) break;
      auto* e = static_cast<QMouseEvent*>(event);
      // View pixels are turned into photo pixels and then into a share of the photo: 60 view
      // pixels at scale 0.5 are 120 photo pixels, or 0.1 of a width of 1200. dragFrom_ advances
      // with each move, so each step adds only the latest movement.
      const QPointF d = (e->position() - *dragFrom_) / scale;
      dragFrom_ = e->position();
      controller_->setCustomNorm(controller_->customNormX + d.x() / W, controller_->customNormY + d.y() / H);
      return true;
    }
    // Clearing dragFrom_ ends the drag, so later moves without a press go to the viewport again.
    case QEvent::MouseButtonRelease:
      if (!dragFrom_) break;
      dragFrom_.reset();
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv
