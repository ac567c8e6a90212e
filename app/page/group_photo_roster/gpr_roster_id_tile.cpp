#include "page/group_photo_roster/gpr_roster_id_tile.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/group_photo_roster/editable_gpr_id_name_widget.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"
#include "utils/gpr_landmark_blob.h"

namespace zv {

namespace {

constexpr int kGprTileAvatar = 80;
constexpr int kGprTileFace = 76;

// The avatar ring, the badge and, without a face, the placeholder.
class GprTileAvatarArea : public QWidget {
 public:
  GprTileAvatarArea(bool placeholder, const bool* hovered, QWidget* parent)
      : QWidget(parent), placeholder_(placeholder), hovered_(hovered) {
    setFixedSize(kGprTileAvatar + 8, kGprTileAvatar);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(4, 0, kGprTileAvatar, kGprTileAvatar);
    if (placeholder_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 15));
      p.drawEllipse(ring.adjusted(2, 2, -2, -2));
      p.setBrush(QColor(255, 255, 255, 70));
      const QPointF c = ring.center();
      p.drawEllipse(QPointF(c.x(), c.y() - 8), 9, 9);
      p.drawPie(QRectF(c.x() - 17, c.y() + 4, 34, 30), 0, 180 * 16);
    }
    if (*hovered_) {
      p.setPen(QPen(QColor(255, 255, 255, 115), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(ring.adjusted(1, 1, -1, -1));
    }
  }

 private:
  bool placeholder_;
  const bool* hovered_;
};

// Drawn above the avatar, past its circle.
class GprTileBadge : public QWidget {
 public:
  GprTileBadge(GprRosterIdTile::Badge badge, QString text, QWidget* parent)
      : QWidget(parent), badge_(badge), text_(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (badge_ == GprRosterIdTile::Badge::unmatched) {
      const QRectF dot(width() - 22, 0, 22, 22);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFFE74C3C));
      p.drawEllipse(dot);
      p.setPen(Qt::white);
      QFont f = font();
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.drawText(dot, Qt::AlignCenter, QStringLiteral("?"));
    } else if (badge_ == GprRosterIdTile::Badge::seated) {
      QFont f = font();
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      const int w = QFontMetrics(f).horizontalAdvance(text_) + 10;
      const QRectF box(width() - w, 0, w, 16);
      p.setPen(QPen(QColor(255, 255, 255, 90), 1));
      p.setBrush(QColor(20, 20, 22, 230));
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, text_);
    }
  }

 private:
  GprRosterIdTile::Badge badge_;
  QString text_;
};

}  // namespace

std::optional<fc::FaceModel> gprRosterIdAvatarFace(const GprProjectDetailController& controller,
                                                   const GprIdImage& photo) {
  fc::FaceModel face;
  fc::ImageModel image;
  if (GprProjectDetailController::idStoredPathIsSynthesizedPortraitFromGroup(photo.storedPath)) {
    const std::optional<GprGroupFace> bound = controller.groupFaceBoundToIdImage(photo.id);
    const std::optional<GprGroupImage>& group = controller.groupImage();
    if (!bound || !group || group->storedPath.isEmpty()) return std::nullopt;
    face.id = bound->id;
    face.imageId = group->id;
    face.x = bound->x;
    face.y = bound->y;
    face.width = bound->width;
    face.height = bound->height;
    face.feature = bound->feature;
    face.confidence = bound->confidence;
    if (bound->landmarkBlob) {
      if (const std::optional<FaceLandmark> l = gprDecodeLandmarkBlob(*bound->landmarkBlob)) {
        face.leftEyeX = l->leftEye.x, face.leftEyeY = l->leftEye.y;
        face.rightEyeX = l->rightEye.x, face.rightEyeY = l->rightEye.y;
        face.noseX = l->nose.x, face.noseY = l->nose.y;
        face.leftMouthX = l->leftMouth.x, face.leftMouthY = l->leftMouth.y;
        face.rightMouthX = l->rightMouth.x, face.rightMouthY = l->rightMouth.y;
      }
    }
    image.id = group->id;
    image.projectId = photo.projectId;
    image.path = group->storedPath;
    if (group->width) image.width = int(*group->width);
    if (group->height) image.height = int(*group->height);
    face.image = image;
    return face;
  }
  if (photo.storedPath.isEmpty()) return std::nullopt;
  QRectF box(photo.avatarX.value_or(0), photo.avatarY.value_or(0), photo.avatarW.value_or(0), photo.avatarH.value_or(0));
  if (box.width() <= 0 || box.height() <= 0) {
    if (!photo.width || !photo.height || *photo.width <= 0 || *photo.height <= 0) return std::nullopt;
    box = QRectF(0, 0, double(*photo.width), double(*photo.height));
  }
  face.id = photo.id;
  face.imageId = photo.id;
  face.x = box.x();
  face.y = box.y();
  face.width = box.width();
  face.height = box.height();
  face.feature = photo.feature;
  image.id = photo.id;
  image.projectId = photo.projectId;
  image.path = photo.storedPath;
  if (photo.width) image.width = int(*photo.width);
  if (photo.height) image.height = int(*photo.height);
  face.image = image;
  return face;
}

GprRosterIdTile::GprRosterIdTile(GprProjectDetailController* controller, GprIdImage photo, QWidget* parent)
    : QWidget(parent), controller_(controller), photo_(std::move(photo)) {
  setObjectName(QStringLiteral("gprRosterTile"));
  setProperty("idImageId", photo_.id);
  const QList<GprGroupFace>& faces = controller_->groupFaces();
  if (const std::optional<std::pair<int, int>> seat = gprRosterIdSeatKey(faces, photo_.id)) {
    badge_ = Badge::seated;
    badge_text_ = QStringLiteral("%1-%2").arg(seat->first).arg(seat->second);
  } else if (!faces.isEmpty() && !controller_->idImageHasGroupFaceMatch(photo_.id)) {
    badge_ = Badge::unmatched;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const std::optional<fc::FaceModel> face = gprRosterIdAvatarFace(*controller_, photo_);
  auto* area = new GprTileAvatarArea(!face, &hovered_, this);
  avatar_area_ = area;
  if (face) {
    auto* avatar = new FaceBoxAvatarWidget(*face, kGprTileFace, 200, std::nullopt, enginePhotoSizeResolver(), area);
    avatar->setGeometry(6, 2, kGprTileFace, kGprTileFace);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  auto* badge = new GprTileBadge(badge_, badge_text_, area);
  badge->setGeometry(area->rect().adjusted(0, -2, 0, 0));
  badge->raise();
  area->installEventFilter(this);
  column->addWidget(area, 0, Qt::AlignHCenter);
  QPointer<GprProjectDetailController> c(controller_);
  auto* name = new EditableGprIdNameWidget(
      photo_.id, photo_.displayName,
      [c](qint64 id, std::optional<QString> text) -> QFuture<void> {
        if (!c || c->isBusy()) return QtFuture::makeReadyFuture();
        return c->renameIdImage(id, std::move(text));
      },
      this);
  name->setFixedWidth(72);
  column->addWidget(name, 0, Qt::AlignHCenter);
}

bool GprRosterIdTile::eventFilter(QObject* watched, QEvent* event) {
  if (watched == avatar_area_) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      hovered_ = event->type() == QEvent::Enter;
      avatar_area_->update();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::RightButton) openMenu(e->globalPosition().toPoint());
      if (e->button() == Qt::LeftButton && avatar_area_->rect().contains(e->position().toPoint())) rename();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QMenu* GprRosterIdTile::openMenu(QPoint globalPos) {
  if (!controller_ || controller_->isBusy()) return nullptr;
  QPointer<GprRosterIdTile> self(this);
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("重命名"), [self] {
                                   if (self) self->rename();
                                 }),
                                 MenuEntry::item(QStringLiteral("删除"), [self] {
                                   if (self) self->remove();
                                 })},
                                this);
  menu->setObjectName(QStringLiteral("gprRosterTileMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
  return menu;
}

void GprRosterIdTile::rename() {
  if (!controller_ || controller_->isBusy()) return;
  std::optional<QString> seat;
  for (const GprGroupFace& f : controller_->groupFaces()) {
    if (f.idImageId == photo_.id) {
      seat = gprFormatGridRowSlotLabel(gprGridFacesOf(controller_->groupFaces()), f.id);
      break;
    }
  }
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprIdRenameBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* hint = new QLabel(QStringLiteral("在合影中：") + seat.value_or(QStringLiteral("未匹配到合影中的人脸")), body);
  hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  column->addWidget(hint);
  auto* label = new QLabel(QStringLiteral("姓名"), body);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191); font-size: 12px;"));
  column->addWidget(label);
  auto* field = new QLineEdit(photo_.displayName, body);
  field->setObjectName(QStringLiteral("gprIdRenameField"));
  field->setPlaceholderText(QStringLiteral("输入姓名"));
  field->setFixedHeight(36);
  field->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border:none;"
                                      "border-radius:4px;padding:0 8px;}"));
  column->addWidget(field);
  auto typed = std::make_shared<QString>(field->text());
  QObject::connect(field, &QLineEdit::textChanged, [typed](const QString& t) { *typed = t; });
  QPointer<GprProjectDetailController> c(controller_);
  QPointer<QWidget> page(window());
  ConfirmDialogOptions o;
  o.contentWidget = body;
  o.confirmText = QStringLiteral("确定");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [c, page, id = photo_.id, typed] {
        if (c && page) c->renameIdImage(id, typed->trimmed());
      },
      QStringLiteral("编辑姓名"), o);
}

void GprRosterIdTile::remove() {
  if (!controller_ || controller_->isBusy()) return;
  QPointer<GprProjectDetailController> c(controller_);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定删除人物「") + photo_.displayName + QStringLiteral("」吗？");
  showConfirmDialog(
      this,
      [c, id = photo_.id] {
        if (c) c->deleteIdImageById(id);
      },
      QStringLiteral("确认删除"), o);
}

}  // namespace zv

#include "moc_gpr_roster_id_tile.cpp"
