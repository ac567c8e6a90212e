/*
 * Draws the protection regions over the zoomed preview, turns a left-button drag into a new region
 * and keeps a small panel for choosing the shape and removing regions. State flows one way: the
 * host hands in a full set of inputs through setInputs, while clicks and finished drags call
 * actions_ and leave in_ alone, so a change shows once the host answers with new inputs. Drag
 * points stay in widget coordinates until confirmDrag maps them to content pixels with the current
 * transform. Until setTransform has supplied one, nothing is painted and a drag ends without a
 * region.
 */
#include "page/optimal_group_photo/retouch/ogp_eraser_protection_overlay.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "page/component/add_face/add_face_geometry.h"
#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

namespace zv::ogp {
namespace {

// The stylesheet of the panel's header bar repeats these three numbers as text, so a new colour
// has to be entered there as well.
const QColor kProtectTeal(45, 212, 191);
// Measured in content pixels, not screen pixels: at scale 2 a drag 22 high on screen covers 11 and
// is refused.
constexpr double kProtectMinSide = 12;

// A shape's outline as a small widget that repaints with its shape and colour.
class OgpProtectionShapeIconWidget : public QWidget {
 public:
  OgpProtectionShapeIconWidget(OgpEraserProtectionShape shape, QColor colour, double inset, QWidget* parent)
      : QWidget(parent), shape_(shape), colour_(colour), inset_(inset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ogpPaintProtectionShapeIcon(p, QRectF(rect()), shape_, colour_, inset_);
  }

 private:
  OgpEraserProtectionShape shape_;
  QColor colour_;
  double inset_;
};

QFrame* ogpProtectionDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
  return line;
}

QIcon ogpProtectionShapeButtonIcon(OgpEraserProtectionShape shape, const QColor& colour) {
  QPixmap pm(52, 40);
  // A new pixmap starts with undefined pixels, so it is cleared before the outline is drawn. The
  // inset of 12 leaves a shape 28 wide and 16 high in the 52 × 40 button.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  ogpPaintProtectionShapeIcon(p, QRectF(0, 0, 52, 40), shape, colour, 12);
  p.end();
  return QIcon(pm);
}

}  // namespace

// Drawing takes precedence: with a shape chosen and regions present, the text is still the one
// about the drag.
QString ogpEraserProtectionHint(bool drawingShape, bool hasRegions) {
  if (drawingShape) return QStringLiteral("拖动标记保护区域，右键取消");
  if (hasRegions) return QStringLiteral("涂抹时保护区内无效");
  return QStringLiteral("选择形状后拖动添加保护区域");
}

// Works in two steps: the drag is mapped to content and clamped, then widened to whole pixels. At
// scale 2 a drag from (11, 11) to (61, 41) covers 5.5 to 30.5 by 5.5 to 20.5, which snaps to left
// 5, top 5, width 26, height 16. The minimum side goes into the first step, so it is judged before
// the snapping adds anything.
std::optional<QRectF> ogpEraserProtectionDragRect(QPointF start, QPointF end, int W, int H,
                                                  const ZoomableViewportTransform& transform) {
  const std::optional<QRectF> clamped = viewportDragToImageRect(start, end, W, H, transform, kProtectMinSide);
  if (!clamped) return std::nullopt;
  const RectD snapped =
      ogpSnapRectToPixels(RectD{clamped->left(), clamped->top(), clamped->width(), clamped->height()}, W, H);
  return QRectF(snapped.left, snapped.top, snapped.width, snapped.height);
}

void ogpPaintProtectionShapeIcon(QPainter& painter, const QRectF& box, OgpEraserProtectionShape shape,
                                 const QColor& colour, double inset) {
  const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
  // An inset of half the box or more leaves nothing to draw: a box 22 wide with inset 11 ends
  // here.
  if (inner.width() <= 0 || inner.height() <= 0) return;
  // Paired with restore() below, so the caller gets its own pen, brush and render hints back.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour, 1.6));
  painter.setBrush(Qt::NoBrush);
  if (shape == OgpEraserProtectionShape::rect)
    painter.drawRoundedRect(inner, 2, 2);
  else
    painter.drawEllipse(inner);
  painter.restore();
}

OgpEraserProtectionOverlay::OgpEraserProtectionOverlay(OgpEraserProtectionActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  // Hovers reach the brush layer beneath through this one.
  setMouseTracking(true);
  panel_ = new QWidget(this);
  // The id selector in the stylesheet matches this name. It keeps the dark background on the panel
  // itself, while the QLabel and QToolButton rules reach the widgets inside it.
  panel_->setObjectName(QStringLiteral("ogpProtectionPanel"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setFixedWidth(232);
  panel_->setStyleSheet(QStringLiteral(
      "#ogpProtectionPanel { background: #1E1F22; border-radius: 10px; }"
      "QLabel { color: white; font-size: 12px; }"
      "QToolButton { background: transparent; border: 1px solid rgba(255,255,255,40); border-radius: 8px; }"
      "QToolButton:checked { border: 1.5px solid white; }"));
  auto* shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 110));
  panel_->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  auto* bar = new QFrame(panel_);
  bar->setFixedSize(3, 14);
  bar->setStyleSheet(QStringLiteral("background: rgb(45,212,191); border-radius: 1px;"));
  auto* title = new QLabel(QStringLiteral("保护区域"), panel_);
  title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
  header->addWidget(bar);
  header->addWidget(title);
  header->addStretch();
  column->addLayout(header);
  column->addWidget(ogpProtectionDivider(panel_));

  auto* caption = new QLabel(QStringLiteral("添加形状"), panel_);
  caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  column->addWidget(caption);
  auto* buttons = new QHBoxLayout;
  for (const auto shape : {OgpEraserProtectionShape::rect, OgpEraserProtectionShape::ellipse}) {
    auto* b = new QToolButton(panel_);
    // A click flips a checkable button by itself; rebuildPanel then sets the state again from
    // in_.drawingShape when the host answers with a changed shape.
    b->setCheckable(true);
    b->setFixedSize(52, 40);
    b->setIconSize(QSize(52, 40));
    b->setToolTip(shape == OgpEraserProtectionShape::rect ? QStringLiteral("矩形保护") : QStringLiteral("椭圆保护"));
    connect(b, &QToolButton::clicked, this, [this, shape] {
      if (!actions_.setShape) return;
      // Clicking the shape that is already chosen leaves the drawing mode; clicking the other one
      // switches to it directly.
      if (in_.drawingShape == shape)
        actions_.setShape(std::nullopt);
      else
        actions_.setShape(shape);
    });
    (shape == OgpEraserProtectionShape::rect ? rect_button_ : ellipse_button_) = b;
    buttons->addWidget(b);
  }
  buttons->addStretch();
  column->addLayout(buttons);
  hint_ = new QLabel(panel_);
  hint_->setWordWrap(true);
  hint_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  column->addWidget(hint_);

  // The divider, count and list share one container so that rebuildPanel can hide them together
  // when there are no regions.
  list_section_ = new QWidget(panel_);
  auto* section = new QVBoxLayout(list_section_);
  section->setContentsMargins(0, 0, 0, 0);
  section->setSpacing(6);
  section->addWidget(ogpProtectionDivider(list_section_));
  count_ = new QLabel(list_section_);
  section->addWidget(count_);
  auto* scroll = new QScrollArea(list_section_);
  // Lets the list host follow the area's width and grow with its tiles.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Tiles are 32 high with gaps of 2, so three take 100 and four would take 134: scrolling starts
  // with the fourth.
  scroll->setMaximumHeight(132);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* listHost = new QWidget(scroll);
  list_ = new QVBoxLayout(listHost);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  scroll->setWidget(listHost);
  section->addWidget(scroll);
  column->addWidget(list_section_);
  panel_->move(12, 10);
  // Must come last, as it uses the buttons, labels and list made above. It is needed even before
  // any inputs: setInputs rebuilds only on a difference, so first inputs equal to the defaults
  // would leave the buttons without icons.
  rebuildPanel();
}

QToolButton* OgpEraserProtectionOverlay::shapeButton(OgpEraserProtectionShape shape) const {
  return shape == OgpEraserProtectionShape::rect ? rect_button_ : ellipse_button_;
}

QString OgpEraserProtectionOverlay::hintText() const {
  return ogpEraserProtectionHint(in_.drawingShape.has_value(), !in_.regions.isEmpty());
}

void OgpEraserProtectionOverlay::setInputs(OgpEraserProtectionInputs inputs) {
  // Compared before the move replaces in_. The content size and drawingEnabled do not appear in
  // the panel, so a change in those alone leaves the tiles as they are.
  const bool panelChanged = inputs.regions != in_.regions || inputs.drawingShape != in_.drawingShape;
  in_ = std::move(inputs);
  // Turning drawing off in the middle of a drag drops it, and the later release then adds no
  // region.
  if (!in_.drawingEnabled || !in_.drawingShape) {
    drag_start_.reset();
    drag_current_.reset();
  }
  setCursor(in_.drawingEnabled ? Qt::CrossCursor : Qt::ArrowCursor);
  if (panelChanged) rebuildPanel();
  update();
}

// A drag in progress keeps its widget coordinates, so zooming during it leaves the outline in
// place on screen, and the transform in force at the end decides which content it covers.
void OgpEraserProtectionOverlay::setTransform(std::optional<ZoomableViewportTransform> transform) {
  transform_ = std::move(transform);
  update();
}

void OgpEraserProtectionOverlay::rebuildPanel() {
  for (const auto shape : {OgpEraserProtectionShape::rect, OgpEraserProtectionShape::ellipse}) {
    QToolButton* b = shapeButton(shape);
    const bool chosen = in_.drawingShape == shape;
    // setChecked does not emit clicked, so this cannot call back into setShape.
    b->setChecked(chosen);
    b->setIcon(ogpProtectionShapeButtonIcon(shape, chosen ? kProtectTeal : QColor(255, 255, 255, 140)));
  }
  hint_->setText(hintText());
  // Later: a tile's own remove button may be what asked for this rebuild.
  for (QWidget* tile : tiles_) {
    // Hidden widgets take no room in a layout, so the old tiles do not count towards the new size
    // while they wait for deletion.
    tile->hide();
    tile->deleteLater();
  }
  tiles_.clear();
  list_section_->setVisible(!in_.regions.isEmpty());
  count_->setText(QStringLiteral("已添加 ") + QString::number(in_.regions.size()));
  // Tiles are numbered by position but removed by id: after the second of three goes, the third is
  // shown as "#2" and keeps its id.
  for (int i = 0; i < in_.regions.size(); ++i) {
    const OgpEraserProtectionRegion& region = in_.regions[i];
    auto* tile = new QWidget(list_->parentWidget());
    tile->setFixedHeight(32);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new OgpProtectionShapeIconWidget(region.shape, kProtectTeal, 3, tile);
    icon->setFixedSize(22, 22);
    row->addWidget(icon);
    row->addWidget(new QLabel(QStringLiteral("#") + QString::number(i + 1), tile));
    auto* size = new QLabel(tile);
    const QString text = QString::number(std::lround(region.rect.width())) + QStringLiteral("×") +
                         QString::number(std::lround(region.rect.height()));
    size->setText(size->fontMetrics().elidedText(text, Qt::ElideRight, 110));
    size->setObjectName(QStringLiteral("ogpProtectionSize"));
    size->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
    row->addWidget(size, 1);
    auto* remove = new QToolButton(tile);
    remove->setFixedSize(26, 26);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("移除"));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; color: rgba(255,255,255,107); }"
                                         "QToolButton:hover { color: rgb(255,107,107); }"));
    // Copied because region refers into in_.regions, which the next setInputs replaces while this
    // button may still exist.
    const int id = region.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
      if (actions_.removeRegion) actions_.removeRegion(id);
    });
    row->addWidget(remove);
    list_->addWidget(tile);
    tiles_.append(tile);
  }
  // No layout of the overlay manages the panel, so its height is refitted here after the hint or
  // the list changes.
  panel_->adjustSize();
}

void OgpEraserProtectionOverlay::paintEvent(QPaintEvent*) {
  if (!transform_) return;
  struct PaintRegion {
    OgpEraserProtectionShape shape;
    QRectF rect;
  };
  QList<PaintRegion> shown;
  // A region's position needs scale and offset, its size only the scale.
  const double s = transform_->scale;
  for (const OgpEraserProtectionRegion& r : in_.regions)
    shown.append({r.shape, QRectF(transform_->toViewport(r.rect.topLeft()), r.rect.size() * s)});
  // The drag is already in widget coordinates and is added as it is, normalised so that it may run
  // in either direction. It is neither snapped nor clamped here, so the region that results can
  // differ slightly from this outline.
  if (drag_start_ && drag_current_ && in_.drawingShape)
    shown.append({*in_.drawingShape, QRectF(*drag_start_, *drag_current_).normalized()});
  if (shown.isEmpty()) return;
  QPainter p(this);
  // Keeps outlines within the visible part of the photo, such as a drag that runs past its edge.
  const QRectF clip = transform_->contentRectInViewport() & QRectF(rect());
  if (!clip.isEmpty()) p.setClipRect(clip);
  p.setRenderHint(QPainter::Antialiasing, true);
  QColor fill = kProtectTeal;
  fill.setAlphaF(0.18f);
  QColor line = kProtectTeal;
  line.setAlphaF(0.88f);
  p.setPen(QPen(line, 2));
  p.setBrush(fill);
  for (const PaintRegion& r : shown) {
    if (r.shape == OgpEraserProtectionShape::rect)
      p.drawRect(r.rect);
    else
      p.drawEllipse(r.rect);
  }
}

void OgpEraserProtectionOverlay::mousePressEvent(QMouseEvent* event) {
  if (!in_.drawingEnabled) {
    event->ignore();
    return;
  }
  // Accepted whichever button it is, so that the brush layer beneath does not start a stroke while
  // a region is being drawn.
  event->accept();
  if (event->buttons() == Qt::RightButton) {
    if (drag_start_) {
      drag_start_.reset();
      drag_current_.reset();
      update();
    } else if (actions_.setShape) {
      actions_.setShape(std::nullopt);
    }
    return;
  }
  if (event->buttons() != Qt::LeftButton) return;
  // Both ends are set at once, so isDragging() holds from the press on. A click without movement
  // gives an empty rectangle, which the minimum side rejects at the release.
  drag_start_ = drag_current_ = event->position();
  update();
}

void OgpEraserProtectionOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!in_.drawingEnabled || !drag_start_) {
    event->ignore();
    return;
  }
  drag_current_ = event->position();
  update();
}

void OgpEraserProtectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // After a drag was dropped there is no start left, so its release adds nothing and goes on to
  // the parent.
  if (!in_.drawingEnabled || !drag_start_) {
    event->ignore();
    return;
  }
  drag_current_ = event->position();
  confirmDrag();
}

// Hiding ends a drag as a release would, using the last point seen, whereas setInputs throws the
// drag away when drawing is turned off.
void OgpEraserProtectionOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (drag_start_) confirmDrag();
}

void OgpEraserProtectionOverlay::wheelEvent(QWheelEvent* event) {
  if (actions_.wheel) {
    actions_.wheel(event);
    return;
  }
  event->ignore();
}

// Shared end of a drag for release and hide. The drag state is cleared before anything else, so
// the outline disappears on each path, and addRegion, which may lead straight back into setInputs,
// finds no drag in progress. A refused drag leaves the shape chosen.
void OgpEraserProtectionOverlay::confirmDrag() {
  const std::optional<QPointF> start = drag_start_;
  const std::optional<QPointF> end = drag_current_;
  drag_start_.reset();
  drag_current_.reset();
  update();
  if (!start || !end || !in_.drawingShape || !transform_) return;
  const std::optional<QRectF> rect = ogpEraserProtectionDragRect(*start, *end, in_.W, in_.H, *transform_);
  if (!rect || !actions_.addRegion) return;
  actions_.addRegion(*in_.drawingShape, *rect);
}

}  // namespace zv::ogp

#include "moc_ogp_eraser_protection_overlay.cpp"
