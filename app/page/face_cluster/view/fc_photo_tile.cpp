/*
 * Draws the photo tiles and the round entries and turns mouse input into callbacks. A photo tile
 * leaves the picture and face boxes to a child widget and paints the selection frame or the
 * unreadable-photo placeholder itself. A left press stores its position, a long enough move turns
 * it into a drag, and a release clears it and may report a click. Clicks do not change the
 * selected flag; it changes only through setSelected().
 */
#include "page/face_cluster/view/fc_photo_tile.h"
#include "page/component/face_cluster/unreadable_photo_label.h"

#include "constants/theme.h"
#include "data/face_cluster/face_repository.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/component/face_cluster/person_glyph.h"
#include "page/component/face_cluster/photo_hover_preview.h"

#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/round_avatar_paint.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

constexpr int kCircle = 60;

// A release outside the widget does not count, so a press can be cancelled by moving away before
// letting go.
bool leftClick(const QMouseEvent* event, const QWidget* w) {
  return event->button() == Qt::LeftButton && w->rect().contains(event->position().toPoint());
}

}  // namespace

FcFacePhotoTile::FcFacePhotoTile(const ImageModel& image, int edge, std::optional<qint64> highlighted, bool selected,
                                 AppDatabase* database, std::function<void(Qt::KeyboardModifiers)> onClick,
                                 QWidget* parent)
    : QWidget(parent), image_id_(image.id), path_(image.path), selected_(selected), on_click_(std::move(onClick)) {
  setObjectName(QStringLiteral("fcPhotoTile"));
  setFixedSize(edge, edge);
  setCursor(Qt::PointingHandCursor);
  std::optional<QSize> fullSize;
  // The size is passed on only when both dimensions are known; otherwise it stays empty.
  if (image.width && image.height) fullSize = QSize(*image.width, *image.height);
  // The 8 matches the layout margins of 4 on each side: an edge of 160 leaves 152 for the photo.
  // Change both together.
  annotations_ = new ImageWithFaceAnnotationsWidget(image.path, fullSize, QSizeF(edge - 8, edge - 8), this);
  annotations_->setAttribute(Qt::WA_TransparentForMouseEvents);
  annotations_->setHighlightedCluster(highlighted);
  // paintEvent() depends on photoFailed(), so the tile itself has to repaint when the child
  // reports, not just the child.
  connect(annotations_, &ImageWithFaceAnnotationsWidget::photoArrived, this, qOverload<>(&QWidget::update));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->addWidget(annotations_, 0, Qt::AlignCenter);
  // The preview draws the faces this tile has loaded, in a bigger photo.
  new PhotoHoverPreview(this, fcHoverPreviewSize(image.width, image.height),
                        [this, path = image.path, fullSize, highlighted](QSize size) -> QWidget* {
                          // The tile's placeholder already says it cannot be read.
                          if (annotations_->photoFailed()) return nullptr;
                          auto* big = new ImageWithFaceAnnotationsWidget(path, fullSize, QSizeF(size));
                          big->setFixedSize(size);
                          big->setHighlightedCluster(highlighted);
                          // Takes the faces the tile holds when this function runs, so the preview
                          // needs no query of its own.
                          big->setFaces(annotations_->faces());
                          return big;
                        });
  // Without a database the repository is default-constructed.
  annotations_->loadFaces(database ? FaceRepository(*database).getImageFaces(image.id)
                                   : FaceRepository().getImageFaces(image.id));
}

// The drag image: a white card with a photo glyph above "N张".
static QPixmap fcDragCard(int count) {
  QPixmap pixmap(64, 64);
  // A new pixmap has undefined content, so it must be cleared before the card with its rounded
  // corners is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 60), 1));
  p.setBrush(QColor(255, 255, 255, 242));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
  p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(20, 12, 24, 18), 2, 2);
  p.drawEllipse(QPointF(27, 18), 2, 2);
  p.drawPolyline(QList<QPointF>{{22, 28}, {30, 21}, {36, 26}, {42, 22}});
  p.setPen(QColor(0x22, 0x22, 0x22));
  p.setFont(theme::font(12, 500));
  p.drawText(QRectF(2, 34, 60, 22), Qt::AlignCenter, QStringLiteral("%1张").arg(count));
  return pixmap;
}

void FcFacePhotoTile::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void FcFacePhotoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(selected_ ? QPen(theme::kAccentGreen, 2) : Qt::NoPen);
  p.setBrush(selected_ ? theme::withOpacity(theme::kAccentGreen, 0.15) : theme::white(0.03));
  // The inset of 1 is half the pen width of 2 and keeps the frame from being clipped at the tile's
  // edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  if (annotations_->photoFailed()) {
    // The file is gone or unreadable: a placeholder saying which.
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(0.05));
    p.drawRoundedRect(inner, 6, 6);
    paintPhotoGlyph(p, inner.center() - QPointF(0, 14), 40, theme::kValueText);
    p.setPen(theme::kValueText);
    p.setFont(theme::font(12));
    // Looked up at the first paint after a failure and then kept, since painting can happen often.
    // The text is not refreshed if the file's state changes later.
    if (failure_label_.isEmpty()) failure_label_ = unreadablePhotoLabel(path_);
    // Moving only the top edge down by 50 lowers the centre of the text by 25, which leaves room
    // for the glyph above it.
    p.drawText(inner.adjusted(0, 50, 0, 0), Qt::AlignCenter, failure_label_);
  }
}

void FcFacePhotoTile::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared for any button, so a later move cannot start a drag from an old press.
  press_at_.reset();
  if (event->button() == Qt::RightButton && on_context_) {
    on_context_(event->modifiers(), event->globalPosition().toPoint());
    return;
  }
  if (leftClick(event, this) && on_click_) on_click_(event->modifiers());
}

FcRoundTile::FcRoundTile(QString label, QString badge, bool selected,
                         std::function<void(Qt::KeyboardModifiers)> onClick, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), badge_(std::move(badge)), selected_(selected), on_click_(std::move(onClick)) {
  setObjectName(QStringLiteral("fcRoundTile"));
  setFixedSize(90, 125);
  setCursor(Qt::PointingHandCursor);
  // paintEvent() reads underMouse(), so the tile must be repainted when the pointer enters or
  // leaves.
  setAttribute(Qt::WA_Hover);
}

void FcRoundTile::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void FcRoundTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (selected_) {
    p.setPen(QPen(theme::kAccentGreen, 2));
    p.setBrush(theme::withOpacity(theme::kAccentGreen, 0.2));
  } else {
    p.setPen(QPen(theme::white(0.1), 2));
    p.setBrush(underMouse() ? theme::white(0.05) : Qt::transparent);
  }
  p.drawRoundedRect(box, 8, 8);
  // The circle and the label, 10 apart, centred in the tile.
  const double top = (height() - (kCircle + 10 + 18)) / 2.0;
  // In the tile of 90 by 125 the content is 88 high, so the circle starts at (15, 18.5) and ends
  // at 78.5; the label then runs from 88.5 to 106.5.
  const QRectF circle((width() - kCircle) / 2.0, top, kCircle, kCircle);
  fcPaintRoundImage(p, circle, QImage());
  const QPointF c = circle.center();
  if (plus_) {
    p.setPen(QPen(theme::white(0.6), 2));
    p.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
    p.drawLine(c - QPointF(0, 12), c + QPointF(0, 12));
  } else {
    paintPersonGlyph(p, circle, theme::white(0.6));
  }
  fcPaintCircleBadge(p, circle, badge_);
  p.setPen(Qt::white);
  p.setFont(theme::font(12, 500));
  const QRectF text(4, circle.bottom() + 10, width() - 8, 18);
  p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(label_, Qt::ElideRight, int(text.width())));
}

void FcRoundTile::mouseReleaseEvent(QMouseEvent* event) {
  if (leftClick(event, this) && on_click_) on_click_(event->modifiers());
}

void FcFacePhotoTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press_at_ = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void FcFacePhotoTile::mouseMoveEvent(QMouseEvent* event) {
  if (!press_at_ || !start_drag_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes: with a threshold of 10, a move of 6 and 3 can still
  // become a click, while 6 and 4 starts a drag.
  if ((event->position().toPoint() - *press_at_).manhattanLength() < QApplication::startDragDistance()) return;
  // Forgotten before the drag begins, so further moves cannot start a second one. An empty id list
  // also ends the attempt until the next press.
  press_at_.reset();
  // Called only past the threshold because it may change the selection, as fcStartPhotoDrag()
  // does; a plain click must not trigger that.
  const QList<qint64> ids = start_drag_();
  if (ids.isEmpty()) return;
  // Created on the heap because Qt disposes of the drag object itself; the drag in turn owns its
  // mime data.
  auto* drag = new QDrag(this);
  drag->setMimeData(fcPhotoIdsMime(ids));
  drag->setPixmap(fcDragCard(int(ids.size())));
  // The card sits 30 left of and 50 above the pointer.
  drag->setHotSpot(QPoint(30, 50));
  // Blocks until the photos are dropped or the drag is cancelled. The result is not used: moving
  // the photos is the drop side's work, which can already have run when this returns.
  drag->exec(Qt::MoveAction);
}

}  // namespace zv::fc

#include "moc_fc_photo_tile.cpp"
