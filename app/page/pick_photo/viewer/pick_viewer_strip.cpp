/*
 * Draws a row of photo thumbnails and turns mouse releases on them into index callbacks, inside a
 * scroll area that can glide to a given photo. The owner passes a whole PickStripState, the canvas
 * resizes itself to it, and painting is what requests the decoded pictures, so thumbnails outside
 * the exposed area cost no decoding. Painting and hit testing share the same rectangle methods,
 * which keeps what is clicked in step with what is drawn. Clicks change no state here: the
 * callbacks report an index and the owner answers with a new state.
 */
#include "page/pick_photo/viewer/pick_viewer_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "page/component/controls/cached_photo_slot.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"

namespace zv {

namespace {

constexpr int kPickThumbWidth = 80;
constexpr int kPickThumbHeight = 70;
constexpr int kPickThumbGap = 5;

// The tick's points are fixed offsets from the corner and fit the 19 px box of compareBoxRect;
// another box size needs new points.
void pickPaintCompareBox(QPainter& p, const QRectF& box, bool ticked) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(ticked ? QColor(Qt::white) : QColor(0, 0, 0, 117));
  p.drawRoundedRect(box, 3, 3);
  if (!ticked) return;
  p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF o = box.topLeft();
  p.drawPolyline(QPolygonF({o + QPointF(4.5, 9.8), o + QPointF(8, 13.2), o + QPointF(14.5, 6)}));
}

}  // namespace

PickViewerStripCanvas::PickViewerStripCanvas(int decodeWidth, std::function<void(int)> onThumb,
                                             std::function<void(int)> onCompareBox, QWidget* parent)
    : QWidget(parent), decode_width_(decodeWidth), on_thumb_(std::move(onThumb)), on_compare_box_(std::move(onCompareBox)) {
  setObjectName(QStringLiteral("pickViewerStripCanvas"));
  // Without tracking, move events arrive only while a button is held, and the hover look would not
  // follow the pointer.
  setMouseTracking(true);
}

void PickViewerStripCanvas::setState(PickStripState state) {
  state_ = std::move(state);
  const int n = int(state_.photos.size());
  // Gaps lie between thumbnails, so ten photos take 800 + 45 = 845 px. An empty list still gets a
  // width of 1.
  setFixedSize(std::max(1, n * kPickThumbWidth + std::max(0, n - 1) * kPickThumbGap), kPickThumbHeight);
  update();
}

int PickViewerStripCanvas::readyThumbs() const {
  int ready = 0;
  // A decoded picture may still be fading in, so the opacity has to reach 1 before it counts.
  for (const CachedPhotoSlot* slot : slots_) ready += slot->ready() && slot->opacity() >= 1.0 ? 1 : 0;
  return ready;
}

QRectF PickViewerStripCanvas::thumbRect(int index) const {
  return {double(index * (kPickThumbWidth + kPickThumbGap)), 0, double(kPickThumbWidth), double(kPickThumbHeight)};
}

QRectF PickViewerStripCanvas::compareBoxRect(int index) const {
  const QRectF t = thumbRect(index);
  return {t.right() - 2 - 19, t.top() + 2, 19, 19};
}

bool PickViewerStripCanvas::compareBoxShown(int index) const {
  // Outside compare mode the box appears on the hovered thumbnail, except on the current photo.
  return state_.compareMode || (index == hovered_ && index != state_.current);
}

int PickViewerStripCanvas::thumbAt(const QPointF& pos) const {
  const int i = int(pos.x()) / (kPickThumbWidth + kPickThumbGap);
  // The rectangle test rejects the gaps: x = 82 divides to index 0 but lies past its 80 px. It
  // also catches small negative positions, which the integer division rounds to 0.
  if (i < 0 || i >= state_.photos.size() || !thumbRect(i).contains(pos)) return -1;
  return i;
}

void PickViewerStripCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect exposed = event->rect();
  // With 85 px from one thumbnail to the next, an exposed range of 170 to 424 paints indexes 2 to
  // 4.
  const int first = std::max(0, exposed.left() / (kPickThumbWidth + kPickThumbGap));
  const int last = std::min(int(state_.photos.size()) - 1, exposed.right() / (kPickThumbWidth + kPickThumbGap));
  for (int i = first; i <= last; ++i) {
    const LocalPhotoPtr& photo = state_.photos[i];
    const QRectF t = thumbRect(i);
    p.setPen(QPen(i == state_.current ? QColor(Qt::white) : QColor(255, 255, 255, 13), 1));
    p.setBrush(QColor(255, 255, 255, i == hovered_ ? 51 : 26));
    p.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The reference writes the new slot straight into the hash. Slots are keyed by the original
    // path while the request names the retouched file if there is one, so a retouch keeps its slot
    // and changes the decode key.
    CachedPhotoSlot*& slot = slots_[photo->path];
    if (!slot) slot = new CachedPhotoSlot(this);
    const QString file = photo->retouchedPath.value_or(photo->path);
    const int width = decode_width_;
    slot->request(pickViewerDecodeKey(file, width), [file, width] { return pickViewerDecode(file, width); });
    if (!slot->image().isNull()) {
      // The picture fits a 76 by 66 area, which keeps the border visible: a 3:2 photo becomes 76
      // by about 50.7 and is centred.
      const QSizeF s = QSizeF(slot->image().size()).scaled(t.size() - QSizeF(4, 4), Qt::KeepAspectRatio);
      const QRectF shown(t.center() - QPointF(s.width() / 2, s.height() / 2), s);
      p.setOpacity(slot->opacity());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(shown, slot->image());
      p.setOpacity(1);
    }
    if (photo->status > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x00, 0xE6, 0x4B));
      p.drawEllipse(QRectF(t.left() + 3, t.top() + 3, 8, 8));
    }
    if (compareBoxShown(i)) pickPaintCompareBox(p, compareBoxRect(i), state_.compareSet.contains(photo));
  }
}

void PickViewerStripCanvas::mouseMoveEvent(QMouseEvent* event) {
  const int at = thumbAt(event->position());
  if (at != hovered_) {
    hovered_ = at;
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void PickViewerStripCanvas::leaveEvent(QEvent* event) {
  hovered_ = -1;
  update();
  QWidget::leaveEvent(event);
}

void PickViewerStripCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int at = thumbAt(event->position());
  if (at < 0) return;
  // The box lies inside the thumbnail, so it must be tested first or a click on it would open the
  // photo. Its target is 3 px larger on each side than the drawn box.
  if (compareBoxShown(at) && compareBoxRect(at).adjusted(-3, -3, 3, 3).contains(event->position())) {
    if (on_compare_box_) on_compare_box_(at);
    return;
  }
  if (on_thumb_) on_thumb_(at);
}

PickViewerStrip::PickViewerStrip(int decodeWidth, std::function<void(int)> onThumb, std::function<void(int)> onCompareBox,
                                 QWidget* parent)
    : QScrollArea(parent), canvas_(new PickViewerStripCanvas(decodeWidth, std::move(onThumb), std::move(onCompareBox))) {
  setObjectName(QStringLiteral("pickViewerStrip"));
  // The canvas is 70 px high, which leaves 16 px for the scroll bar that is always shown.
  setFixedHeight(86);
  setFrameShape(QFrame::NoFrame);
  setWidget(canvas_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setViewportMargins(0, 0, 0, 0);
  setStyleSheet(QStringLiteral(
      "QScrollArea{background:#222224;border-radius:8px;} QScrollArea>QWidget>QWidget{background:transparent;}"
      "QScrollBar:horizontal{height:10px;background:transparent;margin:0 4px 2px 4px;}"
      "QScrollBar::handle:horizontal{background:rgba(255,255,255,0.3);border-radius:4px;min-width:18px;}"
      "QScrollBar::add-line,QScrollBar::sub-line{width:0;}"));
  scroll_.setDuration(kPickViewerAnimationMs);
  scroll_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { horizontalScrollBar()->setValue(qRound(v.toDouble())); });
}

void PickViewerStrip::setState(PickStripState state) { canvas_->setState(std::move(state)); }

void PickViewerStrip::scrollToIndex(int index, double windowWidth, bool animate) {
  QScrollBar* bar = horizontalScrollBar();
  const double target = std::clamp(pickStripOffset(index, windowWidth), double(bar->minimum()), double(bar->maximum()));
  // A running glide would overwrite the position set below on its next tick.
  scroll_.stop();
  if (!animate) {
    bar->setValue(qRound(target));
    return;
  }
  // Starting from the bar's present value lets a new target take over in the middle of a glide
  // without a jump.
  scroll_.setStartValue(double(bar->value()));
  scroll_.setEndValue(target);
  scroll_.start();
}

}  // namespace zv

#include "moc_pick_viewer_strip.cpp"
