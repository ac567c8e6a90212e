/*
 * Builds one cluster tile and paints its frame. The constructor stacks the avatar or placeholder
 * above the name editor and fills the two drop callbacks that the base class consults while photos
 * are dragged. No selection state is kept here: each paint asks look(), which reads the drop
 * hover, the controller and the pointer, so a selection change shows only after a repaint. A mouse
 * release goes to the controller as a selection, or opens the context menu.
 */
#include "page/face_cluster/view/fc_person_item.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/face_cluster/person_glyph.h"
#include "page/face_cluster/view/fc_view_helpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

constexpr int kPadding = 8;
constexpr int kNameGap = 10;

// The photo count on the avatar's lower right corner: black at 70 %,
// rounded 4 at the top left and 6 at the bottom right like the avatar.
class CountBadge : public QWidget {
 public:
  CountBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("fcPersonCountBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(theme::font(9));
    // fontMetrics() follows the font set just above, so the order matters. A number 5 wide gives
    // 13 and is widened to 16; one 20 wide gives 28.
    const int w = std::max(16, fontMetrics().horizontalAdvance(text_) + 8);
    setFixedSize(w, 15);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.left() + 4, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - 6);
    // Qt counts angles counter-clockwise from three o'clock, so -90 turns clockwise from the right
    // edge to the bottom one. The box of 12 gives the radius of 6.
    path.arcTo(QRectF(r.right() - 12, r.bottom() - 12, 12, 12), 0, -90);
    path.lineTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + 4);
    path.arcTo(QRectF(r.left(), r.top(), 8, 8), 180, -90);
    path.closeSubpath();
    p.fillPath(path, theme::black(0.7));
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// No face: a faint circle with a person glyph of 30.
class PlaceholderCircle : public QWidget {
 public:
  PlaceholderCircle(int side, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fcPersonPlaceholder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(0.1));
    p.drawEllipse(QRectF(rect()));
    // The glyph takes half the area's shorter side: an area of 60 gives 30.
    paintPersonGlyph(p, QRectF(QRectF(rect()).center() - QPointF(30, 30), QSizeF(60, 60)), theme::white(0.3));
  }
};

}  // namespace

FcPersonItem::FcPersonItem(FcClusteredController* controller, const ClusterModel& cluster, int index, bool isolated,
                           int width, QWidget* parent)
    : FcPhotoDropTile(parent),
      controller_(controller),
      cluster_(cluster),
      cluster_id_(cluster.id),
      index_(index),
      isolated_(isolated),
      side_(avatarSide(controller->isClusterListExpanded())) {
  setObjectName(QStringLiteral("%1cluster_%2").arg(isolated ? QStringLiteral("isolated_") : QString()).arg(cluster.id));
  const double aspect = controller->isClusterListExpanded() ? 0.75 : 0.72;
  // A width of 120 gives a height of 160 when expanded and 167 otherwise. The expanded state is
  // read only during construction, so an existing tile keeps its height and avatar side when the
  // list changes.
  setFixedSize(width, qRound(width / aspect));
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the tile when the pointer enters or leaves, which the hovered look depends
  // on.
  setAttribute(Qt::WA_Hover);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kNameGap);
  column->addStretch();
  const bool hasFace = cluster.representativeFace && cluster.representativeFace->image;
  QWidget* picture = nullptr;
  if (hasFace) {
    avatar_ = new FaceBoxAvatarWidget(*cluster.representativeFace, side_, isolated ? 128 : 200,
                                      isolated ? std::nullopt : std::optional<double>(6));
    // Lets the release through to the tile, which handles clicks on the picture itself.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture = avatar_;
    if (!isolated) {
      badge_ = new CountBadge(QString::number(cluster.imageCount), avatar_);
      // The badge is a child of the avatar, so this position is relative to it: with a side of
      // 100, a badge of 16 by 15 goes to (84, 85).
      badge_->move(side_ - badge_->width(), side_ - badge_->height());
    }
  } else {
    picture = new PlaceholderCircle(side_, this);
  }
  column->addWidget(picture, 0, Qt::AlignHCenter);
  name_ = new EditableNameWidget(
      EditableNameWidget::Kind::Person, cluster.id, cluster.name,
      [controller](qint64 id, std::optional<QString> name) { controller->renameCluster(id, std::move(name)); }, 12);
  name_->setObjectName(QStringLiteral("fcPersonName"));
  column->addWidget(name_);
  column->addStretch();

  // The callbacks hold a copy of the id, because the cluster parameter is a reference that may not
  // outlive the constructor.
  drop.accepts = [controller, id = cluster.id](const QList<qint64>& ids) { return fcAcceptsPhotoDrop(controller, id, ids); };
  drop.drop = [controller, id = cluster.id](const QList<qint64>& ids) { fcDropPhotos(controller, id, ids); };
}

// With persons 3 and 5 selected and 5 selected last, 5 is current and 3 is selected, even under
// the pointer. An acceptable drag overrides both.
FcPersonItem::Look FcPersonItem::look() const {
  if (drop.hover) return Look::dropHover;
  if (controller_->isClusterSelected(cluster_id_)) {
    return controller_->lastSelectedClusterId() == cluster_id_ ? Look::current : Look::selected;
  }
  return underMouse() ? Look::hovered : Look::plain;
}

void FcPersonItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::transparent;
  QPen border(theme::white(0.1), 2);
  switch (look()) {
    case Look::dropHover:
      fill = theme::withOpacity(theme::kAccentGreen, 0.3);
      border = QPen(theme::kAccentGreen, 2);
      break;
    case Look::current:
      fill = theme::withOpacity(theme::kAccentGreen, 0.2);
      border = QPen(theme::kAccentGreen, 2);
      break;
    case Look::selected:
      fill = theme::withOpacity(theme::kAccentGreen, 0.2);
      border = QPen(theme::withOpacity(theme::kAccentGreen, 0.6), 1.5);
      break;
    case Look::hovered:
      fill = theme::white(0.05);
      break;
    case Look::plain:
      break;
  }
  p.setPen(border);
  p.setBrush(fill);
  // The pen is centred on the outline, so half its width is kept inside the tile; a border of 1.5
  // needs 0.75.
  const double inset = border.widthF() / 2;
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
}

void FcPersonItem::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A press on the name edits it; its release is no click on the item.
  if (name_->geometry().contains(at) || name_->editing()) return;
  // Qt sends the release to the widget that was pressed, so letting go outside the tile cancels
  // the click.
  if (!rect().contains(at)) return;
  const Qt::KeyboardModifiers m = event->modifiers();
  if (event->button() == Qt::RightButton) {
    fcShowClusterContextMenu(this, controller_, cluster_, index_, isolated_, m, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const bool shift = m & Qt::ShiftModifier;
  // The index goes into a different argument for each kind, with the other left empty, so
  // positions in the two lists are not mixed up. index_ is never updated after construction.
  if (isolated_) {
    controller_->toggleClusterSelection(cluster_, ctrlOf(m), std::nullopt, index_, shift);
  } else {
    controller_->toggleClusterSelection(cluster_, ctrlOf(m), index_, std::nullopt, shift);
  }
}

}  // namespace zv::fc

#include "moc_fc_person_item.cpp"
