/*
 * Shows a photo with its cut lines and numbered strips in a zoomable viewport, with pixel rulers
 * beside it, and turns a drag on a line into small movement steps. setPhoto and setLines store
 * their input and ask the viewport to repaint, which calls back into paintContent. Each
 * transformChanged signal refreshes the stored transform, the zoom text and both rulers; until the
 * first one after setPhoto, no line can be grabbed. Lines are fractions of the photo, so painting
 * and hit testing scale them by pixels_. A drag leaves lines_ alone: it goes out through
 * onGuideDrag, and moved lines come back through setLines.
 */
#include "page/tools/image_split/image_split_preview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "page/component/common/box_layouts.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/tools/image_split/image_split_painters.h"
#include "page/tools/tool_settings_widgets.h"

namespace zv {

// Shared by both bands and the corner square, so the three meet exactly in the grid.
constexpr int kSplitRulerDepth = 30;

// A ruler band along one edge of the view.
class ImageSplitRuler : public QWidget {
 public:
  ImageSplitRuler(Qt::Orientation axis, QWidget* parent) : QWidget(parent) {
    painter_.axis = axis;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (axis == Qt::Horizontal) {
      setFixedHeight(kSplitRulerDepth);
    } else {
      setFixedWidth(kSplitRulerDepth);
    }
  }
  // The pixels start..end shown over from..to along the band (the part of
  // the view the photo covers).
  void setRange(int total, int start, int end, double from, double to) {
    ImageSplitRulerPainter next = painter_;
    next.totalPixels = total, next.startPixel = start, next.endPixel = end;
    // from and to are not part of the painter, so they are compared separately; a pan can move the
    // band while the pixel numbers stay the same.
    if (!next.shouldRepaint(painter_) && from == from_ && to == to_) return;
    painter_ = next;
    from_ = from, to_ = to;
    update();
  }
  const ImageSplitRulerPainter& painter() const { return painter_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF1E1E20));
    // A band under half a pixel gets only its background. This also covers the time before the
    // first setRange, when both ends are 0.
    if (to_ - from_ < 0.5) return;
    const bool along = painter_.axis == Qt::Horizontal;
    // The painter draws from 0, so the origin moves to the photo's visible edge. With from 40 and
    // to 540 it gets a length of 500.
    p.translate(along ? QPointF(from_, 0) : QPointF(0, from_));
    painter_.paint(p, along ? QSizeF(to_ - from_, height()) : QSizeF(width(), to_ - from_));
  }

 private:
  ImageSplitRulerPainter painter_;
  double from_ = 0;
  double to_ = 0;
};

namespace {

QList<double> splitFractions(const QList<SplitLine>& lines) {
  QList<double> out;
  for (const SplitLine& l : lines) out << l.fraction;
  return out;
}

}  // namespace

ImageSplitPreview::ImageSplitPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splitPreview"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  column->addWidget(toolZoomBar(this, &zoom_, &fit_));
  zoom_->setObjectName(QStringLiteral("splitZoom"));
  fit_->setObjectName(QStringLiteral("splitFit"));
  auto* area = new QWidget(this);
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* corner = new QWidget(area);
  corner->setFixedSize(kSplitRulerDepth, kSplitRulerDepth);
  corner->setStyleSheet(QStringLiteral("background: #1E1E20; border: 1px solid rgba(255,255,255,20);"));
  top_ = new ImageSplitRuler(Qt::Horizontal, area);
  left_ = new ImageSplitRuler(Qt::Vertical, area);
  viewport_ = new ZoomableViewport(area);
  viewport_->setObjectName(QStringLiteral("splitViewport"));
  viewport_->setPanEnabled(true);
  viewport_->setContentPainter([this](QPainter& p, const QRectF&, double scale) { paintContent(p, scale); });
  // The filter sees mouse events before the viewport does, so a grabbed line can keep the viewport
  // from panning.
  viewport_->installEventFilter(this);
  // Without tracking, moves arrive only while a button is held, and the resize cursor would not
  // appear on hover.
  viewport_->setMouseTracking(true);
  grid->addWidget(corner, 0, 0);
  grid->addWidget(top_, 0, 1);
  grid->addWidget(left_, 1, 0);
  grid->addWidget(viewport_, 1, 1);
  column->addWidget(area, 1);
  connect(fit_, &QPushButton::clicked, viewport_, [this] {
    viewport_->fitToViewport();
    viewport_->update();
  });
  connect(viewport_, &ZoomableViewport::transformChanged, this, [this](const ZoomableViewportTransform& t) {
    transform_ = t;
    zoom_->setText(QStringLiteral("%1%").arg(std::lround(t.scale * 100)));
    const auto [x0, x1] = visiblePixels(t, Qt::Horizontal, pixels_.width());
    const auto [y0, y1] = visiblePixels(t, Qt::Vertical, pixels_.height());
    // The photo's rectangle is cut to the view, so each ruler spans just the part of the photo on
    // screen.
    const QRectF shown = t.contentRectInViewport().intersected(QRectF(QPointF(0, 0), t.viewportSize));
    top_->setRange(pixels_.width(), x0, x1, shown.left(), shown.right());
    left_->setRange(pixels_.height(), y0, y1, shown.top(), shown.bottom());
  });
}

// Maps both view edges back through offset and scale to photo pixels. With a photo and content
// 4000 wide, a view of 800, scale 0.5 and offset -100, the edges give 100 / 0.5 = 200 and 900 /
// 0.5 = 1800.
QPair<int, int> ImageSplitPreview::visiblePixels(const ZoomableViewportTransform& t, Qt::Orientation axis,
                                                 int photoPixels) {
  const bool across = axis == Qt::Horizontal;
  const double view = across ? t.viewportSize.width() : t.viewportSize.height();
  const double content = across ? t.contentSize.width() : t.contentSize.height();
  // An empty view or content, or a zero scale, would divide by zero or mean nothing, so the full
  // range is returned.
  if (content <= 0 || view <= 0 || t.scale <= 0) return {0, photoPixels};
  const double offset = across ? t.offset.x() : t.offset.y();
  const double a = std::clamp((0 - offset) / t.scale / content * photoPixels, 0.0, double(photoPixels));
  const double b = std::clamp((view - offset) / t.scale / content * photoPixels, 0.0, double(photoPixels));
  // A photo moved fully out of view clamps both ends to the same value; the full range stands in
  // for that empty one.
  if (b - a <= 1e-6) return {0, photoPixels};
  // Rounding outwards counts partly visible pixels: 199.4 to 1800.2 becomes 199 to 1801.
  return {int(std::floor(a)), std::min(photoPixels, int(std::ceil(b)))};
}

void ImageSplitPreview::setPhoto(const QImage& shown, QSize pixels, const QString& key) {
  shown_ = shown;
  pixels_ = pixels;
  // The old transform belongs to the previous photo. Dropping it turns off grabbing, and the zoom
  // text shows dashes, until the viewport reports a new one.
  transform_.reset();
  zoom_->setText(QStringLiteral("--"));
  viewport_->setContentSize(QSizeF(pixels));
  viewport_->setContentKey(key);
  viewport_->update();
}

void ImageSplitPreview::setLines(const SplitLines& lines, SplitAxisMode mode, bool interactive) {
  lines_ = lines;
  mode_ = mode;
  interactive_ = interactive;
  fit_->setEnabled(interactive);
  // Locking ends a drag in progress. While interactive stays true the drag survives this call,
  // which matters because each drag step can lead back here with new lines.
  if (!interactive) dragging_.reset();
  viewport_->update();
}

QList<double> ImageSplitPreview::badgeCentres(const QList<SplitLine>& lines) {
  QList<double> b{0};
  for (double f : splitFractions(lines)) b << f;
  // The lines need not arrive in order. Sorting skips the leading 0, and 1 is appended afterwards,
  // so fractions are expected to lie within 0..1.
  std::sort(b.begin() + 1, b.end());
  b << 1;
  QList<double> centres;
  for (qsizetype i = 0; i + 1 < b.size(); ++i) centres << (b[i] + b[i + 1]) / 2;
  return centres;
}

// The painter arrives in photo pixels, with the zoom already applied by the viewport.
void ImageSplitPreview::paintContent(QPainter& p, double scale) {
  const QSizeF size(pixels_);
  if (size.isEmpty()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!shown_.isNull()) p.drawImage(QRectF(QPointF(0, 0), size), shown_);
  // Lines and badges keep their on-screen size whatever the zoom.
  p.save();
  // Undoes the zoom, so positions from here on are screen pixels. A photo 4000 wide at scale 0.25
  // gives a screen width of 1000, and a line at 0.5 falls at 500.
  p.scale(1 / scale, 1 / scale);
  const QSizeF screen = size * scale;
  ImageSplitGuidePainter guides{std::make_shared<const QList<double>>(splitFractions(lines_.vertical)),
                                std::make_shared<const QList<double>>(splitFractions(lines_.horizontal))};
  guides.paint(p, screen);
  const bool strips = mode_ != SplitAxisMode::grid;
  const QList<SplitLine>& axisLines = mode_ == SplitAxisMode::vertical ? lines_.vertical : lines_.horizontal;
  // Badges number strips along one axis, so grid mode has none, and neither does an uncut photo.
  if (strips && !axisLines.isEmpty()) {
    QFont font = p.font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QList<double> centres = badgeCentres(axisLines);
    for (qsizetype i = 0; i < centres.size(); ++i) {
      // A 20-pixel square centred on the strip, 4 pixels in from the top or left edge. Centre
      // 0.125 on a width of 1000 spans 115 to 135.
      const QRectF badge = mode_ == SplitAxisMode::vertical
                               ? QRectF(centres[i] * screen.width() - 10, 4, 20, 20)
                               : QRectF(4, centres[i] * screen.height() - 10, 20, 20);
      p.setPen(QPen(QColor(255, 255, 255, 40), 1));
      p.setBrush(QColor(0x5C, 0x5C, 0x5E));
      p.drawRoundedRect(badge, 3, 3);
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
    }
  }
  p.restore();
}

// Vertical lines are tried first, so where two lines cross in grid mode the vertical one is taken.
// Among close lines on one axis the lower index wins.
std::optional<std::pair<bool, int>> ImageSplitPreview::guideAt(QPointF point) const {
  if (!interactive_ || !transform_ || pixels_.isEmpty()) return std::nullopt;
  const QPointF c = transform_->toContent(point);
  // Dividing by the scale turns screen distance into photo pixels: at scale 0.5 the reach is 14
  // photo pixels to each side.
  const double grab = 7 / transform_->scale;  // a 14-pixel strip on screen
  if (mode_ != SplitAxisMode::horizontal) {
    for (qsizetype i = 0; i < lines_.vertical.size(); ++i)
      if (std::abs(c.x() - lines_.vertical[i].fraction * pixels_.width()) <= grab) return std::pair(true, int(i));
  }
  if (mode_ != SplitAxisMode::vertical) {
    for (qsizetype i = 0; i < lines_.horizontal.size(); ++i)
      if (std::abs(c.y() - lines_.horizontal[i].fraction * pixels_.height()) <= grab) return std::pair(false, int(i));
  }
  return std::nullopt;
}

bool ImageSplitPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      dragging_ = guideAt(e->position());
      // A press away from the lines goes on to the viewport, which can then pan.
      if (!dragging_) break;
      dragFrom_ = e->position();
      return true;  // the guide moves, not the view
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!dragging_) {
        const auto over = guideAt(e->position());
        if (over) {
          viewport_->setCursor(over->first ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        } else {
          viewport_->unsetCursor();
        }
        break;
      }
      // Screen movement becomes photo pixels, then a fraction: 20 pixels at scale 0.5 are 40 photo
      // pixels, or 0.01 of a 4000-pixel width. The lower bound avoids dividing by zero.
      const QPointF d = (e->position() - dragFrom_) / std::max(transform_->scale, 1e-9);
      // Each step is measured from the last event, not from the press, so the receiver must add
      // the steps up.
      dragFrom_ = e->position();
      const double delta = dragging_->first ? d.x() / pixels_.width() : d.y() / pixels_.height();
      if (delta != 0 && onGuideDrag) onGuideDrag(dragging_->first, dragging_->second, delta);
      return true;
    }
    case QEvent::MouseButtonRelease:
      // A release without a grabbed line belongs to the viewport, which may be ending a pan.
      if (!dragging_) break;
      dragging_.reset();
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv
