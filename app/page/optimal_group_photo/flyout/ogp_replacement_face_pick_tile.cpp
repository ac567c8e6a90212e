/*
 * Builds a square donor tile: an avatar, an overlay above it that draws the frame, and on request
 * a file name label of one or two lines. Pointer events set hovered_ and pressed_; the overlay
 * asks frameColor() again at each paint, so a change of state needs no more than frame_->update().
 * Entering the tile opens the hover preview through a short timer, and leaving or destroying the
 * tile removes it. A left press released inside the tile calls on_tap_, and a right press opens a
 * menu if the photo has a path to reveal.
 */
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/feedback/view_util.h"

namespace zv::ogp {

namespace {

// The frame over the avatar; lets the pointer through to the tile.
class OgpPickTileFrame : public QWidget {
 public:
  OgpPickTileFrame(std::function<std::optional<QColor>()> color, QWidget* parent)
      : QWidget(parent), color_(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const std::optional<QColor> c = color_();
    if (!c) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(*c, 2));
    p.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on its path, so the path is inset by 1: on a 92-pixel square it
    // runs from 1 to 91 and the stroke covers 0 to 92 without being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
  }

 private:
  std::function<std::optional<QColor>()> color_;
};

}  // namespace

OgpReplacementFacePickTile::OgpReplacementFacePickTile(OgpFaceModel candidate,
                                                       std::optional<qint64> selectedSourceFaceId,
                                                       std::function<void()> onTap, bool showFileName,
                                                       QWidget* parent)
    : QWidget(parent), candidate_(std::move(candidate)), on_tap_(std::move(onTap)) {
  setObjectName(QStringLiteral("ogpDonorTile_%1").arg(candidate_.id));
  setCursor(Qt::PointingHandCursor);
  // Without a selected id the tile starts unselected, whatever its own id is.
  selected_ = selectedSourceFaceId && *selectedSourceFaceId == candidate_.id;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* square = new QWidget(this);
  square->setFixedSize(kSide, kSide);
  auto* avatar = new FaceBoxAvatarWidget(ogpFaceToFcFace(candidate_), kSide, kSide * 2, 3.0, enginePhotoSizeResolver(),
                                         square);
  avatar->setGeometry(0, 0, kSide, kSide);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Created after the avatar in the same parent, so it stacks above it; the other way round the
  // avatar would cover the frame.
  frame_ = new OgpPickTileFrame([this] { return frameColor(); }, square);
  frame_->setGeometry(0, 0, kSide, kSide);
  column->addWidget(square);
  const QString path = candidate_.image ? candidate_.image->path : QString();
  if (showFileName && !path.isEmpty()) {
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("ogpDonorFileName"));
    name->setFixedWidth(kSide);
    name->setFont(theme::font(9));
    name->setStyleSheet(QStringLiteral("color:%1;").arg(theme::white(0.55).name(QColor::HexArgb)));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    // Two lines at most, the rest elided.
    const QFontMetrics fm(name->font());
    const QString full = fileNameOf(path);
    QString first = full;
    // Counts down from the full length to the longest prefix that fits into kSide. A 20-character
    // name of which 13 characters fit gives cut = 13: the first line holds those 13, and the other
    // 7 go to the second line, elided if still too wide.
    int cut = int(full.size());
    while (cut > 0 && fm.horizontalAdvance(full.left(cut)) > kSide) --cut;
    QString text = full;
    if (cut < full.size()) {
      first = full.left(cut);
      text = first + QLatin1Char('\n') + fm.elidedText(full.mid(cut), Qt::ElideRight, kSide);
    }
    name->setText(text);
    name->setToolTip(full);
    // The height is fixed to match the text: one font height for an uncut name, two for a cut one.
    name->setFixedHeight(fm.height() * (cut < full.size() ? 2 : 1));
    column->addWidget(name);
  }
  menu_ = new AppFlyoutController(this);
  setFixedWidth(kSide);
}

// The preview is a top-level window without a parent, so Qt does not delete it together with the
// tile.
OgpReplacementFacePickTile::~OgpReplacementFacePickTile() { hideHoverPreview(); }

void OgpReplacementFacePickTile::setSelectedSourceFaceId(std::optional<qint64> id) {
  const bool selected = id && *id == candidate_.id;
  if (selected == selected_) return;
  selected_ = selected;
  frame_->update();
}

std::optional<QColor> OgpReplacementFacePickTile::frameColor() const {
  // Hover wins over selection: a selected tile turns white under the pointer and green again once
  // it leaves.
  if (hovered_) return QColor(Qt::white);
  if (selected_) return theme::kAccentGreen;
  return std::nullopt;
}

QWidget* OgpReplacementFacePickTile::openMenu() const { return menu_->isOpen() ? menu_->openFlyout() : nullptr; }

QString OgpReplacementFacePickTile::fileNameOf(const QString& path) {
  // Both separators count, so "C:\a/b.jpg" gives "b.jpg"; a path that ends in a separator gives an
  // empty name.
  const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
  return parts.isEmpty() ? path : parts.last();
}

std::optional<QString> OgpReplacementFacePickTile::revealPathOf(const OgpFaceModel& candidate) {
  if (!candidate.image) return std::nullopt;
  // A missing source path and an empty one are treated alike: both fall through to the image's own
  // path.
  const QString source = candidate.image->sourcePath.value_or(QString());
  if (!source.isEmpty()) return source;
  if (!candidate.image->path.isEmpty()) return candidate.image->path;
  return std::nullopt;
}

void OgpReplacementFacePickTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  frame_->update();
  if (candidate_.image) {
    QPointer<OgpReplacementFacePickTile> self(this);
    // The preview opens from the event loop, not inside the enter event. hovered_ is read again at
    // that point, so a pointer that merely brushed the tile opens nothing.
    QTimer::singleShot(1, this, [self] {
      if (self && self->hovered_) self->showHoverPreview();
    });
  }
  QWidget::enterEvent(event);
}

void OgpReplacementFacePickTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  frame_->update();
  hideHoverPreview();
  QWidget::leaveEvent(event);
}

void OgpReplacementFacePickTile::showHoverPreview() {
  if (hover_preview_) return;
  auto* popup = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  popup->setObjectName(QStringLiteral("ogpDonorHoverPreview"));
  popup->setAttribute(Qt::WA_TranslucentBackground);
  popup->setAttribute(Qt::WA_ShowWithoutActivating);
  constexpr int kShadow = 12;
  // The window is larger than the avatar by the shadow margin on each side: 280 + 2 * 12 = 304
  // pixels. Without that margin the shadow would be cut at the window's edge.
  popup->setFixedSize(kHoverPreviewSide + 2 * kShadow, kHoverPreviewSide + 2 * kShadow);
  auto* avatar = new FaceBoxAvatarWidget(ogpFaceToFcFace(candidate_), kHoverPreviewSide, kHoverPreviewSide * 2, 6.0,
                                         enginePhotoSizeResolver(), popup);
  avatar->setGeometry(kShadow, kShadow, kHoverPreviewSide, kHoverPreviewSide);
  auto* shadow = new QGraphicsDropShadowEffect(avatar);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  shadow->setColor(theme::black(0.5));
  avatar->setGraphicsEffect(shadow);
  // Beside the tile, on the side with room.
  const QPoint right = mapToGlobal(QPoint(width() + 4, 0));
  QPoint at = right;
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // If the popup would pass the right edge of the screen, it goes to the left of the tile with
    // the same 4-pixel gap.
    if (at.x() + popup->width() > area.right()) at.setX(mapToGlobal(QPoint(-popup->width() - 4, 0)).x());
    // The inner max keeps the upper bound from dropping below the lower one on a screen shorter
    // than the popup; std::clamp is undefined for reversed bounds.
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popup->height())));
  }
  popup->move(at);
  popup->show();
  hover_preview_ = popup;
  // The popup is the timer's context, so hiding it earlier drops the timer. When the timer does
  // fire, the QPointer hover_preview_ clears itself and a later enter can open a new preview.
  QTimer::singleShot(kHoverPreviewMs, popup, [popup] { popup->deleteLater(); });
}

void OgpReplacementFacePickTile::hideHoverPreview() {
  if (hover_preview_) hover_preview_->deleteLater();
  hover_preview_ = nullptr;
}

void OgpReplacementFacePickTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  if (event->button() == Qt::RightButton) openContextMenu(event->globalPosition().toPoint());
  event->accept();
}

void OgpReplacementFacePickTile::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the tile before letting go cancels the tap. pressed_ is cleared on any release,
  // before the callback runs.
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (tap && on_tap_) on_tap_();
  event->accept();
}

void OgpReplacementFacePickTile::openContextMenu(const QPoint& globalPos) {
  const std::optional<QString> path = revealPathOf(candidate_);
  if (!path) return;
  // The action captures a weak pointer and a copy of the path instead of the tile, so it does not
  // depend on the tile's members when triggered.
  QPointer<AppFlyoutController> menuController(menu_);
  const QString target = *path;
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("打开文件所在位置"), [menuController, target] {
                                  if (menuController) menuController->dismissIfOpen();
                                  ViewUtil::revealFile(target);
                                })},
                                this);
  menu->setObjectName(QStringLiteral("ogpDonorTileMenu"));
  menu_->showFlyout(menu, globalPos);
}

}  // namespace zv::ogp

#include "moc_ogp_replacement_face_pick_tile.cpp"
